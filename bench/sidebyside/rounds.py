"""Interleaved rounds: each round runs every program of a group once, in an
order that rotates from round to round, so that a change of load on the
shared machine falls on all of them alike; every ratio is then taken within
a round (see table.py). The load average is read after each round."""

import subprocess
import sys

from tmuxpane import Exited, Timeout


class WrongResult(Exception):
    """The run ended, but not with what it was meant to find."""


class Sample:
    """One run's figure (the group's unit), the CPU time of the program
    while it was measured (ms; None where it cannot be read), and its peak
    memory (MiB) where the run reads it."""

    def __init__(self, value, cpu=None, memory=None):
        self.value = value
        self.cpu = cpu
        self.memory = memory
        # The whole run a figure was taken from, where the figure is a
        # difference of two runs.
        self.whole = None


class Entry:
    """A program of a group: its name in the table and one(), which runs it
    once and returns a Sample. tries limits the rounds it takes part in (a
    peer that is only shown to run past a limit is tried once)."""

    def __init__(self, name, one, tries=None):
        self.name = name
        self.one = one
        self.tries = tries


class Outcome:
    """An entry's samples, one place per round (None where it did not run),
    and why it stopped, if it did."""

    def __init__(self, rounds):
        self.samples = [None] * rounds
        self.note = None


def load_average():
    with open("/proc/loadavg") as loadavg:
        return float(loadavg.read().split()[0])


def interleave(title, entries, rounds):
    """Runs the entries in rounds; returns ({name: Outcome}, [load after
    each round]). An entry that fails (a timeout, an editor that gives up,
    a wrong result) is left out of the rounds after it, with the reason."""
    outcomes = {entry.name: Outcome(rounds) for entry in entries}
    loads = []
    for r in range(rounds):
        shift = r % len(entries)
        for entry in entries[shift:] + entries[:shift]:
            outcome = outcomes[entry.name]
            if outcome.note is not None or (entry.tries is not None and r >= entry.tries):
                continue
            try:
                outcome.samples[r] = entry.one()
            except Timeout as waited:
                outcome.note = "> %g s" % waited.args[0]
            except Exited as ended:
                outcome.note = str(ended)
            except WrongResult:
                outcome.note = "wrong result"
            except (OSError, subprocess.SubprocessError) as error:
                outcome.note = type(error).__name__
        loads.append(load_average())
        print("%s: round %d of %d, load %.2f" % (title, r + 1, rounds, loads[-1]), file=sys.stderr, flush=True)
    return outcomes, loads
