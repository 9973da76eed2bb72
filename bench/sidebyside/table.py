"""The figures of a run and the one table they are printed as: median,
min-max and the ratio to the reference figure (kob's own, as a rule)."""

import statistics


class Figure:
    def __init__(self, measure, file_label, program, samples, note=None):
        self.measure = measure
        self.file_label = file_label
        self.program = program
        self.samples = samples
        # Why some or all runs gave no figure ("timeout", "Out of memory").
        self.note = note
        self.reference = None

    def median(self):
        return statistics.median(self.samples) if self.samples else None


def number(value):
    if value is None:
        return "–"
    if value >= 100:
        return "{:,.0f}".format(value)
    if value >= 10:
        return "%.1f" % value
    return "%.2f" % value


def ratio(figure):
    reference = figure.reference.median() if figure.reference else None
    value = figure.median()
    if value is None or not reference:
        return "–"
    r = value / reference
    return "%.2f" % r if r < 10 else "%.1f" % r if r < 100 else "%.0f" % r


def cells(figure):
    if not figure.samples:
        return [figure.note or "–", "–", "–"]
    median = number(figure.median())
    if figure.note:
        median += " (%s)" % figure.note
    spread = "%s–%s" % (number(min(figure.samples)), number(max(figure.samples)))
    return [median, spread, ratio(figure)]


def render(figures):
    header = ["measure", "file", "program", "median", "min–max", "× kob"]
    lines = ["| " + " | ".join(header) + " |", "|---|---|---|---:|---:|---:|"]
    previous = None
    for figure in figures:
        # A measure's name is given once, on its first row.
        measure = figure.measure if figure.measure != previous else ""
        previous = figure.measure
        row = [measure, figure.file_label, figure.program] + cells(figure)
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)
