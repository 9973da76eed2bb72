// Events: signals first (end, resize), then keys. Keys are read by curses,
// which decodes the terminal's escape sequences, but only after poll() has
// said that input is there, so that the wait also wakes for signals.
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "device/device.h"
#include "term_internal.h"

namespace {

// How often a search's stream of poll calls looks at the terminal at all.
const long kInputCheckIntervalMs = 10;

int SetEvent(DeviceEvent* event, int kind, int code) {
    event->kind = kind;
    event->code = code;
    return 1;
}

int EventOfKeyCode(wint_t key, DeviceEvent* event) {
    const int code = static_cast<int>(key);
    if (code == termState.focusInKey && code != 0) return SetEvent(event, DEV_FOCUS_IN, 0);
    if (code == termState.focusOutKey && code != 0) return SetEvent(event, DEV_FOCUS_OUT, 0);
    switch (code) {
    case KEY_UP:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_UP);
    case KEY_DOWN:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_DOWN);
    case KEY_LEFT:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_LEFT);
    case KEY_RIGHT:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_RIGHT);
    case KEY_PPAGE:
    case KEY_A3:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_PRIOR);
    case KEY_NPAGE:
    case KEY_C3:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_NEXT);
    case KEY_HOME:
    case KEY_A1:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_HOME);
    case KEY_END:
    case KEY_C1:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_END);
    case KEY_BACKSPACE:
        return SetEvent(event, DEV_KEYPRESS, DEV_VK_BACK);
    case KEY_ENTER:
        return SetEvent(event, DEV_CHAR, 13);
    // Delete, Insert, function keys give nothing; so does the
    // KEY_RESIZE that resizeterm queues, as term_resize_apply has
    // already asked for the paint.
    default:
        return 0;
    }
}

// A typed character up to 255 is the Latin-1 character of that number.
int EventOfCharacter(wint_t character, DeviceEvent* event) {
    if (character == 8 || character == 127) return SetEvent(event, DEV_KEYPRESS, DEV_VK_BACK);
    if (character >= 1 && character <= 255) return SetEvent(event, DEV_CHAR, static_cast<int>(character));
    return 0;
}

// A stop request is obeyed here, between events; what follows it is a
// paint of the whole screen.
int TakeSignalEvent(DeviceEvent* event) {
    if (termState.suspendSignal != 0 && !termState.destroyed) TermSuspend(termState.suspendSignal, 0);
    if (termState.destroyed) return SetEvent(event, DEV_DESTROYED, 0);
    TermResizeApply();
    if (termState.paintPending) {
        termState.paintPending = 0;
        return SetEvent(event, DEV_PAINT, 0);
    }
    return 0;
}

// Looks at the terminal and the wake pipe, waiting at most timeoutMs.
// Returns 1 when the terminal has bytes to read; a terminal that has gone
// away ends the editor like a hang-up.
int TerminalReadable(int timeoutMs) {
    struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {termState.wakePipe[0], POLLIN, 0}};
    const nfds_t count = termState.wakePipe[0] >= 0 ? 2 : 1;
    if (poll(watched, count, timeoutMs) <= 0) return 0;
    if (count == 2 && watched[1].revents != 0) TermDrainWakePipe();
    const short input = watched[0].revents;
    if (input & (POLLERR | POLLNVAL | POLLHUP)) {
        termState.destroyed = 1;
        return 0;
    }
    if (!(input & POLLIN)) return 0;
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) {
        termState.destroyed = 1;  // readable without a byte: end of input
        return 0;
    }
    return 1;
}

// Takes keys until one makes an event or none is left. Keys that mean
// nothing (Delete, F1, ...) are passed over here.
int TakeKeyEvent(DeviceEvent* event) {
    for (;;) {
        if (!termState.keysBuffered && !TerminalReadable(0)) return 0;
        wint_t key = 0;
        const int status = wget_wch(termState.input, &key);
        if (status == ERR) {
            termState.keysBuffered = 0;
            return 0;
        }
        // An escape sequence that did not match leaves its bytes with curses,
        // where poll() cannot see them.
        termState.keysBuffered = 1;
        if (status == KEY_CODE_YES ? EventOfKeyCode(key, event) : EventOfCharacter(key, event)) return 1;
    }
}

long NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A search calls device_poll_event after each block it takes, well under a
// millisecond apart on cached data: a clock reading is cheap enough for
// every call, a poll() of the terminal only every few milliseconds.
int InputCheckDue() {
    const long now = NowMs();
    if (now < termState.nextInputCheckMs) return 0;
    termState.nextInputCheckMs = now + kInputCheckIntervalMs;
    return 1;
}

}  // namespace

int device_poll_event(DeviceEvent* event) {
    if (!termState.active) return termState.destroyed ? SetEvent(event, DEV_DESTROYED, 0) : 0;
    if (TakeSignalEvent(event)) return 1;
    if (!termState.keysBuffered && !InputCheckDue()) return 0;
    if (TakeKeyEvent(event)) return 1;
    return TakeSignalEvent(event);
}

void device_wait_event(DeviceEvent* event) {
    if (!termState.active) {
        SetEvent(event, DEV_DESTROYED, 0);
        return;
    }
    for (;;) {
        if (TakeSignalEvent(event) || TakeKeyEvent(event)) return;
        if (TakeSignalEvent(event)) return;
        TerminalReadable(-1);
        termState.keysBuffered = 1;  // whatever woke us, let curses look
    }
}
