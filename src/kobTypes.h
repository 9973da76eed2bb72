// The editor's common part: address and size types, key codes, screens
// and modes, the switches shared between its parts, CObject and CStr, the
// conversions, the log and the command line.
#ifndef KOB_TYPES_H
#define KOB_TYPES_H

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// File addresses, file sizes and counts of file bytes are 64-bit unsigned,
// so a file or block device of any size is shown whole; sizes of what sits in
// memory (a screenful, a block, a pattern, a transfer) are 32-bit signed.
// Memory block sizes (strings, scratch lines) are size_t. Each is formatted
// with its own conversion.
typedef uint64_t kaddr_t;
typedef int32_t ksize_t;
#define PRI_KADDR PRIu64
#define PRI_KADDR_HEX PRIX64  // an address in hexadecimal, upper-case digits
#define PRI_KSIZE PRId32

#define BOX_HORZ '-'
#define BOX_VERT '|'
#define BOX_CORN '+'
// The version is CMake's project version, handed over as KOB_VERSION.
#define VERSION KOB_VERSION

const size_t NEEDMEMORY_CHUNK = 0x2000;

enum SCREENID {
    SCREEN_CURRENT = 0,
    SCREEN_COMMANDLINE = 1,
    SCREEN_INTRO = 2,
    SCREEN_HEXDUMP = 3,
    SCREEN_LS = 4,
    SCREEN_SEARCH = 5,
    SCREEN_HELP = 6,
    SCREEN_CMDLINEHELP = 7
};

enum { MODE_NORMAL = 0, MODE_OVERWRITE = 1, MODE_COLON = 2 };

enum KEYID {
    KEY_ENTER = 10,
    KEY_ESCAPE = 1000,
    KEY_PAGEUP = 1001,
    KEY_PAGEDOWN = 1002,
    KEY_UP = 1003,
    KEY_DOWN = 1004,
    KEY_LEFT = 1005,
    KEY_RIGHT = 1006,
    KEY_HOME = 1007,
    KEY_BACKSPACE = 1008,
    KEY_END = 1009
};

// Ctrl-Z, a typed character like any other, which suspends the terminal
// program wherever it means nothing else (uiLowLevel::suspend).
const int KEY_CTRL_Z = 26;
// Ctrl-U, which empties the search pattern.
const int KEY_CTRL_U = 21;

enum DISPLAY_MODUS { DM_NORMAL = 0, DM_INVERSE = 1, DM_BRIGHT = 2 };

enum {
    CMD_UNKNOWN = 0,
    CMD_QUIT = 1,
    CMD_HELP = 2,
    CMD_LS = 3,
    CMD_WRITE = 4,
    CMD_READ = 5,
    CMD_GOTO = 6,
    // A jump whose number does not fit its variable: refused rather than
    // taken modulo the variable's range.
    CMD_GOTO_PAST_END = 7,
    // The inspector shown or hidden.
    CMD_INSPECTOR = 8,
};

// ---------------------------------------------------------------- globals
extern int SW_READ_ONLY;     // -r given: the file is opened for reading only
extern int SW_SCREENREADY;   // the first screen has been drawn
extern int SW_DISKREAD;      // a navigation read is under way ("R")
extern int SW_GOTFOCUS;      // the window has the keyboard focus
extern int win_kbd;          // key code posted by the event handler
extern const char* logfile;  // null: DefaultLogPath()
extern const char* asc[256];

// ---------------------------------------------------------------- CObject
class CObject {
public:
    CObject() : nError(0) {}
    int err() const { return nError; }
    void noerr() { nError = 0; }
    void seterr(int code) { nError = code; }

private:
    int nError;
};

// ------------------------------------------------- strings and memory
int needmemory(char** block, size_t* size, size_t wanted);
void freememory(void* block);

class CStr {
public:
    explicit CStr(size_t size = 0);
    ~CStr();
    CStr(const CStr&) = delete;
    CStr& operator=(const CStr&) = delete;

    void clear();
    char* get();
    char get(size_t i);
    size_t getsize() const { return lLen; }
    void setat(size_t i, char c);
    int append(const char* s);
    int append(char c);
    void del();
    int startsWith(const char* prefix);

private:
    char* pStr;
    size_t lAlloc;
    size_t lLen;
};

// ------------------------------------------- conversions, names and log
int32_t htoi(char* text);
int IsHexDigit(int key);
void atoh(char byte, char* out3);
const char* AsciiXlat(unsigned char byte);
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The log's place when the build names no folder (logPlace.cpp):
// HOME/.local/state/kob/kob.log, its folders made (0700) as needed; 0 when
// home is no absolute path or a folder cannot be made.
int LogPathUnder(const char* home, char* path, size_t room);
// The same under the user's home from the password database, worked out on
// the first call; null when there is none.
const char* DefaultLogPath();

// ------------------------------------------------------ command line
// What the command line asks for (commandLine.cpp); a bad one has been told
// on standard error already.
enum { RUN_EDITOR, RUN_USAGE, RUN_VERSION, RUN_BAD_COMMAND_LINE, RUN_JOURNAL };
int ReadCommandLine(int argc, char** argv, const char** file, const char** second);
// The usage screen's text, as a command prints it (CScreenTexts.cpp).
void PrintCommandlineHelp(std::FILE* out);

#endif
