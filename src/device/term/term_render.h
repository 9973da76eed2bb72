// What the files that work out the terminal's bytes share: short runs of
// bytes, the terminal's capabilities with their padding worked out, the
// bytes of one flush, and the attribute changes between display modes.
#ifndef KOB_TERM_RENDER_H
#define KOB_TERM_RENDER_H

#include <cstddef>

// A short run of bytes: a capability or one attribute change.
struct TermBytes {
    char text[120];
    size_t length;
};

// term_output.cpp
void TermBytesAdd(TermBytes* to, const TermBytes& more);
void TermBytesAddText(TermBytes* to, const char* text);
TermBytes TermExpanded(const char* capability);
TermBytes TermParameterised(const char* capability, int value);
TermBytes TermParameterised(const char* capability, int row, int column);

// The bytes of one flush, sent in one write.
void TermOutputStart();
void TermOutputAppend(const char* bytes, size_t length);
void TermOutputAppend(const TermBytes& bytes);
// Returns 0 when some bytes could not be kept for want of memory.
int TermOutputSend();

// term_attributes.cpp: the change from one display mode's look to another's
// (from TERM_MODES: from a look that is not known).
void TermAttributesPrepare(const TermBytes& reset);
const TermBytes& TermAttributeChange(int from, int to);

#endif
