// The model's key handling: what each key and window event does to the
// editor's screen, mode, cursor, window and typed value, as the manual says,
// with the mends of the user trials: a typed value belongs to the byte it
// was typed on (written there by a move or a quit, kept through every
// repaint and resize, dropped by Escape and by a closed window), ZZ writes
// no Z, and every refit keeps the cursor's byte in the window.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "device/headless/headless.h"
#include "fuzz_model.h"
#include "kob.h"

namespace kobfuzz {

int IsHex(int key) {
    return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'f') || (key >= 'A' && key <= 'F');
}

// The key must have passed IsHex first. A key that is neither a digit nor 'a' to 'f' is counted
// from 'A', so any other key would give a meaningless number.
unsigned HexValue(int key) {
    if (key >= '0' && key <= '9') return static_cast<unsigned>(key - '0');
    if (key >= 'a' && key <= 'f') return static_cast<unsigned>(key - 'a' + 10);
    return static_cast<unsigned>(key - 'A' + 10);
}
Layout CurrentLayout() {
    const GridCells& grid = GridDrawn();
    return LayoutOf(grid.columns, grid.rows);
}

namespace {

// The values a byte of the file may hold. An entry is made on first use and starts with the
// fixture's own value, so an address missing from the map means the byte is still as it was. The
// address must lie inside the fixture, because original is indexed without a check.
std::bitset<256>& AllowedAt(Model& m, size_t address) {
    auto found = m.allowed.find(address);
    if (found != m.allowed.end()) return found->second;
    std::bitset<256>& values = m.allowed[address];
    values.set(m.original[address]);
    return values;
}

}  // namespace

// Turns the typed value into the only one the file may hold at that address. If byte 5 held 0x41
// and 0x0A is pending, its set goes from {0x41} to {0x0A}. Without a pending value nothing
// changes, so callers need not test for one.
void Commit(Model& m) {
    if (!m.pending) return;
    std::bitset<256>& values = AllowedAt(m, m.pendingAddress);
    m.fileMayHaveChanged = 1;
    m.fileChanges++;
    values.reset();
    values.set(m.pendingValue);
    m.pending = 0;
    m.digits = 0;
}

namespace {

// Forgets the typed value without touching the allowed set, so the file is still expected to hold
// what it held before.
void Drop(Model& m) {
    m.pending = 0;
    m.digits = 0;
}

// The hex dump is drawn: the window is refitted to the grid; a typed value
// stays pending.
void DrawHexDump(Model& m) {
    if (!m.hasFile || m.intro || m.fileSize == 0) return;
    // Before a search: the grid it started on, whatever its polls took.
    KeepCursorInWindow(m, ScanStartLayout(m));
}
void EndCommand(Model& m) {
    m.command.clear();
    m.mode = MM_NORMAL;
    // Must be cleared before the draw, which does nothing while the intro is up.
    m.intro = 0;
    DrawHexDump(m);
}

void Execute(Model& m) {
    // A command that gets past the early returns is offered to both the shift and the jump
    // handler, even after a match above. EndCommand comes last, so the window is refitted to the
    // cursor they leave.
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
        // The file picked replaces the cursor's file, which may be either
        // of the two in the folder: the model does not follow that.
        if (m.comparing) m.unchecked = 1;
        return;
    }
    if (text == ":w" && !m.facts.run->readOnly && m.hasFile) m.writable = 1;
    if (text == ":r" && m.hasFile) m.writable = 0;
    if (text == ":i") m.inspector = !m.inspector;
    ShiftCommand(m, text);
    JumpCommand(m, text);
    EndCommand(m);
}

void CommandKey(Model& m, int key) {
    if (key == KEY_BACKSPACE) {
        // The colon at the front stays, so Execute can compare the text with its colon.
        if (m.command.size() > 1) m.command.pop_back();
    } else if (key == KEY_ESCAPE) {
        EndCommand(m);
    } else if (key == KEY_ENTER) {
        Execute(m);
    } else if (key >= 20 && key != KEY_END) {
        m.command += static_cast<char>(key & 0xFF);
    }
}
// In hex, two digits make one byte, and the first already counts. '4' appends 0x04 and is
// remembered; '1' then makes 0x41, which replaces that last byte, and the digits start afresh. In
// text, a tab or a printable character is appended as it is.
void PatternKey(Model& m, int key) {
    if (ClearsThePattern(m, key)) return;
    if (key == KEY_BACKSPACE) {
        if (!m.pattern.empty()) m.pattern.pop_back();
        // The byte goes whole, even if only one digit was typed, so the next digit must begin a
        // new byte.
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
        // The refit precedes the search, which therefore starts from a window that holds the
        // cursor. Enter searches from the cursor's own byte, while 'n' starts one byte later.
        // Escape leaves the pattern in place for 'n' and 'p'.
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
        // Only the half-typed byte is forgotten. The earlier pattern stays and is edited further.
        m.patternDigit.clear();
        return 1;
    }
    if ((key != 'n' && key != 'p') || m.pattern.empty()) return 0;
    // The start may equal the file size: with 16 bytes and the cursor on byte 15, the search is
    // still made, from 16.
    if (key == 'n' && m.cursor + 1 <= m.fileSize) {
        Search(m, m.cursor + 1, 1);
        return 1;
    }
    // At byte 0 the unsigned subtraction would wrap round to a huge address.
    if (key == 'p' && m.cursor != 0) {
        Search(m, m.cursor - 1, 0);
        return 1;
    }
    return 0;
}
// ------------------------------------------------------------ typing
void TypeValue(Model& m, int key) {
    const Layout layout = CurrentLayout();
    if (!m.hasFile || layout.screenSize <= 0 || m.fileSize == 0) return;
    unsigned char value = static_cast<unsigned char>(key & 0xFF);
    if (!m.textPart) {
        if (!IsHex(key)) return;
        const unsigned digit = HexValue(key);
        const unsigned char afresh = static_cast<unsigned char>(digit);
        const unsigned char continued = static_cast<unsigned char>((m.pendingValue & 0x0F) * 16 + digit);
        // Digits pair up, and a third begins again. On a fresh byte '4' gives 0x04, 'f' then gives
        // 0x4F, and '2' after that gives 0x02. The text part takes the key's low byte and does not
        // count digits.
        if (m.digits >= 2 || !m.pending) m.digits = 0;
        m.digits++;
        value = m.digits == 1 ? afresh : continued;
    }
    m.pending = 1;
    m.pendingAddress = m.cursor;
    m.pendingValue = value;
}

void NormalKey(Model& m, int key) {
    if (key == 'i' || key == 'o') {
        // An empty file has nothing to overwrite.
        if (!m.hasFile || m.facts.run->readOnly || !m.writable || m.fileSize == 0) return;
        m.mode = MM_OVERWRITE;
        // Overwriting starts with no digits counted, so the first one typed opens a new value.
        Drop(m);
    } else if (key == KEY_ESCAPE) {
        DrawHexDump(m);
    }
}

// The key loop's own keys, in normal and overwrite mode.
void LoopKey(Model& m, int key) {
    if (key == 'Z' && m.previousKey == 'Z') {
        // The first Z was typed as a value; the quit writes what was
        // typed before it.
        if (m.mode == MM_OVERWRITE) {
            // In the text part with 'a' pending, the first Z saves 0x61 and then becomes the
            // pending 0x5A. The second Z puts 0x61 back, and Commit writes that.
            m.pending = m.pendingBeforeZ;
            m.pendingValue = m.valueBeforeZ;
            m.digits = m.digitsBeforeZ;
        }
        Commit(m);
        m.mode = MM_QUIT;
        return;
    }
    m.previousKey = key;
    // Saved before TypeValue below can replace the pending value with the Z.
    if (key == 'Z') {
        m.pendingBeforeZ = m.pending;
        m.valueBeforeZ = m.pendingValue;
        m.digitsBeforeZ = m.digits;
    }
    // In overwrite mode a colon goes on to TypeValue as a typed key.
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
        if (!CompareKey(m, key) && !SearchKey(m, key)) NormalKey(m, key);
    } else if (key == KEY_ESCAPE) {
        Drop(m);
        m.mode = MM_NORMAL;
    } else {
        TypeValue(m, key);
    }
}

// The file list opened the fixture: a new buffer, writing off.
void Reopen(Model& m) {
    // The allowed sets are not reset: it is the same file on disk, so bytes written before the
    // reopening are still expected there.
    m.hasFile = 1;
    m.fileSize = m.facts.fileSize;
    m.writable = 0;
    m.top = 0;
    m.cursor = 0;
    m.textPart = 0;
    Drop(m);
    EndCommand(m);
}

// The mode decides before the key does. fixtureLookups matters only in the file list, where it
// tells the model that the key really opened the fixture; any other key but Escape leaves the list
// up.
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

// The grid's key table (uiLowLevel.cpp), repeated on purpose: the model must not trust the editor's.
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
    case DEV_VK_END:
        return KEY_END;
    default:
        return 0;
    }
}

}  // namespace

Layout LayoutOf(int columns, int rows) {
    const Model& m = TheModel();
    Layout layout;
    layout.columns = columns;
    layout.rows = rows;
    // Each byte takes three columns in hex and one in text, with two columns to spare. 80 columns
    // give 78 / 4 = 19 bytes a line, hexEnd 58 and textStart 60.
    layout.lineSize = columns - 2 > 0 ? (columns - 2) / 4 : 0;
    int taken = InspectorRowsOf(columns, rows, m.inspector);
    layout.dumpRows = rows - 1 - taken > 0 ? rows - 1 - taken : 0;
    layout.firstRow = 0;
    layout.statusRow = rows - 1;
    layout.bothShown = 0;
    layout.otherFirstRow = -1;
    layout.otherStatusRow = -1;
    layout.gapRow = -1;
    if (m.comparing && rows >= 5) {
        // Both dumps give the inspector their rows alike, and keep one each.
        if (rows - 2 - taken < 2) taken = 0;
        // Each dump has its own status row, hence the 2. With 25 rows and no inspector, 23 are
        // left and each dump gets 11: rows 0 to 10 with status 11, and rows 12 to 22 with status
        // 24. The odd row, 23, is the gap.
        const int left = rows - 2 - taken;
        const int d = left / 2;
        layout.dumpRows = d;
        layout.bothShown = 1;
        layout.firstRow = m.activeFile == 0 ? 0 : d + 1;
        layout.statusRow = m.activeFile == 0 ? d : rows - 1;
        layout.otherFirstRow = m.activeFile == 0 ? d + 1 : 0;
        layout.otherStatusRow = m.activeFile == 0 ? rows - 1 : d;
        layout.gapRow = left % 2 == 1 ? 2 * d + 1 : -1;
    }
    // Set only here, because compare mode may have given up the inspector's rows.
    layout.inspectorRows = taken;
    layout.inspectorRow = rows - 1 - taken;
    layout.screenSize = layout.dumpRows * layout.lineSize;
    layout.textStart = columns - layout.lineSize - 1;
    layout.hexEnd = 3 * layout.lineSize + 1;
    return layout;
}

void KeepCursorInWindow(Model& m, const Layout& layout) {
    if (layout.screenSize <= 0 || m.fileSize == 0) return;
    const size_t line = static_cast<size_t>(layout.lineSize);
    const size_t rows = static_cast<size_t>(layout.dumpRows);
    // Fail does not return, so the unsigned subtraction below cannot wrap.
    if (m.cursor < m.top) Fail("model: the cursor's byte %zu lies before the window at %zu", m.cursor, m.top);
    const size_t row = (m.cursor - m.top) / line;
    // The window moves down by whole lines, just far enough to put the cursor on the last row.
    // With 19 bytes a line, 11 rows, top 0 and cursor 300, the row is 15, so top becomes 95 and
    // the cursor's row 10.
    if (row >= rows) m.top += (row - (rows - 1)) * line;
}

size_t ShownBytes(const Model& m, const Layout& layout) {
    const size_t screen = layout.screenSize > 0 ? static_cast<size_t>(layout.screenSize) : 0;
    // A window past the end shows nothing, instead of wrapping to a huge count.
    const size_t left = m.fileSize > m.top ? m.fileSize - m.top : 0;
    return screen < left ? screen : left;
}

void CursorCell(const Model& m, const Layout& layout, int* x, int* y) {
    if (m.fileSize == 0 || layout.lineSize <= 0) {
        *x = 0;
        *y = 0;
        return;
    }
    // The cell is relative to the dump: y leaves out layout.firstRow. With 19 bytes a line, index
    // 25 is row 1, k 6, so hex column 19.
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
    // Loaded even when the run names no file, since the file list can open the fixture later.
    m.original = FixtureBytes(facts.run->fixture);
    m.hasFile = facts.run->withFile;
    m.fileSize = m.hasFile ? facts.fileSize : 0;
    m.intro = !m.hasFile;
    m.mode = MM_NORMAL;
    if (facts.secondFd >= 0)
        StartCompare(m, facts.secondFd, facts.secondSize, SecondBytes(static_cast<size_t>(facts.run->second - 1)));
}

namespace {

void HandleEvent(Model& m, const DeviceEvent& event) {
    const int lookups = TakeFixtureLookups();
    // Tested before the quit mode returns, so an opening after the quit is a finding too.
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
            // The lookups were handed over with the first key; passing them again would count one
            // opening twice.
            Key(m, 8, 0);
        } else if (KeyOfVirtualKey(event.code) != 0) {
            Key(m, KeyOfVirtualKey(event.code), lookups);
        }
        break;
    case DEV_PAINT:
        // The search, list and help screens are left out: a repaint there does not refit the dump.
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

}  // namespace

void ModelHandle(const DeviceEvent& event, const ScanPolls& polls, int nextIsForPoll) {
    Model& m = TheModel();
    m.step++;
    m.lastEvent = event;
    m.scanPolls = &polls;
    m.scanPollsFollowed = 0;
    m.nextIsForPoll = nextIsForPoll;
    // The next event redraws the bottom row.
    m.cancelShown = 0;
    HandleEvent(m, event);
    // Polls take events only during a search. If the model followed none for this event, the
    // editor searched where it should not have.
    if (!polls.events.empty() && !m.scanPollsFollowed && !m.unchecked)
        Fail("a poll took %zu events while the editor handled an event that starts no search", polls.events.size());
    m.scanPolls = nullptr;
}

// Drops the pointers and descriptors of the finished run. RunOnce calls it after CheckEnd and
// before the second file is closed.
void ForgetRun() {
    TheModel() = Model();
    ForgetCheckedDump();
}

long StepNumber() {
    return TheModel().step;
}

std::string ModelSummary() {
    const Model& m = TheModel();
    // Indexed by the mode, so the order must match that of the MM_ values.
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
