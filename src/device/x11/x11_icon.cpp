// The window's icon: our own 32 x 32 picture, the same file that is
// installed beside the desktop entry, handed to the window manager as
// _NET_WM_ICON (width, height, then one ARGB value per pixel).
#include <X11/Xatom.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "x11_internal.h"
#include "xkob.xpm"

namespace {

const int ICON_SIDE = 32;
const int MAX_COLOURS = 16;

struct IconColour {
    char key;
    unsigned long argb;
};

// "K c #RRGGBB" or "K c None" (transparent).
IconColour ColourOf(const char* line) {
    IconColour colour = {line[0], 0};
    const char* value = std::strchr(line + 1, 'c');
    if (value && (value = std::strchr(value, '#')) != nullptr)
        colour.argb = 0xFF000000UL | std::strtoul(value + 1, nullptr, 16);
    return colour;
}

unsigned long PixelOf(char key, const IconColour* colours, int count) {
    for (int i = 0; i < count; i++)
        if (colours[i].key == key) return colours[i].argb;
    return 0;
}

}  // namespace

void X11IconSet() {
    int width = 0, height = 0, count = 0, perPixel = 0;
    if (std::sscanf(xkob_xpm[0], "%d %d %d %d", &width, &height, &count, &perPixel) != 4 || width != ICON_SIDE ||
        height != ICON_SIDE || count > MAX_COLOURS || perPixel != 1)
        return;
    IconColour colours[MAX_COLOURS];
    for (int i = 0; i < count; i++) colours[i] = ColourOf(xkob_xpm[1 + i]);
    // Format 32 properties are arrays of C longs, whatever their size.
    unsigned long icon[2 + ICON_SIDE * ICON_SIDE];
    icon[0] = ICON_SIDE;
    icon[1] = ICON_SIDE;
    for (int y = 0; y < ICON_SIDE; y++) {
        const char* row = xkob_xpm[1 + count + y];
        for (int x = 0; x < ICON_SIDE; x++) icon[2 + y * ICON_SIDE + x] = PixelOf(row[x], colours, count);
    }
    Display* d = x11State.display;
    XChangeProperty(d, x11State.window, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon), 2 + ICON_SIDE * ICON_SIDE);
}
