// Finding a move of rows: each row is hashed, and every changed row votes
// for the shifts at which an old row hashed alike; the few shifts with the
// most votes are then checked row by row, and the band of rows that saves
// the most cells at a shift is what moves. Rows of one content (blank rows) vote at
// a few places only, so that a screen of blanks costs no more than another.
#include "grid/row_moves.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const int kVotesPerRow = 4;
const int kShiftsTried = 3;
// A move costs a terminal about twenty bytes: it must save more cells.
const int kLeastGain = 24;

struct HashedRow {
    uint64_t hash;
    int row;
};

struct Scratch {
    uint64_t* nowHash;  // per row
    int* stay;          // per row: its cells that differ from its own old row
    HashedRow* before;  // sorted by hash
    int* votes;         // per shift, from -(rows - 1) to rows - 1
};

uint64_t HashRow(const GridCells& cells, int row) {
    const unsigned char* text = cells.text + GridCellIndex(cells, 0, row);
    const unsigned char* modes = cells.modes + GridCellIndex(cells, 0, row);
    uint64_t hash = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < cells.columns; i++) {
        hash = (hash ^ (static_cast<uint64_t>(text[i]) | static_cast<uint64_t>(modes[i]) << 8)) * 0x100000001B3u;
        hash ^= hash >> 29;
    }
    return hash;
}

// The cells of two rows that differ, eight at a time.
int DifferingCells(const GridCells& a, int rowA, const GridCells& b, int rowB) {
    const unsigned char* textA = a.text + GridCellIndex(a, 0, rowA);
    const unsigned char* textB = b.text + GridCellIndex(b, 0, rowB);
    const unsigned char* modesA = a.modes + GridCellIndex(a, 0, rowA);
    const unsigned char* modesB = b.modes + GridCellIndex(b, 0, rowB);
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    int count = 0;
    int i = 0;
    for (; i + 8 <= a.columns; i += 8) {
        uint64_t x, y, m, n;
        std::memcpy(&x, textA + i, 8);
        std::memcpy(&y, textB + i, 8);
        std::memcpy(&m, modesA + i, 8);
        std::memcpy(&n, modesB + i, 8);
        const uint64_t differs = (x ^ y) | (m ^ n);
        count += __builtin_popcountll(((((differs & low7) + low7) | differs) >> 7) & 0x0101010101010101u);
    }
    for (; i < a.columns; i++) count += textA[i] != textB[i] || modesA[i] != modesB[i];
    return count;
}

void Vote(const Scratch& s, int rows, int row) {
    const HashedRow key = {s.nowHash[row], 0};
    const HashedRow* begin = s.before;
    const HashedRow* end = begin + rows;
    const HashedRow* at =
        std::lower_bound(begin, end, key, [](const HashedRow& x, const HashedRow& y) { return x.hash < y.hash; });
    for (int n = 0; at != end && at->hash == key.hash && n < kVotesPerRow; ++at, ++n)
        if (at->row != row) s.votes[at->row - row + rows - 1]++;
}

// The best band at one shift: rows a..c that each differ less from the
// old row `by` below them than from their own (the cursor's highlight may
// differ), counted in the cells the move saves, less the cells of the rows
// it leaves without a source.
void TryShift(const GridCells& before, const GridCells& now, const Scratch& s, int by, int* bestGain,
              GridRowMove* best) {
    const int rows = now.rows;
    const int first = by > 0 ? 0 : -by;
    const int last = by > 0 ? rows - 1 - by : rows - 1;
    for (int a = first; a <= last;) {
        int c = a;
        int gain = 0;
        for (; c <= last; c++) {
            const int moved = DifferingCells(now, c, before, c + by);
            if (moved > s.stay[c] || 2 * moved > now.columns) break;
            gain += s.stay[c] - moved;
        }
        if (c == a) {
            a++;
            continue;
        }
        const int lostFrom = by > 0 ? c : a + by;
        for (int row = lostFrom; row < lostFrom + (by > 0 ? by : -by); row++) gain -= now.columns - s.stay[row];
        if (gain > *bestGain) {
            *bestGain = gain;
            *best = GridRowMove{by > 0 ? a : a + by, by > 0 ? c - 1 + by : c - 1, by};
        }
        a = c;
    }
}

GridRowMove Find(const GridCells& before, const GridCells& now, const unsigned char* rowChanged, const Scratch& s) {
    const int rows = now.rows;
    int movedRows = 0;
    for (int row = 0; row < rows; row++) {
        s.stay[row] = rowChanged[row] ? DifferingCells(now, row, before, row) : 0;
        movedRows += s.stay[row] > 0;
        s.before[row] = HashedRow{HashRow(before, row), row};
    }
    if (movedRows < 2) return GridRowMove{0, 0, 0};
    for (int row = 0; row < rows; row++) s.nowHash[row] = s.stay[row] ? HashRow(now, row) : s.before[row].hash;
    std::sort(s.before, s.before + rows, [](const HashedRow& x, const HashedRow& y) {
        return x.hash < y.hash || (x.hash == y.hash && x.row < y.row);
    });
    for (int row = 0; row < rows; row++)
        if (s.stay[row]) Vote(s, rows, row);
    GridRowMove best = {0, 0, 0};
    int bestGain = kLeastGain;
    for (int tried = 0; tried < kShiftsTried; tried++) {
        int shift = -1;
        for (int i = 0; i < 2 * rows - 1; i++)
            if (s.votes[i] > 0 && (shift < 0 || s.votes[i] > s.votes[shift])) shift = i;
        if (shift < 0) break;
        s.votes[shift] = 0;
        TryShift(before, now, s, shift - (rows - 1), &bestGain, &best);
    }
    return best;
}

}  // namespace

GridRowMove GridFindRowMove(const GridCells& before, const GridCells& now, const unsigned char* rowChanged) {
    const int rows = now.rows;
    if (rows < 2 || now.columns <= 0 || before.rows != rows || before.columns != now.columns)
        return GridRowMove{0, 0, 0};
    const size_t n = static_cast<size_t>(rows);
    Scratch s = {static_cast<uint64_t*>(std::malloc(n * sizeof(uint64_t))),
                 static_cast<int*>(std::malloc(n * sizeof(int))),
                 static_cast<HashedRow*>(std::malloc(n * sizeof(HashedRow))),
                 static_cast<int*>(std::calloc(2 * n, sizeof(int)))};
    GridRowMove move = {0, 0, 0};
    if (s.nowHash && s.stay && s.before && s.votes) move = Find(before, now, rowChanged, s);
    std::free(s.nowHash);
    std::free(s.stay);
    std::free(s.before);
    std::free(s.votes);
    return move;
}
