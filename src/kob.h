// kob: the one header every editor source file includes. It declares the
// classes, their inline accessors and the constants shared by the whole
// editor. Platform devices do not include it (see device/device.h).
#ifndef KOB_H
#define KOB_H

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cinttypes>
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
    KEY_BACKSPACE = 1008
};

// Ctrl-Z, a typed character like any other, which suspends the terminal
// program wherever it means nothing else (uiLowLevel::suspend).
const int KEY_CTRL_Z = 26;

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
};

// ---------------------------------------------------------------- globals
extern int SW_READ_ONLY;    // -r given: the file is opened for reading only
extern int SW_SCREENREADY;  // the first screen has been drawn
extern int SW_DISKREAD;     // a navigation read is under way ("R")
extern int SW_GOTFOCUS;     // the window has the keyboard focus
extern kaddr_t lGoto;       // address parsed from a jump command
extern int nGotoPct;        // percentage parsed from a jump command
extern int win_kbd;         // key code posted by the event handler
extern const char* szMainWndClass;
extern const char* logfile;  // null: DefaultLogPath()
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
enum { RUN_EDITOR, RUN_USAGE, RUN_VERSION, RUN_BAD_COMMAND_LINE };
int ReadCommandLine(int argc, char** argv, const char** file);
// The usage screen's text, as a command prints it (CScreenTexts.cpp).
void PrintCommandlineHelp(std::FILE* out);

// ------------------------------------------------------ directory list
// The list keeps names shorter than this; a longer one is not listed.
const size_t DIRFILE_NAME_SIZE = 1024;

// One entry of the list. AddElement copies the name into the list's own
// store, where the names lie end to end, so that an entry costs its name's
// bytes and a few more.
struct DIRFILE {
    const char* szName;
    int bDirectory;
};

struct DIRNAMES;  // one block of the name store (ioDIR.cpp)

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
    // Sorts the entries after the leading "." and ".." by their whole names,
    // capitals folded; keepOrder leaves the list in the order it was read.
    void Sort(size_t, size_t, int keepOrder);

private:
    // A copy of the first length bytes of name, with a terminator, in the
    // name store; null when memory ran out.
    const char* StoreName(const char* name, size_t length);

    size_t lCount;
    size_t lCapacity;  // entries pItems has room for
    DIRFILE* pItems;
    DIRNAMES* pNames;  // the block names are added to; it links to the earlier ones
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
    // Opens for reading only: a file kob shows is opened for writing only
    // while writing is on (ioOpenForWriting).
    void* ioOpenFile(const char* path);
    // Opens the file shown through handle `shown` for reading and writing, by
    // its name; ESTALE when the name now leads to another file.
    void* ioOpenForWriting(void* shown, const char* path);
    // 0 when writing the open file could work; otherwise why not: EACCES,
    // EPERM or EROFS (write-protected), ETXTBSY (a running program).
    int ioWriteBlocker(void* handle, const char* path);
    int ioCloseFile(void* handle);
    int ioIsEofFile(void* handle);
    ksize_t ioReadFile(void* handle, char* data, ksize_t amount);
    // Writes at the file position of handle, which must be open for writing,
    // only while path still names that file and only inside its present size.
    ksize_t ioWriteFile(void* handle, const char* path, const char* data, ksize_t amount);
    void ioFlushFile(void* handle);
    int ioSeekFile(void* handle, kaddr_t position);
    kaddr_t ioFileSize(void* handle);
    // A read at a position that leaves the file position and every object's
    // state alone, so that it may run on any thread; *error is 0 or errno.
    static ksize_t ioReadFileAt(void* handle, kaddr_t position, char* data, ksize_t amount, int* error);
    // Where the file keeps data (ioFileLayout.cpp): 1 with *found the first
    // offset at or after from that holds data (hole 0) or lies in a hole
    // (hole 1; the end of the file counts as one); 0 when there is none; -1
    // with *error when the file system cannot tell. It moves the file
    // position: only the thread that reads with it may ask.
    static int ioFindData(void* handle, kaddr_t from, int hole, kaddr_t* found, int* error);
    // Has the system start reading a range into its cache; any thread.
    static void ioReadAhead(void* handle, kaddr_t from, kaddr_t size);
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
    // The search's questions about the file's holes (ioFindData).
    int FindData(kaddr_t from, int hole, kaddr_t* found, int* error) const {
        return ioFindData(hFile, from, hole, found, error);
    }
    void ReadAhead(kaddr_t from, kaddr_t size) const { ioReadAhead(hFile, from, size); }
    ksize_t WriteFile(kaddr_t address, const char* data, ksize_t amount);

    int IsReadOnly() const { return bReadOnly; }
    // Switching writing on opens the file for writing, by its name, and
    // switching it off closes that again. Returns 0, or the errno of an open
    // that failed: writing then stays off. err() is left as it was.
    int SetReadOnly(int on);
    // Writing could not work when the file was opened (permissions, a
    // read-only mount or device, a running program): it cannot be switched on.
    int IsWriteProtected() const { return nWriteBlocker != 0; }
    int IsRunningProgram() const { return nWriteBlocker == ETXTBSY; }
    int IsOpen() const { return hFile != nullptr; }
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
    int LookFindsTheEnd(int* lookError);

    int bShared;
    CStr* pPath;          // the name as given, which the screens show
    CStr* pAbsolutePath;  // the name made absolute at open (a ':cd' changes the folder)
    char* pData;
    int bReadOnly;
    int nWriteBlocker;  // why writing could not work, from the look at open (0: it could)
    int bEof;
    ksize_t lAmountLastLoaded;
    ksize_t lBufferSize;
    kaddr_t lFileAddress;
    kaddr_t lFileSize;
    void* hFile;   // open for reading, all the time the buffer lives
    void* hWrite;  // open for writing, while writing is on
};

// ------------------------------------------------------- text grid
class uiLowLevel : public CObject {
public:
    uiLowLevel();
    ~uiLowLevel();
    void InitScreen();
    // Whether -h draws the usage screen or the usage is printed instead.
    int UsageGoesOnScreen();
    void commit();
    void clrscr();
    void clrln();
    int GetMaxX();
    int GetMaxY();
    void cursor_on(int flag);
    void suspend();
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

// ------------------------------------------------------- dump layout
// Where each byte of the hex dump stands on a grid of a given size. Every
// rule that maps a byte of the window to a cell, or a cell to a byte, lives
// here, so the navigation, the editing, the jump, the search and the drawing
// can never disagree about it. Byte k of a row has its hex cell (the first of
// its two digits) at column 1 + 3k and its text cell at TextStart() + k; the
// dump rows are 0 to rows - 2, the last row is the status line.
class CDumpLayout {
public:
    CDumpLayout(int columns, int rows);

    int GetColumns() const { return nColumns; }
    int GetRows() const { return nRows; }
    int GetLineSize() const { return nLineSize; }      // bytes per row
    int GetScreenSize() const { return nScreenSize; }  // bytes per screenful
    int GetDumpRows() const { return nDumpRows; }
    int GetHexEnd() const { return 3 * nLineSize + 1; }
    int GetTextStart() const { return nColumns - nLineSize - 1; }

    int HexColumn(int k) const { return 1 + 3 * k; }
    int TextColumn(int k) const { return GetTextStart() + k; }
    int IsTextColumn(int x) const { return x >= GetTextStart(); }
    // The window index of the first byte on the row of a window index.
    ksize_t RowStart(ksize_t index) const { return nLineSize > 0 ? index - index % nLineSize : index; }
    // The window index of the byte at a cell; either digit of a hex cell
    // gives its byte.
    int IndexAt(int x, int y) const;
    // The cell of a window index in the hex part (textPart 0) or the text
    // part. Without bytes per row every index keeps to the first cell of its
    // part, on the row of its distance.
    void CellOf(int64_t index, int textPart, int* x, int* y) const;
    // The column of the same byte in the other part.
    int TwinColumn(int x) const;

private:
    int nColumns;
    int nRows;
    int nLineSize;
    int nDumpRows;
    int nScreenSize;
};

// ------------------------------------------------------- screens
class CScreen : public uiLowLevel {
public:
    // hex dump geometry (the layout of the grid's current size) and rows
    CDumpLayout GetDumpLayout();
    int GetHexDumpLineSize();
    int GetHexDumpScreenSize();
    int GetMaxHexDump();
    int GetMinAsciiDump();
    // Draws the bytes as dump rows from the top; with fillEmptyRows the rows
    // below them show "~". Returns the last row that holds bytes.
    int HexDump(const char* data, const char* end, int fillEmptyRows);

    // line writers
    void clrprintxy(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void center(int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void right(int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void linexy(int x, int y, int count);
    void ShowError(unsigned int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The bottom row: a message (inverse) or the line being typed (bright).
    void DrawCommandLine(const char* message, int asMessage);
    // Whether the bottom row shows a message or an error line, which the
    // next key replaces with the status line.
    int HoldsMessage() const { return bMessageShown; }

    // fixed screens
    void DrawUnknownScreen(SCREENID id);
    void DrawIntro();
    void DrawHelp();
    void DrawCommandlineHelp();

    // screens of the search and the file list
    void DrawSearch(CStr* pattern, int kind);
    void DrawLS(ioDIR* list);

private:
    void PrintAligned(int y, int centred, const char* format, va_list args);
    int bMessageShown = 0;

    // file-list drawing steps (CScreenFileList.cpp)
    void ApplyListKey(ioDIR* list, int rows, int columns);
    void KeepSelectionInView(ioDIR* list, int rows, int columns);
    int DrawListEntries(ioDIR* list, int rows, int columns, int columnWidth, const char** selected);
    void DrawListFooter(ioDIR* list, int lastRow, const char* selected);
    void PrintBlanks(int count);
    void PrintClipped(int x, int y, const char* text);
};

// ------------------------------------------------------- the editor
class CSearchScan;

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
    int parseCommand(const char* text);
    void dohelp();

    // search
    int dosearchinput();
    // From `start` on: the cursor moves only to a match, so that a window
    // refitted while the scan runs keeps it on its own byte.
    int search(int forward, kaddr_t start);

    // file list
    void dolistfiles();

private:
    // key loop (CHexEd.cpp)
    int HasFile() const { return pBuffer != nullptr; }
    // A buffer whose file could be opened; a failed open leaves a buffer
    // with nothing to write or to edit.
    int HasOpenFile() const { return pBuffer != nullptr && pBuffer->IsOpen(); }
    void RunCommandLine();
    void HandleNormalKey(int key);

    // navigation (CHexEdNavigate.cpp). Move: when key is a movement key of
    // the current mode and a non-empty file is shown on the hex dump, writes
    // the pending byte, moves (or refuses) and returns 1; otherwise 0.
    int Move(int key);
    int IsMovementKey(int key) const;
    // The window moved for a key (MoveTop) and the screen drawn again.
    void MoveWindow(int key);
    void MoveHome();
    // Each move steps the window index of the cursor's byte, in its part
    // of the dump (textPart 1: the text part); the layout gives the cell.
    int MoveRight(ksize_t index, int textPart);
    int MoveLeft(ksize_t index, int textPart);
    void MovePageDown(ksize_t index, int textPart);
    int MovePageUp(ksize_t index, int textPart);
    int MoveDown(ksize_t index, int textPart);
    int MoveUp(ksize_t index, int textPart);
    int IsPastEnd(ksize_t index);
    void MoveCursorTo(ksize_t index, int textPart);
    void PlaceCursor(ksize_t index, int textPart);
    // The window read of every move, the jump and a search match: the
    // reading mark on the status line, one read, and lTop taken from the
    // window the buffer holds.
    void ReadWindow(kaddr_t from, ksize_t size);
    // Brings the byte at target into view and puts the cursor on its cell in
    // the given part. A window that does not hold the target is read again
    // from `from` in the backward form, which the buffer never refuses.
    void ShowAddress(kaddr_t target, kaddr_t from, int textPart);
    int WindowHolds(kaddr_t address);

    // overwrite editing (CHexEdEdit.cpp)
    void EnterOverwrite();
    void LeaveOverwrite();
    void TypeValue(int key);
    void ShowReadError(int code);
    // The error line that stands in for the status line, if any: a failed
    // write or search until the next key, a failed window read until Escape.
    int ShowPendingError();
    // A failed write or flush: told on the bottom row until the next key,
    // with the window read again and overwrite mode left.
    void WriteFailed(int code);
    // The pending value written to its byte, and the cells of every byte
    // that the window's read after it changed drawn again (CHexEdReread.cpp).
    void WriteTypedByte();
    void DrawBytesTheReadChanged(const char* before, kaddr_t start, ksize_t amount);
    // The window index of the cursor's byte, -1 when it lies before the window.
    int CursorIndex() const;
    // ZZ and :q: the value still pending is written first, as a move would;
    // returns 0 when that write failed and the editor must stay.
    int QuitKeepingTheTypedValue();
    // ZZ in overwrite mode: what was being typed before the first Z, which
    // the second Z puts back.
    void RememberTheValueBeforeZ();
    void TakeBackTheFirstZ();

    // colon commands (CHexEdCommand.cpp). RunCommandLine: the key loop's
    // MODE_COLON step, from the ':' to the reset to the hex dump.
    const char* ExecuteCommand(int code);
    const char* Jump();

    // screen dispatcher (CHexEdScreen.cpp)
    void DrawHexDumpScreen();
    int IsLaidOutForTheGrid();
    void RefitWindow();
    kaddr_t TopHoldingTheCursor(const CDumpLayout& layout) const;
    void ShowTypedValue();
    void PlaceCursorOnItsByte();
    // The status line for a bottom row of `room` cells, into a block of the
    // status line's size.
    void ComposeStatus(char* text, size_t room);

    // search (CHexEdSearch.cpp): '/', 'n' and 'p' of the key loop in
    // MODE_NORMAL; returns 1 when the loop must go on with its next pass.
    int SearchKey(int key);
    int RunScan(CSearchScan* scan, kaddr_t fileSize);
    void ShowProgress(kaddr_t position, kaddr_t fileSize);
    void MoveToMatch(kaddr_t match, int textPart);

    // file list (CHexEdFileList.cpp). OpenSelected and ChangeFolder carry
    // out Enter; each returns what the screen does next (LS_* there).
    // ListFolder returns the listing's error code, also kept in nListError.
    // ChangeFolder puts a target it refuses into refused.
    int ListFolder(CStr* folder);
    int OpenSelected(CStr* folder);
    int ChangeFolder(CStr* folder, CStr* refused);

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

    // The value being typed belongs to one file address, whatever the grid
    // does before it is written; the byte it replaced comes back on Escape.
    kaddr_t lEditAddress;
    char cEditValue;
    char cEditOriginal;
    char szEditBeforeZ[4] = {0, 0, 0, 0};
    char cEditValueBeforeZ = 0;
    int nCursorPart;  // 1 while the cursor stands in the text part
    // The grid size the window and the cursor cell were laid out for.
    int nLaidColumns;
    int nLaidRows;
    int nWriteError;     // the code of a failed write, shown until the next key
    int nWriteOnError;   // why ':w' could not open the file for writing, shown until the next key
    int nSearchError;    // the code of a failed search read, shown until the next key
    int nListError = 0;  // why the folder listed last could not be read (0: it was)
};

extern CHexEd kob;

#endif
