// The search's reads through a mapping: with one processor, copying a block
// out of the page cache costs more than searching it, and a mapping of the
// cached pages lets the search look at them where they are.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "syscalls/bus_guard.h"
#include "syscalls/mapped_read.h"
#include "syscalls/syscalls.h"

namespace {

off_t PageSize() {
    static const off_t page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    return page;
}

}  // namespace

// Every page is put in place at once (MAP_POPULATE): measured, as fast as
// a fault for each few pages as the search reaches them, and the walk's
// look faults only where the file was cut short.
const unsigned char* MapForReading(int fd, size_t count, off_t offset) {
    if (count == 0 || offset < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const off_t start = offset - offset % PageSize();
    const size_t length = static_cast<size_t>(offset - start) + count;
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, start);
    if (mapping == MAP_FAILED) return nullptr;
    return static_cast<const unsigned char*>(mapping) + (offset - start);
}

void SysUnmapRead(const unsigned char* at, size_t count, off_t offset) {
    const off_t into = offset % PageSize();
    munmap(const_cast<unsigned char*>(at - into), static_cast<size_t>(into) + count);
}

namespace {

struct Probe {
    void (*look)(void*);
    void* argument;
    const volatile unsigned char* next;
};

void LookThenProbe(void* argument) {
    Probe* probe = static_cast<Probe*>(argument);
    probe->look(probe->argument);
    if (probe->next != nullptr) (void)*probe->next;
}

}  // namespace

// A page wholly past the end faults; the part of the last page past the end
// reads as zeros without a fault. So once the look is done, the first byte
// of the page after the one that holds the last byte looked at is touched:
// when that page is still the file's, so was every byte looked at. Where the
// mapping holds no such page, the size is asked instead (a system call per
// look would cost a twentieth of the search). A block device's size is no
// stat's to tell, and it cannot be shortened under a mapping without the
// fault.
int SysLookThroughMapping(int fd, const unsigned char* at, off_t offset, off_t end, off_t mappedEnd,
                          void (*look)(void*), void* argument) {
    if (end <= offset) return RunCatchingBusErrors(look, argument);
    const off_t nextPage = (end - 1) - (end - 1) % PageSize() + PageSize();
    Probe probe = {look, argument, nextPage < mappedEnd ? at + (nextPage - offset) : nullptr};
    const int looked = RunCatchingBusErrors(LookThenProbe, &probe);
    if (looked != 1 || probe.next != nullptr) return looked;
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return !S_ISREG(st.st_mode) || st.st_size >= end ? 1 : 0;
}
