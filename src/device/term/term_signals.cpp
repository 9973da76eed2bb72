// Signals: a resize, a request to end or to stop only sets a flag and
// wakes the event loop through a pipe; a crash puts the terminal back with
// the bytes prepared at start and then dies as it would have without us.
// Every signal whose default would end the program is one or the other, so
// the terminal is put back on every way out but SIGKILL.
//
// HUP, TERM and INT ask the editor to quit, and it quits with status 0; any
// other signal that ends a program by default (USR1, PIPE, ALRM from
// outside, the real-time signals, ...) ends it the same way and then with
// that signal's own status.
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
#include <pthread.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "term_internal.h"

namespace {

const int kQuitSignals[] = {SIGHUP, SIGTERM, SIGINT};
// SIGALRM too, unless it comes from the grace timer; the real-time
// signals are added by number.
const int kEndingSignals[] = {SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};
const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Long enough for the editor to end by itself from a key wait or a search,
// short enough that an end request is obeyed within a tenth of a second.
const long kGraceNanoseconds = 60 * 1000 * 1000;
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGXCPU, SIGTRAP};

// A stack overflow must still be able to run the crash handler.
alignas(16) char crashStack[64 * 1024];

// Also from a handler of the same signal: unblocked, it ends the program
// inside raise().
void DieOf(int signal_number) {
    TermEmergencyRestore();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
}

int IsQuitSignal(int signal_number) {
    for (int quit : kQuitSignals)
        if (quit == signal_number) return 1;
    return 0;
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

void OnGraceOver() {
    if (termState.endSignal != 0) DieOf(termState.endSignal);
}

// The grace timer's signal is SIGALRM; one sent by anyone else is a request
// to end like the others.
void OnAlarm(int signal_number, siginfo_t* info, void*) {
    if (info != nullptr && info->si_code == SI_TIMER)
        OnGraceOver();
    else
        OnEndRequest(signal_number);
}

// Obeyed by the event loop, where the terminal can be given back.
void OnStopRequest(int signal_number) {
    const int saved = errno;
    termState.suspendSignal = signal_number;
    TermWake();
    errno = saved;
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

void CatchSignalWithInfo(int signal_number, void (*handler)(int, siginfo_t*, void*), unsigned flags) {
    struct sigaction action = {};
    action.sa_sigaction = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = static_cast<int>(flags | static_cast<unsigned>(SA_SIGINFO));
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
    CatchSignalWithInfo(SIGALRM, OnAlarm, SA_RESTART);
    for (int signal_number : kQuitSignals) CatchSignal(signal_number, OnEndRequest, SA_RESTART);
    for (int signal_number : kEndingSignals) CatchSignal(signal_number, OnEndRequest, SA_RESTART);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
        CatchSignal(signal_number, OnEndRequest, SA_RESTART);
    for (int signal_number : kStopSignals) CatchSignal(signal_number, OnStopRequest, SA_RESTART);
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

// The editor has quit on a request to end and given the terminal back: a
// request with a status of its own ends the program with it now.
void TermEndAsRequested() {
    const int signal_number = termState.endSignal;
    if (signal_number != 0 && !IsQuitSignal(signal_number)) DieOf(signal_number);
}

// The editor has ended by itself: nothing is left for the timer to end.
void TermGraceTimerStop() {
    if (!termState.haveGraceTimer) return;
    const struct itimerspec never = {};
    timer_settime(termState.graceTimer, 0, &never, nullptr);
}
