// Signals: a resize or a request to end only sets a flag and wakes the
// event loop through a pipe; a crash puts the terminal back with the bytes
// prepared at start and then dies as it would have without us.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "term_internal.h"

namespace {

const int kEndSignals[] = {SIGHUP, SIGTERM, SIGINT};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGXCPU, SIGXFSZ};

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

// The first request ends the editor in its own time; a second one, when the
// editor did not manage to end, ends it at once.
void OnEndRequest(int signal_number) {
    const int saved = errno;
    if (termState.destroyed) DieOf(signal_number);
    termState.destroyed = 1;
    TermWake();
    errno = saved;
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
    UseCrashStack();
    CatchSignal(SIGWINCH, OnResize, SA_RESTART);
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
// saved terminal modes.
void TermEmergencyRestore() {
    if (!termState.active) return;
    termState.active = 0;
    TermWrite(termState.resetBytes, termState.resetLength);
    if (termState.haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &termState.savedModes);
}
