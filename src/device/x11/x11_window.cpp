// The connection to the X server and the one window: made once the device's
// options are known, given back when the program ends.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "x11_internal.h"

X11State x11State;

void X11Fail(int exitStatus, const char* format, ...) {
    std::fprintf(stderr, "xkob: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(exitStatus);
}

namespace {

const char WINDOW_TITLE[] = KOB_WINDOW_TITLE;
const char PROGRAM_NAME[] = "xkob";
const char DEFAULT_FONT[] = "monospace";
const int START_COLUMNS = 80;
const int START_ROWS = 25;

// A request on a window that someone else destroyed fails; that must not end
// the editor, which still has a file to close.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The server went away: the window is gone, as after a hang-up.
int ConnectionLost(Display*) {
    x11State.connectionLost = 1;
    std::fputs("xkob: the connection to the X server was lost\n", stderr);
    std::exit(0);
}

// The first request ends the editor in its own time; a second one, when the
// editor did not manage to end, ends it at once.
void OnEndRequest(int signal_number) {
    const int saved = errno;
    if (x11State.endRequested) {
        signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
    x11State.endRequested = 1;
    if (x11State.wakePipe[1] >= 0) {
        const char byte = 1;
        ssize_t ignored = write(x11State.wakePipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void CatchEndSignals() {
    x11State.wakePipe[0] = x11State.wakePipe[1] = -1;
    if (pipe(x11State.wakePipe) == 0) {
        for (int end = 0; end < 2; end++) {
            fcntl(x11State.wakePipe[end], F_SETFL, O_NONBLOCK);
            fcntl(x11State.wakePipe[end], F_SETFD, FD_CLOEXEC);
        }
    } else {
        x11State.wakePipe[0] = x11State.wakePipe[1] = -1;
    }
    struct sigaction action = {};
    action.sa_handler = OnEndRequest;
    sigfillset(&action.sa_mask);
    const int endSignals[] = {SIGTERM, SIGHUP, SIGINT};
    for (int signal_number : endSignals) sigaction(signal_number, &action, nullptr);
    // A server that has gone away makes a write fail; the connection's error
    // handler then ends the program instead of the signal.
    signal(SIGPIPE, SIG_IGN);
}

void OpenDisplay() {
    // Typed characters come through the input method, which follows the
    // character set of the user's locale; nothing else is taken from it.
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
    XSetLocaleModifiers("");
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) X11Fail(1, "%s", "no X display: DISPLAY is not set");
    x11State.display = XOpenDisplay(nullptr);
    if (!x11State.display) X11Fail(1, "cannot open the X display \"%s\"", name);
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(ConnectionLost);
    x11State.screen = DefaultScreen(x11State.display);
    x11State.visual = DefaultVisual(x11State.display, x11State.screen);
    x11State.colormap = DefaultColormap(x11State.display, x11State.screen);
}

void SetUtf8Property(const char* name, const char* value) {
    Display* d = x11State.display;
    XChangeProperty(d, x11State.window, XInternAtom(d, name, False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value),
                    static_cast<int>(std::strlen(value)));
}

// Title, class, size steps of one cell, the close button's message, the
// window manager's ping (which tells it the window still answers), and who
// and where we are (Xutf8SetWMProperties sets WM_CLIENT_MACHINE).
void DescribeWindow() {
    Display* d = x11State.display;
    XSizeHints* size = XAllocSizeHints();
    size->flags = PMinSize | PResizeInc | PBaseSize;
    size->min_width = x11State.cellWidth;
    size->min_height = x11State.cellHeight;
    size->width_inc = x11State.cellWidth;
    size->height_inc = x11State.cellHeight;
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XClassHint* classHint = XAllocClassHint();
    char name[sizeof PROGRAM_NAME];
    char title[sizeof WINDOW_TITLE];
    std::memcpy(name, PROGRAM_NAME, sizeof name);
    std::memcpy(title, WINDOW_TITLE, sizeof title);
    classHint->res_name = name;
    classHint->res_class = title;
    Xutf8SetWMProperties(d, x11State.window, WINDOW_TITLE, WINDOW_TITLE, nullptr, 0, size, hints, classHint);
    XFree(size);
    XFree(hints);
    XFree(classHint);
    SetUtf8Property("_NET_WM_NAME", WINDOW_TITLE);
    SetUtf8Property("_NET_WM_ICON_NAME", WINDOW_TITLE);
    x11State.wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
    x11State.wmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    x11State.wmPing = XInternAtom(d, "_NET_WM_PING", False);
    Atom protocols[] = {x11State.wmDeleteWindow, x11State.wmPing};
    XSetWMProtocols(d, x11State.window, protocols, 2);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(d, x11State.window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

void CreateWindow() {
    Display* d = x11State.display;
    XSetWindowAttributes attributes = {};
    // The class background: every pixel that no cell covers is black, and a
    // resize throws the old picture away (the whole window is painted again).
    attributes.background_pixel = x11State.colours[0].back.pixel;
    attributes.bit_gravity = ForgetGravity;
    attributes.event_mask = ExposureMask | KeyPressMask | FocusChangeMask | StructureNotifyMask;
    if (x11State.dumpPath) attributes.event_mask |= PropertyChangeMask;
    const unsigned width = static_cast<unsigned>(START_COLUMNS * x11State.cellWidth);
    const unsigned height = static_cast<unsigned>(START_ROWS * x11State.cellHeight);
    x11State.window =
        XCreateWindow(d, RootWindow(d, x11State.screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                      x11State.visual, CWBackPixel | CWBitGravity | CWEventMask, &attributes);
    x11State.dumpRequest = XInternAtom(d, "_KOB_DUMP", False);
    x11State.drawWindow = XftDrawCreate(d, x11State.window, x11State.visual, x11State.colormap);
    // A copy from the back pixmap always finds what it copies: no events
    // about parts it could not.
    XGCValues values = {};
    values.graphics_exposures = False;
    x11State.copy = XCreateGC(d, x11State.window, GCGraphicsExposures, &values);
    X11GridFit(static_cast<int>(width), static_cast<int>(height));
}

void CloseAtExit() {
    X11State& s = x11State;
    if (!s.display || s.connectionLost) return;
    if (s.inputContext) XDestroyIC(s.inputContext);
    if (s.inputMethod) XCloseIM(s.inputMethod);
    if (s.draw) XftDrawDestroy(s.draw);
    if (s.drawWindow) XftDrawDestroy(s.drawWindow);
    if (s.back) XFreePixmap(s.display, s.back);
    if (s.copy) XFreeGC(s.display, s.copy);
    for (X11Colours& mode : s.colours) {
        XftColorFree(s.display, s.visual, s.colormap, &mode.text);
        XftColorFree(s.display, s.visual, s.colormap, &mode.back);
    }
    if (s.font) XftFontClose(s.display, s.font);
    XCloseDisplay(s.display);
    // Static destructors run after this; nothing they do may reach X.
    s.display = nullptr;
    s.draw = nullptr;
    s.drawWindow = nullptr;
    s.windowGone = 1;
}

}  // namespace

// The editor object is built before main; the window waits for the options.
// After the options: the font they name decides the window's size.
void device_open() {
    X11EnsureOpen();
}

void X11EnsureOpen() {
    X11State& s = x11State;
    if (s.opened) return;
    s.opened = 1;
    OpenDisplay();
    const char* pattern = s.fontPattern ? s.fontPattern : DEFAULT_FONT;
    // A font the user named is a bad option; without one the window cannot
    // be had.
    const int badOption = s.fontPattern ? 2 : 1;
    switch (X11FontOpen(pattern)) {
    case X11_FONT_OPEN:
        break;
    case X11_FONT_NOT_MONOSPACE:
        X11Fail(badOption, "no monospace font matches %s", pattern);
    case X11_FONT_NONE:
        X11Fail(1, "no usable font matches \"%s\"", pattern);
    }
    X11ColoursAllocate();
    CreateWindow();
    DescribeWindow();
    X11IconSet();
    X11InputMethodOpen();
    CatchEndSignals();
    std::atexit(CloseAtExit);
    XMapWindow(s.display, s.window);
    XFlush(s.display);
}

long X11NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
