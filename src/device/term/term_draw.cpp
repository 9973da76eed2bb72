// Drawing a run of cells: each byte's prepared picture in the run's mode.
#include "device/device.h"
#include "term_internal.h"

void device_draw(int column, int row, const unsigned char* bytes, int count, int mode) {
    if (!termState.active || mode < 0 || mode >= TERM_MODES) return;
    const cchar_t* pictures = termState.cells[mode];
    cchar_t run[128];
    const int room = static_cast<int>(sizeof run / sizeof run[0]);
    while (count > 0) {
        const int piece = count < room ? count : room;
        for (int i = 0; i < piece; i++) run[i] = pictures[bytes[i]];
        // Puts the cells without moving on or wrapping at the right edge.
        mvwadd_wchnstr(stdscr, row, column, run, piece);
        column += piece;
        bytes += piece;
        count -= piece;
    }
    // Drawing moved curses' cursor; the caret must stay where it was put.
    TermCaretPlace();
}
