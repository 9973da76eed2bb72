// A store through a shared mapping of the bytes' pages. A write call at an
// offset the file no longer reaches would make the file longer: another
// program may shorten it between the editor's look at the size and the
// write. A mapped page past the end cannot grow the file; touching it raises
// SIGBUS, which is caught (bus_guard.cpp) and turned into an error.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "syscalls/bus_guard.h"
#include "syscalls/mapped_store.h"

namespace {

struct Copy {
    volatile char* to;
    const char* from;
    size_t count;
    volatile size_t stored;
};

// Byte by byte, so that a fault leaves the count of the bytes stored.
void CopyBytes(void* argument) {
    Copy* copy = static_cast<Copy*>(argument);
    for (; copy->stored < copy->count; copy->stored = copy->stored + 1)
        copy->to[copy->stored] = copy->from[copy->stored];
}

// Returns the count of the bytes stored; *faulted tells whether a page took
// nothing (or no guard could be put in place, and nothing was stored).
size_t GuardedCopy(volatile char* to, const char* from, size_t count, int* faulted) {
    Copy copy = {to, from, count, 0};
    *faulted = RunCatchingBusErrors(CopyBytes, &copy) != 1;
    return copy.stored;
}

// Why a page of the file took nothing: it lay past the end (the file was
// shortened since it was looked at), or the system could not read it in or
// find room for it.
int FaultReason(int fd, off_t offset) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && offset >= st.st_size) return EFBIG;
    return EIO;
}

}  // namespace

ssize_t StoreThroughMapping(int fd, const void* data, size_t count, off_t offset) {
    if (count == 0) return 0;
    const off_t page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    const off_t start = offset - offset % page;
    const size_t length = static_cast<size_t>(offset - start) + count;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, start);
    if (mapping == MAP_FAILED) return -1;
    int faulted = 0;
    volatile char* to = static_cast<char*>(mapping) + (offset - start);
    const size_t stored = GuardedCopy(to, static_cast<const char*>(data), count, &faulted);
    munmap(mapping, length);
    if (stored > 0 || !faulted) return static_cast<ssize_t>(stored);
    errno = FaultReason(fd, offset + static_cast<off_t>(stored));
    return -1;
}
