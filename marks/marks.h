#pragma once

#include "platform/errors.h"

#include <QString>
#include <QStringList>

namespace quillo::marks {

// Where a mark was read from.
enum class Origin {
    Nothing,  // no file says anything: 0 stars, no label
    Sidecar,  // an XMP sidecar beside the picture
    Embedded, // the XMP packet inside the picture (JPEG, TIFF, DNG, HEIC)
};

// The marks of one picture (or of a RAW+JPEG pair, which is marked as one).
struct Marks {
    int rating = 0; // -1 rejected, 0 (no stars) .. 5
    // "", "Red", "Yellow", "Green", "Blue" (Lightroom's spelling); another program's own label
    // ("Purple", "Select") is kept as it was written.
    QString label;
    Origin origin = Origin::Nothing;
    QString from;           // the file the marks were read from; empty when Origin::Nothing
    QStringList unreadable; // sidecars that are not XMP: a mark refuses to write them

    bool rejected() const { return rating < 0; }
    // Same rating and label, wherever they came from.
    bool sameMarksAs(const Marks& other) const { return rating == other.rating && label == other.label; }
};

// One key press's worth of change. Toggles are decided against the marks as they are on disk
// when the mark is written, not as they were when the key was pressed.
class MarkChange {
public:
    static MarkChange stars(int count);          // Ctrl+0 .. Ctrl+5: that many stars (unrejects)
    static MarkChange toggleLabel(QString name); // Ctrl+6..9: that colour, or none if it had it
    static MarkChange toggleReject();            // Ctrl+X: rejected, or 0 stars if it was
    Marks appliedTo(const Marks& now) const;

private:
    enum class Kind { Stars, Label, Reject };
    MarkChange(Kind kind, int count, QString label) : FKind(kind), FCount(count), FLabel(std::move(label)) {}
    Kind FKind;
    int FCount;
    QString FLabel;
};

// A mark that cannot be read or written; the message names the file and the reason.
class MarksError : public platform::PlatformError {
public:
    using PlatformError::PlatformError;
};

// The canonical spelling of a colour label ("red" -> "Red"); other texts trimmed, as they are.
QString normalisedLabel(const QString& label);

} // namespace quillo::marks
