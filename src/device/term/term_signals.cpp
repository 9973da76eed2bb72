// Signals: a resize or a request to end only sets a flag and wakes the
// event loop through a pipe; a crash puts the terminal back with the bytes
// prepared at start and then dies as it would have without us.
//
// A request to end (SIGTERM, SIGHUP) must end the program promptly from any
// wait, also one the event loop never sees: a blocking call that the system
// restarts after the handler (SA_RESTART), a long listing. So the first
// request also starts a short timer; if the editor has not given the
// terminal back by then, the terminal is put back as after a crash and the
// program dies of the request. Nothing typed and not yet written is written
// either way.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "term_internal.h"

namespace {

const int kEndSignals[] = {SIGHUP, SIGTERM, SIGINT};

// Long enough for the editor to end by itself from a key wait or a search,
// short enough that an end request is obeyed within a tenth of a second.
const long kGraceNanoseconds = 60 * 1000 * 1000;
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGXCPU};

// A stack overflow must still be able to run the crash handler.
alignas(16) char crashStack[64 * 1024];

void DieOf(int signal_number) {
    TermEmergencyRestore();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

void OnResize(int) {
    const int saved = errno;
    termState.resizePending = 1;
    TermWake();
    errno = saved;
}

void StartGraceTimer() {
    if (!termState.haveGraceTimer) return;
    struct itimerspec once = {};
    once.it_value.tv_nsec = kGraceNanoseconds;
    timer_settime(termState.graceTimer, 0, &once, nullptr);
}

// The first request ends the editor in its own time, within the grace time;
// a second one, or the end of the grace time, ends it at once.
void OnEndRequest(int signal_number) {
    const int saved = errno;
    if (termState.destroyed && termState.endSignal != 0) DieOf(signal_number);
    termState.endSignal = signal_number;
    termState.destroyed = 1;
    StartGraceTimer();
    TermWake();
    errno = saved;
}

void OnGraceOver(int) {
    if (termState.endSignal != 0) DieOf(termState.endSignal);
}

void CreateGraceTimer() {
    struct sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    termState.haveGraceTimer = timer_create(CLOCK_MONOTONIC, &event, &termState.graceTimer) == 0;
}

void OnCrash(int signal_number) {
    DieOf(signal_number);
}

void CatchSignal(int signal_number, void (*handler)(int), unsigned flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = static_cast<int>(flags);
    sigaction(signal_number, &action, nullptr);
}

void UseCrashStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;  // someone (a sanitizer) already has one
    stack_t mine = {};
    mine.ss_sp = crashStack;
    mine.ss_size = sizeof crashStack;
    sigaltstack(&mine, nullptr);
}

void OpenRestoreDescriptor() {
    const char* name = ttyname(STDOUT_FILENO);
    termState.restoreFd = name != nullptr ? open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
}

void OpenWakePipe() {
    if (pipe(termState.wakePipe) != 0) {
        termState.wakePipe[0] = termState.wakePipe[1] = -1;
        return;
    }
    for (int end = 0; end < 2; end++) {
        fcntl(termState.wakePipe[end], F_SETFL, O_NONBLOCK);
        fcntl(termState.wakePipe[end], F_SETFD, FD_CLOEXEC);
    }
}

#if defined(__SANITIZE_ADDRESS__)
void OnSanitizerDeath() {
    TermEmergencyRestore();
}
#endif

}  // namespace

void TermSignalsInstall() {
    OpenWakePipe();
    OpenRestoreDescriptor();
    UseCrashStack();
    CatchSignal(SIGWINCH, OnResize, SA_RESTART);
    CreateGraceTimer();
    CatchSignal(SIGALRM, OnGraceOver, SA_RESTART);
    for (int signal_number : kEndSignals) CatchSignal(signal_number, OnEndRequest, SA_RESTART);
    for (int signal_number : kCrashSignals)
        CatchSignal(signal_number, OnCrash, static_cast<unsigned>(SA_ONSTACK) | static_cast<unsigned>(SA_RESETHAND));
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
}

void TermWake() {
    if (termState.wakePipe[1] >= 0) {
        const char byte = 1;
        ssize_t ignored = write(termState.wakePipe[1], &byte, 1);
        (void)ignored;
    }
}

void TermDrainWakePipe() {
    if (termState.wakePipe[0] < 0) return;
    char bytes[64];
    while (read(termState.wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Only async-signal-safe calls: write() the prepared bytes, restore the
// saved terminal modes. A terminal that takes no more bytes (its window is
// frozen, its connection stalled) does not keep the program from ending:
// what it does not take is left out.
void TermEmergencyRestore() {
    if (!termState.active) return;
    termState.active = 0;
    TermWriteTo(termState.restoreFd >= 0 ? termState.restoreFd : STDOUT_FILENO, termState.resetBytes,
                termState.resetLength);
    if (termState.haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &termState.savedModes);
}

// The editor has ended by itself: nothing is left for the timer to end.
void TermGraceTimerStop() {
    if (!termState.haveGraceTimer) return;
    const struct itimerspec never = {};
    timer_settime(termState.graceTimer, 0, &never, nullptr);
}
