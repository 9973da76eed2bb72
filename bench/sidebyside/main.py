"""bench/run's body: makes the files, measures kob and its peers in
interleaved rounds and prints one table. Progress goes to stderr, the table
to stdout."""

import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The tmux driver is the one tools/tmuxpane.py that the terminal tests use too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import data  # noqa: E402
import measure  # noqa: E402
import ptycount  # noqa: E402
from editors import Kob, Vbindiff, peers  # noqa: E402
from rounds import Entry, interleave  # noqa: E402
from table import Figure, render  # noqa: E402
from tmuxpane import COLUMNS, ROWS, Server  # noqa: E402

INTERACTION_KEYS = 100000
NEAR_KEYS = 2000
NEAR_STEP = 73
NEAR_MARKER = b"MARKERNEAR73"
PTY_KEYS = 40
SCROLL_KEYS = 20
# More Down keys than the dump has rows: the cursor is then on its last row.
SCROLL_BEFORE = 30
PEER_SPARSE_SECONDS = 10
SCALE_SIZES = (16 * data.MiB, 256 * data.MiB, data.GiB)
OPEN_SIZES = (data.MiB, data.GiB)
OPEN_SPARSE_SIZES = (data.TiB, 64 * data.GiB, 16 * data.GiB)
SEARCH_SPARSE_SIZES = (64 * data.GiB, 16 * data.GiB)
GROUPS = ("open", "search", "sparse", "one-core", "near", "keys", "bytes", "scale", "cold", "compare")
NEEDED_DISK = sum(SCALE_SIZES) + data.MiB + 16 * data.MiB + 64 * data.MiB + data.GiB


def progress(text):
    print(text, file=sys.stderr, flush=True)


class Run:
    """The figures gathered so far, and the load average of every round of
    every group, for the notes."""

    def __init__(self, rounds):
        self.rounds = rounds
        self.figures = []
        self.loads = []
        self.resident = []

    def group(self, title, entries, rows):
        """Runs entries in interleaved rounds; rows gives the table's rows,
        each (measure, file label, entry name, program label, what), where
        what is "time", "cpu" (a time whose ratio is of CPU), "whole" (the
        whole run a difference was taken from) or "memory"; the first row of each measure is the
        reference of the rows below it."""
        outcomes, loads = interleave(title, entries, self.rounds)
        self.loads.append((title, loads))
        references = {}
        for measure_name, file_label, name, program, what in rows:
            outcome = outcomes[name]
            samples = outcome.samples
            if what == "whole":
                samples = [s.whole if s else None for s in samples]
                what = "time"
            if what == "memory":
                values = [s.memory if s else None for s in samples]
                figure = Figure(measure_name, file_label, program, values, None, outcome.note)
            else:
                values = [s.value if s else None for s in samples]
                cpu = [s.cpu if s else None for s in samples]
                figure = Figure(measure_name, file_label, program, values, cpu, outcome.note)
                figure.ratio_of_cpu = what == "cpu"
            figure.reference = references.setdefault(measure_name, figure)
            self.figures.append(figure)


def package_version(name):
    done = subprocess.run(
        ["dpkg-query", "-W", "-f=${Version}", name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
    )
    return done.stdout.strip() or "?"


def processor():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def header(run, minutes, only):
    loads = [load for _, group in run.loads for load in group]
    today = datetime.date.today().isoformat()
    return "\n".join(
        [
            "kob side by side, %s: %d cores (%s), %d interleaved rounds, %.1f minutes."
            % (today, os.cpu_count() or 0, processor(), run.rounds, minutes),
            "Load average (1 minute) after the rounds: %.1f to %.1f, median %.1f."
            % (min(loads), max(loads), sorted(loads)[len(loads) // 2]),
            "Peers: hexedit %s, bvi %s and vbindiff %s (Debian packages), in an 80 x 25 tmux pane like kob."
            % (package_version("hexedit"), package_version("bvi"), package_version("vbindiff")),
            "Command: bash bench/run" + "".join(" --only " + name for name in only),
            "",
        ]
    )


def legend(run):
    resident = [r for r in run.resident if r is not None]
    lines = [
        "- median and min–max: of the rounds. CPU: the median of the program's CPU time over the same",
        "  span (ms, or µs per key where the measure says so). × ref: the median over the rounds of the",
        "  row's figure over the first row of its measure in the same round (of CPU times where marked).",
        "- Each round runs every program of its group once, in an order that rotates from round to round.",
        "- kob-headless rows: kob's whole run on an in-memory grid, less the same keys without what is",
        "  measured (an Escape instead of the search's Enter; compare: without the ']' or '['); CPU from",
        "  the kernel's account of the child.",
        "- tmux rows: each editor started in an 80 x 25 pane for each run, the pane polled until it shows",
        "  the first full screen or the match's address; CPU from /proc (threads' nanoseconds, or the",
        "  process's 10 ms ticks where larger). kob runs with -r, the peers as users start them.",
        "- compare: the walk alone is bench/compare_walk.cpp, what compare mode's ']' and '[' run without",
        "  the editor (a process started for each run, as cat and cmp are; bench/compare has more of it).",
        "  In tmux each editor opens both files, kob as kob -r A B, vbindiff as vbindiff A B, and the pane",
        "  is polled from the key (kob ']', vbindiff's next-difference key Enter) until the difference's",
        "  address shows (kob's status line, vbindiff's row). vbindiff and cmp cannot step backwards: the",
        "  backward rows, '[' from the last byte (after a jump there) to byte 0, have kob and cat only.",
        "- grep cannot search backwards: the backward rows have none. On the sparse file the search alone",
        "  is within the noise of a start; the whole runs of kob and grep are the comparison there.",
        "- bvi reads the whole file into memory (it gives up on 1 TiB), so it is not run on the 64 GiB",
        "  sparse file; hexedit is tried there once, for %d s." % PEER_SPARSE_SECONDS,
        "- bytes to the terminal: written to a pty (%s), the mean of the keys, each key counted once"
        % ptycount.terminal_type(),
        "  its output is over; CPU µs per key from the editor's threads. The one-row scroll: %d Down" % SCROLL_KEYS,
        "  keys after %d uncounted ones, so that every counted key moves the dump by a row." % SCROLL_BEFORE,
    ]
    # Only a run of the cold group can tell what fincore found.
    if any(title == "cold" for title, _ in run.loads):
        lines.append(
            "- cold: the file evicted before each run with posix_fadvise(DONTNEED) on it alone%s"
            % (
                ",\n  fincore then finding at most %d bytes of it resident." % max(resident)
                if resident
                else " (fincore\n  missing: not checked)."
            )
        )
    lines += ["", "Load average (1 minute) after each round:"]
    for title, loads in run.loads:
        lines.append("  %s: %s" % (title, " ".join("%.1f" % load for load in loads)))
    return "\n".join(lines)


def make_files(folder):
    progress("making the files in %s ..." % folder)
    randoms = {size: data.make_random(folder, size) for size in sorted(set(OPEN_SIZES + SCALE_SIZES))}
    open_sparse = data.make_sparse(folder, OPEN_SPARSE_SIZES)
    search_sparse = data.make_sparse(folder, SEARCH_SPARSE_SIZES, "sparse-markers.bin", markers=True)
    near = data.many_markers(folder, 16 * data.MiB, NEAR_MARKER, NEAR_STEP)
    return randoms, open_sparse, search_sparse, near


def warm(*files):
    for test_file in files:
        data.into_page_cache(test_file)


def open_groups(run, server, editors, files):
    for test_file in files:
        if "sparse" not in test_file.label:
            warm(test_file)
        entries = [Entry(e.name, measure.open_run(server, e, test_file)) for e in editors]
        rows = [
            ("open: time to first full screen, tmux poll (ms)", test_file.label, e.name, e.name, "time")
            for e in editors
        ]
        rows += [("open: peak memory, VmHWM (MiB)", test_file.label, e.name, e.name, "memory") for e in editors]
        run.group("open, %s" % test_file.label, entries, rows)


def headless_search(headless, test_file, forward, prefix=(), before=None):
    if forward:
        before_keys = "/" + data.MARK_END.decode()
        return measure.headless_search_run(
            headless, test_file.path, before_keys, "Enter", "[%d/" % data.end_mark_at(test_file.size), prefix, before
        )
    before_keys = ":%d<Enter>/%s" % (test_file.size - 1, data.MARK_TOP.decode())
    return measure.headless_search_run(headless, test_file.path, before_keys, "p", "[%d/" % data.TOP_AT, prefix, before)


def search_groups(run, server, editors, headless, test_file):
    for forward in (True, False):
        way = "forward" if forward else "backward"
        what = "start to the marker 100 B before the end" if forward else "end to the marker at address 100"
        warm(test_file)
        entries = [Entry("kob-headless", headless_search(headless, test_file, forward))]
        entries.append(Entry("cat", measure.command_run(["cat", test_file.path])))
        if forward:
            grep = ["grep", "-c", "-F", data.MARK_END.decode(), test_file.path]
            entries.append(Entry("grep", measure.command_run(grep, expect=b"1")))
        entries += [Entry(e.name, measure.tmux_search_run(server, e, test_file, forward)) for e in editors]
        headless_measure = "search %s, %s: kob-headless less the same keys without the search (ms)" % (way, what)
        tmux_measure = "search %s, %s: key to the match on the screen, tmux poll (ms)" % (way, what)
        rows = [(headless_measure, test_file.label, "kob-headless", "kob", "time")]
        rows.append((headless_measure, test_file.label, "cat", "cat FILE > /dev/null", "time"))
        if forward:
            rows.append((headless_measure, test_file.label, "grep", "grep -c -F", "time"))
        rows += [(tmux_measure, test_file.label, e.name, e.name, "time") for e in editors]
        rows += [
            ("search %s: peak memory once found, VmHWM (MiB)" % way, test_file.label, e.name, e.name, "memory")
            for e in editors
        ]
        run.group("search %s, %s" % (way, test_file.label), entries, rows)


def sparse_group(run, server, kob, headless, test_file):
    entries = [
        Entry("forward", headless_search(headless, test_file, True)),
        Entry("backward", headless_search(headless, test_file, False)),
        Entry("grep", measure.command_run(["grep", "-c", "-F", data.MARK_END.decode(), test_file.path], expect=b"1")),
        Entry("kob", measure.tmux_search_run(server, kob, test_file, True)),
    ]
    hexedit = [e for e in peers() if e.name == "hexedit"]
    for peer in hexedit:
        entries.append(
            Entry(peer.name, measure.tmux_search_run(server, peer, test_file, True, PEER_SPARSE_SECONDS), tries=1)
        )
    whole_measure = "search a sparse file, its only data the two markers: the whole run, start to end (ms)"
    headless_measure = "search a sparse file: kob-headless less the keys without the search (ms)"
    tmux_measure = "search forward a sparse file: key to the match on the screen, tmux poll (ms)"
    rows = [
        (whole_measure, test_file.label, "forward", "kob-headless forward", "whole"),
        (whole_measure, test_file.label, "backward", "kob-headless backward", "whole"),
        (whole_measure, test_file.label, "grep", "grep -c -F (forward)", "time"),
        (headless_measure, test_file.label, "forward", "kob forward", "time"),
        (headless_measure, test_file.label, "backward", "kob backward", "time"),
        (tmux_measure, test_file.label, "kob", "kob", "time"),
    ]
    rows += [(tmux_measure, test_file.label, p.name, p.name, "time") for p in hexedit]
    run.group("search, %s" % test_file.label, entries, rows)


def near_group(run, headless, near):
    search = "/" + NEAR_MARKER.decode() + "<Enter>"
    entries = [
        Entry("page down", measure.per_key_run(headless, near.path, "<PgDn*%d>" % NEAR_KEYS, "", NEAR_KEYS)),
        Entry("n", measure.per_key_run(headless, near.path, search + "<x6E*%d>" % NEAR_KEYS, search, NEAR_KEYS)),
    ]
    name = "'n' to the next match %d B away, against a page down: per key through kob-headless (µs)" % NEAR_STEP
    label = "%s, %s keys" % (near.label, "{:,}".format(NEAR_KEYS))
    rows = [(name, label, "page down", "kob, page down", "time"), (name, label, "n", "kob, n", "cpu")]
    run.group("'n' against a page down", entries, rows)


def keys_group(run, headless, large):
    back_and_forth = "<Right*10><Left*10>" * (INTERACTION_KEYS // 20)
    entries = [
        Entry(
            "page down",
            measure.keys_per_second_run(headless, large.path, "<PgDn*%d>" % INTERACTION_KEYS, INTERACTION_KEYS),
        ),
        Entry("right/left", measure.keys_per_second_run(headless, large.path, back_and_forth, INTERACTION_KEYS)),
    ]
    name = "interaction: keys per second, %s keys through kob-headless (CPU: ms of all the keys)" % "{:,}".format(
        INTERACTION_KEYS
    )
    name_moves = name.replace("keys per second", "keys per second (cursor right/left)")
    rows = [
        (name, "page down, " + large.label, "page down", "kob", "time"),
        (name_moves, "cursor right/left, " + large.label, "right/left", "kob", "time"),
    ]
    run.group("keys per second", entries, rows)


def bytes_groups(run, editors, small):
    term = ptycount.terminal_type()
    kinds = ("page down", "cursor right/left", "one-row scroll (Down on the dump's last row)")
    for kind in kinds:
        entries = []
        for editor in editors:
            before = []
            if kind == "page down":
                keys = [ptycount.key_bytes(term, editor.page_key)] * PTY_KEYS
            elif kind == "cursor right/left":
                right, left = (ptycount.key_bytes(term, k) for k in editor.move_keys)
                keys = ([right] * 10 + [left] * 10) * (PTY_KEYS // 20)
            else:
                down = ptycount.key_bytes(term, editor.down_key)
                before, keys = [down] * SCROLL_BEFORE, [down] * SCROLL_KEYS
            entries.append(Entry(editor.name, measure.bytes_run(editor, small, keys, before)))
        name = "interaction: bytes to the terminal per %s (CPU: µs per key)" % kind
        rows = [(name, small.label, e.name, e.name, "time") for e in editors]
        run.group("bytes per %s" % kind.split(" (")[0], entries, rows)


def onecore_group(run, headless, test_file):
    mask = ["taskset", "-c", "0"]
    warm(test_file)
    entries = [
        Entry("kob", headless_search(headless, test_file, True, mask)),
        Entry("cat", measure.command_run(mask + ["cat", test_file.path])),
    ]
    name = "search forward under taskset -c 0 (one core): kob-headless less the keys without the search (ms)"
    rows = [
        (name, test_file.label, "kob", "kob", "time"),
        (name, test_file.label, "cat", "cat FILE > /dev/null", "time"),
    ]
    run.group("one core", entries, rows)


def scale_group(run, server, kob, headless, files):
    warm(*files)
    entries = []
    for test_file in files:
        entries.append(Entry("headless " + test_file.label, headless_search(headless, test_file, True)))
        entries.append(Entry("tmux " + test_file.label, measure.tmux_search_run(server, kob, test_file, True)))
    rows = []
    for test_file in files:
        label = "%s (%d× size)" % (test_file.label, test_file.size // files[0].size)
        rows.append(
            (
                "scale: kob's search, start to end, kob-headless less the keys without the search (ms)",
                label,
                "headless " + test_file.label,
                "kob",
                "time",
            )
        )
    for test_file in files:
        label = "%s (%d× size)" % (test_file.label, test_file.size // files[0].size)
        rows.append(
            ("scale: kob's peak memory once found, VmHWM (MiB)", label, "tmux " + test_file.label, "kob", "memory")
        )
    run.group("scale", entries, rows)


def cold_group(run, headless, test_file):
    def evict():
        run.resident.append(measure.evict(test_file.path))

    entries = [
        Entry("forward", headless_search(headless, test_file, True, before=evict)),
        Entry("backward", headless_search(headless, test_file, False, before=evict)),
        Entry("cat", measure.command_run(["cat", test_file.path], before=evict)),
    ]
    name = "search cold (the file evicted before each run): kob-headless less the keys without the search (ms)"
    rows = [
        (name, test_file.label, "forward", "kob forward", "time"),
        (name, test_file.label, "backward", "kob backward", "time"),
        (name, test_file.label, "cat", "cat FILE > /dev/null", "time"),
    ]
    run.group("cold", entries, rows)


def compare_forward_group(run, server, walk, kob, headless, test_file):
    """']' from address 0 to the last byte, the only one that differs: the
    walk alone (bench/compare_walk.cpp, what ']' runs without the editor),
    kob-headless's ']', and the key to the difference on the screen in tmux
    for kob and vbindiff, beside cat A B > /dev/null and cmp A B on the same
    files."""
    other = data.differing_copy(test_file)
    try:
        warm(test_file, other)
        both = [test_file.path, other.path]
        last = test_file.size - 1
        vbindiff = Vbindiff()
        entries = [
            Entry("cat", measure.command_run(["cat"] + both)),
            Entry("cmp", measure.command_run(["cmp"] + both, expect=b"differ")),
            Entry("kob walk", measure.command_run([walk, "forward"] + both, expect=b"found %d " % last)),
            Entry("kob-headless", measure.headless_compare_run(headless, test_file, other, "", "]", "[%d/" % last)),
            Entry("kob", measure.tmux_compare_run(server, kob, test_file, other, True)),
            Entry("vbindiff", measure.tmux_compare_run(server, vbindiff, test_file, other, True)),
        ]
        label = "2 x " + test_file.label
        head = "compare forward, two files differing only in their last byte"
        walk_measure = head + ": the walk to it alone (ms)"
        headless_measure = head + ": kob-headless less the same keys without the ']' (ms)"
        tmux_measure = head + ": ']' (vbindiff: Enter) to the difference on the screen, tmux poll (ms)"
        memory_measure = "compare forward: peak memory once the difference shows, VmHWM (MiB)"
        rows = [
            (walk_measure, label, "cat", "cat A B", "time"),
            (walk_measure, label, "kob walk", "kob", "time"),
            (walk_measure, label, "cmp", "cmp A B", "time"),
            (headless_measure, label, "cat", "cat A B", "time"),
            (headless_measure, label, "kob-headless", "kob", "time"),
            (tmux_measure, label, "cat", "cat A B", "time"),
            (tmux_measure, label, "cmp", "cmp A B", "time"),
            (tmux_measure, label, "kob", "kob", "time"),
            (tmux_measure, label, "vbindiff", "vbindiff", "time"),
            (memory_measure, label, "kob", "kob", "memory"),
            (memory_measure, label, "vbindiff", "vbindiff", "memory"),
        ]
        run.group("compare forward", entries, rows)
    finally:
        os.unlink(other.path)


def compare_backward_group(run, server, walk, kob, headless, test_file):
    """'[' from the last byte to the first, the only one that differs, beside
    cat A B > /dev/null. Neither cmp nor vbindiff can step backwards."""
    other = data.differing_copy(test_file, 0)
    try:
        warm(test_file, other)
        both = [test_file.path, other.path]
        jump = ":%d<Enter>" % (test_file.size - 1)
        entries = [
            Entry("cat", measure.command_run(["cat"] + both)),
            Entry("kob walk", measure.command_run([walk, "backward"] + both, expect=b"found 0 ")),
            Entry("kob-headless", measure.headless_compare_run(headless, test_file, other, jump, "[", "[0/")),
            Entry("kob", measure.tmux_compare_run(server, kob, test_file, other, False)),
        ]
        label = "2 x " + test_file.label
        head = "compare backward, from the last byte to the first, the only one that differs"
        walk_measure = head + ": the walk alone (ms)"
        headless_measure = head + ": kob-headless less the same keys without the '[' (ms)"
        tmux_measure = head + ": '[' to the difference on the screen, tmux poll (ms)"
        rows = [
            (walk_measure, label, "cat", "cat A B", "time"),
            (walk_measure, label, "kob walk", "kob", "time"),
            (headless_measure, label, "cat", "cat A B", "time"),
            (headless_measure, label, "kob-headless", "kob", "time"),
            (tmux_measure, label, "cat", "cat A B", "time"),
            (tmux_measure, label, "kob", "kob", "time"),
        ]
        run.group("compare backward", entries, rows)
    finally:
        os.unlink(other.path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("KOB_BENCH_ROUNDS", "7")))
    parser.add_argument(
        "--only",
        action="append",
        choices=GROUPS,
        help="run only this group (may be given several times): " + ", ".join(GROUPS),
    )
    args = parser.parse_args()
    run = Run(max(1, args.rounds))
    began = time.monotonic()

    parent = os.environ.get("TMPDIR", "/tmp")
    if shutil.disk_usage(parent).free < NEEDED_DISK:
        progress("bench/run needs %d MiB of free disk in %s" % (NEEDED_DISK // data.MiB, parent))
        return 1
    folder = tempfile.mkdtemp(prefix="kob-bench-", dir=parent)
    server = None
    try:
        randoms, open_sparse, search_sparse, near = make_files(folder)
        kob = Kob(os.path.abspath(os.path.join(args.build, "kob")))
        editors = [kob] + peers()
        headless = measure.Headless(os.path.abspath(os.path.join(args.build, "kob-headless")), folder)
        server = Server("kob-bench", options=(("default-size", "%dx%d" % (COLUMNS, ROWS)), ("remain-on-exit", "on")))
        walk = os.path.abspath(os.path.join(args.build, "compare_walk"))
        large = randoms[data.GiB]
        opened = [randoms[size] for size in OPEN_SIZES] + ([open_sparse] if open_sparse else [])
        groups = [
            ("open", lambda: open_groups(run, server, editors, opened)),
            ("search", lambda: search_groups(run, server, editors, headless, large)),
            ("sparse", lambda: sparse_group(run, server, kob, headless, search_sparse) if search_sparse else None),
            ("one-core", lambda: onecore_group(run, headless, large)),
            ("near", lambda: near_group(run, headless, near)),
            ("keys", lambda: keys_group(run, headless, large)),
            ("bytes", lambda: bytes_groups(run, editors, randoms[data.MiB])),
            ("scale", lambda: scale_group(run, server, kob, headless, [randoms[size] for size in SCALE_SIZES])),
            ("cold", lambda: cold_group(run, headless, large)),
            ("compare", lambda: compare_forward_group(run, server, walk, kob, headless, large)),
            ("compare", lambda: compare_backward_group(run, server, walk, kob, headless, large)),
        ]
        for name, measure_group in groups:
            if not args.only or name in args.only:
                measure_group()
    finally:
        if server:
            server.close()
        shutil.rmtree(folder, ignore_errors=True)
    print(header(run, (time.monotonic() - began) / 60, args.only or []))
    print(render(run.figures))
    print()
    print(legend(run))
    return 0


if __name__ == "__main__":
    sys.exit(main())
