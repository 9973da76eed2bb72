// The journal file: opened never through a symbolic link, created for its
// owner alone, and locked (flock) by every reader and writer. A prune puts
// a new file in its place by a rename, so a lock is good only when the file
// locked is still the one at the journal's path: otherwise the lock is let
// go and the new file opened.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "journal.h"
#include "syscalls/syscalls.h"

namespace {

const int OPEN_ATTEMPTS = 100;

bool Interrupted(long result) {
    return result < 0 && errno == EINTR;
}

// The journal's folder may be shared (a build may name /tmp): only a regular
// file of our own with no other name, that no one else may write to, takes
// records or is believed.
int Refusal(const struct statx& st) {
    if (!S_ISREG(st.stx_mode)) return EINVAL;
    if (st.stx_uid != geteuid() || st.stx_nlink != 1 || (st.stx_mode & (S_IWGRP | S_IWOTH)) != 0) return EPERM;
    return 0;
}

bool SameInode(const struct statx& a, const struct statx& b) {
    return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

int Lock(int fd, int lockKind) {
    int result = 0;
    do result = SysLockJournal(fd, lockKind);
    while (Interrupted(result));
    return result == 0 ? 0 : errno;
}

// 0 when fd, locked, is the journal at path; -1 when a prune replaced it
// meanwhile; else the errno.
int StillThere(int fd, const char* path) {
    struct statx locked;
    struct statx named;
    if (SysIdentify(fd, &locked) != 0) return errno;
    if (SysIdentifyPath(path, &named) != 0) return errno == ENOENT ? -1 : errno;
    // A journal a prune replaced has no name left: that is no refusal.
    if (!SameInode(locked, named)) return -1;
    return Refusal(locked);
}

}  // namespace

int JournalOpenLocked(const std::string& path, int create, int lockKind, int* error) {
    if (path.empty()) {
        *error = ENOENT;
        return -1;
    }
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; attempt++) {
        int fd = -1;
        do fd = SysOpenJournal(path.c_str(), flags, 0600);
        while (Interrupted(fd));
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        int found = Lock(fd, lockKind);
        if (found == 0) found = StillThere(fd, path.c_str());
        if (found == 0) return fd;
        SysClose(fd);
        if (found > 0) {
            *error = found;
            return -1;
        }
    }
    *error = EAGAIN;
    return -1;
}

// Closing lets the lock go.
void JournalClose(int fd) {
    if (fd >= 0) SysClose(fd);
}

int JournalReadAll(int fd, std::string* bytes) {
    bytes->clear();
    char block[65536];
    for (;;) {
        const ssize_t got = SysReadJournal(fd, block, sizeof block, static_cast<off_t>(bytes->size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        bytes->append(block, static_cast<size_t>(got));
    }
}

int JournalWriteAll(int fd, const std::string& bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            SysWriteJournal(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        // A write that takes nothing would be tried for ever.
        if (put == 0) return EIO;
        done += static_cast<size_t>(put);
    }
    return 0;
}
