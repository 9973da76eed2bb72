// The editor's command line: its options and one or two file names, read before
// any screen is taken, so that a mistyped command line is told on standard
// error like any other tool's and never reaches a screen.
#include <cstdio>
#include <cstring>

#include "journal.h"
#include "kobTypes.h"

namespace {

bool IsOption(const char* argument, const char* shortName, const char* longName) {
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

// "-" alone is a name, as it is for other tools.
bool LooksLikeAnOption(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

int BadCommandLine(const char* complaint, const char* argument) {
    if (argument != nullptr)
        std::fprintf(stderr, "kob: %s '%s'\n", complaint, argument);
    else
        std::fprintf(stderr, "kob: %s\n", complaint);
    std::fputs("Try 'kob --help' for the options.\n", stderr);
    return RUN_BAD_COMMAND_LINE;
}

}  // namespace

// Options count wherever they stand, before or after the file name, up to a
// "--" after which every argument is a name (so a file called "-r" can be
// opened, as can "./-r"). The usage and the version end the reading where
// they stand; a mistake before them is told first.
int ReadCommandLine(int argc, char** argv, const char** file, const char** second) {
    // The journal's commands read the whole command line themselves.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++)
        if (JournalIsCommand(argv[i])) return RUN_JOURNAL;
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (!optionsEnded) {
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = 1;
                continue;
            }
            if (IsOption(argument, "-h", "--help")) return RUN_USAGE;
            if (std::strcmp(argument, "--version") == 0) return RUN_VERSION;
            if (IsOption(argument, "-r", "--read-only")) {
                SW_READ_ONLY = 1;
                continue;
            }
            if (LooksLikeAnOption(argument)) return BadCommandLine("unknown option", argument);
        }
        // A second name is the file compared with the first; a third would
        // be ignored, and the user would look at files other than they meant.
        if (*file == nullptr)
            *file = argument;
        else if (*second == nullptr)
            *second = argument;
        else
            return BadCommandLine("two files at most", nullptr);
    }
    return RUN_EDITOR;
}
