// The inspector's rows: what they take from the dump, the text of each byte
// order and its drawing, values in DM_NORMAL and labels in DM_BRIGHT.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "CScreen.h"
#include "inspector.h"

namespace {

// Both orders side by side need the room of a standard terminal: the
// address, the order and the four integers of up to 32 bits take 70 cells
// at most for a file below 4 GiB.
const int TWO_ROW_COLUMNS = 80;

enum ValueKind { VALUE_UNSIGNED, VALUE_SIGNED, VALUE_FLOAT };

struct ItemKind {
    const char* label;
    int size;
    ValueKind kind;
};

const ItemKind ITEMS[] = {
    {"u16", 2, VALUE_UNSIGNED}, {"s16", 2, VALUE_SIGNED},   {"u32", 4, VALUE_UNSIGNED}, {"s32", 4, VALUE_SIGNED},
    {"f32", 4, VALUE_FLOAT},    {"u64", 8, VALUE_UNSIGNED}, {"s64", 8, VALUE_SIGNED},   {"f64", 8, VALUE_FLOAT},
};
const int ITEM_COUNT = sizeof ITEMS / sizeof ITEMS[0];
// The address and the byte order come before the items.
const int PIECE_COUNT = ITEM_COUNT + 2;
const int PIECE_GAP = 2;

struct Piece {
    const char* label;  // null for the address
    char value[32];
};

uint64_t Assembled(const InspectedBytes& bytes, int size, int bigEndian) {
    uint64_t value = 0;
    for (int i = 0; i < size; i++) value = value << 8 | bytes.bytes[bigEndian ? i : size - 1 - i];
    return value;
}

void FormatValue(const ItemKind& item, uint64_t raw, char* out, size_t room) {
    if (item.kind == VALUE_UNSIGNED) {
        std::snprintf(out, room, "%" PRIu64, raw);
    } else if (item.kind == VALUE_SIGNED) {
        // The top bit of the item's own size is its sign.
        const int shift = 64 - 8 * item.size;
        const int64_t value = static_cast<int64_t>(raw << shift) >> shift;
        std::snprintf(out, room, "%" PRId64, value);
    } else if (item.size == 4) {
        const uint32_t word = static_cast<uint32_t>(raw);
        float value = 0;
        std::memcpy(&value, &word, sizeof value);
        std::snprintf(out, room, "%.6g", static_cast<double>(value));
    } else {
        double value = 0;
        std::memcpy(&value, &raw, sizeof value);
        std::snprintf(out, room, "%.6g", value);
    }
}

// As many hexadecimal digits as the file's last address needs, at least 8,
// so every address of one file takes the same cells.
int AddressDigits(kaddr_t fileSize) {
    int digits = 1;
    for (kaddr_t last = fileSize > 0 ? fileSize - 1 : 0; last > 0xF; last >>= 4) digits++;
    return digits > 8 ? digits : 8;
}

void MakePieces(const InspectedBytes& bytes, kaddr_t address, kaddr_t fileSize, int bigEndian, Piece* pieces) {
    const int digits = AddressDigits(fileSize);
    pieces[0].label = nullptr;
    if (bigEndian)
        std::snprintf(pieces[0].value, sizeof pieces[0].value, "%*s", digits + 2, "");
    else
        std::snprintf(pieces[0].value, sizeof pieces[0].value, "0x%0*" PRI_KADDR_HEX, digits, address);
    pieces[1].label = bigEndian ? "BE" : "LE";
    pieces[1].value[0] = 0;
    for (int i = 0; i < ITEM_COUNT; i++) {
        Piece& piece = pieces[i + 2];
        piece.label = ITEMS[i].label;
        if (bytes.count < ITEMS[i].size)
            std::snprintf(piece.value, sizeof piece.value, "-");
        else
            FormatValue(ITEMS[i], Assembled(bytes, ITEMS[i].size, bigEndian), piece.value, sizeof piece.value);
    }
}

// The cells piece i takes, the gap before it included.
int PieceWidth(const Piece* pieces, int i) {
    const int label = pieces[i].label != nullptr ? static_cast<int>(std::strlen(pieces[i].label)) : 0;
    const int value = static_cast<int>(std::strlen(pieces[i].value));
    return (i > 0 ? PIECE_GAP : 0) + label + value + (label > 0 && value > 0 ? 1 : 0);
}

// Copies text into the row from column x as far as the row goes.
int Put(char* text, int width, int x, const char* piece, char* labels, char mark) {
    for (; *piece != 0 && x < width; piece++, x++) {
        text[x] = *piece;
        labels[x] = mark;
    }
    return x;
}

}  // namespace

int InspectorRows(int columns, int rows) {
    // A grid without a byte per row shows no dump row to leave.
    if (columns - 2 < 4) return 0;
    const int wanted = columns >= TWO_ROW_COLUMNS ? 2 : 1;
    return rows - 1 - wanted >= 1 ? wanted : 0;
}

int InspectorItemsThatFit(const InspectedBytes& bytes, kaddr_t address, kaddr_t fileSize, int rows, int room) {
    int fit = PIECE_COUNT;
    for (int row = 0; row < rows && row < 2; row++) {
        Piece pieces[PIECE_COUNT];
        MakePieces(bytes, address, fileSize, row, pieces);
        int used = 0;
        int whole = 0;
        while (whole < PIECE_COUNT && used + PieceWidth(pieces, whole) <= room) used += PieceWidth(pieces, whole++);
        if (whole < fit) fit = whole;
    }
    return fit;
}

void ComposeInspectorRow(const InspectedBytes& bytes, kaddr_t address, kaddr_t fileSize, int bigEndian, int items,
                         int width, char* text, char* labels) {
    std::memset(text, ' ', static_cast<size_t>(width));
    std::memset(labels, 0, static_cast<size_t>(width));
    text[width] = 0;
    Piece pieces[PIECE_COUNT];
    MakePieces(bytes, address, fileSize, bigEndian, pieces);
    int x = 0;
    for (int i = 0; i < items && i < PIECE_COUNT; i++) {
        if (i > 0) x += PIECE_GAP;
        if (pieces[i].label != nullptr) {
            x = Put(text, width, x, pieces[i].label, labels, 1);
            if (pieces[i].value[0] != 0) x++;
        }
        x = Put(text, width, x, pieces[i].value, labels, 0);
    }
}

void CScreen::DrawInspector(const InspectedBytes* bytes, kaddr_t address, kaddr_t fileSize) {
    const CDumpLayout layout = GetDumpLayout();
    const int rows = layout.GetInspectorRows();
    const int width = layout.GetColumns();
    if (rows <= 0 || width <= 0) return;
    char* text = nullptr;
    char* labels = nullptr;
    size_t textSize = 0;
    size_t labelSize = 0;
    const size_t blockSize = static_cast<size_t>(width) + 1;
    if (needmemory(&text, &textSize, blockSize) && needmemory(&labels, &labelSize, blockSize)) {
        // Without a file there is no byte to inspect: the rows stay blank.
        const InspectedBytes none = {{0}, 0};
        const InspectedBytes& shown = bytes != nullptr ? *bytes : none;
        const int items = bytes != nullptr ? InspectorItemsThatFit(shown, address, fileSize, rows, width - 1) : 0;
        for (int row = 0; row < rows; row++) {
            const int y = layout.GetDumpRows() + row;
            ComposeInspectorRow(shown, address, fileSize, row, items, width, text, labels);
            setDisplayModus(DM_NORMAL);
            printxy(0, y, text);
            DrawLabels(y, text, labels, width);
        }
    }
    freememory(text);
    freememory(labels);
}

// Each run of label cells again, in the labels' mode.
void CScreen::DrawLabels(int y, char* text, const char* labels, int width) {
    setDisplayModus(DM_BRIGHT);
    for (int x = 0; x < width; x++) {
        if (!labels[x]) continue;
        int end = x;
        while (end < width && labels[end]) end++;
        const char after = text[end];
        text[end] = 0;
        printxy(x, y, text + x);
        text[end] = after;
        x = end;
    }
    setDisplayModus(DM_NORMAL);
}
