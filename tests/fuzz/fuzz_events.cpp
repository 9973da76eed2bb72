// The device's events for the fuzzer, delivered as build/kob-headless delivers
// a key script (keys only to blocking waits, the window's events and
// <scan-Esc> also to the search's poll; the window destroyed for good once
// the events run out), so that every input can be repeated with
// kob-headless. The fuzzer links this file in place of the headless device's
// events.cpp.
//
// The editor asks for the next event only when it has finished with the one
// before, so that is where the model takes the event, with whatever the
// polls of a search took meanwhile, and the screen is checked. The step
// budget turns an editor that keeps waiting after its window was destroyed
// into a finding.
#include <cstring>

#include "device/headless/headless.h"
#include "fuzz.h"

namespace kobfuzz {

namespace {

// Waits an editor may still make after the window was destroyed: each of
// the nested key loops sees it once on its way out.
const long WAITS_AFTER_CLOSE = 64;

struct EventSource {
    const FuzzRun* run;
    size_t next;
    long repeat;  // deliveries of run->events[next] made
    int destroyed;
    int handedOver;  // the last delivered event has gone to the model
    DeviceEvent last;
    ScanPolls polls;  // taken by polls since the last wait
    long delivered;
    long waitsAfterClose;
    int started;  // the first screen was checked
};

EventSource& Source() {
    static EventSource source;
    return source;
}

const FuzzEvent* NextEvent() {
    EventSource& s = Source();
    return s.run != nullptr && s.next < s.run->events.size() ? &s.run->events[s.next] : nullptr;
}

// Whether a poll would take the next event: any but a key, and the key of
// <scan-Esc>.
int IsForPoll(const FuzzEvent& e) {
    return e.duringScan || (e.event.kind != DEV_KEYPRESS && e.event.kind != DEV_CHAR);
}

int NextIsForPoll() {
    const FuzzEvent* next = NextEvent();
    return next != nullptr && IsForPoll(*next);
}

void HandOver() {
    EventSource& s = Source();
    if (!s.started) {
        // The first wait follows the start: the file named on the command
        // line was opened, and the first screen is drawn.
        s.started = 1;
        TakeFixtureLookups();
        CheckStep();
    }
    if (s.handedOver) return;
    s.handedOver = 1;
    ModelHandle(s.last, s.polls, !s.destroyed && NextIsForPoll());
    s.polls.events.clear();
    CheckStep();
}

// The next event goes to the editor: for the model's next step when a wait
// takes it, among the polls of the event being handled otherwise.
void Deliver(const FuzzEvent* e, DeviceEvent* event, int byPoll) {
    EventSource& s = Source();
    if (byPoll && s.polls.events.empty()) {
        s.polls.startColumns = GridDrawn().columns;
        s.polls.startRows = GridDrawn().rows;
    }
    if (e->resize && !HeadlessResize(e->width, e->height)) Fail("no memory for a grid of %dx%d", e->width, e->height);
    *event = e->event;
    if (byPoll) {
        s.polls.events.push_back(*e);
        s.polls.events.back().count = 1;
    }
    if (++s.repeat >= e->count) {
        s.repeat = 0;
        s.next++;
    }
    if (event->kind == DEV_DESTROYED) s.destroyed = 1;
    if (!byPoll) {
        s.last = *event;
        s.handedOver = 0;
    }
    s.delivered++;
}

DeviceEvent Destroyed() {
    DeviceEvent event;
    event.kind = DEV_DESTROYED;
    event.code = 0;
    return event;
}

}  // namespace

void StartEvents(const FuzzRun* run) {
    EventSource& s = Source();
    s = EventSource();
    s.run = run;
    s.handedOver = 1;
}

void FinishEvents() {
    HandOver();
    // What the run allocated is freed with it, as libFuzzer's leak check
    // expects.
    Source() = EventSource();
}

long DeliveredCount() {
    return Source().delivered;
}

}  // namespace kobfuzz

using kobfuzz::Source;

void device_wait_event(DeviceEvent* event) {
    kobfuzz::EventSource& s = Source();
    kobfuzz::HandOver();
    *event = kobfuzz::Destroyed();
    if (s.destroyed) {
        if (++s.waitsAfterClose > kobfuzz::WAITS_AFTER_CLOSE)
            kobfuzz::Fail("hang: the editor waited %ld times more after its window was destroyed", s.waitsAfterClose);
        return;
    }
    const kobfuzz::FuzzEvent* next = kobfuzz::NextEvent();
    if (next == nullptr) {
        // The end of the script closes the window, as in kob-headless.
        s.destroyed = 1;
        s.last = *event;
        s.handedOver = 0;
        s.delivered++;
        return;
    }
    kobfuzz::Deliver(next, event, 0);
}

int device_poll_event(DeviceEvent* event) {
    kobfuzz::EventSource& s = Source();
    if (s.destroyed) return 0;
    const kobfuzz::FuzzEvent* next = kobfuzz::NextEvent();
    if (next == nullptr || !kobfuzz::IsForPoll(*next)) return 0;
    kobfuzz::Deliver(next, event, 1);
    return 1;
}
