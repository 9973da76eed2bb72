// The system's own calls by path, unchanged: what every program the user
// runs links. The fuzzer links its own, which keep a run inside its folder.
#include <fcntl.h>
#include <unistd.h>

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
