// Where kob.log lives when the build names no folder: the user's own state
// folder, ~/.local/state/kob, with the home folder taken from the password
// database. A shared folder would let the first user's log silence everyone
// else's, and a HOME set by a caller (sudo keeps it) would put root's lines
// into another user's file.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "kobTypes.h"
#include "syscalls/syscalls.h"

namespace {

// Folders made here are the user's alone, as the log is.
bool MakeFolder(const char* path) {
    return SysMakeFolder(path, 0700) == 0 || errno == EEXIST;
}

}  // namespace

int LogPathUnder(const char* home, char* path, size_t room) {
    if (home == nullptr || home[0] != '/' || room == 0) return 0;
    path[0] = '\0';
    for (const char* step : {"/.local", "/.local/state", "/.local/state/kob"}) {
        const int length = std::snprintf(path, room, "%s%s", home, step);
        if (length < 0 || static_cast<size_t>(length) + sizeof "/kob.log" > room || !MakeFolder(path)) {
            path[0] = '\0';
            return 0;
        }
    }
    std::snprintf(path, room, "%s/.local/state/kob/kob.log", home);
    return 1;
}

// Worked out once; null when there is no home folder to put it in (then
// nothing is logged, as with a missing folder).
const char* DefaultLogPath() {
    static char path[1024];
    static int tried = 0;
    if (!tried) {
        tried = 1;
        const struct passwd* user = getpwuid(geteuid());
        if (user == nullptr || !LogPathUnder(user->pw_dir, path, sizeof path)) path[0] = '\0';
    }
    return path[0] != '\0' ? path : nullptr;
}
