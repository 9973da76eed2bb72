// The editor's grid. A cell counts as changed only when a drawing gives it
// another byte or mode, so that a screen drawn again as it was costs the
// device nothing; the flush collects the changed cells into runs of one
// mode, row by row.
#include "grid/grid.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/device.h"
#include "grid/row_moves.h"

namespace {

// Plain data, zero at start: the editor object that draws is built by a
// static initialiser, before other constructors can be relied on.
struct EditorGrid {
    GridCells cells;
    GridCells presented;        // what the last flush showed: what moves start from
    unsigned char* changed;     // per cell
    unsigned char* rowChanged;  // per row: some cell of it changed
    DeviceRun* runs;
    int runCapacity;
    long drawCalls;
};

EditorGrid grid;

// A page down changes nearly every cell, twice: the cells are compared and
// the runs found eight at a time, in 64-bit words.
const uint64_t kEveryByte = 0x0101010101010101u;

uint64_t Load(const unsigned char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void Store(unsigned char* bytes, uint64_t word) {
    std::memcpy(bytes, &word, sizeof word);
}

// 1 in each byte of the word that is not 0, else 0.
uint64_t NonZeroBytes(uint64_t word) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    return ((((word & low7) + low7) | word) >> 7) & kEveryByte;
}

// Blank at the given size; nothing counts as changed, since the device's
// picture is blank as well.
void Refit(int columns, int rows) {
    GridCells resized = grid.cells;
    resized.text = nullptr;
    resized.modes = nullptr;
    GridCells presented = {};
    if (!GridCellsResize(&resized, columns, rows)) return;
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    unsigned char* changed = static_cast<unsigned char*>(std::calloc(count + 1, 1));
    unsigned char* rowChanged = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(rows) + 1, 1));
    if (!changed || !rowChanged || !GridCellsResize(&presented, columns, rows)) {
        std::free(changed);
        std::free(rowChanged);
        GridCellsFree(&resized);
        GridCellsFree(&presented);
        return;
    }
    GridCellsFree(&grid.cells);
    GridCellsFree(&grid.presented);
    std::free(grid.changed);
    std::free(grid.rowChanged);
    grid.cells = resized;
    grid.presented = presented;
    grid.changed = changed;
    grid.rowChanged = rowChanged;
}

void FollowTheDevice() {
    const int columns = device_columns();
    const int rows = device_rows();
    if (columns != grid.cells.columns || rows != grid.cells.rows || !grid.cells.text) Refit(columns, rows);
}

int AddRun(int* used, int column, int row, int count) {
    if (*used == grid.runCapacity) {
        const int capacity = grid.runCapacity ? grid.runCapacity * 2 : 64;
        DeviceRun* runs =
            static_cast<DeviceRun*>(std::realloc(grid.runs, static_cast<size_t>(capacity) * sizeof *runs));
        if (!runs) return 0;
        grid.runs = runs;
        grid.runCapacity = capacity;
    }
    const size_t start = GridCellIndex(grid.cells, column, row);
    grid.runs[(*used)++] = DeviceRun{column, row, count, grid.cells.modes[start], grid.cells.text + start};
    return 1;
}

// One step of eight cells from `at`: takes in the changed cells before the
// first of another mode; returns whether the run ends in them.
int RunStep(uint64_t changes, uint64_t otherMode, int at, int* lastChanged) {
    if (otherMode != 0) changes &= (uint64_t{1} << (__builtin_ctzll(otherMode) & ~7)) - 1;
    if (changes != 0) *lastChanged = at + (63 - __builtin_clzll(changes)) / 8;
    return otherMode != 0 || changes == 0;
}

// Where a run of one mode that starts at a changed cell ends: it takes in
// the next changed cells of its mode, and the few unchanged ones of its mode
// between them (the blanks between the hex pairs), which cost a device less
// than starting another run. A long stretch of unchanged cells ends it:
// fifteen always, eight when they fill one of the steps of eight cells in
// which the cells are looked at.
int RunEnd(const unsigned char* changed, const unsigned char* modes, int column, int columns) {
    const unsigned char mode = modes[column];
    const uint64_t modeWord = kEveryByte * mode;
    int lastChanged = column;
    int at = column;
    for (; at + 8 <= columns; at += 8)
        if (RunStep(Load(changed + at), Load(modes + at) ^ modeWord, at, &lastChanged)) return lastChanged + 1;
    if (at < columns && columns >= 8) {
        // The row's last eight cells, of which those from `at` count; the
        // end of the row ends the run as another mode would.
        const int shift = (at - (columns - 8)) * 8;
        const uint64_t changes = Load(changed + columns - 8) >> shift;
        const uint64_t otherMode = ((Load(modes + columns - 8) ^ modeWord) >> shift) | ~(~uint64_t{0} >> shift);
        RunStep(changes, otherMode, at, &lastChanged);
        return lastChanged + 1;
    }
    for (; at < columns && modes[at] == mode && at - lastChanged <= 8; at++)
        if (changed[at]) lastChanged = at;
    return lastChanged + 1;
}

// The changed cells as runs of one mode. Without memory for more runs, the
// row being collected stays changed for the next flush.
int CollectRuns() {
    int used = 0;
    const GridCells& c = grid.cells;
    for (int row = 0; row < c.rows; row++) {
        if (!grid.rowChanged[row]) continue;
        const unsigned char* changed = grid.changed + GridCellIndex(c, 0, row);
        const unsigned char* modes = c.modes + GridCellIndex(c, 0, row);
        for (int column = 0; column < c.columns;) {
            const void* next = std::memchr(changed + column, 1, static_cast<size_t>(c.columns - column));
            if (!next) break;
            column = static_cast<int>(static_cast<const unsigned char*>(next) - changed);
            const int end = RunEnd(changed, modes, column, c.columns);
            if (!AddRun(&used, column, row, end - column)) return used;
            column = end;
        }
        std::memset(grid.changed + GridCellIndex(c, 0, row), 0, static_cast<size_t>(c.columns));
        grid.rowChanged[row] = 0;
        const size_t start = GridCellIndex(c, 0, row);
        std::memcpy(grid.presented.text + start, c.text + start, static_cast<size_t>(c.columns));
        std::memcpy(grid.presented.modes + start, c.modes + start, static_cast<size_t>(c.columns));
    }
    return used;
}

// Marks the cells of a row that differ from what was presented; a row the
// move left without a source differs in every cell, as the device lost it.
void MarkAgainstPresented(int row, int lost) {
    const GridCells& c = grid.cells;
    const size_t start = GridCellIndex(c, 0, row);
    unsigned char* changed = grid.changed + start;
    uint64_t any = 0;
    if (lost) {
        std::memset(changed, 1, static_cast<size_t>(c.columns));
        any = 1;
    } else {
        const unsigned char* text = c.text + start;
        const unsigned char* modes = c.modes + start;
        const unsigned char* wasText = grid.presented.text + start;
        const unsigned char* wasModes = grid.presented.modes + start;
        int i = 0;
        for (; i + 8 <= c.columns; i += 8) {
            const uint64_t differs =
                NonZeroBytes((Load(text + i) ^ Load(wasText + i)) | (Load(modes + i) ^ Load(wasModes + i)));
            Store(changed + i, differs);
            any |= differs;
        }
        for (; i < c.columns; i++) {
            changed[i] = static_cast<unsigned char>((text[i] != wasText[i]) | (modes[i] != wasModes[i]));
            any |= changed[i];
        }
    }
    grid.rowChanged[row] = any != 0;
}

// When rows show what other rows showed, the frame moves them first, and
// the runs hold only what differs from the moved picture.
GridRowMove MoveRows() {
    const GridRowMove move = GridFindRowMove(grid.presented, grid.cells, grid.rowChanged);
    if (move.by == 0) return move;
    GridCellsMoveRows(&grid.presented, move.top, move.bottom, move.by);
    for (int row = move.top; row <= move.bottom; row++) {
        const int source = row + move.by;
        MarkAgainstPresented(row, source < move.top || source > move.bottom);
    }
    return move;
}

}  // namespace

void GridDraw(int column, int row, const unsigned char* bytes, int count, int mode) {
    FollowTheDevice();
    int skip = 0;
    if (!GridClipRun(grid.cells.columns, grid.cells.rows, &column, row, &count, &skip)) return;
    ++grid.drawCalls;
    const unsigned char shownMode = static_cast<unsigned char>(mode >= 0 && mode <= 2 ? mode : 0);
    const size_t start = GridCellIndex(grid.cells, column, row);
    unsigned char* text = grid.cells.text + start;
    unsigned char* modes = grid.cells.modes + start;
    unsigned char* changed = grid.changed + start;
    const unsigned char* from = bytes + skip;
    const uint64_t modeWord = kEveryByte * shownMode;
    uint64_t any = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t differs = NonZeroBytes((Load(text + i) ^ Load(from + i)) | (Load(modes + i) ^ modeWord));
        Store(changed + i, Load(changed + i) | differs);
        any |= differs;
        std::memcpy(text + i, from + i, 8);
        Store(modes + i, modeWord);
    }
    for (; i < count; i++) {
        const unsigned char differs = static_cast<unsigned char>((text[i] != from[i]) | (modes[i] != shownMode));
        changed[i] = static_cast<unsigned char>(changed[i] | differs);
        any |= differs;
        text[i] = from[i];
        modes[i] = shownMode;
    }
    if (any) grid.rowChanged[row] = 1;
}

void GridPlaceCaret(int column, int row) {
    grid.cells.caretColumn = column;
    grid.cells.caretRow = row;
}

void GridShowCaret(int visible) {
    grid.cells.caretVisible = visible ? 1 : 0;
}

void GridFlush() {
    FollowTheDevice();
    const GridCells& c = grid.cells;
    DeviceFrame frame = {c.columns,     c.rows,     c.text,         c.modes, grid.runs, 0,
                         c.caretColumn, c.caretRow, c.caretVisible, 0,       0,         0};
    if (c.text) {
        const GridRowMove move = MoveRows();
        frame.moveTop = move.top;
        frame.moveBottom = move.bottom;
        frame.moveBy = move.by;
        frame.runCount = CollectRuns();
    }
    frame.runs = grid.runs;
    device_present(&frame);
}

const GridCells& GridDrawn() {
    FollowTheDevice();
    return grid.cells;
}

long GridDrawCalls() {
    return grid.drawCalls;
}

void GridBlank() {
    Refit(device_columns(), device_rows());
}
