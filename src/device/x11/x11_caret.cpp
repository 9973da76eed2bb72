// The caret: a bar one cell wide and about a sixth of the cell high along
// the bottom of its cell, in the cell's text colour, blinking, and only
// while the window has the keyboard focus. It is drawn over the cell, so
// taking it away draws the cell again from the record of the cells. Like a
// desktop's caret it starts its blink anew, visible, whenever it moves or is
// shown, so that it is seen at once where typing goes on.
#include "x11_internal.h"

namespace {

const long BLINK_MS = 530;  // the usual desktop rate

int Inside(int column, int row) {
    return column >= 0 && row >= 0 && column < x11State.columns && row < x11State.rows;
}

int ShouldShow() {
    const X11State& s = x11State;
    return X11CaretVisible() && s.caretBlinkOn && Inside(s.caretColumn, s.caretRow) && !s.windowGone && s.draw;
}

void RestartBlink() {
    x11State.caretBlinkOn = 1;
    x11State.caretToggleMs = 0;  // counted from the next update
}

void EraseBar() {
    X11State& s = x11State;
    s.caretDrawn = 0;
    if (Inside(s.caretDrawnColumn, s.caretDrawnRow)) X11DrawCells(s.caretDrawnColumn, s.caretDrawnRow, 1);
}

void DrawBar() {
    X11State& s = x11State;
    const size_t cell =
        static_cast<size_t>(s.caretRow) * static_cast<size_t>(s.columns) + static_cast<size_t>(s.caretColumn);
    const int height = s.caretHeight;
    XftDrawRect(s.draw, &s.colours[s.modes[cell]].text, s.caretColumn * s.cellWidth,
                (s.caretRow + 1) * s.cellHeight - height, static_cast<unsigned>(s.cellWidth),
                static_cast<unsigned>(height));
    s.caretDrawn = 1;
    s.caretDrawnColumn = s.caretColumn;
    s.caretDrawnRow = s.caretRow;
}

}  // namespace

void device_caret(int column, int row) {
    X11State& s = x11State;
    if (column == s.caretColumn && row == s.caretRow) return;
    s.caretColumn = column;
    s.caretRow = row;
    RestartBlink();
}

void device_caret_visible(int visible) {
    X11State& s = x11State;
    if (visible && !s.caretWanted) RestartBlink();
    s.caretWanted = visible ? 1 : 0;
}

int X11CaretVisible() {
    return x11State.caretWanted && x11State.focused;
}

void X11CaretFocus(int focused) {
    X11State& s = x11State;
    if (focused && !s.focused) RestartBlink();
    s.focused = focused ? 1 : 0;
}

// Brings the screen in line with where the caret should be seen.
void X11CaretUpdate() {
    X11State& s = x11State;
    if (s.caretToggleMs == 0) s.caretToggleMs = X11NowMs() + BLINK_MS;
    const int show = ShouldShow();
    if (s.caretDrawn && (!show || s.caretDrawnColumn != s.caretColumn || s.caretDrawnRow != s.caretRow)) EraseBar();
    if (show && !s.caretDrawn) DrawBar();
}

// Cells drawn over the bar have taken it away.
void X11CaretForget(int column, int row, int count) {
    X11State& s = x11State;
    if (s.caretDrawn && s.caretDrawnRow == row && s.caretDrawnColumn >= column && s.caretDrawnColumn < column + count)
        s.caretDrawn = 0;
}

// How long an event wait may sleep before the blink is due; -1 for ever.
int X11CaretTimeoutMs() {
    const X11State& s = x11State;
    if (!X11CaretVisible() || !Inside(s.caretColumn, s.caretRow) || s.windowGone) return -1;
    if (s.caretToggleMs == 0) return 0;
    const long left = s.caretToggleMs - X11NowMs();
    return left <= 0 ? 0 : static_cast<int>(left);
}

void X11CaretTick() {
    X11State& s = x11State;
    if (!X11CaretVisible()) return;
    const long now = X11NowMs();
    if (s.caretToggleMs != 0 && now < s.caretToggleMs) return;
    if (s.caretToggleMs != 0) s.caretBlinkOn = !s.caretBlinkOn;
    s.caretToggleMs = now + BLINK_MS;
    X11CaretUpdate();
    XFlush(s.display);
}
