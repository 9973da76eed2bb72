// The system's own calls by path, unchanged: what every program the user
// runs links. The fuzzer links its own, which keep a run inside its folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "syscalls/syscalls.h"

int SysOpen(const char* path, int flags) {
    return open(path, flags);
}

int SysStatPath(const char* path, struct stat* info) {
    return stat(path, info);
}

int SysCanWrite(const char* path) {
    return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
}

DIR* SysOpenFolder(const char* path) {
    return opendir(path);
}

int SysChangeFolder(const char* path) {
    return chdir(path);
}

int SysOpenLog(const char* path, int flags, mode_t mode) {
    return open(path, flags, mode);
}

int SysMakeFolder(const char* path, mode_t mode) {
    return mkdir(path, mode);
}

int SysOpenJournal(const char* path, int flags, mode_t mode) {
    return open(path, flags, mode);
}

int SysRenameJournal(const char* from, const char* to) {
    return std::rename(from, to);
}

int SysRemoveJournal(const char* path) {
    return unlink(path);
}

int SysIdentifyPath(const char* path, struct statx* info) {
    return statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, info);
}
