// For tests: what the cells show, written on request in the format of the
// headless device's dumps, so that a window and the headless grid can be
// compared cell by cell. The file is written beside its name and then
// renamed, so that a reader never sees half a dump.
#include <cstdio>
#include <cstring>

#include "x11_internal.h"

namespace {

// One cell byte: itself when printable ASCII other than the backslash,
// otherwise \xHH.
void PrintCell(FILE* out, unsigned char byte) {
    if (byte >= 0x20 && byte <= 0x7E && byte != '\\')
        std::fputc(byte, out);
    else
        std::fprintf(out, "\\x%02X", byte);
}

void PrintRows(FILE* out) {
    const X11State& s = x11State;
    for (int row = 0; row < s.rows; row++) {
        const size_t start = static_cast<size_t>(row) * static_cast<size_t>(s.columns);
        std::fprintf(out, "text %d |", row);
        for (int c = 0; c < s.columns; c++) PrintCell(out, s.text[start + static_cast<size_t>(c)]);
        std::fprintf(out, "|\nmode %d |", row);
        for (int c = 0; c < s.columns; c++) std::fputc('0' + s.modes[start + static_cast<size_t>(c)], out);
        std::fputs("|\n", out);
    }
}

}  // namespace

void X11WriteDump() {
    X11State& s = x11State;
    if (!s.dumpPath) return;
    char partial[4096];
    if (std::snprintf(partial, sizeof partial, "%s.partial", s.dumpPath) >= static_cast<int>(sizeof partial)) return;
    FILE* out = std::fopen(partial, "w");
    if (!out) return;
    std::fprintf(out, "dump %ld\n", ++s.dumpNumber);
    std::fprintf(out, "screen %dx%d caret %d,%d visible %d draws %ld\n", s.columns, s.rows, s.caretColumn, s.caretRow,
                 X11CaretVisible(), s.drawCalls);
    PrintRows(out);
    std::fputs("end\n", out);
    if (std::fclose(out) == 0) std::rename(partial, s.dumpPath);
}
