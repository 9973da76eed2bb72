// The X11 device's own command-line options, which come before the editor's.
// The first argument that is not one of them (or the argument after "--") is
// where the editor's arguments begin. The window is made after them, as the
// font decides its size.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    "                      the X resource Xft.dpi\n"
    "  --dump-file FILE    for tests: each time the window's property _KOB_DUMP is\n"
    "                      set, write what the cells show to FILE, in the format of\n"
    "                      kob-headless --device-help (labelled \"dump N\")\n"
    "  --device-help, --help-device\n"
    "                      show this text and exit (-h and --help are the editor's)\n"
    "  --                  end of the device options\n";

// Every caller gives a literal format, which the attribute lets the compiler
// check against its argument.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void Fail(const char* format, ...) {
    std::fprintf(stderr, "xkob: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, " (see --device-help)\n");
    std::exit(2);
}

// Options that take a value accept it as the next argument or after '='.
const char* ValueOf(const char* option, int argc, char** argv, int* i) {
    const size_t length = std::strlen(option);
    const char* arg = argv[*i];
    if (arg[length] == '=') return arg + length + 1;
    if (*i + 1 >= argc) Fail("%s needs a value", option);
    return argv[++*i];
}

int Matches(const char* arg, const char* option, int takesValue) {
    const size_t length = std::strlen(option);
    if (std::strncmp(arg, option, length) != 0) return 0;
    return arg[length] == 0 || (takesValue && arg[length] == '=');
}

}  // namespace

int device_options(int argc, char** argv) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (Matches(arg, "--font", 1)) {
            x11State.fontPattern = ValueOf("--font", argc, argv, &i);
        } else if (Matches(arg, "--dump-file", 1)) {
            x11State.dumpPath = ValueOf("--dump-file", argc, argv, &i);
        } else if (Matches(arg, "--device-help", 0) || Matches(arg, "--help-device", 0)) {
            std::fputs(HELP_TEXT, stdout);
            std::exit(0);
        } else {
            break;
        }
    }
    X11EnsureOpen();
    return i - 1;
}
