// Short runs of bytes for the terminal, its capabilities with their padding
// worked out, and the buffer that takes one flush's bytes to a single write.
#include <cstdlib>
#include <cstring>

#include "term_internal.h"
#include "term_render.h"
#include <term.h>

namespace {

struct Output {
    char* bytes;
    size_t length;
    size_t room;
    int lost;  // bytes were dropped for want of memory
};

Output output;

// tputs hands each byte to a plain function; this is where they go.
TermBytes* expanding = nullptr;

int ExpandByte(int c) {
    if (expanding != nullptr && expanding->length < sizeof expanding->text)
        expanding->text[expanding->length++] = static_cast<char>(c);
    return c;
}

}  // namespace

void TermBytesAdd(TermBytes* to, const TermBytes& more) {
    const size_t room = sizeof to->text - to->length;
    const size_t length = more.length < room ? more.length : room;
    std::memcpy(to->text + to->length, more.text, length);
    to->length += length;
}

void TermBytesAddText(TermBytes* to, const char* text) {
    TermBytes more = {};
    more.length = std::strlen(text);
    if (more.length > sizeof more.text) more.length = sizeof more.text;
    std::memcpy(more.text, text, more.length);
    TermBytesAdd(to, more);
}

TermBytes TermExpanded(const char* capability) {
    TermBytes bytes = {};
    if (capability == nullptr) return bytes;
    expanding = &bytes;
    tputs(capability, 1, ExpandByte);
    expanding = nullptr;
    return bytes;
}

TermBytes TermParameterised(const char* capability, int value) {
    return capability != nullptr ? TermExpanded(tiparm(capability, value)) : TermBytes{};
}

TermBytes TermParameterised(const char* capability, int row, int column) {
    return capability != nullptr ? TermExpanded(tiparm(capability, row, column)) : TermBytes{};
}

void TermOutputStart() {
    output.length = 0;
    output.lost = 0;
}

void TermOutputAppend(const char* bytes, size_t length) {
    if (output.length + length > output.room) {
        const size_t room = (output.length + length) * 2 + 4096;
        char* grown = static_cast<char*>(std::realloc(output.bytes, room));
        if (grown == nullptr) {
            output.lost = 1;
            return;
        }
        output.bytes = grown;
        output.room = room;
    }
    std::memcpy(output.bytes + output.length, bytes, length);
    output.length += length;
}

void TermOutputAppend(const TermBytes& bytes) {
    TermOutputAppend(bytes.text, bytes.length);
}

int TermOutputSend() {
    if (output.length > 0) TermWrite(output.bytes, static_cast<int>(output.length));
    output.length = 0;
    return !output.lost;
}
