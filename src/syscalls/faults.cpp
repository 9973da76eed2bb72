// The editor's system calls with planned faults (see faults.h). Only test
// programs link this file; the editor's programs link plain.cpp and
// plain_paths.cpp.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "syscalls/faults.h"
#include "syscalls/mapped_read.h"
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
    CALL_MAP,
    CALL_FCNTL,
    CALL_IOCTL,
    CALL_ACCESS,
    CALL_OPENDIR,
    CALL_READDIR,
    CALL_FSTATAT,
    CALL_CHDIR,
    CALL_GETCWD,
    CALL_JOURNAL_OPEN,
    CALL_JOURNAL_LOCK,
    CALL_JOURNAL_READ,
    CALL_JOURNAL_WRITE,
    CALL_JOURNAL_FLUSH,
    CALL_JOURNAL_RENAME,
    CALL_OLD_VALUE,
    CALL_KINDS
};

const char* const kCallNames[CALL_KINDS] = {
    "open",         "close",         "read",          "write",          "seek",
    "tell",         "flush",         "stat",          "hole",           "map",
    "fcntl",        "ioctl",         "access",        "opendir",        "readdir",
    "fstatat",      "chdir",         "getcwd",        "journal-open",   "journal-lock",
    "journal-read", "journal-write", "journal-flush", "journal-rename", "old-value"};

struct ErrorName {
    const char* name;
    int code;
};

const ErrorName kErrorNames[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG},   {"EROFS", EROFS},
    {"EINTR", EINTR},   {"EACCES", EACCES}, {"EPERM", EPERM},   {"ENOENT", ENOENT},
    {"EAGAIN", EAGAIN}, {"EBADF", EBADF},   {"EINVAL", EINVAL}, {"ENXIO", ENXIO},
    {"ENOMEM", ENOMEM}, {"EDQUOT", EDQUOT}, {"ESTALE", ESTALE}, {"EOVERFLOW", EOVERFLOW},
};

const int SHORT_TRANSFER = -1;  // in Fault::error: move half, fail nothing
const int END_PROGRAM = -2;     // in Fault::error: the program ends there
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
    void (*duringJournalFlush)(void*);
    void* duringJournalFlushArgument;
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
    for (int i = 0; i < state.planCount; i++) {
        if (state.plans[i].call != call || state.plans[i].number != number) continue;
        // As a crash or a power cut would end it: nothing of the program's
        // own runs any more, the call is never made.
        if (state.plans[i].error == END_PROGRAM) kill(getpid(), SIGKILL);
        return state.plans[i].error;
    }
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

std::string CallList() {
    std::string list;
    for (const char* name : kCallNames) list += list.empty() ? name : std::string(" ") + name;
    return list;
}

int ParseError(const char* text, int call) {
    if (std::strcmp(text, "short") == 0) return call == CALL_READ || call == CALL_WRITE ? SHORT_TRANSFER : 0;
    if (std::strcmp(text, "end") == 0) return END_PROGRAM;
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
        std::snprintf(error, size, "unknown call in \"%s\" (%s)", text, CallList().c_str());
    } else if (end != secondColon || number < 1) {
        std::snprintf(error, size, "the call's number in \"%s\" must be 1 or more", text);
    } else if (outcome == 0) {
        std::snprintf(error, size, "\"%s\": want an errno name or number, \"end\", or \"short\" for a read or write",
                      text);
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

void FaultsDuringEachJournalFlush(void (*hook)(void*), void* argument) {
    state.duringJournalFlush = hook;
    state.duringJournalFlushArgument = argument;
}

long FaultsCallCount(const char* call) {
    const int kind = KindOf(call, std::strlen(call));
    return kind >= 0 ? state.calls[kind] : -1;
}

namespace {

// The call, unless a plan fails it: then -1 (null for a pointer) with the
// plan's errno, and the system is not asked.
template <typename Result, typename Call>
Result Unless(int kind, Result failed, Call call) {
    const int error = FailureOf(kind);
    if (error == 0) return call();
    errno = error;
    return failed;
}

}  // namespace

int SysOpen(const char* path, int flags) {
    return Unless(CALL_OPEN, -1, [&] { return open(path, flags); });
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

// A failed mapping has the search read the block instead.
const unsigned char* SysMapRead(int fd, size_t count, off_t offset) {
    return Unless(CALL_MAP, static_cast<const unsigned char*>(nullptr),
                  [&] { return MapForReading(fd, count, offset); });
}

off_t SysSeek(int fd, off_t offset) {
    return Unless(CALL_SEEK, off_t{-1}, [&] { return lseek(fd, offset, SEEK_SET); });
}

off_t SysTell(int fd) {
    return Unless(CALL_TELL, off_t{-1}, [&] { return lseek(fd, 0, SEEK_CUR); });
}

int SysFlush(int fd, int dataOnly) {
    return Unless(CALL_FLUSH, -1, [&] { return dataOnly ? fdatasync(fd) : fsync(fd); });
}

int SysStat(int fd, struct stat* info) {
    return Unless(CALL_STAT, -1, [&] { return fstat(fd, info); });
}

int SysStatPath(const char* path, struct stat* info) {
    return Unless(CALL_STAT, -1, [&] { return stat(path, info); });
}

// The search's questions about holes share one count: a failed one means
// the file system cannot tell, and the search reads the file whole.
off_t SysSeekData(int fd, off_t from, int hole) {
    return Unless(CALL_HOLE, off_t{-1}, [&] { return lseek(fd, from, hole ? SEEK_HOLE : SEEK_DATA); });
}

int SysMakeBlocking(int fd) {
    return Unless(CALL_FCNTL, -1, [&] {
        const int flags = fcntl(fd, F_GETFL);
        return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    });
}

// A block device's two questions share one count.
int SysDeviceSize(int fd, uint64_t* bytes) {
    return Unless(CALL_IOCTL, -1, [&] { return ioctl(fd, BLKGETSIZE64, bytes); });
}

int SysDeviceReadOnly(int fd, int* readOnly) {
    return Unless(CALL_IOCTL, -1, [&] { return ioctl(fd, BLKROGET, readOnly); });
}

int SysCanWrite(const char* path) {
    return Unless(CALL_ACCESS, -1, [&] { return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS); });
}

DIR* SysOpenFolder(const char* path) {
    return Unless(CALL_OPENDIR, static_cast<DIR*>(nullptr), [&] { return opendir(path); });
}

dirent* SysReadFolder(DIR* folder) {
    return Unless(CALL_READDIR, static_cast<dirent*>(nullptr), [&] { return readdir(folder); });
}

int SysStatAt(int folder, const char* name, struct stat* info) {
    return Unless(CALL_FSTATAT, -1, [&] { return fstatat(folder, name, info, 0); });
}

int SysChangeFolder(const char* path) {
    return Unless(CALL_CHDIR, -1, [&] { return chdir(path); });
}

char* SysCurrentFolder(char* into, size_t size) {
    return Unless(CALL_GETCWD, static_cast<char*>(nullptr), [&] { return getcwd(into, size); });
}

// The log is no file the user edits: no plan reaches it.
int SysOpenLog(const char* path, int flags, mode_t mode) {
    return open(path, flags, mode);
}

int SysMakeFolder(const char* path, mode_t mode) {
    return mkdir(path, mode);
}

// The journal's calls have kinds of their own, so that a plan for the
// edited file's calls counts what it counted before there was a journal.
int SysOpenJournal(const char* path, int flags, mode_t mode) {
    return Unless(CALL_JOURNAL_OPEN, -1, [&] { return open(path, flags, mode); });
}

int SysRenameJournal(const char* from, const char* to) {
    return Unless(CALL_JOURNAL_RENAME, -1, [&] { return std::rename(from, to); });
}

int SysRemoveJournal(const char* path) {
    return unlink(path);
}

int SysIdentifyPath(const char* path, struct statx* info) {
    return statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, info);
}

int SysIdentify(int fd, struct statx* info) {
    return statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, info);
}

int SysLockJournal(int fd, int operation) {
    return Unless(CALL_JOURNAL_LOCK, -1, [&] { return flock(fd, operation); });
}

ssize_t SysReadJournal(int fd, void* data, size_t count, off_t offset) {
    return Unless(CALL_JOURNAL_READ, ssize_t{-1}, [&] { return pread(fd, data, count, offset); });
}

ssize_t SysWriteJournal(int fd, const void* data, size_t count, off_t offset) {
    return Unless(CALL_JOURNAL_WRITE, ssize_t{-1}, [&] { return pwrite(fd, data, count, offset); });
}

int SysFlushJournal(int fd) {
    if (state.duringJournalFlush != nullptr) state.duringJournalFlush(state.duringJournalFlushArgument);
    return Unless(CALL_JOURNAL_FLUSH, -1, [&] { return fdatasync(fd); });
}

ssize_t SysReadOldValue(int fd, void* data, size_t count, off_t offset) {
    return Unless(CALL_OLD_VALUE, ssize_t{-1}, [&] { return pread(fd, data, count, offset); });
}
