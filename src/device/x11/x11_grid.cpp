// The cells: the grid's size from the window's size, the record of what each
// cell shows, and the drawing of runs of cells, opaque, in one display mode.
#include <cstdlib>
#include <cstring>

#include "x11_internal.h"

namespace {

size_t CellIndex(int column, int row) {
    return static_cast<size_t>(row) * static_cast<size_t>(x11State.columns) + static_cast<size_t>(column);
}

// Draws cells that share one mode. Glyphs are placed cell by cell and
// clipped to the run, so that no font's overhang reaches a neighbour.
void DrawRun(int column, int row, int count, int mode) {
    X11State& s = x11State;
    const X11Colours& colours = s.colours[mode];
    const int x = column * s.cellWidth;
    const int y = row * s.cellHeight;
    XRectangle clip = {0, 0, static_cast<unsigned short>(count * s.cellWidth),
                       static_cast<unsigned short>(s.cellHeight)};
    XftDrawSetClipRectangles(s.draw, x, y, &clip, 1);
    XftDrawRect(s.draw, &colours.back, x, y, clip.width, clip.height);
    XftCharSpec glyphs[128];
    int used = 0;
    const unsigned char* text = s.text + CellIndex(column, row);
    for (int i = 0; i < count; i++) {
        if (text[i] != ' ') {
            glyphs[used].ucs4 = s.pictures[text[i]];
            glyphs[used].x = static_cast<short>(x + i * s.cellWidth);
            glyphs[used].y = static_cast<short>(y + s.ascent);
            used++;
        }
        if (used == 128 || (i == count - 1 && used > 0)) {
            XftDrawCharSpec(s.draw, &colours.text, s.font, glyphs, used);
            used = 0;
        }
    }
    XftDrawSetClip(s.draw, nullptr);
}

}  // namespace

// A window that changes size loses its picture (it is painted black again and
// then exposed), so every cell becomes a blank in mode 0; the caret stays.
void X11GridFit(int widthPixels, int heightPixels) {
    X11State& s = x11State;
    if (widthPixels == s.widthPixels && heightPixels == s.heightPixels) return;
    s.widthPixels = widthPixels;
    s.heightPixels = heightPixels;
    const int columns = widthPixels > 0 ? widthPixels / s.cellWidth : 0;
    const int rows = heightPixels > 0 ? heightPixels / s.cellHeight : 0;
    const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    unsigned char* text = static_cast<unsigned char*>(std::realloc(s.text, cells + 1));
    unsigned char* modes = static_cast<unsigned char*>(std::realloc(s.modes, cells + 1));
    if (text) s.text = text;
    if (modes) s.modes = modes;
    if (!text || !modes) {
        s.columns = s.rows = 0;
        return;
    }
    std::memset(s.text, ' ', cells);
    std::memset(s.modes, 0, cells);
    s.columns = columns;
    s.rows = rows;
    s.caretDrawn = 0;
}

void X11DrawCells(int column, int row, int count) {
    X11State& s = x11State;
    if (s.windowGone || !s.draw) return;
    const unsigned char* modes = s.modes + CellIndex(column, row);
    int start = 0;
    for (int i = 1; i <= count; i++) {
        if (i < count && modes[i] == modes[start]) continue;
        DrawRun(column + start, row, i - start, modes[start]);
        start = i;
    }
}

int device_columns() {
    X11EnsureOpen();
    return x11State.columns;
}

int device_rows() {
    X11EnsureOpen();
    return x11State.rows;
}

void device_draw(int column, int row, const unsigned char* bytes, int count, int mode) {
    X11State& s = x11State;
    ++s.drawCalls;
    // The grid clips before it calls; a run that does not fit anyway is cut
    // here rather than written past the cells.
    if (row < 0 || row >= s.rows || column < 0 || count <= 0 || column >= s.columns) return;
    if (count > s.columns - column) count = s.columns - column;
    if (mode < 0 || mode >= X11_MODES) mode = 0;
    std::memcpy(s.text + CellIndex(column, row), bytes, static_cast<size_t>(count));
    std::memset(s.modes + CellIndex(column, row), mode, static_cast<size_t>(count));
    X11CaretForget(column, row, count);
    X11DrawCells(column, row, count);
}

void device_flush() {
    X11State& s = x11State;
    if (!s.display) return;
    X11CaretUpdate();
    XFlush(s.display);
}
