// Where the journal lives: beside the log, in the user's own state folder
// (or the folder the build names for the log), so that it shares the log's
// rules of who may reach it.
#include <cstring>

#include "journal.h"

namespace {

std::string& ChosenFolder() {
    static std::string folder;
    return folder;
}

// The log's folder: the build's, or ~/.local/state/kob (made on first use).
std::string LogFolder() {
    const char* logPath = logfile != nullptr ? logfile : DefaultLogPath();
    if (logPath == nullptr) return std::string();
    const char* slash = std::strrchr(logPath, '/');
    return slash != nullptr ? std::string(logPath, static_cast<size_t>(slash - logPath)) : std::string();
}

}  // namespace

std::string JournalPath() {
    const std::string folder = !ChosenFolder().empty() ? ChosenFolder() : LogFolder();
    return folder.empty() ? std::string() : folder + "/journal";
}

void JournalSetFolder(const char* folder) {
    ChosenFolder() = folder != nullptr ? folder : "";
}
