// kob: the one header every editor source file includes. It declares the
// classes, their inline accessors and the constants shared by the whole
// editor. Platform devices do not include it (see device/device.h).
#ifndef KOB_H
#define KOB_H

#include <cstddef>
#include <cstdint>

// File addresses and counts are 32-bit unsigned; signed transfer sizes are
// 32-bit signed. Memory block sizes (strings, scratch lines) are size_t.
typedef uint32_t kaddr_t;
typedef int32_t ksize_t;

#define BOX_HORZ '-'
#define BOX_VERT '|'
#define BOX_CORN '+'
#define VERSION 0.1f

const size_t NEEDMEMORY_CHUNK = 0x2000;

// The largest address a file can have: files of 4 GiB or more are shown up to
// (not including) this address.
const kaddr_t KOB_MAX_FILESIZE = 0xFFFFFFFFu;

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
    KEY_BACKSPACE = 1008
};

enum DISPLAY_MODUS { DM_NORMAL = 0, DM_INVERSE = 1, DM_BRIGHT = 2 };

enum { CMD_UNKNOWN = 0, CMD_QUIT = 1, CMD_HELP = 2, CMD_LS = 3, CMD_WRITE = 4, CMD_READ = 5, CMD_GOTO = 6 };

// ---------------------------------------------------------------- globals
extern int SW_READ_ONLY;    // -r given: the file is opened for reading only
extern int SW_SCREENREADY;  // the first screen has been drawn
extern int SW_DISKREAD;     // a navigation read is under way ("R")
extern int SW_GOTFOCUS;     // the window has the keyboard focus
extern kaddr_t lGoto;       // address parsed from a jump command
extern int nGotoPct;        // percentage parsed from a jump command
extern int win_kbd;         // key code posted by the event handler
extern const char* szMainWndClass;
extern const char* logfile;
extern const char* asc[256];
extern char Pwd[1024];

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
void atoh(char byte, char* out3);
const char* AsciiXlat(unsigned char byte);
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ------------------------------------------------------ directory list
struct DIRFILE {
    char szName[1024];
    int bDirectory;
};

class ioDIR {
public:
    ioDIR();
    ~ioDIR();
    ioDIR(const ioDIR&) = delete;
    ioDIR& operator=(const ioDIR&) = delete;

    void Reset();
    // Returns 0 when memory ran out; the list then holds what it held before.
    int AddElement(DIRFILE entry);
    DIRFILE* ElementAt(size_t index);
    size_t CountElements() const { return lCount; }

    void AddSelectedItem(size_t n);
    void SubSelectedItem(size_t n);
    void SetSelectedItem(size_t index);
    size_t GetSelectedItem() const { return lSelectedItem; }
    void AddTopItem(size_t n);
    void SubTopItem(size_t n);
    void SetTopItem(size_t index);
    size_t GetTopItem() const { return lTopItem; }

    size_t GetFirstFile();
    void Sort(size_t, size_t, int flag);
    void QuickSort(size_t first, size_t last, int position);

private:
    size_t lCount;
    DIRFILE** pItems;
    size_t lSelectedItem;
    size_t lTopItem;

public:
    CStr strCommand;    // text typed on the file-list screen
    char szPath[1024];  // folder listed last
    int nLastKey;       // movement key handed to the next drawing
};

// ------------------------------------------------- platform: files, keys
class ioLowLevel : public CObject {
public:
    void* ioOpenFile(const char* path, int unused);
    int ioCloseFile(void* handle);
    int ioIsEofFile(void* handle);
    ksize_t ioReadFile(void* handle, char* data, ksize_t amount);
    ksize_t ioWriteFile(void* handle, const char* data, ksize_t amount);
    void ioFlushFile(void* handle);
    int ioSeekFile(void* handle, kaddr_t position);
    kaddr_t ioFileSize(void* handle);
    // A read at a position that leaves the file position and every object's
    // state alone, so that it may run on any thread; *error is 0 or errno.
    static ksize_t ioReadFileAt(void* handle, kaddr_t position, char* data, ksize_t amount, int* error);
    static char ioGetFileSeparatorChar();
    static int ioListDirectory(ioDIR* list, const char* path, const char* mask);

    // Defined with the grid (uiLowLevel.cpp): they drive the event handler.
    int GetKey();
    int DoEvents();
};

class CUserInput : public ioLowLevel {
public:
    int GetInput();
};

// ------------------------------------------------------ file window
class CBuffer : public ioLowLevel {
public:
    CBuffer(const char* path, int unused);
    explicit CBuffer(CBuffer* source);
    ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    ksize_t ReadFrom(kaddr_t address, ksize_t size);
    // The search's read: size bytes from address into a block of the
    // caller's, leaving the window alone (ioReadFileAt).
    ksize_t ReadAt(kaddr_t address, char* into, ksize_t size, int* error) const {
        return ioReadFileAt(hFile, address, into, size, error);
    }
    ksize_t WriteFile(kaddr_t address, const char* data, ksize_t amount);

    int IsReadOnly() const { return bReadOnly; }
    void SetReadOnly(int on) { bReadOnly = on; }
    kaddr_t GetFileSize() const { return lFileSize; }
    ksize_t GetBufferSize() const { return lBufferSize; }
    char* GetBufferTail() const { return pData + lAmountLastLoaded; }
    kaddr_t GetFileAddress() const { return lFileAddress; }
    ksize_t GetAmountLastLoaded() const { return lAmountLastLoaded; }
    char* GetBuffer() const { return pData; }
    char* GetPath();
    // The first address of the window: a convenience for the many callers
    // that need it.
    kaddr_t GetWindowStart() const { return lFileAddress - static_cast<kaddr_t>(lAmountLastLoaded); }

private:
    int ResizeBlock(ksize_t size);

    int bShared;
    CStr* pPath;
    char* pData;
    int bReadOnly;
    int bEof;
    ksize_t lAmountLastLoaded;
    ksize_t lBufferSize;
    kaddr_t lFileAddress;
    kaddr_t lFileSize;
    void* hFile;
};

// ------------------------------------------------------- text grid
class uiLowLevel : public CObject {
public:
    uiLowLevel();
    ~uiLowLevel();
    void InitScreen();
    void commit();
    void clrscr();
    void clrln();
    int GetMaxX();
    int GetMaxY();
    void cursor_on(int flag);
    void gotoxy(int x, int y);
    void setDisplayModus(DISPLAY_MODUS mode);
    DISPLAY_MODUS getDisplayModus() const { return nDisplayModus; }
    void printchar(char c);
    void print(const char* text);
    void printxy(int x, int y, const char* text);
    void printcharxy(int x, int y, char c);
    char GetDisplayChar(char c);

private:
    void drawRun(int x, int y, const char* bytes, int count);

    DISPLAY_MODUS nDisplayModus;
    int nPosX;  // output position, which is also where the caret stands
    int nPosY;
};

// ------------------------------------------------------- screens
class CScreen : public uiLowLevel {
public:
    // hex dump geometry and rendering
    int GetHexDumpLineSize();
    int GetHexDumpScreenSize();
    int GetMaxHexDump();
    int GetMinAsciiDump();
    int HexDump(const char* data, const char* end, int flag);

    // line writers
    void clrprintxy(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void center(int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void right(int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void linexy(int x, int y, int count);
    void ShowError(unsigned int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void DrawCommandLine(const char* message, int flag);

    // fixed screens
    void DrawUnknownScreen(SCREENID id);
    void DrawIntro();
    void DrawHelp();
    void DrawCommandlineHelp();

    // screens of the search and the file list
    void DrawSearch(CStr* pattern, int kind);
    void DrawLS(ioDIR* list);

private:
    // file-list drawing steps (CScreenFileList.cpp)
    void ApplyListKey(ioDIR* list, int rows, int columns);
    void KeepSelectionInView(ioDIR* list, int rows, int columns);
    int DrawListEntries(ioDIR* list, int rows, int columns, int columnWidth, const char** selected);
    void DrawListFooter(ioDIR* list, int lastRow, const char* selected);
    void PrintBlanks(int count);
    void PrintClipped(int x, int y, const char* text);
};

// ------------------------------------------------------- the editor
class CHexEd : public CObject {
public:
    CHexEd();
    ~CHexEd();
    CHexEd(const CHexEd&) = delete;
    CHexEd& operator=(const CHexEd&) = delete;

    int main(int argc, char** argv);
    int LoadFile(const char* path);
    void SetQuit();
    void SetFocus(int focus);

    // screen dispatcher and status line
    void DrawScreen(SCREENID id);
    void DrawFooter();

    // cursor model and navigation
    int GetBufferIndexXY(int x, int y);
    void SetCursor(int x, int y);
    void MoveTop(int key);

    // overwrite editing
    void save();
    void HighLight(int on, int x, int y);

    // colon commands
    int doInput(CStr* text);
    int parseCommand(char* text);
    void dohelp();

    // search
    int dosearchinput();
    int search(int forward);

    // file list
    void dolistfiles();

private:
    // key loop (CHexEd.cpp)
    int HasFile() const { return pBuffer != nullptr; }
    void RunCommandLine();
    void HandleNormalKey(int key);

    // navigation (CHexEdNavigate.cpp). Move: when key is a movement key of
    // the current mode and a non-empty file is shown on the hex dump, writes
    // the pending byte, moves (or refuses) and returns 1; otherwise 0.
    int Move(int key);
    int IsMovementKey(int key) const;
    void MoveHome();
    int MoveRight(int x, int y);
    int MoveLeft(int x, int y);
    void MovePageDown(int x, int y);
    int MovePageUp(int x, int y);
    int MoveDown(int x, int y);
    int MoveUp(int x, int y);
    int IsPastEnd(int x, int y);
    void MoveCursorTo(int x, int y);
    void LastByteCell(int textPart, int* x, int* y);
    // The window read of every move and of the jump: the reading mark on the
    // status line, one read, and lTop taken from the window the buffer holds.
    void ReadWindow(kaddr_t from, ksize_t size);

    // overwrite editing (CHexEdEdit.cpp)
    void EnterOverwrite();
    void LeaveOverwrite();
    void TypeValue(int key);

    // colon commands (CHexEdCommand.cpp). RunCommandLine: the key loop's
    // MODE_COLON step, from the ':' to the reset to the hex dump.
    const char* ExecuteCommand(int code);
    const char* Jump();

    // screen dispatcher (CHexEdScreen.cpp)
    void DrawHexDumpScreen();
    void RefitWindow();

    // search (CHexEdSearch.cpp): '/', 'n' and 'p' of the key loop in
    // MODE_NORMAL; returns 1 when the loop must go on with its next pass.
    int SearchKey(int key);

    // file list (CHexEdFileList.cpp). OpenSelected and ChangeFolder carry
    // out Enter; each returns what the screen does next (LS_* there).
    void ListFolder(CStr* folder);
    int OpenSelected(CStr* folder);
    int ChangeFolder(CStr* folder);

public:
    // The editor's state, in the documented order. Public so that the
    // screen composers and the tests can read it.
    CStr* pCmdLine;
    CStr* pSearch;
    CBuffer* pBuffer;
    CScreen* pScreen;
    CUserInput* pInput;
    SCREENID nScreen;
    int nMode;
    int bQuit;
    int nSearchType;
    int nCursorX;
    int nCursorY;
    kaddr_t lTop;
    kaddr_t lCursor;
    char szEdit[4];
    ioDIR* pDir;
};

extern CHexEd kob;

#endif
