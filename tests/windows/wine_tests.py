#!/usr/bin/env python3
"""The Windows executables under wine: move generation through vorn-tool.exe,
the endgame tables through vorn-tool.exe and the Windows egbbdll.dll, and
vorn.exe driven over a Windows pipe as a GUI drives it, side by side with the
Linux build where both must answer alike.

Usage: wine_tests.py WINDOWS_BUILD_DIR LINUX_VORN
Prints one line a check and a summary "N passed, N failed"; exits 1 when a
check fails.
"""

import os
import pty
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tty

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PERFT_FIXTURE = os.path.join(TOP, "tests", "data", "perft.txt")
PERFT_NODE_LIMIT = 20_000_000  # the deepest count of each position up to this
BENCH_8_NODES = 2356997
# The endgame tables made under wine: every set of three men and one of four.
TABLES_THREE_MEN = ("KBvK", "KNvK", "KPvK", "KQvK", "KRvK")
TABLES_FOUR_MEN = "KRvKN"
# A search that will not end by itself answers "stop" and "quit" well within this.
PATIENCE = 20.0


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def infinite_then_stop(engine):
    """An infinite search goes on past its sixth iteration until "stop" ends it."""
    engine.send("go infinite")
    engine.wait_for("info multipv 1 depth 6")
    early = [line for line in engine.lines_for(1.5) if line.startswith("bestmove")]
    check(not early, f"an infinite search ended by itself: {early}")
    engine.send("stop")
    engine.wait_for("bestmove")


def find_wine():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("wine_tests: no wine found (apt-get install wine64 wine)")


def windows_path(path):
    """The name wine gives a Linux path: the whole Linux tree is drive Z:."""
    return "Z:" + os.path.abspath(path)


class Engine:
    """A child process over pipes: lines in, lines out, errors and exit code."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.seen = []
        self.err = b""
        self.out_thread = threading.Thread(target=self._read_out, daemon=True)
        self.err_thread = threading.Thread(target=self._read_err, daemon=True)
        self.out_thread.start()
        self.err_thread.start()

    def _read_out(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\r\n"))
        self.lines.put(None)

    def _read_err(self):
        self.err = self.process.stderr.read()

    def send(self, line, ending="\n"):
        try:
            self.process.stdin.write((line + ending).encode())
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def close_input(self):
        self.process.stdin.close()

    def read_line(self, timeout):
        try:
            line = self.lines.get(timeout=max(timeout, 0.0))
        except queue.Empty:
            return None, False
        if line is None:
            self.lines.put(None)  # stays at the end
            return None, True
        self.seen.append(line)
        return line, False

    def wait_for(self, prefix, timeout=PATIENCE):
        """The first line starting with prefix; fails at the end of output or timeout."""
        deadline = time.monotonic() + timeout
        while True:
            line, ended = self.read_line(deadline - time.monotonic())
            if line is not None and line.startswith(prefix):
                return line
            check(not ended, f'output ended before a line "{prefix}..."; last lines: {self.seen[-5:]}')
            check(line is not None or time.monotonic() < deadline,
                  f'no line "{prefix}..." within {timeout:.0f} s; last lines: {self.seen[-5:]}')

    def lines_for(self, seconds):
        """Every line written in the next seconds."""
        deadline = time.monotonic() + seconds
        got = []
        while time.monotonic() < deadline:
            line, ended = self.read_line(deadline - time.monotonic())
            if ended:
                break
            if line is not None:
                got.append(line)
        return got

    def wait_exit(self, timeout=PATIENCE):
        """The exit code, after the whole output is read."""
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise CheckFailed(f"still running {timeout:.0f} s after it should have ended")
        self.out_thread.join()
        self.err_thread.join()
        while self.read_line(0)[0] is not None:
            pass
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class ConsoleEngine(Engine):
    """A child process on a terminal, which wine turns into a Windows console:
    keys typed in, the screen read back line by line."""

    # The console draws blanks as cursor moves to the right.
    FORWARD = re.compile(r"\x1b\[(\d*)C")
    ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")

    def __init__(self, command):
        self.master, slave = pty.openpty()
        # Raw from the start: the terminal itself must not turn the Enter key
        # into a line feed before wine's console takes it over.
        tty.setraw(slave)
        self.process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True)
        os.close(slave)
        self.lines = queue.Queue()
        self.seen = []
        self.err = b""
        self.out_thread = threading.Thread(target=self._read_screen, daemon=True)
        self.err_thread = threading.Thread(target=lambda: None)
        self.out_thread.start()
        self.err_thread.start()

    def _read_screen(self):
        pending = ""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            text = self.FORWARD.sub(lambda m: " " * int(m.group(1) or 1), chunk.decode("latin-1"))
            pending += self.ESCAPES.sub("", text)
            *complete, pending = pending.split("\n")
            for line in complete:
                self.lines.put(line.strip("\r"))
        self.lines.put(None)

    def send(self, line, ending="\r"):  # the Enter key
        os.write(self.master, (line + ending).encode())

    def stop(self):
        super().stop()
        os.close(self.master)


class Suite:
    def __init__(self, build, linux_vorn):
        self.build = build
        self.linux_vorn = linux_vorn
        self.wine = find_wine()
        self.vorn = os.path.join(build, "vorn.exe")
        self.tool = os.path.join(build, "vorn-tool.exe")
        self.relay = os.path.join(build, "pipe_relay.exe")
        # The Linux build's tables, made by ./run-tests beside its engine.
        self.linux_tables = os.path.join(os.path.dirname(linux_vorn), "bitbases")
        self.table_folder = os.path.join(build, "wine-tables")
        self.passed = 0
        self.failed = 0

    # ---- running things ----

    def engine(self):
        """vorn.exe with its input on a Windows pipe, as a Windows GUI starts it."""
        return Engine([self.wine, self.relay, self.vorn])

    def linux_engine(self):
        return Engine([self.linux_vorn])

    def tool_output(self, *args):
        run = subprocess.run([self.wine, self.tool, *args], capture_output=True, timeout=300)
        check(run.returncode == 0,
              f"vorn-tool.exe {' '.join(args)}: exit code {run.returncode}, {run.stderr.decode()!r}")
        return run.stdout.decode().replace("\r\n", "\n")

    def run(self, name, test):
        try:
            test()
        except CheckFailed as failure:
            self.failed += 1
            print(f"FAIL {name}: {failure}", flush=True)
        except Exception as error:  # a broken check is a failed check
            self.failed += 1
            print(f"FAIL {name}: {type(error).__name__}: {error}", flush=True)
        else:
            self.passed += 1
            print(f"ok   {name}", flush=True)

    # ---- the checks ----

    def perft_counts(self):
        cases = []
        with open(PERFT_FIXTURE) as fixture:
            for line in fixture:
                if not line.strip() or line.startswith("#"):
                    continue
                fen, *counts = line.strip().split(";")
                depths = {int(c.split()[0][1:]): int(c.split()[1]) for c in counts}
                depth = max(d for d, n in depths.items() if n <= PERFT_NODE_LIMIT)
                cases.append((fen, depth, depths[depth]))
        check(cases, "no positions in the perft fixture")
        for fen, depth, expected in cases:
            out = self.tool_output("perft", str(depth), fen)
            found = re.search(r"^nodes (\d+)$", out, re.M)
            check(found, f"no nodes line for {fen}: {out[-200:]!r}")
            check(int(found.group(1)) == expected,
                  f"{fen} depth {depth}: {found.group(1)} nodes, expected {expected}")

    def bench_signature(self):
        out = self.tool_output("bench", "8")
        found = re.search(r"^bench nodes (\d+) ", out, re.M)
        check(found, f"no bench line: {out[-200:]!r}")
        check(int(found.group(1)) == BENCH_8_NODES,
              f"bench 8 gives {found.group(1)} nodes, the signature is {BENCH_8_NODES}")

    def uci_listing_as_on_linux(self):
        listings = []
        for engine in (self.engine(), self.linux_engine()):
            engine.send("uci")
            engine.wait_for("uciok")
            engine.send("quit")
            check(engine.wait_exit() == 0, "quit does not end with exit code 0")
            listings.append(engine.seen)
        windows, linux = listings
        for number, (ours, theirs) in enumerate(zip(windows, linux), 1):
            check(ours == theirs, f"line {number}: {ours!r} on Windows, {theirs!r} on Linux")
        check(len(windows) == len(linux), f"{len(windows)} lines on Windows, {len(linux)} on Linux")

    def lines_ending_in_cr_lf(self):
        engine = self.engine()
        try:
            engine.send("isready", "\r\n")
            engine.wait_for("readyok")
            # A move list whose last move carries the carriage return.
            engine.send("position startpos moves e2e4 e7e5 g1f3", "\r\n")
            engine.send("go depth 3", "\r\n")
            best = engine.wait_for("bestmove").split()
            check(len(best) >= 2 and best[1][1] in "78",
                  f"{' '.join(best)!r} is no black move after 1. e4 e5 2. Nf3")
        finally:
            engine.stop()

    @staticmethod
    def search_record(lines):
        """The lines of a fixed-depth search that do not depend on the clock."""
        kept = []
        for line in lines:
            if line.startswith("info multipv"):
                kept.append(re.sub(r" time \d+", "", line))
            elif line.startswith("bestmove"):
                kept.append(line)
        return kept

    def go_depth_8_as_on_linux(self):
        records = []
        for engine in (self.engine(), self.linux_engine()):
            engine.send("position startpos moves d2d4 g8f6 c2c4")
            engine.send("go depth 8")
            engine.wait_for("bestmove", 120)
            engine.send("quit")
            check(engine.wait_exit() == 0, "quit does not end with exit code 0")
            records.append(self.search_record(engine.seen))
        windows, linux = records
        check(any(" depth 8 " in line for line in windows), f"no depth 8 line: {windows[-3:]}")
        check(windows == linux, f"the searches differ:\n  Windows {windows}\n  Linux   {linux}")

    def movetime_ends_within_its_limit(self):
        engine = self.engine()
        try:
            engine.send("isready")
            engine.wait_for("readyok")
            engine.send("go movetime 1000")
            report = engine.wait_for("info time ")
            engine.wait_for("bestmove")
            # The engine's own clock: it stops at its first poll past the limit.
            spent = int(report.split()[2])
            check(900 <= spent <= 1250, f"a 1000 ms search took {spent} ms: {report!r}")
        finally:
            engine.stop()

    def infinite_holds_until_stop(self):
        engine = self.engine()
        try:
            engine.send("setoption name Number of Threads value 2")
            infinite_then_stop(engine)
            engine.send("isready")
            engine.wait_for("readyok")
        finally:
            engine.stop()

    def commands_typed_at_a_console(self):
        engine = ConsoleEngine([self.wine, self.vorn])
        try:
            engine.send("isready")
            engine.wait_for("readyok")
            infinite_then_stop(engine)
            engine.send("go infinite")
            engine.wait_for("info multipv 1 depth 6")
            engine.send("quit")
            code = engine.process.wait(timeout=PATIENCE)
            check(code == 0, f"exit code {code} after quit")
        finally:
            engine.stop()

    def quit_during_a_search(self):
        engine = self.engine()
        engine.send("setoption name Number of Threads value 4")
        engine.send("go infinite")
        engine.wait_for("info multipv 1 depth 6")
        engine.send("quit")
        code = engine.wait_exit()
        check(code == 0, f"exit code {code} after quit")
        best = [line for line in engine.seen if line.startswith("bestmove")]
        check(not best, f"quit still sent {best}")

    def workers_follow_every_search(self):
        engine = self.engine()
        try:
            engine.send("setoption name Number of Threads value 4")
            for moves in ("", " moves e2e4", " moves e2e4 c7c5", " moves d2d4", " moves g1f3 d7d5"):
                engine.send("position startpos" + moves)
                engine.send("go depth 7")
                engine.wait_for("bestmove", 60)
            engine.send("isready")
            engine.wait_for("readyok")
        finally:
            engine.stop()

    def bad_fen_ends_with_its_message(self):
        engine = self.engine()
        engine.send("position fen 8/8/8/8/8/8/8/K6k x - -")
        code = engine.wait_exit()
        check(code == 1, f"exit code {code}, expected 1")
        # Standard error stays in the system's text mode: CR LF on Windows.
        message = engine.err.replace(b"\r\n", b"\n")
        check(message == b"board_from_fen(): bad FEN (pos=18)\n", f"standard error {engine.err!r}")

    def book_read_in_binary(self):
        # A tiny book whose bytes a text-mode read would mangle: an end-of-file
        # mark and a carriage return before a line feed, in an entry the search
        # for the start position reads. The book move a2a3 is one the search
        # would not choose.
        start_key = 0x463B96181691FC9C
        a2a3 = (8 << 6) | 16
        entries = [(0x1A0D0A1A0D0A1A0D, 0x0D0A, 0x1A1A, 0x0A0D),
                   (start_key, a2a3, 0x0D0A, 0x1A1A),
                   (0xF00D0A1A00000000, 0x0D0A, 1, 0)]
        with tempfile.TemporaryDirectory(dir=self.build) as folder:
            book = os.path.join(folder, "crlf.bin")
            with open(book, "wb") as out:
                for key, move, weight, learn in entries:
                    out.write(struct.pack(">QHHI", key, move, weight, learn))
            engine = self.engine()
            try:
                engine.send("setoption name BookFile value " + windows_path(book))
                engine.send("go depth 6")
                best = engine.wait_for("bestmove")
                check(best.split()[:2] == ["bestmove", "a2a3"], f"{best!r} is not the book move")
                engine.send("quit")
                check(engine.wait_exit() == 0, f"exit code after quit; errors {engine.err!r}")
            finally:
                engine.stop()

    def bitbase_dll_through_the_option(self):
        def loads(folder):
            engine = self.engine()
            try:
                engine.wait_for("EgbbProbe not Loaded!")  # at start-up: no c:/egbb/ here
                engine.send("setoption name Bitbases Path value " + folder)
                engine.send("isready")
                engine.wait_for("readyok")
                return engine.seen.count("EgbbProbe not Loaded!") == 1
            finally:
                engine.stop()

        fake = windows_path(os.path.join(self.build, "fake_egbb")) + "/"
        broken = windows_path(os.path.join(self.build, "fake_egbb_broken")) + "/"
        check(loads(fake), f"the stand-in library in {fake} does not load")
        check(not loads(broken), "a library with one entry point counts as loaded")
        check(not loads("Z:/no/such/folder/"), "a missing library counts as loaded")

    def tables_made_under_wine(self):
        """vorn-tool.exe makes the 3-men sets and one 4-men set, byte for byte
        the files the Linux build made; the folder, with the Windows library
        beside them, serves the checks of the engine below."""
        folder = self.table_folder
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        run = subprocess.run([self.wine, self.tool, "tables", "generate", "--threads", "2",
                              "--dir", windows_path(folder), "3", TABLES_FOUR_MEN],
                             capture_output=True, timeout=600)
        check(run.returncode == 0,
              f"tables generate: exit code {run.returncode}, {run.stderr.decode()[-300:]!r}")
        made = sorted(name for name in os.listdir(folder) if name.endswith(".vtb"))
        check(TABLES_FOUR_MEN + ".vtb" in made and len(made) == len(TABLES_THREE_MEN) + 1,
              f"made {made}, expected the 3-men sets and {TABLES_FOUR_MEN}")
        for name in made:
            linux = os.path.join(self.linux_tables, name)
            check(os.path.exists(linux), f"no {linux} to compare with: run ./run-tests first")
            with open(os.path.join(folder, name), "rb") as ours, open(linux, "rb") as theirs:
                check(ours.read() == theirs.read(), f"{name} differs from the Linux build's")
        shutil.copy(os.path.join(self.build, "bitbases", "egbbdll.dll"), folder)

    def engine_with_the_tables(self):
        """vorn.exe with "Bitbases Path" at the tables made above."""
        check(os.path.exists(os.path.join(self.table_folder, "egbbdll.dll")),
              "no tables: their generation failed")
        engine = self.engine()
        engine.send("setoption name Bitbases Path value " + windows_path(self.table_folder) + "/")
        engine.send("isready")
        engine.wait_for("readyok")
        return engine

    def library_describes_its_tables(self):
        engine = self.engine_with_the_tables()
        try:
            said = [line for line in engine.seen if line.startswith("info string endgame library ")]
            check(len(said) == 1 and said[0].endswith(
                f": {len(TABLES_THREE_MEN) + 1} sets: {len(TABLES_THREE_MEN)} of 3 men, 1 of 4 men, 0 of 5 men"),
                f"the library's line before readyok: {engine.seen}")
        finally:
            engine.stop()

    def exact_mate_from_the_tables(self):
        # White Ka1, Qb2, black Kf5: mate in 10 with best play, as the tables hold.
        engine = self.engine_with_the_tables()
        try:
            engine.send("position fen 8/8/8/5k2/8/8/1Q6/K7 w - - 0 1")
            engine.send("go depth 6")
            engine.wait_for("bestmove", 60)
            reports = [line for line in engine.seen if line.startswith("info multipv 1 depth 6 ")]
            check(reports and " score mate 10 " in reports[-1], f"the last depth-6 line: {reports[-1:]}")
        finally:
            engine.stop()

    def syzygy_tables_read(self):
        # The test data beside the repository: every Syzygy set of 3 and 4
        # men and two of five. KBBvKN: a cursed win and a blessed loss, a
        # centipawn off 0 under the fifty-move rule, a win and a loss
        # without it; the Linux build must show the same.
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "data", "syzygy")
        if not os.path.isdir(folder):
            check(False, f"no Syzygy test tables at {folder}")
        cases = [("8/1B4n1/8/8/2k5/B7/8/K7 w - - 0 1", 1), ("4n3/8/8/2k3B1/8/8/8/3B1K2 b - - 0 1", -1)]
        for rule in ("true", "false"):
            for fen, sign in cases:
                engine = self.engine()
                try:
                    engine.send("setoption name OwnBook value false")
                    engine.send("setoption name Bitbases Path value c:/no-library/")
                    engine.send("setoption name SyzygyPath value " + windows_path(os.path.realpath(folder)))
                    engine.send("setoption name Syzygy50MoveRule value " + rule)
                    engine.send("isready")
                    engine.wait_for("readyok")
                    said = [line for line in engine.seen if "Syzygy" in line]
                    check(len(said) == 1 and said[0].startswith("info string Syzygy tables: 37 sets of up to 5 men"),
                          f"the Syzygy line before readyok: {said}")
                    engine.send("position fen " + fen)
                    engine.send("go depth 8")
                    engine.wait_for("bestmove", 60)
                    lines = [line for line in engine.seen if line.startswith("info multipv 1 depth 8 ")]
                    check(lines and " score cp " in lines[-1], f"the last depth-8 line: {lines[-1:]}")
                    value = int(lines[-1].split(" score cp ")[1].split()[0])
                    if rule == "true":
                        check(0 < value * sign < 100, f"{fen}: cp {value} under the fifty-move rule")
                    else:
                        check(value * sign > 3000, f"{fen}: cp {value} without the fifty-move rule")
                finally:
                    engine.stop()

    def all(self):
        for name in ("vorn.exe", "vorn-tool.exe", "pipe_relay.exe"):
            if not os.path.exists(os.path.join(self.build, name)):
                sys.exit(f"wine_tests: {name} missing in {self.build}: run ./build-windows")
        if not os.access(self.linux_vorn, os.X_OK):
            sys.exit(f"wine_tests: no Linux build at {self.linux_vorn}: run ./run-tests first")
        # The first start of a fresh wine folder takes long: not in any check.
        subprocess.run([self.wine, self.tool], capture_output=True, timeout=600)

        self.run("perft counts of the fixture positions", self.perft_counts)
        self.run("bench 8 gives the signature", self.bench_signature)
        self.run("uci listing equal to the Linux build's", self.uci_listing_as_on_linux)
        self.run("input lines ending in CR LF", self.lines_ending_in_cr_lf)
        self.run("go depth 8 equal to the Linux build's", self.go_depth_8_as_on_linux)
        self.run("go movetime 1000 ends within its limit", self.movetime_ends_within_its_limit)
        self.run("go infinite holds until stop", self.infinite_holds_until_stop)
        self.run("quit during a search", self.quit_during_a_search)
        self.run("commands typed at a console", self.commands_typed_at_a_console)
        self.run("worker threads follow every search", self.workers_follow_every_search)
        self.run("bad FEN ends with its message and exit code 1", self.bad_fen_ends_with_its_message)
        self.run("book read in binary mode", self.book_read_in_binary)
        self.run("bitbase DLL loaded through Bitbases Path", self.bitbase_dll_through_the_option)
        self.run("tables made by vorn-tool.exe equal the Linux build's", self.tables_made_under_wine)
        self.run("the library's line names the tables", self.library_describes_its_tables)
        self.run("the exact mate from the tables", self.exact_mate_from_the_tables)
        self.run("Syzygy tables read through SyzygyPath", self.syzygy_tables_read)
        print(f"{self.passed} passed, {self.failed} failed")
        return self.failed == 0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    suite = Suite(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    os.environ.setdefault("WINEPREFIX", os.path.join(suite.build, "wine"))
    os.environ["WINEDEBUG"] = "-all"
    sys.exit(0 if suite.all() else 1)


if __name__ == "__main__":
    main()
