// The search screen's key loop: typing the pattern in hexadecimal or text.
#include "kob.h"

namespace {

// A hexadecimal digit: the first of a pair shows at once as a byte of its
// own value, and the second turns that byte into the pair's value.
void TypeHexDigit(CStr* pattern, CStr* pending, int key) {
    pending->append(static_cast<char>(key));
    const char value = static_cast<char>(static_cast<unsigned char>(htoi(pending->get())));
    if (pending->getsize() == 1) {
        pattern->append(value);
        return;
    }
    pattern->setat(pattern->getsize() - 1, value);
    pending->clear();
}

void TypePatternKey(CStr* pattern, CStr* pending, int hexadecimal, int key) {
    if (hexadecimal) {
        if (IsHexDigit(key)) TypeHexDigit(pattern, pending, key);
    } else if (key == '\t' || (key >= 32 && key <= 126)) {
        pattern->append(static_cast<char>(key));
    }
}

}  // namespace

int CHexEd::dosearchinput() {
    // The digit typed for a byte whose second digit is still to come. It
    // lives for one visit of the screen, so coming back starts a new pair.
    CStr pending(0);
    if (pSearch == nullptr) return 0;
    nScreen = SCREEN_SEARCH;
    DrawScreen(SCREEN_CURRENT);
    int result = 0;
    for (;;) {
        DrawScreen(SCREEN_CURRENT);
        const int key = pInput->GetInput();
        if (bQuit) return 0;
        if (key == KEY_ESCAPE) break;
        if (key == KEY_ENTER) {
            result = 1;
            break;
        }
        if (key == KEY_BACKSPACE) {
            pSearch->del();
            pending.clear();
        }
        if (key == KEY_CTRL_U) {
            // A pattern kept from the last search, cleared at once.
            pSearch->clear();
            pending.clear();
        }
        if (key == KEY_LEFT || key == KEY_RIGHT) nSearchType = !nSearchType;
        if (key == KEY_CTRL_Z) pScreen->suspend();  // a pattern holds no Ctrl-Z of either kind
        TypePatternKey(pSearch, &pending, nSearchType, key);
    }
    nScreen = SCREEN_HEXDUMP;
    DrawScreen(SCREEN_CURRENT);
    return result;
}
