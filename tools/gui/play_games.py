#!/usr/bin/env python3
"""Plays one game to its end in each of ChessX, PyChess, Scid and xboard, Vorn
(White) against glaurung (Black), on a virtual display, and saves a
screenshot of every finished game.

Each GUI gets a home folder of its own under the output folder, with Vorn
registered as the README says: the script run-engine, here through a link
named Vorn so that the GUIs show that name. The games are started the way a
user starts them:
  ChessX   Game > Engine Match, Analysis 1 (Vorn) against Analysis 2, 1 min + 1 s
  PyChess  Game > New Game, Vorn against glaurung, blitz 1 min
  Scid     engines 1 and 2 started (F2, F3), "Finish game" of Analysis 1, 1 s a move
  xboard   an engine match through polyglot, 1 min a game
A game counts as over once the screen has not changed for a while (every
GUI shows a running clock or a new move at least every few seconds while it
plays); look at the screenshots to see how each ended.

  tools/gui/play_games.py [--gui chessx pychess scid xboard] [--out DIR]

For developers, not CI. Needs Debian's chessx pychess scid xboard polyglot
glaurung xvfb xdotool imagemagick. Python 3 standard library only.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
GAMES = "/usr/games"
GLAURUNG = f"{GAMES}/glaurung"
SCREEN_W, SCREEN_H = 1600, 1000
QUIET_SECONDS = 25      # an unchanged screen for this long ends the wait
GAME_LIMIT_SECONDS = 900
NEEDED = {"chessx": "chessx", "pychess": "pychess", "scid": "scid", "xboard": "xboard",
          "polyglot": "polyglot", "glaurung": "glaurung", "Xvfb": "xvfb", "xdotool": "xdotool",
          "import": "imagemagick", "xwininfo": "x11-utils"}


class Display:
    """A virtual X display and the xdotool and ImageMagick calls on it."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.name = ":" + numbers.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)

    def close(self):
        self.server.terminate()
        self.server.wait()

    def run(self, *args):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True)
        return result.stdout

    def find(self, title):
        """Windows whose title matches the regular expression, newest last."""
        return self.run("xdotool", "search", "--name", title).split()

    def wait_for(self, title, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            found = self.find(title)
            if found:
                return found[-1]
            time.sleep(0.5)
        raise RuntimeError(f"no window titled {title!r} within {seconds} s")

    def keys(self, window, *keys):
        # Focus first: without a window manager nothing else gives it.
        self.run("xdotool", "windowfocus", "--sync", window)
        time.sleep(0.3)
        self.run("xdotool", "key", "--delay", "150", *keys)

    def click(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def geometry(self, window):
        """Absolute x, y, width and height of a window."""
        info = self.run("xwininfo", "-id", window)
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True)

    def fingerprint(self):
        pixels = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                env=self.env, capture_output=True).stdout
        return hashlib.sha1(pixels).digest()

    def wait_until_still(self, process):
        """Returns once the screen has been unchanged for QUIET_SECONDS."""
        start = time.time()
        last, since = None, time.time()
        while time.time() - start < GAME_LIMIT_SECONDS:
            if process.poll() is not None:
                raise RuntimeError(f"the GUI exited with code {process.returncode}")
            now = self.fingerprint()
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= QUIET_SECONDS:
                return time.time() - start
            time.sleep(2)
        raise RuntimeError(f"still playing after {GAME_LIMIT_SECONDS} s")


class Run:
    """What every GUI session shares: the display, the output folder, the link."""

    def __init__(self, display, out):
        self.display, self.out = display, out
        self.started = []
        self.vorn = out / "bin" / "Vorn"
        self.vorn.parent.mkdir(parents=True, exist_ok=True)
        if self.vorn.is_symlink() or self.vorn.exists():
            self.vorn.unlink()
        self.vorn.symlink_to(TOP / "run-engine")

    def home(self, gui):
        home = self.out / "home" / gui
        shutil.rmtree(home, ignore_errors=True)
        home.mkdir(parents=True)
        return home

    def start(self, command, home, path=None):
        env = dict(self.display.env, HOME=str(home), XDG_RUNTIME_DIR=str(home))
        env["PATH"] = path or env.get("PATH", "") + ":" + GAMES
        log = open(home / "gui.log", "w")
        # A session of its own, so that the GUI and every engine it started
        # can be ended together.
        process = subprocess.Popen(command, cwd=home, env=env, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append(process)
        return process

    def end_all(self):
        for process in self.started:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.wait()
        self.started.clear()


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def chessx(run):
    home = run.home("chessx")
    engines = [("Vorn", run.vorn), ("Glaurung", GLAURUNG)]
    lines = [f"{i}\\Name={name}\n{i}\\Command={command}\n{i}\\Directory={home}\n"
             f"{i}\\Protocol=UCI\n{i}\\Logging=true\n{i}\\OptionValues=@ByteArray(\\0\\0\\0\\0)\n"
             for i, (name, command) in enumerate(engines)]
    # The two analysis panes float over the help pane (there is no window
    # manager to dock them), each with its engine chosen; a minute a side
    # and a second a move.
    write(home / ".config/chessx/chessx.ini", f"""[%General]
BuiltinDbInstalled=true
onlineTablebases=false
onlineVersionCheck=false

[Geometry]
FloatingDock\\AnalysisDock1\\geometry=@Rect(0 60 340 450)
FloatingDock\\AnalysisDock1\\visible=true
FloatingDock\\AnalysisDock2\\geometry=@Rect(0 520 340 450)
FloatingDock\\AnalysisDock2\\visible=true
FloatingDocks=AnalysisDock1, AnalysisDock2
MainWindow=0, 0, {SCREEN_W}, {SCREEN_H}, 1, 0

[Analysis]
Engine=Vorn

[Analysis2]
Engine=Glaurung

[Engines]
{"".join(lines)}
[Match]
AllowBook=false
AnnotateEgt=true
Increment=1000
Mode=1
TotalTime=60000
""")
    gui = run.start(["chessx"], home)
    board = run.display.wait_for(" - ChessX$")
    time.sleep(3)
    run.display.keys(board, "ctrl+alt+m")
    run.display.keys(run.display.wait_for("^Match Parameters$"), "Return")
    return gui


def chessx_end(run):
    # The moves and the result, in the tab beside the game list.
    run.display.click(1086, 954)


def pychess(run):
    home = run.home("pychess")
    config = home / ".config/pychess"
    # PyChess starts every engine it knows once, to learn its options: those
    # it finds on the PATH (so /usr/games is left out of it) and the one it
    # brings along, the first of its list of known engines. An entry with the
    # checksum PyChess itself would record keeps the latter from being
    # started; only Vorn and glaurung are.
    players = Path("/usr/lib/python3/dist-packages/pychess/Players")
    own = players / re.search(r'ENGINE\("([^"]+)"', (players / "engineList.py").read_text()).group(1)
    engines = [
        {"name": "Vorn", "protocol": "uci", "command": str(run.vorn), "workingDirectory": str(home),
         "recheck": True, "country": "unknown", "comment": "", "level": 20},
        {"name": "glaurung", "protocol": "uci", "command": GLAURUNG, "recheck": True,
         "country": "no", "comment": "", "level": 20},
        {"name": own.name, "protocol": "xboard", "command": str(own),
         "md5": hashlib.md5(own.read_bytes()).hexdigest(), "vm_name": "python3",
         "vm_command": "/usr/bin/python3", "vm_args": ["-u"], "recheck": False,
         "country": "dk", "comment": "", "level": 5},
    ]
    write(config / "engines.json", json.dumps(engines, indent=1))
    # The new-game dialog lists a human, then the engines by name:
    # glaurung 1, the bundled one 2, Vorn 3.
    write(config / "config", f"""[General]
show_tip_at_startup = False
dont_show_externals_at_startup = True
analyzer_check = False
inv_analyzer_check = False
usesounds = False
whiteplayercombobox = 3
blackplayercombobox = 1
skillslider1 = 20
skillslider2 = 20
notimeradio = 0
blitzradio = 1
ngblitz min = 1
ngblitz gain = 0
autosavepath = {home}
""")
    gui = run.start(["/usr/games/pychess"], home, path="/usr/local/bin:/usr/bin:/bin")
    welcome = run.display.wait_for("PyChess$")
    time.sleep(5)  # the engines' first start, for their options
    run.display.keys(welcome, "ctrl+n")
    run.display.keys(run.display.wait_for("^New Game$"), "Return")
    return gui


def scid(run):
    home = run.home("scid")
    config = home / ".scid4.7/config"
    engine = lambda name, command: (f"engine {{\n  Name {name}\n  Cmd  {command}\n  Args {{}}\n"
                                    f"  Dir  {home}\n  Elo  0\n  Time 0\n  URL  {{}}\n  UCI 1\n"
                                    "  UCIoptions {}\n}\n\n")
    write(config / "engines.dat", engine("Vorn", run.vorn) + engine("Glaurung", GLAURUNG))
    # Scid's options file is Tcl: the settings of the "Finish game" dialog
    # (engine 1 White, engine 2 Black, 1 s a move) and no tip at start-up.
    write(config / "options.dat", "set startup(tip) 0\n"
          "set ::finishGameEng1 1\nset ::finishGameEng2 2\n"
          "set ::finishGameCmd1 movetime\nset ::finishGameCmdVal1 1\n"
          "set ::finishGameCmd2 movetime\nset ::finishGameCmdVal2 1\n")
    gui = run.start(["scid"], home)
    main = run.display.wait_for("^Scid - ")
    run.display.run("xdotool", "windowsize", "--sync", main, str(SCREEN_W), str(SCREEN_H))
    time.sleep(2)
    if not run.display.find("^Scid: Analysis: Vorn"):
        run.display.keys(main, "F2")
    run.display.wait_for("^Scid: Analysis: Vorn")
    run.display.keys(main, "F3")
    second = run.display.wait_for("^Scid: Analysis 2: ")
    time.sleep(2)
    # Both analysis windows are tabs of one pane, engine 2's in front and
    # analysing. Its toolbar's first button (along the pane's foot) stops it
    # first: else its answer to the stop can be taken for its first move, and
    # the engines then play each other's colours. Then engine 1's tab (the
    # first) to the front, and its "Finish game" button, the ninth.
    x, y, width, height = run.display.geometry(second)
    run.display.click(x + 14, y + height - 19)
    time.sleep(2)
    run.display.click(x + 65, y - 13)
    time.sleep(1)
    run.display.click(x + 305, y + height - 19)
    # Its OK button (the dialog's Return key only raises an error).
    x, y, width, height = run.display.geometry(run.display.wait_for("^Scid: Finish game$"))
    run.display.click(x + width - 164, y + height - 28)
    return gui


def scid_end(run):
    # The moves, in the pane's second tab.
    x, y, width, height = run.display.geometry(run.display.wait_for("^Scid: Analysis 2: "))
    run.display.click(x + 211, y - 13)


def xboard(run):
    home = run.home("xboard")
    gui = run.start(["xboard", "-fcp", str(run.vorn), "-fUCI", "-scp", GLAURUNG, "-sUCI",
                     "-mg", "1", "-tc", "1", "-inc", "0", "-sgf", str(home / "game.pgn"),
                     "-boardSize", "medium", "-saveSettingsOnExit", "false"], home)
    run.display.wait_for("^Vorn vs")
    return gui


def result_line(gui, home):
    """What the GUI's own files say about the end of the game, if anything."""
    if gui == "xboard" and (home / "game.pgn").exists():
        found = re.search(r'\[Result "([^"]*)"\]', (home / "game.pgn").read_text())
        return f", result {found.group(1)}" if found else ""
    return ""


# Each GUI: what starts its game, and what brings its record of the game to
# the screen once it is over.
GUIS = {"chessx": (chessx, chessx_end), "pychess": (pychess, None), "scid": (scid, scid_end),
        "xboard": (xboard, None)}


def play(run, gui):
    start, show_end = GUIS[gui]
    print(f"{gui}: starting", flush=True)
    try:
        process = start(run)
        print(f"{gui}: game started", flush=True)
        seconds = run.display.wait_until_still(process)
        if show_end:
            show_end(run)
            time.sleep(2)
        shot = run.out / f"{gui}.png"
        run.display.screenshot(shot)
        print(f"{gui}: over after {seconds:.0f} s{result_line(gui, run.out / 'home' / gui)}: {shot}",
              flush=True)
        return True
    except (RuntimeError, OSError) as error:
        run.display.screenshot(run.out / f"{gui}-failed.png")
        print(f"{gui}: FAILED: {error}", flush=True)
        return False
    finally:
        run.end_all()
        time.sleep(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--gui", nargs="+", choices=list(GUIS), default=list(GUIS))
    parser.add_argument("--out", type=Path, default=TOP / "build" / "gui-games")
    args = parser.parse_args()

    missing = sorted({package for program, package in NEEDED.items()
                      if shutil.which(program, path=os.environ.get("PATH", "") + ":" + GAMES) is None})
    if missing:
        sys.exit("missing programs; install them with: apt-get install " + " ".join(missing))
    # Built before any GUI starts it: a GUI waits for an engine's first
    # answer for less time than the optimised build takes.
    args.out.mkdir(parents=True, exist_ok=True)
    print("run-engine: building when needed", flush=True)
    with open(args.out / "run-engine.log", "w") as log:
        built = subprocess.run([str(TOP / "run-engine")], input="quit\n", text=True,
                               stdout=subprocess.DEVNULL, stderr=log)
    if built.returncode != 0:
        sys.exit(f"run-engine failed: see {args.out / 'run-engine.log'}")

    # Ended from outside, the GUIs and the display are still closed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    display = Display()
    try:
        run = Run(display, args.out.resolve())
        failed = [gui for gui in args.gui if not play(run, gui)]
    finally:
        display.close()
    print("all games played" if not failed else "failed: " + " ".join(failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
