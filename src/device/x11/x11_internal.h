// What the files of the X11 device share: one block of plain state and the
// functions that pass work between the files.
//
// device_open runs while the editor object is being built, before main and
// before other translation units' dynamic initialisers can be relied on, so
// the state is a plain struct without constructors, zero at start. The
// window itself is made only once the device's options have been read, as
// the font they name decides the window's size.
#ifndef KOB_X11_INTERNAL_H
#define KOB_X11_INTERNAL_H

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <signal.h>

#include "device/device.h"
#include "grid/cells.h"

enum { X11_MODES = 3, X11_QUEUE_SIZE = 64 };

// What the event queue holds besides the device events: a test's request
// for a dump, kept in order with the events so that it shows what the
// editor made of everything before it.
enum { X11_EVENT_DUMP = 100 };

enum X11Ink { X11_INK_INSIDE, X11_INK_OUTSIDE_CELL, X11_INK_OUTSIDE_ROW };

// A glyph at the end of a run whose ink reaches past its cell: drawn alone,
// clipped to its run, so that it reaches no neighbour.
struct X11Edge {
    XftCharSpec glyph;
    XRectangle run;
};

struct X11Colours {
    XftColor text;
    XftColor back;
};

struct X11State {
    int opened;      // the window has been made (or the attempt failed)
    int windowGone;  // destroyed: nothing more is drawn
    int connectionLost;
    volatile sig_atomic_t endRequested;  // SIGTERM, SIGHUP, SIGINT
    int wakePipe[2];

    Display* display;
    int screen;
    Window window;
    Visual* visual;
    Colormap colormap;
    Atom wmProtocols;
    Atom wmDeleteWindow;
    Atom wmPing;
    Atom dumpRequest;

    XftFont* font;
    // The cells are drawn into the back pixmap, which holds the window's
    // whole picture; a flush and an Expose copy it to the window. The caret
    // is drawn on the window only, over its cell.
    Pixmap back;
    XftDraw* draw;        // on the back pixmap
    XftDraw* drawWindow;  // on the window: the caret
    GC copy;
    X11Colours colours[X11_MODES];
    int cellWidth;
    int cellHeight;
    int ascent;
    int caretHeight;       // the bar's, in pixels
    FcChar32 placeholder;  // what a byte without a picture of its own shows
    FcChar32 pictures[256];
    X11Ink ink;                // how far the pictures' ink reaches, which decides the clipping
    unsigned char wider[256];  // the picture's ink reaches past its cell, within its row
    // A frame's rectangles, glyphs and edges of one mode, kept for the next.
    XRectangle* rects;
    int rectCapacity;
    XftCharSpec* glyphs;
    int glyphCapacity;
    X11Edge* edges;
    int edgeCapacity;

    XIM inputMethod;
    XIC inputContext;

    int widthPixels;  // the window's size that the back pixmap was made for
    int heightPixels;
    int columns;
    int rows;
    // With --dump-file only: the cells as this device drew them, for the
    // test read-back.
    GridCells drawn;
    long drawCalls;  // runs drawn

    // X gives a new window no focus until someone does: the caret waits
    // for the first FocusIn.
    int focused;
    int caretColumn;
    int caretRow;
    int caretMode;     // its cell's display mode, for the bar's colour
    int caretWanted;   // what the editor asked for
    int caretBlinkOn;  // the phase of the blink
    long caretToggleMs;
    int caretDrawn;  // the bar is on the screen at caretDrawnColumn/Row
    int caretDrawnColumn;
    int caretDrawnRow;

    DeviceEvent queue[X11_QUEUE_SIZE];
    int queueHead;
    int queueCount;
    long nextInputCheckMs;

    // Options.
    const char* fontPattern;
    const char* dumpPath;
    long dumpNumber;
};

extern X11State x11State;

// x11_window.cpp
void X11EnsureOpen();
long X11NowMs();
// Says "xkob: " and the message on stderr and ends the program: status 2 for
// a bad option, 1 when the window cannot be had.
[[noreturn]] void X11Fail(int exitStatus, const char* format, ...) __attribute__((format(printf, 2, 3)));

// x11_font.cpp
enum X11FontResult { X11_FONT_OPEN, X11_FONT_NONE, X11_FONT_NOT_MONOSPACE };
X11FontResult X11FontOpen(const char* pattern);
void X11ColoursAllocate();

// x11_icon.cpp
void X11IconSet();

// x11_present.cpp: the grid's size and the back pixmap.
void X11GridFit(int widthPixels, int heightPixels);
// Copies a part of the back pixmap to the window (which takes the caret
// away there).
void X11ShowBack(int x, int y, int width, int height);

// x11_caret.cpp
// Where a frame puts the caret, whether it shows, and its cell's mode.
void X11CaretPlace(const DeviceFrame& frame);
void X11CaretUpdate();
// The area of the window that was given its picture again.
void X11CaretForget(int x, int y, int width, int height);
int X11CaretTimeoutMs();
void X11CaretTick();
void X11CaretFocus(int focused);
// Whether the caret is to be seen (wanted by the editor, with the focus).
int X11CaretVisible();

// x11_keys.cpp
void X11InputMethodOpen();
void X11KeyPress(XKeyEvent* key);
void X11FocusChange(int focused);

// x11_events.cpp
void X11Push(int kind, int code);

// x11_dump.cpp
void X11WriteDump();

#endif
