// The extras that not every terminal has: a window title, a blinking
// underline cursor and focus reports. Each is used only where the terminal's
// description or its well-known name says it is understood, because an
// unknown sequence may show up on screen as garbage. The title is set only
// where the user's own can be put back.
#include <cstdlib>
#include <cstring>

#include "device/device.h"
#include "term_internal.h"
#include <term.h>

namespace {

const char kTitleSet[] = "\033]2;" KOB_WINDOW_TITLE "\007";
// DECSCUSR 3: a blinking underline, the shape and the blink of a desktop
// window's caret.
const char kUnderlineCursor[] = "\033[3 q";
const char kDefaultCursor[] = "\033[0 q";
const char kFocusReportsOn[] = "\033[?1004h";
const char kFocusReportsOff[] = "\033[?1004l";
const char kTitlePush[] = "\033[22;0t";
const char kTitlePop[] = "\033[23;0t";

// Terminal families that take the xterm sequences for cursor shapes
// and focus reports (or, like tmux, pass them on properly).
const char* const kXtermLike[] = {"xterm", "tmux",    "rxvt-unicode", "alacritty", "foot",    "st",
                                  "vte",   "wezterm", "konsole",      "contour",   "ghostty", nullptr};
// Terminals that keep a stack of titles, by what their TERM begins with (a
// name without '*' is the whole TERM). No terminal description says which
// do; VTE's terminals call themselves xterm-256color.
const char* const kTitleStacks[] = {"xterm*", "tmux*", "screen*", "rxvt*", "alacritty", "foot*", "kitty*", nullptr};

// "xterm" matches xterm and xterm-256color, not xtermish.
int NameIn(const char* name, const char* const* families) {
    for (int i = 0; families[i] != nullptr; i++) {
        const size_t length = std::strlen(families[i]);
        if (std::strncmp(name, families[i], length) == 0 && (name[length] == '\0' || name[length] == '-')) return 1;
    }
    return 0;
}

int NameMatches(const char* name, const char* const* patterns) {
    for (int i = 0; patterns[i] != nullptr; i++) {
        const size_t length = std::strcspn(patterns[i], "*");
        const int prefix = patterns[i][length] == '*';
        if (std::strncmp(name, patterns[i], length) == 0 && (prefix || name[length] == '\0')) return 1;
    }
    return 0;
}

const char* TerminalName() {
    const char* name = std::getenv("TERM");
    return name != nullptr ? name : "";
}

int InsideTmux() {
    const char* value = std::getenv("TMUX");
    return value != nullptr && value[0] != '\0';
}

int XtermLike() {
    return InsideTmux() || NameIn(TerminalName(), kXtermLike);
}

// tputs writes through a plain function; this is where it collects.
char* collectInto = nullptr;
int collectRoom = 0;

int CollectByte(int c) {
    if (collectRoom > 0) {
        *collectInto++ = static_cast<char>(c);
        collectRoom--;
    }
    return c;
}

// Appends text (a terminal capability when padded is set, so that its
// padding is worked out) to buffer, which holds length bytes of room in
// total; returns the new length.
int Collect(char* buffer, int room, int length, const char* text, int padded) {
    if (text == nullptr) return length;
    collectInto = buffer + length;
    collectRoom = room - length;
    if (padded) {
        tputs(text, 1, CollectByte);
    } else {
        for (const char* p = text; *p != '\0'; p++) CollectByte(*p);
    }
    return static_cast<int>(collectInto - buffer);
}

void AddReset(const char* text, int padded) {
    termState.resetLength = Collect(termState.resetBytes, static_cast<int>(sizeof termState.resetBytes),
                                    termState.resetLength, text, padded);
}

// The user's title is pushed on the terminal's stack, to be popped on the
// way out and at a suspend.
void StartTitle() {
    if (!NameMatches(TerminalName(), kTitleStacks)) return;
    TermWriteString(kTitlePush);
    termState.titlePushed = 1;
    TermWriteString(kTitleSet);
}

void StartCursorShape() {
    const char* shape = TermCapability("Ss");
    if (shape == nullptr && !XtermLike()) return;
    TermWriteString(shape != nullptr ? tiparm(shape, 3) : kUnderlineCursor);
    termState.cursorShaped = 1;
}

// A key code curses does not use for anything else.
int UnusedKeyCode(int from) {
    int code = from;
    while (has_key(code)) code++;
    return code;
}

int FocusKey(const char* sequence, int from) {
    const int known = key_defined(sequence);
    if (known > 0) return known;
    const int code = UnusedKeyCode(from);
    return define_key(sequence, code) == OK ? code : 0;
}

void StartFocusReports() {
    if (!XtermLike() && tigetflag("XF") <= 0) return;
    termState.focusInKey = FocusKey("\033[I", KEY_MAX + 0x200);
    termState.focusOutKey = FocusKey("\033[O", termState.focusInKey + 1);
    if (termState.focusInKey == 0 || termState.focusOutKey == 0) return;
    TermWriteString(kFocusReportsOn);
    termState.focusReports = 1;
}

}  // namespace

void TermFeaturesStart() {
    StartTitle();
    StartCursorShape();
    StartFocusReports();
}

void TermFeaturesStop() {
    if (termState.focusReports) TermWriteString(kFocusReportsOff);
    if (termState.cursorShaped) TermWriteString(kDefaultCursor);
    if (termState.titlePushed) TermWriteString(kTitlePop);
    termState.focusReports = 0;
    termState.cursorShaped = 0;
    termState.titlePushed = 0;
}

// What a crash handler writes: the same as term_features_stop and endwin,
// worked out now because nothing may be computed once the program is dying.
void TermResetBytesPrepare() {
    termState.resetLength = 0;
    if (termState.focusReports) AddReset(kFocusReportsOff, 0);
    if (termState.cursorShaped) AddReset(kDefaultCursor, 0);
    AddReset(TermCapability("sgr0"), 1);
    AddReset(TermCapability("cnorm"), 1);
    AddReset(TermCapability("rmkx"), 1);
    AddReset(TermCapability("rmcup"), 1);
    if (termState.titlePushed) AddReset(kTitlePop, 0);
}
