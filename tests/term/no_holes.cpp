// build/kob on a file system that cannot tell where a file's holes are:
// loaded with LD_PRELOAD, this answers the SEEK_DATA and SEEK_HOLE questions
// with EINVAL, as such a file system does, and passes every other lseek on.
// The search then reads a sparse file of a TiB whole and runs for minutes,
// which the cases that stop a running search need.
//
// Both names are defined, whatever offsets the program was built with.
#undef _FILE_OFFSET_BITS
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

off64_t Seek(int fd, off64_t offset, int whence) {
    if (whence == SEEK_DATA || whence == SEEK_HOLE) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<off64_t>(syscall(SYS_lseek, fd, offset, whence));
}

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) noexcept {
    return Seek(fd, offset, whence);
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) noexcept {
    return Seek(fd, offset, whence);
}
