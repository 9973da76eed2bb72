// Hexadecimal conversions, byte class names and the log file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "kobTypes.h"
#include "syscalls/syscalls.h"

int32_t htoi(char* text) {
    // Eight digits fill 32 bits; more wrap, so only the last eight count.
    uint32_t value = 0;
    for (char* p = text; *p != 0; p++) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        const int digit = (*p >= '0' && *p <= '9') ? *p - '0' : *p - 55;
        value = value * 16u + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

int IsHexDigit(int key) {
    return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'f') || (key >= 'A' && key <= 'F');
}

void atoh(char byte, char* out3) {
    static const char digits[] = "0123456789ABCDEF";
    const unsigned char b = static_cast<unsigned char>(byte);
    out3[0] = digits[b >> 4];
    out3[1] = digits[b & 15];
    out3[2] = 0;
}

const char* AsciiXlat(unsigned char byte) {
    if (byte <= 32) return asc[byte];
    return byte < 128 ? asc[33] : asc[34];
}

// The log is opened afresh for every line, never through a symbolic link,
// and created readable by its owner only. A log that cannot be opened is
// passed over; errno is left as the failed open set it.
//
// The log's folder may be shared (a build may name /tmp), so what stands at its place may be
// someone else's: a FIFO, whose open would wait for a reader and whose
// writes would wait for room, or another user's file, which must not grow
// with our lines. A hard link put there makes another file of ours (or one
// we may write) grow with them. Only a regular file of our own with no other
// name, that no one else may write to, is written; anything else is passed
// over like a missing folder.
namespace {

bool IsOurOwnLog(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void log(const char* format, ...) {
    const char* path = logfile != nullptr ? logfile : DefaultLogPath();
    if (path == nullptr) return;
    const int fd =
        SysOpenLog(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (!IsOurOwnLog(fd)) {
        close(fd);
        return;
    }
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        close(fd);
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fflush(file);
    std::fclose(file);
}
