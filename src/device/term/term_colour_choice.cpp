// Whether the terminal gets exact colours, approximations or none: what the
// user and the terminal say, read once when the terminal is set up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "term_colour_choice.h"
#include "term_internal.h"
#include <term.h>

namespace {

int writesDirect = 0;

int SaysDirectColour() {
    const char* said = std::getenv("COLORTERM");
    if (said != nullptr && (std::strcmp(said, "truecolor") == 0 || std::strcmp(said, "24bit") == 0)) return 1;
    // RGB may be a flag, a number or a string in the terminal's entry.
    char name[] = "RGB";
    if (tigetflag(name) > 0 || tigetnum(name) > 0) return 1;
    const char* rgb = tigetstr(name);
    return rgb != nullptr && rgb != reinterpret_cast<const char*>(-1);
}

}  // namespace

int TermColoursRefused() {
    const char* refused = std::getenv("NO_COLOR");
    return refused != nullptr && refused[0] != '\0';
}

int TermDirectColourChoose(int libraryWritesThem) {
    writesDirect = !libraryWritesThem && SaysDirectColour();
    return writesDirect;
}

int TermWritesDirectColour() {
    return writesDirect;
}

TermBytes TermDirectColour(int layer, int rgb) {
    TermBytes bytes = {};
    const int length = std::snprintf(bytes.text, sizeof bytes.text, "\033[%d;2;%d;%d;%dm", layer, (rgb >> 16) & 0xFF,
                                     (rgb >> 8) & 0xFF, rgb & 0xFF);
    bytes.length = length > 0 ? static_cast<size_t>(length) : 0;
    return bytes;
}
