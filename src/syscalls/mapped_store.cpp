// A store through a shared mapping of the bytes' pages. A write call at an
// offset the file no longer reaches would make the file longer: another
// program may shorten it between the editor's look at the size and the
// write. A mapped page past the end cannot grow the file; touching it raises
// SIGBUS, which is caught for the few instructions of the copy and turned
// into an error.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "syscalls/mapped_store.h"

namespace {

// The copy under way on this thread, if any: the fault handler leaves it
// through here. A SIGBUS of any other code is not the store's.
thread_local sigjmp_buf* tStoreExit = nullptr;
struct sigaction gBeforeTheStore;

void OnBusError(int signal) {
    if (tStoreExit != nullptr) siglongjmp(*tStoreExit, 1);
    // Not a store: the handler in place before takes the fault when the
    // faulting instruction runs again.
    sigaction(signal, &gBeforeTheStore, nullptr);
}

// Copies byte by byte, so that a fault leaves the count of the bytes stored.
// Returns that count; *faulted tells whether a page took nothing.
size_t GuardedCopy(volatile char* to, const char* from, size_t count, int* faulted) {
    volatile size_t stored = 0;
    struct sigaction guard = {};
    guard.sa_handler = OnBusError;
    sigemptyset(&guard.sa_mask);
    sigjmp_buf exit;
    *faulted = 0;
    if (sigaction(SIGBUS, &guard, &gBeforeTheStore) != 0) return 0;
    tStoreExit = &exit;
    if (sigsetjmp(exit, 1) == 0) {
        for (; stored < count; stored = stored + 1) to[stored] = from[stored];
    } else {
        *faulted = 1;
    }
    tStoreExit = nullptr;
    sigaction(SIGBUS, &gBeforeTheStore, nullptr);
    return stored;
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
