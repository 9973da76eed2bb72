// The oracle: after every event, what the grid shows and what the file holds
// against the model; at the end of a run, the whole file.
//
// On the hex dump: every cell of the dump shows the file's byte (the typed
// value on the byte being typed), the caret stands on the cursor's byte in
// its part, and the status line names that byte, its value and the mode.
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

// The grid width from which the whole status line before the path is seen
// (the composed line may lose its first two characters).
const int FULL_STATUS_WIDTH = 64;

const char UPPER_HEX[] = "0123456789ABCDEF";

const HeadlessGrid& Grid() {
    return Headless().work;
}

unsigned char CellAt(int x, int y) {
    const HeadlessGrid& g = Grid();
    return g.text[static_cast<size_t>(y) * static_cast<size_t>(g.columns) + static_cast<size_t>(x)];
}

int ModeAt(int x, int y) {
    const HeadlessGrid& g = Grid();
    return g.modes[static_cast<size_t>(y) * static_cast<size_t>(g.columns) + static_cast<size_t>(x)];
}

std::string RowText(int y) {
    const HeadlessGrid& g = Grid();
    return std::string(reinterpret_cast<const char*>(g.text) + static_cast<size_t>(y) * static_cast<size_t>(g.columns),
                       static_cast<size_t>(g.columns));
}

// What the text part shows for a byte.
unsigned char DisplayChar(unsigned char byte) {
    return (byte >= 32 && byte <= 93) || (byte >= 95 && byte <= 125) ? byte : '.';
}

// The byte whose two digits stand at (x, y), or -1.
int ShownValue(int x, int y) {
    const char* high = std::strchr(UPPER_HEX, CellAt(x, y));
    const char* low = std::strchr(UPPER_HEX, CellAt(x + 1, y));
    if (high == nullptr || low == nullptr || *high == 0 || *low == 0) return -1;
    return static_cast<int>((high - UPPER_HEX) * 16 + (low - UPPER_HEX));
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

void CheckFile(const Model& m) {
    struct stat st;
    if (fstat(m.facts.fixtureFd, &st) != 0 || static_cast<size_t>(st.st_size) != m.facts.fileSize)
        Fail("the file's size changed from %zu to %lld bytes", m.facts.fileSize, static_cast<long long>(st.st_size));
    const std::vector<unsigned char> bytes = ReadFixture(m, 0, m.facts.fileSize);
    for (const auto& entry : m.allowed)
        if (!entry.second.test(bytes[entry.first]))
            Fail("byte %zu holds 0x%02X; what was typed there and committed allows only %s", entry.first,
                 bytes[entry.first], Values(entry.second).c_str());
    if (bytes.empty() || std::memcmp(bytes.data(), m.original.data(), bytes.size()) == 0) return;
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

// A digit typed after a repaint: the cell tells whether the editor had
// written the value and started afresh, or went on with the pair.
void SettleDigit(Model& m, int x, int y) {
    m.settleDigit = 0;
    const int shown = ShownValue(x, y);
    const int one = m.oneDigitValue;
    const int two = m.twoDigitValue;
    if (shown == one && one != two) {
        m.pendingValue = m.oneDigitValue;
        m.digits = 1;
        m.digitsUnsure = 0;
    } else if (shown == two && one != two) {
        m.digits = 2;
        m.digitsUnsure = 0;
    } else if (shown == one) {
        m.digits = 1;
    } else {
        Fail("the typed digit made 0x%02X on screen; it can only make 0x%02X or 0x%02X", shown, one, two);
    }
}

void CheckDump(const Model& m, const Layout& layout, const std::vector<unsigned char>& window) {
    const size_t shown = ShownBytes(m, layout);
    const size_t line = static_cast<size_t>(layout.lineSize);
    for (int y = 0; y < layout.dumpRows; y++) {
        const size_t rowStart = static_cast<size_t>(y) * line;
        if (rowStart >= shown) {
            if (CellAt(0, y) != '~') Fail("row %d holds no byte of the window but does not show '~'", y);
            continue;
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
                Fail("the hex cell of byte %zu (%d,%d) shows %c%c, the byte is 0x%02X", address, hex, y,
                     CellAt(hex, y), CellAt(hex + 1, y), value);
            if (CellAt(text, y) != DisplayChar(value))
                Fail("the text cell of byte %zu (%d,%d) shows 0x%02X, the byte is 0x%02X", address, text, y,
                     CellAt(text, y), value);
        }
    }
}

void CheckMarks(const Model& m, const std::string& row) {
    if (static_cast<int>(row.size()) < FULL_STATUS_WIDTH) return;
    const int readOnly = m.facts.run->readOnly;
    const int overwrite = !readOnly && m.mode == MM_OVERWRITE;
    const int showsOverwrite = row.find("OVERWRITE-- [") != std::string::npos;
    const int showsReadOnly = row.find("RO-- [") != std::string::npos;
    if (showsOverwrite != overwrite || showsReadOnly != readOnly)
        Fail("the status line's mark is wrong (overwrite mode %s, read-only %s): '%s'", overwrite ? "on" : "off",
             readOnly ? "on" : "off", row.c_str());
}

// The status line: " [P%] [ADDRESS/SIZE] [DDD,0xHH,NAME] [PATH]", of which
// a narrow grid shows only the end.
void CheckStatus(const Model& m, int expectedValue) {
    const std::string row = RowText(Grid().rows - 1);
    const std::string needle = "/" + std::to_string(m.fileSize) + "] [";
    const size_t at = row.find(needle);
    if (at == std::string::npos) {
        if (static_cast<int>(row.size()) >= FULL_STATUS_WIDTH)
            Fail("the status line does not show the address: '%s'", row.c_str());
        return;
    }
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(row[start - 1]))) start--;
    if (start > 0 && row[start - 1] == '[' && start < at) {
        const size_t address = std::stoul(row.substr(start, at - start));
        if (address != m.cursor)
            Fail("the status line names byte %zu, the cursor stands on byte %zu: '%s'", address, m.cursor,
                 row.c_str());
    }
    const size_t element = at + needle.size();
    if (element + 9 <= row.size()) {
        char want[16];
        if (expectedValue >= 0)
            std::snprintf(want, sizeof want, "%03d,0x%02X,", expectedValue, expectedValue);
        else
            std::snprintf(want, sizeof want, "---,0x--,");
        if (row.compare(element, 9, want) != 0)
            Fail("the status line shows the byte as '%s', the byte is '%s': '%s'", row.substr(element, 9).c_str(),
                 want, row.c_str());
    }
    CheckMarks(m, row);
}

void CheckCaret(int x, int y) {
    const HeadlessGrid& g = Grid();
    if (g.caretColumn != x || g.caretRow != y)
        Fail("the caret stands at (%d,%d), the cursor's byte is at (%d,%d)", g.caretColumn, g.caretRow, x, y);
}

}  // namespace

void CheckStep() {
    Model& m = TheModel();
    if (m.fileMayHaveChanged) {
        CheckFile(m);
        m.fileMayHaveChanged = 0;
    }
    if ((m.mode != MM_NORMAL && m.mode != MM_OVERWRITE) || !m.hasFile || m.intro) return;
    const HeadlessGrid& g = Grid();
    const Layout layout = LayoutOf(g.columns, g.rows);
    // The status line is the bottom row's bright text; a message there
    // (inverse) leaves the caret where the message ends.
    const int statusShown = g.rows >= 2 && g.columns >= 1 && ModeAt(0, g.rows - 1) == 2;
    if (m.fileSize == 0) {
        if (statusShown) {
            CheckStatus(m, -1);
            CheckCaret(0, 0);
        }
        return;
    }
    if (layout.screenSize <= 0) return;
    int x = 0;
    int y = 0;
    CursorCell(m, layout, &x, &y);
    if (m.settleDigit) SettleDigit(m, x, y);
    const std::vector<unsigned char> window = ReadFixture(m, m.top, ShownBytes(m, layout));
    CheckDump(m, layout, window);
    if (statusShown) {
        CheckStatus(m, Expected(m, window, m.cursor));
        CheckCaret(x, y);
    }
}

void CheckEnd() {
    CheckFile(TheModel());
}

}  // namespace kobfuzz
