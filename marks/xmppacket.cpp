/*
 * Reads star ratings and colour labels from XMP packets and writes them back. A packet first goes
 * to a streaming XML reader that needs no lock; only forms it declines are parsed by exiv2 under
 * the program's lock, and both routes end in the same PacketMarks. Writing goes through exiv2
 * alone: the packet is parsed, its present marks are worked out, only what differs from the target
 * is altered, and the result is encoded. Separately, the embedded packet of a JPEG, TIFF or HEIF
 * picture is found by walking the file's own structure with bounded reads. The exiv2 helpers
 * expect the lock to be held and ensureReady to have run.
 */
#include "marks/xmppacket.h"

#include "marks/sidecars.h"
#include "platform/exiv2gate.h"

#include <QFile>
#include <QXmlStreamReader>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::marks::detail {

namespace {

// The XML reader compares these namespace names, not prefixes, because a packet may bind any
// prefix to them. The exiv2 route needs a registered prefix instead, which ensureReady sees to.
const char kDarktableNs[] = "http://darktable.sf.net/";
const char kDigikamNs[] = "http://www.digikam.org/ns/1.0/";
const char kMicrosoftPhotoNs[] = "http://ns.microsoft.com/photo/1.0/";
const char kRdfNs[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Keys in exiv2's Xmp.prefix.name form. Building an XmpKey throws when its prefix is unknown, so
// ensureReady must come before any lookup with them.
const char kRating[] = "Xmp.xmp.Rating";
const char kLabel[] = "Xmp.xmp.Label";
const char kColorLabels[] = "Xmp.darktable.colorlabels";
const char kDigikamLabel[] = "Xmp.digiKam.ColorLabel";
const char kMicrosoftRating[] = "Xmp.MicrosoftPhoto.Rating";

// darktable's colour numbers, in its order.
const char* const kDarktableColours[] = {"Red", "Yellow", "Green", "Blue", "Purple"};
// digiKam's colour numbers (0 is none).
const char* const kDigikamColours[] = {"",     "Red",     "Orange", "Yellow", "Green",
                                       "Blue", "Magenta", "Gray",   "Black",  "White"};

// exiv2's one-time set-up, and the prefixes under which this library looks the programs'
// properties up; called with the lock held.
void ensureReady() {
    // A plain flag is enough because callers hold the lock. It is set last, so a set-up that
    // throws is tried again by the next call.
    static bool ready = false;
    if (ready)
        return;
    Exiv2::XmpParser::initialize();
    const std::pair<const char*, const char*> spaces[] = {
        {kDarktableNs, "darktable"}, {kDigikamNs, "digiKam"}, {kMicrosoftPhotoNs, "MicrosoftPhoto"}};
    // A namespace exiv2 already knows keeps its prefix; only an unknown one is registered.
    for (const auto& [uri, prefix] : spaces)
        if (Exiv2::XmpProperties::prefix(uri).empty())
            Exiv2::XmpProperties::registerNs(uri, prefix);
    ready = true;
}

std::string toStd(const QByteArray& bytes) {
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Gives data.end() when the property is absent, so callers compare before they dereference.
Exiv2::XmpData::iterator findKey(Exiv2::XmpData& data, const char* key) {
    return data.findKey(Exiv2::XmpKey(key));
}

std::optional<double> numberOf(const std::string& text) {
    bool ok = false;
    const double value = QString::fromStdString(text).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Halves round up and the top is five: 3.4 gives 3, 3.5 gives 4, 7 gives 5. Anything below zero
// becomes -1. The limit is applied before the conversion, so a huge number cannot overflow the
// int.
int starsOfRating(double rating) {
    if (rating < 0)
        return -1;
    return int(std::min(5.0, std::floor(rating + 0.5)));
}

// Windows keeps a percentage: 1-12 is one star, 13-37 two, 38-62 three, 63-87 four, 88-100 five.
int starsOfPercent(double percent) {
    if (percent < 1)
        return 0;
    const int limits[] = {12, 37, 62, 87};
    // Each limit passed adds a star: 50 is above 12 and 37 but not 62, so it gives three. Values
    // over 100 stay at five, as there are only four limits.
    int stars = 1;
    for (int limit : limits)
        if (percent > limit)
            ++stars;
    return stars;
}

// The result is never empty, which rewrittenSidecar relies on when it dereferences it. lightMarks
// applies the same order of precedence; a change to one has to be made in the other, or a packet's
// marks would depend on the route it took.
std::optional<PacketMarks> interpret(Exiv2::XmpData& data) {
    PacketMarks marks;
    // This has to be known before the label is chosen, since it decides whether darktable's
    // colours outrank xmp:Label.
    for (const Exiv2::Xmpdatum& datum : data)
        if (datum.groupName() == "darktable") {
            marks.darktable = true;
            break;
        }
    auto rating = findKey(data, kRating);
    auto percent = findKey(data, kMicrosoftRating);
    // A rating that is not a number counts as absent, so the percentage gets its turn; if neither
    // is a number, the rating stays 0 and holdsAny is not set here.
    if (rating != data.end() && numberOf(rating->toString())) {
        marks.holdsAny = true;
        marks.rating = starsOfRating(*numberOf(rating->toString()));
    } else if (percent != data.end() && numberOf(percent->toString())) {
        marks.holdsAny = true;
        marks.rating = starsOfPercent(*numberOf(percent->toString()));
    }
    auto label = findKey(data, kLabel);
    auto colours = findKey(data, kColorLabels);
    auto digikam = findKey(data, kDigikamLabel);
    // darktable keeps its own colours and may change them without touching xmp:Label.
    if (marks.darktable && colours != data.end()) {
        marks.holdsAny = true;
        // One label is kept although darktable allows several colours: the first valid number
        // wins, so a list of 3, 1 gives Blue. A list with no valid number still settles the matter
        // as "no label", and xmp:Label is not consulted.
        for (long i = 0; i < colours->count(); ++i) {
            const auto n = numberOf(colours->toString(i));
            if (n && *n >= 0 && *n < int(std::size(kDarktableColours))) {
                marks.label = QString::fromLatin1(kDarktableColours[int(*n)]);
                break;
            }
        }
    } else if (label != data.end()) {
        marks.holdsAny = true;
        marks.label = normalisedLabel(QString::fromStdString(label->toString()));
    } else if (digikam != data.end()) {
        marks.holdsAny = true;
        const auto n = numberOf(digikam->toString());
        if (n && *n >= 0 && *n < int(std::size(kDigikamColours)))
            marks.label = QString::fromLatin1(kDigikamColours[int(*n)]);
    }
    return marks;
}

// Parses packet into data; false when it is not XMP. Lock held.
bool parse(const QByteArray& packet, Exiv2::XmpData& data) {
    if (!packet.contains(kRdfNs))
        return false;
    try {
        // exiv2 reports a failure either by its return code or by an exception; both come out as
        // false.
        return Exiv2::XmpParser::decode(data, toStd(packet)) == 0;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

// Removes a property with everything below it (array items, struct fields).
void erase(Exiv2::XmpData& data, const std::string& key) {
    // exiv2 stores array items and struct fields as entries of their own, such as colorlabels[1].
    // Testing the character after the key keeps a longer name, say colorlabelsX, from being
    // removed with it. The iterator continues from what erase returns, since the old one is no
    // longer valid.
    for (auto it = data.begin(); it != data.end();) {
        const std::string& k = it->key();
        if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 &&
                         (k[key.size()] == '[' || k[key.size()] == '/')))
            it = data.erase(it);
        else
            ++it;
    }
}

// The comparison is exact, case included. -1 means the program has no number for this label, as
// with Orange in darktable's list.
int indexOf(const QString& label, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (label == QLatin1String(names[i]))
            return i;
    return -1;
}

// Brings data to say target; false when it said so already. Lock held.
bool apply(Exiv2::XmpData& data, const PacketMarks& now, const Marks& target) {
    bool changed = false;
    // With no marks at all the rating is written even when it is 0, so the sidecar then states it.
    // A Microsoft percentage is left untouched: xmp:Rating outranks it at the next reading.
    if (!now.holdsAny || now.rating != target.rating) {
        data[kRating] = std::to_string(target.rating);
        changed = true;
    }
    if (now.label != target.label) {
        changed = true;
        // Has to be asked before the erasing below, which would make the answer false every time.
        const bool hadDigikam = findKey(data, kDigikamLabel) != data.end();
        // All three go, whichever of them gave the old label, so that no leftover colour
        // contradicts the new one or brings a removed label back.
        erase(data, kLabel);
        erase(data, kColorLabels);
        erase(data, kDigikamLabel);
        if (!target.label.isEmpty()) {
            data[kLabel] = target.label.toStdString();
            const int darktable = indexOf(target.label, kDarktableColours, int(std::size(kDarktableColours)));
            // darktable's list is written only where darktable already has properties, and only
            // for its five colours. For another label the list stays absent, and the readers then
            // fall back to xmp:Label.
            if (now.darktable && darktable >= 0) {
                Exiv2::XmpArrayValue colours(Exiv2::xmpSeq);
                colours.read(std::to_string(darktable));
                data.add(Exiv2::XmpKey(kColorLabels), &colours);
            }
            const int digikam = indexOf(target.label, kDigikamColours, int(std::size(kDigikamColours)));
            if (hadDigikam && digikam > 0)
                data[kDigikamLabel] = std::to_string(digikam);
        }
    }
    return changed;
}

// The packet wrapper is left out because a sidecar is a plain XML file, and the XML declaration is
// put in front instead. The file name serves only the error message.
QByteArray encode(const Exiv2::XmpData& data, const QString& file) {
    std::string packet;
    if (Exiv2::XmpParser::encode(
            packet, data, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) != 0)
        throw MarksError(
            QStringLiteral("Cannot write the marks into %1: the XMP could not be made").arg(file));
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
           QByteArray(packet.data(), qsizetype(packet.size()));
}

// Reads up to size bytes at offset; fewer at the end of the file.
QByteArray readAt(int fd, qint64 offset, qint64 size) {
    // The buffer starts uninitialised, so the truncation at the end is what keeps unread bytes
    // from being returned. A read error ends the loop just as the end of the file does; callers
    // tell a short result by its size. pread leaves the file position alone, so reads may come in
    // any order.
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(offset + got));
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// Upper limit for lengths taken from a TIFF or HEIF file, so that a damaged length field does not
// lead to a huge allocation. A JPEG segment needs none, its length having only 16 bits.
constexpr qint64 kMaxPacket = 16 * 1024 * 1024;

// The APP1 segment that holds XMP, looked up marker by marker up to the picture data.
QByteArray jpegPacket(int fd) {
    static const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";
    const qsizetype headerSize = sizeof kXmpHeader; // with its terminating zero
    qint64 at = 2;
    if (readAt(fd, 0, 2) != QByteArray("\xFF\xD8", 2))
        return {};
    for (;;) {
        // One read fetches the marker (2 bytes), the length (2) and enough of the body to compare
        // the XMP header.
        const QByteArray marker = readAt(fd, at, 4 + headerSize);
        if (marker.size() < 4 || uchar(marker[0]) != 0xFF)
            return {};
        const uchar kind = uchar(marker[1]);
        // A marker may be preceded by any number of 0xFF bytes, so the walk moves on by one byte
        // and looks again.
        if (kind == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // Start of scan or end of image: the compressed data follows, or nothing does, so the walk
        // stops here.
        if (kind == 0xDA || kind == 0xD9)
            return {};
        // The length is big-endian and counts its own two bytes but not the marker's, hence the
        // step of 2 + length: a length of 16 at offset 100 puts the next marker at 118.
        const qint64 length = (uchar(marker[2]) << 8) | uchar(marker[3]);
        if (length < 2)
            return {};
        // Exif data also sits in APP1 segments, so the header decides. The header takes 29 bytes
        // with its zero; a length of 1031 therefore leaves a packet of 1031 - 2 - 29 = 1000 bytes,
        // starting 33 bytes after the marker.
        if (kind == 0xE1 && length - 2 > headerSize &&
            std::memcmp(marker.constData() + 4, kXmpHeader, size_t(headerSize)) == 0)
            return readAt(fd, at + 4 + headerSize, length - 2 - headerSize);
        at += 2 + length;
    }
}

// Tag 700 of the first directory of a TIFF file (DNG and most RAW files are TIFF inside).
QByteArray tiffPacket(int fd) {
    const QByteArray head = readAt(fd, 0, 8);
    if (head.size() < 8)
        return {};
    // Only the byte order mark is tested, not the number after it, so RAW files that put another
    // number there are walked too.
    const bool little = head.startsWith("II");
    if (!little && !head.startsWith("MM"))
        return {};
    auto u16 = [little](const char* p) {
        const auto b = reinterpret_cast<const uchar*>(p);
        return little ? quint32(b[0] | (b[1] << 8)) : quint32((b[0] << 8) | b[1]);
    };
    // The top byte is widened to unsigned before the shift: as an int, a byte of 0x80 or more
    // moved up by 24 bits would run into the sign.
    auto u32 = [little](const char* p) {
        const auto b = reinterpret_cast<const uchar*>(p);
        return little ? quint32(b[0] | (b[1] << 8) | (b[2] << 16) | (quint32(b[3]) << 24))
                      : quint32((quint32(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
    };
    const qint64 ifd = u32(head.constData() + 4);
    const QByteArray countBytes = readAt(fd, ifd, 2);
    if (countBytes.size() < 2)
        return {};
    const quint32 count = u16(countBytes.constData());
    // The count has 16 bits, so this asks for at most 65535 * 12 = 786420 bytes. If the file ends
    // sooner, the loop still visits the whole entries that were read.
    const QByteArray entries = readAt(fd, ifd + 2, qint64(count) * 12);
    for (qsizetype i = 0; i + 12 <= entries.size(); i += 12) {
        const char* entry = entries.constData() + i;
        if (u16(entry) != 700)
            continue;
        // Types 1 (BYTE) and 7 (UNDEFINED) both have one-byte elements, so the element count is
        // the size in bytes.
        const quint32 type = u16(entry + 2);
        const qint64 size = u32(entry + 4);
        if ((type != 1 && type != 7) || size > kMaxPacket)
            return {};
        // A value of up to four bytes is stored in the entry itself; a longer one leaves its file
        // offset there.
        return size <= 4 ? QByteArray(entry + 8, size) : readAt(fd, u32(entry + 8), size);
    }
    return {};
}

// Reads big-endian numbers from a buffer, failing (not reading past the end) when it is short.
class BigEndian {
public:
    explicit BigEndian(const QByteArray& bytes, qsizetype at = 0) : FBytes(bytes), FAt(at) {}
    bool ok() const { return FOk; }
    qsizetype at() const { return FAt; }
    void skip(qsizetype n) { take(n); }
    // A size of 0 reads nothing and gives 0, which the item locations depend on, as their fields
    // may have no width. The bytes 01 02 give 258.
    quint64 number(int size) {
        quint64 value = 0;
        const char* p = take(size);
        for (int i = 0; p && i < size; ++i)
            value = (value << 8) | uchar(p[i]);
        return value;
    }
    QByteArray fourCc() {
        const char* p = take(4);
        return p ? QByteArray(p, 4) : QByteArray();
    }
    // A missing zero byte is a failure; the rest of the buffer is not taken for the text.
    QByteArray string() { // up to a zero byte, which is passed over
        const qsizetype end = FBytes.indexOf('\0', FAt);
        if (!FOk || end < 0)
            return FOk = false, QByteArray();
        const QByteArray text = FBytes.mid(FAt, end - FAt);
        FAt = end + 1;
        return text;
    }

private:
    // The single place where bytes are consumed. A failure sticks: every later read gives 0 or an
    // empty result, so callers can read several fields and ask ok() once.
    const char* take(qsizetype n) {
        if (!FOk || n < 0 || FAt + n > FBytes.size())
            return FOk = false, nullptr;
        FAt += n;
        return FBytes.constData() + FAt - n;
    }
    // Held by reference, so the buffer must outlive the reader.
    const QByteArray& FBytes;
    qsizetype FAt;
    bool FOk = true;
};

// The boxes of a HEIF file (or of a box's body): type -> (offset of the body, its size).
struct Box {
    QByteArray type;
    // Offsets count from the start of the file, so they can be handed to readAt as they are, even
    // for nested boxes.
    qint64 body = 0, size = 0;
};
QList<Box> boxesIn(int fd, qint64 from, qint64 to) {
    QList<Box> boxes;
    // Stops at the first box that does not fit and returns those found before it. The limit of
    // 1000 bounds the work on a file made of countless tiny boxes.
    for (qint64 at = from; at + 8 <= to && boxes.size() < 1000;) {
        const QByteArray head = readAt(fd, at, 16);
        BigEndian r(head);
        qint64 size = qint64(r.number(4));
        Box box;
        box.type = r.fourCc();
        qint64 header = 8;
        // A size of 1 means that the real size follows in 64 bits, making the header 16 bytes; 0
        // means that the box runs to the end of the range. A plain box of size 24 at offset 100
        // has its 16-byte body at 108.
        if (size == 1)
            size = qint64(r.number(8)), header = 16;
        else if (size == 0)
            size = to - at;
        // Requiring the size to cover the header also keeps the walk moving forward, as a smaller
        // or negative size could stall it or send it back.
        if (!r.ok() || size < header || at + size > to)
            break;
        box.body = at + header;
        box.size = size - header;
        boxes << box;
        at += size;
    }
    return boxes;
}

// The XMP item of a HEIF file (HEIC, AVIF): the 'mime' item of type application/rdf+xml, found
// through the meta box's item information and item locations.
QByteArray heifPacket(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {};
    Box meta;
    for (const Box& box : boxesIn(fd, 0, st.st_size))
        if (box.type == "meta")
            meta = box;
    if (meta.size <= 4 || meta.size > kMaxPacket)
        return {};
    // The first four bytes of the body are version and flags, so the inner boxes start after them.
    const QList<Box> inside = boxesIn(fd, meta.body + 4, meta.body + meta.size); // a full box
    QByteArray iinf, iloc, idat;
    for (const Box& box : inside) {
        if (box.type == "iinf")
            iinf = readAt(fd, box.body, box.size);
        else if (box.type == "iloc")
            iloc = readAt(fd, box.body, box.size);
        else if (box.type == "idat")
            idat = readAt(fd, box.body, box.size);
    }
    // Which item is the XMP.
    quint64 xmpItem = 0;
    // Kept apart from xmpItem so that no item number has to stand for "not found".
    bool found = false;
    {
        BigEndian r(iinf);
        const int version = int(r.number(1));
        r.skip(3);
        const quint64 count = r.number(version == 0 ? 2 : 4);
        qsizetype at = r.at();
        for (quint64 i = 0; r.ok() && i < count && !found; ++i) {
            // Every entry gets its own reader at its start, and the outer position advances by the
            // entry's stated size. Fields left unread, or added by other versions, therefore do
            // not upset the next entry.
            BigEndian e(iinf, at);
            const quint64 size = e.number(4);
            if (!e.ok() || size < 8 || size > quint64(iinf.size()) || e.fourCc() != "infe")
                return {};
            const int v = int(e.number(1));
            e.skip(3);
            // Entries below version 2 carry no item type and are passed over. The item number has
            // 16 bits in version 2 and 32 after it.
            if (v >= 2) {
                const quint64 id = e.number(v == 2 ? 2 : 4);
                e.skip(2); // protection index
                const QByteArray itemType = e.fourCc();
                e.string(); // the item's name
                // The order matters: the content type is the string after the name, so the name
                // must be consumed first, and the second string is read only for a mime item.
                if (e.ok() && itemType == "mime" && e.string() == "application/rdf+xml")
                    xmpItem = id, found = true;
            }
            at += qsizetype(size);
        }
    }
    if (!found)
        return {};
    BigEndian r(iloc);
    const int version = int(r.number(1));
    r.skip(3);
    const int sizes = int(r.number(2));
    // Four widths in bytes, packed four bits each: 0x4440 means offsets, lengths and base offsets
    // of 4 bytes and no extent index. The last four bits count only from version 1.
    const int offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
    const int indexSize = version >= 1 ? sizes & 15 : 0;
    const quint64 count = r.number(version < 2 ? 2 : 4);
    // Entries vary in length and state no size, so each one before the wanted item has to be read
    // field by field.
    for (quint64 i = 0; r.ok() && i < count; ++i) {
        const quint64 id = r.number(version < 2 ? 2 : 4);
        const int method = version >= 1 ? int(r.number(2) & 15) : 0;
        r.skip(2); // data reference index
        const quint64 base = r.number(baseSize);
        const quint64 extents = r.number(2);
        QByteArray packet;
        for (quint64 x = 0; r.ok() && x < extents; ++x) {
            r.skip(indexSize);
            const quint64 offset = r.number(offsetSize);
            const quint64 length = r.number(lengthSize);
            // Skipped only after its fields were read; leaving earlier would put the reader out of
            // step for the following items.
            if (id != xmpItem)
                continue;
            // The length is checked alone first, so that its conversion to a signed number in the
            // sum cannot go wrong. The sum then limits all the extents together.
            if (length > quint64(kMaxPacket) || packet.size() + qint64(length) > kMaxPacket)
                return {};
            if (method == 0) {
                // Method 0 counts from the start of the file. Extents are joined in the order
                // listed.
                packet += readAt(fd, qint64(base + offset), qint64(length));
            } else if (method == 1) { // within the meta box's own data
                packet += idat.mid(qsizetype(base + offset), qsizetype(length));
            } else {
                return {};
            }
        }
        // If the table broke off within this item, the pieces gathered so far are not returned as
        // a packet.
        if (r.ok() && id == xmpItem)
            return packet;
    }
    return {};
}

// A dot in a folder's name does not count: "a.b/picture" gives an empty text, "a/IMG.HEIC" gives
// "heic".
QString lowerExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 || path.indexOf(QLatin1Char('/'), dot) >= 0 ? QString() : path.mid(dot + 1).toLower();
}

const QLatin1String kXmpUri("http://ns.adobe.com/xap/1.0/");
const QLatin1String kRdfUri(kRdfNs);

// What the light reader found of one property.
struct Found {
    // The flags tell a property that is present but empty from one that is absent: an empty
    // xmp:Label still counts as a mark, and outranks digiKam's.
    bool rating = false, percent = false, label = false, colours = false, digikam = false;
    QString ratingText, percentText, labelText, digikamText;
    QStringList colourItems;
};

// The properties whose value must be plain text for the light reader. darktable's colours are
// missing here because they are a list and are followed separately.
bool isMarkProperty(QStringView uri, QStringView name) {
    return (uri == kXmpUri && (name == QLatin1String("Rating") || name == QLatin1String("Label"))) ||
           (uri == QLatin1String(kMicrosoftPhotoNs) && name == QLatin1String("Rating")) ||
           (uri == QLatin1String(kDigikamNs) && name == QLatin1String("ColorLabel"));
}

// Notes a simple property (an attribute or an element's text) of the top-level description.
void note(Found& found, QStringView uri, QStringView name, const QString& value, bool& darktable) {
    // Any property of darktable's, not just a mark, shows that it wrote the packet. Should a
    // property occur twice, the later value replaces the earlier.
    if (uri == QLatin1String(kDarktableNs))
        darktable = true;
    if (uri == kXmpUri && name == QLatin1String("Rating"))
        found.rating = true, found.ratingText = value;
    else if (uri == kXmpUri && name == QLatin1String("Label"))
        found.label = true, found.labelText = value;
    else if (uri == QLatin1String(kMicrosoftPhotoNs) && name == QLatin1String("Rating"))
        found.percent = true, found.percentText = value;
    else if (uri == QLatin1String(kDigikamNs) && name == QLatin1String("ColorLabel"))
        found.digikam = true, found.digikamText = value;
}

// The marks of a packet as the plain forms of RDF write them (properties as attributes of a
// top-level rdf:Description or as its child elements with text; the colours as a list); nothing
// when the packet is anything else, and exiv2 decides.
std::optional<PacketMarks> lightMarks(const QByteArray& packet) {
    // Two outcomes have to be kept apart: no value sends the packet to exiv2, while a value with
    // holdsAny false is a final "no marks here".
    QXmlStreamReader xml(packet);
    Found found;
    bool darktable = false, sawRdf = false;
    // Depth below rdf:RDF: 1 is a description, 2 one of its properties, 3 and more inside one.
    int depth = -1;
    // Copies, because the reader's own views do not last until the closing tag, where the property
    // is noted. The text is gathered piece by piece, as one value may arrive as several Characters
    // tokens.
    QString uri, name, text;
    bool inColours = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // Elements around rdf:RDF, such as a wrapper, are passed over without being counted.
            if (depth < 0) {
                if (xml.namespaceUri() == kRdfUri && xml.name() == QLatin1String("RDF"))
                    depth = 0, sawRdf = true;
                break;
            }
            ++depth;
            if (depth == 1) {
                if (xml.namespaceUri() != kRdfUri || xml.name() != QLatin1String("Description"))
                    return std::nullopt;
                // Attributes in the RDF namespace, such as rdf:about, describe the node and are
                // not properties.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.namespaceUri() != kRdfUri)
                        note(found, a.namespaceUri(), a.name(), a.value().toString(), darktable);
            } else if (depth == 2) {
                uri = xml.namespaceUri().toString();
                name = xml.name().toString();
                text.clear();
                // Needed besides the same test in note, which is not called for the colour list.
                if (uri == QLatin1String(kDarktableNs))
                    darktable = true;
                inColours = uri == QLatin1String(kDarktableNs) && name == QLatin1String("colorlabels");
                if (inColours)
                    found.colours = true;
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.namespaceUri() == kRdfUri && a.name() != QLatin1String("parseType"))
                        if (inColours || uri == kXmpUri)
                            return std::nullopt; // rdf:resource and the like: exiv2 knows
            } else if (depth == 3) {
                // Structure inside one of the marks' properties (a qualified value, a list
                // where text belongs): exiv2 reads it.
                if (inColours ? xml.namespaceUri() != kRdfUri : isMarkProperty(uri, name))
                    return std::nullopt;
            }
            break;
        case QXmlStreamReader::Characters:
            // At depth 4 the text belongs to a list item: colorlabels is 2, the list 3, its rdf:li
            // 4.
            if (depth == 2)
                text += xml.text();
            else if (depth == 4 && inColours)
                found.colourItems << xml.text().toString().trimmed();
            break;
        case QXmlStreamReader::EndElement:
            // The property is noted before inColours is cleared, since the test depends on it.
            // Names that are no marks fall through note without effect.
            if (depth == 2 && !inColours)
                note(found, uri, name, text, darktable);
            if (depth == 2)
                inColours = false;
            // Closing rdf:RDF takes the depth from 0 back to -1, so the closing tags of the
            // elements around it are ignored.
            if (depth >= 0)
                --depth;
            break;
        default:
            break;
        }
    }
    // Marks gathered before an XML error are dropped, so that a half-read packet does not give a
    // half-true answer.
    if (xml.hasError() || !sawRdf)
        return std::nullopt;

    PacketMarks marks;
    marks.darktable = darktable;
    const auto rating = numberOf(found.ratingText.toStdString());
    const auto percent = numberOf(found.percentText.toStdString());
    if (found.rating && rating) {
        marks.holdsAny = true;
        marks.rating = starsOfRating(*rating);
    } else if (found.percent && percent) {
        marks.holdsAny = true;
        marks.rating = starsOfPercent(*percent);
    }
    if (darktable && found.colours) {
        marks.holdsAny = true;
        for (const QString& item : std::as_const(found.colourItems)) {
            const auto n = numberOf(item.toStdString());
            if (n && *n >= 0 && *n < int(std::size(kDarktableColours))) {
                marks.label = QString::fromLatin1(kDarktableColours[int(*n)]);
                break;
            }
        }
    } else if (found.label) {
        marks.holdsAny = true;
        marks.label = normalisedLabel(found.labelText);
    } else if (found.digikam) {
        marks.holdsAny = true;
        const auto n = numberOf(found.digikamText.toStdString());
        if (n && *n >= 0 && *n < int(std::size(kDigikamColours)))
            marks.label = QString::fromLatin1(kDigikamColours[int(*n)]);
    }
    return marks;
}

} // namespace

// A plain, case-sensitive byte search: "Rating" also covers Microsoft's property and "Label"
// digiKam's. A chance hit in other text costs one parse and does no harm.
bool mayHoldMarks(const QByteArray& packet) {
    return packet.contains("Rating") || packet.contains("Label") || packet.contains("colorlabels");
}

std::optional<PacketMarks> marksOfPacket(const QByteArray& packet) {
    if (auto marks = lightMarks(packet))
        return marks;
    return marksOfPacketThroughExiv2(packet);
}

std::optional<PacketMarks> marksOfPacketThroughExiv2(const QByteArray& packet) {
    // Held until the return, since interpreting the data still calls exiv2.
    auto lock = platform::lockExiv2();
    ensureReady();
    Exiv2::XmpData data;
    if (!parse(packet, data))
        return std::nullopt;
    return interpret(data);
}

std::optional<QByteArray> rewrittenSidecar(const QByteArray& packet, const Marks& target,
                                           const QString& file) {
    auto lock = platform::lockExiv2();
    ensureReady();
    Exiv2::XmpData data;
    // An empty or blank packet is taken as a document without properties, so the target is written
    // into it. Anything else that does not parse throws before a result exists, which leaves the
    // caller nothing to write.
    if (!packet.trimmed().isEmpty() && !parse(packet, data))
        throw MarksError(
            QStringLiteral("The sidecar %1 is not XMP: it was left as it is, and the mark was not made")
                .arg(file));
    const PacketMarks now = *interpret(data);
    try {
        if (!apply(data, now, target))
            return std::nullopt;
    } catch (const Exiv2::AnyError& e) {
        throw MarksError(
            QStringLiteral("Cannot write the marks into %1: %2").arg(file, QString::fromUtf8(e.what())));
    }
    return encode(data, file);
}

QByteArray freshSidecar(const Marks& target) {
    auto lock = platform::lockExiv2();
    ensureReady();
    Exiv2::XmpData data;
    // With nothing read before, the rating is written even at 0, and a label goes into xmp:Label
    // alone, as neither darktable nor digiKam has properties here.
    apply(data, PacketMarks{}, target);
    return encode(data, QString());
}

QByteArray embeddedPacket(const QString& picture) {
    // The extension alone picks the walker; each walker then checks the structure itself, so a
    // misnamed file gives an empty result. isRawName gets the bare file name, without the folders.
    const QString extension = lowerExtension(picture);
    const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
                      extension == QLatin1String("jpe");
    const bool tiff = extension == QLatin1String("tif") || extension == QLatin1String("tiff") ||
                      isRawName(picture.mid(picture.lastIndexOf(QLatin1Char('/')) + 1));
    const bool heif = extension == QLatin1String("heic") || extension == QLatin1String("heif") ||
                      extension == QLatin1String("hif") || extension == QLatin1String("avif");
    if (!jpeg && !tiff && !heif)
        return {};
    // A file that cannot be opened gives the same empty result as one without a packet. O_CLOEXEC
    // keeps the descriptor from being inherited by programs started meanwhile.
    const int fd = ::open(QFile::encodeName(picture).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const QByteArray packet = jpeg ? jpegPacket(fd) : heif ? heifPacket(fd) : tiffPacket(fd);
    ::close(fd);
    return packet;
}

} // namespace quillo::marks::detail
