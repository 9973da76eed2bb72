// The key script: plain bytes are typed characters, <name> tokens are the
// other keys and the window's events. The whole script is parsed when the
// options are read, so a typo fails at once instead of halfway through a run.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "headless.h"

namespace {

// Turns script text into the array of actions in Headless() that the event functions later walk by
// index. HeadlessParseScript splits the text: a byte outside a token becomes an action through
// AppendChar, and a token goes to ParseToken, which appends a zeroed action and lets one parser
// after another try to fill it. A later call adds its actions behind the earlier ones. The parsers
// answer 1 or 0, and the first failure stops the parse with a message in the caller's buffer. The
// unfinished action then stays in the array, so the caller must not run the script.
const long MAX_REPEAT = 100000000L;
// Both limits hold for --size and <resize>: 10000x400 is exactly 4000000 cells and passes,
// 10000x401 does not.
const int MAX_SIDE = 10000;
const size_t MAX_CELLS = 4000000;

// Keys without a character that the editor does not use: they reach the
// grid as key presses with these codes and must yield nothing.
const int VK_INSERT = 0x2D;
const int VK_DELETE = 0x2E;
const int VK_F1 = 0x70;

// A token name and the event it stands for: kind is a DeviceEventKind, and code is 0 for the
// window's events, which carry none.
struct NamedToken {
    const char* name;
    int kind;
    int code;
};

// Names are compared whole and without regard to case, so the order does not matter. ParseKeyName
// tries the hex form first, so a name added here must not look like x and one or two hex digits.
// scan-Esc is missing because it also has to set duringScan.
const NamedToken NAMED_TOKENS[] = {
    {"Enter", DEV_CHAR, 13},
    {"LF", DEV_CHAR, 10},
    {"Esc", DEV_CHAR, 27},
    {"Tab", DEV_CHAR, 9},
    {"lt", DEV_CHAR, '<'},
    {"BS", DEV_KEYPRESS, DEV_VK_BACK},
    {"Up", DEV_KEYPRESS, DEV_VK_UP},
    {"Down", DEV_KEYPRESS, DEV_VK_DOWN},
    {"Left", DEV_KEYPRESS, DEV_VK_LEFT},
    {"Right", DEV_KEYPRESS, DEV_VK_RIGHT},
    {"PgUp", DEV_KEYPRESS, DEV_VK_PRIOR},
    {"PgDn", DEV_KEYPRESS, DEV_VK_NEXT},
    {"Home", DEV_KEYPRESS, DEV_VK_HOME},
    {"End", DEV_KEYPRESS, DEV_VK_END},
    {"Del", DEV_KEYPRESS, VK_DELETE},
    {"Ins", DEV_KEYPRESS, VK_INSERT},
    {"F1", DEV_KEYPRESS, VK_F1},
    {"focus-out", DEV_FOCUS_OUT, 0},
    {"focus-in", DEV_FOCUS_IN, 0},
    {"paint", DEV_PAINT, 0},
    {"close", DEV_DESTROYED, 0},
};

// The token is a slice of the script with no zero at its end, so its length has to go into the
// format.
void SetError(char* error, size_t size, const char* what, const char* token, size_t length) {
    std::snprintf(error, size, "%s: <%.*s>", what, static_cast<int>(length), token);
}

// Adds a zeroed action at the end and returns it, or null when memory runs out. The pointer holds
// only until the next call, since realloc may move the array; the event functions therefore go by
// index.
HeadlessAction* AppendAction() {
    HeadlessState& s = Headless();
    if (s.actionCount == s.actionCapacity) {
        size_t capacity = s.actionCapacity ? 2 * s.actionCapacity : 64;
        void* grown = std::realloc(s.actions, capacity * sizeof(HeadlessAction));
        if (!grown) return nullptr;
        s.actions = static_cast<HeadlessAction*>(grown);
        s.actionCapacity = capacity;
    }
    HeadlessAction* action = &s.actions[s.actionCount++];
    // realloc does not clear what it adds. The parsers rely on the zeros: duringScan stays 0 for
    // ordinary keys, and ParseOutsideWrite counts its bytes up from 0.
    std::memset(action, 0, sizeof *action);
    action->count = 1;
    return action;
}

// A typed byte as the dumps name it: itself when printable, else \xHH.
void CharLabel(char* label, size_t size, unsigned char byte) {
    // The blank is left out on purpose of the printable range, so it shows as \x20 in a label, and
    // a backslash shows as \x5C.
    if (byte > 0x20 && byte <= 0x7E && byte != '\\')
        std::snprintf(label, size, "%c", byte);
    else
        std::snprintf(label, size, "\\x%02X", byte);
}

// Reads one or two hex digits: "41" gives 4 * 16 + 1 = 65. Code 0 is refused, as a typed character
// is 1 to 255.
int ParseHexCode(const char* text, size_t length, int* code) {
    if (length < 1 || length > 2) return 0;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return 0;
        value = value * 16 + (std::isdigit(static_cast<unsigned char>(text[i]))
                                  ? text[i] - '0'
                                  : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10);
    }
    *code = value;
    return value >= 1 && value <= 255;
}

// Splits "name*N" into the name's length and N (1 without a suffix).
int SplitRepeat(const char* token, size_t length, size_t* nameLength, long* count) {
    const char* star = static_cast<const char*>(std::memchr(token, '*', length));
    *nameLength = length;
    *count = 1;
    if (!star) return 1;
    *nameLength = static_cast<size_t>(star - token);
    char digits[16] = {0};
    size_t n = length - *nameLength - 1;
    // Refuses "Up*" with no number, and more than 15 digits, which would leave no room for the
    // closing zero.
    if (n == 0 || n >= sizeof digits) return 0;
    std::memcpy(digits, star + 1, n);
    char* end = nullptr;
    *count = std::strtol(digits, &end, 10);
    // strtol stops at the first character that is no digit, so "3x" leaves end short of the zero
    // and fails.
    return *end == 0 && *count >= 1 && *count <= MAX_REPEAT;
}

// The length is compared first because the token has no closing zero; without that, a name would
// also match a longer token that begins with it.
int NameIs(const char* token, size_t length, const char* name) {
    return std::strlen(name) == length && strncasecmp(token, name, length) == 0;
}

// Returns 0 both for another kind of token and for a bad size; ParseToken then finds no such name
// and reports an unknown token.
int ParseResize(const char* token, size_t length, HeadlessAction* action) {
    const char* prefix = "resize ";
    size_t prefixLength = std::strlen(prefix);
    if (length <= prefixLength || strncasecmp(token, prefix, prefixLength) != 0) return 0;
    char size[32] = {0};
    if (length - prefixLength >= sizeof size) return 0;
    std::memcpy(size, token + prefixLength, length - prefixLength);
    if (!HeadlessParseSize(size, &action->width, &action->height)) return 0;
    action->kind = ACTION_RESIZE;
    // The action carries a paint event, which Deliver hands over after it has resized the grid. It
    // is no key, so a poll may take it too.
    action->event.kind = DEV_PAINT;
    std::snprintf(action->label, sizeof action->label, "<resize %dx%d>", action->width, action->height);
    return 1;
}

// <outside-write ADDRESS HEX PATH>: up to 16 bytes in hexadecimal written at
// the decimal ADDRESS of PATH (the rest of the token, blanks included).
int ParseOutsideWrite(const char* token, size_t length, HeadlessAction* action) {
    const char* prefix = "outside-write ";
    const size_t prefixLength = std::strlen(prefix);
    if (length <= prefixLength || strncasecmp(token, prefix, prefixLength) != 0) return 0;
    char text[4200] = {0};
    if (length - prefixLength >= sizeof text) return 0;
    std::memcpy(text, token + prefixLength, length - prefixLength);
    char* end = nullptr;
    HeadlessOutsideWrite& w = action->outside;
    w.address = std::strtoll(text, &end, 10);
    // There must be a number, one blank right behind it, and no negative address.
    if (end == text || *end != ' ' || w.address < 0) return 0;
    const char* hex = end + 1;
    const char* blank = std::strchr(hex, ' ');
    // The first blank after the hex digits ends them, and what follows is the path, which must not
    // be empty. Later blanks belong to the path.
    if (blank == nullptr || blank[1] == 0) return 0;
    const size_t digits = static_cast<size_t>(blank - hex);
    // Two digits make a byte: "1122" is 4 digits and 2 bytes, and 32 digits fill the 16 bytes
    // exactly. This check is what keeps the loop below inside w.bytes.
    if (digits == 0 || digits % 2 != 0 || digits / 2 > sizeof w.bytes) return 0;
    for (size_t i = 0; i < digits; i++)
        if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return 0;
    for (size_t i = 0; i < digits; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], 0};
        w.bytes[w.count++] = static_cast<unsigned char>(std::strtol(pair, nullptr, 16));
    }
    // A copy is needed because the token has no life beyond the parse: a script file's buffer is
    // freed right after it.
    w.path = strdup(blank + 1);
    if (w.path == nullptr) return 0;
    action->kind = ACTION_OUTSIDE;
    std::snprintf(action->label, sizeof action->label, "<outside-write>");
    return 1;
}

// Fills the action for a key or event name; 0 when the name is unknown.
int ParseKeyName(const char* name, size_t length, HeadlessAction* action) {
    int code = 0;
    if (length >= 2 && (name[0] == 'x' || name[0] == 'X') && ParseHexCode(name + 1, length - 1, &code)) {
        action->event.kind = DEV_CHAR;
        action->event.code = code;
        return 1;
    }
    // The one key a scan lets through; any wait takes it, the first one
    // that comes.
    if (NameIs(name, length, "scan-Esc")) {
        action->event.kind = DEV_CHAR;
        action->event.code = 27;
        action->duringScan = 1;
        return 1;
    }
    for (const NamedToken& known : NAMED_TOKENS) {
        if (NameIs(name, length, known.name)) {
            action->event.kind = known.kind;
            action->event.code = known.code;
            return 1;
        }
    }
    return 0;
}

int ParseToken(const char* token, size_t length, char* error, size_t size) {
    HeadlessAction* action = AppendAction();
    if (!action) {
        std::snprintf(error, size, "out of memory");
        return 0;
    }
    // These two come before SplitRepeat, so a '*' in an outside write's path stays part of the
    // path. They and <dump> take no repeat count: <dump*3> ends as an unknown token.
    if (ParseResize(token, length, action)) return 1;
    if (ParseOutsideWrite(token, length, action)) return 1;
    if (NameIs(token, length, "dump")) {
        action->kind = ACTION_DUMP;
        std::snprintf(action->label, sizeof action->label, "<dump>");
        return 1;
    }
    size_t nameLength = 0;
    if (!SplitRepeat(token, length, &nameLength, &action->count)) {
        SetError(error, size, "bad repeat count", token, length);
        return 0;
    }
    if (!ParseKeyName(token, nameLength, action)) {
        SetError(error, size, "unknown token", token, length);
        return 0;
    }
    action->kind = ACTION_EVENT;
    // The label leaves out the count and keeps the case as typed, so every delivery of <Up*100> is
    // named <Up>. A name too long for the label is cut.
    std::snprintf(action->label, sizeof action->label, "<%.*s>", static_cast<int>(nameLength), token);
    return 1;
}

// One action for each byte: a character of several bytes in UTF-8 arrives as several events. The
// unsigned type keeps codes above 127 positive.
int AppendChar(unsigned char byte, char* error, size_t size) {
    HeadlessAction* action = AppendAction();
    if (!action) {
        std::snprintf(error, size, "out of memory");
        return 0;
    }
    action->kind = ACTION_EVENT;
    action->event.kind = DEV_CHAR;
    action->event.code = byte;
    CharLabel(action->label, sizeof action->label, byte);
    return 1;
}

}  // namespace

// Reads "WxH", with nothing after H, and writes the two results only when the whole text is valid.
// A side of 0 is accepted.
int HeadlessParseSize(const char* text, int* columns, int* rows) {
    char* end = nullptr;
    // Base 10 matters: in "0x10" the number ends at the x, giving width 0 and height 10, where a
    // hex reading would swallow the x.
    long width = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return 0;
    const char* second = end + 1;
    long height = std::strtol(second, &end, 10);
    if (end == second || *end != 0) return 0;
    // The sides are checked before they are multiplied, so the product is at most 100000000 and
    // cannot overflow.
    if (width < 0 || height < 0 || width > MAX_SIDE || height > MAX_SIDE ||
        static_cast<size_t>(width) * static_cast<size_t>(height) > MAX_CELLS)
        return 0;
    *columns = static_cast<int>(width);
    *rows = static_cast<int>(height);
    return 1;
}

int HeadlessParseScript(const char* text, int skipLineBreaks, char* error, size_t size) {
    const char* p = text;
    while (*p) {
        if (*p != '<') {
            unsigned char byte = static_cast<unsigned char>(*p++);
            // Only line breaks outside tokens are dropped; one inside <...> stays in the token's
            // text.
            if (skipLineBreaks && (byte == '\n' || byte == '\r')) continue;
            if (!AppendChar(byte, error, size)) return 0;
            continue;
        }
        // The first '>' ends the token, so a path in <outside-write> cannot contain one. Outside a
        // token, '>' is an ordinary typed character.
        const char* close = std::strchr(p + 1, '>');
        if (!close) {
            std::snprintf(error, size, "'<' without '>' (type '<' as <lt>): %.20s", p);
            return 0;
        }
        if (!ParseToken(p + 1, static_cast<size_t>(close - p - 1), error, size)) return 0;
        p = close + 1;
    }
    return 1;
}
