// Suspending: Ctrl-Z where the editor gives it no other meaning, or a stop
// signal from outside (SIGTSTP, SIGTTIN, SIGTTOU), whose handler only notes
// it for the event loop. The terminal is given back exactly as on the way
// out, the program stops as that signal stops it by default, and once the
// shell brings it back to the foreground it takes the terminal again as at
// start and paints the whole screen anew. Whatever runs (a search and its
// helpers) stops with the program and goes on afterwards.
#include <cerrno>
#include <pthread.h>
#include <unistd.h>

#include "device/device.h"
#include "term_internal.h"

namespace {

// Runs with the signal's default action in force, which stops the program
// (unless no shell is left that could continue it: then the system passes
// the stop over). Returns once the program runs again.
void StopAsByDefault(int signal_number, void (*stop)(int)) {
    struct sigaction standard = {};
    struct sigaction mine = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal_number, &standard, &mine);
    sigset_t only;
    sigset_t previous;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, &previous);
    stop(signal_number);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    sigaction(signal_number, &mine, nullptr);
}

// Ctrl-Z stops the whole job, as the terminal itself would send it to every
// process of the foreground group (a script that started kob included, so
// that the shell sees its job stop); a signal from outside stops kob alone.
void StopTheGroup(int signal_number) {
    kill(0, signal_number);
}

void StopThisProgram(int signal_number) {
    raise(signal_number);
}

void ChangeTheModesToTheirOwn(int) {
    struct termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

// What the shell may have changed while kob was stopped is what the way out
// puts back: the modes are saved again, for curses too.
void TakeTheTerminalAgain() {
    TermWaitForForeground();
    termState.haveSavedModes = tcgetattr(STDIN_FILENO, &termState.savedModes) == 0;
    def_shell_mode();
    // A resize while stopped was reported to the shell's job only.
    termState.resizePending = 1;
    TermTakeTheScreen();
}

}  // namespace

// A program in the background that changes the terminal's modes is stopped
// by the system until the shell brings it to the foreground (or refused,
// when no shell is left that could); setting the modes the terminal already
// has is such a change. So this returns once the terminal is ours to take:
// at once in the foreground, after `fg` for a program started with `&` or
// continued with `bg`.
void TermWaitForForeground() {
    StopAsByDefault(SIGTTOU, ChangeTheModesToTheirOwn);
}

void TermSuspend(int signal_number, int wholeGroup) {
    termState.suspendSignal = 0;
    if (!termState.active) return;
    TermGiveBack();
    StopAsByDefault(signal_number, wholeGroup ? StopTheGroup : StopThisProgram);
    // An end request that came meanwhile ends the editor, and the terminal
    // has already been given back.
    if (termState.destroyed) return;
    TakeTheTerminalAgain();
}

void device_suspend() {
    TermSuspend(SIGTSTP, 1);
}
