// The system's own calls on what is open, unchanged: what every program the
// user runs links, and the fuzzer too.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "syscalls/mapped_read.h"
#include "syscalls/mapped_store.h"
#include "syscalls/syscalls.h"

// Passes each request to the system, or to the shared mapping helpers, and hands back the result
// with errno as it was left. Short counts and EINTR therefore reach the caller, who must deal with
// them. Nothing is kept here between calls; the file position and status flags live in the kernel
// with the open file.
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

const unsigned char* SysMapRead(int fd, size_t count, off_t offset) {
    return MapForReading(fd, count, offset);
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

// F_SETFL replaces the status flags as a set, so they are read first and only O_NONBLOCK is
// dropped; a failed read returns before its -1 could be used as flags.
int SysMakeBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int SysDeviceSize(int fd, uint64_t* bytes) {
    return ioctl(fd, BLKGETSIZE64, bytes);
}

int SysDeviceReadOnly(int fd, int* readOnly) {
    return ioctl(fd, BLKROGET, readOnly);
}

dirent* SysReadFolder(DIR* folder) {
    return readdir(folder);
}

int SysStatAt(int folder, const char* name, struct stat* info) {
    return fstatat(folder, name, info, 0);
}

char* SysCurrentFolder(char* into, size_t size) {
    return getcwd(into, size);
}

// The end of the file counts as a hole: in a 100-byte file without holes, asking from 0 gives 0
// for data and 100 for a hole.
off_t SysSeekData(int fd, off_t from, int hole) {
    return lseek(fd, from, hole ? SEEK_HOLE : SEEK_DATA);
}

// The call succeeds even without a birth time; stx_mask tells whether it was filled in.
int SysIdentify(int fd, struct statx* info) {
    return statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, info);
}

int SysLockJournal(int fd, int operation) {
    return flock(fd, operation);
}

ssize_t SysReadJournal(int fd, void* data, size_t count, off_t offset) {
    return pread(fd, data, count, offset);
}

// On Linux a descriptor opened with O_APPEND would ignore offset and write at the end.
ssize_t SysWriteJournal(int fd, const void* data, size_t count, off_t offset) {
    return pwrite(fd, data, count, offset);
}

int SysFlushJournal(int fd) {
    return fdatasync(fd);
}

ssize_t SysReadOldValue(int fd, void* data, size_t count, off_t offset) {
    return pread(fd, data, count, offset);
}
