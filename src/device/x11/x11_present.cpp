// The cells: the grid's size from the window's size, the back pixmap that
// holds the window's picture, and the frames drawn into it. Each run is
// opaque, in one display mode, one glyph per cell; a frame is copied to the
// window in one request.
#include <cstdlib>
#include <cstring>

#include "x11_internal.h"

namespace {

struct Box {
    int left;
    int top;
    int right;
    int bottom;
};

void AddToBox(Box* box, const DeviceRun& run) {
    const X11State& s = x11State;
    const int left = run.column * s.cellWidth;
    const int top = run.row * s.cellHeight;
    const int right = left + run.count * s.cellWidth;
    const int bottom = top + s.cellHeight;
    if (box->right <= box->left) {
        *box = Box{left, top, right, bottom};
        return;
    }
    if (left < box->left) box->left = left;
    if (top < box->top) box->top = top;
    if (right > box->right) box->right = right;
    if (bottom > box->bottom) box->bottom = bottom;
}

// Room for `count` more of a growable buffer; 0 without memory.
int Reserve(void** buffer, int* capacity, int count, size_t size) {
    if (count <= *capacity) return 1;
    void* grown = std::realloc(*buffer, static_cast<size_t>(count) * size);
    if (!grown) return 0;
    *buffer = grown;
    *capacity = count;
    return 1;
}

XRectangle CellsOf(const DeviceRun& run) {
    const X11State& s = x11State;
    return XRectangle{static_cast<short>(run.column * s.cellWidth), static_cast<short>(run.row * s.cellHeight),
                      static_cast<unsigned short>(run.count * s.cellWidth), static_cast<unsigned short>(s.cellHeight)};
}

// The glyphs of a run, each at its own cell. Blanks are sent too: glyphs
// that follow each other at the font's advance share one element of the
// request, and a skipped blank would start another. With `edges`, a glyph
// at either end whose ink reaches past its cell is left for it instead.
void AddGlyphs(const DeviceRun& run, int* glyphs, int* edges) {
    X11State& s = x11State;
    for (int i = 0; i < run.count; i++) {
        XftCharSpec glyph;
        glyph.ucs4 = s.pictures[run.bytes[i]];
        glyph.x = static_cast<short>((run.column + i) * s.cellWidth);
        glyph.y = static_cast<short>(run.row * s.cellHeight + s.ascent);
        if (edges && s.wider[run.bytes[i]] && (i == 0 || i == run.count - 1))
            s.edges[(*edges)++] = X11Edge{glyph, CellsOf(run)};
        else
            s.glyphs[(*glyphs)++] = glyph;
    }
}

// The runs of one mode share their requests: one fill of all their cells,
// then their glyphs, one request for each band of rows next to each other.
// (The server composes a request's glyphs in a mask as large as all of
// them: runs on rows far apart, as the cursor's row and the status line,
// would make it most of the window.) A glyph's ink that reaches past its
// cell stays in its row and, but at the ends, in its run, whose cells are
// filled already; the glyphs at the ends are drawn clipped to their run.
void DrawMode(const DeviceFrame& frame, int mode) {
    X11State& s = x11State;
    int rects = 0;
    for (int i = 0; i < frame.runCount; i++)
        if (frame.runs[i].mode == mode) s.rects[rects++] = CellsOf(frame.runs[i]);
    if (rects == 0) return;
    const X11Colours& colours = s.colours[mode];
    const Picture picture = XftDrawPicture(s.draw);
    if (picture != 0) {
        XRenderFillRectangles(s.display, PictOpSrc, picture, &colours.back.color, s.rects, rects);
    } else {
        for (int i = 0; i < rects; i++)
            XftDrawRect(s.draw, &colours.back, s.rects[i].x, s.rects[i].y, s.rects[i].width, s.rects[i].height);
    }
    int glyphs = 0;
    int edges = 0;
    int lastRow = -2;
    for (int i = 0; i < frame.runCount; i++) {
        const DeviceRun& run = frame.runs[i];
        if (run.mode != mode) continue;
        if (run.row > lastRow + 1 && glyphs > 0) {
            XftDrawCharSpec(s.draw, &colours.text, s.font, s.glyphs, glyphs);
            glyphs = 0;
        }
        lastRow = run.row;
        AddGlyphs(run, &glyphs, &edges);
    }
    if (glyphs > 0) XftDrawCharSpec(s.draw, &colours.text, s.font, s.glyphs, glyphs);
    for (int i = 0; i < edges; i++) {
        XftDrawSetClipRectangles(s.draw, 0, 0, &s.edges[i].run, 1);
        XftDrawCharSpec(s.draw, &colours.text, s.font, &s.edges[i].glyph, 1);
    }
    // The next mode's fill and glyphs would be clipped to this mode's last
    // run: whole runs of another mode (the status line after the dump's)
    // would never reach the picture.
    if (edges > 0) XftDrawSetClip(s.draw, nullptr);
}

// Ink that reaches into the rows above or below: each run on its own,
// clipped to its cells, so that no overhang reaches a neighbour.
void DrawClipped(const DeviceRun& run) {
    X11State& s = x11State;
    const X11Colours& colours = s.colours[run.mode];
    XRectangle clip = CellsOf(run);
    XftDrawSetClipRectangles(s.draw, 0, 0, &clip, 1);
    XftDrawRect(s.draw, &colours.back, clip.x, clip.y, clip.width, clip.height);
    int glyphs = 0;
    AddGlyphs(run, &glyphs, nullptr);
    if (glyphs > 0) XftDrawCharSpec(s.draw, &colours.text, s.font, s.glyphs, glyphs);
}

// Returns 0 without memory for the frame's rectangles and glyphs.
int DrawFrame(const DeviceFrame& frame) {
    X11State& s = x11State;
    int cells = 0;
    for (int i = 0; i < frame.runCount; i++) cells += frame.runs[i].count;
    if (!Reserve(reinterpret_cast<void**>(&s.rects), &s.rectCapacity, frame.runCount, sizeof *s.rects) ||
        !Reserve(reinterpret_cast<void**>(&s.glyphs), &s.glyphCapacity, cells, sizeof *s.glyphs) ||
        !Reserve(reinterpret_cast<void**>(&s.edges), &s.edgeCapacity, 2 * frame.runCount, sizeof *s.edges))
        return 0;
    if (s.ink == X11_INK_OUTSIDE_ROW) {
        for (int i = 0; i < frame.runCount; i++) DrawClipped(frame.runs[i]);
        if (frame.runCount > 0) XftDrawSetClip(s.draw, nullptr);
    } else {
        for (int mode = 0; mode < X11_MODES; mode++) DrawMode(frame, mode);
    }
    return 1;
}

void Record(const DeviceFrame& frame) {
    X11State& s = x11State;
    if (!s.dumpPath) return;
    for (int i = 0; i < frame.runCount; i++) {
        const DeviceRun& run = frame.runs[i];
        GridCellsPut(&s.drawn, run.column, run.row, run.bytes, run.count, run.mode);
    }
}

// The rows a frame moves are copied within the back pixmap, as the record
// of what was drawn; the runs then draw the rows left without a source.
void MoveRows(const DeviceFrame& frame, Box* box) {
    X11State& s = x11State;
    const int count = frame.moveBy > 0 ? frame.moveBy : -frame.moveBy;
    const int kept = frame.moveBottom - frame.moveTop + 1 - count;
    if (frame.moveBy == 0 || frame.moveTop < 0 || frame.moveBottom >= frame.rows || kept <= 0) return;
    const int to = frame.moveBy > 0 ? frame.moveTop : frame.moveTop + count;
    const unsigned width = static_cast<unsigned>(frame.columns * s.cellWidth);
    XCopyArea(s.display, s.back, s.back, s.copy, 0, (to + frame.moveBy) * s.cellHeight, width,
              static_cast<unsigned>(kept * s.cellHeight), 0, to * s.cellHeight);
    if (s.dumpPath) GridCellsMoveRows(&s.drawn, frame.moveTop, frame.moveBottom, frame.moveBy);
    *box = Box{0, to * s.cellHeight, static_cast<int>(width), (to + kept) * s.cellHeight};
}

}  // namespace

// A window whose size in cells changes loses its picture: the back pixmap
// is made again, black, and every cell becomes a blank in mode 0, as the
// editor's grid does. Pixels beyond the last cell change nothing: the cells
// keep their picture.
void X11GridFit(int widthPixels, int heightPixels) {
    X11State& s = x11State;
    if (widthPixels == s.widthPixels && heightPixels == s.heightPixels) return;
    const int columns = widthPixels > 0 ? widthPixels / s.cellWidth : 0;
    const int rows = heightPixels > 0 ? heightPixels / s.cellHeight : 0;
    const int keep = s.back && columns == s.columns && rows == s.rows;
    s.widthPixels = widthPixels;
    s.heightPixels = heightPixels;
    if (!keep) {
        s.columns = columns;
        s.rows = rows;
        if (s.dumpPath && !GridCellsResize(&s.drawn, s.columns, s.rows)) s.columns = s.rows = 0;
    }
    s.caretDrawn = 0;
    const Pixmap old = s.back;
    const unsigned width = static_cast<unsigned>(widthPixels > 0 ? widthPixels : 1);
    const unsigned height = static_cast<unsigned>(heightPixels > 0 ? heightPixels : 1);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(s.display, s.screen));
    s.back = XCreatePixmap(s.display, s.window, width, height, depth);
    if (s.draw)
        XftDrawChange(s.draw, s.back);
    else
        s.draw = XftDrawCreate(s.display, s.back, s.visual, s.colormap);
    XftDrawRect(s.draw, &s.colours[0].back, 0, 0, width, height);
    if (keep && columns > 0 && rows > 0)
        XCopyArea(s.display, old, s.back, s.copy, 0, 0, static_cast<unsigned>(columns * s.cellWidth),
                  static_cast<unsigned>(rows * s.cellHeight), 0, 0);
    if (old) XFreePixmap(s.display, old);
}

void X11ShowBack(int x, int y, int width, int height) {
    X11State& s = x11State;
    if (s.windowGone || !s.back || width <= 0 || height <= 0) return;
    XCopyArea(s.display, s.back, s.window, s.copy, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), x,
              y);
    X11CaretForget(x, y, width, height);
}

int device_columns() {
    X11EnsureOpen();
    return x11State.columns;
}

int device_rows() {
    X11EnsureOpen();
    return x11State.rows;
}

void device_present(const DeviceFrame* frame) {
    X11State& s = x11State;
    if (!s.display || s.windowGone || !s.draw) return;
    // A frame of another size came before a resize was seen: the paint that
    // follows the resize brings the next one.
    if (frame->columns == s.columns && frame->rows == s.rows && (frame->runCount > 0 || frame->moveBy != 0)) {
        Box box = {0, 0, 0, 0};
        MoveRows(*frame, &box);
        for (int i = 0; i < frame->runCount; i++) AddToBox(&box, frame->runs[i]);
        if (!DrawFrame(*frame)) return;
        s.drawCalls += frame->runCount;
        Record(*frame);
        X11ShowBack(box.left, box.top, box.right - box.left, box.bottom - box.top);
    }
    X11CaretPlace(*frame);
    X11CaretUpdate();
    XFlush(s.display);
}
