// The model's inspector: the rows it takes from the dump, and what they must
// show for the cursor's byte, worked out again from the file on the disk and
// the typed value rather than asked of the editor: the address, then the
// values of both byte orders, whole items only and the same on both rows,
// "-" where the file ends first, labels bright and the rest normal.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/headless/headless.h"
#include "fuzz_model.h"

namespace kobfuzz {

int InspectorRowsOf(int columns, int rows, int shown) {
    if (!shown || (columns - 2) / 4 <= 0) return 0;
    const int wanted = columns >= 80 ? 2 : 1;
    return rows - 1 - wanted >= 1 ? wanted : 0;
}

namespace {

struct Part {
    std::string label;
    std::string value;
};

std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Text(const char* format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The value of `size` bytes in one order; the bytes known are `known`.
uint64_t Number(const std::vector<unsigned char>& known, size_t size, int big) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; i++) {
        const unsigned char byte = big ? known[i] : known[size - 1 - i];
        value = value * 256 + byte;
    }
    return value;
}

std::string Item(const std::vector<unsigned char>& known, size_t size, char kind, int big) {
    if (known.size() < size) return "-";
    const uint64_t value = Number(known, size, big);
    if (kind == 'u') return Text("%" PRIu64, value);
    if (kind == 's') {
        // Two's complement: a set top bit stands for the value less 2^bits.
        const uint64_t sign = uint64_t{1} << (8 * size - 1);
        const int64_t below = -static_cast<int64_t>(~value & (sign - 1)) - 1;
        return Text("%" PRId64, (value & sign) != 0 ? below : static_cast<int64_t>(value));
    }
    if (size == 4) {
        const uint32_t bits = static_cast<uint32_t>(value);
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return Text("%.6g", static_cast<double>(f));
    }
    double d = 0;
    std::memcpy(&d, &value, 8);
    return Text("%.6g", d);
}

std::vector<Part> Parts(const Model& m, const std::vector<unsigned char>& known, int big) {
    int digits = 8;
    for (size_t last = m.fileSize > 0 ? m.fileSize - 1 : 0, d = 0; last > 0; last >>= 4)
        if (++d > 8) digits = static_cast<int>(d);
    std::vector<Part> parts;
    const std::string address = Text("0x%0*zX", digits, m.cursor);
    parts.push_back({"", big ? std::string(address.size(), ' ') : address});
    parts.push_back({big ? "BE" : "LE", ""});
    static const struct {
        const char* label;
        size_t size;
        char kind;
    } items[] = {{"u16", 2, 'u'}, {"s16", 2, 's'}, {"u32", 4, 'u'}, {"s32", 4, 's'},
                 {"f32", 4, 'f'}, {"u64", 8, 'u'}, {"s64", 8, 's'}, {"f64", 8, 'f'}};
    for (const auto& item : items) parts.push_back({item.label, Item(known, item.size, item.kind, big)});
    return parts;
}

// The row's text and, per cell, whether it belongs to a label.
void Render(const std::vector<Part>& parts, size_t count, std::string* text, std::string* labels) {
    for (size_t i = 0; i < count; i++) {
        if (i > 0) {
            *text += "  ";
            *labels += "00";
        }
        *text += parts[i].label;
        *labels += std::string(parts[i].label.size(), '1');
        if (!parts[i].label.empty() && !parts[i].value.empty()) {
            *text += " ";
            *labels += "0";
        }
        *text += parts[i].value;
        *labels += std::string(parts[i].value.size(), '0');
    }
}

size_t Width(const std::vector<Part>& parts, size_t count) {
    std::string text;
    std::string labels;
    Render(parts, count, &text, &labels);
    return text.size();
}

}  // namespace

void CheckInspector(const Model& m, const Layout& layout) {
    const int rows = layout.inspectorRows;
    if (rows <= 0) return;
    const size_t left = m.cursor < m.fileSize ? m.fileSize - m.cursor : 0;
    std::vector<unsigned char> known = ReadFixture(m, m.cursor, left < 8 ? left : 8);
    if (m.pending && m.pendingAddress >= m.cursor && m.pendingAddress - m.cursor < known.size())
        known[m.pendingAddress - m.cursor] = m.pendingValue;
    const std::vector<Part> order[2] = {Parts(m, known, 0), Parts(m, known, 1)};
    const size_t room = static_cast<size_t>(layout.columns - 1);
    size_t count = 0;
    while (count < order[0].size() && Width(order[0], count + 1) <= room &&
           (rows < 2 || Width(order[1], count + 1) <= room))
        count++;
    const GridCells& g = GridDrawn();
    for (int row = 0; row < rows; row++) {
        std::string text;
        std::string labels;
        Render(order[row], count, &text, &labels);
        const int y = layout.inspectorRow + row;
        for (int x = 0; x < g.columns; x++) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(g.columns) + static_cast<size_t>(x);
            const size_t i = static_cast<size_t>(x);
            const char want = i < text.size() ? text[i] : ' ';
            const int mode = i < labels.size() && labels[i] == '1' ? 2 : 0;
            if (g.text[at] != static_cast<unsigned char>(want) || g.modes[at] != mode)
                Fail("inspector row %d, cell %d shows '%c' in mode %d for byte %zu; the row should read '%s'", y, x,
                     g.text[at], g.modes[at], m.cursor, text.c_str());
        }
    }
}

}  // namespace kobfuzz
