// The model of where the cursor and the view go: the movement keys, a
// jump and a search match, as the manual says, with the editor's choices
// left open where it leaves them open (the view for a match on a grid of one
// dump row, the part on a grid without bytes per row).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/headless/headless.h"
#include "fuzz_model.h"
#include "kob.h"

namespace kobfuzz {

namespace {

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

}  // namespace

// The editor's list of moving keys (CHexEdNavigate.cpp), repeated on purpose: the model must not trust it.
int IsMovementKey(const Model& m, int key) {
    if (IsEndOrTab(m, key)) return 1;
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
    if (m.mode == MM_OVERWRITE) Commit(m);
    Nav nav{&m, CurrentLayout()};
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
    case KEY_END:
    case '\t':
        MoveEndOrTab(m, nav.layout, key);
        break;
    default:
        nav.Up(x, y);
        break;
    }
}

// Brings an address into view as a jump or a search match does: a window
// that does not show it is read again from `from`.
void ShowAddress(Model& m, size_t target, size_t from, int textPart) {
    const Layout layout = CurrentLayout();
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

namespace {

// ------------------------------------------------------------ jumps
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
    const Layout layout = CurrentLayout();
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
    const unsigned char* data = file.data();
    // Only where the first byte agrees is the rest compared.
    if (forward) {
        for (size_t at = start; at <= last; at++) {
            const void* first = std::memchr(data + at, pattern[0], last - at + 1);
            if (first == nullptr) return 0;
            at = static_cast<size_t>(static_cast<const unsigned char*>(first) - data);
            if (SameBytes(data + at, pattern, n)) return *match = at, 1;
        }
        return 0;
    }
    // The positions below `end` are still to be tried.
    size_t end = (start < last ? start : last) + 1;
    while (end > 0) {
        const void* first = memrchr(data, pattern[0], end);
        if (first == nullptr) return 0;
        const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(first) - data);
        if (SameBytes(data + at, pattern, n)) return *match = at, 1;
        end = at;
    }
    return 0;
}

}  // namespace

int JumpCommand(Model& m, const std::string& text) {
    uint64_t number = 0;
    const int kind = ParseJump(text, &number);
    if (kind == JUMP_NONE) return 0;
    Jump(m, kind, number);
    return 1;
}

int Search(Model& m, size_t start, int forward) {
    if (ScanStartLayout(m).rows <= 0) return 0;
    size_t match = 0;
    const int found = FindMatch(m, start, forward, &match);
    if (FollowScan(m, start, forward, found ? &match : nullptr) != SCAN_ENDED || !found) return 0;
    if (m.fileSize == 0) KnownFault("empty-search");
    const size_t line = static_cast<size_t>(CurrentLayout().lineSize);
    ShowAddress(m, match, match < line ? 0 : match - line, m.textPart);
    return 1;
}

}  // namespace kobfuzz
