"""One function per kind of figure. Each runs its case several times and
returns Figures; a run that cannot give a figure (an editor that gives up,
a timeout) ends the runs of that case with a note instead."""

import os
import subprocess
import time

import data
import ptycount
from table import Figure
from tmuxpane import Exited, Timeout

OPEN_TIMEOUT = 30
SEARCH_TIMEOUT = 120
KiB_PER_MiB = 1024.0


class WrongResult(Exception):
    """The run ended, but not with what it was meant to find."""


def repeat(runs, one):
    """Calls one() runs times; returns (results, note)."""
    results = []
    for _ in range(runs):
        try:
            results.append(one())
        except Timeout as waited:
            return results, "> %d s" % waited.args[0]
        except Exited as ended:
            return results, str(ended)
        except WrongResult:
            return results, "wrong result"
        except (OSError, subprocess.SubprocessError) as error:
            return results, type(error).__name__
    return results, None


def open_figures(server, editor, test_file, runs):
    """Time from start to the first full screen, and VmHWM right after it."""

    def one():
        start = time.perf_counter()
        pane = server.start(editor.command(test_file.name), test_file.folder)
        try:
            pane.wait(editor.ready, OPEN_TIMEOUT)
            return time.perf_counter() - start, pane.peak_kib()
        finally:
            pane.close()

    results, note = repeat(runs, one)
    times = [seconds * 1000 for seconds, _ in results]
    memory = [kib / KiB_PER_MiB for _, kib in results]
    return (
        Figure("open: time to first full screen (ms)", test_file.label, editor.name, times, note),
        Figure("open: peak memory, VmHWM (MiB)", test_file.label, editor.name, memory, note),
    )


def search_figures(server, editor, test_file, forward, measures, runs):
    """Time from the key that starts the search to the match on screen, and
    VmHWM once it shows."""
    marker = (data.MARK_END if forward else data.MARK_TOP).decode()
    target = data.end_mark_at(test_file.size) if forward else data.TOP_AT

    def one():
        pane = server.start(editor.command(test_file.name), test_file.folder)
        try:
            pane.wait(editor.ready, OPEN_TIMEOUT)
            prepare = editor.before_forward if forward else editor.before_backward
            key = prepare(pane, marker, test_file.size)
            start = time.perf_counter()
            pane.keys(key)
            pane.wait(editor.found(target, len(marker), forward), SEARCH_TIMEOUT)
            return (time.perf_counter() - start) * 1000, pane.peak_kib()
        finally:
            pane.close()

    results, note = repeat(runs, one)
    return (
        Figure(measures[0], test_file.label, editor.name, [ms for ms, _ in results], note),
        Figure(measures[1], test_file.label, editor.name, [kib / KiB_PER_MiB for _, kib in results], note),
    )


def command_figure(argv, measure, file_label, program, runs, expect=None):
    """A reference command's wall time; its output must hold expect, or is
    thrown away when nothing is expected."""

    def one():
        output = subprocess.PIPE if expect is not None else subprocess.DEVNULL
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=output, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        if expect is not None and expect not in done.stdout:
            raise WrongResult()
        return seconds * 1000

    results, note = repeat(runs, one)
    return Figure(measure, file_label, program, results, note)


class Headless:
    """build/kob-headless on an 80 x 25 grid with a key script."""

    def __init__(self, program, folder):
        self.program = program
        self.script = os.path.join(folder, "keys.txt")

    def run(self, keys, path):
        """Returns (seconds, the final dump)."""
        with open(self.script, "w") as out:
            out.write(keys)
        argv = [self.program, "--size", "80x25", "--script", self.script, "--", "-r", path]
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start, done.stdout.decode("latin-1")


def keys_per_second(headless, path, measure, label, keys, count, runs):
    """count keys through the whole editor, less the time of no keys."""

    def one():
        with_keys, _ = headless.run(keys, path)
        without, _ = headless.run("", path)
        return count / max(with_keys - without, 1e-6)

    results, note = repeat(runs, one)
    return Figure(measure, label, "kob", results, note)


def bytes_figure(editor, test_file, measure, keys, runs):
    def one():
        return ptycount.bytes_per_key(editor.command(test_file.name), test_file.folder, keys)

    results, note = repeat(runs, one)
    return Figure(measure, test_file.label, editor.name, results, note)


def scale_figure(headless, test_file, measure, runs):
    """kob's forward search through the whole editor, less the time of the
    same keys without the search. (Its memory is read in the terminal: a
    child's own maximum resident size also counts its parent's, copied at
    the fork.)"""
    marker = data.MARK_END.decode()
    found = "[%d/" % data.end_mark_at(test_file.size)

    def one():
        with_search, dump = headless.run("/" + marker + "<Enter>", test_file.path)
        without, _ = headless.run("/" + marker + "<Esc>", test_file.path)
        if found not in dump:
            raise WrongResult()
        return (with_search - without) * 1000

    results, note = repeat(runs, one)
    return Figure(measure, test_file.label, "kob", results, note)
