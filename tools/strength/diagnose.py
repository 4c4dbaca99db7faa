#!/usr/bin/env python3
"""Strength diagnostics with Stockfish as the judge.

A match says how strong an engine is; these commands help say why.

  suite  PGN... --out FILE [--positions N]
         Samples positions from played games (PGN with a FEN tag and
         coordinate moves, as the match runner writes them) and keeps the
         "only move" ones: Stockfish's best move (depth 16, two lines) is at
         least 150 centipawns better than its second and the position is not
         already decided (|score| < 600). One line a position:
         FEN;best move;best score;second score.

  solve  SUITE --engine CMD [--engine CMD ...] [--movetime MS] [--opt Name=value ...]
         How many suite positions each engine answers with the judge's move
         in a fixed time a move. Tactical faults in a search show here.

  drift  PGN --engine-name NAME
         The judge's score (depth 12) for the named engine at fixed plies of
         every game, and per stretch of plies how many still-open games it
         lost or gained a pawn in: where in the game the points go.

Usage: diagnose.py COMMAND ... [--stockfish PATH] [--jobs K]
Python 3 standard library only; Stockfish from the Debian package.
"""

import argparse
import random
import re
import statistics
import subprocess
import sys
from multiprocessing import Pool

SCORE_RE = re.compile(r"multipv (\d+) score (cp|mate) (-?\d+).* pv (\S+)")
PLAIN_SCORE_RE = re.compile(r"score (cp|mate) (-?\d+)")
CHECKPOINTS = [16, 30, 45, 60, 80, 100, 130, 170]
STOCKFISH = "/usr/games/stockfish"


class Uci:
    """One engine process driven over its pipes."""

    def __init__(self, command, options=()):
        self.process = subprocess.Popen(command.split(), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        for option in options:
            name, value = option.split("=", 1)
            self.send(f"setoption name {name} value {value}")
        self.ready()

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def ready(self):
        self.send("isready")
        while self.process.stdout.readline().strip() != "readyok":
            pass

    def lines_until(self, prefix):
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            yield line
            if line.startswith(prefix):
                return

    def quit(self):
        self.send("quit")
        self.process.wait()


def mate_as_cp(kind, value):
    if kind == "cp":
        return value
    return 20000 - abs(value) if value > 0 else abs(value) - 20000


def read_games(paths):
    for path in paths:
        for text in open(path).read().split("[Event")[1:]:
            fen = re.search(r'\[FEN "(.*?)"\]', text).group(1)
            white = re.search(r'\[White "(.*?)"\]', text).group(1)
            result = re.search(r'\[Result "(.*?)"\]', text).group(1)
            moves = text.split("\n\n", 1)[1].split()[:-1]
            yield {"fen": fen, "white": white, "result": result, "moves": moves}


def position(fen, moves):
    return f"position fen {fen} moves {' '.join(moves)}" if moves else f"position fen {fen}"


# --- suite -------------------------------------------------------------------

def suite_worker(args):
    items, stockfish = args
    judge = Uci(stockfish, ["MultiPV=2", "Threads=1"])
    kept = []
    for fen, moves in items:
        judge.send(position(fen, moves))
        judge.send("d")
        flat = None
        for line in judge.lines_until("Checkers"):
            if line.startswith("Fen:"):
                flat = line[5:].strip()
        judge.send("go depth 16")
        scores, firsts = {}, {}
        for line in judge.lines_until("bestmove"):
            m = SCORE_RE.search(line)
            if m:
                scores[int(m.group(1))] = mate_as_cp(m.group(2), int(m.group(3)))
                firsts[int(m.group(1))] = m.group(4)
        if 1 in scores and 2 in scores and scores[1] - scores[2] >= 150 and abs(scores[1]) < 600:
            kept.append(f"{flat};{firsts[1]};{scores[1]};{scores[2]}")
    judge.quit()
    return kept


def cmd_suite(o):
    random.seed(1)
    items = [(g["fen"], g["moves"][:ply]) for g in read_games(o.pgn)
             for ply in range(8, len(g["moves"]), 5)]
    random.shuffle(items)
    items = items[:o.positions]
    with Pool(o.jobs) as pool:
        found = pool.map(suite_worker, [(items[i::o.jobs], o.stockfish) for i in range(o.jobs)])
    with open(o.out, "w") as out:
        for lines in found:
            for line in lines:
                out.write(line + "\n")
    print(f"{sum(len(x) for x in found)} only-move positions of {len(items)} sampled -> {o.out}")


# --- solve -------------------------------------------------------------------

def solve_worker(args):
    lines, engine, movetime, options = args
    player = Uci(engine, options)
    solved = 0
    for line in lines:
        fen, best = line.split(";")[:2]
        player.send("ucinewgame")
        player.send(position(fen, []))
        player.send(f"go movetime {movetime}")
        reply = list(player.lines_until("bestmove"))[-1]
        solved += reply.split()[1] == best
    player.quit()
    return solved


def cmd_solve(o):
    lines = [x.strip() for x in open(o.suite) if x.strip()]
    for engine in o.engine:
        with Pool(o.jobs) as pool:
            solved = sum(pool.map(solve_worker, [(lines[i::o.jobs], engine, o.movetime, o.opt)
                                                 for i in range(o.jobs)]))
        print(f"{engine}: {solved} of {len(lines)} at {o.movetime} ms")


# --- drift -------------------------------------------------------------------

def drift_worker(args):
    games, name, stockfish = args
    judge = Uci(stockfish, ["Threads=1"])
    rows = []
    for g in games:
        ours_white = g["white"] == name
        white_first = g["fen"].split()[1] == "w"
        standing = []
        for ply in CHECKPOINTS:
            if ply > len(g["moves"]):
                break
            judge.send(position(g["fen"], g["moves"][:ply]))
            judge.send("go depth 12")
            score = 0
            for line in judge.lines_until("bestmove"):
                m = PLAIN_SCORE_RE.search(line)
                if m:
                    score = int(m.group(2)) if m.group(1) == "cp" else (3000 if int(m.group(2)) > 0 else -3000)
            white_to_move = white_first == (ply % 2 == 0)
            for_white = score if white_to_move else -score
            standing.append(max(-999, min(999, for_white if ours_white else -for_white)))
        rows.append(standing)
    judge.quit()
    return rows


def cmd_drift(o):
    games = list(read_games([o.pgn]))
    with Pool(o.jobs) as pool:
        parts = pool.map(drift_worker, [(games[i::o.jobs], o.engine_name, o.stockfish) for i in range(o.jobs)])
    rows = [r for part in parts for r in part]
    print(f"{o.engine_name}: judge's score (centipawns, its side) at ply, mean over the games still going")
    for i, ply in enumerate(CHECKPOINTS):
        values = [r[i] for r in rows if len(r) > i]
        if values:
            print(f"  ply {ply:3d}: {statistics.mean(values):6.0f}  ({len(values)} games)")
    print("stretches: open games (|score| < 300 at the start), lost / gained a pawn or more")
    for i in range(1, len(CHECKPOINTS)):
        open_rows = [r for r in rows if len(r) > i and abs(r[i - 1]) < 300]
        lost = sum(r[i] - r[i - 1] <= -100 for r in open_rows)
        gained = sum(r[i] - r[i - 1] >= 100 for r in open_rows)
        print(f"  plies {CHECKPOINTS[i - 1]:3d}-{CHECKPOINTS[i]:3d}: {len(open_rows):3d} open, lost {lost:3d}, gained {gained:3d}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stockfish", default=STOCKFISH)
    parser.add_argument("--jobs", type=int, default=6)
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("suite")
    s.add_argument("pgn", nargs="+")
    s.add_argument("--out", required=True)
    s.add_argument("--positions", type=int, default=2400)
    s = sub.add_parser("solve")
    s.add_argument("suite")
    s.add_argument("--engine", action="append", required=True)
    s.add_argument("--movetime", type=int, default=100)
    s.add_argument("--opt", action="append", default=[])
    s = sub.add_parser("drift")
    s.add_argument("pgn")
    s.add_argument("--engine-name", default="Vorn")
    o = parser.parse_args()
    {"suite": cmd_suite, "solve": cmd_solve, "drift": cmd_drift}[o.command](o)


if __name__ == "__main__":
    sys.exit(main())
