// The headless device's own declarations, shared by the files of this folder
// only. The device is an in-memory grid driven by a key script and reports
// what it shows as text dumps, for end-to-end tests and benchmarks.
//
// The editor object is built by a static initialiser, and no other
// translation unit's dynamic initialisers can be relied on then, so all
// state is one plain struct reached through Headless(): no constructors, no
// destructors, zero at start. device_open runs once the editor has read its
// options; a run that only prints the version opens nothing and dumps
// nothing.
#ifndef KOB_HEADLESS_H
#define KOB_HEADLESS_H

#include <cstddef>
#include <cstdio>

#include "device/device.h"
#include "grid/cells.h"
#include "grid/grid.h"  // the editor's grid, which tests read as drawn

enum HeadlessActionKind {
    ACTION_EVENT = 1,  // deliver `event`
    ACTION_RESIZE,     // resize the grid to width x height, then deliver a paint
    ACTION_DUMP,       // print a dump, deliver nothing
    ACTION_OUTSIDE     // write bytes into a file as another program would, deliver nothing
};

// What <outside-write> writes: the bytes, where, and into which file.
struct HeadlessOutsideWrite {
    long long address;
    int count;
    unsigned char bytes[16];
    char* path;  // owned by the script, kept to the end of the run
};

// One token of the script. A repeated token (<Up*100>) is one action that is
// delivered `count` times.
struct HeadlessAction {
    int kind;
    DeviceEvent event;
    int width;
    int height;
    long count;
    int duringScan;  // a key typed while a search scans: a poll may take it
    HeadlessOutsideWrite outside;
    char label[40];  // the token as the dumps name it
};

struct HeadlessState {
    int opened;
    // What the flushes presented, the device's picture: the dumps show
    // this. What the editor has drawn is the grid's (GridDrawn).
    GridCells shown;
    long rowMoves;  // frames that moved rows (for tests)

    HeadlessAction* actions;
    size_t actionCount;
    size_t actionCapacity;
    size_t nextAction;
    long nextRepeat;  // deliveries of actions[nextAction] already made

    int destroyed;     // the window is gone: every wait reports it again
    long eventNumber;  // events delivered so far
    int dumpEach;
    int dumpFlushes;  // dump after every flush (what the user saw, step by step)
    long flushNumber;
    int startDumped;
    int pendingDump;  // a dump is due for the event just delivered
    char pendingLabel[80];
    int finalDumpOff;  // set on the paths that end before the editor runs
    FILE* dumpFile;    // null: stdout
};

HeadlessState& Headless();

// grid.cpp
int HeadlessResize(int columns, int rows);
void HeadlessPrintDump(const char* label);

// script.cpp: appends the script's actions; returns 0 and writes a message
// into `error` (size bytes) when the text is not a valid script. Line breaks
// are typed as characters unless skipLineBreaks is set (script files).
int HeadlessParseScript(const char* text, int skipLineBreaks, char* error, size_t size);
int HeadlessParseSize(const char* text, int* columns, int* rows);

#endif
