// The editor: its state, and the methods of the CHexEd*.cpp files.
#ifndef KOB_CHEXED_H
#define KOB_CHEXED_H

#include "CBuffer.h"
#include "CScreen.h"
#include "ioDIR.h"

class CSearchScan;
class CCompareScan;

class CHexEd : public CObject {
public:
    CHexEd();
    ~CHexEd();
    CHexEd(const CHexEd&) = delete;
    CHexEd& operator=(const CHexEd&) = delete;

    // the editor's life and its key loop (CHexEd.cpp)
    int main(int argc, char** argv);
    int LoadFile(const char* path);
    void SetQuit();
    void SetFocus(int focus);

    // screen dispatcher and status line (CHexEdScreen.cpp)
    void DrawScreen(SCREENID id);
    void DrawFooter();

    // cursor model and navigation (CHexEdNavigate.cpp)
    int GetBufferIndexXY(int x, int y);
    void SetCursor(int x, int y);
    void MoveTop(int key);

    // overwrite editing (CHexEdEdit.cpp)
    void save();
    void HighLight(int on, int x, int y);

    // colon commands (CHexEdCommand.cpp)
    int doInput(CStr* text);
    int parseCommand(const char* text);
    void dohelp();

    // search: the pattern typed (CHexEdSearchInput.cpp) and the walk
    // (CHexEdSearch.cpp)
    int dosearchinput();
    // From `start` on: the cursor moves only to a match, so that a window
    // refitted while the scan runs keeps it on its own byte.
    int search(int forward, kaddr_t start);

    // file list (CHexEdFileList.cpp)
    void dolistfiles();

    // compare mode (CHexEdCompare.cpp): the second file of the command line
    int LoadSecondFile(const char* path);

private:
    // key loop (CHexEd.cpp)
    int HasFile() const { return pBuffer != nullptr; }
    // A buffer whose file could be opened; a failed open leaves a buffer
    // with nothing to write or to edit.
    int HasOpenFile() const { return pBuffer != nullptr && pBuffer->IsOpen(); }
    void HandleNormalKey(int key);

    // navigation (CHexEdNavigate.cpp). Move: when key is a movement key of
    // the current mode and a non-empty file is shown on the hex dump, writes
    // the pending byte, moves (or refuses) and returns 1; otherwise 0.
    int Move(int key);
    int IsMovementKey(int key) const;
    // The window moved for a key (MoveTop) and the screen drawn again.
    void MoveWindow(int key);
    void MoveHome();
    // The file's last byte, in the cursor's part.
    void MoveEnd(int textPart);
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
    // A failed write or flush: told on the bottom row until the next key,
    // with the window read again and overwrite mode left.
    void WriteFailed(int code);
    // The window index of the cursor's byte, -1 when it lies before the window.
    int CursorIndex() const;
    // ZZ and :q: the value still pending is written first, as a move would;
    // returns 0 when that write failed and the editor must stay.
    int QuitKeepingTheTypedValue();
    // ZZ in overwrite mode: what was being typed before the first Z, which
    // the second Z puts back.
    void RememberTheValueBeforeZ();
    void TakeBackTheFirstZ();
    void SetWindowByte(kaddr_t address, char value);

    // The pending value written to its byte, and the dump drawn again from
    // the window read after it.
    void WriteTypedByte();
    void DrawDumpAfterTheRead();

    // colon commands (CHexEdCommand.cpp). RunCommandLine: the key loop's
    // MODE_COLON step, from the ':' to the reset to the hex dump.
    void RunCommandLine();
    // ':+N' and ':-N' in compare mode; unknown otherwise, and when malformed.
    const char* ShiftCommand(const char* text, const char* unknown);
    const char* ExecuteCommand(int code);
    const char* Jump();

    // screen dispatcher (CHexEdScreen.cpp)
    void DrawHexDumpScreen();
    int IsLaidOutForTheGrid();
    void RefitWindow();
    kaddr_t TopHoldingTheCursor(const CDumpLayout& layout) const;
    void ShowTypedValue();
    void PlaceCursorOnItsByte();
    // The error line that stands in for the status line, if any: a failed
    // write or search until the next key, a failed window read until Escape.
    int ShowPendingError();
    // The status line for a bottom row of `room` cells, into a block of the
    // status line's size.
    void ComposeStatus(char* text, size_t room);
    // The inspector's rows for the cursor's byte, drawn with every status
    // line, so it follows each move, typed value and redraw.
    void DrawInspector();

    // search (CHexEdSearch.cpp): '/', 'n' and 'p' of the key loop in
    // MODE_NORMAL; returns 1 when the loop must go on with its next pass.
    int SearchKey(int key);
    // A walk (the search's, the comparison's) step by step until it ends,
    // with its progress line, " Searching" or " Comparing" and the percent,
    // and one event let through between steps (CHexEdWalk.h); WALK_QUIT or
    // WALK_CANCELLED when a close or Escape ended it.
    template <class Walk>
    int RunWalk(Walk* walk, kaddr_t end, const char* label);
    void ShowProgress(const char* label, kaddr_t position, kaddr_t end);
    void MoveToMatch(kaddr_t match, int textPart);

    // file list (CHexEdFileList.cpp). OpenSelected and ChangeFolder carry
    // out Enter; each returns what the screen does next (LS_* there).
    // ListFolder returns the listing's error code, also kept in nListError.
    // ChangeFolder puts a target it refuses into refused.
    int ListFolder(CStr* folder);
    int OpenSelected(CStr* folder);
    int ChangeFolder(CStr* folder, CStr* refused);

    // compare mode (CHexEdCompare.cpp)
    struct CompareSide;
    int IsComparing() const { return pOther != nullptr; }
    void EndCompare();
    void SwapSides();
    int64_t OtherDistance() const;
    CCompareStrip ReadOtherStrip(ksize_t size);
    int CompareHidesTheOther();
    // The other dump and both status lines, drawn from the cursor's window.
    void DrawCompare();
    void DrawOtherStatus(const CCompareStrip& theirs);
    const char* ComparePrefix();
    void CompareShiftText(char* text, size_t room);
    int CompareKey(int key);
    void SwitchDump();
    void FindDifference(int forward);
    void ShowNoMoreDifferences();
    void MoveToDifference(kaddr_t found);
    const char* SwitchWritingOfBoth(int code);
    // ':w' and ':r' of one file (CHexEdCommand.cpp).
    const char* SwitchWriting(int code);

    // the editor's state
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
    int nJournalError;   // why the journal took no record, once a session, shown until the next key
    int nListError = 0;  // why the folder listed last could not be read (0: it was)

    // compare mode: the file of the dump the cursor is not in, whose dump
    // the cursor is in (0: the first file's), the second file's shift, and
    // the other file's bytes for the screenful shown
    CompareSide* pOther = nullptr;
    int nActiveFile = 0;
    int64_t lShift = 0;
    char* pCompareBytes = nullptr;
    size_t lCompareBytesSize = 0;
    char szCompareMessage[4200] = {0};
    // The byte the status line shows: the cursor's own (STATUS_BYTE_OWN), or
    // another file's byte beside it, or none.
    int nStatusByte = STATUS_BYTE_OWN;
    static const int STATUS_BYTE_OWN = -1;
    static const int STATUS_BYTE_NONE = -2;
};

extern CHexEd kob;

#endif
