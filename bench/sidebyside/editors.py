"""How each editor is started, how its first full screen looks, and how a
user finds a text in it with its own keys: everything the figures need to
know of one editor, and nothing of how they are measured."""

import re


def bottom(rows):
    return rows[-1] if rows else ""


def anywhere(rows, text):
    return any(text in row for row in rows)


class Editor:
    """What the editors have in common: the cursor lands on a match's first
    byte."""

    def found(self, address, length, forward):
        return self.at(address)


class Kob(Editor):
    name = "kob"

    def __init__(self, program):
        self.program = program

    def command(self, name):
        return [self.program, "-r", name]

    def ready(self, rows):
        return rows[0].strip() != "" and re.search(r"\[0/\d+\]", bottom(rows)) is not None

    def at(self, address):
        return lambda rows: "[%d/" % address in bottom(rows)

    # The search screen starts in text entry and shows the pattern's text on
    # its first row.
    def type_pattern(self, pane, marker):
        pane.keys("/")
        pane.text(marker)
        pane.wait(lambda rows: marker in rows[0], 10)

    def before_forward(self, pane, marker, size):
        self.type_pattern(pane, marker)
        return "Enter"

    # Addresses are decimal. Escape leaves the search screen with the
    # pattern kept, and 'p' searches backwards from the byte before the
    # cursor.
    def before_backward(self, pane, marker, size):
        pane.text(":%d" % (size - 1))
        pane.keys("Enter")
        pane.wait(self.at(size - 1), 10)
        self.type_pattern(pane, marker)
        pane.keys("Escape")
        pane.wait(self.at(size - 1), 10)
        return "p"

    page_key = "knp"
    move_keys = ("kcuf1", "kcub1")
    down_key = "kcud1"

    # Compare mode: both status lines show the cursor's address, the
    # second one on the bottom row, where the first screen's [0/ is.
    def compare_command(self, first, second):
        return [self.program, "-r", first, second]

    next_difference_key = "]"

    def difference_shown(self, address):
        return lambda rows: anywhere(rows, "[%d/" % address)

    def before_previous_difference(self, pane, size):
        pane.text(":%d" % (size - 1))
        pane.keys("Enter")
        pane.wait(self.at(size - 1), 10)
        return "["


class Hexedit(Editor):
    name = "hexedit"

    def command(self, name):
        return ["hexedit", name]

    def ready(self, rows):
        return rows[0].startswith("00000000") and re.search(r"--0x0/0x[0-9A-F]+--", bottom(rows)) is not None

    def at(self, address):
        return lambda rows: "--0x%X/" % address in bottom(rows)

    # Tab moves to the text side, where the search prompt takes text.
    def type_pattern(self, pane, marker, search_key):
        pane.keys("Tab", search_key)
        pane.wait(lambda rows: anywhere(rows, "Ascii string to search:"), 10)
        pane.text(marker)
        pane.wait(lambda rows: anywhere(rows, "search: " + marker), 10)

    def before_forward(self, pane, marker, size):
        self.type_pattern(pane, marker, "C-s")
        return "Enter"

    def before_backward(self, pane, marker, size):
        pane.keys(">")  # the end of the file
        pane.wait(self.at(size), 10)
        self.type_pattern(pane, marker, "C-r")
        return "Enter"

    # A match found backwards leaves the cursor on its last byte.
    def found(self, address, length, forward):
        return self.at(address if forward else address + length - 1)

    page_key = "knp"
    move_keys = ("kcuf1", "kcub1")
    down_key = "kcud1"


class Bvi(Editor):
    name = "bvi"

    # Without -R: its read-only mark makes the status line too long for an
    # 80-column terminal, and it then waits for a key before the first screen.
    def command(self, name):
        return ["bvi", name]

    def ready(self, rows):
        return rows[0].startswith("00000000") and "bytes" in bottom(rows)

    def at(self, address):
        return lambda rows: "%08X " % address in bottom(rows)

    def type_pattern(self, pane, command):
        pane.text(command)
        pane.wait(lambda rows: bottom(rows).startswith(command), 10)

    def before_forward(self, pane, marker, size):
        self.type_pattern(pane, "/" + marker)
        return "Enter"

    def before_backward(self, pane, marker, size):
        pane.keys("G")  # the last byte
        pane.wait(self.at(size - 1), 10)
        self.type_pattern(pane, "?" + marker)
        return "Enter"

    # Control-F is the page forward key its manual gives.
    page_key = "\x06"
    move_keys = ("kcuf1", "kcub1")
    down_key = "kcud1"


class Vbindiff:
    """The terminal's compare tool: two dumps, each under its file's name,
    with the address of each row (hexadecimal, 5 and 4 digits) at its
    start. It has a key for the next difference and none for the one
    before."""

    name = "vbindiff"

    def compare_command(self, first, second):
        return ["vbindiff", first, second]

    def ready(self, rows):
        return len(rows) > 1 and rows[1].startswith("00000 0000:")

    # Rows of 16 bytes from address 0: the difference shows on the row of
    # its address rounded down to 16.
    def difference_shown(self, address):
        row = address - address % 16
        start = "%05X %04X:" % (row >> 16, row & 0xFFFF)
        return lambda rows: any(r.startswith(start) for r in rows)

    next_difference_key = "Enter"


def peers():
    return [Hexedit(), Bvi()]
