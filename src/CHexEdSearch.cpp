// The search through the file, and the '/', 'n' and 'p' keys that start it.
#include <cstdio>

#include "CHexEdWalk.h"
#include "scan.h"

void CHexEd::ShowProgress(const char* label, kaddr_t position, kaddr_t end) {
    const double divisor = end != 0 ? static_cast<double>(end) : 1.0;
    const float percent = static_cast<float>(100.0 * static_cast<double>(position) / divisor);
    char text[64];
    // Formatted here once; the bottom-row writer turns the "%%" left over
    // into the one "%" that is seen.
    std::snprintf(text, sizeof text, "%s %.2f%%%%...", label, static_cast<double>(percent));
    pScreen->DrawCommandLine(text, 0);
    pScreen->commit();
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
        outcome = RunWalk(&scan, scanBuffer.GetFileSize(), " Searching");
        match = scan.GetPosition();
        scanError = scan.GetError();
    }
    if (outcome == WALK_QUIT) return 0;
    if (outcome == SCAN_FOUND) {
        MoveToMatch(match, textPart);
        DrawScreen(SCREEN_CURRENT);
        DrawFooter();
    } else if (outcome == WALK_CANCELLED) {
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
