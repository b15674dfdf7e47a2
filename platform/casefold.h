#pragma once

#include <QChar>

namespace quillo::platform {

// One UTF-16 unit folded for comparisons without regard to case: ASCII by hand (the common
// case in file names, and the hot path when listing large folders), the rest through Qt.
inline char16_t foldUnit(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

} // namespace quillo::platform
