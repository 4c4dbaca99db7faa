#!/usr/bin/env python3
"""How fast the engine answers when a search must end, as a GUI sees it.

For each thread count, the engine searches position after position over
pipes and two delays are taken with a monotonic clock on this side:

  stop      "go infinite", a random wait, then "stop": the time from
            writing "stop" to reading the "bestmove" line;
  movetime  "go movetime M": the time from writing "go" to reading
            "bestmove", less M (how late the engine is on its own deadline).

The lines are read as they come by a thread of their own and stamped on
arrival. Each thread count gets a fresh engine, "Hash" 16 and no book. Prints the
median, the 90th percentile and the maximum of each delay in milliseconds.

Usage: stop_delay.py --engine build/engine/vorn [--threads 1,4,16]
                     [--searches 100] [--movetime 20] [--seed 1]
Python 3 standard library only.
"""

import argparse
import queue
import random
import statistics
import subprocess
import sys
import threading
import time

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r3k1/pp3ppp/2n1p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 25",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 1 9",
]


class Engine:
    """The engine over pipes; a reader thread stamps every line as it arrives,
    so that a backlog of info lines does not count as delay."""

    def __init__(self, command, threads):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()
        self.send("uci")
        self.wait_for("uciok")
        self.send("setoption name Hash value 16")
        self.send("setoption name OwnBook value false")
        self.send(f"setoption name Number of Threads value {threads}")
        self.ready()

    def read(self):
        for line in self.proc.stdout:
            self.lines.put((time.perf_counter_ns(), line.decode().strip()))
        self.lines.put((time.perf_counter_ns(), None))

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def wait_for(self, prefix):
        """The arrival time of the next line with the prefix."""
        while True:
            stamp, text = self.lines.get(timeout=60)
            if text is None:
                sys.exit("stop_delay.py: the engine closed its output")
            if text.startswith(prefix):
                return stamp

    def ready(self):
        self.send("isready")
        self.wait_for("readyok")

    def close(self):
        self.send("quit")
        self.proc.wait(timeout=10)


def milliseconds(start, end):
    return (end - start) / 1e6


def stop_delay(engine, fen, wait_ms):
    engine.send(f"position fen {fen}")
    engine.ready()
    engine.send("go infinite")
    time.sleep(wait_ms / 1000.0)
    start = time.perf_counter_ns()
    engine.send("stop")
    return milliseconds(start, engine.wait_for("bestmove"))


def movetime_delay(engine, fen, movetime_ms):
    engine.send(f"position fen {fen}")
    engine.ready()
    start = time.perf_counter_ns()
    engine.send(f"go movetime {movetime_ms}")
    return milliseconds(start, engine.wait_for("bestmove")) - movetime_ms


def summary(name, delays):
    ordered = sorted(delays)
    p90 = ordered[min(len(ordered) - 1, (9 * len(ordered)) // 10)]
    return (f"{name:8s} median {statistics.median(ordered):7.3f}  p90 {p90:7.3f}  "
            f"max {ordered[-1]:7.3f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True, help="the engine's command line")
    parser.add_argument("--threads", default="1,4,16")
    parser.add_argument("--searches", type=int, default=100, help="of each kind a thread count")
    parser.add_argument("--movetime", type=int, default=20, help="milliseconds of each movetime search")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    chooser = random.Random(args.seed)
    for threads in (int(word) for word in args.threads.split(",")):
        engine = Engine(args.engine.split(), threads)
        stops, lates = [], []
        for i in range(args.searches):
            fen = POSITIONS[i % len(POSITIONS)]
            stops.append(stop_delay(engine, fen, chooser.uniform(10, 100)))
            lates.append(movetime_delay(engine, fen, args.movetime))
        engine.close()
        print(f"threads {threads:2d}, {args.searches} searches of each kind")
        print("  " + summary("stop", stops))
        print("  " + summary("movetime", lates))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
