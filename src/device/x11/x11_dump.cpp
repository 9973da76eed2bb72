// For tests: what this device drew, written on request in the dump format
// of the headless device, so that a window and the headless grid can be
// compared cell by cell. The cells are the ones recorded from the runs the
// device drew, not the editor's grid, so that a comparison tests this
// device. The file is written beside its name and then renamed, so that a
// reader never sees half a dump.
#include <cstdio>

#include "grid/dump.h"
#include "x11_internal.h"

void X11WriteDump() {
    X11State& s = x11State;
    if (!s.dumpPath) return;
    char partial[4096];
    if (std::snprintf(partial, sizeof partial, "%s.partial", s.dumpPath) >= static_cast<int>(sizeof partial)) return;
    FILE* out = std::fopen(partial, "w");
    if (!out) return;
    char label[40];
    std::snprintf(label, sizeof label, "dump %ld", ++s.dumpNumber);
    GridCells shown = s.drawn;
    shown.caretColumn = s.caretColumn;
    shown.caretRow = s.caretRow;
    // The caret counts as visible only with the focus, as only then is it drawn.
    shown.caretVisible = X11CaretVisible();
    GridDumpWrite(out, label, shown, s.drawCalls);
    if (std::fclose(out) == 0) std::rename(partial, s.dumpPath);
}
