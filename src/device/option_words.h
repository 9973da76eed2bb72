// How a device reads its own command-line options, the same for every
// device that has some: "--name", and for an option that takes a value
// "--name VALUE" or "--name=VALUE". What a device says about a bad option
// stays its own, so a missing value is handed back rather than reported.
#ifndef KOB_OPTION_WORDS_H
#define KOB_OPTION_WORDS_H

#include <cstring>

// Whether the argument is the option ("--size" is not "--sizes").
inline int OptionMatches(const char* arg, const char* option, int takesValue) {
    const size_t length = std::strlen(option);
    if (std::strncmp(arg, option, length) != 0) return 0;
    return arg[length] == 0 || (takesValue && arg[length] == '=');
}

// The value of the option at argv[*i], after '=' or as the next argument
// (then *i moves onto it); null when there is none.
inline const char* OptionValue(const char* option, int argc, char** argv, int* i) {
    const char* arg = argv[*i];
    const size_t length = std::strlen(option);
    if (arg[length] == '=') return arg + length + 1;
    if (*i + 1 >= argc) return nullptr;
    return argv[++*i];
}

// Whether the argument asks for the device's own help text (-h and --help
// are the editor's).
inline int IsDeviceHelp(const char* arg) {
    return OptionMatches(arg, "--device-help", 0) || OptionMatches(arg, "--help-device", 0);
}

// Takes one of the device's own options at argv[*i] (moving *i past a
// value it takes); 0 when the argument is none of them.
typedef int (*DeviceOptionTaker)(const char* arg, int argc, char** argv, int* i);

// Walks the device's options from argv[1] until "--" (which is taken too)
// or the first argument that is not one of them, and returns how many were
// taken: what follows is the editor's.
inline int TakeDeviceOptions(int argc, char** argv, DeviceOptionTaker take) {
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (!take(argv[i], argc, argv, &i)) break;
    }
    return i - 1;
}

#endif
