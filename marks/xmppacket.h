#pragma once

#include "marks/marks.h"

#include <QByteArray>

#include <optional>

// The one place of this library that speaks exiv2. Every function takes the program's exiv2 lock
// itself; the bytes are read and written by the callers, outside it.
namespace quillo::marks::detail {

// What one XMP packet says about the marks.
struct PacketMarks {
    bool holdsAny = false; // it has at least one of the properties below
    int rating = 0;
    QString label;
    bool darktable = false; // darktable wrote it (it holds darktable: properties)
};

// False when the packet cannot hold a mark (none of the property names occurs in it): most
// pictures and many sidecars are passed over without parsing, and so without the lock.
bool mayHoldMarks(const QByteArray& packet);
// The marks of a packet; nothing when it is not XMP. A light reader of our own looks at the few
// properties concerned without the lock, so that a folder's pictures are read on all workers at
// once (exiv2 takes a quarter of a millisecond per sidecar, and under the one lock that is
// seconds for a folder); whatever it does not follow (XML it cannot read, RDF in a form it does
// not know) goes to exiv2.
std::optional<PacketMarks> marksOfPacket(const QByteArray& packet);
// The same through exiv2 alone: the reference the light reader is held to.
std::optional<PacketMarks> marksOfPacketThroughExiv2(const QByteArray& packet);
// The sidecar brought to say exactly target, changing only the properties that say otherwise
// (xmp:Rating, xmp:Label and, where another program keeps its own, darktable:colorlabels and
// digiKam:ColorLabel); nothing when it says so already. Not XMP: MarksError naming file.
std::optional<QByteArray> rewrittenSidecar(const QByteArray& packet, const Marks& target,
                                           const QString& file);
// A new sidecar that says target.
QByteArray freshSidecar(const Marks& target);
// The XMP packet inside a JPEG, TIFF (DNG and the TIFF-based RAW files) or HEIF (HEIC, AVIF);
// empty when it has none or cannot be read. Found by walking the file's own structure, without
// exiv2 (whose reader of this version does not find the XMP item of a HEIC).
QByteArray embeddedPacket(const QString& picture);

} // namespace quillo::marks::detail
