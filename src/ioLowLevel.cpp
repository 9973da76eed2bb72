// File access on POSIX. A handle is the file descriptor plus one, so that a
// null handle means "no file" and descriptor 0 stays usable.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "kob.h"

namespace {

int descriptorOf(void* handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}

void* handleOf(int fd) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}

bool isEditable(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

int notEditableError(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// The real size in bytes (block devices report 0 through stat); -1 on error.
int64_t realSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) return -1;
        return static_cast<int64_t>(bytes);
    }
    return static_cast<int64_t>(st.st_size);
}

// Moves up to amount bytes, into readInto or out of writeFrom, retrying
// interrupted and short transfers. Returns the number moved; *error is 0 or
// the errno of the call that failed.
ksize_t transferAll(int fd, char* readInto, const char* writeFrom, ksize_t amount, int* error) {
    ksize_t done = 0;
    *error = 0;
    while (done < amount) {
        const size_t count = static_cast<size_t>(amount - done);
        const ssize_t got = readInto != nullptr ? read(fd, readInto + done, count) : write(fd, writeFrom + done, count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = errno;
            break;
        }
        if (got == 0) break;
        done += static_cast<ksize_t>(got);
    }
    return done;
}

// Reads up to amount bytes at position, retrying interrupted and short
// reads, without moving the file position.
ksize_t readAllAt(int fd, int64_t position, char* into, ksize_t amount, int* error) {
    ksize_t done = 0;
    *error = 0;
    while (done < amount) {
        const ssize_t got =
            pread(fd, into + done, static_cast<size_t>(amount - done), static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = errno;
            break;
        }
        if (got == 0) break;
        done += static_cast<ksize_t>(got);
    }
    return done;
}

}  // namespace

void* ioLowLevel::ioOpenFile(const char* path, int) {
    // Look before opening: opening a FIFO or a device can block or have side
    // effects (a tape rewinds), and only files and block devices are edited.
    struct stat st;
    if (stat(path, &st) != 0) {
        seterr(errno);
        return nullptr;
    }
    if (!isEditable(st)) {
        seterr(notEditableError(st));
        return nullptr;
    }
    const int access = SW_READ_ONLY ? O_RDONLY : O_RDWR;
    const int fd = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        seterr(errno);
        return nullptr;
    }
    // The path may have been replaced between the look and the open.
    const int error = fstat(fd, &st) != 0 ? errno : (isEditable(st) ? 0 : notEditableError(st));
    if (error != 0) {
        close(fd);
        seterr(error);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    seterr(0);
    return handleOf(fd);
}

int ioLowLevel::ioCloseFile(void* handle) {
    return close(descriptorOf(handle)) == 0 ? 1 : 0;
}

int ioLowLevel::ioIsEofFile(void* handle) {
    if (handle == nullptr) return 1;
    char scratch;
    return ioReadFile(handle, &scratch, 1) == 0 ? 1 : 0;
}

ksize_t ioLowLevel::ioReadFile(void* handle, char* data, ksize_t amount) {
    if (handle == nullptr) return 0;
    const int fd = descriptorOf(handle);
    // Files of 4 GiB or more are shown up to their size clamp: no byte at or
    // past that address is ever delivered.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0) {
        seterr(errno);
        return 0;
    }
    const int64_t room = static_cast<int64_t>(KOB_MAX_FILESIZE) - position;
    if (room <= 0 || amount <= 0) {
        seterr(0);
        return 0;
    }
    if (room < amount) amount = static_cast<ksize_t>(room);
    int error = 0;
    const ksize_t got = transferAll(fd, data, nullptr, amount, &error);
    seterr(got > 0 ? 0 : error);
    return got;
}

ksize_t ioLowLevel::ioReadFileAt(void* handle, kaddr_t position, char* data, ksize_t amount, int* error) {
    *error = 0;
    if (handle == nullptr) return 0;
    // The same size clamp as ioReadFile.
    const int64_t room = static_cast<int64_t>(KOB_MAX_FILESIZE) - static_cast<int64_t>(position);
    if (room <= 0 || amount <= 0) return 0;
    if (room < amount) amount = static_cast<ksize_t>(room);
    return readAllAt(descriptorOf(handle), static_cast<int64_t>(position), data, amount, error);
}

ksize_t ioLowLevel::ioWriteFile(void* handle, const char* data, ksize_t amount) {
    log("ioLowLevel::ioWriteFile. FileHandle: 0x%X, amount: %d",
        static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handle)), amount);
    if (handle == nullptr) return 0;
    const int fd = descriptorOf(handle);
    ksize_t written = 0;
    int error = 0;
    // A write never changes the file's size: if another program truncated the
    // file meanwhile, a write at or past its end is refused.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    const int64_t size = realSize(fd);
    if (position < 0 || size < 0)
        error = errno;
    else if (amount > 0 && static_cast<int64_t>(position) + amount > size)
        error = EFBIG;
    else if (amount > 0)
        written = transferAll(fd, nullptr, data, amount, &error);
    seterr(written > 0 ? 0 : error);
    log("ioLowLevel::ioWriteFile. Error: 0x%X (%d)", static_cast<unsigned int>(err()), err());
    return written;
}

void ioLowLevel::ioFlushFile(void* handle) {
    if (handle == nullptr) return;
    // A flush that fails means the byte may not be on the disk: say so.
    const int fd = descriptorOf(handle);
    if (fdatasync(fd) != 0 && (errno != EINVAL || fsync(fd) != 0)) seterr(errno);
}

int ioLowLevel::ioSeekFile(void* handle, kaddr_t position) {
    if (handle == nullptr) return 0;
    const off_t reached = lseek(descriptorOf(handle), static_cast<off_t>(position), SEEK_SET);
    seterr(reached < 0 ? errno : 0);
    return err() != 0 ? -1 : 0;
}

kaddr_t ioLowLevel::ioFileSize(void* handle) {
    if (handle == nullptr) return 0;
    const int64_t size = realSize(descriptorOf(handle));
    if (size < 0) {
        seterr(errno);
        return KOB_MAX_FILESIZE;
    }
    seterr(0);
    return size >= static_cast<int64_t>(KOB_MAX_FILESIZE) ? KOB_MAX_FILESIZE : static_cast<kaddr_t>(size);
}
