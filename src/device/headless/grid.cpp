// The in-memory picture: its size, the frames presented into it, and the
// text dump of what the last flush made visible.
#include <cstdlib>
#include <cstring>

#include "grid/dump.h"
#include "headless.h"

namespace {

const int DEFAULT_COLUMNS = 80;
const int DEFAULT_ROWS = 25;

FILE* DumpStream() {
    HeadlessState& s = Headless();
    return s.dumpFile ? s.dumpFile : stdout;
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

// A new size, or the same one set up again, blanks the picture; the
// editor's grid, which follows it, is blanked with it.
int HeadlessResize(int columns, int rows) {
    if (!GridCellsResize(&Headless().shown, columns, rows)) return 0;
    GridBlank();
    return 1;
}

void HeadlessPrintDump(const char* label) {
    GridDumpWrite(DumpStream(), label, Headless().shown, GridDrawCalls());
}

void device_open() {
    HeadlessState& s = Headless();
    if (s.opened) return;
    // --size may have made the grid already.
    if (s.shown.text == nullptr && !HeadlessResize(DEFAULT_COLUMNS, DEFAULT_ROWS)) {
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
    return Headless().shown.columns;
}

int device_rows() {
    return Headless().shown.rows;
}

void device_present(const DeviceFrame* frame) {
    HeadlessState& s = Headless();
    GridCells& shown = s.shown;
    if (frame->moveBy != 0 && frame->columns == shown.columns && frame->rows == shown.rows) {
        GridCellsMoveRows(&shown, frame->moveTop, frame->moveBottom, frame->moveBy);
        s.rowMoves++;
    }
    for (int i = 0; i < frame->runCount; i++) {
        const DeviceRun& run = frame->runs[i];
        GridCellsPut(&shown, run.column, run.row, run.bytes, run.count, run.mode);
    }
    shown.caretColumn = frame->caretColumn;
    shown.caretRow = frame->caretRow;
    shown.caretVisible = frame->caretVisible;
    if (s.dumpFlushes) {
        char label[40];
        std::snprintf(label, sizeof label, "flush %ld", ++s.flushNumber);
        HeadlessPrintDump(label);
    }
}

// The script's keys stay keys: Ctrl-Z is passed over as before.
void device_suspend() {}
