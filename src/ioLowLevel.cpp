// File access on POSIX. A handle is the file descriptor plus one, so that a
// null handle means "no file" and descriptor 0 stays usable. Every call on
// the file goes through syscalls.h, where the tests can make it fail.
//
// An interrupted call is made again: a signal that asks the editor to end
// is seen by the editor's own loop, never as a failed file call.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "CBuffer.h"
#include "journal.h"
#include "syscalls/syscalls.h"

// Every offset handed to the system is 64 bits wide, whatever the platform's
// default: addresses past 4 GiB must reach their own byte.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits");

namespace {

bool isEditable(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

int notEditableError(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// Whether a call must be made again because a signal interrupted it.
bool Interrupted(long result) {
    return result < 0 && errno == EINTR;
}

int StatOf(int fd, struct stat* st) {
    int result = 0;
    do result = SysStat(fd, st);
    while (Interrupted(result));
    return result;
}

off_t PositionOf(int fd) {
    off_t position = 0;
    do position = SysTell(fd);
    while (Interrupted(position));
    return position;
}

// The real size in bytes (block devices report 0 through stat); -1 on error.
int64_t SizeOf(int fd, const struct stat& st) {
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (SysDeviceSize(fd, &bytes) != 0) return -1;
        return static_cast<int64_t>(bytes);
    }
    return static_cast<int64_t>(st.st_size);
}

// Makes the calls of one transfer until amount bytes have moved, retrying
// interrupted and short ones: move(done, count) moves up to count bytes from
// done on. Returns the number moved; *error is 0 or the errno of the call
// that failed. When endIsError, a call that moves nothing without saying why
// has still failed (a write: the byte is not in the file).
template <typename Move>
ksize_t MoveAll(ksize_t amount, int endIsError, int* error, Move move) {
    ksize_t done = 0;
    *error = 0;
    while (done < amount) {
        const ssize_t got = move(done, static_cast<size_t>(amount - done));
        if (Interrupted(got)) continue;
        if (got < 0) {
            *error = errno;
            break;
        }
        if (got == 0) {
            if (endIsError) *error = EIO;
            break;
        }
        done += static_cast<ksize_t>(got);
    }
    return done;
}

// Reads up to amount bytes at the file position.
ksize_t ReadAll(int fd, char* into, ksize_t amount, int* error) {
    return MoveAll(amount, 0, error, [&](ksize_t done, size_t count) { return SysRead(fd, into + done, count); });
}

// Stores amount bytes at position (SysStore: never by a write call, so the
// file cannot grow).
ksize_t StoreAll(int fd, off_t position, const char* from, ksize_t amount, int* error) {
    return MoveAll(amount, 1, error, [&](ksize_t done, size_t count) {
        return SysStore(fd, from + done, count, position + static_cast<off_t>(done));
    });
}

int StatPathOf(const char* path, struct stat* st) {
    int result = 0;
    do result = SysStatPath(path, st);
    while (Interrupted(result));
    return result;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the bytes from position on lie inside the file as it is now;
// otherwise EFBIG, or the errno of a look that failed.
int PastTheEnd(int fd, const struct stat& st, off_t position, ksize_t amount) {
    const int64_t size = SizeOf(fd, st);
    if (size < 0) return errno;
    return static_cast<int64_t>(position) + amount > size ? EFBIG : 0;
}

// A store is no write call, which the user's file-size limit (ulimit -f)
// stops at the limit whatever the file's size: the store is held to it the
// same way.
int PastTheSizeLimit(off_t position, ksize_t amount) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<uint64_t>(position) + static_cast<uint64_t>(amount) > limit.rlim_cur ? EFBIG : 0;
}

// Why a store at position must not happen, or 0. The size never changes: if
// another program truncated the file meanwhile, a store at or past its end
// is refused. The name the file was opened by must still lead to it (the
// same device and inode): a file removed, or replaced under its name by a
// rename, a new hard link or a symbolic link pointed elsewhere, would take
// the byte where the user no longer looks, or lose it when it is closed.
int WriteRefusal(int fd, const char* path, off_t position, ksize_t amount) {
    struct stat st;
    struct stat named;
    if (StatOf(fd, &st) != 0) return errno;
    if (StatPathOf(path, &named) != 0) return errno == ENOENT || errno == ENOTDIR ? ESTALE : errno;
    if (!SameFile(st, named)) return ESTALE;
    const int pastTheEnd = PastTheEnd(fd, st, position, amount);
    return pastTheEnd != 0 ? pastTheEnd : PastTheSizeLimit(position, amount);
}

// After the store: a byte in the last page but past an end that another
// program moved meanwhile was dropped by the system, so it was not written.
int DroppedPastTheEnd(int fd, off_t position, ksize_t amount) {
    struct stat st;
    if (StatOf(fd, &st) != 0) return errno;
    return PastTheEnd(fd, st, position, amount);
}

int OpenUninterrupted(const char* path, int flags) {
    int fd = -1;
    do fd = SysOpen(path, flags);
    while (Interrupted(fd));
    return fd;
}

// The file was opened without waiting, in case a FIFO or a device took the
// place of what was looked at; the flag changes nothing a file or a block
// device does, so a failure to clear it is passed over.
void LeaveNonBlocking(int fd) {
    SysMakeBlocking(fd);
}

int FlushUninterrupted(int fd, int dataOnly) {
    int result = 0;
    do result = SysFlush(fd, dataOnly);
    while (Interrupted(result));
    return result;
}

// Reads up to amount bytes at position without moving the file position:
// the search's helpers read ahead on the same descriptor as the view.
ksize_t ReadAllAt(int fd, kaddr_t position, char* into, ksize_t amount, int* error) {
    return MoveAll(amount, 0, error, [&](ksize_t done, size_t count) {
        return SysReadAt(fd, into + done, count, static_cast<off_t>(position + static_cast<kaddr_t>(done)));
    });
}

}  // namespace

void* ioLowLevel::ioOpenFile(const char* path) {
    // Look before opening: opening a FIFO or a device can block or have side
    // effects (a tape rewinds), and only files and block devices are edited.
    struct stat st;
    int error = 0;
    do error = SysStatPath(path, &st);
    while (Interrupted(error));
    if (error != 0) {
        seterr(errno);
        return nullptr;
    }
    if (!isEditable(st)) {
        seterr(notEditableError(st));
        return nullptr;
    }
    // For reading only: a file held open for writing cannot be run, and a
    // running program could not be opened at all.
    const int fd = OpenUninterrupted(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        seterr(errno);
        return nullptr;
    }
    // The path may have been replaced between the look and the open.
    error = StatOf(fd, &st) != 0 ? errno : (isEditable(st) ? 0 : notEditableError(st));
    if (error != 0) {
        SysClose(fd);
        seterr(error);
        return nullptr;
    }
    LeaveNonBlocking(fd);
    seterr(0);
    return ioHandleOf(fd);
}

// Looks at the path first, as ioOpenFile does, so that whatever replaced
// the file there (a FIFO, a device) is never opened. Read and write access:
// the store maps the bytes' page for both.
void* ioLowLevel::ioOpenForWriting(void* shown, const char* path) {
    struct stat st;
    struct stat named;
    if (shown == nullptr) {
        seterr(EBADF);
        return nullptr;
    }
    int error = StatOf(ioDescriptorOf(shown), &st) != 0 || StatPathOf(path, &named) != 0 ? errno : 0;
    if (error == 0 && !SameFile(st, named)) error = ESTALE;
    const int fd = error == 0 ? OpenUninterrupted(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (error == 0 && fd < 0) error = errno;
    // The path may have been replaced between the look and the open.
    if (error == 0) error = StatOf(fd, &named) != 0 ? errno : (SameFile(st, named) ? 0 : ESTALE);
    if (error != 0) {
        if (fd >= 0) SysClose(fd);
        seterr(error);
        return nullptr;
    }
    LeaveNonBlocking(fd);
    seterr(0);
    return ioHandleOf(fd);
}

// An interrupted close has released the descriptor all the same (Linux), and
// every byte written was flushed when it was written: it counts as closed.
int ioLowLevel::ioCloseFile(void* handle) {
    return SysClose(ioDescriptorOf(handle)) == 0 || errno == EINTR ? 1 : 0;
}

// A probe that failed has not found the end: the bytes after the window are
// only unknown, and a later read may still get them.
int ioLowLevel::ioIsEofFile(void* handle) {
    if (handle == nullptr) return 1;
    char scratch;
    return ioReadFile(handle, &scratch, 1) == 0 && err() == 0 ? 1 : 0;
}

ksize_t ioLowLevel::ioReadFile(void* handle, char* data, ksize_t amount) {
    if (handle == nullptr) return 0;
    const int fd = ioDescriptorOf(handle);
    if (amount <= 0) {
        seterr(0);
        return 0;
    }
    int error = 0;
    const ksize_t got = ReadAll(fd, data, amount, &error);
    seterr(got > 0 ? 0 : error);
    return got;
}

ksize_t ioLowLevel::ioReadFileAt(void* handle, kaddr_t position, char* data, ksize_t amount, int* error) {
    *error = 0;
    if (handle == nullptr || amount <= 0) return 0;
    if (position > static_cast<kaddr_t>(INT64_MAX) - static_cast<kaddr_t>(amount)) {
        *error = EINVAL;
        return 0;
    }
    return ReadAllAt(ioDescriptorOf(handle), position, data, amount, error);
}

ksize_t ioLowLevel::ioWriteFile(void* handle, const char* path, const char* data, ksize_t amount) {
    log("ioLowLevel::ioWriteFile. FileHandle: 0x%X, amount: %d",
        static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handle)), amount);
    if (handle == nullptr) return 0;
    const int fd = ioDescriptorOf(handle);
    ksize_t written = 0;
    int error = 0;
    if (amount > 0) {
        const off_t position = PositionOf(fd);
        // The record first, then the looks that the name still leads to the
        // file and the bytes lie inside it, right before the store: the
        // journal's flush takes long enough for the file to be replaced or
        // cut meanwhile. A record of a store refused after it is harmless
        // (the file still holds the old value). A journal that cannot take
        // the record stops nothing: the editor tells it once
        // (JournalTakeUnshownError).
        if (position >= 0) JournalBeforeStore(fd, path, static_cast<kaddr_t>(position), data, amount);
        error = position < 0 ? errno : WriteRefusal(fd, path, position, amount);
        if (error == 0) written = StoreAll(fd, position, data, amount, &error);
        const int dropped = written > 0 ? DroppedPastTheEnd(fd, position, written) : 0;
        if (dropped != 0) {
            written = 0;
            error = dropped;
        }
    }
    seterr(written > 0 ? 0 : error);
    log("ioLowLevel::ioWriteFile. Error: 0x%X (%d)", static_cast<unsigned int>(err()), err());
    return written;
}

// A flush that fails means the byte may not be on the disk: say so, on the
// screen and in the log, whose line after the write's told only of the
// write. Some files (pipes, some devices) cannot sync only their data.
void ioLowLevel::ioFlushFile(void* handle) {
    if (handle == nullptr) return;
    const int fd = ioDescriptorOf(handle);
    int result = FlushUninterrupted(fd, 1);
    if (result != 0 && errno == EINVAL) result = FlushUninterrupted(fd, 0);
    if (result == 0) return;
    seterr(errno);
    log("ioLowLevel::ioFlushFile. Error: 0x%X (%d)", static_cast<unsigned int>(err()), err());
}

int ioLowLevel::ioSeekFile(void* handle, kaddr_t position) {
    if (handle == nullptr) return 0;
    // No file reaches past what off_t counts; such an address has no byte.
    if (position > static_cast<kaddr_t>(INT64_MAX)) {
        seterr(EINVAL);
        return -1;
    }
    off_t reached = 0;
    do reached = SysSeek(ioDescriptorOf(handle), static_cast<off_t>(position));
    while (Interrupted(reached));
    seterr(reached < 0 ? errno : 0);
    return err() != 0 ? -1 : 0;
}

kaddr_t ioLowLevel::ioFileSize(void* handle) {
    if (handle == nullptr) return 0;
    const int fd = ioDescriptorOf(handle);
    struct stat st;
    const int64_t size = StatOf(fd, &st) == 0 ? SizeOf(fd, st) : -1;
    if (size < 0) {
        seterr(errno);
        return 0;
    }
    seterr(0);
    return static_cast<kaddr_t>(size);
}
