#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Sidecars and pictures as the programs that make them write them, for the marks' tests.
namespace quillo::test::marks {

// darktable 4: NAME.EXT.xmp through exiv2, a history stack of three steps, an empty mask history,
// xmp:Rating and, when colours is not empty, darktable:colorlabels (e.g. "1" or "0,4").
QByteArray darktableSidecar(int rating, const QByteArray& colours = {});
// Lightroom Classic: NAME.xmp beside a RAW file, with develop settings (crs:*, a tone curve, a
// masked correction with its masks, the look with its nested parameters), a title, keywords and
// the history of saves.
QByteArray lightroomSidecar(int rating, const QByteArray& label = {});
// digiKam: NAME.EXT.xmp with xmp:Rating, MicrosoftPhoto:Rating, its colour and pick labels and
// its tag tree; no xmp:Label.
QByteArray digikamSidecar(int rating, int percent, int colourLabel);
// A sidecar that holds the given properties of the xmp: and MicrosoftPhoto: namespaces only,
// e.g. {{"MicrosoftPhoto:Rating", "50"}}.
QByteArray plainSidecar(const QMap<QByteArray, QByteArray>& properties);
// The packet Bridge and Lightroom put into a JPEG: with its xpacket wrapper and padding.
QByteArray wrappedPacket(const QByteArray& sidecar);

// A small JPEG picture; with packet, that XMP in an APP1 segment after the JFIF one (and after
// a camera's EXIF segment, as Lightroom places it, when afterExif).
QByteArray jpegWith(const QByteArray& packet = {}, bool afterExif = false);
// A small uncompressed TIFF, its first directory holding packet as tag 700.
QByteArray tiffWith(const QByteArray& packet, bool bigEndian);

// exiftool's reading of a file's XMP (-X), one entry per tag (its group and name) with its value
// (list items joined with "|"); the file's own facts and the XMP toolkit's name left out.
// Empty when exiftool is not there.
QMap<QString, QString> exiftoolTags(const QString& file);
bool haveExiftool();
// Runs exiftool with args on file (writing in place); true when it worked.
bool exiftoolWrite(const QString& file, const QStringList& args);

} // namespace quillo::test::marks
