// The search's reads through a mapping of the file (see SysMapRead): the
// window, the guarded look at its bytes and its release.
#include <cerrno>
#include <cstdint>

#include "CBuffer.h"
#include "syscalls/syscalls.h"

namespace {

// Maps ranges of an open file for reading, lets a callback look at them, and unmaps them. A caller
// maps first, hands the address it got to the look, and at the end gives it back with the position
// and amount it was mapped with. Mapping and looking check their ranges before narrowing them to
// the system's types; unmapping does not.
int FitsAnOffset(kaddr_t position, kaddr_t amount) {
    // The end is tested by subtraction, since position + amount could overflow: INT64_MAX - 4
    // admits at most 4 bytes.
    return amount > 0 && amount <= static_cast<kaddr_t>(SIZE_MAX) && position <= static_cast<kaddr_t>(INT64_MAX) &&
           amount <= static_cast<kaddr_t>(INT64_MAX) - position;
}

}  // namespace

const unsigned char* ioLowLevel::ioMapFileAt(void* handle, kaddr_t position, kaddr_t amount, int* error) {
    *error = 0;
    if (handle == nullptr || !FitsAnOffset(position, amount)) {
        *error = EINVAL;
        return nullptr;
    }
    const unsigned char* at =
        SysMapRead(ioDescriptorOf(handle), static_cast<size_t>(amount), static_cast<off_t>(position));
    // A null result must come with a non-zero error, even when errno was left at 0.
    if (at == nullptr) *error = errno != 0 ? errno : EIO;
    return at;
}

int ioLowLevel::ioLookAtMapped(void* handle, const unsigned char* at, kaddr_t position, kaddr_t end, kaddr_t mappedEnd,
                               void (*look)(void*), void* argument) {
    if (handle == nullptr || mappedEnd > static_cast<kaddr_t>(INT64_MAX) || end > mappedEnd || position > end)
        return -1;
    return SysLookThroughMapping(ioDescriptorOf(handle), at, static_cast<off_t>(position), static_cast<off_t>(end),
                                 static_cast<off_t>(mappedEnd), look, argument);
}

void ioLowLevel::ioUnmapFile(const unsigned char* at, kaddr_t position, kaddr_t amount) {
    if (at != nullptr) SysUnmapRead(at, static_cast<size_t>(amount), static_cast<off_t>(position));
}
