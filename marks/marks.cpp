/*
 * Works out the marks a key press leads to from the marks as they stand, without touching a file.
 */
#include "marks/marks.h"

#include <algorithm>

namespace quillo::marks {

MarkChange MarkChange::stars(int count) {
    return MarkChange(Kind::Stars, std::clamp(count, 0, 5), QString());
}

MarkChange MarkChange::toggleLabel(QString name) {
    return MarkChange(Kind::Label, 0, normalisedLabel(name));
}

MarkChange MarkChange::toggleReject() {
    return MarkChange(Kind::Reject, 0, QString());
}

Marks MarkChange::appliedTo(const Marks& now) const {
    Marks after = now;
    switch (FKind) {
    case Kind::Stars:
        after.rating = FCount;
        break;
    case Kind::Label:
        // The comparison is exact, which is why the name was normalised: Red on Red clears the
        // label, Red on Blue replaces it.
        after.label = now.label == FLabel ? QString() : FLabel;
        break;
    case Kind::Reject:
        // The star count is lost: 4 becomes -1, and a second toggle gives 0, not 4.
        after.rating = now.rejected() ? 0 : -1;
        break;
    }
    return after;
}

QString normalisedLabel(const QString& label) {
    const QString trimmed = label.trimmed();
    for (const char* colour : {"Red", "Yellow", "Green", "Blue", "Purple"})
        if (trimmed.compare(QLatin1String(colour), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(colour);
    return trimmed;
}

} // namespace quillo::marks
