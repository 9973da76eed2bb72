// What the window tests need from X besides xdotool and xprop: a window
// manager's messages to a window, and what a font pattern gives.
//   x11-probe close WINDOW-ID        WM_DELETE_WINDOW, as a close button sends it
//   x11-probe ping WINDOW-ID [MS]    _NET_WM_PING; status 0 when it is answered
//                                    within MS (default 2000), 1 when not
//   x11-probe font PATTERN           the font fontconfig gives for PATTERN, as a
//                                    window's cell needs it: "advance A ascent A
//                                    descent D pixels P mono 0|1 family NAME"
// The font is asked for as a grid wants one (spacing=mono, 11 points without
// a size, Xft.dpi for the pixels) and measured by its own glyphs, so that a
// test of the cell holds whatever fonts the machine has.
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <time.h>

namespace {

Window WindowOf(const char* text) {
    return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

void SendProtocol(Display* display, Window window, const char* protocol, Window target, long destinationMask) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, protocol, False));
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, target, False, destinationMask, &event);
    XFlush(display);
}

long NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The answer goes to the root window with SubstructureNotify and Redirect,
// so a client that selects SubstructureNotify there sees it beside the
// window manager.
int Ping(Display* display, Window window, long waitMs) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    SendProtocol(display, window, "_NET_WM_PING", window, NoEventMask);
    const long deadline = NowMs() + waitMs;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const XClientMessageEvent& m = event.xclient;
            if (event.type == ClientMessage && m.window == root && m.message_type == protocols &&
                static_cast<Atom>(m.data.l[0]) == ping && static_cast<Window>(m.data.l[2]) == window)
                return 0;
        }
        const long left = deadline - NowMs();
        if (left <= 0) return 1;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left));
    }
}

int Advance(Display* display, XftFont* font, FcChar32 character) {
    XGlyphInfo extents;
    XftTextExtents32(display, font, &character, 1, &extents);
    return extents.xOff;
}

int MeasureFont(Display* display, const char* name) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return 1;
    double size = 0;
    if (FcPatternGetDouble(pattern, FC_SIZE, 0, &size) != FcResultMatch &&
        FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &size) != FcResultMatch)
        FcPatternAddDouble(pattern, FC_SIZE, 11.0);
    int spacing = 0;
    if (FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) != FcResultMatch)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display, DefaultScreen(display), pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return 1;
    // Measured as drawn, not as asked for: Xft gives every glyph of a font
    // said to be monospace the same advance.
    FcPatternDel(match, FC_SPACING);
    double pixels = 0;
    FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels);
    FcChar8* family = nullptr;
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    char familyText[256];
    std::snprintf(familyText, sizeof familyText, "%s", family ? reinterpret_cast<const char*>(family) : "?");
    XftFont* font = XftFontOpenPattern(display, match);  // owns match from here on
    if (!font) {
        FcPatternDestroy(match);
        return 1;
    }
    const int advance = Advance(display, font, 'M');
    int mono = 1;
    for (FcChar32 c = 0x20; c < 0x7F; c++)
        if (Advance(display, font, c) != advance) mono = 0;
    std::printf("advance %d ascent %d descent %d pixels %g mono %d family %s\n", advance, font->ascent, font->descent,
                pixels, mono, familyText);
    XftFontClose(display, font);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11-probe close|ping WINDOW-ID [MS] | font PATTERN\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x11-probe: cannot open the display\n");
        return 1;
    }
    int status = 2;
    if (std::strcmp(argv[1], "close") == 0) {
        SendProtocol(display, WindowOf(argv[2]), "WM_DELETE_WINDOW", WindowOf(argv[2]), NoEventMask);
        status = 0;
    } else if (std::strcmp(argv[1], "ping") == 0) {
        status = Ping(display, WindowOf(argv[2]), argc > 3 ? std::atol(argv[3]) : 2000);
    } else if (std::strcmp(argv[1], "font") == 0) {
        status = MeasureFont(display, argv[2]);
    }
    XCloseDisplay(display);
    return status;
}
