// The loop of a long walk through the file (the search's, the comparison's)
// and its progress line: shared by CHexEdSearch.cpp and CHexEdCompare.cpp.
#ifndef KOB_CHEXEDWALK_H
#define KOB_CHEXEDWALK_H

#include <time.h>

#include "kob.h"
#include "scan.h"

// Beside the outcomes of a walk's step: a quit request ended the walk, or
// the user stopped it with Escape.
const int WALK_QUIT = -1;
const int WALK_CANCELLED = -2;

// The progress row is redrawn at this pace: often enough to be seen moving,
// seldom enough that drawing it costs nothing next to the walk.
const long PROGRESS_INTERVAL_MS = 100;

inline long MonotonicMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Steps through the file until the walk ends. Between steps the window
// handles one pending event, so that it is repainted and a close is seen;
// a step takes well under a millisecond on cached data.
template <class Walk>
int CHexEd::RunWalk(Walk* walk, kaddr_t end, const char* label) {
    ShowProgress(label, walk->GetPosition(), end);
    long shown = MonotonicMs();
    // Other keys typed during the walk are lost; Escape alone stops it, as a
    // walk through a very large file can take minutes.
    win_kbd = 0;
    for (;;) {
        if (bQuit) return WALK_QUIT;
        const int outcome = walk->Step();
        if (outcome != SCAN_MORE) return outcome;
        pInput->DoEvents();
        if (bQuit) return WALK_QUIT;
        if (win_kbd == 27) return WALK_CANCELLED;
        const long now = MonotonicMs();
        if (now - shown >= PROGRESS_INTERVAL_MS) {
            ShowProgress(label, walk->GetPosition(), end);
            shown = now;
        }
    }
}

#endif
