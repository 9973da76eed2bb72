// The caret is the terminal's cursor. Where it stands and whether it shows
// are only recorded here; the flush sends them with the cells, so that the
// cursor appears only where the finished screen wants it.
#include "device/device.h"
#include "term_internal.h"

void device_caret(int column, int row) {
    termState.caretColumn = column;
    termState.caretRow = row;
}

void device_caret_visible(int visible) {
    termState.caretWanted = visible != 0;
}
