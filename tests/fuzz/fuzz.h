// The fuzzer of the whole editor: declarations shared by its files.
//
// One fuzz input is one run of the editor in this process: a grid size, a
// fixture file, "-r" or not, and the events the device delivers (keys,
// characters, paint, focus, resize, close). The editor draws on the headless
// device's grid; the events come from fuzz_events.cpp, which hands every
// event that the editor has finished with to the model (fuzz_model.cpp) and
// then has the screen checked against it (fuzz_checks.cpp).
#ifndef KOB_FUZZ_H
#define KOB_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"

namespace kobfuzz {

// ------------------------------------------------------------ a run
// The fixture sizes a run chooses from: empty, one byte, around one 16-byte
// row, a few screenfuls, and more than a screenful of the largest grid.
const size_t FIXTURE_SIZES[] = {0, 1, 15, 16, 17, 912, 4096, 70000};
const size_t FIXTURE_KINDS = sizeof FIXTURE_SIZES / sizeof FIXTURE_SIZES[0];
// Compare mode: the second file's sizes, a run choosing one or none. Its
// bytes are the fixture's rule with some changed (SecondByte), so that two
// files of one size still differ here and there.
const size_t SECOND_SIZES[] = {0, 1, 4101};
const size_t SECOND_KINDS = sizeof SECOND_SIZES / sizeof SECOND_SIZES[0];
const int MAX_COLUMNS = 300;
const int MAX_ROWS = 100;
// Deliveries per run: enough for long walks, few enough to keep runs short.
const size_t MAX_DELIVERIES = 4000;

// One device event, delivered `count` times in a row.
struct FuzzEvent {
    DeviceEvent event;
    int width;  // for a resize (event.kind DEV_PAINT with resize set)
    int height;
    int resize;
    int duringScan;  // <scan-Esc>: an Escape that a search's poll may take
    long count;
};

struct FuzzRun {
    size_t fixture;    // index into FIXTURE_SIZES
    int withFile;      // the fixture is named on the command line
    int readOnly;      // "-r"
    int oneProcessor;  // the search walks without helper threads
    int second;        // compare mode: 1 + index into SECOND_SIZES, 0: one file
    int width;
    int height;
    std::vector<FuzzEvent> events;
};

// fuzz_input.cpp: the input's bytes as a run, and a run as the arguments and
// key script of build/kob-headless, whole or its first `deliveries` events.
FuzzRun DecodeRun(const uint8_t* data, size_t size);
std::string ScriptOf(const FuzzRun& run, long deliveries = -1);
std::string CommandOf(const FuzzRun& run, long deliveries = -1);
// A run in the input format (the seed corpus is written with it).
std::vector<uint8_t> EncodeRun(const FuzzRun& run);
// "80x25 912 [-r] [nofile] [nohelpers] SCRIPT", the seed list's line format,
// as a run ("nohelpers": the search walks without helper threads);
// returns 0 and sets error for a line it cannot read.
int ParseSeedLine(const std::string& line, FuzzRun* run, std::string* error);

// The fixture's bytes: a hash of the address, so that no two nearby bytes
// repeat a pattern and a byte shown or written one place off is seen.
unsigned char FixtureByte(size_t address);
// The bytes of the fixture of a kind (index into FIXTURE_SIZES), worked out
// once: hashing them again for every run took as long as a short run.
const std::vector<unsigned char>& FixtureBytes(size_t kind);
// The same rule as a shell command writing `size` bytes to `path`.
std::string FixtureCommand(size_t size, const std::string& path);
// The second file of compare mode: its bytes and its shell command.
unsigned char SecondByte(size_t address);
const std::vector<unsigned char>& SecondBytes(size_t kind);
std::string SecondCommand(size_t size, const std::string& path);

// ------------------------------------------------------------ findings
// Reports a broken promise with the run that broke it and aborts, so that
// libFuzzer keeps the input.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ------------------------------------------------------------ events
// fuzz_events.cpp: the events of the run now going on.
void StartEvents(const FuzzRun* run);
// Called after the editor returned: hands the last event to the model.
void FinishEvents();
long DeliveredCount();

// ------------------------------------------------------------ confinement
// fuzz_confine.cpp: while a run goes on, the editor's open, stat, opendir
// and chdir reach nothing outside the run's folder.
void ConfineTo(const std::string& folder, const std::string& fixture);
void ReleaseConfinement();
// How often the editor looked up the fixture by name since the last call
// (the file list opening it).
int TakeFixtureLookups();

// fuzz_processors.cpp: whether the editor sees one processor (then the
// search starts no helper threads) or as many as there are.
void SeeOneProcessor(int one);

// ------------------------------------------------------------ model
// fuzz_model.cpp: what the editor must have made of the events so far.
struct RunFacts {
    const FuzzRun* run;
    int fixtureFd;  // the fixture, opened for reading by the fuzzer
    size_t fileSize;
    int secondFd;  // compare mode: the second file, -1 without one
    size_t secondSize;
};
void StartModel(const RunFacts& facts);
// What the search's polls took while the editor handled one event: the
// events in order, and the grid the scan started on.
struct ScanPolls {
    std::vector<FuzzEvent> events;
    int startColumns;
    int startRows;
};
// One delivered event, which the editor has now finished with, and what the
// polls of a search it started took. The grid already has the size of the
// last of them. nextIsForPoll: a poll would take the event that comes next
// (a window event or <scan-Esc>), yet none did.
void ModelHandle(const DeviceEvent& event, const ScanPolls& polls, int nextIsForPoll);
// The screen and the file as the model expects them, after every event.
void CheckStep();
// The end of the run: the file holds only what was typed and committed.
void CheckEnd();
// For reports: the model's view in one line.
std::string ModelSummary();
long StepNumber();

}  // namespace kobfuzz

#endif
