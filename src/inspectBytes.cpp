// The bytes the inspector shows, read without disturbing the file window:
// the window's own bytes where it holds them (so the inspector agrees with
// the dump), and the rest by positioned reads that leave the window, its
// error code and the file position alone.
#include "CBuffer.h"
#include "inspector.h"

namespace {

// The bytes from the window, from its first byte at or after address up to
// its end; returns how many were taken from the start of `into`.
int FromWindow(const CBuffer& buffer, kaddr_t address, int wanted, unsigned char* into) {
    const kaddr_t start = buffer.GetWindowStart();
    const kaddr_t loaded = static_cast<kaddr_t>(buffer.GetAmountLastLoaded() > 0 ? buffer.GetAmountLastLoaded() : 0);
    if (address < start || address - start >= loaded) return 0;
    const kaddr_t index = address - start;
    int taken = 0;
    for (; taken < wanted && index + static_cast<kaddr_t>(taken) < loaded; taken++)
        into[taken] = static_cast<unsigned char>(buffer.GetBuffer()[index + static_cast<kaddr_t>(taken)]);
    return taken;
}

}  // namespace

InspectedBytes InspectBytes(const CBuffer& buffer, kaddr_t address, const TypedValue& typed) {
    InspectedBytes inspected = {{0}, 0};
    const kaddr_t size = buffer.GetFileSize();
    if (address >= size || !buffer.IsOpen()) return inspected;
    const kaddr_t left = size - address;
    const int wanted = left < INSPECTED_BYTES ? static_cast<int>(left) : INSPECTED_BYTES;
    int known = FromWindow(buffer, address, wanted, inspected.bytes);
    if (known < wanted) {
        int error = 0;
        const ksize_t got = buffer.ReadAt(address + static_cast<kaddr_t>(known),
                                          reinterpret_cast<char*>(inspected.bytes + known), wanted - known, &error);
        // A read that fails or stops short leaves the bytes after it unknown.
        if (got > 0) known += got;
    }
    inspected.count = known;
    if (typed.pending && typed.address >= address && typed.address - address < static_cast<kaddr_t>(known))
        inspected.bytes[typed.address - address] = typed.value;
    return inspected;
}
