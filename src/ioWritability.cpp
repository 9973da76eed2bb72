// Whether writing could work on a file that is open for reading: looked at
// once when the file is opened, so that the status line can say at once
// that it cannot, and why. The file is opened for writing only when writing
// is switched on (ioOpenForWriting), which finds out for good.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "CBuffer.h"
#include "syscalls/syscalls.h"

namespace {

// Whether a running program was started from the file: the system refuses
// to open it for writing as long as it runs (ETXTBSY). Only the processes
// whose program this user may look at are seen; an unseen one is found when
// writing is switched on, as an open that fails.
bool IsRunningProgram(const struct stat& file) {
    if (!S_ISREG(file.st_mode) || (file.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;
    DIR* processes = SysOpenFolder("/proc");
    if (processes == nullptr) return false;
    bool running = false;
    char program[300];
    for (dirent* entry = SysReadFolder(processes); entry != nullptr && !running; entry = SysReadFolder(processes)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::snprintf(program, sizeof program, "%.200s/exe", entry->d_name);
        struct stat st;
        running =
            SysStatAt(dirfd(processes), program, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
    }
    SysCloseFolder(processes);
    return running;
}

}  // namespace

int ioLowLevel::ioWriteBlocker(void* handle, const char* path) {
    if (handle == nullptr) return EBADF;
    const int fd = ioDescriptorOf(handle);
    struct stat st;
    // A look that fails tells nothing: switching writing on will tell.
    if (SysStat(fd, &st) != 0) return 0;
    // Permissions, an immutable file, a file system mounted read-only.
    if (SysCanWrite(path) != 0) return errno;
    int readOnly = 0;
    if (S_ISBLK(st.st_mode) && SysDeviceReadOnly(fd, &readOnly) == 0 && readOnly != 0) return EROFS;
    return IsRunningProgram(st) ? ETXTBSY : 0;
}
