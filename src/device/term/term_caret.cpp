// The caret is the terminal's cursor. Hiding takes effect at once; showing
// waits for the next flush, so that the cursor appears only where the
// finished screen wants it. A terminal that cannot hide its cursor gets it
// parked in the bottom right-hand corner instead.
#include "device/device.h"
#include "term_internal.h"

namespace {

int CaretInsideGrid() {
    return termState.caretColumn >= 0 && termState.caretRow >= 0 && termState.caretColumn < getmaxx(stdscr) &&
           termState.caretRow < getmaxy(stdscr);
}

void SetCursorVisibility(int shown) {
    if (termState.caretShown == shown) return;
    termState.caretShown = shown;
    if (curs_set(shown) == ERR && !shown) termState.caretHideFails = 1;
}

}  // namespace

void device_caret(int column, int row) {
    termState.caretColumn = column;
    termState.caretRow = row;
    if (!termState.active) return;
    if (!CaretInsideGrid()) SetCursorVisibility(0);
    TermCaretPlace();
}

void device_caret_visible(int visible) {
    termState.caretWanted = visible != 0;
    if (termState.active && !visible) SetCursorVisibility(0);
}

// Keeps curses' cursor on the caret's cell, so that whatever curses sends
// next leaves the terminal's cursor there.
void TermCaretPlace() {
    const int inside = CaretInsideGrid();
    if (termState.caretHideFails && !(termState.caretWanted && inside))
        wmove(stdscr, getmaxy(stdscr) - 1, getmaxx(stdscr) - 1);
    else if (inside)
        wmove(stdscr, termState.caretRow, termState.caretColumn);
}

void TermCaretShowPending() {
    SetCursorVisibility(termState.caretWanted && CaretInsideGrid() ? 1 : 0);
}
