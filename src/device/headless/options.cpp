// The headless device's own command-line options, which come before the
// editor's. The first argument that is not one of them (or the argument
// after "--") is where the editor's arguments begin.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/option_words.h"
#include "headless.h"
#include "journalPlace.h"
#include "syscalls/faults.h"

namespace {

// Turns the leading command-line arguments into the state the device runs from. device_options
// hands TakeHeadlessOption to TakeDeviceOptions, and an option takes effect as soon as it is
// recognised: script text becomes actions behind those already held in Headless(), a size makes
// the grid, and flags and the dump file are stored there. All this comes before device_open, which
// keeps a grid that --size has already made. A bad value ends the program through Fail, so no
// error is passed back to the editor.
const char HELP_TEXT[] =
    "usage: kob-headless [device options] [--] [kob options] [file]\n"
    "\n"
    "Runs the editor on an in-memory grid, feeds it the events of a key script\n"
    "and prints what the grid shows. The exit status is the editor's.\n"
    "\n"
    "device options (before the editor's arguments):\n"
    "  --size WxH          grid of W columns and H rows (default 80x25; 0 allowed)\n"
    "  --keys SCRIPT       the key script, given inline\n"
    "  --script FILE       the key script, read from FILE; line breaks in the file\n"
    "                      are ignored (type Enter as <Enter>)\n"
    "  --dump-each         also dump after every event (see below)\n"
    "  --dump-flushes      also dump after every flush, labelled \"flush N\": each\n"
    "                      step the user would see, e.g. a progress line\n"
    "  --dump-file FILE    write the dumps to FILE instead of standard output\n"
    "  --journal-folder DIR  keep the journal of writes in DIR/journal instead\n"
    "                      of the log's folder\n"
    "  --fail CALL:N:WHAT  the n-th call of that kind (from 1) fails: CALL is\n"
    "                      open, close, read, write, seek, tell, flush, stat,\n"
    "                      hole or map on the edited file (hole: the search's\n"
    "                      question where the data and the holes are: failed,\n"
    "                      the file is read whole; map: the mapping of a window\n"
    "                      the search makes without helper threads: failed, the\n"
    "                      block is read), fcntl, ioctl or access on it, or opendir,\n"
    "                      readdir, fstatat, chdir or getcwd of the file list\n"
    "                      and the working folder; WHAT an errno name (EIO,\n"
    "                      ENOSPC, EFBIG, EROFS, EINTR, ...) or number, or\n"
    "                      \"short\": a read or write moves half the bytes asked\n"
    "                      for (none of one); \"end\": the program is killed\n"
    "                      instead of making the call, as by a crash. CALL may\n"
    "                      also be a call of the journal of writes:\n"
    "                      journal-open, journal-lock, journal-read,\n"
    "                      journal-write, journal-flush, journal-rename, or\n"
    "                      old-value (the read of the bytes a store replaces).\n"
    "                      May be given several times\n"
    "  --device-help, --help-device\n"
    "                      show this text and exit (-h and --help are the editor's)\n"
    "  --                  end of the device options\n"
    "Several --keys and --script options are joined in the order given.\n"
    "\n"
    "script syntax:\n"
    "  any byte other than '<' is typed as that character, 1 to 255 (in --keys a\n"
    "  line break is typed too: LF is Enter to the editor)\n"
    "  <Enter>   character 13            <LF>     character 10\n"
    "  <Esc>     character 27            <Tab>    character 9\n"
    "  <lt>      the character '<'       <xHH>    the character with hex code HH\n"
    "  <BS>      Backspace key press (the editor reads 1008, then 8)\n"
    "  <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Home> <End>   key presses\n"
    "  <Del> <Ins> <F1>   key presses the editor does not use (yield nothing)\n"
    "  <NAME*N>  any key or character token above, N times (e.g. <PgDn*1000>, <x41*3>)\n"
    "  <resize WxH>  the grid takes the new size and is erased (every cell a blank\n"
    "            in mode 0, as a window's background), then a paint event\n"
    "  <paint>   paint event             <close>  the window is destroyed\n"
    "  <focus-out> <focus-in>   the window loses or gains the keyboard focus\n"
    "  <dump>    print a dump when the editor next waits for a key (no event)\n"
    "  <outside-write ADDRESS HEX PATH>  when the editor next waits for a key,\n"
    "            another program writes the bytes HEX (up to 16, e.g. 1122) at\n"
    "            the decimal ADDRESS of the file PATH (no event)\n"
    "  <scan-Esc>  Escape typed while a search scans: the first wait or poll\n"
    "            takes it, so it stops a running search\n"
    "Token names are not case-sensitive. A non-blocking poll (the search lets\n"
    "events through while it scans) delivers only paint, resize, focus and close\n"
    "events; keys, characters, <dump> and <outside-write> wait for the next\n"
    "blocking wait. When the script runs out, or after <close>, every wait\n"
    "reports the window destroyed; the rest of the script is not used.\n"
    "\n"
    "dump format (what the last flush showed):\n"
    "  LABEL                            event N TOKEN | dump N | flush N | final\n"
    "  screen WxH caret X,Y visible V draws D\n"
    "  text R |W cells|                 one per row R, 0 to H-1\n"
    "  mode R |W digits|                0 normal, 1 inverse, 2 bright\n"
    "  end\n"
    "A cell byte from 0x20 to 0x7E other than '\\' is written as itself, any\n"
    "other byte as \\xHH. D counts the drawing calls so far. The final dump is\n"
    "printed at exit. With --dump-each, \"event 0 start\" shows the grid when the\n"
    "editor first asks for an event, and \"event N TOKEN\" the grid when it next\n"
    "asks after event N (\"<end>\" is the end of the script). \"dump N\" is a\n"
    "<dump> token seen after N events.\n";

// The message is a format, checked against its arguments like printf's.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program with status 2 after one line on standard error. It does not return, so callers
// go straight on after a failed check with no return of their own.
void Fail(const char* format, ...) {
    std::fprintf(stderr, "kob-headless: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, " (see --device-help)\n");
    // Must be set before std::exit, which runs the atexit handlers: FinalDump, once registered,
    // prints the grid unless this flag is set.
    Headless().finalDumpOff = 1;
    std::exit(2);
}

// Appends one piece of script to the actions. The error buffer is filled only when the parse
// fails, and is read only then. A token must be complete within one piece, since each text is
// parsed by itself.
void AddScript(const char* text, int skipLineBreaks) {
    char error[160];
    if (!HeadlessParseScript(text, skipLineBreaks, error, sizeof error)) Fail("bad key script: %s", error);
}

// Reads the whole file into one growing buffer, ends it with a zero and parses it as a single
// text, so a token may lie across two reads.
void AddScriptFile(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) Fail("cannot read the script file %s", path);
    size_t capacity = 4096;
    size_t length = 0;
    char* text = static_cast<char*>(std::malloc(capacity));
    size_t got = 0;
    // One byte is always kept back for the closing zero. With 4096 bytes the first read asks for
    // 4095; if it gets them, the buffer doubles to 8192 and the next read asks for 8192 - 4095 - 1
    // = 4096. Growing as soon as the room is used up keeps the request above zero, so a result of
    // 0 does not come from a full buffer.
    while (text && (got = std::fread(text + length, 1, capacity - length - 1, file)) > 0) {
        length += got;
        if (capacity - length - 1 == 0) {
            capacity *= 2;
            char* grown = static_cast<char*>(std::realloc(text, capacity));
            // realloc leaves the old block alone when it fails, so it is freed here; text then
            // becomes null, which ends the loop and is reported after the file is closed.
            if (!grown) std::free(text);
            text = grown;
        }
    }
    std::fclose(file);
    if (!text) Fail("out of memory reading %s", path);
    text[length] = 0;
    // The 1 skips line breaks between tokens, so a script file can be laid out in lines. Text from
    // --keys is parsed with 0, and there a line break is a typed character.
    AddScript(text, 1);
    // The buffer can go: the actions hold their own copies of labels and of the paths of outside
    // writes, and no pointer into the text.
    std::free(text);
}

// Makes the grid at once instead of storing the size for later. When the option is given twice,
// the second size replaces the first.
void SetSize(const char* text) {
    int columns = 0;
    int rows = 0;
    if (!HeadlessParseSize(text, &columns, &rows)) Fail("bad size %s (want WxH, e.g. 80x25)", text);
    if (!HeadlessResize(columns, rows)) Fail("out of memory for a grid of %s", text);
}

// Hands the fault's text to FaultsPlan while the options are read, so a plan it rejects stops the
// program before the editor starts.
void PlanFault(const char* text) {
    char error[160];
    if (!FaultsPlan(text, error, sizeof error)) Fail("bad fault: %s", error);
}

// Sends the dumps to a file, which is created or emptied here even if no dump follows. Headless()
// owns the stream from then on, and DumpStream picks it over standard output.
void SetDumpFile(const char* path) {
    FILE* file = std::fopen(path, "w");
    if (!file) Fail("cannot write the dump file %s", path);
    HeadlessState& s = Headless();
    // A second --dump-file replaces the first. The old stream is closed only once the new one is
    // open, so dumpFile does not point to a closed stream.
    if (s.dumpFile) std::fclose(s.dumpFile);
    s.dumpFile = file;
}

// Gets the value of an option that must have one. The result is not null, because Fail ends the
// program otherwise, so callers pass it on unchecked.
const char* ValueOf(const char* option, int argc, char** argv, int* i) {
    const char* value = OptionValue(option, argc, argv, i);
    if (!value) Fail("%s needs a value", option);
    return value;
}

// Tries one argument against the device's options and carries it out. Returns 1 when it was one of
// them and 0 when it was not, which marks where the editor's arguments begin. The last argument of
// OptionMatches is 1 for the options that take a value and 0 for plain flags; a new option has to
// keep the two in step with its use of ValueOf.
int TakeHeadlessOption(const char* arg, int argc, char** argv, int* i) {
    if (OptionMatches(arg, "--size", 1)) {
        SetSize(ValueOf("--size", argc, argv, i));
    } else if (OptionMatches(arg, "--keys", 1)) {
        AddScript(ValueOf("--keys", argc, argv, i), 0);
    } else if (OptionMatches(arg, "--script", 1)) {
        AddScriptFile(ValueOf("--script", argc, argv, i));
    } else if (OptionMatches(arg, "--dump-each", 0)) {
        Headless().dumpEach = 1;
    } else if (OptionMatches(arg, "--dump-flushes", 0)) {
        Headless().dumpFlushes = 1;
    } else if (OptionMatches(arg, "--fail", 1)) {
        PlanFault(ValueOf("--fail", argc, argv, i));
    } else if (OptionMatches(arg, "--journal-folder", 1)) {
        JournalSetFolder(ValueOf("--journal-folder", argc, argv, i));
    } else if (OptionMatches(arg, "--dump-file", 1)) {
        SetDumpFile(ValueOf("--dump-file", argc, argv, i));
    } else if (IsDeviceHelp(arg)) {
        std::fputs(HELP_TEXT, stdout);
        // Help was all that was asked for, so the exit prints no grid after it. Options before
        // this one have already taken effect: a bad --size in front of it fails with status 2
        // instead.
        Headless().finalDumpOff = 1;
        std::exit(0);
    } else {
        return 0;
    }
    return 1;
}

}  // namespace

// Called before the editor reads its own arguments. The count returned tells the editor how many
// to pass over after argv[0].
int device_options(int argc, char** argv) {
    return TakeDeviceOptions(argc, argv, TakeHeadlessOption);
}
