// Runs a check in a child process, so that a call that blocks fails the test
// instead of hanging it, and so that a check can drop root's privileges.
// Shared by the unit and the end-to-end tests.
#ifndef KOB_TESTS_CHILD_PROCESS_H
#define KOB_TESTS_CHILD_PROCESS_H

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

const int kChildTimeoutSeconds = 5;
const int kCouldNotDrop = 250;  // child status: could not become uid 65534
const uid_t kNobody = 65534;

// Returns the child's exit status, or -1 when the child did not end in time
// (it is then killed), -2 when it could not be started, -3 when it died of
// a signal. With asNobody, a child running as root first drops to uid and
// gid 65534 and to no supplementary groups, so that file permissions apply.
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

// Starts a copy of /bin/sleep, made at path, for that many seconds and
// returns its process id once /proc shows the copy as the child's program
// (after at most two seconds); -1 when it could not be started. The test
// ends it with EndChild.
inline pid_t StartRunningProgram(const std::string& path, int seconds) {
    std::error_code error;
    if (!std::filesystem::copy_file("/bin/sleep", path, error)) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string duration = std::to_string(seconds);
        execl(path.c_str(), path.c_str(), duration.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return -1;
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 1000 && std::filesystem::read_symlink(exe, error) != path; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return pid;
}

inline void EndChild(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

#endif
