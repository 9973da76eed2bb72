// The search through the file, and the '/', 'n' and 'p' keys that start it.
#include <time.h>

#include <cstdio>

#include "kob.h"
#include "scan.h"

namespace {

// Beside the outcomes of a scan step: a quit request ended the scan, or the
// user stopped it with Escape.
const int SCAN_QUIT = -1;
const int SCAN_CANCELLED = -2;

// The progress row is redrawn at this pace: often enough to be seen moving,
// seldom enough that drawing it costs nothing next to the scan.
const long PROGRESS_INTERVAL_MS = 100;

long MonotonicMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void CHexEd::ShowProgress(kaddr_t position, kaddr_t fileSize) {
    const double divisor = fileSize != 0 ? static_cast<double>(fileSize) : 1.0;
    const float percent = static_cast<float>(100.0 * static_cast<double>(position) / divisor);
    char text[64];
    // Formatted here once; the bottom-row writer turns the "%%" left over
    // into the one "%" that is seen.
    std::snprintf(text, sizeof text, " Searching %.2f%%%%...", static_cast<double>(percent));
    pScreen->DrawCommandLine(text, 0);
    pScreen->commit();
}

// Steps through the file until the scan ends. Between steps the window
// handles one pending event, so that it is repainted and a close is seen;
// a step takes well under a millisecond on cached data.
int CHexEd::RunScan(CSearchScan* scan, kaddr_t fileSize) {
    ShowProgress(scan->GetPosition(), fileSize);
    long shown = MonotonicMs();
    // Other keys typed during the scan are lost; Escape alone stops it, as a
    // scan through a very large file can take minutes.
    win_kbd = 0;
    for (;;) {
        if (bQuit) return SCAN_QUIT;
        const int outcome = scan->Step();
        if (outcome != SCAN_MORE) return outcome;
        pInput->DoEvents();
        if (bQuit) return SCAN_QUIT;
        if (win_kbd == 27) return SCAN_CANCELLED;
        const long now = MonotonicMs();
        if (now - shown >= PROGRESS_INTERVAL_MS) {
            ShowProgress(scan->GetPosition(), fileSize);
            shown = now;
        }
    }
}

// Puts the cursor on the match, in the part of the dump it was in, moving
// the view only when the match lies outside it: then the match stands at
// the start of the second row.
void CHexEd::MoveToMatch(kaddr_t match, int textPart) {
    const kaddr_t rowBytes = static_cast<kaddr_t>(pScreen->GetHexDumpLineSize());
    lCursor = match;
    ShowAddress(match, match < rowBytes ? 0 : match - rowBytes, textPart);
}

int CHexEd::search(int forward, kaddr_t start) {
    if (pBuffer == nullptr || pScreen->GetMaxY() <= 0) return 0;
    const int textPart = nCursorPart;
    int outcome = SCAN_MORE;
    kaddr_t match = 0;
    int scanError = 0;
    {
        // The scan reads through its own window on the view's open file, so
        // the view's bytes stay as they are until a match is shown.
        CBuffer scanBuffer(pBuffer);
        const CScanPattern pattern(pSearch->get(), pSearch->getsize());
        CSearchScan scan(&scanBuffer, &pattern, start, forward, ScanBlockSize(pScreen->GetHexDumpScreenSize()),
                         SCAN_ALIGNMENT);
        outcome = RunScan(&scan, scanBuffer.GetFileSize());
        match = scan.GetPosition();
        scanError = scan.GetError();
    }
    if (outcome == SCAN_QUIT) return 0;
    if (outcome == SCAN_FOUND) {
        MoveToMatch(match, textPart);
        DrawScreen(SCREEN_CURRENT);
        DrawFooter();
    } else if (outcome == SCAN_CANCELLED) {
        DrawScreen(SCREEN_CURRENT);
        pScreen->ShowError(0, " SEARCH CANCELLED...");
    } else if (outcome == SCAN_FAILED) {
        nSearchError = scanError;
        ShowReadError(scanError);
    } else {
        pScreen->ShowError(0, " SEARCH PATTERN NOT FOUND...");
    }
    return outcome == SCAN_FOUND ? 1 : 0;
}

int CHexEd::SearchKey(int key) {
    if (!HasFile()) return 0;
    if (key == '/') {
        if (dosearchinput()) search(1, lCursor);
        return 1;
    }
    if ((key != 'n' && key != 'p') || pSearch->getsize() == 0) return 0;
    if (key == 'n') {
        if (lCursor < pBuffer->GetFileSize()) {
            search(1, lCursor + 1);
            return 1;
        }
        pScreen->ShowError(0, "Search past tail of buffer...");
    } else {
        if (lCursor != 0) {
            search(0, lCursor - 1);
            return 1;
        }
        pScreen->ShowError(0, "Search at top of buffer...");
    }
    return 0;
}
