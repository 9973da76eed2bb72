"""What the random campaigns of the real devices share: seeded random keys
and resizes, one step at a time; after each step the device must show what
kob-headless shows after the same script, and at the end both files must
hold the same bytes. kob-headless is itself held against a model of the file
by the fuzzer, so a campaign is about what its device does with the cells,
the caret and the sizes.

A front (tests/term/random_steps.py for build/kob in tmux,
tests/x11/random_steps.py for build/xkob under Xvfb) starts its program and
knows how to send a step and read back the screen:

    program   the program's name ("kob")
    name      how a failure names the device ("the pane")
    shows     how a failure names what should show it ("the terminal")
    moves     the moves its keys can send (MOVES or a part of it)
    extras    runs of steps of its own, for random_steps
    open(work, folder, size) starts the program on FILE_NAME in folder
              (work is the campaign's scratch folder); returns the grid size
              the program starts at and the script that brings it to size,
              which the headless build starts at and replays too
    send(step), screen(), wait_for_end(), close()
    expected(screen) the headless dump's Screen as the device can show it
    matches(expected, actual, size)
    report()  anything more a failure should print (may be empty)
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import tempfile
import time

FILE_NAME = "data.bin"
SETTLE_SECONDS = 5.0
SIZES = [(80, 25), (100, 30), (60, 15), (40, 8), (20, 4), (5, 3), (2, 2), (1, 1), (81, 24), (132, 43), (30, 50)]


def key(name):
    """A key press, by its name in kob-headless's scripts (Right, PgDn, Esc...)."""
    return ("key", name)


def text(characters):
    return ("text", characters)


class Step:
    """One user action: key presses and typed text in order, or a resize."""

    def __init__(self, *parts, size=None):
        self.parts = list(parts)
        self.size = size

    @property
    def script(self):
        if self.size:
            return "<resize %dx%d>" % self.size
        return "".join("<%s>" % value if kind == "key" else headless_text(value) for kind, value in self.parts)

    def ends_with(self, name):
        return bool(self.parts) and self.parts[-1] == key(name)


def headless_text(characters):
    return "".join("<lt>" if c == "<" else c for c in characters)


def random_pattern(rng, data):
    if data and rng.random() < 0.6:
        start = rng.randrange(len(data))
        piece = data[start : start + rng.randint(1, 4)]
    else:
        piece = bytes(rng.randrange(256) for _ in range(rng.randint(1, 3)))
    if rng.random() < 0.5:
        return Step(text("/"), key("Tab"), text(piece.hex().upper()), key("Enter"))
    characters = "".join(chr(b) for b in piece if 33 <= b <= 126) or "A"
    return Step(text("/" + characters), key("Enter"))


MOVES = [
    key("Right"),
    key("Left"),
    key("Up"),
    key("Down"),
    text("l"),
    text("h"),
    text("j"),
    text("k"),
    key("PgDn"),
    key("PgUp"),
    key("Home"),
    key("End"),
    key("Tab"),
]


def command(line):
    return Step(text(line), key("Enter"))


def random_step(rng, data, moves):
    """The actions a user takes most, with moves weighted up."""
    choice = rng.random()
    if choice < 0.40:
        return Step(rng.choice(moves))
    if choice < 0.55:
        # A value typed: a hex digit or a character, whichever part the
        # cursor is in takes it (the other kind may be refused).
        return Step(text(rng.choice("0123456789ABCDEFabcdef" + "xyz!#%&*+-=?@_~")))
    if choice < 0.60:
        return Step(text("i"))
    if choice < 0.64:
        return command(":w")
    if choice < 0.68:
        return Step(key("Esc"))
    if choice < 0.76:
        return Step(size=rng.choice(SIZES))
    if choice < 0.82:
        number = rng.randrange(len(data) + 3) if rng.random() < 0.8 else rng.randrange(1 << 40)
        return command(":" + (hex(number) if rng.random() < 0.3 else str(number)))
    if choice < 0.85:
        return command(":%d%%" % rng.randrange(120))
    if choice < 0.92:
        return random_pattern(rng, data)
    if choice < 0.97:
        return Step(text(rng.choice("np")))
    if choice < 0.99:
        return command(":h")
    return command(":r")


def random_steps(rng, data, size, count, moves, extras=()):
    """A terminal or window resized to the size it has is told nothing, so a
    resize step always changes the size. Extras are runs of steps that only
    some devices can take; a run is taken whole, so that no key is sent
    between its steps."""
    steps = []
    while len(steps) < count:
        if extras and rng.random() < 0.04:
            steps.extend(rng.choice(extras))
            continue
        step = random_step(rng, data, moves)
        if step.size == size:
            continue
        size = step.size or size
        steps.append(step)
    return steps


class Screen:
    """Rows of characters, each cell's mode, the caret."""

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


def dump_screen(dump):
    """The last dump of kob-headless's format in the text, as it is written:
    cells as the dump escapes them, modes as digits, the caret as (column,
    row, visible)."""
    rows, modes, caret = [], [], None
    for line in dump.splitlines():
        m = re.match(r"screen (\d+)x(\d+) caret (-?\d+),(-?\d+) visible (\d)", line)
        if m:
            rows, modes = [], []
            caret = (int(m.group(3)), int(m.group(4)), m.group(5) == "1")
        elif line.startswith("text "):
            rows.append(line.split("|", 1)[1][:-1])
        elif line.startswith("mode "):
            modes.append(line.split("|", 1)[1][:-1])
    return Screen(rows, modes, caret)


def headless_run(headless, work, original, size, script):
    """kob-headless after the script, started on a grid of the given size,
    on a copy of the file: its Screen and the file it left."""
    folder = os.path.join(work, "expected")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copyfile(original, os.path.join(folder, FILE_NAME))
    run = subprocess.run(
        [headless, "--size", "%dx%d" % size, "--keys", script, "--", FILE_NAME],
        cwd=folder,
        capture_output=True,
        text=True,
        errors="replace",
    )
    return dump_screen(run.stdout), os.path.join(folder, FILE_NAME)


def arguments(program, extra=None):
    """The command line every front takes; extra(parser) adds its own."""
    parser = argparse.ArgumentParser()
    parser.add_argument(program)
    parser.add_argument("headless")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--steps", type=int, default=100)
    parser.add_argument("--keep", action="store_true")
    if extra:
        extra(parser)
    args = parser.parse_args()
    args.headless = os.path.abspath(args.headless)
    return args


class Campaign:
    def __init__(self, front, args, work, original, start_size):
        self.front = front
        self.args = args
        self.work = work
        self.original = original
        self.start_size = start_size

    def expected(self, script):
        screen, path = headless_run(self.args.headless, self.work, self.original, self.start_size, script)
        return self.front.expected(screen), path

    def settled(self, size, script, what):
        """Waits for the device to show what kob-headless shows after the script."""
        front = self.front
        expected, _ = self.expected(script)
        deadline = time.monotonic() + SETTLE_SECONDS
        actual = front.screen()
        while not front.matches(expected, actual, size) and time.monotonic() < deadline:
            time.sleep(0.05)
            actual = front.screen()
        if front.matches(expected, actual, size):
            return True
        print("FAIL: seed %d, %s: %s does not show what the editor drew" % (self.args.seed, what, front.shows))
        print("script: " + script)
        print("--- expected (kob-headless)\n" + expected.show())
        print("--- %s\n%s" % (front.name, actual.show()))
        print(front.report(), end="")
        return False

    def same_file(self, script, data, written, steps):
        _, expected_file = self.expected(script)
        with open(expected_file, "rb") as f:
            wanted = f.read()
        if written != wanted:
            print(
                "FAIL: seed %d: the file %s wrote differs from kob-headless's after the same keys"
                % (self.args.seed, self.front.program)
            )
            print("script: " + script)
            diffs = [i for i in range(min(len(written), len(wanted))) if written[i] != wanted[i]]
            print("sizes %d and %d, differing bytes at %s" % (len(written), len(wanted), diffs[:20]))
            print(self.front.report(), end="")
            return False
        changed = sum(1 for a, b in zip(data, written) if a != b)
        print(
            "seed %d: %d steps, %s matched each; %d bytes written, the same in both"
            % (self.args.seed, steps, self.front.name, changed)
        )
        return True

    def run(self, rng, data, folder, size, script):
        """The steps from the opening script, each settled, then ZZ and the
        files."""
        front = self.front
        steps = random_steps(rng, data, size, self.args.steps, front.moves, front.extras)
        if not self.settled(size, script, "the first screen"):
            return 1
        for number, step in enumerate(steps):
            script += step.script
            size = step.size or size
            front.send(step)
            if not self.settled(size, script, "step %d" % (number + 1)):
                return 1
        script += "ZZ"
        front.send(Step(text("ZZ")))
        front.wait_for_end()
        with open(os.path.join(folder, FILE_NAME), "rb") as f:
            written = f.read()
        return 0 if self.same_file(script, data, written, len(steps)) else 1


def run(front, args):
    """A campaign of the front's device on the seed of args."""
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="kob-random-")
    start_size = rng.choice(SIZES[:4])
    length = rng.choice([0, 1, 17, 300, 1000, 5000])
    data = bytes(rng.randrange(256) if rng.random() < 0.7 else rng.randrange(32, 127) for _ in range(length))
    original = os.path.join(work, "original.bin")
    with open(original, "wb") as f:
        f.write(data)
    folder = os.path.join(work, "program")
    os.makedirs(folder)
    shutil.copyfile(original, os.path.join(folder, FILE_NAME))
    try:
        opened_size, opening_script = front.open(work, folder, start_size)
        campaign = Campaign(front, args, work, original, opened_size)
        return campaign.run(rng, data, folder, start_size, opening_script)
    finally:
        front.close()
        if args.keep:
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
