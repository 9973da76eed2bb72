// The file-list screen: entries in columns, the movement keys that the key
// loop hands over through nLastKey, the type-ahead and the command mode.
#include <cstring>

#include "CBuffer.h"
#include "CScreen.h"
#include "ioDIR.h"

namespace {

const char* const LS_HEADING = " LS COMMANDS: ";
const char* const LS_CD_HELP = " :cd      change directory, e.g. :cd /mnt/share or :cd ..";

int IsCommandMode(ioDIR* list) {
    return list->strCommand.get()[0] == ':';
}

// The first entry after the leading "." and ".." whose name begins with the
// typed text, compared case-sensitively.
void SelectTypedPrefix(ioDIR* list) {
    const char* typed = list->strCommand.get();
    const size_t length = std::strlen(typed);
    for (size_t i = list->GetFirstFile(); i < list->CountElements(); i++) {
        if (std::strncmp(list->ElementAt(i)->szName, typed, length) == 0) {
            list->SetSelectedItem(i);
            return;
        }
    }
}

// The longest name (entry 0 is never shown) plus a gap, but no wider than
// the grid leaves room for; width is at least 3, so this is at least 1.
int ColumnWidth(ioDIR* list, int width) {
    size_t longest = 0;
    for (size_t i = 1; i < list->CountElements(); i++) {
        const size_t length = std::strlen(list->ElementAt(i)->szName);
        if (length > longest) longest = length;
    }
    const size_t limit = static_cast<size_t>(width - 2);
    return static_cast<int>(longest + 4 < limit ? longest + 4 : limit);
}

// The movement table, applied at the selected entry, which stands at row
// and column (from 1) of the page before the move.
void MoveSelection(ioDIR* list, int key, int rows, int columns, int row, int column) {
    const size_t count = list->CountElements();
    const size_t selected = list->GetSelectedItem();
    const size_t perRow = static_cast<size_t>(columns);
    const size_t page = static_cast<size_t>(rows) * perRow;
    switch (key) {
    case KEY_PAGEDOWN: {
        // As far as a page goes, but never past the last entry.
        const size_t room = selected + 1 < count ? count - 1 - selected : 0;
        const size_t n = page < room ? page : room;
        list->AddSelectedItem(n);
        const size_t rowsDown = (list->GetSelectedItem() - list->GetTopItem()) / perRow;
        if (static_cast<long long>(rowsDown) >= rows - 1) list->AddTopItem(n);
        break;
    }
    case KEY_PAGEUP:
        list->SubSelectedItem(page);
        list->SubTopItem(page);
        break;
    case KEY_RIGHT:
        if (selected + 1 < count) {
            list->AddSelectedItem(1);
            if (row == rows - 1 && column == columns) list->AddTopItem(perRow);
        }
        break;
    case KEY_LEFT:
        if (selected != 1) {
            list->SubSelectedItem(1);
            if (row == 0 && column == 1) list->SubTopItem(perRow);
        }
        break;
    case KEY_DOWN:
        list->AddSelectedItem(perRow);
        if (row >= rows - 1) list->AddTopItem(perRow);
        break;
    case KEY_UP:
        list->SubSelectedItem(perRow);
        while (list->GetTopItem() > list->GetSelectedItem()) list->SubTopItem(perRow);
        break;
    default:
        return;
    }
    list->strCommand.clear();
}

}  // namespace

// The top entry follows the selection when it lies above the page, when a
// type-ahead match lies too far below it, and when the selection is off the
// page altogether, which only a smaller grid leaves behind: otherwise the
// movement keys, applied at the selected entry, would never find it.
void CScreen::KeepSelectionInView(ioDIR* list, int rows, int columns) {
    const long long selected = static_cast<long long>(list->GetSelectedItem());
    const long long top = static_cast<long long>(list->GetTopItem());
    const long long span = static_cast<long long>(rows - 1) * columns;
    const long long page = static_cast<long long>(rows) * columns;
    if (selected < top)
        list->SetTopItem(list->GetSelectedItem());
    else if (list->strCommand.getsize() != 0 && selected > span && top < selected - span)
        list->SetTopItem(list->GetSelectedItem());
    else if (page > 0 && selected - top >= page)
        list->SetTopItem(list->GetSelectedItem());
}

// First pass: walk the page to the selected entry and move from there.
void CScreen::ApplyListKey(ioDIR* list, int rows, int columns) {
    KeepSelectionInView(list, rows, columns);
    const int key = list->nLastKey;
    if (key < KEY_PAGEUP || key > KEY_RIGHT) return;
    const size_t selected = list->GetSelectedItem();
    int row = 0;
    int column = 0;
    for (size_t i = list->GetTopItem(); i < list->CountElements(); i++) {
        if (++column > columns) {
            row++;
            column = 1;
        }
        if (i == selected) {
            MoveSelection(list, key, rows, columns, row, column);
            return;
        }
        if (row >= rows) return;
    }
}

// Blanks from the output position, in pieces narrower than the grid so that
// none of them continues on the next row.
void CScreen::PrintBlanks(int count) {
    char blanks[128];
    std::memset(blanks, ' ', sizeof blanks);
    const int most =
        GetMaxX() - 1 < static_cast<int>(sizeof blanks) - 1 ? GetMaxX() - 1 : static_cast<int>(sizeof blanks) - 1;
    if (most <= 0) return;
    while (count > 0) {
        const int piece = count < most ? count : most;
        blanks[piece] = 0;
        print(blanks);
        blanks[piece] = ' ';
        count -= piece;
    }
}

// A name runs to the right edge and no further: the grid would carry a long
// text on to the next row.
void CScreen::PrintClipped(int x, int y, const char* text) {
    char shown[DIRFILE_NAME_SIZE];
    const int room = GetMaxX() - x;
    if (room <= 0) return;
    std::strncpy(shown, text, sizeof shown - 1);
    shown[sizeof shown - 1] = 0;
    if (static_cast<size_t>(room) < std::strlen(shown)) shown[room] = 0;
    printxy(x, y, shown);
}

// Second pass: the entries from the top one on, `columns` to a row. Returns
// the last row that holds entries (or row 0 when none is shown).
int CScreen::DrawListEntries(ioDIR* list, int rows, int columns, int columnWidth, const char** selected) {
    KeepSelectionInView(list, rows, columns);
    const int width = GetMaxX();
    const size_t selectedItem = list->GetSelectedItem();
    int row = 0;
    int column = 1;
    int x = 1;
    setDisplayModus(DM_NORMAL);
    printxy(0, 0, " ");
    for (size_t i = list->GetTopItem(); i < list->CountElements(); i++) {
        if (column > columns) {
            row++;
            column = 1;
            x = 1;
            if (row < rows) {
                setDisplayModus(DM_NORMAL);
                printxy(0, row, " ");
            }
        }
        const DIRFILE* entry = list->ElementAt(i);
        if (i == selectedItem) {
            setDisplayModus(DM_INVERSE);
            *selected = entry->szName;
        } else {
            setDisplayModus(entry->bDirectory ? DM_BRIGHT : DM_NORMAL);
        }
        if (row >= rows) return rows - 1;
        PrintClipped(x, row, entry->szName);
        setDisplayModus(DM_NORMAL);
        const int length = static_cast<int>(std::strlen(entry->szName));
        // The last column's blanks reach the right edge.
        PrintBlanks(column < columns ? columnWidth - length : (width - 2 - x) - length + 2);
        x += columnWidth;
        column++;
    }
    setDisplayModus(DM_NORMAL);
    PrintBlanks((width - 2 - x) + 3);
    return row;
}

// "~" on the rows that hold nothing, the line, and the bottom row: the
// command being typed, or the folder and the typed text or selected name.
void CScreen::DrawListFooter(ioDIR* list, int lastRow, const char* selected) {
    const int width = GetMaxX();
    const int height = GetMaxY();
    const int rows = height - 2;
    setDisplayModus(DM_NORMAL);
    for (int row = lastRow + 1; row < rows; row++) clrprintxy(0, row, "~");
    linexy(0, rows, width);

    CStr text(0);
    if (IsCommandMode(list)) {
        setDisplayModus(DM_BRIGHT);
        text.append(list->strCommand.get());
    } else {
        const char separator = ioLowLevel::ioGetFileSeparatorChar();
        const size_t pathLength = std::strlen(list->szPath);
        text.append(list->szPath);
        // The root already ends in the separator.
        if (pathLength == 0 || list->szPath[pathLength - 1] != separator) text.append(separator);
        if (list->strCommand.getsize() != 0)
            text.append(list->strCommand.get());
        else if (selected != nullptr)
            text.append(selected);
    }
    const char* shown = text.get();
    const size_t length = std::strlen(shown);
    if (length > static_cast<size_t>(width - 1)) shown += length - static_cast<size_t>(width - 1);
    clrprintxy(0, height - 1, "%s", shown);
}

void CScreen::DrawLS(ioDIR* list) {
    const int width = GetMaxX();
    const int height = GetMaxY();
    if (list == nullptr) return;
    // Typed names choose the entry whether or not a grid shows it, so that
    // Enter opens what was typed.
    if (!IsCommandMode(list) && list->strCommand.getsize() != 0) SelectTypedPrefix(list);
    // Below 3 columns there is no room for a column of names at all.
    if (width < 3 || height < 2) {
        list->nLastKey = 0;
        return;
    }
    const int rows = height - 2;
    if (IsCommandMode(list)) {
        setDisplayModus(DM_INVERSE);
        clrprintxy(0, 0, "%s", LS_HEADING);
        setDisplayModus(DM_NORMAL);
        clrprintxy(0, 1, "%s", LS_CD_HELP);
        DrawListFooter(list, 1, nullptr);
        list->nLastKey = 0;
        return;
    }
    const int columnWidth = ColumnWidth(list, width);
    const int fit = (width - 2) / columnWidth;
    const int columns = fit > 0 ? fit : 1;
    if (list->nLastKey == KEY_HOME) {
        list->SubTopItem(list->GetTopItem());
        list->SubSelectedItem(list->GetSelectedItem());
        list->strCommand.clear();
    }
    ApplyListKey(list, rows, columns);
    const char* selected = nullptr;
    const int lastRow = DrawListEntries(list, rows, columns, columnWidth, &selected);
    DrawListFooter(list, lastRow, selected);
    list->nLastKey = 0;
}
