// Cells hold bytes; this turns each byte into what the terminal is sent for
// it, once, at start. Printable ASCII is itself, 0xA0 to 0xFF the Latin-1
// character of that number, and everything else (control bytes, DEL and
// 0x80 to 0x9F) one placeholder, so that no byte of a file name or typed
// text can ever reach the terminal as a control code. It also chooses how
// each display mode looks.
#include <climits>
#include <cstring>
#include <cwchar>

#include "term_colour_choice.h"
#include "term_internal.h"
#include <term.h>

namespace {

// U+FFFD says "a character that cannot be shown" in any UTF-8 terminal;
// where the locale cannot encode it the ASCII '?' stands in.
const wchar_t kPlaceholder = 0xFFFD;
const wchar_t kPlaceholderAscii = L'?';

enum { PAIR_NORMAL = 1 };

int LibraryWritesDirectColour() {
    return COLORS >= 0x1000000;
}

// The exact colours, where kob writes their sequences itself: no palette
// numbers stand in the way of true black there.
void ExactColours(int* black, int* green, int* white) {
    *black = 0x000000;
    *green = 0x009000;
    *white = 0xFEFEFE;
}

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
    if (LibraryWritesDirectColour()) {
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

// The attributes that the terminal cannot show together with colours (ncv),
// one bit each from standout upwards.
enum { NCV_REVERSE = 4, NCV_BOLD = 32 };

int NoColourWith(unsigned bit) {
    const int forbidden = tigetnum("ncv");
    return forbidden > 0 && (static_cast<unsigned>(forbidden) & bit) != 0;
}

// Each display mode's look. Inverse is the normal look in reverse video
// where the terminal can combine the two: black on green either way, and
// the terminal switches to it and back with a short attribute change.
void ChooseLooks() {
    TermLook* looks = termState.looks;
    if (!TermColoursRefused() && has_colors() && start_color() == OK) {
        int black = 0, green = 0, white = 0;
        ChooseColours(&black, &green, &white);
        // The first clear paints with this pair, in numbers the library knows.
        init_extended_pair(PAIR_NORMAL, green, black);
        if (TermDirectColourChoose(LibraryWritesDirectColour())) ExactColours(&black, &green, &white);
        looks[0] = TermLook{0, 0, green, black};
        const int reverseWithColour = TermCapability("rev") != nullptr && !NoColourWith(NCV_REVERSE);
        looks[1] = reverseWithColour ? TermLook{0, 1, green, black} : TermLook{0, 0, black, green};
        looks[2] = TermLook{NoColourWith(NCV_BOLD) ? 0 : 1, 0, white, black};
        termState.colourNumbers = 1;
        return;
    }
    looks[0] = TermLook{0, 0, -1, -1};
    looks[1] = TermLook{0, 1, -1, -1};
    looks[2] = TermLook{1, 0, -1, -1};
    termState.colourNumbers = 0;
}

// The locale's bytes for a character already known to fit one cell.
TermPicture Encoded(wchar_t c) {
    TermPicture picture = {};
    char bytes[MB_LEN_MAX];
    std::mbstate_t state = std::mbstate_t();
    const size_t length = std::wcrtomb(bytes, c, &state);
    if (length == static_cast<size_t>(-1) || length == 0 || length > sizeof picture.bytes) {
        picture.bytes[0] = '?';
        picture.length = 1;
        return picture;
    }
    std::memcpy(picture.bytes, bytes, length);
    picture.length = static_cast<unsigned char>(length);
    return picture;
}

}  // namespace

void TermCodepageBuild() {
    ChooseLooks();
    const wchar_t placeholder = ShowsInOneCell(kPlaceholder) ? kPlaceholder : kPlaceholderAscii;
    for (unsigned byte = 0; byte < 256; byte++) termState.pictures[byte] = Encoded(PictureOf(byte, placeholder));
    const wchar_t blank[2] = {L' ', L'\0'};
    int pair = termState.colourNumbers ? PAIR_NORMAL : 0;
    setcchar(&termState.blank, blank, A_NORMAL, 0, &pair);
}
