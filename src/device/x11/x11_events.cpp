// Events: X events become the device's neutral events in a small queue, in
// the order they came. A size change is a paint, and size changes that
// follow each other are one, so a burst of them costs one redraw; an Expose
// is answered from the back pixmap. The waits also run the
// caret's blink and notice the end signals.
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include "x11_internal.h"

namespace {

// How often a search's stream of poll calls looks at the connection at all.
const long INPUT_CHECK_INTERVAL_MS = 10;
// Room kept free in the queue for the events of one X event (a compose
// sequence may give a few characters at once).
const int QUEUE_RESERVE = 8;

DeviceEvent* LastQueued() {
    X11State& s = x11State;
    if (s.queueCount == 0) return nullptr;
    return &s.queue[(s.queueHead + s.queueCount - 1) % X11_QUEUE_SIZE];
}

int Pop(DeviceEvent* event) {
    X11State& s = x11State;
    if (s.queueCount == 0) return 0;
    *event = s.queue[s.queueHead];
    s.queueHead = (s.queueHead + 1) % X11_QUEUE_SIZE;
    s.queueCount--;
    return 1;
}

// The window is gone, whoever closed it: the editor is told once, and
// every later wait reports it again.
void WindowGone() {
    X11State& s = x11State;
    if (s.windowGone) return;
    s.windowGone = 1;
    s.caretDrawn = 0;
    X11Push(DEV_DESTROYED, 0);
}

// The close button, and an end signal: the window goes, as a window
// manager's close does on other desktops.
void DestroyWindow() {
    X11State& s = x11State;
    if (s.windowGone) return;
    XDestroyWindow(s.display, s.window);
    XFlush(s.display);
    WindowGone();
}

void Focus(int focused, const XFocusChangeEvent& change) {
    // The pointer passing over a window that has no focus of its own.
    if (change.detail == NotifyPointer) return;
    X11FocusChange(focused);
    X11CaretFocus(focused);
    X11Push(focused ? DEV_FOCUS_IN : DEV_FOCUS_OUT, 0);
}

// The window manager asks whether we still answer: the same message goes
// back to the root window, where it listens.
void AnswerPing(const XClientMessageEvent& ping) {
    X11State& s = x11State;
    if (ping.window != s.window) return;
    XEvent answer;
    answer.xclient = ping;
    answer.xclient.window = RootWindow(s.display, s.screen);
    XSendEvent(s.display, answer.xclient.window, False, SubstructureNotifyMask | SubstructureRedirectMask, &answer);
    XFlush(s.display);
}

void Translate(XEvent* event) {
    X11State& s = x11State;
    if (XFilterEvent(event, None)) return;  // a step of a dead key or compose sequence
    switch (event->type) {
    case Expose:
        // The back pixmap holds exactly what was drawn: an uncovered part
        // is copied from it, and the editor is not asked to draw again.
        X11ShowBack(event->xexpose.x, event->xexpose.y, event->xexpose.width, event->xexpose.height);
        X11CaretUpdate();
        XFlush(s.display);
        break;
    case ConfigureNotify:
        if (event->xconfigure.window != s.window) break;
        if (event->xconfigure.width == s.widthPixels && event->xconfigure.height == s.heightPixels) break;
        X11GridFit(event->xconfigure.width, event->xconfigure.height);
        X11Push(DEV_PAINT, 0);
        break;
    case FocusIn:
    case FocusOut:
        Focus(event->type == FocusIn, event->xfocus);
        break;
    case KeyPress:
        X11KeyPress(&event->xkey);
        break;
    case ClientMessage:
        if (event->xclient.message_type != s.wmProtocols) break;
        if (static_cast<Atom>(event->xclient.data.l[0]) == s.wmDeleteWindow) DestroyWindow();
        if (static_cast<Atom>(event->xclient.data.l[0]) == s.wmPing) AnswerPing(event->xclient);
        break;
    case DestroyNotify:
        if (event->xdestroywindow.window == s.window) WindowGone();
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&event->xmapping);
        break;
    case PropertyNotify:
        if (event->xproperty.atom == s.dumpRequest && event->xproperty.state == PropertyNewValue)
            X11Push(X11_EVENT_DUMP, 0);
        break;
    default:
        break;
    }
}

// Takes the X events that have arrived, without waiting; returns how many.
int ReadArrived() {
    X11State& s = x11State;
    int taken = 0;
    while (X11_QUEUE_SIZE - s.queueCount >= QUEUE_RESERVE && XPending(s.display)) {
        XEvent event;
        XNextEvent(s.display, &event);
        Translate(&event);
        taken++;
    }
    return taken;
}

// The next queued device event; dump requests are carried out on the way.
int TakeQueued(DeviceEvent* event) {
    while (Pop(event)) {
        if (event->kind != X11_EVENT_DUMP) return 1;
        X11WriteDump();
    }
    return 0;
}

void DrainWakePipe() {
    char bytes[64];
    while (x11State.wakePipe[0] >= 0 && read(x11State.wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Sleeps until the connection has something, a signal came, or the caret's
// blink is due.
void Sleep() {
    X11State& s = x11State;
    struct pollfd watched[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wakePipe[0], POLLIN, 0}};
    const nfds_t count = s.wakePipe[0] >= 0 ? 2 : 1;
    if (poll(watched, count, X11CaretTimeoutMs()) > 0 && count == 2 && watched[1].revents) DrainWakePipe();
    X11CaretTick();
}

// A search calls device_poll_event for every block it compares; only a
// clock reading is cheap enough for each of those calls.
int InputCheckDue() {
    const long now = X11NowMs();
    if (now < x11State.nextInputCheckMs) return 0;
    x11State.nextInputCheckMs = now + INPUT_CHECK_INTERVAL_MS;
    return 1;
}

}  // namespace

void X11Push(int kind, int code) {
    X11State& s = x11State;
    const DeviceEvent* last = LastQueued();
    if (kind == DEV_PAINT && last && last->kind == DEV_PAINT) return;
    if (s.queueCount == X11_QUEUE_SIZE) return;
    DeviceEvent& slot = s.queue[(s.queueHead + s.queueCount) % X11_QUEUE_SIZE];
    slot.kind = kind;
    slot.code = code;
    s.queueCount++;
}

void device_wait_event(DeviceEvent* event) {
    X11EnsureOpen();
    X11State& s = x11State;
    for (;;) {
        if (TakeQueued(event)) return;
        if (s.endRequested) DestroyWindow();
        if (s.windowGone) {
            if (TakeQueued(event)) return;
            event->kind = DEV_DESTROYED;
            event->code = 0;
            return;
        }
        if (ReadArrived()) continue;
        Sleep();
    }
}

int device_poll_event(DeviceEvent* event) {
    X11EnsureOpen();
    X11State& s = x11State;
    if (TakeQueued(event)) return 1;
    if (s.endRequested) DestroyWindow();
    if (s.windowGone) return TakeQueued(event);
    if (!InputCheckDue()) return 0;
    X11CaretTick();
    ReadArrived();
    return TakeQueued(event);
}
