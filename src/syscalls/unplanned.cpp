// The calls that no fault plan fails and no build puts its own in place of:
// every program links them. Closing a folder only releases it, and the
// search's two hints change what it reads, never what it finds.
#include <fcntl.h>
#include <sys/uio.h>

#include <cerrno>

#include "syscalls/syscalls.h"

int SysCloseFolder(DIR* folder) {
    return closedir(folder);
}

int SysReadAhead(int fd, off_t offset, off_t length) {
    return posix_fadvise(fd, offset, length, POSIX_FADV_WILLNEED);
}

int SysIsCached(int fd, off_t offset) {
    char byte;
    struct iovec into = {&byte, 1};
    const ssize_t got = preadv2(fd, &into, 1, offset, RWF_NOWAIT);
    if (got >= 0) return 1;
    return errno == EAGAIN ? 0 : -1;
}
