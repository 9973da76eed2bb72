#!/usr/bin/env python3
"""A random campaign on a real terminal: build/kob runs in a private tmux
pane and gets random keys and resizes, one step at a time; after each step
the pane must show what kob-headless shows after the same script (the
characters, each cell's display mode and the caret), and at the end both
files must hold the same bytes. kob-headless is itself held against a model
of the file by the fuzzer, so this campaign is about what the terminal
device sends: cells left stale by a flush that skips what it thinks is
unchanged, a mode not switched, a caret left behind, a resize that the
terminal and the device see differently.

    random_steps.py KOB HEADLESS [--seed N] [--steps N] [--term TYPE] [--keep]

TYPE is the terminal type kob is told (tmux-256color unless given: with
"screen" it has 8 colours, with "vt100" none, only bold and reverse).

A failure prints the seed, the headless script of the steps so far (run it
with kob-headless --keys to see the expected screen) and both screens.
Exit status 77 when tmux is missing.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

FILE_NAME = "data.bin"
SETTLE_SECONDS = 5.0
# A lone Escape is told from the start of a key's sequence by a pause, so
# the key after it waits longer than that.
ESCAPE_PAUSE = 0.08
# tmux hands a new size to the pane's terminal a little later, on a timer of
# its own; a key sent before that would reach kob before the resize does.
RESIZE_PAUSE = 0.5
SIZES = [(80, 25), (100, 30), (60, 15), (40, 8), (20, 4), (5, 3), (2, 2), (1, 1), (81, 24), (132, 43), (30, 50)]


class Step:
    """One user action: tmux's keys (or a resize) and the headless script."""

    def __init__(self, script, keys=None, literal=None, size=None):
        self.script = script
        self.keys = keys or []
        self.literal = literal
        self.size = size


def headless_text(text):
    return "".join("<lt>" if c == "<" else c for c in text)


def random_pattern(rng, data):
    if data and rng.random() < 0.6:
        start = rng.randrange(len(data))
        piece = data[start : start + rng.randint(1, 4)]
    else:
        piece = bytes(rng.randrange(256) for _ in range(rng.randint(1, 3)))
    if rng.random() < 0.5:
        digits = piece.hex().upper()
        return Step("/<Tab>" + digits + "<Enter>", keys=["/", "Tab"], literal=digits + "\r")
    text = "".join(chr(b) for b in piece if 33 <= b <= 126) or "A"
    return Step("/" + headless_text(text) + "<Enter>", keys=["/"], literal=text + "\r")


MOVES = [("Right", "<Right>", "kcuf1"), ("Left", "<Left>", "kcub1"), ("Up", "<Up>", "kcuu1"),
         ("Down", "<Down>", "kcud1"), ("l", "l", None), ("h", "h", None), ("j", "j", None), ("k", "k", None),
         ("NPage", "<PgDn>", "knp"), ("PPage", "<PgUp>", "kpp"), ("Home", "<Home>", "khome")]


def moves_of(term):
    """The moves whose keys the terminal type can send: without a page key in
    its description, kob reads tmux's sequence for it as other keys."""
    def has(capability):
        return capability is None or subprocess.run(["tput", "-T", term, capability], capture_output=True).returncode == 0
    return [(key, token) for key, token, capability in MOVES if has(capability)]


def random_step(rng, data, moves):
    """The actions a user takes most, with moves weighted up."""
    choice = rng.random()
    if choice < 0.40:
        key, token = rng.choice(moves)
        return Step(token, keys=[key])
    if choice < 0.55:
        # A value typed: a hex digit or a character, whichever part the
        # cursor is in takes it (the other kind may be refused).
        c = rng.choice("0123456789ABCDEFabcdef" + "xyz!#%&*+-=?@_~")
        return Step(c, literal=c)
    if choice < 0.60:
        return Step("i", keys=["i"])
    if choice < 0.64:
        return Step(":w<Enter>", literal=":w\r")
    if choice < 0.68:
        return Step("<Esc>", keys=["Escape"])
    if choice < 0.76:
        return Step(None, size=rng.choice(SIZES))
    if choice < 0.82:
        number = rng.randrange(len(data) + 3) if rng.random() < 0.8 else rng.randrange(1 << 40)
        text = ":" + (hex(number) if rng.random() < 0.3 else str(number))
        return Step(text + "<Enter>", literal=text + "\r")
    if choice < 0.85:
        text = ":%d%%" % rng.randrange(120)
        return Step(text + "<Enter>", literal=text + "\r")
    if choice < 0.92:
        return random_pattern(rng, data)
    if choice < 0.97:
        key = rng.choice("np")
        return Step(key, keys=[key])
    if choice < 0.99:
        return Step(":h<Enter>", literal=":h\r")
    return Step(":r<Enter>", literal=":r\r")


def random_steps(rng, data, size, count, moves):
    """A terminal resized to the size it has is sent nothing, so a resize
    step always changes the size."""
    steps = []
    while len(steps) < count:
        step = random_step(rng, data, moves)
        if step.size == size:
            continue
        size = step.size or size
        steps.append(step)
    return steps


class Screen:
    """Rows of characters, each cell's mode where it is visible, the caret."""

    def __init__(self, rows, modes, caret):
        self.rows = rows
        self.modes = modes
        self.caret = caret

    def __eq__(self, other):
        return self.rows == other.rows and self.modes == other.modes and self.caret == other.caret

    def show(self):
        lines = ["caret %s" % (self.caret,)]
        for i, row in enumerate(self.rows):
            lines.append("%3d |%s|" % (i, row))
            lines.append("    |%s|" % self.modes[i])
        return "\n".join(lines)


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


def headless_screen(dump):
    rows, modes, caret = [], [], None
    for line in dump.splitlines():
        m = re.match(r"screen (\d+)x(\d+) caret (-?\d+),(-?\d+) visible (\d)", line)
        if m:
            caret = (int(m.group(3)), int(m.group(4))) if m.group(5) == "1" else None
        elif line.startswith("text "):
            rows.append(unescape(line.split("|", 1)[1][:-1]))
        elif line.startswith("mode "):
            modes.append(line.split("|", 1)[1][:-1])
    return Screen([r.rstrip(" ") for r in rows], [visible_modes(r, m) for r, m in zip(rows, modes)], caret)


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
    def __init__(self, work, kob, size, term):
        self.work = work
        self.socket = "kob-random-%d" % os.getpid()
        conf = os.path.join(work, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal tmux-256color\nset -g status off\nset -g history-limit 0\n")
        self.conf = conf
        pane_dir = os.path.join(work, "pane")
        runner = os.path.join(work, "run.sh")
        with open(runner, "w") as f:
            f.write("cd %s || exit 1\nTERM=%s %s %s\necho $? > ../exit\nsleep 600\n" % (pane_dir, term, kob, FILE_NAME))
        self.tmux("new-session", "-d", "-s", "r", "-x", str(size[0]), "-y", str(size[1]), "bash " + runner)

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-u", "-L", self.socket, "-f", self.conf] + list(args), check=check,
                              capture_output=True, text=True).stdout

    def send(self, step):
        if step.size:
            self.tmux("resize-window", "-t", "r", "-x", str(step.size[0]), "-y", str(step.size[1]))
            return
        if step.keys:
            self.tmux("send-keys", "-t", "r", *step.keys)
        if step.literal:
            for part in re.split("(\r)", step.literal):
                if part == "\r":
                    self.tmux("send-keys", "-t", "r", "Enter")
                elif part:
                    # tmux reads an argument ending in ';' as the end of
                    # its command unless the ';' is escaped, and one that
                    # begins with '-' as an option unless "--" comes first.
                    if part.endswith(";"):
                        part = part[:-1] + "\\;"
                    self.tmux("send-keys", "-t", "r", "-l", "--", part)

    def screen(self):
        text = self.tmux("capture-pane", "-p", "-t", "r")
        coded = self.tmux("capture-pane", "-e", "-N", "-p", "-t", "r")
        info = self.tmux("display", "-p", "-t", "r", "#{cursor_x},#{cursor_y},#{cursor_flag},#{pane_height}")
        x, y, flag, height = (int(v) for v in info.strip().split(","))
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
        return Screen([r.rstrip(" ") for r in rows], visible, (x, y) if flag else None)

    def close(self):
        self.tmux("kill-server", check=False)


def expected_screen(headless, work, original, size, script):
    """kob-headless after the script, started on a grid of the pane's first
    size (the script's resizes do the rest), on a copy of the file."""
    folder = os.path.join(work, "expected")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copyfile(original, os.path.join(folder, FILE_NAME))
    run = subprocess.run([headless, "--size", "%dx%d" % size, "--keys", script, "--", FILE_NAME], cwd=folder,
                         capture_output=True, text=True, errors="replace")
    return headless_screen(run.stdout), os.path.join(folder, FILE_NAME)


def hidden_caret_fits(expected, actual, size):
    """A caret the editor hides, or places beyond a grid too small for its
    cell, may show parked in the corner instead."""
    caret = expected.caret
    beyond = caret is not None and not (0 <= caret[0] < size[0] and 0 <= caret[1] < size[1])
    return (caret is None or beyond) and actual.caret in (None, (size[0] - 1, size[1] - 1))


def matches(expected, actual, size):
    if expected.rows != actual.rows or expected.modes != actual.modes:
        return False
    return expected.caret == actual.caret or hidden_caret_fits(expected, actual, size)


def settled(pane, args, work, original, size, script, what):
    """Waits for the pane to show what kob-headless shows after the script."""
    expected, _ = expected_screen(args.headless, work, original, args.start_size, script)
    deadline = time.monotonic() + SETTLE_SECONDS
    actual = pane.screen()
    while not matches(expected, actual, size) and time.monotonic() < deadline:
        time.sleep(0.05)
        actual = pane.screen()
    if matches(expected, actual, size):
        return True
    print("FAIL: seed %d, %s: the terminal does not show what the editor drew" % (args.seed, what))
    print("script: " + script)
    print("--- expected (kob-headless)\n" + expected.show())
    print("--- the pane\n" + actual.show())
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kob")
    parser.add_argument("headless")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--steps", type=int, default=100)
    parser.add_argument("--term", default="tmux-256color")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    args.headless = os.path.abspath(args.headless)
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return 77
    os.environ["LC_ALL"] = "C.UTF-8"
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="kob-random-")
    size = start_size = rng.choice(SIZES[:4])
    length = rng.choice([0, 1, 17, 300, 1000, 5000])
    data = bytes(rng.randrange(256) if rng.random() < 0.7 else rng.randrange(32, 127) for _ in range(length))
    original = os.path.join(work, "original.bin")
    with open(original, "wb") as f:
        f.write(data)
    os.makedirs(os.path.join(work, "pane"))
    shutil.copyfile(original, os.path.join(work, "pane", FILE_NAME))
    args.start_size = start_size
    pane = Pane(work, os.path.abspath(args.kob), size, args.term)
    script = ""
    try:
        steps = random_steps(rng, data, start_size, args.steps, moves_of(args.term))
        if not settled(pane, args, work, original, size, script, "the first screen"):
            return 1
        for number, step in enumerate(steps):
            script += step.script if step.script else "<resize %dx%d>" % step.size
            if step.size:
                size = step.size
            pane.send(step)
            if step.keys == ["Escape"]:
                time.sleep(ESCAPE_PAUSE)
            if step.size:
                time.sleep(RESIZE_PAUSE)
            if not settled(pane, args, work, original, size, script, "step %d" % (number + 1)):
                return 1
        script += "ZZ"
        pane.send(Step("ZZ", literal="ZZ"))
        deadline = time.monotonic() + SETTLE_SECONDS
        while not os.path.exists(os.path.join(work, "exit")) and time.monotonic() < deadline:
            time.sleep(0.05)
        _, expected_file = expected_screen(args.headless, work, original, start_size, script)
        with open(os.path.join(work, "pane", FILE_NAME), "rb") as f:
            written = f.read()
        with open(expected_file, "rb") as f:
            wanted = f.read()
        if written != wanted:
            print("FAIL: seed %d: the file kob wrote differs from kob-headless's after the same keys" % args.seed)
            print("script: " + script)
            diffs = [i for i in range(min(len(written), len(wanted))) if written[i] != wanted[i]]
            print("sizes %d and %d, differing bytes at %s" % (len(written), len(wanted), diffs[:20]))
            return 1
        changed = sum(1 for a, b in zip(data, written) if a != b)
        print("seed %d: %d steps, the pane matched each; %d bytes written, the same in both" %
              (args.seed, len(steps), changed))
        return 0
    finally:
        pane.close()
        if args.keep:
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
