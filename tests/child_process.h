// Runs a check in a child process, so that a call that blocks fails the test
// instead of hanging it, and so that a check can drop root's privileges.
#ifndef KOB_UNIT_CHILD_PROCESS_H
#define KOB_UNIT_CHILD_PROCESS_H

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

const int kChildTimeoutSeconds = 5;
const int kCouldNotDrop = 250;  // child status: could not become uid 65534
const uid_t kNobody = 65534;

// Returns the child's exit status, or -1 when the child did not end in time
// (it is then killed). With asNobody, a child running as root first drops to
// uid and gid 65534, so that file permissions apply.
inline int RunInChild(const std::function<int()>& check, bool asNobody) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (asNobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(kCouldNotDrop);
        _exit(check());
    }
    if (pid < 0) return -2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildTimeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

#endif
