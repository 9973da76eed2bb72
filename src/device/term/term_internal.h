// What the files of the terminal device share: one block of plain state
// (it must be usable from signal handlers and before any constructor has
// run) and the functions that pass work between the files.
#ifndef KOB_TERM_INTERNAL_H
#define KOB_TERM_INTERNAL_H

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <signal.h>
#include <termios.h>
#include <time.h>

enum { TERM_MODES = 3 };

// How a display mode looks: attributes and colour numbers (-1 the
// terminal's own colour).
struct TermLook {
    int bold;
    int reverse;
    int foreground;
    int background;
};

// What the terminal is sent for one byte: at most a few bytes of the
// locale's encoding, and always one cell wide.
struct TermPicture {
    unsigned char bytes[7];
    unsigned char length;
};

struct TermState {
    // Set by signal handlers, read by the event loop.
    volatile sig_atomic_t resizePending;
    volatile sig_atomic_t destroyed;
    volatile sig_atomic_t suspendSignal;  // a stop signal from outside, to be obeyed
    // 1 from the moment curses owns the terminal until it has been given back.
    volatile sig_atomic_t active;
    // The request to end that was seen first, and the timer that ends the
    // program at once if it has not ended by itself when the timer runs out.
    volatile sig_atomic_t endSignal;
    timer_t graceTimer;
    int haveGraceTimer;

    int wakePipe[2];  // written by signal handlers so that a blocked poll() wakes
    // The terminal once more, opened without waiting: a handler that puts the
    // terminal back must not hang on a terminal that reads nothing.
    int restoreFd;
    struct termios savedModes;
    int haveSavedModes;

    // Everything that puts the terminal back, prepared in advance so that a
    // crash handler only has to write() it.
    char resetBytes[512];
    int resetLength;

    int focusReports;  // mode 1004 was switched on
    int cursorShaped;  // the cursor shape was changed
    int titlePushed;   // the old title was saved on the terminal's stack
    int focusInKey;    // curses key codes given to the focus reports
    int focusOutKey;

    WINDOW* input;     // keys are read through a window that is never drawn
    int keysBuffered;  // curses may hold read-ahead bytes: ask it before poll()
    int paintPending;
    long nextInputCheckMs;

    int caretColumn;  // the last frame's caret
    int caretRow;
    int caretWanted;
    int caretShown;  // -1 unknown, else whether the terminal was last told to show it

    TermPicture pictures[256];   // each byte as the terminal is sent it
    TermLook looks[TERM_MODES];  // each display mode's attributes and colours
    int colourNumbers;           // looks hold colour numbers (else attributes only)
    cchar_t blank;               // a blank in display mode 0, for the first clear
};

extern TermState termState;

// term_screen.cpp
void TermRestore();
void TermGiveBack();       // as on the way out, keeping what a suspend takes again
void TermTakeTheScreen();  // the screen, the extras and the reset bytes, as at start
void TermWrite(const char* bytes, int length);
void TermWriteTo(int fd, const char* bytes, int length);
void TermWriteString(const char* text);

// term_capabilities.cpp: 0 when the terminal cannot place the cursor or
// clear the screen, or is unknown.
int TermCanShowTheScreen();
// A string capability of the terminal set up; null when it has none.
const char* TermCapability(const char* name);

// term_features.cpp: title, cursor shape, focus reports and the reset bytes.
void TermFeaturesStart();
void TermFeaturesStop();
void TermResetBytesPrepare();

// term_codepage.cpp
void TermCodepageBuild();

// term_render.cpp: the cells the terminal shows, and the bytes that bring
// it to each frame the grid presents (device_present).
struct TermCell {
    unsigned char byte;
    unsigned char mode;  // TERM_UNKNOWN: what the terminal shows is not known
};
enum { TERM_UNKNOWN = 0xFF };
void TermRenderForget();  // after a resize: the terminal's cells are unknown
void TermRenderStop();    // before curses gives the terminal back

// term_signals.cpp
void TermSignalsInstall();
void TermWake();
void TermDrainWakePipe();
void TermEmergencyRestore();
void TermGraceTimerStop();
void TermEndAsRequested();  // after the terminal was given back at the end

// term_suspend.cpp
void TermWaitForForeground();
void TermSuspend(int signal_number, int wholeGroup);

// term_resize.cpp
void TermResizeApply();

#endif
