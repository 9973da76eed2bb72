// What the terminal is sent. The editor's cells come with each frame, from
// the grid; kept here is only what the terminal shows, so that a flush can
// send only the cells that differ from it (all of them once it is
// forgotten, after a resize or a suspend). A flush sends them in
// one write: grouped by display mode, so that the attributes change as
// seldom as the screen allows and only when they do change, with the
// cheapest cursor motion between them, and the caret's place and
// visibility last. Curses clears the screen once at start; from then on
// only this file writes cells. The attributes stay set between flushes:
// nothing else changes them until the terminal is given back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/device.h"
#include "term_internal.h"
#include "term_render.h"
#include <term.h>
// term.h names the capability `columns` with a macro, which would stand for
// the frame's field of that name.
#undef columns

namespace {

const int kUnknown = -1;
const size_t kNoWay = static_cast<size_t>(-1);
const int kLongestReprint = 8;  // cells written again rather than moved over

// The terminal's motions and switches, read once.
struct Motions {
    int prepared;
    const char* address;   // cup
    const char* toColumn;  // hpa
    const char* rightBy;   // cuf
    const char* leftBy;    // cub
    const char* upBy;      // cuu
    const char* downBy;    // cud
    const char* toRow;     // vpa
    int addressRowOnly;    // cup to a row's first cell may leave out the column (ECMA-48 "\033[rowH")
    TermBytes home;
    TermBytes carriageReturn;
    TermBytes down;
    TermBytes up;
    TermBytes left;
    TermBytes hide;
    TermBytes show;
    TermBytes reset;
    TermBytes resetColours;
    TermBytes insert;         // one blank inserted at the cursor
    size_t shortestNumbered;  // the shortest motion that carries a number
    const char* region;       // csr
    TermBytes forward;        // ind: up by one at the region's bottom
    TermBytes reverse;        // ri: down by one at its top
    const char* forwardBy;    // indn
    const char* reverseBy;    // rin
    TermBytes deleteLine;     // dl1
    TermBytes insertLine;     // il1
    const char* deleteLines;  // dl
    const char* insertLines;  // il
    int movesKeepAttributes;  // msgr
    int cornerScrolls;        // writing the last cell of the last row scrolls
};

// The drawn cells are the frame's, known only while it is presented.
struct Grid {
    int width;
    int height;
    const unsigned char* drawnText;
    const unsigned char* drawnModes;
    TermCell* shown;
    int cursorRow;
    int cursorColumn;
    int look;  // the display mode whose attributes are set, or kUnknown
};

Motions motions;
Grid grid = {0, 0, nullptr, nullptr, nullptr, kUnknown, kUnknown, kUnknown};

// A terminal whose cursor address is ECMA-48's CUP ("\033[row;columnH")
// takes a missing column as the first, which saves three bytes at the start
// of a row (the scroll's rows, the status line). Only an address that
// expands to exactly that form is shortened: padding or another form keeps
// the whole address.
int AddressLeavesOutTheColumn() {
    const char* address = TermCapability("cup");
    if (address == nullptr) return 0;
    const int rows[] = {0, 8, 23, 99};
    for (int row : rows) {
        char expected[32];
        const int length = std::snprintf(expected, sizeof expected, "\033[%d;1H", row + 1);
        const TermBytes bytes = TermParameterised(address, row, 0);
        if (bytes.length != static_cast<size_t>(length) || std::memcmp(bytes.text, expected, bytes.length) != 0)
            return 0;
    }
    return 1;
}

TermBytes AddressOfRow(int row) {
    if (!motions.addressRowOnly) return TermParameterised(motions.address, row, 0);
    TermBytes bytes = {};
    bytes.length = static_cast<size_t>(std::snprintf(bytes.text, sizeof bytes.text, "\033[%dH", row + 1));
    return bytes;
}

void Prepare() {
    if (motions.prepared) return;
    motions.prepared = 1;
    motions.address = TermCapability("cup");
    motions.toColumn = TermCapability("hpa");
    motions.rightBy = TermCapability("cuf");
    motions.leftBy = TermCapability("cub");
    motions.home = TermExpanded(TermCapability("home"));
    motions.carriageReturn = TermExpanded(TermCapability("cr"));
    motions.down = TermExpanded(TermCapability("cud1"));
    motions.up = TermExpanded(TermCapability("cuu1"));
    motions.upBy = TermCapability("cuu");
    motions.downBy = TermCapability("cud");
    motions.toRow = TermCapability("vpa");
    motions.addressRowOnly = AddressLeavesOutTheColumn();
    motions.left = TermExpanded(TermCapability("cub1"));
    motions.hide = TermExpanded(TermCapability("civis"));
    motions.show = TermExpanded(TermCapability("cnorm"));
    motions.reset = TermExpanded(TermCapability("sgr0"));
    motions.resetColours = TermExpanded(TermCapability("op"));
    const char* insertOne = TermCapability("ich1");
    motions.insert = insertOne != nullptr ? TermExpanded(insertOne) : TermParameterised(TermCapability("ich"), 1);
    motions.shortestNumbered = kNoWay;
    const TermBytes shortest[] = {TermParameterised(motions.address, 0, 0), TermParameterised(motions.toColumn, 0),
                                  TermParameterised(motions.rightBy, 1),    TermParameterised(motions.leftBy, 1),
                                  TermParameterised(motions.upBy, 1),       TermParameterised(motions.downBy, 1),
                                  TermParameterised(motions.toRow, 0)};
    for (const TermBytes& motion : shortest)
        if (motion.length > 0 && motion.length < motions.shortestNumbered) motions.shortestNumbered = motion.length;
    motions.region = TermCapability("csr");
    motions.forward = TermExpanded(TermCapability("ind"));
    motions.reverse = TermExpanded(TermCapability("ri"));
    motions.forwardBy = TermCapability("indn");
    motions.reverseBy = TermCapability("rin");
    motions.deleteLine = TermExpanded(TermCapability("dl1"));
    motions.insertLine = TermExpanded(TermCapability("il1"));
    motions.deleteLines = TermCapability("dl");
    motions.insertLines = TermCapability("il");
    motions.movesKeepAttributes = tigetflag("msgr") > 0;
    motions.cornerScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    TermAttributesPrepare(motions.reset);
}

// ---- the cells -----------------------------------------------------------

size_t CellIndex(int row, int column) {
    return static_cast<size_t>(row) * static_cast<size_t>(grid.width) + static_cast<size_t>(column);
}

void ForgetShown() {
    const size_t count = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
    for (size_t i = 0; i < count; i++) grid.shown[i].mode = TERM_UNKNOWN;
    grid.cursorRow = kUnknown;
    grid.cursorColumn = kUnknown;
}

TermCell Drawn(size_t index) {
    return TermCell{grid.drawnText[index], grid.drawnModes[index]};
}

// Follows the frame's size. The terminal's cells are unknown after a change
// (a terminal rearranges or clears them), and so they are sent again.
int FitToFrame(const DeviceFrame& frame) {
    if (frame.columns == grid.width && frame.rows == grid.height && grid.shown != nullptr) return 1;
    const size_t count = static_cast<size_t>(frame.columns) * static_cast<size_t>(frame.rows);
    TermCell* shown = static_cast<TermCell*>(std::malloc(count * sizeof(TermCell) + 1));
    if (shown == nullptr) return 0;
    std::free(grid.shown);
    grid.shown = shown;
    grid.width = frame.columns;
    grid.height = frame.rows;
    ForgetShown();
    return 1;
}

int Differs(size_t index) {
    return grid.drawnModes[index] != grid.shown[index].mode || grid.drawnText[index] != grid.shown[index].byte;
}

void SetLook(int mode) {
    if (grid.look == mode) return;
    TermOutputAppend(TermAttributeChange(grid.look, mode));
    grid.look = mode;
}

// Writes a cell at the cursor in the look already set.
void PutCell(int row, int column) {
    const size_t index = CellIndex(row, column);
    const TermPicture& picture = termState.pictures[grid.drawnText[index]];
    TermOutputAppend(reinterpret_cast<const char*>(picture.bytes), picture.length);
    grid.shown[index] = Drawn(index);
    grid.cursorColumn++;
    // At the right edge the terminal either waits to wrap or has wrapped.
    if (grid.cursorColumn >= grid.width) grid.cursorRow = grid.cursorColumn = kUnknown;
}

// ---- cursor motion -------------------------------------------------------

// One way of getting to a cell: bytes to send, then the cells from `from`
// up to `to` written again in the look that is set.
struct Step {
    TermBytes bytes;
    int from;
    int to;
    size_t cost;
};

size_t ReprintCost(int row, int from, int to) {
    if (to - from > kLongestReprint || grid.look == kUnknown || grid.drawnText == nullptr) return kNoWay;
    size_t cost = 0;
    for (int column = from; column < to; column++) {
        const TermCell cell = Drawn(CellIndex(row, column));
        if (cell.mode != grid.look) return kNoWay;
        cost += termState.pictures[cell.byte].length;
    }
    return cost;
}

void Consider(Step* best, const TermBytes& bytes, int row, int from, int to) {
    const size_t reprint = from == to ? 0 : ReprintCost(row, from, to);
    if (reprint == kNoWay) return;
    const size_t cost = bytes.length + reprint;
    if (cost < best->cost) *best = Step{bytes, from, to, cost};
}

// Motions with one number are sent again and again with the same few
// numbers; they are worked out once each.
struct CachedMotion {
    char text[15];
    unsigned char length;  // 0: not worked out yet
};
enum { MOTION_RIGHT, MOTION_LEFT, MOTION_COLUMN, MOTION_UP, MOTION_DOWN, MOTION_ROW, MOTION_KINDS };
enum { MOTION_CACHE = 512 };
CachedMotion motionCache[MOTION_KINDS][MOTION_CACHE];

TermBytes Motion(int kind, const char* capability, int value) {
    if (value < 0 || value >= MOTION_CACHE) return TermParameterised(capability, value);
    CachedMotion& cached = motionCache[kind][value];
    TermBytes bytes = {};
    if (cached.length == 0) {
        bytes = TermParameterised(capability, value);
        if (bytes.length > 0 && bytes.length <= sizeof cached.text) {
            std::memcpy(cached.text, bytes.text, bytes.length);
            cached.length = static_cast<unsigned char>(bytes.length);
        }
        return bytes;
    }
    std::memcpy(bytes.text, cached.text, cached.length);
    bytes.length = cached.length;
    return bytes;
}

// The ways along a row from one column to another, after `lead`: writing
// the cells between again, backspaces, or (when asked for, as they cost
// more to work out) a motion with a number.
void ConsiderAlongRow(Step* best, const TermBytes& lead, int row, int from, int to, int numbered) {
    if (from == to) {
        Consider(best, lead, row, to, to);
        return;
    }
    if (to > from) Consider(best, lead, row, from, to);
    if (to < from && motions.left.length > 0 && from - to <= 4) {
        TermBytes left = lead;
        for (int i = 0; i < from - to; i++) TermBytesAdd(&left, motions.left);
        Consider(best, left, row, to, to);
    }
    if (!numbered) return;
    const char* by = to > from ? motions.rightBy : motions.leftBy;
    if (by != nullptr) {
        TermBytes relative = lead;
        TermBytesAdd(&relative, Motion(to > from ? MOTION_RIGHT : MOTION_LEFT, by, to > from ? to - from : from - to));
        Consider(best, relative, row, to, to);
    }
    if (motions.toColumn != nullptr) {
        TermBytes column = lead;
        TermBytesAdd(&column, Motion(MOTION_COLUMN, motions.toColumn, to));
        Consider(best, column, row, to, to);
    }
}

// The ways from the cursor's row to another in the same column: a few
// single steps, or (when asked for) a motion with a number, by rows or to
// the row. Empty where there are none.
void ConsiderRowChange(Step* best, int row, int column, int numbered) {
    const int by = row - grid.cursorRow;
    const int count = by > 0 ? by : -by;
    const TermBytes& one = by > 0 ? motions.down : motions.up;
    TermBytes leads[3] = {};
    int ways = 0;
    if (one.length > 0 && count <= 2) {
        for (int i = 0; i < count; i++) TermBytesAdd(&leads[ways], one);
        ways++;
    }
    if (numbered) {
        const char* rowsBy = by > 0 ? motions.downBy : motions.upBy;
        if (rowsBy != nullptr) leads[ways++] = Motion(by > 0 ? MOTION_DOWN : MOTION_UP, rowsBy, count);
        if (motions.toRow != nullptr) leads[ways++] = Motion(MOTION_ROW, motions.toRow, row);
    }
    for (int way = 0; way < ways; way++) {
        if (leads[way].length == 0) continue;
        ConsiderAlongRow(best, leads[way], row, grid.cursorColumn, column, numbered);
        if (motions.carriageReturn.length == 0) continue;
        TermBytes fromStart = motions.carriageReturn;
        TermBytesAdd(&fromStart, leads[way]);
        ConsiderAlongRow(best, fromStart, row, 0, column, numbered);
    }
}

// Along the cursor's row, or from the start of it or of the next one, or
// from the cursor's column or a row's start on another row.
void ConsiderFromCursor(Step* best, int row, int column, int numbered) {
    if (grid.cursorRow == kUnknown || grid.cursorColumn == kUnknown) return;
    if (row == grid.cursorRow) ConsiderAlongRow(best, TermBytes{}, row, grid.cursorColumn, column, numbered);
    if (row != grid.cursorRow) ConsiderRowChange(best, row, column, numbered);
    if (motions.carriageReturn.length == 0) return;
    if (row == grid.cursorRow) ConsiderAlongRow(best, motions.carriageReturn, row, 0, column, numbered);
}

void MoveTo(int row, int column) {
    if (grid.cursorRow == row && grid.cursorColumn == column) return;
    // Some terminals draw the attributes along when the cursor moves.
    if (!motions.movesKeepAttributes && grid.look != kUnknown) {
        TermOutputAppend(motions.reset);
        grid.look = kUnknown;
    }
    Step best = {TermBytes{}, column, column, kNoWay};
    if (row == 0 && column == 0 && motions.home.length > 0) Consider(&best, motions.home, row, 0, 0);
    ConsiderFromCursor(&best, row, column, 0);
    if (best.cost > motions.shortestNumbered) {
        ConsiderFromCursor(&best, row, column, 1);
        if (motions.address != nullptr)
            Consider(&best, column == 0 ? AddressOfRow(row) : TermParameterised(motions.address, row, column), row,
                     column, column);
    }
    if (best.cost == kNoWay) return;  // the terminal cannot address its cursor
    TermOutputAppend(best.bytes);
    grid.cursorRow = row;
    grid.cursorColumn = best.from;
    for (int at = best.from; at < best.to; at++) PutCell(row, at);
    grid.cursorRow = row;
    grid.cursorColumn = column;
}

// ---- rows that move ------------------------------------------------------

// A frame's move (the dump scrolled by whole rows) is shown as the
// terminal's own scroll: by index or reverse index inside a scroll region,
// or by deleting the rows that leave and inserting as many where the new
// ones come in, which puts the rows below back in place; whichever is
// shorter. A terminal that can do neither has the rows drawn again. The rows brought
// in show nothing known, and the comparison that follows draws them.

// `count` times one capability, or once the one that takes a number.
int SendRepeated(const TermBytes& one, const char* numbered, int count) {
    if (numbered != nullptr && (count > 1 || one.length == 0)) {
        const TermBytes bytes = TermParameterised(numbered, count);
        if (bytes.length == 0) return 0;
        TermOutputAppend(bytes);
        return 1;
    }
    if (one.length == 0) return 0;
    for (int i = 0; i < count; i++) TermOutputAppend(one);
    return 1;
}

int CanRepeat(const TermBytes& one, const char* numbered) {
    return one.length > 0 || numbered != nullptr;
}

size_t RepeatedCost(const TermBytes& one, const char* numbered, int count) {
    if (numbered != nullptr && (count > 1 || one.length == 0)) return TermParameterised(numbered, count).length;
    return one.length * static_cast<size_t>(count);
}

size_t AddressCost(int row) {
    return AddressOfRow(row).length;
}

// What each way costs, about (the motions counted as full addresses);
// kNoWay where the terminal lacks what it needs.
size_t RegionCost(int top, int bottom, int by) {
    const int up = by > 0;
    if (motions.region == nullptr || motions.address == nullptr ||
        !(up ? CanRepeat(motions.forward, motions.forwardBy) : CanRepeat(motions.reverse, motions.reverseBy)))
        return kNoWay;
    const int whole = top == 0 && bottom == grid.height - 1;
    const size_t region = whole ? 0
                                : TermParameterised(motions.region, top, bottom).length +
                                      TermParameterised(motions.region, 0, grid.height - 1).length;
    const size_t scroll = up ? RepeatedCost(motions.forward, motions.forwardBy, by)
                             : RepeatedCost(motions.reverse, motions.reverseBy, -by);
    return region + AddressCost(up ? bottom : top) + scroll;
}

size_t LinesCost(int top, int bottom, int by) {
    if (motions.address == nullptr || !CanRepeat(motions.deleteLine, motions.deleteLines) ||
        !CanRepeat(motions.insertLine, motions.insertLines))
        return kNoWay;
    const int count = by > 0 ? by : -by;
    return AddressCost(top) + AddressCost(bottom - count + 1) +
           RepeatedCost(motions.deleteLine, motions.deleteLines, count) +
           RepeatedCost(motions.insertLine, motions.insertLines, count);
}

void ScrollInRegion(int top, int bottom, int by) {
    const int up = by > 0;
    const int whole = top == 0 && bottom == grid.height - 1;
    if (!whole) {
        TermOutputAppend(TermParameterised(motions.region, top, bottom));
        grid.cursorRow = grid.cursorColumn = kUnknown;
    }
    MoveTo(up ? bottom : top, 0);
    if (up)
        SendRepeated(motions.forward, motions.forwardBy, by);
    else
        SendRepeated(motions.reverse, motions.reverseBy, -by);
    if (!whole) TermOutputAppend(TermParameterised(motions.region, 0, grid.height - 1));
    grid.cursorRow = grid.cursorColumn = kUnknown;
}

void ScrollByLines(int top, int bottom, int by) {
    const int count = by > 0 ? by : -by;
    const int deleteAt = by > 0 ? top : bottom - count + 1;
    const int insertAt = by > 0 ? bottom - count + 1 : top;
    // Against the screen's last row nothing below needs putting back.
    const int toTheEnd = bottom == grid.height - 1;
    if (by > 0 || !toTheEnd) {
        MoveTo(deleteAt, 0);
        SendRepeated(motions.deleteLine, motions.deleteLines, count);
        grid.cursorRow = grid.cursorColumn = kUnknown;
    }
    if (by < 0 || !toTheEnd) {
        MoveTo(insertAt, 0);
        SendRepeated(motions.insertLine, motions.insertLines, count);
        grid.cursorRow = grid.cursorColumn = kUnknown;
    }
}

// What the terminal shows follows the move; the rows without a source are
// unknown.
void MoveShown(int top, int bottom, int by) {
    const int count = by > 0 ? by : -by;
    const int kept = bottom - top + 1 - count;
    const int to = by > 0 ? top : top + count;
    std::memmove(grid.shown + CellIndex(to, 0), grid.shown + CellIndex(to + by, 0),
                 static_cast<size_t>(kept) * static_cast<size_t>(grid.width) * sizeof(TermCell));
    const int lost = by > 0 ? bottom - count + 1 : top;
    for (size_t i = CellIndex(lost, 0); i < CellIndex(lost + count, 0); i++) grid.shown[i].mode = TERM_UNKNOWN;
}

// A source the terminal does not show known cells of is not worth moving.
int SourceKnown(int top, int bottom, int by) {
    const int from = by > 0 ? top + by : top;
    const int to = by > 0 ? bottom : bottom + by;
    for (int row = from; row <= to; row++)
        if (grid.shown[CellIndex(row, 0)].mode != TERM_UNKNOWN) return 1;
    return 0;
}

void ShowMove(const DeviceFrame& frame) {
    const int top = frame.moveTop;
    const int bottom = frame.moveBottom;
    const int by = frame.moveBy;
    const int count = by > 0 ? by : -by;
    if (by == 0 || top < 0 || bottom >= grid.height || bottom - top + 1 <= count || !SourceKnown(top, bottom, by))
        return;
    // (term.h names capabilities `lines` and `columns` with macros.)
    const size_t inRegion = RegionCost(top, bottom, by);
    const size_t byLines = LinesCost(top, bottom, by);
    if (inRegion == kNoWay && byLines == kNoWay) return;
    if (inRegion <= byLines)
        ScrollInRegion(top, bottom, by);
    else
        ScrollByLines(top, bottom, by);
    MoveShown(top, bottom, by);
}

// ---- the flush -----------------------------------------------------------

// Where writing the last cell of the screen would scroll it, that cell is
// written one to the left and pushed into place by inserting the cell
// before it; a terminal that cannot insert keeps its old corner.
void PutCorner(int row, int column) {
    const size_t corner = CellIndex(row, column);
    const TermCell cell = Drawn(corner);
    grid.shown[corner] = cell;
    if (column < 1 || motions.insert.length == 0) return;
    MoveTo(row, column - 1);
    if (grid.cursorRow != row || grid.cursorColumn != column - 1) return;
    SetLook(cell.mode);
    const TermPicture& picture = termState.pictures[cell.byte];
    TermOutputAppend(reinterpret_cast<const char*>(picture.bytes), picture.length);
    grid.cursorColumn = column;
    MoveTo(row, column - 1);
    TermOutputAppend(motions.insert);
    SetLook(grid.drawnModes[corner - 1]);
    PutCell(row, column - 1);
}

void DrawMode(int mode) {
    for (int row = 0; row < grid.height; row++) {
        for (int column = 0; column < grid.width; column++) {
            const size_t index = CellIndex(row, column);
            if (grid.drawnModes[index] != mode || !Differs(index)) continue;
            if (motions.cornerScrolls && row == grid.height - 1 && column == grid.width - 1) {
                PutCorner(row, column);
                continue;
            }
            MoveTo(row, column);
            if (grid.cursorRow != row || grid.cursorColumn != column) return;
            SetLook(mode);
            PutCell(row, column);
        }
    }
}

// The modes in the order that changes the attributes least: first the one
// set now, then each time the cheapest change to a mode still waiting.
void DrawChangedCells() {
    int waiting[TERM_MODES] = {0, 0, 0};
    const size_t count = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
    for (size_t i = 0; i < count; i++)
        if (grid.drawnModes[i] < TERM_MODES && Differs(i)) waiting[grid.drawnModes[i]] = 1;
    for (;;) {
        int next = kUnknown;
        for (int mode = 0; mode < TERM_MODES; mode++) {
            if (!waiting[mode]) continue;
            if (mode == grid.look) {
                next = mode;
                break;
            }
            if (next == kUnknown ||
                TermAttributeChange(grid.look, mode).length < TermAttributeChange(grid.look, next).length)
                next = mode;
        }
        if (next == kUnknown) return;
        waiting[next] = 0;
        DrawMode(next);
    }
}

int CaretInsideGrid() {
    return termState.caretColumn >= 0 && termState.caretRow >= 0 && termState.caretColumn < grid.width &&
           termState.caretRow < grid.height;
}

void SetCaretShown(int shown) {
    if (termState.caretShown == shown) return;
    TermOutputAppend(shown ? motions.show : motions.hide);
    termState.caretShown = shown;
}

// What was sent in part only must be sent again whole.
void Send() {
    if (!TermOutputSend()) {
        ForgetShown();
        grid.look = kUnknown;
        termState.caretShown = -1;
    }
}

}  // namespace

// The whole frame is compared with what the terminal shows, not only its
// changed runs: after a resize or a suspend the terminal shows nothing known.
void device_present(const DeviceFrame* frame) {
    termState.caretColumn = frame->caretColumn;
    termState.caretRow = frame->caretRow;
    termState.caretWanted = frame->caretVisible != 0;
    if (!termState.active || !FitToFrame(*frame)) return;
    Prepare();
    grid.drawnText = frame->text;
    grid.drawnModes = frame->modes;
    TermOutputStart();
    const int canHide = motions.hide.length > 0;
    const int shown = termState.caretWanted && CaretInsideGrid();
    if (!shown && canHide) SetCaretShown(0);
    ShowMove(*frame);
    DrawChangedCells();
    if (shown) {
        MoveTo(termState.caretRow, termState.caretColumn);
        SetCaretShown(1);
    } else if (!canHide && grid.width > 0 && grid.height > 0) {
        // A cursor that cannot be hidden waits in the corner.
        MoveTo(grid.height - 1, grid.width - 1);
    }
    Send();
    grid.drawnText = nullptr;
    grid.drawnModes = nullptr;
}

void TermRenderForget() {
    if (grid.shown != nullptr) ForgetShown();
}

void TermRenderStop() {
    if (!motions.prepared) return;
    TermOutputStart();
    if (grid.look != kUnknown) {
        TermOutputAppend(motions.reset);
        if (termState.colourNumbers) TermOutputAppend(motions.resetColours);
        grid.look = kUnknown;
    }
    if (termState.caretShown == 0) TermOutputAppend(motions.show);
    // Curses moves the cursor on from where it last left it: the top.
    MoveTo(0, 0);
    TermOutputSend();
    termState.caretShown = -1;
    TermRenderForget();
}
