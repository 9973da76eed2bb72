// The X11 device's own command-line options, which come before the editor's.
// The first argument that is not one of them (or the argument after "--") is
// where the editor's arguments begin. The window is made when the editor
// opens the device, so that --version, --help and a bad command line need
// no display.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/option_words.h"
#include "x11_internal.h"

namespace {

const char HELP_TEXT[] =
    "usage: xkob [device options] [--] [kob options] [file]\n"
    "\n"
    "Runs the editor in a window of the X display named by DISPLAY.\n"
    "\n"
    "device options (before the editor's arguments):\n"
    "  --font PATTERN      the font, as a fontconfig pattern (default \"monospace\";\n"
    "                      without a size, 11 points); its size in pixels follows\n"
    "                      the X resource Xft.dpi. A monospace font is asked for;\n"
    "                      when the best match is not one, xkob ends (status 2)\n"
    "  --dump-file FILE    for tests: each time the window's property _KOB_DUMP is\n"
    "                      set, write what the cells show to FILE, in the format of\n"
    "                      kob-headless --device-help (labelled \"dump N\")\n"
    "  --device-help, --help-device\n"
    "                      show this text and exit (-h and --help are the editor's)\n"
    "  --                  end of the device options\n";

const char* ValueOf(const char* option, int argc, char** argv, int* i) {
    const char* value = OptionValue(option, argc, argv, i);
    if (!value) X11Fail(2, "%s needs a value (see --device-help)", option);
    return value;
}

int TakeWindowOption(const char* arg, int argc, char** argv, int* i) {
    if (OptionMatches(arg, "--font", 1)) {
        x11State.fontPattern = ValueOf("--font", argc, argv, i);
    } else if (OptionMatches(arg, "--dump-file", 1)) {
        x11State.dumpPath = ValueOf("--dump-file", argc, argv, i);
    } else if (IsDeviceHelp(arg)) {
        std::fputs(HELP_TEXT, stdout);
        std::exit(0);
    } else {
        return 0;
    }
    return 1;
}

}  // namespace

int device_options(int argc, char** argv) {
    return TakeDeviceOptions(argc, argv, TakeWindowOption);
}

// A window program is mostly started from a menu, where nothing would show
// a usage screen's wait for a key; from a shell the printed text is what
// is wanted, with or without a display.
int device_usage_on_screen() {
    return 0;
}
