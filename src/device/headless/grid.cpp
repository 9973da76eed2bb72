// The in-memory grid: size, drawing, caret, flush, and the text dump of what
// the last flush made visible.
#include <cstdlib>
#include <cstring>

#include "headless.h"

namespace {

const int DEFAULT_COLUMNS = 80;
const int DEFAULT_ROWS = 25;

size_t CellCount(int columns, int rows) {
    return static_cast<size_t>(columns) * static_cast<size_t>(rows);
}

// A grid of blanks in display mode 0, the state of a freshly opened window.
int AllocateGrid(HeadlessGrid* grid, int columns, int rows) {
    size_t cells = CellCount(columns, rows);
    unsigned char* text = static_cast<unsigned char*>(std::malloc(cells + 1));
    unsigned char* modes = static_cast<unsigned char*>(std::calloc(cells + 1, 1));
    if (!text || !modes) {
        std::free(text);
        std::free(modes);
        return 0;
    }
    std::memset(text, ' ', cells);
    grid->columns = columns;
    grid->rows = rows;
    grid->text = text;
    grid->modes = modes;
    return 1;
}

// A resized window is erased to its black background before it is painted
// again, so every cell becomes a blank in mode 0; the caret stays.
int ResizeGrid(HeadlessGrid* grid, int columns, int rows) {
    HeadlessGrid resized = *grid;
    if (!AllocateGrid(&resized, columns, rows)) return 0;
    std::free(grid->text);
    std::free(grid->modes);
    *grid = resized;
    return 1;
}

void CopyGrid(HeadlessGrid* to, const HeadlessGrid* from) {
    if (to->columns != from->columns || to->rows != from->rows) ResizeGrid(to, from->columns, from->rows);
    size_t cells = CellCount(from->columns, from->rows);
    std::memcpy(to->text, from->text, cells);
    std::memcpy(to->modes, from->modes, cells);
    to->caretColumn = from->caretColumn;
    to->caretRow = from->caretRow;
    to->caretVisible = from->caretVisible;
}

FILE* DumpStream() {
    HeadlessState& s = Headless();
    return s.dumpFile ? s.dumpFile : stdout;
}

// One cell byte: itself when printable ASCII other than the backslash,
// otherwise \xHH, so that every dump line is plain text of fixed meaning.
void PrintCell(FILE* out, unsigned char byte) {
    if (byte >= 0x20 && byte <= 0x7E && byte != '\\')
        std::fputc(byte, out);
    else
        std::fprintf(out, "\\x%02X", byte);
}

void PrintRow(FILE* out, const HeadlessGrid& grid, int row) {
    size_t start = CellCount(grid.columns, row);
    std::fprintf(out, "text %d |", row);
    for (int c = 0; c < grid.columns; ++c) PrintCell(out, grid.text[start + static_cast<size_t>(c)]);
    std::fprintf(out, "|\nmode %d |", row);
    for (int c = 0; c < grid.columns; ++c) std::fputc('0' + grid.modes[start + static_cast<size_t>(c)], out);
    std::fputs("|\n", out);
}

void FinalDump() {
    HeadlessState& s = Headless();
    if (s.finalDumpOff) return;
    if (s.pendingDump) {
        s.pendingDump = 0;
        HeadlessPrintDump(s.pendingLabel);
    }
    HeadlessPrintDump("final");
    std::fflush(DumpStream());
}

}  // namespace

HeadlessState& Headless() {
    static HeadlessState state;
    return state;
}

int HeadlessResize(int columns, int rows) {
    HeadlessState& s = Headless();
    return ResizeGrid(&s.work, columns, rows) && ResizeGrid(&s.shown, columns, rows);
}

void HeadlessPrintDump(const char* label) {
    HeadlessState& s = Headless();
    FILE* out = DumpStream();
    const HeadlessGrid& g = s.shown;
    std::fprintf(out, "%s\n", label);
    std::fprintf(out, "screen %dx%d caret %d,%d visible %d draws %ld\n", g.columns, g.rows, g.caretColumn, g.caretRow,
                 g.caretVisible, s.drawCalls);
    for (int r = 0; r < g.rows; ++r) PrintRow(out, g, r);
    std::fputs("end\n", out);
}

void device_open() {
    HeadlessState& s = Headless();
    if (s.opened) return;
    // --size may have made the grid already.
    if (s.work.text == nullptr && !HeadlessResize(DEFAULT_COLUMNS, DEFAULT_ROWS)) {
        std::fputs("kob-headless: out of memory\n", stderr);
        std::exit(2);
    }
    s.opened = 1;
    std::atexit(FinalDump);
}

// The screen tests read the usage screen off the grid.
int device_usage_on_screen() {
    return 1;
}

int device_columns() {
    return Headless().work.columns;
}

int device_rows() {
    return Headless().work.rows;
}

void device_draw(int column, int row, const unsigned char* bytes, int count, int mode) {
    HeadlessState& s = Headless();
    HeadlessGrid& g = s.work;
    ++s.drawCalls;
    // The grid clips before it calls; a run that does not fit anyway is cut
    // here rather than written past the cells.
    if (row < 0 || row >= g.rows || count <= 0) return;
    int first = column < 0 ? -column : 0;
    int last = column + count > g.columns ? g.columns - column : count;
    size_t start = CellCount(g.columns, row);
    for (int i = first; i < last; ++i) {
        size_t cell = start + static_cast<size_t>(column + i);
        g.text[cell] = bytes[i];
        g.modes[cell] = static_cast<unsigned char>(mode >= 0 && mode <= 2 ? mode : 0);
    }
}

void device_caret(int column, int row) {
    HeadlessGrid& g = Headless().work;
    g.caretColumn = column;
    g.caretRow = row;
}

void device_caret_visible(int visible) {
    Headless().work.caretVisible = visible ? 1 : 0;
}

void device_flush() {
    HeadlessState& s = Headless();
    CopyGrid(&s.shown, &s.work);
    if (s.dumpFlushes) {
        char label[40];
        std::snprintf(label, sizeof label, "flush %ld", ++s.flushNumber);
        HeadlessPrintDump(label);
    }
}

// The script's keys stay keys: Ctrl-Z is passed over as before.
void device_suspend() {}
