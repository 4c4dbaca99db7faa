#!/usr/bin/env python3
"""Checks that the move played is the best line shown: over 20 positions
(the start position and 19 of tests/data/eval_positions.fen) at depths 8 to
12 with MultiPV 2, 3 and 5, "bestmove" must be the first move of the last
"info multipv 1" line, and its ponder move that line's second move.

  tools/gui/best_line_check.py ENGINE [--threads N]

Prints each mismatch and a count; exit code 1 when there is any. Takes about
a minute with one thread. Python 3 standard library only.
"""

import argparse
import subprocess
import sys
from pathlib import Path

POSITIONS = Path(__file__).resolve().parents[2] / "tests" / "data" / "eval_positions.fen"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine")
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()

    fens = [line.strip() for line in POSITIONS.open() if line.strip() and not line.startswith("#")]
    positions = ["startpos"] + ["fen " + fen for fen in fens[:: len(fens) // 19][:19]]
    engine = subprocess.Popen([args.engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, bufsize=1)

    def send(line):
        engine.stdin.write(line + "\n")
        engine.stdin.flush()

    def words():
        line = engine.stdout.readline()
        if not line:
            sys.exit("the engine ended its output")
        return line.split()

    send("setoption name OwnBook value false")
    send(f"setoption name Number of Threads value {args.threads}")
    send("isready")
    while words() != ["readyok"]:
        pass
    searches = mismatches = 0
    for i, position in enumerate(positions):
        for multipv in (2, 3, 5):
            depth = 8 + (i + multipv) % 5
            send("ucinewgame")
            send(f"setoption name MultiPV value {multipv}")
            send("position " + position)
            send(f"go depth {depth}")
            shown = []
            while True:
                line = words()
                if line[:3] == ["info", "multipv", "1"]:
                    shown = line[line.index("pv") + 1:]
                if line and line[0] == "bestmove":
                    break
            searches += 1
            played = [line[1]] + (line[3:4] if len(line) >= 4 else [])
            if played != shown[:2]:
                mismatches += 1
                print(f"{position}, MultiPV {multipv}, depth {depth}: shown {' '.join(shown[:2])},"
                      f" played {' '.join(played)}")
    send("quit")
    engine.wait()
    print(f"{searches} searches, {mismatches} with a move played other than the best line shown")
    sys.exit(1 if mismatches else 0)


if __name__ == "__main__":
    main()
