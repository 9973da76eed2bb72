// The model of compare mode ("kob f g"): the second file, 'w', ']' and '[',
// the shift commands, and the checks of both files and both dumps.
//
// The model's fields are those of the file the cursor is in, as outside
// compare mode, so every key the model already follows acts there; the
// other file waits in Model::other and 'w' or a difference the cursor's
// file lacks swaps the two. Each file may differ from its fixture only by a
// value typed on that very byte of it and committed; the other dump shows
// the other file's bytes beside the cursor's (shifted), and a byte is bright
// in a dump where it differs from its twin and its own file holds it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "device/headless/headless.h"
#include "fuzz_model.h"

namespace kobfuzz {

namespace {

void SwapSides(Model& m) {
    OtherFile& o = m.other;
    std::swap(m.facts.fixtureFd, o.fixtureFd);
    std::swap(m.facts.fileSize, o.fileSize);
    std::swap(m.original, o.original);
    std::swap(m.allowed, o.allowed);
    std::swap(m.top, o.top);
    std::swap(m.cursor, o.cursor);
    m.fileSize = m.facts.fileSize;
    m.activeFile ^= 1;
}

// The distance from an address of the cursor's file to the one beside it in
// the other file.
int64_t OtherDistance(const Model& m) {
    return m.activeFile == 0 ? m.shift : -m.shift;
}

// The other dump's window changes with the cursor's, so a refit around the
// cursor decides the top: the next check takes it from the caret. Until
// then the top must not lie past the cursor.
void TopFromTheCaret(Model& m, size_t top) {
    m.top = top < m.cursor ? top : m.cursor;
    m.topUnsure = 1;
}

void SwitchDump(Model& m) {
    if (m.other.fileSize == 0) return;
    const int64_t distance = OtherDistance(m);
    const int64_t cursor = static_cast<int64_t>(m.cursor) + distance;
    const int64_t top = static_cast<int64_t>(m.top) + distance;
    SwapSides(m);
    const int64_t last = static_cast<int64_t>(m.fileSize) - 1;
    m.cursor = static_cast<size_t>(cursor < 0 ? 0 : cursor < last ? cursor : last);
    TopFromTheCaret(m, static_cast<size_t>(top < 0 ? 0 : top));
}

std::vector<unsigned char> ReadWhole(int fd, size_t size) {
    std::vector<unsigned char> bytes(size);
    if (size != 0 && pread(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size))
        Fail("cannot read a compared file back");
    return bytes;
}

struct BothFiles {
    std::vector<unsigned char> a;
    std::vector<unsigned char> b;
    int64_t shift;
    // -1 where the file lacks the byte beside A's address.
    int ByteOfA(int64_t at) const { return at >= 0 && at < Size(a) ? a[static_cast<size_t>(at)] : -1; }
    int ByteOfB(int64_t at) const {
        const int64_t there = at + shift;
        return there >= 0 && there < Size(b) ? b[static_cast<size_t>(there)] : -1;
    }
    static int64_t Size(const std::vector<unsigned char>& bytes) { return static_cast<int64_t>(bytes.size()); }
    int Differs(int64_t at) const { return ByteOfA(at) != ByteOfB(at); }
    int64_t End() const {
        const int64_t endB = shift >= 0 ? (Size(b) > shift ? Size(b) - shift : 0) : Size(b) - shift;
        return Size(a) > endB ? Size(a) : endB;
    }
};

BothFiles ReadBoth(const Model& m) {
    BothFiles both;
    std::vector<unsigned char> mine = ReadWhole(m.facts.fixtureFd, m.facts.fileSize);
    std::vector<unsigned char> theirs = ReadWhole(m.other.fixtureFd, m.other.fileSize);
    both.a = m.activeFile == 0 ? std::move(mine) : std::move(theirs);
    both.b = m.activeFile == 0 ? std::move(theirs) : std::move(mine);
    both.shift = m.shift;
    return both;
}

// A walk's polls are let through between its stretches; the files the
// fuzzer gives are far shorter than one, but what a poll takes is followed.
int WalkStopped(Model& m) {
    if (m.scanPolls == nullptr || m.scanPolls->events.empty()) return 0;
    m.scanPollsFollowed = 1;
    for (const FuzzEvent& e : m.scanPolls->events) {
        if (e.event.kind == DEV_DESTROYED) {
            m.mode = MM_QUIT;
            return 1;
        }
        if (e.duringScan) return 1;
        if (e.resize) TopFromTheCaret(m, m.top);
    }
    return 0;
}

void MoveToDifference(Model& m, int64_t found) {
    const int64_t here = m.activeFile == 0 ? found : found + m.shift;
    if (here >= 0 && here < static_cast<int64_t>(m.fileSize)) {
        const size_t target = static_cast<size_t>(here);
        const size_t line = static_cast<size_t>(CurrentLayout().lineSize);
        ShowAddress(m, target, target < line ? 0 : target - line, m.textPart);
        return;
    }
    const int64_t there = m.activeFile == 0 ? found + m.shift : found;
    if (there < 0 || there >= static_cast<int64_t>(m.other.fileSize)) return;
    SwapSides(m);
    m.cursor = static_cast<size_t>(there);
    TopFromTheCaret(m, m.top);
}

void FindDifference(Model& m, int forward) {
    const BothFiles both = ReadBoth(m);
    const int64_t end = both.End();
    const int64_t cursor =
        m.activeFile == 0 ? static_cast<int64_t>(m.cursor) : static_cast<int64_t>(m.cursor) - m.shift;
    int64_t at = 0;
    if (forward) {
        at = cursor < 0 ? 0 : cursor + 1;
        if (at >= end) return;
    } else {
        if (cursor <= 0 || end == 0) return;
        at = cursor - 1 < end ? cursor - 1 : end - 1;
    }
    if (WalkStopped(m)) return;
    for (; at >= 0 && at < end; at += forward ? 1 : -1) {
        if (both.ByteOfA(at) < 0 && both.ByteOfB(at) < 0) {
            // Between A's end and B's start (B shifted back past A) neither
            // file has a byte, so nothing differs; the gap is as long as
            // the shift, which may be far longer than the files.
            at = forward ? -both.shift - 1 : both.Size(both.a);
            continue;
        }
        if (both.Differs(at)) return MoveToDifference(m, at);
    }
}

int ParseShift(const std::string& text, int64_t* shift) {
    if (text.size() < 3 || text[0] != ':' || (text[1] != '+' && text[1] != '-')) return 0;
    const int hexadecimal = text.size() > 3 && text[2] == '0' && (text[3] == 'x' || text[3] == 'X');
    const size_t from = hexadecimal ? 4 : 2;
    const uint64_t base = hexadecimal ? 16 : 10;
    if (from >= text.size()) return 0;
    uint64_t value = 0;
    for (size_t i = from; i < text.size(); i++) {
        const int c = static_cast<unsigned char>(text[i]);
        if (!IsHex(c) || HexValue(c) >= base) return 0;
        if (value > (static_cast<uint64_t>(INT64_MAX) - HexValue(c)) / base) return 0;
        value = value * base + HexValue(c);
    }
    *shift = text[1] == '-' ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return 1;
}

unsigned char GridCell(int x, int y) {
    const GridCells& g = GridDrawn();
    return g.text[static_cast<size_t>(y) * static_cast<size_t>(g.columns) + static_cast<size_t>(x)];
}

int GridMode(int x, int y) {
    const GridCells& g = GridDrawn();
    return g.modes[static_cast<size_t>(y) * static_cast<size_t>(g.columns) + static_cast<size_t>(x)];
}

unsigned char Shown(unsigned char byte) {
    return (byte >= 32 && byte <= 93) || (byte >= 95 && byte <= 125) ? byte : '.';
}

// The byte of one file at window index i: the cursor's file with the typed
// value laid over it, the other's beside it; -1 where the file lacks it.
struct Strips {
    const Model* m;
    const BothFiles* both;
    int Mine(size_t i) const {
        const size_t address = m->top + i;
        if (address >= m->fileSize) return -1;
        if (m->pending && m->pendingAddress == address) return m->pendingValue;
        return m->activeFile == 0 ? both->a[address] : both->b[address];
    }
    int Theirs(size_t i) const {
        const int64_t address = static_cast<int64_t>(m->top + i) + OtherDistance(*m);
        const std::vector<unsigned char>& bytes = m->activeFile == 0 ? both->b : both->a;
        return address >= 0 && address < static_cast<int64_t>(bytes.size()) ? bytes[static_cast<size_t>(address)] : -1;
    }
};

const unsigned char HEX_UPPER[] = "0123456789ABCDEF";

// One dump's cells: its bytes, blanks where its file lacks one, "~" on a
// row where neither file has a byte, bright where the byte differs.
void CheckDumpCells(const Layout& layout, const Strips& strips, int firstRow, int mine) {
    const size_t line = static_cast<size_t>(layout.lineSize);
    for (int row = 0; row < layout.dumpRows; row++) {
        const int y = firstRow + row;
        const size_t start = static_cast<size_t>(row) * line;
        int any = 0;
        for (size_t k = 0; k < line; k++) any |= strips.Mine(start + k) >= 0 || strips.Theirs(start + k) >= 0;
        if (!any) {
            if (GridCell(0, y) != '~') Fail("compare: row %d holds no byte of either file but shows no '~'", y);
            continue;
        }
        for (size_t k = 0; k < line; k++) {
            const int own = mine ? strips.Mine(start + k) : strips.Theirs(start + k);
            const int twin = mine ? strips.Theirs(start + k) : strips.Mine(start + k);
            const int hex = 1 + 3 * static_cast<int>(k);
            const int text = layout.textStart + static_cast<int>(k);
            const unsigned char wantHigh = own < 0 ? static_cast<unsigned char>(' ') : HEX_UPPER[own >> 4];
            const unsigned char wantLow = own < 0 ? static_cast<unsigned char>(' ') : HEX_UPPER[own & 15];
            const unsigned char wantText = own < 0 ? ' ' : Shown(static_cast<unsigned char>(own));
            if (GridCell(hex, y) != wantHigh || GridCell(hex + 1, y) != wantLow || GridCell(text, y) != wantText)
                Fail("compare: the %s dump's cells of window index %zu (row %d) show '%c%c' '%c', want '%c%c' '%c'",
                     mine ? "cursor's" : "other", start + k, y, GridCell(hex, y), GridCell(hex + 1, y),
                     GridCell(text, y), wantHigh, wantLow, wantText);
            // The cursor's byte is drawn plain in its part, inverse in the other.
            if (mine && strips.m->top + start + k == strips.m->cursor) continue;
            const int bright = own >= 0 && own != twin;
            for (int x : {hex, hex + 1, text}) {
                const int mode = GridMode(x, y);
                if (mode != (bright ? 2 : 0))
                    Fail("compare: byte at window index %zu of the %s dump (cell %d,%d) is in mode %d; it %s",
                         start + k, mine ? "cursor's" : "other", x, y, mode, bright ? "differs" : "is equal or absent");
            }
        }
    }
}

}  // namespace

int CompareKey(Model& m, int key) {
    if (!m.comparing || !m.hasFile || m.intro) return 0;
    if (key == 'w') {
        SwitchDump(m);
        return 1;
    }
    if (key != ']' && key != '[') return 0;
    FindDifference(m, key == ']');
    return 1;
}

int ShiftCommand(Model& m, const std::string& text) {
    int64_t shift = 0;
    if (!m.comparing || !ParseShift(text, &shift)) return 0;
    m.shift = shift;
    return 1;
}

void CheckBothFiles(Model& m) {
    CheckFile(m);
    if (!m.comparing) return;
    SwapSides(m);
    CheckFile(m);
    SwapSides(m);
}

int CompareRowIsEmpty(const Model& m, const Layout& layout, size_t rowStart) {
    const size_t line = static_cast<size_t>(layout.lineSize);
    const std::vector<unsigned char> theirs = ReadWhole(m.other.fixtureFd, m.other.fileSize);
    for (size_t k = 0; k < line; k++) {
        const int64_t address = static_cast<int64_t>(m.top + rowStart + k) + OtherDistance(m);
        if (address >= 0 && address < static_cast<int64_t>(theirs.size())) return 0;
    }
    return 1;
}

void CheckCompareDumps(const Model& m, const Layout& layout) {
    if (!m.comparing || !layout.bothShown || layout.screenSize <= 0) return;
    const BothFiles both = ReadBoth(m);
    const Strips strips = {&m, &both};
    CheckDumpCells(layout, strips, layout.firstRow, 1);
    CheckDumpCells(layout, strips, layout.otherFirstRow, 0);
    if (layout.gapRow >= 0 && GridCell(0, layout.gapRow) != '~')
        Fail("compare: the row left over (%d) does not show '~'", layout.gapRow);
}

void StartCompare(Model& m, int fd, size_t size, const std::vector<unsigned char>& bytes) {
    m.comparing = 1;
    m.activeFile = 0;
    m.shift = 0;
    m.other.fixtureFd = fd;
    m.other.fileSize = size;
    m.other.original = bytes;
    m.other.allowed.clear();
    m.other.top = 0;
    m.other.cursor = 0;
}

}  // namespace kobfuzz
