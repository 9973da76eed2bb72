// The fixed screens: intro, help, command-line usage and the fallback for a
// screen the dispatcher does not know. Every table line is a format without
// arguments, so "%%" in it shows as one "%". The lines are constants of this
// file, never outside text, so the format warnings about a format that is not
// a literal are switched off around the three calls that print them, and only
// there.
#include "CScreen.h"

namespace {

const char* const cmdhelp[] = {
    "Hexadecimal Long File Tool",
    "usage: kob [option(s)] [file]",
    "options:",
    "    -h, --help................Displays this message.",
    "    -r, --read-only...........Open buffers in read only modus.",
    "    --version.................Prints the version and ends.",
    "",
    "press any key...",
    nullptr,
};

// What the printed usage adds to the screen's lines, never drawn: the usage
// screen keeps its lines, and the help screen has no row for these either.
const char* const printedOnly[] = {
    "    --changes [file]..........Lists the bytes written (of file, or all).",
    "    --revert file.............Puts back bytes (--session N, --last N).",
    "    --changes --prune days....Drops records older than days.",
    "compare: kob [option(s)] file1 file2 (']' and '[' step through the differences)",
    "commands and keys beyond the help screen (:h; man kob has them all):",
    "    :i<enter>.................Shows or hides the values at the cursor.",
    "    End.......................Goes to the last byte of the file.",
    "    Tab.......................Goes between the hex and the text cell of a byte.",
    "    Ctrl-U....................Empties the search pattern.",
    nullptr,
};

// Lines 1 and 2 are placeholders, replaced by position when drawn.
const char* const intro[] = {
    " HEXADECIMAL FILE TOOL ",
    "$BUILD",
    "$VERSION",
    "",
    "",
    "https://opensource.org/licenses/MIT",
    "",
    "type  :q<enter>   to quit      ",
    "type  :h<enter>   for help     ",
    "type  :ls<enter>  to list files",
    nullptr,
};

const char* const help[] = {
    " kob help...",
    " This tool allows you to modify large binary files.",
    "",
    " COLON COMMANDS:",
    "  Type ':' and the command on the bottom line, then <enter> to carry it out.",
    "  From the main screen (=welcome and hexdump)",
    "   :ls..............lists files/folders",
    "   :[address].......Jumps to address or %% of file (eg ':15' or ':50%%')",
    "                   addresses are decimal unless written ':0x...' (eg ':0x1F0')",
    "   :q or ZZ.........quits",
    "   :w...............Enables writing mode of the buffer",
    "   :r...............Disables writing mode of the buffer",
    "   i or o...........overwrite mode (warning: changes are applied directly)",
    "                   type the hex value in hex part of the screendump",
    "                                       OR",
    "                   the character in the text part of the screendump",
    "   /................Specify search pattern",
    "   n................search next occurrence",
    "   p................search previous occurrence",
    "",
    "  From the filelist screen:",
    "   :cd.............change directory (eg: ':cd /' changes to the root folder).",
    "",
    " The escape key is used to cancel all activities.",
    nullptr,
};

const char* const CREDIT_TOP = "kob - hex editor for very large files";
const char* const CREDIT_LEFT = " (c) 2026 the kob developers";
const char* const CREDIT_RIGHT = "MIT licence ";

int CountLines(const char* const* table) {
    int n = 0;
    while (table[n] != nullptr) n++;
    return n;
}

}  // namespace

// The screen's lines up to the blank one before "press any key...", which
// a printed text has no use for; then what the screens do not name.
void PrintCommandlineHelp(std::FILE* out) {
    for (int i = 0; cmdhelp[i] != nullptr && cmdhelp[i][0] != '\0'; i++) std::fprintf(out, "%s\n", cmdhelp[i]);
    for (int i = 0; printedOnly[i] != nullptr; i++) std::fprintf(out, "%s\n", printedOnly[i]);
}

void CScreen::DrawUnknownScreen(SCREENID id) {
    const int middle = GetMaxY() / 2;
    clrscr();
    setDisplayModus(DM_INVERSE);
    center(middle - 2, "[CScreen::DrawScreen]");
    setDisplayModus(DM_BRIGHT);
    center(middle - 1, "UNKNOWN SCREEN IDENTIFICATION");
    setDisplayModus(DM_NORMAL);
    center(middle, "Don't know how to draw this screen.");
    center(middle + 1, "SCREEN ID = %d", static_cast<int>(id));
}

void CScreen::DrawIntro() {
    const int rows = GetMaxY();
    const int lines = CountLines(intro);
    int row = (rows - lines) / 2;
    if (row < 0) row = 0;
    for (int k = 0; k < lines && row < rows; k++, row++) {
        setDisplayModus(k == 0 ? DM_INVERSE : (k <= 5 ? DM_NORMAL : DM_BRIGHT));
        if (k == 1) {
            center(row, "Build: Linux");
        } else if (k == 2) {
            center(row, "Version %s", VERSION);
        } else {
            // A table line is its own format (see the top of the file).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
            center(row, intro[k]);
#pragma GCC diagnostic pop
        }
    }
    setDisplayModus(DM_NORMAL);
    center(0, "%s", CREDIT_TOP);
    clrprintxy(0, rows - 1, "%s", CREDIT_LEFT);
    right(rows - 1, "%s", CREDIT_RIGHT);
}

void CScreen::DrawHelp() {
    const int bottom = GetMaxY() - 1;
    if (bottom <= 0) return;
    bool ended = false;
    for (int i = 0; i < bottom; i++) {
        if (!ended && help[i] == nullptr) ended = true;
        if (!ended) {
            setDisplayModus(i == 0 ? DM_INVERSE : DM_NORMAL);
            // A table line is its own format (see the top of the file).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
            clrprintxy(0, i, help[i]);
#pragma GCC diagnostic pop
        } else {
            clrprintxy(0, i, "~");
        }
    }
    setDisplayModus(DM_BRIGHT);
    clrprintxy(0, bottom, " press any key...");
}

// Drawn before anything else, while the grid still has its first mode.
void CScreen::DrawCommandlineHelp() {
    const int rows = GetMaxY();
    for (int k = 0; cmdhelp[k] != nullptr && k < rows; k++) {
        // A table line is its own format (see the top of the file).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        clrprintxy(0, k, cmdhelp[k]);
#pragma GCC diagnostic pop
    }
}
