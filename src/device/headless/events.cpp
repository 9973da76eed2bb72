// Events from the script. Keys and characters go only to blocking waits: a
// non-blocking poll (the search's event pump) sees the window's own events
// but no key, as keys typed during a scan are not seen by the editor; only
// <scan-Esc>, the Escape that stops a scan, reaches a poll.
// When the script runs out the window is destroyed, and stays destroyed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "headless.h"

namespace {

// Dumps are taken when the editor comes back for its next event, so they
// show what it made of the previous one.
void CatchUpDumps() {
    HeadlessState& s = Headless();
    if (s.dumpEach && !s.startDumped) {
        s.startDumped = 1;
        HeadlessPrintDump("event 0 start");
    }
    if (s.pendingDump) {
        s.pendingDump = 0;
        HeadlessPrintDump(s.pendingLabel);
    }
}

void NoteDelivered(const char* label) {
    HeadlessState& s = Headless();
    ++s.eventNumber;
    if (s.dumpEach) {
        std::snprintf(s.pendingLabel, sizeof s.pendingLabel, "event %ld %s", s.eventNumber, label);
        s.pendingDump = 1;
    }
}

void ConsumeOne() {
    HeadlessState& s = Headless();
    if (++s.nextRepeat >= s.actions[s.nextAction].count) {
        s.nextRepeat = 0;
        ++s.nextAction;
    }
}

// Another program's write into a file, between two keys: its own
// descriptor, so the editor sees the bytes only when it reads them.
void WriteAsAnotherProgram(const HeadlessOutsideWrite& w) {
    const int fd = open(w.path, O_WRONLY | O_CLOEXEC);
    const ssize_t written =
        fd < 0 ? -1 : pwrite(fd, w.bytes, static_cast<size_t>(w.count), static_cast<off_t>(w.address));
    if (written != w.count) std::fprintf(stderr, "kob-headless: <outside-write> into %s failed\n", w.path);
    if (fd >= 0) close(fd);
}

// Carries out the dumps and outside writes at the head of the script;
// returns the next action that is an event, or null at the end of the script.
HeadlessAction* NextEventAction() {
    HeadlessState& s = Headless();
    while (s.nextAction < s.actionCount) {
        HeadlessAction* action = &s.actions[s.nextAction];
        if (action->kind == ACTION_OUTSIDE) {
            WriteAsAnotherProgram(action->outside);
        } else if (action->kind == ACTION_DUMP) {
            char label[64];
            std::snprintf(label, sizeof label, "dump %ld", s.eventNumber);
            HeadlessPrintDump(label);
        } else {
            return action;
        }
        ConsumeOne();
    }
    return nullptr;
}

void Deliver(HeadlessAction* action, DeviceEvent* event) {
    HeadlessState& s = Headless();
    if (action->kind == ACTION_RESIZE) HeadlessResize(action->width, action->height);
    *event = action->event;
    if (event->kind == DEV_DESTROYED) s.destroyed = 1;
    NoteDelivered(action->label);
    ConsumeOne();
}

// Keys, and <dump> and <outside-write> which stand for "when the editor
// waits for a key", are left for the blocking wait.
int IsForWait(const HeadlessAction* action) {
    if (action->duringScan) return 0;
    return action->kind == ACTION_DUMP || action->kind == ACTION_OUTSIDE ||
           (action->event.kind == DEV_KEYPRESS || action->event.kind == DEV_CHAR);
}

}  // namespace

void device_wait_event(DeviceEvent* event) {
    HeadlessState& s = Headless();
    CatchUpDumps();
    std::memset(event, 0, sizeof *event);
    event->kind = DEV_DESTROYED;
    if (s.destroyed) return;
    HeadlessAction* action = NextEventAction();
    if (!action) {
        s.destroyed = 1;
        NoteDelivered("<end>");
        return;
    }
    Deliver(action, event);
}

int device_poll_event(DeviceEvent* event) {
    HeadlessState& s = Headless();
    CatchUpDumps();
    if (s.destroyed) return 0;
    if (s.nextAction >= s.actionCount) return 0;
    HeadlessAction* action = &s.actions[s.nextAction];
    if (IsForWait(action)) return 0;
    Deliver(action, event);
    return 1;
}
