// The text grid's contract, written once for every device: the output
// position, the cutting of text into grid-wide pieces, and the event
// handling that turns device events into the editor's key codes. The cells
// themselves, their clipping and the flush are the grid's (src/grid/).
#include <cstring>

#include "device/device.h"
#include "grid/grid.h"
#include "kob.h"

namespace {

// A Backspace press is followed by the character 8, as a window system
// queues a key press's character behind it. Held here until taken.
int nQueuedChar = 0;

int KeyOfVirtualKey(int vk) {
    switch (vk) {
    case DEV_VK_PRIOR:
        return KEY_PAGEUP;
    case DEV_VK_NEXT:
        return KEY_PAGEDOWN;
    case DEV_VK_UP:
        return KEY_UP;
    case DEV_VK_DOWN:
        return KEY_DOWN;
    case DEV_VK_LEFT:
        return KEY_LEFT;
    case DEV_VK_RIGHT:
        return KEY_RIGHT;
    case DEV_VK_HOME:
        return KEY_HOME;
    case DEV_VK_END:
        return KEY_END;
    case DEV_VK_BACK:
        return KEY_BACKSPACE;
    default:
        return 0;
    }
}

int TakeQueuedEvent(DeviceEvent* event) {
    if (nQueuedChar == 0) return 0;
    event->kind = DEV_CHAR;
    event->code = nQueuedChar;
    nQueuedChar = 0;
    return 1;
}

}  // namespace

// The one handler for the events of both waits, GetKey's and the search's
// DoEvents: a paint redraws, focus shows or hides the caret, a close ends the
// editor, and keys become the key code in win_kbd.
void MainWndProc(const DeviceEvent& event) {
    switch (event.kind) {
    case DEV_PAINT:
        if (SW_SCREENREADY) kob.DrawScreen(SCREEN_CURRENT);
        break;
    case DEV_FOCUS_IN:
        kob.SetFocus(1);
        break;
    case DEV_FOCUS_OUT:
        kob.SetFocus(0);
        break;
    case DEV_DESTROYED:
        kob.SetQuit();
        break;
    case DEV_KEYPRESS: {
        const int key = KeyOfVirtualKey(event.code);
        if (key != 0) win_kbd = key;
        if (event.code == DEV_VK_BACK) nQueuedChar = 8;
        break;
    }
    case DEV_CHAR:
        win_kbd = event.code;
        break;
    default:
        break;
    }
}

int ioLowLevel::GetKey() {
    win_kbd = 0;
    for (;;) {
        DeviceEvent event = {DEV_NONE, 0};
        if (!TakeQueuedEvent(&event)) {
            GridFlush();
            device_wait_event(&event);
        }
        MainWndProc(event);
        if (event.kind == DEV_DESTROYED) return 0;
        if (win_kbd == 10 || win_kbd == 13) win_kbd = KEY_ENTER;
        if (win_kbd == 27) win_kbd = KEY_ESCAPE;
        if (win_kbd != 0) return win_kbd;
    }
}

int ioLowLevel::DoEvents() {
    DeviceEvent event = {DEV_NONE, 0};
    if (!TakeQueuedEvent(&event) && !device_poll_event(&event)) return 0;
    MainWndProc(event);
    // A repaint while a search runs is seen at once, not at its next
    // progress line.
    GridFlush();
    return 1;
}

int CUserInput::GetInput() {
    return GetKey();
}

// The device is opened by InitScreen, which the editor calls once it has
// read its options: a run that only prints its version never takes over a
// terminal or opens a window.
uiLowLevel::uiLowLevel() : nDisplayModus(DM_NORMAL), nPosX(0), nPosY(0) {}

uiLowLevel::~uiLowLevel() {}

void uiLowLevel::InitScreen() {
    device_open();
    cursor_on(1);
}

int uiLowLevel::UsageGoesOnScreen() {
    return device_usage_on_screen();
}

// Devices batch their output; the end of a batch is where it is shown.
void uiLowLevel::commit() {
    GridFlush();
}

// Every screen pads its lines to the full width, so there is nothing to clear.
void uiLowLevel::clrscr() {}
void uiLowLevel::clrln() {}

int uiLowLevel::GetMaxX() {
    return device_columns();
}

int uiLowLevel::GetMaxY() {
    if (nPane < 0) return device_rows();
    const CComparePlace place = PlaceOf(nPane);
    return place.bothShown ? place.dumpRows + place.inspectorRows + 1 : device_rows();
}

CComparePlace uiLowLevel::PlaceOf(int which) {
    return ComparePlaceOf(device_columns(), device_rows(), which, bInspector);
}

int uiLowLevel::GetGridRows() {
    return device_rows();
}

void uiLowLevel::SetPane(int which, int ownStatus) {
    nPane = which;
    bPaneOwnStatus = ownStatus;
}

// A pane's rows on the grid: its dump rows where the place puts them, then
// the inspector's rows where they stand, its last row on the bottom row (or
// on its own status row), nothing below.
int uiLowLevel::PhysicalRow(int y) {
    if (nPane < 0) return y;
    const int rows = device_rows();
    const CComparePlace place = PlaceOf(nPane);
    if (!place.bothShown) return y;
    const int last = place.dumpRows + place.inspectorRows;
    if (y < 0 || y > last) return rows;
    if (y < place.dumpRows) return place.firstRow + y;
    if (y < last) return place.inspectorRow + y - place.dumpRows;
    return bPaneOwnStatus ? place.statusRow : rows - 1;
}

void uiLowLevel::cursor_on(int flag) {
    GridShowCaret(SW_GOTFOCUS != 0 && flag != 0 ? 1 : 0);
}

// The screen comes back through a paint event, as after a resize.
void uiLowLevel::suspend() {
    device_suspend();
}

void uiLowLevel::gotoxy(int x, int y) {
    nPosX = x;
    nPosY = y;
    GridPlaceCaret(x, PhysicalRow(y));
}

void uiLowLevel::setDisplayModus(DISPLAY_MODUS mode) {
    nDisplayModus = mode;
}

void uiLowLevel::drawRun(int x, int y, const char* bytes, int count) {
    GridDraw(x, PhysicalRow(y), reinterpret_cast<const unsigned char*>(bytes), count, static_cast<int>(nDisplayModus));
}

void uiLowLevel::printchar(char c) {
    drawRun(nPosX, nPosY, &c, 1);
    gotoxy(nPosX + 1, nPosY);
}

// Text is cut into pieces one grid width long, counted from the start of
// the text rather than from the current column; each full piece continues
// at column 0 of the next row. Nothing is drawn below the last row, and the
// position then stays at the start of the piece that did not fit.
void uiLowLevel::print(const char* text) {
    const int columns = GetMaxX();
    const int rows = GetMaxY();
    const size_t width = columns > 0 ? static_cast<size_t>(columns) : 0;
    int column = nPosX;
    int row = nPosY;
    size_t left = std::strlen(text);
    while (left != 0) {
        size_t piece = left < width ? left : width;
        drawRun(column, row, text, static_cast<int>(piece));
        text += piece;
        if (piece == width) {
            row++;
            column = 0;
            piece = 0;
        }
        if (row < 0 || row >= rows) break;
        gotoxy(column + static_cast<int>(piece), row);
        left = std::strlen(text);
    }
}

void uiLowLevel::printxy(int x, int y, const char* text) {
    gotoxy(x, y);
    print(text);
}

// The bound is the count itself, so a clamped character lands just outside
// the grid and is not seen.
void uiLowLevel::printcharxy(int x, int y, char c) {
    if (x > GetMaxX()) x = GetMaxX();
    if (y > GetMaxY()) y = GetMaxY();
    gotoxy(x, y);
    printchar(c);
}

char uiLowLevel::GetDisplayChar(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return (b >= 32 && b <= 93) || (b >= 95 && b <= 125) ? c : '.';
}
