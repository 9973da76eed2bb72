// Drawing a run of cells: the bytes and their mode go into the drawn cells;
// the flush works out what the terminal must be sent.
#include "device/device.h"
#include "term_internal.h"

void device_draw(int column, int row, const unsigned char* bytes, int count, int mode) {
    if (!termState.active || mode < 0 || mode >= TERM_MODES || count <= 0) return;
    int width = 0;
    TermCell* cells = TermRenderCells(row, &width);
    if (cells == nullptr || column < 0) return;
    if (count > width - column) count = width - column;
    for (int i = 0; i < count; i++) {
        cells[column + i].byte = bytes[i];
        cells[column + i].mode = static_cast<unsigned char>(mode);
    }
}
