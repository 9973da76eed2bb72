// The model of the search's walk: the events its polls took between blocks
// (a repaint or a new grid refits the window, a close ends the editor,
// <scan-Esc> stops the search), and how many polls a walk from its start to
// its end may make.
//
// The model does not plan the blocks as the editor does; it holds the polls
// to what any walk of the editor's block size must do. A block reads at most
// the block size and starts at most one alignment unit before its first
// position, so it tests at most `size - n + 1` positions and at least
// `size - (alignment - 1) - n + 1`. A poll comes after each block that found
// nothing and was not the last: a walk makes none after it has covered its
// range, and one between every two blocks, where a waiting window event or
// Escape is taken. Between those bounds the editor may have taken either
// way, and what the polls took settles it.
#include <cstdint>

#include "device/headless/headless.h"
#include "fuzz_model.h"
#include "scan.h"

namespace kobfuzz {

namespace {

// How many positions the walk tests before it ends: up to the match, or to
// the last position at which the pattern fits.
size_t PositionsToTest(const Model& m, size_t start, int forward, const size_t* match) {
    const size_t n = m.pattern.size();
    const size_t size = m.facts.fileSize;
    if (n == 0) return 1;
    if (n > size) return 0;
    const size_t last = size - n;
    if (forward) {
        if (match != nullptr) return *match - start + 1;
        return start <= last ? last - start + 1 : 0;
    }
    const size_t highest = start < last ? start : last;
    return match != nullptr ? highest - *match + 1 : highest + 1;
}

struct BlockBounds {
    size_t most;   // positions one block tests at most
    size_t least;  // and at least
};

BlockBounds BoundsOf(const Model& m) {
    const uint64_t n = m.pattern.size();
    const uint64_t wanted = ScanBlockSize(ScanStartLayout(m).screenSize);
    const uint64_t needed = 2 * n + SCAN_ALIGNMENT;
    const uint64_t block = wanted > needed ? wanted : needed;
    BlockBounds bounds;
    bounds.most = static_cast<size_t>(block - n + 1);
    bounds.least = static_cast<size_t>(block - (SCAN_ALIGNMENT - 1) - n + 1);
    return bounds;
}

// The polls the walk made are as many as the events they took, or more when
// the event after them is one no poll takes.
void CheckPollCount(const Model& m, size_t positions, size_t taken, int stopped) {
    if (m.pattern.empty() && taken > 0) Fail("a search for an empty pattern let %zu events through", taken);
    if (m.pattern.empty()) return;
    const BlockBounds bounds = BoundsOf(m);
    if (taken > 0 && positions <= taken * bounds.least)
        Fail(
            "the search's polls took %zu events, but %zu blocks of at least %zu positions each cover the %zu "
            "positions it had to test",
            taken, taken, bounds.least, positions);
    if (!stopped && m.nextIsForPoll && positions > (taken + 1) * bounds.most)
        Fail(
            "the search tested %zu positions, more than %zu blocks of at most %zu hold, but its polls took only %zu "
            "events and left the next one waiting",
            positions, taken + 1, bounds.most, taken);
}

}  // namespace

Layout ScanStartLayout(const Model& m) {
    const ScanPolls* polls = m.scanPolls;
    if (polls != nullptr && !polls->events.empty()) return LayoutOf(polls->startColumns, polls->startRows);
    return CurrentLayout();
}

ScanEnd FollowScan(Model& m, size_t start, int forward, const size_t* match) {
    if (m.scanPolls == nullptr) Fail("model: a search outside the handling of an event");
    const std::vector<FuzzEvent>& events = m.scanPolls->events;
    m.scanPollsFollowed = 1;
    Layout layout = ScanStartLayout(m);
    ScanEnd end = SCAN_ENDED;
    size_t taken = 0;
    for (const FuzzEvent& e : events) {
        if (end != SCAN_ENDED) Fail("a poll took an event after the search had been stopped");
        taken++;
        if (e.resize) layout = LayoutOf(e.width, e.height);
        if (e.duringScan) {
            end = SCAN_STOPPED;
        } else if (e.event.kind == DEV_PAINT) {
            KeepCursorInWindow(m, layout);
        } else if (e.event.kind == DEV_DESTROYED) {
            end = SCAN_CLOSED;
        }
    }
    CheckPollCount(m, PositionsToTest(m, start, forward, match), taken, end != SCAN_ENDED);
    if (end == SCAN_CLOSED) m.mode = MM_QUIT;
    // The window stays as it is, and the bottom row says why.
    if (end == SCAN_STOPPED) {
        m.cancelShown = 1;
        CountScanStopped();
    }
    return end;
}

}  // namespace kobfuzz
