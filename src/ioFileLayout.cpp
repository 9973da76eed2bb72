// Where a file keeps its data: the search skips the holes of sparse files
// (disk and virtual-machine images) instead of reading their zeros, and
// reads ahead of a backward walk, which the system's own read-ahead does not
// follow. Every call goes through syscalls.h, where the tests can make the
// question fail.
#include <cerrno>
#include <cstdint>

#include "CBuffer.h"
#include "syscalls/syscalls.h"

int ioLowLevel::ioFindData(void* handle, kaddr_t from, int hole, kaddr_t* found, int* error) {
    *error = 0;
    if (handle == nullptr || from > static_cast<kaddr_t>(INT64_MAX)) {
        *error = EINVAL;
        return -1;
    }
    off_t at = 0;
    do at = SysSeekData(ioDescriptorOf(handle), static_cast<off_t>(from), hole);
    while (at < 0 && errno == EINTR);
    if (at >= 0) {
        *found = static_cast<kaddr_t>(at);
        return 1;
    }
    if (errno == ENXIO) return 0;
    *error = errno;
    return -1;
}

void ioLowLevel::ioReadAhead(void* handle, kaddr_t from, kaddr_t size) {
    if (handle == nullptr || from > static_cast<kaddr_t>(INT64_MAX) || size > static_cast<kaddr_t>(INT64_MAX) - from)
        return;
    // Asking costs a look at every page of the range, as much as a good
    // part of copying it when it is in the cache already: the first and the
    // last page tell.
    const int fd = ioDescriptorOf(handle);
    const off_t last = static_cast<off_t>(from + (size > 0 ? size - 1 : 0));
    if (SysIsCached(fd, static_cast<off_t>(from)) == 1 && SysIsCached(fd, last) == 1) return;
    // The system reads at most its read-ahead window or its largest
    // transfer per request, which may be as little as a MiB.
    const kaddr_t request = 1024 * 1024;
    for (kaddr_t at = from; at < from + size; at += request) {
        const kaddr_t length = from + size - at < request ? from + size - at : request;
        SysReadAhead(fd, static_cast<off_t>(at), static_cast<off_t>(length));
    }
}
