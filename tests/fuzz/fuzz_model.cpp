// The model's key handling: what each key and window event does to the
// editor's screen, mode, cursor, window and typed value, as the manual says,
// with the mends of the user trial: a typed value belongs to the byte it was
// typed on (written there by a move, a resize or a quit, dropped by Escape
// and by a closed window), and every refit keeps the cursor on its byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "device/headless/headless.h"
#include "fuzz_model.h"
#include "kob.h"

namespace kobfuzz {

namespace {

int IsHex(int key) {
    return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'f') || (key >= 'A' && key <= 'F');
}

unsigned HexValue(int key) {
    if (key >= '0' && key <= '9') return static_cast<unsigned>(key - '0');
    if (key >= 'a' && key <= 'f') return static_cast<unsigned>(key - 'a' + 10);
    return static_cast<unsigned>(key - 'A' + 10);
}

Layout Current() {
    const HeadlessGrid& grid = Headless().work;
    return LayoutOf(grid.columns, grid.rows);
}

std::bitset<256>& AllowedAt(Model& m, size_t address) {
    auto found = m.allowed.find(address);
    if (found != m.allowed.end()) return found->second;
    std::bitset<256>& values = m.allowed[address];
    values.set(m.original[address]);
    return values;
}

// The typed value reaches the file: for certain (a move, a quit, a resize),
// or perhaps (a repaint), in which case it also stays pending.
void Commit(Model& m, int certain) {
    if (!m.pending) return;
    std::bitset<256>& values = AllowedAt(m, m.pendingAddress);
    m.fileMayHaveChanged = 1;
    m.fileChanges++;
    if (certain) {
        values.reset();
        values.set(m.pendingValue);
        m.pending = 0;
        m.digits = 0;
        m.digitsUnsure = 0;
        return;
    }
    values.set(m.pendingValue);
    m.digitsUnsure = 1;
}

void Drop(Model& m) {
    m.pending = 0;
    m.digits = 0;
    m.digitsUnsure = 0;
}

// The hex dump is drawn: a typed value meets a grid that is not the one it
// was typed on, and the window is refitted to the grid.
void DrawHexDump(Model& m) {
    if (!m.hasFile || m.intro || m.fileSize == 0) return;
    const Layout layout = Current();
    if (m.pending) {
        const int sameGrid = layout.columns == m.typedColumns && layout.rows == m.typedRows;
        Commit(m, !sameGrid);
    }
    if (layout.screenSize <= 0) return;
    const size_t shown = ShownBytes(m, layout);
    if (m.cursor - m.top >= shown) m.cursor = m.top + shown - 1;
}

// ------------------------------------------------------------ the cursor
struct Nav {
    Model* m;
    Layout layout;
    int IndexAt(int x, int y) const {
        if (x < layout.textStart) return y * layout.lineSize + (x - x % 2) / 3;
        return y * layout.lineSize + x - layout.textStart;
    }
    int PastEnd(int x, int y) const {
        return static_cast<int64_t>(m->top) + IndexAt(x, y) >= static_cast<int64_t>(m->fileSize);
    }
    // The cursor goes to a cell, or to the window's last byte in the same
    // part when the cell holds no byte.
    void MoveTo(int x, int y) {
        const int index = IndexAt(x, y);
        const size_t shown = ShownBytes(*m, layout);
        m->textPart = x >= layout.textStart;
        if (index < 0 || static_cast<size_t>(index) >= shown || PastEnd(x, y)) {
            m->cursor = m->top + shown - 1;
            return;
        }
        m->cursor = m->top + static_cast<size_t>(index);
    }
    void Down(int x, int y) {
        const int64_t below = static_cast<int64_t>(m->top) + IndexAt(x, y) + layout.lineSize;
        if (below >= static_cast<int64_t>(m->fileSize)) return;
        if (y + 1 < layout.dumpRows)
            y++;
        else
            m->top += static_cast<size_t>(layout.lineSize);
        MoveTo(x, y);
    }
    void Up(int x, int y) {
        if (y - 1 >= 0) {
            y--;
        } else {
            if (m->top == 0) return;
            const size_t line = static_cast<size_t>(layout.lineSize);
            m->top = m->top < line ? 0 : m->top - line;
        }
        MoveTo(x, y);
    }
    void Right(int x, int y) {
        const int hexEnd = layout.hexEnd;
        int next = x < hexEnd - 3 ? x + 3 : (x <= hexEnd - 1 ? layout.textStart : x + 1);
        if (PastEnd(next, y)) {
            if (next >= layout.textStart) return;
            next = layout.textStart;
        }
        if (next <= layout.columns - 2)
            MoveTo(next, y);
        else
            Down(1, y);
    }
    void Left(int x, int y) {
        const int hexEnd = layout.hexEnd;
        int next = x < hexEnd ? x - 3 : (x == layout.textStart ? hexEnd - 3 : x - 1);
        if (next == hexEnd - 3)
            while (next > 0 && PastEnd(next, y)) next -= 3;
        if (next > 0)
            MoveTo(next, y);
        else
            Up(layout.columns - 2, y);
    }
    void PageDown(int x, int y) {
        const size_t from = m->top + static_cast<size_t>(layout.screenSize);
        if (from < m->fileSize) m->top = from;
        while (y > 0 && PastEnd(x, y)) --y;
        MoveTo(x, y);
    }
    void PageUp(int x, int y) {
        if (m->top == 0) return;
        const size_t page = static_cast<size_t>(layout.screenSize);
        m->top = m->top < page ? 0 : m->top - page;
        MoveTo(x, y);
    }
};

int IsMovementKey(const Model& m, int key) {
    switch (key) {
    case KEY_HOME:
    case KEY_RIGHT:
    case KEY_LEFT:
    case KEY_PAGEDOWN:
    case KEY_PAGEUP:
    case KEY_DOWN:
    case KEY_UP:
        return 1;
    case 'l':
    case 'h':
    case 'j':
    case 'k':
        return m.mode == MM_NORMAL;
    default:
        return 0;
    }
}

void Move(Model& m, int key) {
    if (m.mode == MM_OVERWRITE) Commit(m, 1);
    Nav nav{&m, Current()};
    if (nav.layout.screenSize <= 0) return;
    int x = 0;
    int y = 0;
    CursorCell(m, nav.layout, &x, &y);
    switch (key) {
    case KEY_HOME: {
        // A window that reaches the end of the file refuses a read that
        // would run past it, and a screenful from 0 does when the file is
        // smaller than one.
        const size_t screen = static_cast<size_t>(nav.layout.screenSize);
        if (m.top != 0 && m.top + screen >= m.fileSize && screen > m.fileSize) KnownFault("home-window");
        m.top = 0;
        m.cursor = 0;
        m.textPart = 0;
        break;
    }
    case KEY_RIGHT:
    case 'l':
        nav.Right(x, y);
        break;
    case KEY_LEFT:
    case 'h':
        nav.Left(x, y);
        break;
    case KEY_PAGEDOWN:
        nav.PageDown(x, y);
        break;
    case KEY_PAGEUP:
        nav.PageUp(x, y);
        break;
    case KEY_DOWN:
    case 'j':
        nav.Down(x, y);
        break;
    default:
        nav.Up(x, y);
        break;
    }
}

// Brings an address into view as a jump or a search match does: a window
// that does not show it is read again from `from`.
void ShowAddress(Model& m, size_t target, size_t from, int textPart) {
    const Layout layout = Current();
    m.cursor = target;
    m.textPart = textPart;
    if (layout.screenSize <= 0) {
        m.top = target;
        // Without a byte per row, the first cell of a row can be the first
        // of the text part as well: either part is the cursor's then. On a
        // grid of one column or none, no cell is left for the byte at all.
        if (layout.columns <= 2) m.partUnsure = 1;
        if (layout.columns <= 1) KnownFault("narrow-view");
        return;
    }
    const size_t shown = ShownBytes(m, layout);
    if (target < m.top || target - m.top >= shown) m.top = from;
    // `from` puts the target on the second row: a grid of one dump row has
    // none. The target must then be shown anywhere on the dump, with the
    // cursor on it, which the next check settles.
    if (m.fileSize != 0 && target - m.top >= ShownBytes(m, layout)) {
        m.topUnsure = 1;
        KnownFault("one-row-view");
    }
}

// ------------------------------------------------------------ commands
enum { JUMP_NONE, JUMP_ADDRESS, JUMP_PERCENT, JUMP_TOO_LARGE };

// ":N", ":N%", and with ":0x" or ":0X" the same in hexadecimal; the digits
// end at the first character that is not one.
int ParseJump(const std::string& text, uint64_t* number) {
    if (text.size() < 2 || text[0] != ':' || text[1] < '0' || text[1] > '9') return JUMP_NONE;
    const int percent = text.back() == '%';
    const int hexadecimal = text.size() > 2 && text[1] == '0' && (text[2] == 'x' || text[2] == 'X');
    const uint64_t base = hexadecimal ? 16 : 10;
    const uint64_t limit = percent ? INT32_MAX : UINT64_MAX;
    uint64_t value = 0;
    for (size_t i = hexadecimal ? 3 : 1; i < text.size(); i++) {
        const int c = static_cast<unsigned char>(text[i]);
        const int isDigit = c >= '0' && c <= '9';
        if (!isDigit && !(hexadecimal && IsHex(c))) break;
        const uint64_t digit = isDigit ? static_cast<uint64_t>(c - '0') : HexValue(c);
        if (value > (limit - digit) / base) return JUMP_TOO_LARGE;
        value = value * base + digit;
    }
    *number = value;
    return percent ? JUMP_PERCENT : JUMP_ADDRESS;
}

void Jump(Model& m, int kind, uint64_t number) {
    if (!m.hasFile || kind == JUMP_TOO_LARGE) return;
    const uint64_t size = m.fileSize;
    uint64_t address = kind == JUMP_ADDRESS ? number : 0;
    if (kind == JUMP_PERCENT && number != 0) {
        const uint64_t percent = number > 100 ? 100 : number;
        address = size != 0 ? size / 100 * percent : 1;
    }
    if (address > size || size == 0) return;
    const size_t target = static_cast<size_t>(address < size ? address : size - 1);
    const Layout layout = Current();
    if (layout.screenSize > 0) {
        // The window is read from the target, unless the buffer refuses a
        // read past the end of the file because its window already reaches
        // it; then the target is looked for in the window it keeps.
        const size_t screen = static_cast<size_t>(layout.screenSize);
        const int refused = m.top + screen >= m.fileSize && target + screen > m.fileSize;
        if (!refused) m.top = target;
    }
    ShowAddress(m, target, target, 0);
}

void EndCommand(Model& m) {
    m.command.clear();
    m.mode = MM_NORMAL;
    m.intro = 0;
    DrawHexDump(m);
}

void Execute(Model& m) {
    const std::string text = m.command;
    m.mode = MM_NORMAL;
    if (text == ":q") {
        m.mode = MM_QUIT;
        return;
    }
    if (text == ":h") {
        m.mode = MM_HELP;
        return;
    }
    if (text == ":ls") {
        m.mode = MM_LIST;
        return;
    }
    if (text == ":w" && !m.facts.run->readOnly && m.hasFile) m.writable = 1;
    if (text == ":r" && m.hasFile) m.writable = 0;
    uint64_t number = 0;
    const int jump = ParseJump(text, &number);
    if (jump != JUMP_NONE) Jump(m, jump, number);
    EndCommand(m);
}

void CommandKey(Model& m, int key) {
    if (key == KEY_BACKSPACE) {
        if (m.command.size() > 1) m.command.pop_back();
    } else if (key == KEY_ESCAPE) {
        EndCommand(m);
    } else if (key == KEY_ENTER) {
        Execute(m);
    } else if (key >= 20) {
        m.command += static_cast<char>(key & 0xFF);
    }
}

// ------------------------------------------------------------ search
// The first match from `start` on (forwards) or at or before it
// (backwards); an empty pattern matches at `start`.
int FindMatch(const Model& m, size_t start, int forward, size_t* match) {
    const std::vector<unsigned char> file = ReadFixture(m, 0, m.facts.fileSize);
    const size_t n = m.pattern.size();
    if (n == 0) {
        *match = start;
        return 1;
    }
    if (n > file.size()) return 0;
    const size_t last = file.size() - n;
    const unsigned char* pattern = reinterpret_cast<const unsigned char*>(m.pattern.data());
    auto matchesAt = [&](size_t at) { return SameBytes(file.data() + at, pattern, n); };
    if (forward) {
        for (size_t at = start; at <= last; at++)
            if (matchesAt(at)) return *match = at, 1;
        return 0;
    }
    for (size_t at = start < last ? start : last;; at--) {
        if (matchesAt(at)) return *match = at, 1;
        if (at == 0) return 0;
    }
}

int Search(Model& m, size_t start, int forward) {
    if (Headless().work.rows <= 0) return 0;
    size_t match = 0;
    if (!FindMatch(m, start, forward, &match)) return 0;
    if (m.fileSize == 0) KnownFault("empty-search");
    const size_t line = static_cast<size_t>(Current().lineSize);
    ShowAddress(m, match, match < line ? 0 : match - line, m.textPart);
    return 1;
}

void PatternKey(Model& m, int key) {
    if (key == KEY_BACKSPACE) {
        if (!m.pattern.empty()) m.pattern.pop_back();
        m.patternDigit.clear();
    }
    if (key == KEY_LEFT || key == KEY_RIGHT) m.hexPattern = !m.hexPattern;
    if (m.hexPattern) {
        if (!IsHex(key)) return;
        m.patternDigit += static_cast<char>(key);
        unsigned value = 0;
        for (char digit : m.patternDigit) value = value * 16 + HexValue(digit);
        if (m.patternDigit.size() == 1) {
            m.pattern += static_cast<char>(value);
        } else {
            m.pattern.back() = static_cast<char>(value);
            m.patternDigit.clear();
        }
    } else if (key == '\t' || (key >= 32 && key <= 126)) {
        m.pattern += static_cast<char>(key);
    }
}

void SearchInputKey(Model& m, int key) {
    if (key == KEY_ESCAPE || key == KEY_ENTER) {
        m.mode = MM_NORMAL;
        DrawHexDump(m);
        if (key == KEY_ENTER) Search(m, m.cursor, 1);
        return;
    }
    PatternKey(m, key);
}

// '/', 'n' and 'p'; 1 when the key was one of them.
int SearchKey(Model& m, int key) {
    if (!m.hasFile) return 0;
    if (key == '/') {
        m.mode = MM_SEARCH;
        m.patternDigit.clear();
        return 1;
    }
    if ((key != 'n' && key != 'p') || m.pattern.empty()) return 0;
    if (key == 'n' && m.cursor + 1 <= m.fileSize) {
        Search(m, m.cursor + 1, 1);
        return 1;
    }
    if (key == 'p' && m.cursor != 0) {
        Search(m, m.cursor - 1, 0);
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------ typing
void TypeValue(Model& m, int key) {
    const Layout layout = Current();
    if (!m.hasFile || layout.screenSize <= 0 || m.fileSize == 0) return;
    unsigned char value = static_cast<unsigned char>(key & 0xFF);
    if (!m.textPart) {
        if (!IsHex(key)) return;
        const unsigned digit = HexValue(key);
        const unsigned char afresh = static_cast<unsigned char>(digit);
        const unsigned char continued = static_cast<unsigned char>((m.pendingValue & 0x0F) * 16 + digit);
        if (m.pending && m.digitsUnsure && m.digits == 1) {
            m.settleDigit = 1;
            m.oneDigitValue = afresh;
            m.twoDigitValue = continued;
        }
        if (m.digits >= 2 || !m.pending) m.digits = 0;
        m.digits++;
        value = m.digits == 1 ? afresh : continued;
    }
    m.pending = 1;
    m.pendingAddress = m.cursor;
    m.pendingValue = value;
    m.typedColumns = layout.columns;
    m.typedRows = layout.rows;
}

void NormalKey(Model& m, int key) {
    if (key == 'i' || key == 'o') {
        if (!m.hasFile || m.facts.run->readOnly || !m.writable) return;
        m.mode = MM_OVERWRITE;
        Drop(m);
    } else if (key == KEY_ESCAPE) {
        DrawHexDump(m);
    }
}

// The key loop's own keys, in normal and overwrite mode.
void LoopKey(Model& m, int key) {
    if (key == 'Z' && m.previousKey == 'Z') {
        Commit(m, 1);
        m.mode = MM_QUIT;
        return;
    }
    m.previousKey = key;
    if (m.mode == MM_NORMAL && key == ':') {
        m.mode = MM_COLON;
        m.command = ":";
        m.previousKey = 0;
        return;
    }
    if (IsMovementKey(m, key) && m.hasFile && !m.intro && m.fileSize != 0) {
        Move(m, key);
        return;
    }
    if (m.mode == MM_NORMAL) {
        if (!SearchKey(m, key)) NormalKey(m, key);
    } else if (key == KEY_ESCAPE) {
        Drop(m);
        m.mode = MM_NORMAL;
    } else {
        TypeValue(m, key);
    }
}

// The file list opened the fixture: a new buffer, writing off.
void Reopen(Model& m) {
    m.hasFile = 1;
    m.fileSize = m.facts.fileSize;
    m.writable = 0;
    m.top = 0;
    m.cursor = 0;
    m.textPart = 0;
    Drop(m);
    EndCommand(m);
}

void Key(Model& m, int key, int fixtureLookups) {
    switch (m.mode) {
    case MM_NORMAL:
    case MM_OVERWRITE:
        LoopKey(m, key);
        break;
    case MM_COLON:
        CommandKey(m, key);
        break;
    case MM_SEARCH:
        SearchInputKey(m, key);
        break;
    case MM_HELP:
        EndCommand(m);
        break;
    case MM_LIST:
        if (key == KEY_ESCAPE)
            EndCommand(m);
        else if (fixtureLookups > 0)
            Reopen(m);
        break;
    case MM_QUIT:
        break;
    }
}

int KeyOfVirtualKey(int code) {
    switch (code) {
    case DEV_VK_PRIOR:
        return KEY_PAGEUP;
    case DEV_VK_NEXT:
        return KEY_PAGEDOWN;
    case DEV_VK_UP:
        return KEY_UP;
    case DEV_VK_DOWN:
        return KEY_DOWN;
    case DEV_VK_LEFT:
        return KEY_LEFT;
    case DEV_VK_RIGHT:
        return KEY_RIGHT;
    case DEV_VK_HOME:
        return KEY_HOME;
    default:
        return 0;
    }
}

}  // namespace

Layout LayoutOf(int columns, int rows) {
    Layout layout;
    layout.columns = columns;
    layout.rows = rows;
    layout.lineSize = columns - 2 > 0 ? (columns - 2) / 4 : 0;
    layout.dumpRows = rows - 1 > 0 ? rows - 1 : 0;
    layout.screenSize = layout.dumpRows * layout.lineSize;
    layout.textStart = columns - layout.lineSize - 1;
    layout.hexEnd = 3 * layout.lineSize + 1;
    return layout;
}

size_t ShownBytes(const Model& m, const Layout& layout) {
    const size_t screen = layout.screenSize > 0 ? static_cast<size_t>(layout.screenSize) : 0;
    const size_t left = m.fileSize > m.top ? m.fileSize - m.top : 0;
    return screen < left ? screen : left;
}

void CursorCell(const Model& m, const Layout& layout, int* x, int* y) {
    if (m.fileSize == 0 || layout.lineSize <= 0) {
        *x = 0;
        *y = 0;
        return;
    }
    const size_t index = m.cursor - m.top;
    const size_t line = static_cast<size_t>(layout.lineSize);
    const int k = static_cast<int>(index % line);
    *y = static_cast<int>(index / line);
    *x = m.textPart ? layout.textStart + k : 1 + 3 * k;
}

std::vector<unsigned char> ReadFixture(const Model& m, size_t from, size_t count) {
    std::vector<unsigned char> bytes(count);
    if (count == 0) return bytes;
    const ssize_t got = pread(m.facts.fixtureFd, bytes.data(), count, static_cast<off_t>(from));
    if (got != static_cast<ssize_t>(bytes.size())) Fail("cannot read the fixture back (%zd bytes)", got);
    return bytes;
}

Model& TheModel() {
    static Model model;
    return model;
}

void StartModel(const RunFacts& facts) {
    Model& m = TheModel();
    m = Model();
    m.facts = facts;
    m.original.resize(facts.fileSize);
    for (size_t i = 0; i < facts.fileSize; i++) m.original[i] = FixtureByte(i);
    m.hasFile = facts.run->withFile;
    m.fileSize = m.hasFile ? facts.fileSize : 0;
    m.intro = !m.hasFile;
    m.mode = MM_NORMAL;
}

void ModelHandle(const DeviceEvent& event) {
    Model& m = TheModel();
    m.step++;
    m.lastEvent = event;
    const int lookups = TakeFixtureLookups();
    if (lookups > 0 && m.mode != MM_LIST)
        Fail("the fixture was opened again outside the file list (%d lookups)", lookups);
    if (m.mode == MM_QUIT) return;
    switch (event.kind) {
    case DEV_CHAR: {
        const int code = event.code;
        Key(m, code == 10 || code == 13 ? KEY_ENTER : (code == 27 ? KEY_ESCAPE : code), lookups);
        break;
    }
    case DEV_KEYPRESS:
        if (event.code == DEV_VK_BACK) {
            // The key press, then the character 8 that follows it.
            Key(m, KEY_BACKSPACE, lookups);
            Key(m, 8, 0);
        } else if (KeyOfVirtualKey(event.code) != 0) {
            Key(m, KeyOfVirtualKey(event.code), lookups);
        }
        break;
    case DEV_PAINT:
        if (m.mode == MM_NORMAL || m.mode == MM_OVERWRITE || m.mode == MM_COLON) DrawHexDump(m);
        break;
    case DEV_DESTROYED:
        // A closed window drops a typed value.
        Drop(m);
        m.mode = MM_QUIT;
        break;
    default:
        break;
    }
}

void ForgetRun() {
    TheModel() = Model();
    ForgetCheckedDump();
}

long StepNumber() {
    return TheModel().step;
}

std::string ModelSummary() {
    const Model& m = TheModel();
    static const char* const modes[] = {"normal", "overwrite", "colon", "search", "list", "help", "quit"};
    char typed[64] = "nothing typed";
    if (m.pending) std::snprintf(typed, sizeof typed, "0x%02X typed on byte %zu", m.pendingValue, m.pendingAddress);
    char text[256];
    std::snprintf(text, sizeof text,
                  "model: %s mode, file %s of %zu bytes%s, cursor on byte %zu (%s part), window from %zu, %s",
                  modes[m.mode], m.hasFile ? "open" : "not open", m.fileSize, m.writable ? ", writing on" : "",
                  m.cursor, m.textPart ? "text" : "hex", m.top, typed);
    return text;
}

}  // namespace kobfuzz
