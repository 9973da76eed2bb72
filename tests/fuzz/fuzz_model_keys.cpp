// The model of End, Tab and Ctrl-U, as the manual says: End goes to the
// file's last byte with the window a full screen before the end of the file,
// Tab to the same byte's cell in the other part (a typed value in the text
// part of overwrite mode), and Ctrl-U empties the search pattern.
#include "fuzz_model.h"
#include "kob.h"

namespace kobfuzz {

int IsEndOrTab(const Model& m, int key) {
    if (key == KEY_END) return 1;
    return key == '\t' && (m.mode == MM_NORMAL || !m.textPart);
}

void MoveEndOrTab(Model& m, const Layout& layout, int key) {
    if (key == '\t') {
        m.textPart = !m.textPart;
        return;
    }
    const size_t screen = static_cast<size_t>(layout.screenSize);
    m.top = m.fileSize > screen ? m.fileSize - screen : 0;
    m.cursor = m.fileSize - 1;
}

int ClearsThePattern(Model& m, int key) {
    if (key != KEY_CTRL_U) return 0;
    m.pattern.clear();
    m.patternDigit.clear();
    return 1;
}

}  // namespace kobfuzz
