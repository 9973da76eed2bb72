// The file primitives' system calls with planned faults (see faults.h). Only
// test programs link this file; the editor's programs link plain.cpp.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "syscalls/faults.h"
#include "syscalls/mapped_store.h"
#include "syscalls/syscalls.h"

namespace {

enum CallKind {
    CALL_OPEN,
    CALL_CLOSE,
    CALL_READ,
    CALL_WRITE,
    CALL_SEEK,
    CALL_TELL,
    CALL_FLUSH,
    CALL_STAT,
    CALL_HOLE,
    CALL_KINDS
};

const char* const kCallNames[CALL_KINDS] = {"open", "close", "read", "write", "seek", "tell", "flush", "stat", "hole"};

struct ErrorName {
    const char* name;
    int code;
};

const ErrorName kErrorNames[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG},   {"EROFS", EROFS},   {"EINTR", EINTR},
    {"EACCES", EACCES}, {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EAGAIN", EAGAIN}, {"EBADF", EBADF},
    {"EINVAL", EINVAL}, {"ENXIO", ENXIO},   {"EDQUOT", EDQUOT}, {"ESTALE", ESTALE}, {"EOVERFLOW", EOVERFLOW},
};

const int SHORT_TRANSFER = -1;  // in Fault::error: move half, fail nothing
const int MAX_PLANS = 32;

struct Fault {
    int call;
    long number;
    int error;
};

// Plain data, zero at start: the plans may be read before any constructor.
struct FaultState {
    Fault plans[MAX_PLANS];
    int planCount;
    long calls[CALL_KINDS];
    void (*beforeStore)(void*);
    void* beforeStoreArgument;
};

FaultState state;

int KindOf(const char* name, size_t length) {
    for (int kind = 0; kind < CALL_KINDS; kind++)
        if (std::strlen(kCallNames[kind]) == length && std::strncmp(kCallNames[kind], name, length) == 0) return kind;
    return -1;
}

// The planned outcome of this call: 0 to make it, an errno to fail with, or
// SHORT_TRANSFER.
int Planned(int call) {
    // The search's helper threads read at the same time; a count taken under
    // a lock gives every read its own number.
    static std::mutex counting;
    std::lock_guard<std::mutex> hold(counting);
    const long number = ++state.calls[call];
    for (int i = 0; i < state.planCount; i++)
        if (state.plans[i].call == call && state.plans[i].number == number) return state.plans[i].error;
    return 0;
}

int Fail(int error) {
    errno = error;
    return -1;
}

// An outcome that makes sense only for a transfer is taken as no fault by
// the other calls: the plan parser refuses such plans anyway.
int FailureOf(int call) {
    const int planned = Planned(call);
    return planned == SHORT_TRANSFER ? 0 : planned;
}

size_t Shortened(size_t count) {
    return count / 2;
}

int ParseError(const char* text, int call) {
    if (std::strcmp(text, "short") == 0) return call == CALL_READ || call == CALL_WRITE ? SHORT_TRANSFER : 0;
    for (const ErrorName& known : kErrorNames)
        if (std::strcmp(known.name, text) == 0) return known.code;
    char* end = nullptr;
    const long code = std::strtol(text, &end, 10);
    return end != text && *end == 0 && code > 0 && code < 4096 ? static_cast<int>(code) : 0;
}

}  // namespace

int FaultsPlan(const char* text, char* error, size_t size) {
    const char* firstColon = std::strchr(text, ':');
    const char* secondColon = firstColon != nullptr ? std::strchr(firstColon + 1, ':') : nullptr;
    if (secondColon == nullptr) {
        std::snprintf(error, size, "want CALL:N:WHAT, got \"%s\"", text);
        return 0;
    }
    const int call = KindOf(text, static_cast<size_t>(firstColon - text));
    char* end = nullptr;
    const long number = std::strtol(firstColon + 1, &end, 10);
    const int outcome = call >= 0 ? ParseError(secondColon + 1, call) : 0;
    if (call < 0) {
        std::snprintf(error, size, "unknown call in \"%s\" (open close read write seek tell flush stat hole)", text);
    } else if (end != secondColon || number < 1) {
        std::snprintf(error, size, "the call's number in \"%s\" must be 1 or more", text);
    } else if (outcome == 0) {
        std::snprintf(error, size, "\"%s\": want an errno name or number, or \"short\" for a read or write", text);
    } else if (state.planCount == MAX_PLANS) {
        std::snprintf(error, size, "more than %d faults planned", MAX_PLANS);
    } else {
        state.plans[state.planCount++] = Fault{call, number, outcome};
        return 1;
    }
    return 0;
}

void FaultsClear() {
    std::memset(&state, 0, sizeof state);
}

void FaultsBeforeEachStore(void (*hook)(void*), void* argument) {
    state.beforeStore = hook;
    state.beforeStoreArgument = argument;
}

long FaultsCallCount(const char* call) {
    const int kind = KindOf(call, std::strlen(call));
    return kind >= 0 ? state.calls[kind] : -1;
}

int SysOpen(const char* path, int flags) {
    const int error = FailureOf(CALL_OPEN);
    return error != 0 ? Fail(error) : open(path, flags);
}

int SysClose(int fd) {
    const int error = FailureOf(CALL_CLOSE);
    if (error == 0) return close(fd);
    // As on Linux: the descriptor is released whatever close reports.
    close(fd);
    return Fail(error);
}

ssize_t SysRead(int fd, void* data, size_t count) {
    const int planned = Planned(CALL_READ);
    if (planned == SHORT_TRANSFER) count = Shortened(count);
    if (planned > 0) return Fail(planned);
    return count == 0 ? 0 : read(fd, data, count);
}

// A positioned read counts as a read: a plan for the n-th read fails it
// whichever way the primitives read.
ssize_t SysReadAt(int fd, void* data, size_t count, off_t offset) {
    const int planned = Planned(CALL_READ);
    if (planned == SHORT_TRANSFER) count = Shortened(count);
    if (planned > 0) return Fail(planned);
    return count == 0 ? 0 : pread(fd, data, count, offset);
}

// The store counts as a write: it is what puts a typed byte into the file.
ssize_t SysStore(int fd, const void* data, size_t count, off_t offset) {
    const int planned = Planned(CALL_WRITE);
    if (planned == SHORT_TRANSFER) count = Shortened(count);
    if (planned > 0) return Fail(planned);
    if (state.beforeStore != nullptr) state.beforeStore(state.beforeStoreArgument);
    return StoreThroughMapping(fd, data, count, offset);
}

off_t SysSeek(int fd, off_t offset) {
    const int error = FailureOf(CALL_SEEK);
    return error != 0 ? Fail(error) : lseek(fd, offset, SEEK_SET);
}

off_t SysTell(int fd) {
    const int error = FailureOf(CALL_TELL);
    return error != 0 ? Fail(error) : lseek(fd, 0, SEEK_CUR);
}

int SysFlush(int fd, int dataOnly) {
    const int error = FailureOf(CALL_FLUSH);
    if (error != 0) return Fail(error);
    return dataOnly ? fdatasync(fd) : fsync(fd);
}

int SysStat(int fd, struct stat* info) {
    const int error = FailureOf(CALL_STAT);
    return error != 0 ? Fail(error) : fstat(fd, info);
}

int SysStatPath(const char* path, struct stat* info) {
    const int error = FailureOf(CALL_STAT);
    return error != 0 ? Fail(error) : stat(path, info);
}

// The search's questions about holes share one count: a failed one means
// the file system cannot tell, and the search reads the file whole.
off_t SysSeekData(int fd, off_t from, int hole) {
    const int error = FailureOf(CALL_HOLE);
    return error != 0 ? Fail(error) : lseek(fd, from, hole ? SEEK_HOLE : SEEK_DATA);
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
