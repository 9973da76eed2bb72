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

struct TermState {
    // Set by signal handlers, read by the event loop.
    volatile sig_atomic_t resizePending;
    volatile sig_atomic_t destroyed;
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

    int caretColumn;
    int caretRow;
    int caretWanted;
    int caretShown;      // -1 unknown, else what curs_set was last given
    int caretHideFails;  // the terminal cannot hide its cursor: park it instead

    cchar_t cells[TERM_MODES][256];  // each byte's picture in each display mode
};

extern TermState termState;

// term_screen.cpp
void TermRestore();
void TermWrite(const char* bytes, int length);
void TermWriteTo(int fd, const char* bytes, int length);
void TermWriteString(const char* text);

// term_capabilities.cpp: 0 when the terminal cannot place the cursor or
// clear the screen, or is unknown.
int TermCanShowTheScreen();

// term_features.cpp: title, cursor shape, focus reports and the reset bytes.
void TermFeaturesStart();
void TermFeaturesStop();
void TermResetBytesPrepare();

// term_codepage.cpp
void TermCodepageBuild();

// term_caret.cpp
void TermCaretPlace();
void TermCaretShowPending();

// term_signals.cpp
void TermSignalsInstall();
void TermWake();
void TermDrainWakePipe();
void TermEmergencyRestore();
void TermGraceTimerStop();

// term_resize.cpp
void TermResizeApply();

#endif
