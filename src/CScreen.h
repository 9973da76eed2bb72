// The text grid (uiLowLevel), the hex dump's geometry (CDumpLayout) and
// the screens drawn on the grid (CScreen).
#ifndef KOB_CSCREEN_H
#define KOB_CSCREEN_H

#include <cstdarg>

#include "inspector.h"
#include "kobTypes.h"

class ioDIR;

// ------------------------------------------------------- compare mode
// Where one file's dump and its status line stand on a grid when two files
// are compared (which 0: the first, 1: the second), and where the
// inspector's rows stand while it is shown. Each dump gets the same number
// of rows, so both show the same addresses; a grid too small for two shows
// one dump over the whole grid, as outside compare mode.
struct CComparePlace {
    int firstRow;
    int dumpRows;
    int statusRow;
    int bothShown;
    int inspectorRow;   // the first of the inspector's rows on the grid
    int inspectorRows;  // 0 where it is hidden or has no room
    int gapRow;         // the "~" row left over, -1 where none is
};
const int COMPARE_MIN_ROWS = 5;
CComparePlace ComparePlaceOf(int columns, int rows, int which, int withInspector);

// One file's bytes for the screenful shown: the window index i holds a byte
// of the file where lFrom <= i < lTo (a file shorter than the other, or one
// shifted, lacks the rest).
struct CCompareStrip {
    const char* pBytes;
    ksize_t lFrom;
    ksize_t lTo;
    int Holds(ksize_t index) const { return index >= lFrom && index < lTo ? 1 : 0; }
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
    // The grid's own rows, whatever pane is drawn into.
    int GetGridRows();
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
    // Compare mode: the rows of one file's place stand in for the grid's
    // (its dump rows, then the bottom row), so the hex dump draws into that
    // place unchanged; -1 gives back the whole grid. With ownStatus the
    // place's last row is its own status row rather than the bottom row.
    void SetPane(int which, int ownStatus);
    int GetPane() const { return nPane; }
    int GetPaneOwnStatus() const { return bPaneOwnStatus; }
    // The place of one file on the grid as it is now.
    CComparePlace PlaceOf(int which);

protected:
    // The inspector's rows are taken from both places alike, so the panes
    // need to know whether it is shown.
    int bInspector = 0;

private:
    void drawRun(int x, int y, const char* bytes, int count);
    int PhysicalRow(int y);
    int nPane = -1;
    int bPaneOwnStatus = 0;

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
// dump rows are 0 to rows - 2, the last row is the status line; with the
// inspector shown, its rows (InspectorRows) stand between the two.
class CDumpLayout {
public:
    CDumpLayout(int columns, int rows, int withInspector = 0);
    // One file's dump in compare mode: the rows its place gives it, the
    // inspector's rows (which stand elsewhere on the grid) and its status line.
    static CDumpLayout OfPlace(int columns, const CComparePlace& place);

    int GetColumns() const { return nColumns; }
    int GetRows() const { return nRows; }
    int GetLineSize() const { return nLineSize; }      // bytes per row
    int GetScreenSize() const { return nScreenSize; }  // bytes per screenful
    int GetDumpRows() const { return nDumpRows; }
    // The inspector's rows, from GetDumpRows() down to the status line.
    int GetInspectorRows() const { return nInspectorRows; }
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
    int nInspectorRows;
    int nScreenSize;
};

// ------------------------------------------------------- screens
class CScreen : public uiLowLevel {
public:
    // hex dump geometry (the layout of the grid's current size, less the
    // inspector's rows while it is shown) and rows
    CDumpLayout GetDumpLayout();
    int GetHexDumpLineSize();
    int GetHexDumpScreenSize();
    int GetMaxHexDump();
    int GetMinAsciiDump();
    // Draws the bytes as dump rows from the top; with fillEmptyRows the rows
    // below them show "~". Returns the last row that holds bytes.
    int HexDump(const char* data, const char* end, int fillEmptyRows);
    // Compare mode (CScreenCompare.cpp): the dump rows of one file, each
    // byte that differs from the other file's beside it bright, a byte the
    // file lacks blank, and "~" where neither holds one; the status line on
    // the place's own row; the row left over on a grid of odd height.
    void CompareDump(const CCompareStrip& mine, const CCompareStrip& theirs);
    void DrawStatusText(const char* text);
    void DrawCompareGap();

    // the inspector (CScreenInspector.cpp): shown or not, and its rows for
    // the bytes from address on; null bytes (no file) leave them blank
    void ShowInspector(int on) { bInspector = on; }
    int InspectorShown() const { return bInspector; }
    void DrawInspector(const InspectedBytes* bytes, kaddr_t address, kaddr_t fileSize);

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
    // The message has been seen: the status line the bottom row carries may
    // take it over (in compare mode, the other file's, drawn on its own).
    void MessageSeen() { bMessageShown = 0; }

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
    int DrawDumpRows(const CDumpLayout& layout, const char* data, const char* end, int fillEmptyRows);
    void DrawLabels(int y, char* text, const char* labels, int width);
    int bMessageShown = 0;

    // file-list drawing steps (CScreenFileList.cpp)
    void ApplyListKey(ioDIR* list, int rows, int columns);
    void KeepSelectionInView(ioDIR* list, int rows, int columns);
    int DrawListEntries(ioDIR* list, int rows, int columns, int columnWidth, const char** selected);
    void DrawListFooter(ioDIR* list, int lastRow, const char* selected);
    void PrintBlanks(int count);
    void PrintClipped(int x, int y, const char* text);
};

#endif
