#!/usr/bin/env python3
"""Soak test: drives UCI engines over pipes for a long time, as a GUI does.

Two engine processes play each other (both are the engine under test), game
after game: "ucinewgame", "position startpos moves ..." growing by one move a
turn, "go wtime ... btime ... winc ... binc ..." with realistic and very low
clocks, "go ponder" followed by "ponderhit" or "stop", random "stop" and
"isready" during searches, "go infinite"/"movetime"/"depth" now and then,
"setoption" of Hash, Number of Threads, MultiPV and Ponder between games, and
"quit" (idle or during a search) with a restart.

Every reply is checked:
  - each bestmove (and ponder move) is legal in its position, and so is
    every move of a sample of the reported principal variations; the
    legality oracle is Stockfish's "go perft 1", which lists the legal moves;
  - each bestmove comes within the mover's clock (plus a margin for pipe and
    scheduling latency), within a short grace after "stop" or "ponderhit";
  - no bestmove while a ponder or infinite search is held;
  - "readyok" for every "isready";
  - nothing on standard error (where sanitizer builds write their reports);
  - no output after an idle "quit", exit code 0, and the process alive
    otherwise.

Usage: soak.py --engine build/vorn --minutes 30 [--seed N] [--log traffic.log]
Exit code 0 when no fault was seen, 1 otherwise. Python 3 standard library only.
"""

import argparse
import collections
import queue
import random
import re
import subprocess
import sys
import threading
import time

MOVE_RE = re.compile(r"^[a-h][1-8][a-h][1-8][nbrq]?$")
PERFT_RE = re.compile(r"^([a-h][1-8][a-h][1-8][nbrq]?): \d+$")


def now_ms():
    return time.monotonic() * 1000.0


class Fault(Exception):
    pass


class Engine:
    """One UCI process; a reader thread queues its output lines with times."""

    def __init__(self, path, name, log, stats):
        self.path = path
        self.name = name
        self.log = log
        self.stats = stats
        self.recent = collections.deque(maxlen=40)
        self.position_moves = []
        self.search_moves = []
        self.pv_lines = []  # (moves of the searched position, pv moves) since the last go
        self.start()

    def start(self):
        self.proc = subprocess.Popen(
            [self.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.err_lines = []
        self.err_reader = threading.Thread(target=self._read_err, daemon=True)
        self.err_reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((now_ms(), line.rstrip("\r\n")))
        self.lines.put((now_ms(), None))

    def _read_err(self):
        for line in self.proc.stderr:
            self.err_lines.append(line.rstrip("\n"))

    def send(self, line):
        self.stats["commands"] += 1
        if line.startswith("position "):
            words = line.split()
            self.position_moves = words[words.index("moves") + 1:] if "moves" in words else []
        elif line.startswith("go"):
            self.search_moves = self.position_moves
            self.pv_lines = []
        self.recent.append("> " + line)
        if self.log:
            self.log.write("%s > %s\n" % (self.name, line))
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Fault("%s: pipe closed while sending %r%s" % (self.name, line, self.death_note()))
        return now_ms()

    def death_note(self):
        code = self.proc.poll()
        if code is None:
            return ""
        return " (exit code %s, stderr: %s)" % (code, " | ".join(self.err_lines[-5:]))

    def next_line(self, deadline_ms):
        """(time, line), or None on timeout; end of output is a fault."""
        wait = (deadline_ms - now_ms()) / 1000.0
        try:
            stamp, line = self.lines.get(timeout=max(0.0, wait))
        except queue.Empty:
            return None
        if line is None:
            self.lines.put((stamp, None))
            time.sleep(0.05)
            raise Fault("%s: output ended, process died%s" % (self.name, self.death_note()))
        self.recent.append("< " + line)
        if line.startswith("info ") and " pv " in line and len(self.pv_lines) < 400:
            self.pv_lines.append((self.search_moves, line.split(" pv ", 1)[1].split()))
        if self.log:
            self.log.write("%s < %s\n" % (self.name, line))
        return stamp, line

    def wait_for(self, prefix, timeout_ms, what, forbid_bestmove=False):
        deadline = now_ms() + timeout_ms
        while True:
            got = self.next_line(deadline)
            if got is None:
                raise Fault("%s: no %r within %d ms (%s)" % (self.name, prefix, timeout_ms, what))
            stamp, line = got
            if forbid_bestmove and line.startswith("bestmove"):
                raise Fault("%s: %r while waiting for %r (%s)" % (self.name, line, prefix, what))
            if line == prefix or line.startswith(prefix + " "):
                return stamp, line

    def drain(self, forbid_bestmove, what):
        """Consumes the lines already queued."""
        while True:
            got = self.next_line(now_ms())
            if got is None:
                return
            if forbid_bestmove and got[1].startswith("bestmove"):
                raise Fault("%s: %r while held (%s)" % (self.name, got[1], what))

    def alive(self):
        if self.proc.poll() is not None:
            raise Fault("%s: process ended%s" % (self.name, self.death_note()))
        self.quiet_stderr()

    def quiet_stderr(self):
        # The engine writes only fatal messages there; a sanitizer writes its reports.
        if self.err_lines:
            time.sleep(0.2)
            raise Fault("%s: wrote to standard error: %s" % (self.name, " | ".join(self.err_lines[:8])))

    def quit_and_check(self, idle):
        """Sends quit; after an idle quit no line may follow. Exit code 0."""
        if idle:
            self.drain(False, "before quit")
        self.send("quit")
        try:
            code = self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Fault("%s: still running 5 s after quit" % self.name)
        self.reader.join(timeout=2)
        extra = []
        while True:
            try:
                _, line = self.lines.get_nowait()
            except queue.Empty:
                break
            if line is not None:
                extra.append(line)
        if code != 0:
            raise Fault("%s: exit code %d after quit%s" % (self.name, code, self.death_note()))
        self.err_reader.join(timeout=2)
        self.quiet_stderr()
        if idle and extra:
            raise Fault("%s: output after quit: %r" % (self.name, extra[:3]))

    def restart(self, idle):
        self.quit_and_check(idle)
        self.stats["restarts"] += 1
        self.start()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Oracle:
    """Legal moves of a position from Stockfish's "go perft 1"."""

    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.cache = {}
        self._send("uci")
        self._until(lambda l: l == "uciok")

    def _send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def _until(self, done):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("oracle died")
            line = line.strip()
            lines.append(line)
            if done(line):
                return lines

    def legal_moves(self, moves):
        key = " ".join(moves)
        if key not in self.cache:
            if len(self.cache) > 20000:
                self.cache.clear()
            self._send("position startpos" + (" moves " + key if moves else ""))
            self._send("go perft 1")
            lines = self._until(lambda l: l.startswith("Nodes searched"))
            self.cache[key] = {m.group(1) for m in map(PERFT_RE.match, lines) if m}
        return self.cache[key]

    def close(self):
        self.proc.kill()
        self.proc.wait()


TIME_CONTROLS = [
    # (name, base ms, increment ms, moves to go or None, ply cap)
    ("bullet-tiny", 150, 10, None, 120),
    ("bullet-low", 400, 5, None, 120),
    ("sudden-low", 1500, 0, None, 60),
    ("blitz", 3000, 30, None, 160),
    ("blitz-inc", 5000, 100, None, 160),
    ("moves-to-go", 4000, 0, 20, 120),
    ("moves-to-go-1", 800, 0, 1, 60),
    ("rapid", 30000, 300, None, 60),
]


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.stats = collections.Counter()
        self.log = open(args.log, "w") if args.log else None
        self.oracle = Oracle(args.oracle)
        self.engines = [Engine(args.engine, "A", self.log, self.stats),
                        Engine(args.engine, "B", self.log, self.stats)]
        self.margin = args.margin_ms
        self.max_overrun = float("-inf")
        self.max_stop_reply = 0.0
        self.worst_move = ""

    # --- checks -----------------------------------------------------------

    def check_pv_sample(self, engine, what):
        """A sample of the search's principal variations: every move legal in turn."""
        lines, engine.pv_lines = engine.pv_lines, []
        for moves, pv in self.rng.sample(lines, min(len(lines), 2)):
            if self.rng.random() >= self.args.pv_check_share:
                continue
            self.stats["pv lines checked"] += 1
            for i, move in enumerate(pv):
                if move not in self.oracle.legal_moves(moves + pv[:i]):
                    raise Fault("%s: illegal move %s at ply %d of the pv %s after 'moves %s' (%s)"
                                % (engine.name, move, i + 1, " ".join(pv), " ".join(moves), what))

    def check_bestmove(self, engine, line, moves, what):
        self.check_pv_sample(engine, what)
        parts = line.split()
        if len(parts) not in (2, 4) or parts[0] != "bestmove" or \
                (len(parts) == 4 and parts[2] != "ponder"):
            raise Fault("%s: malformed %r (%s)" % (engine.name, line, what))
        best = parts[1]
        legal = self.oracle.legal_moves(moves)
        self.stats["bestmoves checked"] += 1
        if best not in legal:
            raise Fault("%s: illegal bestmove %s after 'moves %s' (%s); legal: %s"
                        % (engine.name, best, " ".join(moves), what, " ".join(sorted(legal))))
        ponder = parts[3] if len(parts) == 4 else None
        if ponder is not None:
            after = self.oracle.legal_moves(moves + [best])
            self.stats["ponder moves checked"] += 1
            if ponder not in after:
                raise Fault("%s: illegal ponder move %s after 'moves %s %s' (%s)"
                            % (engine.name, ponder, " ".join(moves), best, what))
        return best, ponder

    def ready_check(self, engine, timeout_ms, what, forbid_bestmove=True):
        engine.send("isready")
        self.stats["isready"] += 1
        engine.wait_for("readyok", timeout_ms, what, forbid_bestmove=forbid_bestmove)

    # --- between games ----------------------------------------------------

    def configure(self, engine, first):
        rng = self.rng
        if not first and rng.random() < 0.15:
            engine.restart(idle=True)
            first = True
        if first:
            engine.send("uci")
            engine.wait_for("uciok", 5000, "uci")
        settings = []
        if first or rng.random() < 0.5:
            settings.append(("Hash", str(rng.choice([4, 8, 16, 32, 64]))))
        if first or rng.random() < 0.5:
            settings.append(("Number of Threads", str(rng.choice([1, 1, 2, 3, 4]))))
        if rng.random() < 0.4:
            settings.append(("MultiPV", str(rng.choice([1, 1, 2, 3, 5]))))
        if rng.random() < 0.3:
            settings.append(("OwnBook", rng.choice(["true", "false"])))
        rng.shuffle(settings)
        for name, value in settings:
            engine.send("setoption name %s value %s" % (name, value))
            if rng.random() < 0.3:
                self.ready_check(engine, 10000, "after setoption %s" % name)
        engine.send("ucinewgame")
        self.ready_check(engine, 10000, "after ucinewgame")

    # --- one search -------------------------------------------------------

    def go_line(self, clocks, inc, movestogo, ponder=False):
        text = "go %swtime %d btime %d winc %d binc %d" % (
            "ponder " if ponder else "", max(clocks[0], 0), max(clocks[1], 0), inc, inc)
        if movestogo:
            text += " movestogo %d" % movestogo
        return text

    def position_line(self, moves):
        return "position startpos" + (" moves " + " ".join(moves) if moves else "")

    def await_bestmove(self, engine, start, allowance_ms, what, extra_isready):
        """Waits for bestmove, sending isready (and expecting readyok) meanwhile."""
        deadline = start + allowance_ms + self.margin
        pending_ready = 0
        while True:
            if extra_isready and now_ms() >= extra_isready[0]:
                extra_isready.pop(0)
                engine.send("isready")
                self.stats["isready"] += 1
                pending_ready += 1
            wait_until = min(deadline, extra_isready[0]) if extra_isready else deadline
            got = engine.next_line(wait_until)
            if got is None:
                if now_ms() >= deadline:
                    raise Fault("%s: no bestmove within %.0f ms (%s)"
                                % (engine.name, allowance_ms + self.margin, what))
                continue
            stamp, line = got
            if line == "readyok":
                pending_ready -= 1
                if pending_ready < 0:
                    raise Fault("%s: readyok without isready (%s)" % (engine.name, what))
            elif line.startswith("bestmove"):
                # readyok for an isready sent before the bestmove may still follow.
                if pending_ready > 0:
                    engine.wait_for("readyok", 2000, "isready during " + what)
                return stamp, line

    def play_turn(self, game):
        """The side to move makes one move; returns False when the game ends."""
        rng = self.rng
        moves = game["moves"]
        side = len(moves) % 2
        engine = game["engines"][side]
        engine.quiet_stderr()
        legal = self.oracle.legal_moves(moves)
        if not legal or len(moves) >= game["ply_cap"]:
            return False
        clocks, inc, mtg = game["clocks"], game["inc"], game["movestogo"]
        what = "game %d ply %d %s" % (self.stats["games"], len(moves), game["tc"])
        remaining = clocks[side]

        pondering = game["pondering"][side]
        game["pondering"][side] = None
        if pondering is not None:
            guess = pondering
            if guess == moves[-1] and rng.random() < 0.85:
                # The opponent played the expected move: from here the clock runs.
                engine.drain(True, "ponder before ponderhit, " + what)
                start = engine.send("ponderhit")
                self.stats["ponderhits"] += 1
                stamp, line = self.await_bestmove(engine, start, remaining, "ponderhit " + what,
                                                  self.isready_times(start, remaining))
                elapsed = stamp - start
                self.finish_move(game, engine, line, moves, elapsed, remaining, side, "ponderhit " + what)
                return True
            # A miss: stop the ponder search, its bestmove is checked and dropped.
            engine.drain(True, "ponder before stop, " + what)
            start = engine.send("stop")
            self.stats["ponder misses"] += 1
            stamp, line = engine.wait_for("bestmove", self.args.stop_grace_ms + self.margin,
                                          "stop of ponder " + what)
            self.max_stop_reply = max(self.max_stop_reply, stamp - start)
            self.check_bestmove(engine, line, game["ponder_moves"][side], "ponder " + what)

        engine.send(self.position_line(moves))
        kind = rng.random()
        label = "timed " + what
        on_clock = True
        if kind < 0.05:
            engine.send("go infinite")
            start = now_ms()
            delay = rng.uniform(0, min(remaining * 0.3, 300))
            time.sleep(delay / 1000.0)
            engine.drain(True, "infinite " + what)
            stop_at = engine.send("stop")
            self.stats["infinite"] += 1
            stamp, line = engine.wait_for("bestmove", self.args.stop_grace_ms + self.margin,
                                          "stop of infinite " + what)
            self.max_stop_reply = max(self.max_stop_reply, stamp - stop_at)
            label = "infinite " + what
            on_clock = False
        elif kind < 0.08:
            movetime = rng.choice([1, 10, 50, 100])
            start = engine.send("go movetime %d" % movetime)
            self.stats["movetime"] += 1
            # The hard limit is the movetime itself; the clocks do not count.
            stamp, line = self.await_bestmove(engine, start, movetime + 100, "movetime " + what, [])
            label = "movetime %d %s" % (movetime, what)
            on_clock = False
        elif kind < 0.10:
            start = engine.send("go depth %d" % rng.choice([1, 2, 3, 4]))
            self.stats["depth"] += 1
            stamp, line = self.await_bestmove(engine, start, 20000, "depth " + what, [])
            label = "depth " + what
            on_clock = False
        else:
            start = engine.send(self.go_line(clocks, inc, mtg))
            if rng.random() < 0.08:
                # The GUI's stop button in the middle of the think.
                delay = rng.uniform(0, min(max(remaining, 0) * 0.2, 200))
                time.sleep(delay / 1000.0)
                stop_at = engine.send("stop")
                self.stats["stops"] += 1
                stamp, line = engine.wait_for("bestmove", self.args.stop_grace_ms + self.margin,
                                              "stop " + what)
                self.max_stop_reply = max(self.max_stop_reply, stamp - max(stop_at, start))
                label = "stopped " + what
                if rng.random() < 0.5:
                    engine.send("stop")  # a second stop does nothing
            else:
                stamp, line = self.await_bestmove(engine, start, remaining, what,
                                                  self.isready_times(start, remaining))
        self.finish_move(game, engine, line, moves, stamp - start, remaining, side, label, on_clock)
        return True

    def isready_times(self, start, remaining):
        if self.rng.random() < 0.15 and remaining > 20:
            return [start + self.rng.uniform(0, remaining * 0.5)]
        return []

    def finish_move(self, game, engine, line, moves, elapsed, remaining, side, what, on_clock=True):
        best, ponder = self.check_bestmove(engine, line, moves, what)
        if not on_clock:
            # Searches on fixed limits (analysis) leave the game clock alone.
            elapsed = 0
        overrun = elapsed - remaining
        if overrun > self.max_overrun:
            self.max_overrun = overrun
            self.worst_move = "%s: %.0f ms used of %d ms (%s)" % (engine.name, elapsed, remaining, what)
        if overrun > self.margin:
            raise Fault("%s: lost on time: %.0f ms used with %d ms on the clock (%s)"
                        % (engine.name, elapsed, remaining, what))
        game["clocks"][side] = max(0, int(remaining - elapsed)) + game["inc"]
        if game["movestogo"]:
            game["togo"][side] -= 1
            if game["togo"][side] == 0:
                game["togo"][side] = game["movestogo"]
                game["clocks"][side] += game["base"]
        moves.append(best)
        self.stats["moves"] += 1
        if game["ponder"] and ponder is not None:
            legal_after = self.oracle.legal_moves(moves + [ponder])
            if legal_after:
                # Ponder on the expected reply while the opponent thinks.
                ponder_moves = moves + [ponder]
                engine.send(self.position_line(ponder_moves))
                clocks = list(game["clocks"])
                engine.send(self.go_line(clocks, game["inc"], game["movestogo"], ponder=True))
                self.stats["ponders"] += 1
                game["pondering"][side] = ponder
                game["ponder_moves"][side] = ponder_moves
        if self.rng.random() < 0.03 and game["pondering"][side] is None:
            self.ready_check(engine, 5000, "idle " + what)

    # --- games ------------------------------------------------------------

    def play_game(self, first):
        rng = self.rng
        for engine in self.engines:
            self.configure(engine, first)
        tc, base, inc, mtg, cap = rng.choice(TIME_CONTROLS)
        ponder = rng.random() < 0.4
        for engine in self.engines:
            engine.send("setoption name Ponder value %s" % ("true" if ponder else "false"))
        if rng.random() < 0.5:
            self.engines.reverse()
        game = {
            "engines": list(self.engines), "moves": [], "clocks": [base, base], "base": base,
            "inc": inc, "movestogo": mtg, "togo": [mtg or 0, mtg or 0], "tc": tc,
            "ply_cap": rng.randint(cap // 2, cap), "ponder": ponder,
            "pondering": [None, None], "ponder_moves": [None, None],
        }
        self.stats["games"] += 1
        while time.monotonic() < self.end_time and self.play_turn(game):
            if rng.random() < 0.004:
                # Quit in the middle of the game, maybe during a ponder search.
                victim = rng.choice(self.engines)
                victim.restart(idle=False)
                victim.send("uci")
                victim.wait_for("uciok", 5000, "uci after restart")
                self.ready_check(victim, 10000, "after restart")
                game["pondering"] = [None if game["engines"][i] is victim else p
                                     for i, p in enumerate(game["pondering"])]
        # Game over: stop any ponder search, its bestmove must still be legal.
        for side in (0, 1):
            if game["pondering"][side] is not None:
                engine = game["engines"][side]
                engine.drain(True, "ponder at game end")
                engine.send("stop")
                _, line = engine.wait_for("bestmove", self.args.stop_grace_ms + self.margin,
                                          "stop of ponder at game end")
                self.check_bestmove(engine, line, game["ponder_moves"][side], "ponder at game end")
        for engine in self.engines:
            engine.alive()

    def run(self):
        self.end_time = time.monotonic() + self.args.minutes * 60
        first = True
        fault = None
        try:
            while time.monotonic() < self.end_time:
                self.play_game(first)
                first = False
            for engine in self.engines:
                engine.quit_and_check(idle=True)
        except Fault as error:
            fault = error
        finally:
            for engine in self.engines:
                engine.kill()
            self.oracle.close()
        print("soak: %d games, %d moves, %d commands sent, %d bestmoves, %d ponder moves and %d pv lines checked"
              % (self.stats["games"], self.stats["moves"], self.stats["commands"],
                 self.stats["bestmoves checked"], self.stats["ponder moves checked"],
                 self.stats["pv lines checked"]))
        print("      isready %d, stops %d, ponders %d (hits %d, misses %d), infinite %d, "
              "movetime %d, depth %d, restarts %d"
              % tuple(self.stats[k] for k in ("isready", "stops", "ponders", "ponderhits",
                                               "ponder misses", "infinite", "movetime",
                                               "depth", "restarts")))
        print("      least time left on a clock after a move: %.0f ms (a loss below -%d ms); "
              "slowest reply to stop: %.0f ms" % (-self.max_overrun, self.margin, self.max_stop_reply))
        print("      closest to the flag: %s" % self.worst_move)
        if fault:
            print("FAULT:", fault)
            for engine in self.engines:
                print("--- last traffic of %s:" % engine.name)
                for line in engine.recent:
                    print("   ", line)
                if engine.err_lines:
                    print("--- stderr of %s:" % engine.name, *engine.err_lines[-10:], sep="\n    ")
            return 1
        print("no faults")
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--engine", required=True, help="path of the engine binary")
    parser.add_argument("--minutes", type=float, default=10.0, help="how long to run")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--oracle", default="/usr/games/stockfish", help="legal-move oracle")
    parser.add_argument("--margin-ms", type=int, default=50,
                        help="pipe and scheduling latency allowed beyond the clock")
    parser.add_argument("--stop-grace-ms", type=int, default=500,
                        help="time allowed between stop and bestmove")
    parser.add_argument("--log", default=None, help="file for the whole traffic")
    parser.add_argument("--pv-check-share", type=float, default=0.1,
                        help="share of the reported principal variations checked move by move")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.randrange(1 << 30)
    print("soak: engine %s, %.1f minutes, seed %d" % (args.engine, args.minutes, args.seed))
    sys.exit(Soak(args).run())


if __name__ == "__main__":
    main()
