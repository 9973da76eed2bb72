// Small readers of the hex-dump screen shared by the navigation, editing and
// command tests: where the cursor is, which address the status line names,
// where the window starts, and how a file differs from what was expected.
#ifndef KOB_E2E_HEXDUMP_CHECKS_H
#define KOB_E2E_HEXDUMP_CHECKS_H

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace kobtest {

// A byte pattern that differs between the window starts the tests reach, so
// that the first hex cell tells which address the window begins at.
inline unsigned char PatternByte(size_t i) {
    return static_cast<unsigned char>((i * 7 + 3) & 0xFF);
}

inline std::string PatternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(PatternByte(i));
    return bytes;
}

// The cursor's address from the status line's "[address/size]", -1 when the
// bottom row shows no status line.
inline long StatusAddress(const Screen& screen) {
    std::string row = screen.row(screen.height - 1);
    for (size_t open = row.find('['); open != std::string::npos; open = row.find('[', open + 1)) {
        size_t slash = row.find('/', open);
        size_t close = row.find(']', open);
        if (slash == std::string::npos || close == std::string::npos || slash > close) continue;
        std::string first = row.substr(open + 1, slash - open - 1);
        if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) continue;
        return std::strtol(first.c_str(), nullptr, 10);
    }
    return -1;
}

// The twin of a cursor cell on an 80-column grid: the text cell of a hex
// cell and the other way round.
inline int TwinColumn80(int x) {
    const int textStart = 60;
    return x < textStart ? x / 3 + textStart : (x - textStart) * 3 + 1;
}

// Cells in inverse video on the dump rows.
inline int InverseDumpCells(const Screen& screen) {
    int count = 0;
    for (int y = 0; y < screen.height - 1; ++y)
        for (int x = 0; x < screen.width; ++x) count += screen.modeAt(x, y) == 1;
    return count;
}

// Empty when actual is expected; otherwise the size difference or the first
// differing bytes, readable in a failure message.
inline std::string DescribeDifference(const std::string& actual, const std::string& expected) {
    if (actual.size() != expected.size())
        return "file size " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size());
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < actual.size() && shown < 8; ++i) {
        if (actual[i] == expected[i]) continue;
        text += "byte " + std::to_string(i) + " is 0x" + Hex(static_cast<unsigned char>(actual[i])) + ", expected 0x" +
                Hex(static_cast<unsigned char>(expected[i])) + "; ";
        ++shown;
    }
    return text;
}

// A bottom-row text as the grid shows it: cut or padded with blanks to the
// width.
inline std::string PaddedRow(const std::string& text, int width) {
    const size_t columns = static_cast<size_t>(width);
    return text.size() >= columns ? text.substr(0, columns) : text + std::string(columns - text.size(), ' ');
}

// original with the given (address, byte) changes applied.
inline std::string WithChanges(std::string original, const std::vector<std::pair<size_t, unsigned char>>& changes) {
    for (const auto& change : changes) original[change.first] = static_cast<char>(change.second);
    return original;
}

}  // namespace kobtest

#endif
