// A SIGBUS handler put in place once and left there: a handler swapped in
// and out around each look would race with another thread's look, whose
// fault would then find the system's default and end the program.
#include "syscalls/bus_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <cerrno>
#include <mutex>

namespace {

// The work under way on this thread, if any: the handler leaves it through
// here. A SIGBUS of any other code is not a mapping's.
thread_local sigjmp_buf* tWorkExit = nullptr;
struct sigaction gBeforeTheGuard;
int gInstallError = 0;

void OnBusError(int signal) {
    if (tWorkExit != nullptr) siglongjmp(*tWorkExit, 1);
    // Not a mapping's: the handler in place before takes the fault when the
    // faulting instruction runs again.
    sigaction(signal, &gBeforeTheGuard, nullptr);
}

int Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction guard = {};
        guard.sa_handler = OnBusError;
        guard.sa_flags = SA_NODEFER;
        sigemptyset(&guard.sa_mask);
        if (sigaction(SIGBUS, &guard, &gBeforeTheGuard) != 0) gInstallError = errno != 0 ? errno : EINVAL;
    });
    return gInstallError;
}

}  // namespace

int RunCatchingBusErrors(void (*work)(void*), void* argument) {
    const int error = Install();
    if (error != 0) {
        errno = error;
        return -1;
    }
    sigjmp_buf exit;
    volatile int completed = 0;
    tWorkExit = &exit;
    // The handler runs with SIGBUS not blocked (SA_NODEFER), so leaving it
    // has no mask to give back: saving one would cost a system call a look.
    if (sigsetjmp(exit, 0) == 0) {
        work(argument);
        completed = 1;
    }
    tWorkExit = nullptr;
    return completed;
}
