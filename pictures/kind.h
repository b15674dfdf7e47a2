#pragma once

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// The kinds of picture file the loader tells apart.
enum class Kind { Unknown, Bmp, Jpeg, Gif, Png, WebP, Tiff, Heif, Avif, Jxl, Raw };

// How many first bytes detectKind wants to see (fewer are fine for a short file).
inline constexpr int kKindHeadBytes = 64;

// The kind of a file from its first bytes (its magic number; ISO-BMFF files by their ftyp brands;
// TIFF-based RAW files by their extension when the bytes only say TIFF), falling back to the file
// name's extension, without regard to case, when the bytes say nothing known. A PNG named .jpg is
// a PNG. Unknown when neither tells.
Kind detectKind(QByteArrayView head, const QString& fileName);

// The kind a file name's extension alone suggests (case ignored); Unknown for any other.
Kind kindFromExtension(const QString& fileName);

// The kind's name for messages: "JPEG", "HEIF", "RAW", ...
QString kindName(Kind kind);

} // namespace quillo::pictures
