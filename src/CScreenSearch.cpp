// The search screen: the pattern as dump rows, the help block and the
// bottom row with the kind of input and the pattern's length.
#include "CScreen.h"

namespace {

const char* const searchHelp[] = {
    " SEARCH PATTERN:",
    " <left> / <right>.......switch between hexadecimal or text input",
    " <escape>...............back to dump",
    " <backspace>............delete the tail-value",
    " <enter>................find first occurrence",
    " After <enter> key was hit:",
    "        <n> searches next occurrence",
    "        <p> searches previous occurrence",
    " Just start typing the search pattern...",
    nullptr,
};

// The help block's first and last lines are headings.
DISPLAY_MODUS HelpLineMode(int line) {
    return line == 0 || searchHelp[line + 1] == nullptr ? DM_INVERSE : DM_NORMAL;
}

}  // namespace

void CScreen::DrawSearch(CStr* pattern, int kind) {
    // The pattern is no byte of the file: the inspector has no part here,
    // and the pattern takes every row above the bottom one.
    const CDumpLayout layout(GetMaxX(), GetMaxY());
    const int width = layout.GetColumns();
    const int height = layout.GetRows();
    if (width < 0 || height < 0) return;
    const int perRow = layout.GetLineSize();
    const size_t screenSize = static_cast<size_t>(layout.GetScreenSize());
    const size_t length = pattern->getsize();
    // A pattern longer than a screenful shows its tail.
    const size_t hidden = length > screenSize ? length - screenSize : 0;
    int y = 2;
    if (length > 0) {
        const char* bytes = pattern->get();
        const int last = DrawDumpRows(layout, bytes + hidden, bytes + length, 0);
        clrprintxy(0, last + 1, "~");
        clrprintxy(0, last + 2, "~");
        y = last + 2;
    } else {
        // Drawn in the dump's mode, as after a pattern, rather than in
        // whatever the bottom row left set.
        setDisplayModus(DM_NORMAL);
        clrprintxy(0, 0, "~");
        clrprintxy(0, 1, "~");
    }
    if (y + 9 < height - 1) {
        int row = y;
        for (int line = 0; searchHelp[line] != nullptr; line++, row++) {
            setDisplayModus(HelpLineMode(line));
            clrprintxy(0, row, "%s", searchHelp[line]);
        }
        setDisplayModus(DM_NORMAL);
        for (; row < height - 1; row++) clrprintxy(0, row, "~");
    } else {
        // Too short for the help: the rows below the "~" rows are blanked,
        // so that nothing of the screen before stays behind.
        setDisplayModus(DM_NORMAL);
        for (int row = length > 0 ? y + 1 : y; row < height - 1; row++) clrprintxy(0, row, "%s", "");
    }
    setDisplayModus(DM_BRIGHT);
    clrprintxy(0, height - 1, "SEARCH: Expected input %s values, [#chrs: %d]", kind ? "hexadecimal" : "text",
               static_cast<int>(length));

    // The cursor stands just after the last shown byte: in the hex part on
    // the blank before the next byte's digits. Without bytes per row nothing
    // is shown, and it stands at the start of its part.
    const int shown = static_cast<int>(length - hidden);
    int row = perRow > 0 ? shown / perRow : 0;
    const int next = perRow > 0 ? shown % perRow : 0;
    int column = kind ? layout.HexColumn(next) - 1 : layout.TextColumn(next);
    if (column <= 0) column = 1;
    if (row > height - 2) {
        row = height - 2;
        column = kind ? layout.HexColumn(perRow) - 1 : 0;
    }
    gotoxy(column, row);
}
