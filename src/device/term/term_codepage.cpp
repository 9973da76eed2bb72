// Cells hold bytes; this turns each byte into what the terminal is sent for
// it, once, at start. Printable ASCII is itself, 0xA0 to 0xFF the Latin-1
// character of that number, and everything else (control bytes, DEL and
// 0x80 to 0x9F) one placeholder, so that no byte of a file name or typed
// text can ever reach the terminal as a control code.
#include <climits>
#include <cwchar>

#include "term_internal.h"

namespace {

// U+FFFD says "a character that cannot be shown" in any UTF-8 terminal;
// where the locale cannot encode it the ASCII '?' stands in.
const wchar_t kPlaceholder = 0xFFFD;
const wchar_t kPlaceholderAscii = L'?';

enum { PAIR_NORMAL = 1, PAIR_INVERSE = 2, PAIR_BRIGHT = 3 };

// A character the locale can send and the terminal shows in one cell.
int ShowsInOneCell(wchar_t c) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state = std::mbstate_t();
    return wcwidth(c) == 1 && std::wcrtomb(bytes, c, &state) != static_cast<size_t>(-1);
}

wchar_t PictureOf(unsigned byte, wchar_t placeholder) {
    if (byte >= 0x20 && byte < 0x7F) return static_cast<wchar_t>(byte);
    if (byte >= 0xA0 && ShowsInOneCell(static_cast<wchar_t>(byte))) return static_cast<wchar_t>(byte);
    return placeholder;
}

// Colour numbers for black, green and white. 256-colour terminals get the
// fixed colour cube, which themes leave alone (16 is true black, 28 is
// green 135, 231 is white); direct-colour terminals get the exact values.
void ChooseColours(int* black, int* green, int* white) {
    if (COLORS >= 0x1000000) {
        // Numbers below 8 still mean the terminal's own palette there.
        *black = 0x010101;
        *green = 0x009000;
        *white = 0xFEFEFE;
    } else if (COLORS >= 256) {
        *black = 16;
        *green = 28;
        *white = 231;
    } else {
        *black = COLOR_BLACK;
        *green = COLOR_GREEN;
        *white = COLOR_WHITE;
    }
}

// The attributes and colour pair of each display mode.
void ModeLooks(attr_t* attrs, int* pairs) {
    if (has_colors() && start_color() == OK) {
        int black = 0, green = 0, white = 0;
        ChooseColours(&black, &green, &white);
        init_extended_pair(PAIR_NORMAL, green, black);
        init_extended_pair(PAIR_INVERSE, black, green);
        init_extended_pair(PAIR_BRIGHT, white, black);
        const attr_t colourAttrs[TERM_MODES] = {A_NORMAL, A_NORMAL, A_BOLD};
        const int colourPairs[TERM_MODES] = {PAIR_NORMAL, PAIR_INVERSE, PAIR_BRIGHT};
        for (int mode = 0; mode < TERM_MODES; mode++) {
            attrs[mode] = colourAttrs[mode];
            pairs[mode] = colourPairs[mode];
        }
        return;
    }
    const attr_t monoAttrs[TERM_MODES] = {A_NORMAL, A_REVERSE, A_BOLD};
    for (int mode = 0; mode < TERM_MODES; mode++) {
        attrs[mode] = monoAttrs[mode];
        pairs[mode] = 0;
    }
}

}  // namespace

void TermCodepageBuild() {
    attr_t attrs[TERM_MODES];
    int pairs[TERM_MODES];
    ModeLooks(attrs, pairs);
    const wchar_t placeholder = ShowsInOneCell(kPlaceholder) ? kPlaceholder : kPlaceholderAscii;
    for (unsigned byte = 0; byte < 256; byte++) {
        const wchar_t text[2] = {PictureOf(byte, placeholder), L'\0'};
        for (int mode = 0; mode < TERM_MODES; mode++) {
            int pair = pairs[mode];
            setcchar(&termState.cells[mode][byte], text, attrs[mode], 0, &pair);
        }
    }
}
