#!/usr/bin/env python3
"""A random campaign in a window: build/xkob runs under a private Xvfb and
gets random keys (typed with xdotool) and resizes of its window, one step at
a time; after each step the window's read-back of its cells (characters,
display modes and the caret, in kob-headless's dump format) must be
kob-headless's after the same script, to the letter, and at the end both
files must hold the same bytes. The steps and the comparison are
tests/random_campaign.py's, which the terminal's campaign shares; this one is
about what the window device makes of key events, of a window that changes
size to a number of cells and a few pixels more, and of the cells it keeps.

    random_steps.py XKOB HEADLESS [--seed N] [--steps N] [--keep]

The window opens at 80 x 25 cells; a campaign of another first size
starts with a resize, which the headless script begins with too.

A failure prints the seed, the headless script of the steps so far (run it
with kob-headless --keys to see the expected screen), both screens and what
xkob wrote to standard error. Exit status 77 when Xvfb, xdotool or xprop is
missing or the X server cannot start.
"""

import os
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import random_campaign as campaign  # noqa: E402

XDOTOOL_KEYS = {"Esc": "Escape", "PgDn": "Next", "PgUp": "Prior", "Enter": "Return"}
OPENING_SIZE = (80, 25)
# Between the key events of one xdotool call, as the window tests type.
TYPING_DELAY_MS = "15"
START_SECONDS = 10.0


class Unavailable(Exception):
    """Something the campaign needs is not there: the run is skipped."""


def run_quietly(*command):
    return subprocess.run(list(command), capture_output=True, text=True)


class Window:
    """build/xkob in its window on a display of its own, with no window
    manager: the window gets the keyboard from xdotool and its size from
    xdotool windowsize, and writes its cells to a file when asked through
    its property _KOB_DUMP."""

    program = "xkob"
    name = "the window"
    shows = "the window"
    moves = campaign.MOVES
    # The keyboard goes elsewhere and comes back; keys typed in between would
    # reach no window of the editor.
    extras = [[campaign.Step(campaign.key("focus-out")), campaign.Step(campaign.key("focus-in"))]]

    def __init__(self, xkob):
        self.xkob = xkob
        self.xvfb = None
        self.process = None
        self.window = None
        self.root = None
        self.cell = None
        self.dumps = 0
        self.work = None

    def open(self, work, folder, size):
        self.work = work
        self.start_display()
        self.dump = os.path.join(work, "dump")
        with open(os.path.join(work, "xkob.out"), "w") as out, open(os.path.join(work, "xkob.err"), "w") as err:
            self.process = subprocess.Popen(
                [self.xkob, "--dump-file", self.dump, campaign.FILE_NAME], cwd=folder, stdout=out, stderr=err
            )
        self.find_window()
        self.root = run_quietly("xwininfo", "-root").stdout.split("Window id:")[1].split()[0]
        geometry = dict(
            line.split("=", 1)
            for line in run_quietly("xdotool", "getwindowgeometry", "--shell", self.window).stdout.split()
        )
        self.cell = (int(geometry["WIDTH"]) // OPENING_SIZE[0], int(geometry["HEIGHT"]) // OPENING_SIZE[1])
        run_quietly("xdotool", "windowfocus", "--sync", self.window)
        if size == OPENING_SIZE:
            return OPENING_SIZE, ""
        self.resize(size)
        return OPENING_SIZE, campaign.Step(size=size).script

    def start_display(self):
        for tool in ("Xvfb", "xdotool", "xprop", "xwininfo"):
            if shutil.which(tool) is None:
                raise Unavailable("%s is not installed" % tool)
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.work, "xvfb.log"), "w")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,),
            stdout=log,
            stderr=log,
        )
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_SECONDS
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 0.1)[0]:
                piece = os.read(read_end, 16)
                if not piece:
                    break
                number += piece
        os.close(read_end)
        if not number.strip().isdigit():
            raise Unavailable("Xvfb could not start")
        os.environ["DISPLAY"] = ":" + number.strip().decode()
        # What Xft reads for the font's size, as xrdb would put it.
        run_quietly("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", "Xft.dpi:\t96")

    def find_window(self):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("xkob ended before its window was seen")
            found = run_quietly("xdotool", "search", "--pid", str(self.process.pid)).stdout.split()
            if found and "IsViewable" in run_quietly("xwininfo", "-id", found[0]).stdout:
                self.window = found[0]
                return
            time.sleep(0.05)
        raise RuntimeError("the window of xkob did not show within %d s" % START_SECONDS)

    def resize(self, size):
        """A grid of that many cells and a few pixels more, which belong to
        no cell."""
        width, height = self.cell
        run_quietly(
            "xdotool", "windowsize", self.window, str(size[0] * width + width - 1), str(size[1] * height + height - 1)
        )

    def send(self, step):
        if step.size:
            self.resize(step.size)
            return
        for kind, value in step.parts:
            if (kind, value) == campaign.key("focus-out"):
                run_quietly("xdotool", "windowfocus", "--sync", self.root)
            elif (kind, value) == campaign.key("focus-in"):
                run_quietly("xdotool", "windowfocus", "--sync", self.window)
            elif kind == "key":
                run_quietly("xdotool", "key", "--delay", TYPING_DELAY_MS, XDOTOOL_KEYS.get(value, value))
            else:
                run_quietly("xdotool", "type", "--delay", TYPING_DELAY_MS, "--", value)

    def screen(self):
        """The window's cells when it next takes an event: its dumps are
        numbered, so one asked for earlier is never taken for this one."""
        self.dumps += 1
        label = "dump %d\n" % self.dumps
        run_quietly("xprop", "-id", self.window, "-f", "_KOB_DUMP", "8s", "-set", "_KOB_DUMP", "1")
        deadline = time.monotonic() + campaign.SETTLE_SECONDS
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with open(self.dump) as f:
                    dump = f.read()
                if dump.startswith(label):
                    return campaign.dump_screen(dump)
            except FileNotFoundError:
                pass
            time.sleep(0.02)
        return campaign.Screen([], [], "no dump %d" % self.dumps)

    def wait_for_end(self):
        try:
            self.process.wait(campaign.SETTLE_SECONDS)
        except subprocess.TimeoutExpired:
            pass

    def expected(self, screen):
        return screen

    def matches(self, expected, actual, size):
        return expected == actual

    def report(self):
        with open(os.path.join(self.work, "xkob.err")) as f:
            err = f.read()
        state = "running" if self.process.poll() is None else "ended with %d" % self.process.returncode
        return "--- xkob (%s), its standard error:\n%s" % (state, err or "(nothing)\n")

    def close(self):
        for process in (self.process, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                process.wait()


def main():
    args = campaign.arguments("xkob")
    os.environ["LC_ALL"] = "C.UTF-8"
    # The input method's compose table follows the locale; no input method
    # server of the user's runs on this display.
    os.environ.pop("XMODIFIERS", None)
    try:
        return campaign.run(Window(os.path.abspath(args.xkob)), args)
    except Unavailable as reason:
        print("SKIP: %s" % reason)
        return 77


if __name__ == "__main__":
    sys.exit(main())
