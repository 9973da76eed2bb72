// libFuzzer's entry points: one input is one run of the whole editor in
// this process, in a temporary folder that holds only the run's fixture.
//
// Environment, for people rather than for the campaign:
//   KOB_FUZZ_EXPLAIN=1      print, for every input run, the commands that
//                           repeat it with build/kob-headless
//   KOB_FUZZ_KNOWN=A,B      faults not mended yet, by the names the model
//                           gives their triggers (KnownFault calls): a run
//                           that reaches one is no longer checked, so that a
//                           campaign looks for others
//   KOB_FUZZ_EXPECT_SCAN_STOP=1
//                           fail at exit unless some run's Escape stopped a
//                           search between two of its blocks (the corpus
//                           must reach a second block, or <scan-Esc> goes
//                           untested)
//   KOB_FUZZ_SEEDS=LIST     write the seed corpus from the readable LIST
//   KOB_FUZZ_CORPUS=DIR     (one "NAME WxH SIZE [-r] [nofile] [nohelpers]
//                           SCRIPT" a line) into DIR, then exit
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "device/headless/headless.h"
#include "fuzz.h"
#include "fuzz_model.h"
#include "kob.h"

CHexEd kob;

namespace kobfuzz {

namespace {

struct Harness {
    std::string startFolder;  // where the fuzzer was started
    std::string root;         // the temporary folder of this process
    std::string folders[FIXTURE_KINDS];
    int fixtureFds[FIXTURE_KINDS];
    const FuzzRun* run;
    int explain;
    std::string known;  // ",A,B,"
    long passedOver;
    long runs;
    long scanStops;
};

Harness& Fuzz() {
    static Harness harness;
    return harness;
}

[[noreturn]] void Stop(const char* what, const std::string& detail) {
    std::fprintf(stderr, "kob-fuzz: %s %s: %s\n", what, detail.c_str(), std::strerror(errno));
    std::exit(2);
}

std::string TempBase() {
    // A file system in memory: every written byte is flushed to the disk.
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
}

void WriteFixture(size_t kind) {
    const std::string path = Fuzz().folders[kind] + "/f";
    const std::vector<unsigned char>& bytes = FixtureBytes(kind);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || close(fd) != 0)
        Stop("cannot write", path);
}

// After a run that wrote to its fixture, the fixture is made whole again.
void RestoreFixture(size_t kind) {
    const size_t size = FIXTURE_SIZES[kind];
    std::vector<unsigned char> bytes(size);
    const int fd = Fuzz().fixtureFds[kind];
    const int whole = pread(fd, bytes.data(), size, 0) == static_cast<ssize_t>(size) &&
                      SameBytes(bytes.data(), FixtureBytes(kind).data(), size);
    if (!whole) WriteFixture(kind);
}

void RemoveFolders() {
    Harness& h = Fuzz();
    for (size_t kind = 0; kind < FIXTURE_KINDS; kind++) {
        unlink((h.folders[kind] + "/f").c_str());
        rmdir(h.folders[kind].c_str());
    }
    rmdir(h.root.c_str());
}

void MakeFolders() {
    Harness& h = Fuzz();
    std::string pattern = TempBase() + "/kob-fuzz.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) Stop("cannot make a folder like", pattern);
    h.root = name.data();
    for (size_t kind = 0; kind < FIXTURE_KINDS; kind++) {
        h.folders[kind] = h.root + "/s" + std::to_string(FIXTURE_SIZES[kind]);
        if (mkdir(h.folders[kind].c_str(), 0700) != 0) Stop("cannot make", h.folders[kind]);
        WriteFixture(kind);
        h.fixtureFds[kind] = open((h.folders[kind] + "/f").c_str(), O_RDONLY | O_CLOEXEC);
        if (h.fixtureFds[kind] < 0) Stop("cannot open", h.folders[kind] + "/f");
    }
    std::atexit(RemoveFolders);
}

// The editor's own calls by path must meet the confinement: one that went to
// the system past src/syscalls would slip by it.
void CheckConfinement() {
    Harness& h = Fuzz();
    ConfineTo(h.folders[0], h.folders[0] + "/f");
    ioLowLevel files;
    files.ioOpenFile("/");
    const int openRefused = files.err() == EACCES;
    ioDIR list;
    const int listRefused = ioLowLevel::ioListDirectory(&list, "/", "*.*") == EACCES;
    ReleaseConfinement();
    if (!openRefused || !listRefused) {
        errno = 0;
        Stop("the editor's file calls are not confined:", "they must go through src/syscalls");
    }
}

// The editor as a fresh program would find it: its switches and the
// editor object, built again, on a grid of the run's size.
void ResetEditor(const FuzzRun& run) {
    SW_READ_ONLY = 0;
    SW_SCREENREADY = 0;
    SW_DISKREAD = 0;
    SW_GOTFOCUS = 1;
    win_kbd = 0;
    if (!HeadlessResize(run.width, run.height)) Stop("no memory for the grid", "");
    GridPlaceCaret(0, 0);
    kob.~CHexEd();
    new (&kob) CHexEd();
}

void Explain(const FuzzRun& run, long deliveries = -1) {
    const std::string second =
        run.second != 0 ? SecondCommand(SECOND_SIZES[run.second - 1], "g") + "\n  " : std::string();
    std::fprintf(stderr, "kob-fuzz run (in an empty folder)%s:\n  %s\n  %s%s\n",
                 run.oneProcessor ? ", its searches without helper threads" : "",
                 FixtureCommand(FIXTURE_SIZES[run.fixture], "f").c_str(), second.c_str(),
                 CommandOf(run, deliveries).c_str());
#ifdef KOB_SCAN_BLOCK_BYTES
    // A search's polls come between blocks: kob-headless lets the same
    // events through only with blocks of the same size.
    std::fprintf(stderr, "  (searches walk blocks of %llu bytes: configure with -DKOB_SCAN_BLOCK_BYTES=%llu)\n",
                 static_cast<unsigned long long>(KOB_SCAN_BLOCK_BYTES),
                 static_cast<unsigned long long>(KOB_SCAN_BLOCK_BYTES));
#endif
}

// Compare mode's second file, "g" beside the fixture for this run only, so
// that the file list of other runs shows the fixture alone.
int WriteSecondFile(const FuzzRun& run, const std::string& folder) {
    if (run.second == 0) return -1;
    const std::string path = folder + "/g";
    const std::vector<unsigned char>& bytes = SecondBytes(static_cast<size_t>(run.second - 1));
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        Stop("cannot write", path);
    return fd;
}

void RemoveSecondFile(const std::string& folder, int fd) {
    if (fd < 0) return;
    close(fd);
    unlink((folder + "/g").c_str());
}

void RunOnce(const FuzzRun& run) {
    Harness& h = Fuzz();
    h.run = &run;
    if (h.explain) Explain(run);
    ResetEditor(run);
    const std::string& folder = h.folders[run.fixture];
    if (chdir(folder.c_str()) != 0) Stop("cannot enter", folder);
    h.runs++;
    RunFacts facts;
    facts.run = &run;
    facts.fixtureFd = h.fixtureFds[run.fixture];
    facts.fileSize = FIXTURE_SIZES[run.fixture];
    facts.secondFd = WriteSecondFile(run, folder);
    facts.secondSize = run.second != 0 ? SECOND_SIZES[run.second - 1] : 0;
    StartModel(facts);
    StartEvents(&run);

    static char program[] = "kob";
    static char readOnly[] = "-r";
    static char file[] = "f";
    static char second[] = "g";
    char* argv[5] = {program, nullptr, nullptr, nullptr, nullptr};
    int argc = 1;
    if (run.readOnly) argv[argc++] = readOnly;
    if (run.withFile) argv[argc++] = file;
    if (run.second != 0) argv[argc++] = second;
    SeeOneProcessor(run.oneProcessor);
    ConfineTo(folder, folder + "/f");
    kob.main(argc, argv);
    FinishEvents();
    ReleaseConfinement();
    SeeOneProcessor(0);
    // The editor is destroyed as at the program's end, which closes the
    // file, and built again for the next run.
    kob.~CHexEd();
    new (&kob) CHexEd();
    CheckEnd();
    ForgetRun();
    RemoveSecondFile(folder, facts.secondFd);
    if (chdir(h.startFolder.c_str()) != 0) Stop("cannot go back to", h.startFolder);
    RestoreFixture(run.fixture);
    h.run = nullptr;
}

void ReportPassedOver() {
    const Harness& h = Fuzz();
    if (!h.known.empty())
        std::fprintf(stderr, "kob-fuzz: %ld of %ld runs reached a known fault (%s) and were not checked on\n",
                     h.passedOver, h.runs, h.known.c_str());
}

int WriteSeeds(const char* list, const char* folder) {
    std::ifstream in(list);
    if (!in) Stop("cannot read", list);
    std::string line;
    int written = 0;
    for (int number = 1; std::getline(in, line); number++) {
        if (line.empty() || line[0] == '#') continue;
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        FuzzRun run;
        std::string error;
        if (blank == std::string::npos || !ParseSeedLine(line.substr(blank + 1), &run, &error)) {
            std::fprintf(stderr, "%s:%d: %s\n", list, number, error.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes = EncodeRun(run);
        if (ScriptOf(DecodeRun(bytes.data(), bytes.size())) != ScriptOf(run)) {
            std::fprintf(stderr, "%s:%d: the encoded input does not decode to the same script\n", list, number);
            return 1;
        }
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) Stop("cannot write the seed", name);
        written++;
    }
    std::printf("%d seeds written to %s\n", written, folder);
    return 0;
}

// Crash files are written by libFuzzer while a run has the current folder
// in the temporary folder: their paths are made absolute, and without a
// prefix of their own they go where the fuzzer was started.
void AnchorArtifactPaths(int* argc, char*** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> arguments;
    const char* const options[] = {"-artifact_prefix=", "-exact_artifact_path="};
    int prefixGiven = 0;
    texts.assign(*argv, *argv + *argc);
    for (std::string& text : texts) {
        for (const char* option : options) {
            const size_t length = std::strlen(option);
            if (text.compare(0, length, option) != 0) continue;
            prefixGiven = 1;
            if (text.size() > length && text[length] != '/') text.insert(length, Fuzz().startFolder + "/");
        }
    }
    if (!prefixGiven) texts.push_back(std::string(options[0]) + Fuzz().startFolder + "/");
    arguments.clear();
    for (std::string& text : texts) arguments.push_back(&text[0]);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = arguments.data();
}

void ExpectScanStopped() {
    if (Fuzz().scanStops > 0) return;
    std::fprintf(stderr, "kob-fuzz: no run stopped a search with Escape between two of its blocks\n");
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

void CountScanStopped() {
    Fuzz().scanStops++;
}

void KnownFault(const char* name) {
    Harness& h = Fuzz();
    if (h.known.find(std::string(",") + name + ",") == std::string::npos || TheModel().unchecked) return;
    TheModel().unchecked = 1;
    h.passedOver++;
}

void Fail(const char* format, ...) {
    Harness& h = Fuzz();
    ReleaseConfinement();
    if (chdir(h.startFolder.c_str()) != 0) std::perror("kob-fuzz: chdir");
    std::fprintf(stderr, "\n==kob-fuzz== FINDING (at %ld) after event %ld: ", static_cast<long>(time(nullptr)),
                 StepNumber());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n%s\n", ModelSummary().c_str());
    if (h.run != nullptr) {
        std::fprintf(stderr, "The events up to the finding, of %ld:\n", DeliveredCount());
        Explain(*h.run, DeliveredCount());
    }
    Headless().dumpFile = stderr;
    HeadlessPrintDump("the grid at the finding");
    std::fflush(stderr);
    std::abort();
}

}  // namespace kobfuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using kobfuzz::Fuzz;
    // Opened here once, so that every run, the first included, starts on
    // the grid its input asks for.
    device_open();
    Headless().finalDumpOff = 1;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) kobfuzz::Stop("cannot read", "the current folder");
    Fuzz().startFolder = here;
    const char* seeds = std::getenv("KOB_FUZZ_SEEDS");
    const char* corpus = std::getenv("KOB_FUZZ_CORPUS");
    if (seeds != nullptr && corpus != nullptr) std::exit(kobfuzz::WriteSeeds(seeds, corpus));
    Fuzz().explain = std::getenv("KOB_FUZZ_EXPLAIN") != nullptr;
    const char* known = std::getenv("KOB_FUZZ_KNOWN");
    if (known != nullptr && *known != 0) {
        Fuzz().known = std::string(",") + known + ",";
        std::atexit(kobfuzz::ReportPassedOver);
    }
    if (std::getenv("KOB_FUZZ_EXPECT_SCAN_STOP") != nullptr) std::atexit(kobfuzz::ExpectScanStopped);
    kobfuzz::AnchorArtifactPaths(argc, argv);
    kobfuzz::MakeFolders();
    kobfuzz::CheckConfinement();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kobfuzz::FuzzRun run = kobfuzz::DecodeRun(data, size);
    kobfuzz::RunOnce(run);
    return 0;
}
