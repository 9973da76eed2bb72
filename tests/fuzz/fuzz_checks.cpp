// The oracle: after every event, what the grid shows and what the file holds
// against the model; at the end of a run, the whole file.
//
// On the hex dump: every cell of the dump shows the file's byte (the typed
// value on the byte being typed), the caret stands on the cursor's byte in
// its part, the status line names that byte, its value and the mode, and
// the inspector, while shown, the values from that byte on.
// The file: its size never changes, and a byte differs from the fixture only
// by a value typed on that very byte and committed.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/headless/headless.h"
#include "fuzz_model.h"

namespace kobfuzz {

namespace {

// The value of an upper-case hex digit, -1 for any other byte.
struct HexDigits {
    signed char value[256];
    HexDigits() {
        for (int c = 0; c < 256; c++) value[c] = -1;
        for (int d = 0; d < 16; d++)
            value[static_cast<unsigned char>("0123456789ABCDEF"[d])] = static_cast<signed char>(d);
    }
};
const HexDigits HEX;

// The dump as last checked, and what it was checked against: a later check
// against the same window, typed value and file needs to look only at the
// rows drawn since.
struct CheckedDump {
    int valid;
    int columns;
    int rows;
    int dumpRows;  // fewer than rows - 1 while the inspector is shown
    int firstRow;  // compare mode: where the cursor's dump begins
    size_t top;
    size_t shown;
    int pending;
    size_t pendingAddress;
    unsigned char pendingValue;
    long fileChanges;
    std::vector<unsigned char> text;
};

CheckedDump& LastChecked() {
    static CheckedDump checked;
    return checked;
}

const GridCells& Grid() {
    return GridDrawn();
}

unsigned char CellAt(int x, int y) {
    const GridCells& g = Grid();
    return g.text[static_cast<size_t>(y) * static_cast<size_t>(g.columns) + static_cast<size_t>(x)];
}

int ModeAt(int x, int y) {
    const GridCells& g = Grid();
    return g.modes[static_cast<size_t>(y) * static_cast<size_t>(g.columns) + static_cast<size_t>(x)];
}

std::string RowText(int y) {
    const GridCells& g = Grid();
    return std::string(reinterpret_cast<const char*>(g.text) + static_cast<size_t>(y) * static_cast<size_t>(g.columns),
                       static_cast<size_t>(g.columns));
}

// What the text part shows for a byte.
unsigned char DisplayChar(unsigned char byte) {
    return (byte >= 32 && byte <= 93) || (byte >= 95 && byte <= 125) ? byte : '.';
}

// The byte whose two digits stand at (x, y), or -1.
int ShownValue(int x, int y) {
    const int high = HEX.value[CellAt(x, y)];
    const int low = HEX.value[CellAt(x + 1, y)];
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::string Values(const std::bitset<256>& values) {
    std::string text;
    char one[8];
    for (size_t v = 0; v < 256; v++) {
        if (!values.test(v)) continue;
        std::snprintf(one, sizeof one, "%s0x%02zX", text.empty() ? "" : " ", v);
        text += one;
    }
    return text;
}

void CheckOneFile(const Model& m) {
    struct stat st;
    if (fstat(m.facts.fixtureFd, &st) != 0 || static_cast<size_t>(st.st_size) != m.facts.fileSize)
        Fail("the file's size changed from %zu to %lld bytes", m.facts.fileSize, static_cast<long long>(st.st_size));
    const std::vector<unsigned char> bytes = ReadFixture(m, 0, m.facts.fileSize);
    for (const auto& entry : m.allowed)
        if (!entry.second.test(bytes[entry.first]))
            Fail("byte %zu holds 0x%02X; what was typed there and committed allows only %s", entry.first,
                 bytes[entry.first], Values(entry.second).c_str());
    if (SameBytes(bytes.data(), m.original.data(), bytes.size())) return;
    for (size_t i = 0; i < bytes.size(); i++)
        if (bytes[i] != m.original[i] && m.allowed.find(i) == m.allowed.end())
            Fail("byte %zu was changed from 0x%02X to 0x%02X, but no value was typed and committed there", i,
                 m.original[i], bytes[i]);
}

// The value expected at an address of the window, whose bytes on the disk
// are `window`.
unsigned char Expected(const Model& m, const std::vector<unsigned char>& window, size_t address) {
    return m.pending && m.pendingAddress == address ? m.pendingValue : window[address - m.top];
}

void CheckRow(const Model& m, const Layout& layout, const std::vector<unsigned char>& window, int row) {
    const size_t shown = ShownBytes(m, layout);
    const size_t rowStart = static_cast<size_t>(row) * static_cast<size_t>(layout.lineSize);
    const int y = layout.firstRow + row;
    if (rowStart >= shown && (!layout.bothShown || CompareRowIsEmpty(m, layout, rowStart))) {
        if (CellAt(0, y) != '~') Fail("row %d holds no byte of the window but does not show '~'", y);
        return;
    }
    for (int k = 0; k < layout.lineSize; k++) {
        const size_t index = rowStart + static_cast<size_t>(k);
        const int hex = 1 + 3 * k;
        const int text = layout.textStart + k;
        if (index >= shown) {
            if (CellAt(hex, y) != ' ' || CellAt(hex + 1, y) != ' ' || CellAt(text, y) != ' ')
                Fail("the cells of window index %zu (row %d) are not blank past the window's bytes", index, y);
            continue;
        }
        const size_t address = m.top + index;
        const unsigned char value = Expected(m, window, address);
        if (ShownValue(hex, y) != value)
            Fail("the hex cell of byte %zu (%d,%d) shows %c%c, the byte is 0x%02X", address, hex, y, CellAt(hex, y),
                 CellAt(hex + 1, y), value);
        if (CellAt(text, y) != DisplayChar(value))
            Fail("the text cell of byte %zu (%d,%d) shows 0x%02X, the byte is 0x%02X", address, text, y,
                 CellAt(text, y), value);
    }
}

// Every dump row shows the window's bytes; rows that are as they were at
// the last check, against the same window and file, are not read again.
void CheckDump(const Model& m, const Layout& layout, const std::vector<unsigned char>& window) {
    CheckedDump& last = LastChecked();
    const GridCells& g = Grid();
    const size_t width = static_cast<size_t>(g.columns);
    const int same = !m.comparing && last.valid && last.columns == g.columns && last.rows == g.rows &&
                     last.dumpRows == layout.dumpRows && last.firstRow == layout.firstRow && last.top == m.top &&
                     last.shown == ShownBytes(m, layout) && last.pending == m.pending &&
                     last.pendingAddress == m.pendingAddress && last.pendingValue == m.pendingValue &&
                     last.fileChanges == m.fileChanges;
    const size_t first = static_cast<size_t>(layout.firstRow) * width;
    for (int y = 0; y < layout.dumpRows; y++) {
        const size_t start = static_cast<size_t>(y) * width;
        if (same && SameBytes(&last.text[start], g.text + first + start, width)) continue;
        CheckRow(m, layout, window, y);
    }
    last.valid = 1;
    last.columns = g.columns;
    last.rows = g.rows;
    last.dumpRows = layout.dumpRows;
    last.firstRow = layout.firstRow;
    last.top = m.top;
    last.shown = ShownBytes(m, layout);
    last.pending = m.pending;
    last.pendingAddress = m.pendingAddress;
    last.pendingValue = m.pendingValue;
    last.fileChanges = m.fileChanges;
    last.text.assign(g.text + first, g.text + first + static_cast<size_t>(layout.dumpRows) * width);
}

// Where the status line element that starts at `at` (" [" up to "]") ends,
// or npos when none starts there.
size_t ElementEnd(const std::string& row, size_t at) {
    if (row.compare(at, 2, " [") != 0) return std::string::npos;
    const size_t close = row.find(']', at);
    return close == std::string::npos ? close : close + 1;
}

// The status line: the marks, " [P%]", " [ADDRESS/SIZE]", " [DDD,0xHH,NAME]"
// and " [PATH]", on W - 1 cells. A line too long loses whole elements: the
// path (or its start, for "..."), then the percentage, then the byte; the
// marks and the address stay while they fit, else the marks alone.
void CheckStatus(const Model& m, const Layout& layout, int expectedValue) {
    const std::string row = RowText(layout.statusRow);
    const size_t room = row.size() - 1;
    const int readOnly = m.facts.run->readOnly;
    // A grid too small for two dumps says which file it shows.
    const std::string hidden = m.comparing && !layout.bothShown ? (m.activeFile == 0 ? "A " : "B ") : "";
    const std::string marks = hidden + " " + (readOnly ? "--RO--" : (m.mode == MM_OVERWRITE ? "--OVERWRITE--" : ""));
    const std::string address = " [" + std::to_string(m.cursor) + "/" + std::to_string(m.fileSize) + "]";
    if (room < marks.size()) return;
    if (row.compare(0, marks.size(), marks) != 0)
        Fail("the status line does not begin with its marks '%s' (overwrite mode %s, read-only %s): '%s'",
             marks.c_str(), m.mode == MM_OVERWRITE ? "on" : "off", readOnly ? "on" : "off", row.c_str());
    size_t at = marks.size();
    if (room < marks.size() + address.size()) {
        if (row.find_first_not_of(' ', at) != std::string::npos)
            Fail("the status line has no room for the address '%s', yet shows more than its marks: '%s'",
                 address.c_str(), row.c_str());
        return;
    }
    // The percentage, when it is shown, comes before the address.
    if (row.compare(at, address.size(), address) != 0) {
        const size_t end = ElementEnd(row, at);
        if (end == std::string::npos || row[end - 2] != '%')
            Fail("the status line does not name byte %zu after its marks: '%s'", m.cursor, row.c_str());
        at = end;
    }
    if (row.compare(at, address.size(), address) != 0)
        Fail("the status line does not name byte %zu after its percentage: '%s'", m.cursor, row.c_str());
    at += address.size();
    if (row.find_first_not_of(' ', at) == std::string::npos) return;
    char want[32];
    if (expectedValue >= 0)
        std::snprintf(want, sizeof want, " [%03d,0x%02X,", expectedValue, expectedValue);
    else
        std::snprintf(want, sizeof want, " [---,0x--,");
    if (row.compare(at, std::strlen(want), want) != 0)
        Fail("the status line shows the byte as '%s', the byte is '%s': '%s'", row.substr(at, 11).c_str(), want,
             row.c_str());
    at = ElementEnd(row, at);
    // Then nothing, or the path whole or as its end after "...".
    if (at != std::string::npos && row.find_first_not_of(' ', at) == std::string::npos) return;
    const size_t last = row.find_last_not_of(' ');
    if (at == std::string::npos || row.compare(at, 2, " [") != 0 || row[last] != ']')
        Fail("the status line ends in a cut element: '%s'", row.c_str());
}

// The window index and part of the cursor's cell, from the caret when the
// status line was drawn last (it puts the caret back), or else from the
// cursor's twin, the one inverse cell of the dump. 0 when neither shows it.
int FindCursorCell(const Layout& layout, int caretShown, size_t* index, int* textPart) {
    const GridCells& g = Grid();
    const size_t line = static_cast<size_t>(layout.lineSize);
    auto cellAt = [&](int x, int y, int text) {
        const int hex = !text && x >= 1 && (x - 1) % 3 == 0 && (x - 1) / 3 < layout.lineSize;
        const int inText = text && x >= layout.textStart && x < layout.textStart + layout.lineSize;
        y -= layout.firstRow;
        if (y < 0 || y >= layout.dumpRows || (!hex && !inText)) return 0;
        *index = static_cast<size_t>(y) * line + static_cast<size_t>(inText ? x - layout.textStart : (x - 1) / 3);
        return 1;
    };
    if (caretShown) {
        *textPart = g.caretColumn >= layout.textStart;
        return cellAt(g.caretColumn, g.caretRow, *textPart);
    }
    for (int y = layout.firstRow; y < layout.firstRow + layout.dumpRows; y++)
        for (int x = 0; x < g.columns; x++)
            if (ModeAt(x, y) == 1) {
                // The twin stands in the other part.
                *textPart = x < layout.textStart;
                return cellAt(*textPart ? layout.textStart + (x - 1) / 3 : 1 + 3 * (x - layout.textStart), y,
                              *textPart);
            }
    return 0;
}

// Settles where the view starts or which part the cursor is in, when the
// editor had the choice.
void SettleCursor(Model& m, const Layout& layout, int caretShown) {
    size_t index = 0;
    int text = 0;
    if (!FindCursorCell(layout, caretShown, &index, &text))
        Fail(
            "byte %zu was brought into view, but neither the caret (%d,%d) nor a highlight stands on a byte of the "
            "dump",
            m.cursor, Grid().caretColumn, Grid().caretRow);
    if (m.topUnsure) {
        if (index > m.cursor)
            Fail("byte %zu was brought into view, but the cursor stands on window index %zu", m.cursor, index);
        m.top = m.cursor - index;
    }
    if (m.partUnsure) m.textPart = text;
    m.topUnsure = 0;
    m.partUnsure = 0;
}

// A stopped search says so on the bottom row, in inverse video.
void CheckCancelMessage() {
    const GridCells& g = Grid();
    if (g.rows < 1) return;
    std::string want = "^  SEARCH CANCELLED...";
    want.resize(static_cast<size_t>(g.columns), ' ');
    const std::string row = RowText(g.rows - 1);
    for (int x = 0; x < g.columns; x++)
        if (row != want || ModeAt(x, g.rows - 1) != 1)
            Fail(
                "the search was stopped, but the bottom row shows '%s' (cell %d in mode %d), not the message in "
                "inverse video",
                row.c_str(), x, ModeAt(x, g.rows - 1));
}

void CheckCaret(int x, int y) {
    const GridCells& g = Grid();
    if (g.caretColumn != x || g.caretRow != y)
        Fail("the caret stands at (%d,%d), the cursor's byte is at (%d,%d)", g.caretColumn, g.caretRow, x, y);
}

}  // namespace

void CheckStep() {
    Model& m = TheModel();
    if (m.unchecked) return;
    if (m.fileMayHaveChanged) {
        CheckBothFiles(m);
        m.fileMayHaveChanged = 0;
    }
    if ((m.mode != MM_NORMAL && m.mode != MM_OVERWRITE) || !m.hasFile || m.intro) return;
    if (m.cancelShown) CheckCancelMessage();
    const GridCells& g = Grid();
    const Layout layout = LayoutOf(g.columns, g.rows);
    // The status line is the bottom row's bright text; a message there
    // (inverse) leaves the caret where the message ends.
    const int statusShown =
        g.rows >= 2 && g.columns >= 1 && ModeAt(0, g.rows - 1) == 2 && ModeAt(0, layout.statusRow) == 2;
    if (m.fileSize == 0) {
        if (statusShown) {
            CheckStatus(m, layout, -1);
            CheckInspector(m, layout);
            CheckCaret(0, layout.firstRow);
        }
        if (layout.screenSize > 0) CheckCompareDumps(m, layout);
        return;
    }
    if (layout.screenSize <= 0) return;
    if (m.topUnsure || m.partUnsure) SettleCursor(m, layout, statusShown);
    int x = 0;
    int y = 0;
    CursorCell(m, layout, &x, &y);
    const std::vector<unsigned char> window = ReadFixture(m, m.top, ShownBytes(m, layout));
    CheckDump(m, layout, window);
    CheckCompareDumps(m, layout);
    if (statusShown) {
        CheckStatus(m, layout, Expected(m, window, m.cursor));
        CheckInspector(m, layout);
        CheckCaret(x, layout.firstRow + y);
    }
}

void ForgetCheckedDump() {
    LastChecked() = CheckedDump();
}

void CheckEnd() {
    if (!TheModel().unchecked) CheckBothFiles(TheModel());
}

void CheckFile(const Model& m) {
    CheckOneFile(m);
}

}  // namespace kobfuzz
