// kob: the map of a file's data and holes that the search's walk asks as it
// goes (see scan.h).
#include "scan.h"

#include <cstring>

CScanHoles::CScanHoles(const CBuffer* file, uint64_t fileSize, uint64_t window)
    : pFile(file),
      lFileSize(fileSize),
      lWindowBase(window),
      lWindow(window),
      bOn(1),
      ahead{0, 0, 0},
      behind(),
      nBehind(0) {}

// The run that begins at address, from two questions at most: where the
// data at or after it starts, and where that data ends. Data the system
// reports past the recorded size is ignored: the walk stops there.
int CScanHoles::Ask(uint64_t address, Run* run) {
    kaddr_t found = 0;
    int error = 0;
    const int data = pFile->FindData(address, 0, &found, &error);
    if (data < 0) return bOn = 0;
    run->lStart = address;
    if (data == 1 && found > address) {
        run->bHole = 1;
        run->lEnd = found > lFileSize ? lFileSize : found;
        return 1;
    }
    // No data from here on: a hole to the end, or the file is shorter than
    // when it was opened, which the read must find out and report.
    const int hole = pFile->FindData(address, 1, &found, &error);
    if (hole < 0) return bOn = 0;
    run->bHole = data == 0 && hole == 1;
    run->lEnd = run->bHole || hole == 0 || found > lFileSize || found <= address ? lFileSize : found;
    return 1;
}

int CScanHoles::RunFrom(uint64_t address, int* hole, uint64_t* end) {
    if (!bOn) return 0;
    if (address < ahead.lStart || address >= ahead.lEnd) {
        if (!Ask(address, &ahead)) return 0;
    }
    *hole = ahead.bHole;
    *end = ahead.lEnd;
    return 1;
}

// Learns the runs of the window below address and keeps the last RUNS of
// them. The system only answers forwards, so the window is walked from its
// start; when the whole window turns out to be one run, the next one is
// twice as large, so that a hole of a TiB takes a few dozen questions.
int CScanHoles::Fill(uint64_t address) {
    const uint64_t top = address + 1;
    const uint64_t from = top > lWindow ? top - lWindow : 0;
    nBehind = 0;
    for (uint64_t at = from; at < top;) {
        Run run;
        if (!Ask(at, &run)) return 0;
        if (nBehind == RUNS) {
            std::memmove(behind, behind + 1, sizeof(Run) * (RUNS - 1));
            nBehind--;
        }
        behind[nBehind++] = run;
        at = run.lEnd;
    }
    const int wholeWindow = nBehind == 1 && from > 0;
    lWindow = wholeWindow && lWindow < (uint64_t{1} << 62) ? 2 * lWindow : lWindowBase;
    return 1;
}

int CScanHoles::RunTo(uint64_t address, int* hole, uint64_t* start) {
    if (!bOn) return 0;
    int k = nBehind - 1;
    while (k >= 0 && behind[k].lStart > address) k--;
    if (k < 0 || address >= behind[k].lEnd) {
        if (!Fill(address)) return 0;
        k = nBehind - 1;
        while (k > 0 && behind[k].lStart > address) k--;
    }
    *hole = behind[k].bHole;
    *start = behind[k].lStart;
    return 1;
}
