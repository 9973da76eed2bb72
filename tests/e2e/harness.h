// End-to-end test harness: runs the whole editor as build/kob-headless on an
// in-memory grid, feeds it a key script and parses the grid dumps it prints.
//
// Typical use:
//
//   class MyTest : public kobtest::KobTest {};
//
//   TEST_F(MyTest, OpensReadOnly) {
//       makeFile("data.bin", 1000, [](size_t i) { return static_cast<unsigned char>(i); });
//       kobtest::Result r = kob("<Right>ZZ", {"-r", "data.bin"});
//       EXPECT_EQ(r.exitCode, 0);
//       EXPECT_EQ(r.screen().modeAt(4, 0), 1) << r.screen();
//       EXPECT_EQ(r.screen().rowTrimmed(24).substr(0, 7), " --RO--");
//   }
//
// Key scripts (kob-headless --device-help has the full text): plain bytes are
// typed characters; <Enter> <LF> <Esc> <Tab> <BS> <lt> <xHH>; key presses
// <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Home> <End>, and <Del> <Ins> <F1>
// which the editor must ignore; <NAME*N> repeats a key token N times
// (<PgDn*500>); window events <resize WxH> (new size, erased to blanks, then
// a paint), <paint>, <focus-out>, <focus-in>, <close>; <dump> asks for a dump
// the next time the editor waits for a key. Token names are not case-sensitive. When the
// script runs out the window is closed, so every run ends by itself.
//
// Keys only reach the editor's blocking key waits: while a search scans, its
// event pump sees paint, resize, focus and close events but no key, so
// "/41<Enter><close>" closes the window during the scan, and keys after
// "<Enter>" are read after the scan.
//
// Screens. The final dump (what the grid showed when the program ended) is
// Result::screen(). With KobRun::dumpEach, Result::dumps also holds one dump
// labelled "event 0 start" (the grid when the editor first asked for an
// event) and one labelled "event N TOKEN" after each event N, e.g.
// "event 3 <Enter>" or "event 4 a"; "event N <end>" follows the end of the
// script. <dump> tokens give dumps labelled "dump N". The last dump is always
// "final". Result::labelled("dump") finds the first <dump>, and
// Result::reachedEnd() (with dumpEach) tells whether the editor was still
// reading events when the script ran out, i.e. it had not quit by itself. A dump shows what the
// editor had flushed to the grid; Screen::draws counts its drawing calls.
//
// Files. Each KobTest gets a fresh temporary folder, which is the editor's
// working directory and is removed after the test. Pass relative file names
// to the editor so that the paths it shows do not depend on the folder's
// name. The fixture's file helpers take names relative to that folder (or
// absolute paths).
//
// The API below is used by every end-to-end test: extend it, do not change
// what exists.
#ifndef KOB_E2E_HARNESS_H
#define KOB_E2E_HARNESS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"

namespace kobtest {

// One dump of the grid.
struct Screen {
    std::string label;  // "final", "event 3 <Enter>", "dump 2", ...
    int width = 0;
    int height = 0;
    int caretX = 0;  // caret cell; may lie outside the grid
    int caretY = 0;
    bool caretVisible = false;
    long draws = 0;                     // drawing calls the editor had made by then
    std::vector<std::string> rows;      // raw cell bytes, width bytes per row
    std::vector<std::string> modeRows;  // per row: width digits '0' '1' '2'

    // Row y as raw bytes (exactly width bytes), "" when y is outside.
    std::string row(int y) const;
    // Row y without its trailing blanks.
    std::string rowTrimmed(int y) const;
    // count cells of row y from column x (cut at the row's end).
    std::string cells(int x, int y, int count) const;
    // Display mode of one cell: 0 normal, 1 inverse, 2 bright; -1 outside.
    int modeAt(int x, int y) const;
    // The display modes of row y as digits, "" when y is outside.
    std::string modes(int y) const;
    // The dump as readable text, for failure messages.
    std::string str() const;
};

std::ostream& operator<<(std::ostream& out, const Screen& screen);

// One run of kob-headless.
struct KobRun {
    std::string keys;               // key script
    std::vector<std::string> args;  // the editor's own arguments
    int width = 80;
    int height = 25;
    std::string cwd;                         // working directory; "" keeps the test's
    bool dumpEach = false;                   // a dump after every event
    int timeoutSeconds = 20;                 // then the program is killed: a failure
    std::vector<std::string> deviceOptions;  // further device options
    // When 0 or more: the program may not write at or past this offset of
    // any file (RLIMIT_FSIZE, with SIGXFSZ ignored), so its writes fail with
    // EFBIG as on a file system that refuses them.
    long fileSizeLimit = -1;
    int uid = -1;         // run as this user and group, without other groups (root only)
    std::string program;  // "" runs KOB_HEADLESS_PATH
};

struct Result {
    int exitCode = -1;  // the exit status; -1 when ended by a signal
    int signal = 0;     // the signal that ended it, or 0
    bool timedOut = false;
    std::string out;            // standard output (the dumps)
    std::string err;            // standard error
    std::vector<Screen> dumps;  // every dump in order; the last is "final"

    // The final dump; an empty Screen (and a test failure) when there is none.
    const Screen& screen() const;
    // The dumps whose label begins with "event " (with KobRun::dumpEach).
    std::vector<const Screen*> events() const;
    // The first dump whose label begins with prefix ("dump 3", "event 2 ");
    // an empty Screen (and a test failure) when there is none.
    const Screen& labelled(const std::string& prefix) const;
    // Every dump whose label begins with prefix, in order: "dump " gives the
    // dumps <dump> tokens asked for, "flush " those of --dump-flushes.
    std::vector<const Screen*> allLabelled(const std::string& prefix) const;
    // The n-th dump a <dump> token asked for, counted from 1 (their labels
    // count events, not dumps); an empty Screen (and a test failure) when
    // there are fewer.
    const Screen& requested(int n) const;
    // Whether the editor was still waiting for events when the script ran
    // out (with KobRun::dumpEach: an "event N <end>" dump exists).
    bool reachedEnd() const;
};

// Runs kob-headless and waits for it (at most run.timeoutSeconds). A timeout
// or a program that printed no final dump is reported as a test failure.
Result runKob(const KobRun& run);

// Parses the dump text of kob-headless (exposed for the harness's own tests).
std::vector<Screen> parseDumps(const std::string& text);

// A byte as two upper-case hexadecimal digits, as the hex dump shows it.
std::string Hex(unsigned char byte);

// A test with its own temporary working folder.
class KobTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary folder (absolute, no trailing '/').
    const std::string& dir() const { return harnessTempDir_; }
    // name resolved against dir() unless it is absolute.
    std::string path(const std::string& name) const;

    void writeFile(const std::string& name, const std::string& bytes);
    std::string readFile(const std::string& name) const;
    // A file of size bytes, byte i being pattern(i).
    void makeFile(const std::string& name, size_t size, const std::function<unsigned char(size_t)>& pattern);
    void makeFolder(const std::string& name);

    // Runs the editor in dir() (unless run.cwd is set).
    Result kob(KobRun run) const;
    Result kob(const std::string& keys, const std::vector<std::string>& args = {}, int width = 80,
               int height = 25) const;

private:
    // An unusual name: tests declare variables of their own, and -Wshadow
    // counts base class members.
    std::string harnessTempDir_;
};

}  // namespace kobtest

#endif
