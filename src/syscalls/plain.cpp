// The system's own calls, unchanged: what every program the user runs links.
#include <fcntl.h>
#include <unistd.h>

#include "syscalls/mapped_store.h"
#include "syscalls/syscalls.h"

int SysOpen(const char* path, int flags) {
    return open(path, flags);
}

int SysClose(int fd) {
    return close(fd);
}

ssize_t SysRead(int fd, void* data, size_t count) {
    return read(fd, data, count);
}

ssize_t SysReadAt(int fd, void* data, size_t count, off_t offset) {
    return pread(fd, data, count, offset);
}

ssize_t SysStore(int fd, const void* data, size_t count, off_t offset) {
    return StoreThroughMapping(fd, data, count, offset);
}

off_t SysSeek(int fd, off_t offset) {
    return lseek(fd, offset, SEEK_SET);
}

off_t SysTell(int fd) {
    return lseek(fd, 0, SEEK_CUR);
}

int SysFlush(int fd, int dataOnly) {
    return dataOnly ? fdatasync(fd) : fsync(fd);
}

int SysStat(int fd, struct stat* info) {
    return fstat(fd, info);
}

int SysStatPath(const char* path, struct stat* info) {
    return stat(path, info);
}
