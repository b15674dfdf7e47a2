#pragma once

#include "marks/marks.h"

namespace quillo::marks {

// Which pictures the lists, the arrows, sends and batches see. Its short name goes on the status
// line and in the band:
//   all            ""              (Ctrl+Shift+0)
//   atLeast(3)     "★3+"           (Ctrl+Shift+1 .. Ctrl+Shift+5)
//   unrated        "unrated"       no stars and not rejected
//   rejected       "rejected"
//   notRejected    "not rejected"  everything but the rejected
//   label("Red")   "Red"           that colour label
class Filter {
public:
    enum class Kind { All, AtLeast, Unrated, Rejected, NotRejected, Label };

    Filter() = default;               // all
    static Filter atLeast(int stars); // 1 .. 5
    static Filter unrated();
    static Filter rejected();
    static Filter notRejected();
    static Filter label(const QString& name);

    Kind kind() const { return FKind; }
    int stars() const { return FStars; }
    const QString& labelName() const { return FLabel; }

    bool matches(const Marks& marks) const;
    QString shortName() const;
    // "12 of 40 shown, ★3+"; with no filter "40 of 40 shown".
    QString countText(qsizetype shown, qsizetype total) const;

    friend bool operator==(const Filter&, const Filter&) = default;

private:
    Filter(Kind kind, int stars, QString label) : FKind(kind), FStars(stars), FLabel(std::move(label)) {}
    Kind FKind = Kind::All;
    int FStars = 0;
    QString FLabel;
};

// What the status line says after a mark: "★★★", "★★★ · Red", "rejected", "no stars",
// "no stars · Blue".
QString marksText(const Marks& marks);
// "IMG_0042.JPG: ★★★".
QString markStatus(const QString& fileName, const Marks& marks);

} // namespace quillo::marks
