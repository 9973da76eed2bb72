// The display device: the few plain functions that the editor's grid
// (src/grid/) needs of whatever shows the cells and delivers the events.
// The cells live once, in the grid; a device only presents the runs of them
// that changed, and keeps of its own only what its output needs.
// Each folder under device/ defines all of them once; CMake links one folder
// into each program. This header must stay free of the editor's own names
// (curses, for one, defines KEY_* macros of its own).
#ifndef KOB_DEVICE_H
#define KOB_DEVICE_H

// Neutral events: what every device reports, whatever its window system
// calls them.
enum DeviceEventKind {
    DEV_NONE = 0,
    DEV_KEYPRESS,  // code: one of the DEV_VK_* keys below
    DEV_CHAR,      // code: a typed character, 1 to 255 (13 Enter, 27 Escape)
    DEV_PAINT,     // the grid must be drawn again (resize included)
    DEV_FOCUS_IN,
    DEV_FOCUS_OUT,
    DEV_DESTROYED  // window closed, terminal hung up, SIGTERM, script ended
};

// The nine keys without a character of their own. Backspace is sent as a
// key press only; the grid adds the character 8 that follows it.
enum {
    DEV_VK_BACK = 0x08,
    DEV_VK_PRIOR = 0x21,
    DEV_VK_NEXT = 0x22,
    DEV_VK_END = 0x23,
    DEV_VK_HOME = 0x24,
    DEV_VK_LEFT = 0x25,
    DEV_VK_UP = 0x26,
    DEV_VK_RIGHT = 0x27,
    DEV_VK_DOWN = 0x28
};

struct DeviceEvent {
    int kind;
    int code;
};

// The title a device gives its window (the terminal's, or its own), and the
// window's class; a macro, so that the terminal's sequence can be joined to it.
#define KOB_WINDOW_TITLE "kob [Hexadecimal File Editor]"

// Display modes as the device sees them: 0 normal, 1 inverse, 2 bright.

// A run of cells of one row in one display mode.
struct DeviceRun {
    int column;
    int row;
    int count;
    int mode;
    const unsigned char* bytes;
};

// What one flush shows. The cells are the grid's own, valid during the call
// only; the grid is as large as the device said at the flush. The runs hold
// every cell that changed since the previous frame (and perhaps a few
// that did not), row by row and left to right, each wholly inside the grid.
// A device whose size in cells changes shows blanks in mode 0 from then on,
// and so does the grid, which follows the size at once: the runs after a
// resize hold only what was drawn since. A device that keeps its size in
// cells keeps its picture (or tells the grid, GridBlank in grid/grid.h).
//
// A frame may first move rows (moveBy other than 0): each row r from
// moveTop to moveBottom takes the picture row r + moveBy had, where that
// row lies between them too (the dump scrolled by whole rows: moveBy 1 for
// a line down at the bottom, -1 for a line up at the top). The rows left
// without a source are lost, and the runs draw them whole; the rows outside
// keep their picture. The runs hold what changed after the move.
struct DeviceFrame {
    int columns;
    int rows;
    const unsigned char* text;   // every cell, row by row
    const unsigned char* modes;  // their display modes
    const DeviceRun* runs;
    int runCount;
    int caretColumn;  // possibly outside the grid, then it is not seen
    int caretRow;
    int caretVisible;
    int moveTop;
    int moveBottom;
    int moveBy;
};

// Called once by the editor when it has read its options, before anything
// is drawn; a run that only prints the version never calls it. Device state
// must not rely on other translation units' static constructors (the editor
// object is built by one): use function-local statics or plain data.
void device_open();

// Whether the usage (-h) is drawn as a screen, or printed on standard
// output without opening the device (a pipe, a window program).
int device_usage_on_screen();

// Lets the device take its own command-line options before the editor sees
// the rest. Returns the number of leading arguments (after argv[0]) it used;
// the editor gets argv[0] followed by the arguments after those.
int device_options(int argc, char** argv);

// The grid's current size in cells, measured on every call.
int device_columns();
int device_rows();

// Show a frame: the changed runs, then the caret where it stands. Called at
// every flush, also when nothing changed.
void device_present(const DeviceFrame* frame);

// Ctrl-Z where the editor gives it no other meaning. A terminal is handed
// back to the shell and the program stops until the shell continues it;
// then the terminal is taken again and a paint event follows. A device
// that has no shell to come back to does nothing.
void device_suspend();

// Wait for the next event (blocking).
void device_wait_event(DeviceEvent* event);

// Take one pending event without waiting; returns 0 when there is none.
int device_poll_event(DeviceEvent* event);

#endif
