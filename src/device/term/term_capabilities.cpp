// Whether the terminal can show the screen at all. curses runs on a terminal
// that can neither place the cursor nor clear the screen (TERM=dumb) by
// writing line after line, so the user would see one stale line and edit
// blind: such a terminal is refused like an unknown one.
#include <unistd.h>

#include "term_internal.h"
#include <term.h>

namespace {

int Has(const char* name) {
    const char* value = TermCapability(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

// tigetstr tells a name that is no string capability by (char*)-1.
const char* TermCapability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
    return value;
}

// Reads the terminal's description without writing a byte to it.
int TermCanShowTheScreen() {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return 0;
    const int able = Has("cup") && Has("clear");
    del_curterm(cur_term);
    return able;
}
