// Sanitizer builds only: fontconfig loses a few hundred bytes while it parses
// its configuration files, once per run, in code that is not ours. The leak
// checker is told so here, quietly, so that it still reports every leak of
// our own and a clean run still writes nothing to standard error.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
