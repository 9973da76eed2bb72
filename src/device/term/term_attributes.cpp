// The attribute changes between the display modes' looks, worked out once.
// On terminals of the ECMA-48 kind a change is one SGR sequence that turns
// on and off exactly what differs; elsewhere it is the terminal's own
// strings, after a reset whenever an attribute must go off.
#include <string_view>

#include "term_colour_choice.h"
#include "term_internal.h"
#include "term_render.h"
#include <term.h>

namespace {

const TermLook kPlain = {0, 0, -1, -1};

// The changes from each look, and from one not known (the last row).
TermBytes changes[TERM_MODES + 1][TERM_MODES];

// The parameters of an SGR sequence ("\033[" parameters "m"), or null when
// the bytes are something else.
const char* SgrParameters(const TermBytes& bytes, char* into, size_t room) {
    if (bytes.length < 3 || bytes.text[0] != '\033' || bytes.text[1] != '[' || bytes.text[bytes.length - 1] != 'm')
        return nullptr;
    const size_t count = bytes.length - 3;
    if (count >= room) return nullptr;
    for (size_t i = 0; i < count; i++) {
        const char c = bytes.text[2 + i];
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return nullptr;
        into[i] = c;
    }
    into[count] = '\0';
    return into;
}

// sgr0 as ECMA-48 terminals give it: "\033[m" or "\033[0m", perhaps with
// the character set chosen again around it, which never changes here.
int IsPlainReset(const TermBytes& reset) {
    std::string_view text(reset.text, reset.length);
    if (text.substr(0, 3) == "\033(B") text.remove_prefix(3);
    if (text.size() >= 3 && text.substr(text.size() - 3) == "\033(B") text.remove_suffix(3);
    if (!text.empty() && text.back() == '\017') text.remove_suffix(1);
    return text == "\033[m" || text == "\033[0m";
}

TermBytes Colour(const char* capability, const char* fallback, int number) {
    const char* chosen = capability != nullptr ? capability : fallback;
    if (chosen == nullptr || number < 0) return TermBytes{};
    return TermParameterised(chosen, number);
}

// What each attribute and colour of the looks is sent as.
struct Pieces {
    int ecma;  // every piece is an SGR sequence: they can be joined into one
    TermBytes reset;
    TermBytes bold;
    TermBytes reverse;
    TermBytes foreground[TERM_MODES];
    TermBytes background[TERM_MODES];
};

Pieces ThePieces(const TermBytes& reset) {
    Pieces pieces = {};
    pieces.reset = reset;
    pieces.bold = TermExpanded(TermCapability("bold"));
    // Without reverse video, standout is the nearest thing.
    const char* reverse = TermCapability("rev");
    pieces.reverse = TermExpanded(reverse != nullptr ? reverse : TermCapability("smso"));
    const char* foreground = TermCapability("setaf");
    const char* background = TermCapability("setab");
    for (int mode = 0; mode < TERM_MODES; mode++) {
        const TermLook& look = termState.looks[mode];
        if (TermWritesDirectColour()) {
            pieces.foreground[mode] = TermDirectColour(38, look.foreground);
            pieces.background[mode] = TermDirectColour(48, look.background);
            continue;
        }
        pieces.foreground[mode] = Colour(foreground, TermCapability("setf"), look.foreground);
        pieces.background[mode] = Colour(background, TermCapability("setb"), look.background);
    }
    char scratch[120];
    pieces.ecma = IsPlainReset(reset) && SgrParameters(pieces.bold, scratch, sizeof scratch) &&
                  SgrParameters(pieces.reverse, scratch, sizeof scratch);
    for (int mode = 0; mode < TERM_MODES && pieces.ecma; mode++) {
        const TermLook& look = termState.looks[mode];
        if (look.foreground >= 0 && !SgrParameters(pieces.foreground[mode], scratch, sizeof scratch)) pieces.ecma = 0;
        if (look.background >= 0 && !SgrParameters(pieces.background[mode], scratch, sizeof scratch)) pieces.ecma = 0;
    }
    return pieces;
}

void AddParameter(TermBytes* sequence, const char* parameter) {
    if (sequence->length > 2) TermBytesAddText(sequence, ";");
    TermBytesAddText(sequence, parameter);
}

void AddParametersOf(TermBytes* sequence, const TermBytes& piece) {
    char parameters[120];
    if (SgrParameters(piece, parameters, sizeof parameters)) AddParameter(sequence, parameters);
}

void AddColourChange(TermBytes* sequence, int was, int target, const TermBytes& piece, const char* terminalOwn) {
    if (was == target) return;
    if (target < 0)
        AddParameter(sequence, terminalOwn);
    else
        AddParametersOf(sequence, piece);
}

// One SGR sequence with exactly the changes; bold and reverse go off one
// at a time (22 and 27).
TermBytes JoinedChange(const Pieces& pieces, const TermLook* from, int to) {
    const TermLook& target = termState.looks[to];
    const TermLook& was = from != nullptr ? *from : kPlain;
    TermBytes sequence = {};
    TermBytesAddText(&sequence, "\033[");
    if (from == nullptr) AddParameter(&sequence, "0");
    if (was.bold && !target.bold) AddParameter(&sequence, "22");
    if (was.reverse && !target.reverse) AddParameter(&sequence, "27");
    if (!was.bold && target.bold) AddParametersOf(&sequence, pieces.bold);
    if (!was.reverse && target.reverse) AddParametersOf(&sequence, pieces.reverse);
    AddColourChange(&sequence, was.foreground, target.foreground, pieces.foreground[to], "39");
    AddColourChange(&sequence, was.background, target.background, pieces.background[to], "49");
    if (sequence.length == 2) return TermBytes{};
    TermBytesAddText(&sequence, "m");
    return sequence;
}

TermBytes PiecewiseChange(const Pieces& pieces, const TermLook* from, int to) {
    const TermLook& target = termState.looks[to];
    const int offFirst = from == nullptr || (from->bold && !target.bold) || (from->reverse && !target.reverse) ||
                         (from->foreground >= 0 && target.foreground < 0) ||
                         (from->background >= 0 && target.background < 0);
    const TermLook& was = offFirst ? kPlain : *from;
    TermBytes sequence = {};
    if (offFirst) TermBytesAdd(&sequence, pieces.reset);
    if (target.bold && !was.bold) TermBytesAdd(&sequence, pieces.bold);
    if (target.reverse && !was.reverse) TermBytesAdd(&sequence, pieces.reverse);
    if (target.foreground >= 0 && target.foreground != was.foreground) TermBytesAdd(&sequence, pieces.foreground[to]);
    if (target.background >= 0 && target.background != was.background) TermBytesAdd(&sequence, pieces.background[to]);
    return sequence;
}

}  // namespace

void TermAttributesPrepare(const TermBytes& reset) {
    const Pieces pieces = ThePieces(reset);
    for (int from = 0; from <= TERM_MODES; from++) {
        const TermLook* was = from < TERM_MODES ? &termState.looks[from] : nullptr;
        for (int to = 0; to < TERM_MODES; to++)
            changes[from][to] = pieces.ecma ? JoinedChange(pieces, was, to) : PiecewiseChange(pieces, was, to);
    }
}

const TermBytes& TermAttributeChange(int from, int to) {
    return changes[from >= 0 && from < TERM_MODES ? from : TERM_MODES][to];
}
