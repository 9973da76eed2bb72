// The font, the cell it gives, what each byte shows as, and the colours of
// the three display modes.
//
// Cells hold bytes: printable ASCII shows as itself, 0xA0 to 0xFF as the
// Latin-1 character of that number (which is also its Unicode number), and
// every other byte (control bytes, DEL and 0x80 to 0x9F) as one placeholder,
// the same one the terminal shows.
#include <X11/Xft/Xft.h>

#include "x11_internal.h"

namespace {

const double DEFAULT_POINTS = 11.0;
const int MIN_CARET_HEIGHT = 2;

// U+FFFD says "a character that cannot be shown"; a font without it gets
// the ASCII '?' instead.
const FcChar32 PLACEHOLDER = 0xFFFD;
const FcChar32 PLACEHOLDER_ASCII = '?';

// 0x00RRGGBB: normal text, the background, bright text.
const unsigned long COL_FORE = 0x009000;
const unsigned long COL_BACK = 0x000000;
const unsigned long COL_HIGH = 0xFEFEFE;

// The size in pixels follows Xft.dpi, which XftFontMatch reads, as every
// Xft program does. A grid wants a monospace font, so one is asked for
// unless the pattern says otherwise; a family the machine lacks then falls
// back to its monospace font rather than to its sans-serif.
XftFont* OpenMatching(const char* name) {
    Display* d = x11State.display;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return nullptr;
    double size = 0;
    if (FcPatternGetDouble(pattern, FC_SIZE, 0, &size) != FcResultMatch &&
        FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &size) != FcResultMatch)
        FcPatternAddDouble(pattern, FC_SIZE, DEFAULT_POINTS);
    int spacing = 0;
    if (FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) != FcResultMatch)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(d, x11State.screen, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    // A font that does not call itself monospace (Noto Sans Mono does not)
    // gets the spacing asked for, and Xft then gives all its glyphs its
    // widest advance: three times the cell. Its own glyphs say whether it is
    // monospace (MonospaceAdvance).
    FcPatternDel(match, FC_SPACING);
    XftFont* font = XftFontOpenPattern(d, match);  // owns match from here on
    if (!font) FcPatternDestroy(match);
    return font;
}

int AdvanceOf(XftFont* font, FcChar32 character) {
    XGlyphInfo extents;
    XftTextExtents32(x11State.display, font, &character, 1, &extents);
    return extents.xOff;
}

// The advance that every printable ASCII character shares, or 0 when they
// differ. The dump, the status line and every text screen are ASCII; a
// Latin-1 letter of another width would only be clipped to its cell.
int MonospaceAdvance(XftFont* font) {
    const int advance = AdvanceOf(font, 'M');
    for (FcChar32 character = 0x20; character < 0x7F; character++)
        if (AdvanceOf(font, character) != advance) return 0;
    return advance;
}

// About a sixth of the cell, so that it is seen at any size.
int CaretHeightFor(int cellHeight) {
    const int sixth = (cellHeight + 3) / 6;
    const int height = sixth < MIN_CARET_HEIGHT ? MIN_CARET_HEIGHT : sixth;
    return height < cellHeight ? height : cellHeight;
}

// Where the pictures' ink lies (each glyph's box from its origin on the
// baseline): inside its cell, beside it within the row (antialiasing may
// add a column), or above or below the row.
X11Ink InkOfPictures() {
    X11State& s = x11State;
    X11Ink ink = X11_INK_INSIDE;
    for (unsigned byte = 0; byte < 256; byte++) {
        XGlyphInfo box;
        XftTextExtents32(s.display, s.font, &s.pictures[byte], 1, &box);
        if (box.width == 0 || box.height == 0) continue;
        const int left = -box.x;
        const int top = s.ascent - box.y;
        if (top < 0 || top + box.height > s.cellHeight) return X11_INK_OUTSIDE_ROW;
        s.wider[byte] = left < 0 || left + box.width > s.cellWidth;
        if (s.wider[byte]) ink = X11_INK_OUTSIDE_CELL;
    }
    return ink;
}

FcChar32 PictureOf(unsigned byte) {
    const int printable = (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
    if (printable && XftCharExists(x11State.display, x11State.font, byte)) return byte;
    return x11State.placeholder;
}

void Allocate(unsigned long rgb, XftColor* colour) {
    XRenderColor value;
    value.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    value.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    value.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    value.alpha = 0xFFFF;
    XftColorAllocValue(x11State.display, x11State.visual, x11State.colormap, &value, colour);
}

}  // namespace

X11FontResult X11FontOpen(const char* pattern) {
    X11State& s = x11State;
    s.font = OpenMatching(pattern);
    if (!s.font) return X11_FONT_NONE;
    s.cellWidth = MonospaceAdvance(s.font);
    if (s.cellWidth <= 0) return X11_FONT_NOT_MONOSPACE;
    s.ascent = s.font->ascent;
    s.cellHeight = s.font->ascent + s.font->descent;
    if (s.cellHeight <= 0) return X11_FONT_NONE;
    s.caretHeight = CaretHeightFor(s.cellHeight);
    s.placeholder = XftCharExists(s.display, s.font, PLACEHOLDER) ? PLACEHOLDER : PLACEHOLDER_ASCII;
    for (unsigned byte = 0; byte < 256; byte++) s.pictures[byte] = PictureOf(byte);
    s.ink = InkOfPictures();
    return X11_FONT_OPEN;
}

void X11ColoursAllocate() {
    X11Colours* modes = x11State.colours;
    Allocate(COL_FORE, &modes[0].text);
    Allocate(COL_BACK, &modes[0].back);
    Allocate(COL_BACK, &modes[1].text);
    Allocate(COL_FORE, &modes[1].back);
    Allocate(COL_HIGH, &modes[2].text);
    Allocate(COL_BACK, &modes[2].back);
}
