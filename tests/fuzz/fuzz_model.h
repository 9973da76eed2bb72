// The model of one run, shared by the model's key handling (fuzz_model.cpp)
// and the checks of the screen and the file (fuzz_checks.cpp).
//
// The model follows the editor key by key, as a user who knows the manual
// would: which screen and mode it is in, the byte the cursor stands on (and
// in which part), the window's first address, the value being typed, and
// for every byte of the file the values it may hold by now.
#ifndef KOB_FUZZ_MODEL_H
#define KOB_FUZZ_MODEL_H

#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz.h"

namespace kobfuzz {

enum ModelMode { MM_NORMAL, MM_OVERWRITE, MM_COLON, MM_SEARCH, MM_LIST, MM_HELP, MM_QUIT };

// The hex dump's cells on a grid, worked out here again rather than asked of
// the editor.
struct Layout {
    int columns;
    int rows;
    int lineSize;  // bytes per row
    int dumpRows;
    int screenSize;
    int textStart;
    int hexEnd;  // first column after the hex part
    // Where the cursor's dump, its status line and the inspector stand:
    // rows 0, rows - 1 and below the dump outside compare mode.
    int firstRow;
    int statusRow;
    int inspectorRow;
    int inspectorRows;
    // Compare mode with both dumps shown: the other file's dump and status
    // line, and the "~" row left over (-1: none).
    int bothShown;
    int otherFirstRow;
    int otherStatusRow;
    int gapRow;
};
Layout LayoutOf(int columns, int rows);

// Compare mode: the file whose dump the cursor is not in, as the model
// last saw it there (fuzz_model_compare.cpp).
struct OtherFile {
    int fixtureFd;
    size_t fileSize;
    std::vector<unsigned char> original;
    std::unordered_map<size_t, std::bitset<256>> allowed;
    size_t top;
    size_t cursor;
};

struct Model {
    RunFacts facts;
    std::vector<unsigned char> original;
    size_t fileSize;  // of the open file; 0 without one
    int hasFile;
    int writable;   // writing switched on with ":w"
    int intro;      // the intro screen is the editor's screen
    int inspector;  // ":i" shows the inspector above the status line
    ModelMode mode;

    size_t top;     // the window's first address
    size_t cursor;  // the byte under the cursor
    int textPart;
    // Where the editor may place the view or choose the part: the next
    // check takes them from the caret.
    int topUnsure;
    int partUnsure;
    // The run met a fault the campaign was told to pass over
    // (KOB_FUZZ_KNOWN): the model may no longer follow, nothing is checked.
    int unchecked;

    // The typed value: where, what, how many hex digits of it. No repaint
    // or resize writes it.
    int pending;
    size_t pendingAddress;
    unsigned char pendingValue;
    int digits;
    // What was typed before a Z in overwrite mode: a second Z quits with it.
    int pendingBeforeZ;
    unsigned char valueBeforeZ;
    int digitsBeforeZ;

    std::string command;  // the colon command being typed
    int previousKey;
    std::string pattern;  // the search pattern, kept between searches
    int hexPattern;
    std::string patternDigit;

    // Values a byte may hold now; a byte not listed holds its original.
    std::unordered_map<size_t, std::bitset<256>> allowed;
    int fileMayHaveChanged;
    long fileChanges;  // commits so far, each of which may have written
    long step;
    DeviceEvent lastEvent;

    // What the polls of a search took while the event now handled was, and
    // whether a poll would have taken the event after them; a search
    // follows them (scanPollsFollowed).
    const ScanPolls* scanPolls;
    int scanPollsFollowed;
    int nextIsForPoll;
    // Escape stopped the search: the bottom row says so.
    int cancelShown;

    // Compare mode: two files; the fields above are those of the file the
    // cursor is in (activeFile 0: the first), `other` the other's; with
    // shift S the second file's byte at a + S stands beside the first's at a.
    int comparing;
    int activeFile;
    int64_t shift;
    OtherFile other;
};

Model& TheModel();
// The end of a run: what the model and the checks hold is let go, so that a
// run frees what it allocated (libFuzzer looks for leaks that way).
void ForgetRun();
// fuzz_checks.cpp: the dump as last checked is let go.
void ForgetCheckedDump();

// The run has reached the trigger of a known fault of the given name; a
// campaign told to pass over it stops checking the run.
void KnownFault(const char* name);

// ------------------------------------------------ between the model's files
int IsHex(int key);
unsigned HexValue(int key);
// The layout of the grid as it is now.
Layout CurrentLayout();
// fuzz_model_inspector.cpp: the rows the inspector takes from the dump on a
// grid, and the check of what they show for the cursor's byte.
int InspectorRowsOf(int columns, int rows, int shown);
void CheckInspector(const Model& m, const Layout& layout);
// The typed value reaches the file (a move, a quit).
void Commit(Model& m);
// fuzz_model_moves.cpp: the movement keys (of the current mode), a jump
// command (0 when the text is none), a search from an address.
int IsMovementKey(const Model& m, int key);
void Move(Model& m, int key);
int JumpCommand(Model& m, const std::string& text);
int Search(Model& m, size_t start, int forward);
// A refit of the window to a layout: the window keeps its first address
// while it still holds the cursor's byte, else moves by as few whole rows as
// put the byte on its last row; the cursor keeps its byte and part.
void KeepCursorInWindow(Model& m, const Layout& layout);
// fuzz_model_keys.cpp: End and Tab, which move (Tab in the text part of
// overwrite mode is a typed value), on a layout with dump cells; and
// Ctrl-U on the search screen (1 when the key was it).
int IsEndOrTab(const Model& m, int key);
void MoveEndOrTab(Model& m, const Layout& layout, int key);
int ClearsThePattern(Model& m, int key);

// fuzz_model_scan.cpp: the search's walk from `start`, which ends at `match`
// (null: at the end of the file): the events its polls took are followed
// and their number held against the blocks the walk may have taken.
enum ScanEnd { SCAN_ENDED, SCAN_STOPPED, SCAN_CLOSED };
ScanEnd FollowScan(Model& m, size_t start, int forward, const size_t* match);
// The grid the search started on: the grid before its polls took a resize.
Layout ScanStartLayout(const Model& m);

// fuzz_main.cpp: a search stopped by Escape at a poll between its blocks,
// which the seed corpus must reach (KOB_FUZZ_EXPECT_SCAN_STOP).
void CountScanStopped();

// The window's bytes on the screen: a screenful from the window's first
// address, or what is left of the file.
size_t ShownBytes(const Model& m, const Layout& layout);
// The cell of the cursor's byte.
void CursorCell(const Model& m, const Layout& layout, int* x, int* y);
// Byte comparison that keeps clear of memcmp: libFuzzer watches every
// memcmp of a run as a hint for its mutations, and these are the model's.
// Eight bytes at a time, as whole files are compared after every write.
inline int SameBytes(const unsigned char* a, const unsigned char* b, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return 0;
    }
    for (; i < count; i++)
        if (a[i] != b[i]) return 0;
    return 1;
}

// fuzz_model.cpp's ShowAddress, which jumps, search matches and
// differences share: the cursor to `target`, the window read from `from`
// when it does not show it.
void ShowAddress(Model& m, size_t target, size_t from, int textPart);

// fuzz_model_compare.cpp: compare mode's keys and commands (1 when the key
// or the text was one), both files checked, and the other dump's cells and
// every cell's brightness checked against the two files.
int CompareKey(Model& m, int key);
// fuzz_checks.cpp: the cursor's file against the model.
void CheckFile(const Model& m);
int ShiftCommand(Model& m, const std::string& text);
void CheckBothFiles(Model& m);
void CheckCompareDumps(const Model& m, const Layout& layout);
void StartCompare(Model& m, int fd, size_t size, const std::vector<unsigned char>& bytes);
// A row of the cursor's dump past its file's bytes: "~" where the other
// file has none on it either.
int CompareRowIsEmpty(const Model& m, const Layout& layout, size_t rowStart);

// The file's bytes as they are on the disk now.
std::vector<unsigned char> ReadFixture(const Model& m, size_t from, size_t count);

}  // namespace kobfuzz

#endif
