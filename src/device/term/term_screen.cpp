// Taking over the terminal and giving it back. device_open runs once the
// editor has read its options, so `kob --version` never touches the
// terminal; nothing here depends on another file's constructors.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "device/device.h"
#include "term_internal.h"

TermState termState;

namespace {

[[noreturn]] void Fail(const char* message) {
    std::fprintf(stderr, "kob: %s\n", message);
    std::exit(1);
}

// A request to end that has a status of its own ends the program with it,
// once the terminal is back.
void RestoreAtExit() {
    TermRestore();
    TermEndAsRequested();
}

void ChooseInputModes() {
    raw();  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys like any other
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Long enough for an arrow key's bytes to arrive together, short enough
    // for Escape to feel immediate.
    set_escdelay(25);
    // Reading a window that was never drawn keeps each key read free of
    // screen output.
    termState.input = newwin(1, 1, 0, 0);
    if (termState.input == nullptr) termState.input = stdscr;
    keypad(termState.input, TRUE);
    nodelay(termState.input, TRUE);
}

// Paint the whole screen black, so that cells no screen owns never show the
// terminal's own background colour. After a suspend this is also where
// curses takes the terminal again (its modes, the alternate screen) and
// paints all of it.
void ClearToBlack() {
    wbkgrndset(stdscr, &termState.blank);
    werase(stdscr);
    // The key window's own blank is covered at once by the screen's.
    if (termState.input != stdscr) wnoutrefresh(termState.input);
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace

void device_open() {
    if (termState.active) return;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) Fail("standard input and output must be a terminal");
    // Only the character set follows the user's locale: number formatting
    // and sorting stay those of the C locale.
    std::setlocale(LC_CTYPE, "");
    TermWaitForForeground();
    if (tcgetattr(STDIN_FILENO, &termState.savedModes) == 0) termState.haveSavedModes = 1;
    if (!TermCanShowTheScreen())
        Fail(
            "cannot use this terminal; check that TERM names a terminal that can place the cursor and clear the "
            "screen");
    // Our handlers go in first, so that curses leaves those signals to us.
    TermSignalsInstall();
    if (newterm(nullptr, stdout, stdin) == nullptr)
        Fail("cannot use this terminal; check that TERM names a known terminal type");
    termState.active = 1;
    TermResetBytesPrepare();  // a crash from here on must find them
    std::atexit(RestoreAtExit);
    ChooseInputModes();
    TermCodepageBuild();
    TermTakeTheScreen();
}

// At start, and again after each suspend.
void TermTakeTheScreen() {
    termState.caretShown = -1;
    termState.active = 1;
    TermResetBytesPrepare();
    TermResizeApply();  // before curses draws: the size may have changed meanwhile
    ClearToBlack();
    TermFeaturesStart();
    TermResetBytesPrepare();  // now with what the extras need undone
}

int device_options(int, char**) {
    return 0;
}

int device_columns() {
    TermResizeApply();
    const int columns = getmaxx(stdscr);
    return columns > 0 ? columns : 0;
}

int device_rows() {
    TermResizeApply();
    const int rows = getmaxy(stdscr);
    return rows > 0 ? rows : 0;
}

void TermRestore() {
    TermGraceTimerStop();
    TermGiveBack();
}

void TermGiveBack() {
    if (!termState.active) return;
    TermFeaturesStop();
    TermRenderStop();
    def_prog_mode();  // the modes that curses sets again when it takes the terminal back
    endwin();
    termState.active = 0;
    if (termState.haveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &termState.savedModes);
}

void TermWrite(const char* bytes, int length) {
    TermWriteTo(STDOUT_FILENO, bytes, length);
}

// Stops at the first write that takes nothing (a descriptor that would
// wait, a terminal gone).
void TermWriteTo(int fd, const char* bytes, int length) {
    while (length > 0) {
        const ssize_t done = write(fd, bytes, static_cast<size_t>(length));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        length -= static_cast<int>(done);
    }
}

void TermWriteString(const char* text) {
    TermWrite(text, static_cast<int>(std::strlen(text)));
}
