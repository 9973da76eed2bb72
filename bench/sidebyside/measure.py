"""One function per kind of run: each returns a function that runs its case
once and returns a Sample (rounds.py runs it once per round)."""

import os
import resource
import shutil
import subprocess
import time

import data
import ptycount
from rounds import Sample, WrongResult

OPEN_TIMEOUT = 30
SEARCH_TIMEOUT = 120
KiB_PER_MiB = 1024.0
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def process_cpu_ms(pid):
    """The CPU time of a running process, in ms. The kernel keeps it two
    ways, each short of the truth in its own way: in nanoseconds for each
    live thread (a thread that ended is gone), and for the whole process in
    clock ticks (10 ms steps as a rule); the larger is the nearer."""
    ticks = threads = None
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        ticks = (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS_PER_SECOND
    except (OSError, ValueError, IndexError):
        pass
    nanoseconds = ptycount.cpu_ns(pid)
    if nanoseconds is not None:
        threads = nanoseconds / 1e6
    known = [ms for ms in (ticks, threads) if ms is not None]
    return max(known) if known else None


def children_cpu_s():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def difference(after, before):
    return after - before if after is not None and before is not None else None


def evict(path):
    """Drops this one file from the page cache (its own pages only, so that
    no other program's cache is emptied); returns the bytes of it that
    fincore still finds resident, or None without fincore."""
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fdatasync(descriptor)
        os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(descriptor)
    if not shutil.which("fincore"):
        return None
    done = subprocess.run(["fincore", "-n", "-b", "-o", "RES", path], stdout=subprocess.PIPE, text=True)
    words = done.stdout.split()
    return int(words[0]) if words and words[0].isdigit() else None


def open_run(server, editor, test_file):
    """Time from start to the first full screen, the CPU time until then,
    and VmHWM right after it."""

    def one():
        start = time.perf_counter()
        pane = server.start(editor.command(test_file.name), test_file.folder)
        try:
            pane.wait(editor.ready, OPEN_TIMEOUT)
            wall = time.perf_counter() - start
            return Sample(wall * 1000, process_cpu_ms(pane.editor_pid()), pane.peak_kib() / KiB_PER_MiB)
        finally:
            pane.close()

    return one


def tmux_search_run(server, editor, test_file, forward, timeout=SEARCH_TIMEOUT):
    """Time from the key that starts the search to the match on the screen
    (polled), the editor's CPU time in between, and VmHWM once it shows."""
    marker = (data.MARK_END if forward else data.MARK_TOP).decode()
    target = data.end_mark_at(test_file.size) if forward else data.TOP_AT

    def one():
        pane = server.start(editor.command(test_file.name), test_file.folder)
        try:
            pane.wait(editor.ready, OPEN_TIMEOUT)
            prepare = editor.before_forward if forward else editor.before_backward
            key = prepare(pane, marker, test_file.size)
            return timed_key(pane, key, editor.found(target, len(marker), forward), timeout)
        finally:
            pane.close()

    return one


def timed_key(pane, key, shown, timeout):
    """From the key to what it brings on the screen (polled): the wall time,
    the editor's CPU time in between, and its VmHWM once it shows."""
    cpu_before = process_cpu_ms(pane.editor_pid())
    start = time.perf_counter()
    pane.keys(key)
    pane.wait(shown, timeout)
    wall = time.perf_counter() - start
    cpu = difference(process_cpu_ms(pane.editor_pid()), cpu_before)
    return Sample(wall * 1000, cpu, pane.peak_kib() / KiB_PER_MiB)


def command_run(argv, expect=None, before=None):
    """A reference command's wall and CPU time; its output must hold
    expect, or is thrown away when nothing is expected. before() runs first,
    outside the time (an eviction)."""

    def one():
        if before:
            before()
        output = subprocess.PIPE if expect is not None else subprocess.DEVNULL
        cpu_before = children_cpu_s()
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=output, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        cpu = children_cpu_s() - cpu_before
        if expect is not None and expect not in done.stdout:
            raise WrongResult()
        return Sample(wall * 1000, cpu * 1000)

    return one


class Headless:
    """build/kob-headless on an 80 x 25 grid with a key script."""

    def __init__(self, program, folder):
        self.program = program
        self.script = os.path.join(folder, "keys.txt")

    def run(self, keys, path, prefix=(), other=None):
        """Returns (wall seconds, CPU seconds, the bottom row of the final
        dump); with other, the two files are compared."""
        with open(self.script, "w") as out:
            out.write(keys)
        files = [path] + ([other] if other else [])
        argv = list(prefix) + [self.program, "--size", "80x25", "--script", self.script, "--", "-r"] + files
        cpu_before = children_cpu_s()
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        cpu = children_cpu_s() - cpu_before
        rows = [line for line in done.stdout.decode("latin-1").splitlines() if line.startswith("text 24 ")]
        return wall, cpu, rows[-1] if rows else ""


def headless_search_run(headless, path, before_keys, start_key, expect, prefix=(), before=None):
    """kob's search through the whole editor, less the same keys without
    the search: before_keys type the pattern, start_key (Enter, or 'p' after
    an Escape) starts it; the baseline stops at the Escape. before() runs
    ahead of the search, outside the time (an eviction)."""
    with_keys = before_keys + ("<Enter>" if start_key == "Enter" else "<Esc>" + start_key)
    without_keys = before_keys + "<Esc>"

    def one():
        base_wall, base_cpu, _ = headless.run(without_keys, path, prefix)
        if before:
            before()
        wall, cpu, bottom = headless.run(with_keys, path, prefix)
        if expect not in bottom:
            raise WrongResult()
        sample = Sample(max(wall - base_wall, 0) * 1000, max(cpu - base_cpu, 0) * 1000)
        sample.whole = Sample(wall * 1000, cpu * 1000)
        return sample

    return one


def headless_compare_run(headless, first, second, before_keys, key, expect):
    """A step to a difference (key, ']' or '[') through the whole editor
    comparing the two files, less the same keys without it."""

    def one():
        base_wall, base_cpu, _ = headless.run(before_keys, first.path, other=second.path)
        wall, cpu, bottom = headless.run(before_keys + key, first.path, other=second.path)
        if expect not in bottom:
            raise WrongResult()
        return Sample(max(wall - base_wall, 0) * 1000, max(cpu - base_cpu, 0) * 1000)

    return one


def tmux_compare_run(server, editor, first, second, forward):
    """Time from the editor's key for the next (or previous) difference to
    the difference on the screen (polled), the editor's CPU time in between,
    and VmHWM once it shows. forward: from the start to the last byte;
    backwards: from the last byte to the first."""
    target = first.size - 1 if forward else 0

    def one():
        pane = server.start(editor.compare_command(first.name, second.name), first.folder)
        try:
            pane.wait(editor.ready, OPEN_TIMEOUT)
            if forward:
                key = editor.next_difference_key
            else:
                key = editor.before_previous_difference(pane, first.size)
            return timed_key(pane, key, editor.difference_shown(target), SEARCH_TIMEOUT)
        finally:
            pane.close()

    return one


def keys_per_second_run(headless, path, keys, count):
    """count keys through the whole editor, less the time of no keys; the
    CPU time (ms) of all count keys beside it."""

    def one():
        wall, cpu, _ = headless.run(keys, path)
        base_wall, base_cpu, _ = headless.run("", path)
        return Sample(count / max(wall - base_wall, 1e-6), max(cpu - base_cpu, 0) * 1000)

    return one


def per_key_run(headless, path, keys_with, keys_without, count):
    """Wall and CPU microseconds per key: count keys more in keys_with than
    in keys_without."""

    def one():
        wall, cpu, _ = headless.run(keys_with, path)
        base_wall, base_cpu, _ = headless.run(keys_without, path)
        return Sample(max(wall - base_wall, 0) * 1e6 / count, max(cpu - base_cpu, 0) * 1e6 / count)

    return one


def bytes_run(editor, test_file, keys, before_keys=()):
    """Bytes written to a pty per key, and the editor's CPU microseconds per
    key; before_keys are typed first and not counted."""

    def one():
        count, cpu_ns = ptycount.bytes_per_key(editor.command(test_file.name), test_file.folder, keys, before_keys)
        return Sample(count, cpu_ns / 1000.0 if cpu_ns is not None else None)

    return one
