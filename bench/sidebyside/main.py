"""bench/run's body: makes the files, measures kob and its peers in the same
run and prints one table. Progress goes to stderr, the table to stdout."""

import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

# The tmux driver is the one tools/tmuxpane.py that the terminal tests use too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import data  # noqa: E402
import measure  # noqa: E402
import ptycount  # noqa: E402
from editors import Kob, peers  # noqa: E402
from table import render  # noqa: E402
from tmuxpane import COLUMNS, ROWS, Server  # noqa: E402

INTERACTION_KEYS = 100000
PTY_KEYS = 40
SCALE_SIZES = (16 * data.MiB, 256 * data.MiB, data.GiB)
OPEN_SIZES = (data.MiB, data.GiB)
SPARSE_SIZES = (data.TiB, 64 * data.GiB, 16 * data.GiB)
NEEDED_DISK = sum(SCALE_SIZES) + data.MiB + 64 * data.MiB


def legend():
    return """\
× kob: the median over kob's median in the same group (for scale: over the 16 MiB figure).
open and search: each editor started in a tmux pane for each run, the screen polled until it shows
the first full screen or the match's address; kob with -r, the peers as users start them.
interaction: keys per second of the whole editor (less its start) on an in-memory grid; bytes
written to a pty (%s) per key, the mean of %d keys, each key once its output is over.""" % (
        ptycount.terminal_type(),
        PTY_KEYS,
    )


def progress(text):
    print(text, file=sys.stderr, flush=True)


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


def header(runs):
    today = datetime.date.today().isoformat()
    return "\n".join(
        [
            "kob side by side, %s: %d cores (%s), %d runs of each figure, files in the page cache."
            % (today, os.cpu_count() or 0, processor(), runs),
            "Peers: hexedit %s and bvi %s (Debian packages), in an 80 x 25 tmux pane like kob."
            % (package_version("hexedit"), package_version("bvi")),
            "Command: bash bench/run",
            "",
        ]
    )


def make_files(folder):
    progress("making the files in %s ..." % folder)
    randoms = {size: data.make_random(folder, size) for size in sorted(set(OPEN_SIZES + SCALE_SIZES))}
    sparse = data.make_sparse(folder, SPARSE_SIZES)
    for test_file in randoms.values():
        data.into_page_cache(test_file)
    return randoms, sparse


def with_reference(figures, reference):
    for figure in figures:
        figure.reference = reference
    return figures


def open_rows(server, editors, files, runs):
    times, memory = [], []
    for test_file in files:
        group_times, group_memory = [], []
        for editor in editors:
            progress("open: %s, %s" % (editor.name, test_file.label))
            t, m = measure.open_figures(server, editor, test_file, runs)
            group_times.append(t)
            group_memory.append(m)
        times += with_reference(group_times, group_times[0])
        memory += with_reference(group_memory, group_memory[0])
    return times + memory


def search_rows(server, editors, test_file, runs):
    rows, memory = [], []
    for forward in (True, False):
        if forward:
            name = "search forward, start to the marker 100 B before the end (ms)"
            marker = data.MARK_END
        else:
            name = "search backward, end to the marker at address 100 (ms)"
            marker = data.MARK_TOP
        memory_name = "search: peak memory once found, VmHWM (MiB), %s" % ("forward" if forward else "backward")
        group, group_memory = [], []
        for editor in editors:
            progress("search: %s, %s" % (editor.name, "forward" if forward else "backward"))
            t, m = measure.search_figures(server, editor, test_file, forward, (name, memory_name), runs)
            group.append(t)
            group_memory.append(m)
        group.append(
            measure.command_figure(["cat", test_file.path], name, test_file.label, "cat FILE > /dev/null", runs)
        )
        group.append(
            measure.command_figure(
                ["grep", "-c", "-F", marker.decode(), test_file.path],
                name,
                test_file.label,
                "grep -c -F",
                runs,
                expect=b"1",
            )
        )
        rows += with_reference(group, group[0])
        memory += with_reference(group_memory, group_memory[0])
    return rows + memory


def interaction_rows(headless, editors, small, large, runs):
    progress("interaction: keys per second through kob-headless")
    back_and_forth = "<Right*10><Left*10>" * (INTERACTION_KEYS // 20)
    name = "interaction: keys per second, %s keys through kob-headless" % "{:,}".format(INTERACTION_KEYS)
    rows = [
        measure.keys_per_second(
            headless,
            large.path,
            name,
            "page down, " + large.label,
            "<PgDn*%d>" % INTERACTION_KEYS,
            INTERACTION_KEYS,
            runs,
        ),
        measure.keys_per_second(
            headless, large.path, name, "cursor right/left, " + large.label, back_and_forth, INTERACTION_KEYS, runs
        ),
    ]
    with_reference(rows[:1], rows[0])
    with_reference(rows[1:], rows[1])
    term = ptycount.terminal_type()
    for kind in ("page down", "cursor right/left"):
        name = "interaction: bytes to the terminal per %s" % kind
        group = []
        for editor in editors:
            progress("bytes per key: %s, %s" % (editor.name, kind))
            if kind == "page down":
                keys = [ptycount.key_bytes(term, editor.page_key)] * PTY_KEYS
            else:
                right, left = (ptycount.key_bytes(term, k) for k in editor.move_keys)
                keys = ([right] * 10 + [left] * 10) * (PTY_KEYS // 20)
            group.append(measure.bytes_figure(editor, small, name, keys, runs))
        rows += with_reference(group, group[0])
    return rows


def scale_rows(server, kob, headless, files, runs):
    times, memory = [], []
    for test_file in files:
        progress("scale: %s" % test_file.label)
        test_file.label += " (%d× size)" % (test_file.size // files[0].size)
        times.append(
            measure.scale_figure(
                headless, test_file, "scale: kob's search, start to end, " "through kob-headless (ms)", runs
            )
        )
        _, m = measure.search_figures(
            server, kob, test_file, True, ("", "scale: kob's peak memory once found, VmHWM (MiB)"), runs
        )
        memory.append(m)
    return with_reference(times, times[0]) + with_reference(memory, memory[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("KOB_BENCH_RUNS", "5")))
    args = parser.parse_args()
    runs = max(1, args.runs)

    parent = os.environ.get("TMPDIR", "/tmp")
    if shutil.disk_usage(parent).free < NEEDED_DISK:
        progress("bench/run needs %d MiB of free disk in %s" % (NEEDED_DISK // data.MiB, parent))
        return 1
    folder = tempfile.mkdtemp(prefix="kob-bench-", dir=parent)
    server = None
    try:
        randoms, sparse = make_files(folder)
        kob = Kob(os.path.abspath(os.path.join(args.build, "kob")))
        editors = [kob] + peers()
        headless = measure.Headless(os.path.abspath(os.path.join(args.build, "kob-headless")), folder)
        server = Server("kob-bench", options=(("default-size", "%dx%d" % (COLUMNS, ROWS)), ("remain-on-exit", "on")))
        open_files = [randoms[size] for size in OPEN_SIZES] + ([sparse] if sparse else [])
        figures = open_rows(server, editors, open_files, runs)
        figures += search_rows(server, editors, randoms[data.GiB], runs)
        figures += interaction_rows(headless, editors, randoms[data.MiB], randoms[data.GiB], runs)
        figures += scale_rows(server, kob, headless, [randoms[size] for size in SCALE_SIZES], runs)
    finally:
        if server:
            server.close()
        shutil.rmtree(folder, ignore_errors=True)
    print(header(runs))
    print(render(figures))
    print()
    print(legend())
    return 0


if __name__ == "__main__":
    sys.exit(main())
