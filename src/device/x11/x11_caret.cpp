// The caret: a bar one cell wide and about a sixth of the cell high along
// the bottom of its cell, in the cell's text colour, blinking, and only
// while the window has the keyboard focus. It is drawn on the window over
// the cell, so taking it away copies the cell from the back pixmap. Like a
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
    return X11CaretVisible() && s.caretBlinkOn && Inside(s.caretColumn, s.caretRow) && !s.windowGone && s.drawWindow;
}

void RestartBlink() {
    x11State.caretBlinkOn = 1;
    x11State.caretToggleMs = 0;  // counted from the next update
}

void EraseBar() {
    X11State& s = x11State;
    s.caretDrawn = 0;
    if (Inside(s.caretDrawnColumn, s.caretDrawnRow))
        X11ShowBack(s.caretDrawnColumn * s.cellWidth, (s.caretDrawnRow + 1) * s.cellHeight - s.caretHeight, s.cellWidth,
                    s.caretHeight);
}

void DrawBar() {
    X11State& s = x11State;
    const int height = s.caretHeight;
    const int mode = s.caretMode >= 0 && s.caretMode < X11_MODES ? s.caretMode : 0;
    XftDrawRect(s.drawWindow, &s.colours[mode].text, s.caretColumn * s.cellWidth,
                (s.caretRow + 1) * s.cellHeight - height, static_cast<unsigned>(s.cellWidth),
                static_cast<unsigned>(height));
    s.caretDrawn = 1;
    s.caretDrawnColumn = s.caretColumn;
    s.caretDrawnRow = s.caretRow;
}

}  // namespace

void X11CaretPlace(const DeviceFrame& frame) {
    X11State& s = x11State;
    if (frame.caretColumn != s.caretColumn || frame.caretRow != s.caretRow) {
        s.caretColumn = frame.caretColumn;
        s.caretRow = frame.caretRow;
        RestartBlink();
    }
    if (frame.caretVisible && !s.caretWanted) RestartBlink();
    s.caretWanted = frame.caretVisible ? 1 : 0;
    const int inside = frame.caretColumn >= 0 && frame.caretRow >= 0 && frame.caretColumn < frame.columns &&
                       frame.caretRow < frame.rows;
    if (inside)
        s.caretMode = frame.modes[static_cast<size_t>(frame.caretRow) * static_cast<size_t>(frame.columns) +
                                  static_cast<size_t>(frame.caretColumn)];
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

// A copy from the back pixmap over the bar has taken it away.
void X11CaretForget(int x, int y, int width, int height) {
    X11State& s = x11State;
    if (!s.caretDrawn) return;
    const int barLeft = s.caretDrawnColumn * s.cellWidth;
    const int barTop = (s.caretDrawnRow + 1) * s.cellHeight - s.caretHeight;
    if (barLeft < x + width && x < barLeft + s.cellWidth && barTop < y + height && y < barTop + s.caretHeight)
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
