"""The figures of a run and the one table they are printed as: the median
of the rounds, their min-max, the CPU time's median, and the median of the
ratios to the group's reference taken round by round."""

import statistics


class Figure:
    """One program's row: values and CPU times, one place per round (None
    where that round gave none)."""

    def __init__(self, measure, file_label, program, values, cpu=None, note=None):
        self.measure = measure
        self.file_label = file_label
        self.program = program
        self.values = values
        self.cpu = cpu if cpu is not None else [None] * len(values)
        # Why some or all rounds gave no figure ("> 120 s", "Out of memory").
        self.note = note
        self.reference = None
        # The ratio is of the values, or of the CPU times where the group's
        # question is what a key costs the processor.
        self.ratio_of_cpu = False

    def present(self):
        return [v for v in self.values if v is not None]

    def median(self):
        values = self.present()
        return statistics.median(values) if values else None

    def cpu_median(self):
        values = [c for c in self.cpu if c is not None]
        return statistics.median(values) if values else None

    def ratio(self):
        """The median over the rounds of this round's figure over the
        reference's in the same round."""
        if self.reference is None:
            return None
        mine = self.cpu if self.ratio_of_cpu else self.values
        theirs = self.reference.cpu if self.ratio_of_cpu else self.reference.values
        ratios = [a / b for a, b in zip(mine, theirs) if a is not None and b]
        return statistics.median(ratios) if ratios else None


def number(value):
    if value is None:
        return "–"
    if value >= 100:
        return "{:,.0f}".format(value)
    if value >= 10:
        return "%.1f" % value
    return "%.2f" % value


def ratio_text(r):
    if r is None:
        return "–"
    return "%.2f" % r if r < 10 else "%.1f" % r if r < 100 else "%.0f" % r


def cells(figure):
    cpu = number(figure.cpu_median())
    present = figure.present()
    if not present:
        return [figure.note or "–", "–", "–", "–"]
    median = number(figure.median())
    if figure.note:
        median += " (%s)" % figure.note
    if len(present) == 1:
        spread = "one run"
    else:
        spread = "%s–%s" % (number(min(present)), number(max(present)))
    ratio = ratio_text(figure.ratio())
    if figure.ratio_of_cpu and ratio != "–":
        ratio += " (CPU)"
    return [median, spread, cpu, ratio]


def render(figures):
    header = ["measure", "file", "program", "median", "min–max", "CPU", "× ref"]
    lines = ["| " + " | ".join(header) + " |", "|---|---|---|---:|---:|---:|---:|"]
    previous = None
    for figure in figures:
        # A measure's name is given once, on its first row.
        measure = figure.measure if figure.measure != previous else ""
        previous = figure.measure
        row = [measure, figure.file_label, figure.program] + cells(figure)
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)
