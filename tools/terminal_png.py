"""Renders what a tmux pane showed (capture-pane -e: text with SGR colour
sequences) as a PNG picture of the terminal, cell by cell, in a monospace
font, with the cursor as an underline.

    python3 tools/terminal_png.py --cursor X,Y --size WxH OUT.png < capture
"""

import argparse
import re
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
FONT_PIXELS = 16
MARGIN = 10
DEFAULT_FG = (204, 204, 204)
DEFAULT_BG = (0, 0, 0)
CURSOR_PIXELS = 2

# The 16 colours as xterm shows them, then its 6 x 6 x 6 cube and 24 greys.
BASE16 = [
    (0, 0, 0),
    (205, 0, 0),
    (0, 205, 0),
    (205, 205, 0),
    (0, 0, 238),
    (205, 0, 205),
    (0, 205, 205),
    (229, 229, 229),
    (127, 127, 127),
    (255, 0, 0),
    (0, 255, 0),
    (255, 255, 0),
    (92, 92, 255),
    (255, 0, 255),
    (0, 255, 255),
    (255, 255, 255),
]


def palette(index):
    if index < 16:
        return BASE16[index]
    if index < 232:
        index -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return (levels[index // 36], levels[index // 6 % 6], levels[index % 6])
    grey = 8 + (index - 232) * 10
    return (grey, grey, grey)


class Style:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.reverse = False

    def colours(self):
        fg = self.fg or DEFAULT_FG
        bg = self.bg or DEFAULT_BG
        return (bg, fg) if self.reverse else (fg, bg)

    def apply(self, params):
        """One SGR sequence's parameters."""
        codes = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code in (38, 48) and i + 1 < len(codes):
                colour, used = extended_colour(codes[i + 1 :])
                if code == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += 1 + used
                continue
            self.simple(code)
            i += 1

    def simple(self, code):
        if code == 0:
            self.reset()
        elif code == 1:
            self.bold = True
        elif code == 22:
            self.bold = False
        elif code == 7:
            self.reverse = True
        elif code == 27:
            self.reverse = False
        elif 30 <= code <= 37:
            self.fg = BASE16[code - 30]
        elif 90 <= code <= 97:
            self.fg = BASE16[code - 90 + 8]
        elif code == 39:
            self.fg = None
        elif 40 <= code <= 47:
            self.bg = BASE16[code - 40]
        elif 100 <= code <= 107:
            self.bg = BASE16[code - 100 + 8]
        elif code == 49:
            self.bg = None


def extended_colour(rest):
    """38;5;N or 38;2;R;G;B after the 38 (or 48): the colour and the count of
    parameters it took."""
    if rest[0] == 5 and len(rest) >= 2:
        return palette(rest[1] % 256), 2
    if rest[0] == 2 and len(rest) >= 4:
        return (rest[1] % 256, rest[2] % 256, rest[3] % 256), 4
    return None, 1


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(lines, columns, rows):
    """Each row's cells as (character, fg, bg, bold); missing cells blank."""
    grid = []
    style = Style()
    for line in lines[:rows]:
        row = []
        position = 0
        for match in SGR.finditer(line):
            row += [(c,) + style.colours() + (style.bold,) for c in line[position : match.start()]]
            style.apply(match.group(1))
            position = match.end()
        row += [(c,) + style.colours() + (style.bold,) for c in line[position:]]
        # tmux leaves out the blanks at a row's end: they show the default.
        row += [(" ", DEFAULT_FG, DEFAULT_BG, False)] * (columns - len(row))
        grid.append(row[:columns])
    while len(grid) < rows:
        grid.append([(" ", DEFAULT_FG, DEFAULT_BG, False)] * columns)
    return grid


def render(grid, cursor, out):
    regular = ImageFont.truetype(FONT, FONT_PIXELS)
    bold = ImageFont.truetype(FONT_BOLD, FONT_PIXELS)
    ascent, descent = regular.getmetrics()
    width = round(regular.getlength("M"))
    height = ascent + descent
    columns, rows = len(grid[0]), len(grid)
    image = Image.new("RGB", (columns * width + 2 * MARGIN, rows * height + 2 * MARGIN), DEFAULT_BG)
    draw = ImageDraw.Draw(image)
    for y, row in enumerate(grid):
        for x, (char, fg, bg, is_bold) in enumerate(row):
            left, top = MARGIN + x * width, MARGIN + y * height
            draw.rectangle([left, top, left + width - 1, top + height - 1], fill=bg)
            if char != " ":
                draw.text((left, top), char, font=bold if is_bold else regular, fill=fg)
    if cursor is not None:
        x, y = cursor
        if 0 <= x < columns and 0 <= y < rows:
            fg = grid[y][x][1]
            left, bottom = MARGIN + x * width, MARGIN + (y + 1) * height - 1
            draw.rectangle([left, bottom - CURSOR_PIXELS + 1, left + width - 1, bottom], fill=fg)
    image.save(out, "PNG", optimize=True)


def pair(text, separator):
    a, b = text.split(separator)
    return int(a), int(b)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cursor", help="X,Y of the cursor cell, from 0")
    parser.add_argument("--size", default="80x25", help="columns x rows")
    parser.add_argument("out")
    args = parser.parse_args()
    columns, rows = pair(args.size, "x")
    cursor = pair(args.cursor, ",") if args.cursor else None
    lines = sys.stdin.read().split("\n")
    render(cells(lines, columns, rows), cursor, args.out)


if __name__ == "__main__":
    main()
