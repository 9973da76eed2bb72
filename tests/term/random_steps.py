#!/usr/bin/env python3
"""A random campaign on a real terminal: build/kob runs in a private tmux
pane and gets random keys and resizes, one step at a time; after each step
the pane must show what kob-headless shows after the same script (the
characters, each cell's display mode and the caret), and at the end both
files must hold the same bytes. kob-headless is itself held against a model
of the file by the fuzzer, so this campaign is about what the terminal
device sends: cells left stale by a flush that skips what it thinks is
unchanged, a mode not switched, a caret left behind, a resize that the
terminal and the device see differently. The steps and the comparison are
tests/random_campaign.py's, which the window's campaign shares; this file
drives tmux and reads the pane back.

    random_steps.py KOB HEADLESS [--seed N] [--steps N] [--term TYPE] [--keep]

TYPE is the terminal type kob is told (tmux-256color unless given: with
"screen" it has 8 colours, with "vt100" none, only bold and reverse).

A failure prints the seed, the headless script of the steps so far (run it
with kob-headless --keys to see the expected screen) and both screens.
Exit status 77 when tmux is missing.
"""

import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import random_campaign as campaign  # noqa: E402
import tmuxpane  # noqa: E402

# A lone Escape is told from the start of a key's sequence by a pause, so
# the key after it waits longer than that.
ESCAPE_PAUSE = 0.08
# tmux hands a new size to the pane's terminal a little later, on a timer of
# its own; a key sent before that would reach kob before the resize does.
RESIZE_PAUSE = 0.5
TMUX_KEYS = {"Esc": "Escape", "PgDn": "NPage", "PgUp": "PPage"}
# The terminal description's entry for the sequence of each key.
CAPABILITIES = {
    "Right": "kcuf1",
    "Left": "kcub1",
    "Up": "kcuu1",
    "Down": "kcud1",
    "PgDn": "knp",
    "PgUp": "kpp",
    "Home": "khome",
    "End": "kend",
}


def moves_of(term):
    """The moves whose keys the terminal type can send: without a page key in
    its description, kob reads tmux's sequence for it as other keys."""

    def has(part):
        capability = CAPABILITIES.get(part[1]) if part[0] == "key" else None
        return (
            capability is None or subprocess.run(["tput", "-T", term, capability], capture_output=True).returncode == 0
        )

    return [part for part in campaign.MOVES if has(part)]


def visible_modes(row, modes):
    """A blank cell shows whether it is inverse, not whether it is bright."""
    out = []
    for c, m in zip(row, modes):
        out.append(("1" if m == "1" else ".") if c == " " else m)
    return "".join(out).rstrip(".")


def unescape(cells):
    out = []
    i = 0
    while i < len(cells):
        if cells.startswith("\\x", i):
            byte = int(cells[i + 2 : i + 4], 16)
            out.append(chr(byte) if 0xA0 <= byte <= 0xFF or 0x20 <= byte <= 0x7E else "\ufffd")
            i += 4
        else:
            out.append(cells[i])
            i += 1
    return "".join(out)


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def sgr_state(params, state):
    codes = [int(p) if p.isdigit() else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(bold=False, reverse=False, fg=None)
        elif c == 1:
            state["bold"] = True
        elif c == 22:
            state["bold"] = False
        elif c == 7:
            state["reverse"] = True
        elif c == 27:
            state["reverse"] = False
        elif c in (38, 48):
            if i + 1 < len(codes) and codes[i + 1] == 5:
                if c == 38:
                    state["fg"] = codes[i + 2] if i + 2 < len(codes) else None
                i += 2
            elif i + 1 < len(codes) and codes[i + 1] == 2:
                if c == 38:
                    state["fg"] = tuple(codes[i + 2 : i + 5])
                i += 4
        elif 30 <= c <= 37 or 90 <= c <= 97:
            state["fg"] = c
        elif c == 39:
            state["fg"] = None
        i += 1


def mode_of(state):
    if state["reverse"]:
        return "1"
    return "2" if state["bold"] or state["fg"] in (231, 97, 37, 15) else "0"


class Pane:
    """build/kob in a pane of a private tmux server."""

    program = "kob"
    name = "the pane"
    shows = "the terminal"
    extras = ()

    def __init__(self, kob, term):
        self.kob = kob
        self.term = term
        self.moves = moves_of(term)
        self.server = None
        self.pane = None
        self.work = None

    def open(self, work, folder, size):
        """The pane has the size from the start; no history, so that a
        taller window pulls back no rows scrolled off."""
        self.work = work
        runner = os.path.join(work, "run.sh")
        with open(runner, "w") as f:
            f.write(
                "cd %s || exit 1\nTERM=%s %s %s\necho $? > ../exit\nsleep 600\n"
                % (folder, self.term, self.kob, campaign.FILE_NAME)
            )
        self.server = tmuxpane.Server("kob-random", size, "bash " + runner, (("history-limit", "0"),), check=True)
        self.pane = self.server.pane()
        return size, ""

    def send(self, step):
        if step.size:
            self.pane.resize(*step.size)
            time.sleep(RESIZE_PAUSE)
            return
        for kind, value in step.parts:
            if kind == "key":
                self.pane.keys(TMUX_KEYS.get(value, value))
            else:
                self.pane.text(value)
        if step.ends_with("Esc"):
            time.sleep(ESCAPE_PAUSE)

    def wait_for_end(self):
        deadline = time.monotonic() + campaign.SETTLE_SECONDS
        while not os.path.exists(os.path.join(self.work, "exit")) and time.monotonic() < deadline:
            time.sleep(0.05)

    def expected(self, screen):
        """A dump's cells as the pane shows them: trailing blanks and the
        modes of blanks that are not inverse are not seen, nor a hidden caret."""
        rows = [unescape(r) for r in screen.rows]
        modes = [visible_modes(r, m) for r, m in zip(rows, screen.modes)]
        caret = screen.caret[:2] if screen.caret and screen.caret[2] else None
        return campaign.Screen([r.rstrip(" ") for r in rows], modes, caret)

    def matches(self, expected, actual, size):
        if expected.rows != actual.rows or expected.modes != actual.modes:
            return False
        return expected.caret == actual.caret or hidden_caret_fits(expected, actual, size)

    def report(self):
        return ""

    def screen(self):
        text = self.pane.capture()
        coded = self.pane.capture("-e", "-N")
        x, y, flag, height = (int(v) for v in self.pane.values("cursor_x", "cursor_y", "cursor_flag", "pane_height"))
        rows = text.split("\n")[:height]
        rows += [""] * (height - len(rows))
        state = {"bold": False, "reverse": False, "fg": None}
        modes = []
        for line in coded.split("\n")[:height]:
            cells = []
            for piece in re.split(r"(\x1b\[[0-9;:]*m)", line):
                m = SGR.fullmatch(piece)
                if m:
                    sgr_state(m.group(1), state)
                else:
                    cells.extend(mode_of(state) for _ in piece)
            modes.append("".join(cells))
        modes += [""] * (height - len(modes))
        visible = [visible_modes(r.ljust(len(m)), m) for r, m in zip(rows, modes)]
        return campaign.Screen([r.rstrip(" ") for r in rows], visible, (x, y) if flag else None)

    def close(self):
        if self.server:
            self.server.close()


def hidden_caret_fits(expected, actual, size):
    """A caret the editor hides, or places beyond a grid too small for its
    cell, may show parked in the corner instead."""
    caret = expected.caret
    beyond = caret is not None and not (0 <= caret[0] < size[0] and 0 <= caret[1] < size[1])
    return (caret is None or beyond) and actual.caret in (None, (size[0] - 1, size[1] - 1))


def main():
    args = campaign.arguments("kob", lambda parser: parser.add_argument("--term", default="tmux-256color"))
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return 77
    os.environ["LC_ALL"] = "C.UTF-8"
    return campaign.run(Pane(os.path.abspath(args.kob), args.term), args)


if __name__ == "__main__":
    sys.exit(main())
