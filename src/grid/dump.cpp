#include "grid/dump.h"

namespace {

// One cell byte: itself when printable ASCII other than the backslash,
// otherwise \xHH, so that every dump line is plain text of fixed meaning.
void PrintCell(FILE* out, unsigned char byte) {
    if (byte >= 0x20 && byte <= 0x7E && byte != '\\')
        std::fputc(byte, out);
    else
        std::fprintf(out, "\\x%02X", byte);
}

void PrintRow(FILE* out, const GridCells& cells, int row) {
    const size_t start = GridCellIndex(cells, 0, row);
    std::fprintf(out, "text %d |", row);
    for (int c = 0; c < cells.columns; ++c) PrintCell(out, cells.text[start + static_cast<size_t>(c)]);
    std::fprintf(out, "|\nmode %d |", row);
    for (int c = 0; c < cells.columns; ++c) std::fputc('0' + cells.modes[start + static_cast<size_t>(c)], out);
    std::fputs("|\n", out);
}

}  // namespace

void GridDumpWrite(FILE* out, const char* label, const GridCells& cells, long draws) {
    std::fprintf(out, "%s\n", label);
    std::fprintf(out, "screen %dx%d caret %d,%d visible %d draws %ld\n", cells.columns, cells.rows, cells.caretColumn,
                 cells.caretRow, cells.caretVisible, draws);
    for (int r = 0; r < cells.rows; ++r) PrintRow(out, cells, r);
    std::fputs("end\n", out);
}
