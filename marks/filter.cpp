/*
 * Decides which pictures pass a chosen filter, and words filters and marks for the status line.
 * Each factory fixes a kind plus at most one value, stars or label; matches(), shortName() and
 * countText() then depend on that kind and read no file.
 */
#include "marks/filter.h"

#include <algorithm>

namespace quillo::marks {

namespace {
const QChar kStar(0x2605);
const QString kDot = QStringLiteral(" \u00B7 ");
} // namespace

Filter Filter::atLeast(int stars) {
    // Clamped so that atLeast(0) acts as atLeast(1); a bound of 0 would let unrated pictures
    // through.
    return Filter(Kind::AtLeast, std::clamp(stars, 1, 5), QString());
}
Filter Filter::unrated() {
    return Filter(Kind::Unrated, 0, QString());
}
Filter Filter::rejected() {
    return Filter(Kind::Rejected, 0, QString());
}
Filter Filter::notRejected() {
    return Filter(Kind::NotRejected, 0, QString());
}
Filter Filter::label(const QString& name) {
    // Normalised because matches() compares the text exactly: "red" is kept as "Red".
    return Filter(Kind::Label, 0, normalisedLabel(name));
}

bool Filter::matches(const Marks& marks) const {
    switch (FKind) {
    case Kind::All:
        return true;
    case Kind::AtLeast:
        // A rejected picture has rating -1, which is below any bound atLeast() can set.
        return marks.rating >= FStars;
    case Kind::Unrated:
        return marks.rating == 0;
    case Kind::Rejected:
        return marks.rejected();
    case Kind::NotRejected:
        return !marks.rejected();
    case Kind::Label:
        return marks.label == FLabel;
    }
    return true;
}

QString Filter::shortName() const {
    switch (FKind) {
    case Kind::All:
        return QString();
    case Kind::AtLeast:
        return kStar + QString::number(FStars) + QLatin1Char('+');
    case Kind::Unrated:
        return QStringLiteral("unrated");
    case Kind::Rejected:
        return QStringLiteral("rejected");
    case Kind::NotRejected:
        return QStringLiteral("not rejected");
    case Kind::Label:
        return FLabel;
    }
    return QString();
}

QString Filter::countText(qsizetype shown, qsizetype total) const {
    QString text = QStringLiteral("%1 of %2 shown").arg(shown).arg(total);
    // shortName() is empty for All, so the comma would be left dangling.
    if (FKind != Kind::All)
        text += QStringLiteral(", ") + shortName();
    return text;
}

QString marksText(const Marks& marks) {
    // Rejection is tested first, since -1 is no star count; a rating of 3 repeats the star three
    // times.
    QString text = marks.rejected()    ? QStringLiteral("rejected")
                   : marks.rating == 0 ? QStringLiteral("no stars")
                                       : QString(marks.rating, kStar);
    if (!marks.label.isEmpty())
        text += kDot + marks.label;
    return text;
}

QString markStatus(const QString& fileName, const Marks& marks) {
    return fileName + QStringLiteral(": ") + marksText(marks);
}

} // namespace quillo::marks
