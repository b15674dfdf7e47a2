/*
 * Builds XMP sidecars and small JPEG and TIFF files as bytes in memory, and reads or edits files
 * on disk through the exiftool program. The sidecar builders splice their arguments into fixed XML
 * text; the result can be written out as it is, or passed through wrappedPacket and embedded by
 * jpegWith or tiffWith. Arguments are pasted in without XML escaping, so a label or property value
 * holding a double quote, & or < gives text that no longer parses. The functions share no state,
 * and each exiftool run is a process of its own that blocks the caller for up to a minute.
 */
#include "tests/marks/fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QXmlStreamReader>

namespace quillo::test::marks {

// The rating is written whatever its value, so 0 gives an explicit xmp:Rating="0", where
// lightroomSidecar leaves the attribute out. The raw strings need their xmp delimiter because the
// text holds a closing bracket followed by a quote, as in "scene-referred (filmic)", which would
// end a plain raw string early.
QByteArray darktableSidecar(int rating, const QByteArray& colours) {
    QByteArray labels;
    // Splitting an empty array still gives one empty part, so without this check a sidecar with no
    // colours would carry a list with one blank item instead of no colorlabels element.
    if (!colours.isEmpty()) {
        labels = "   <darktable:colorlabels>\n    <rdf:Seq>\n";
        // Parts become list items in the order given: "0,4" gives an item 0 and then an item 4.
        // Nothing is trimmed, so a space after the comma would end up inside the item.
        for (const QByteArray& c : colours.split(','))
            labels += "     <rdf:li>" + c + "</rdf:li>\n";
        labels += "    </rdf:Seq>\n   </darktable:colorlabels>\n";
    }
    return R"xmp(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:darktable="http://darktable.sf.net/"
   exif:DateTimeOriginal="2026:07:14 10:21:33.00"
   xmp:Rating=")xmp" +
           QByteArray::number(rating) + R"xmp("
   xmpMM:DerivedFrom="IMG_0042.CR2"
   darktable:import_timestamp="63856034493000000"
   darktable:change_timestamp="63856034612000000"
   darktable:export_timestamp="-1"
   darktable:print_timestamp="-1"
   darktable:xmp_version="5"
   darktable:raw_params="0"
   darktable:auto_presets_applied="1"
   darktable:workflow="scene-referred (filmic)"
   darktable:history_end="3"
   darktable:iop_order_version="4">
   <darktable:masks_history>
    <rdf:Seq/>
   </darktable:masks_history>
)xmp" + labels +
           R"xmp(   <darktable:history>
    <rdf:Seq>
     <rdf:li
      darktable:num="0"
      darktable:operation="rawprepare"
      darktable:enabled="1"
      darktable:modversion="2"
      darktable:params="000000000000000000000000000000000002000000000000ff3f0000"
      darktable:multi_name=""
      darktable:multi_name_hand_edited="0"
      darktable:multi_priority="0"
      darktable:blendop_version="13"
      darktable:blendop_params="gz08eJxjYGBgYAFiCQYYOOHEgAYY0QVwggZ7CB6pfOygYtb8jYk="/>
     <rdf:li
      darktable:num="1"
      darktable:operation="exposure"
      darktable:enabled="1"
      darktable:modversion="6"
      darktable:params="00000000000080b9cdcccc3e00004040000080c0"
      darktable:multi_name=""
      darktable:multi_name_hand_edited="0"
      darktable:multi_priority="0"
      darktable:blendop_version="13"
      darktable:blendop_params="gz08eJxjYGBgYAFiCQYYOOHEgAYY0QVwggZ7CB6pfOygYtb8jYk="/>
     <rdf:li
      darktable:num="2"
      darktable:operation="filmicrgb"
      darktable:enabled="1"
      darktable:modversion="6"
      darktable:params="gz10eJxjYGgwYGBwYOBiAIOsrCx7hgZ7hkG"
      darktable:multi_name="sky"
      darktable:multi_name_hand_edited="1"
      darktable:multi_priority="1"
      darktable:blendop_version="13"
      darktable:blendop_params="gz08eJxjYGBgYAFiCQYYOOHEgAYY0QVwggZ7CB6pfOygYtb8jYk="/>
    </rdf:Seq>
   </darktable:history>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)xmp";
}

// Differs from darktableSidecar in starting without an XML declaration and in leaving out a mark
// that is not set, so a test can have a full develop sidecar with no rating or label in it.
QByteArray lightroomSidecar(int rating, const QByteArray& label) {
    // The marks are attributes of the outer rdf:Description, so they go in before the > that ends
    // its start tag. Each brings its own indent and newline, and with neither set the attributes
    // around them simply follow one another.
    QByteArray marks;
    // Only 0 counts as unset here; -1 is non-zero and is written as xmp:Rating="-1".
    if (rating)
        marks += "   xmp:Rating=\"" + QByteArray::number(rating) + "\"\n";
    if (!label.isEmpty())
        marks += "   xmp:Label=\"" + label + "\"\n";
    return R"xmp(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0-c000 1.000000, 0000/00/00-00:00:00        ">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:tiff="http://ns.adobe.com/tiff/1.0/"
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    xmlns:aux="http://ns.adobe.com/exif/1.0/aux/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
   xmp:CreatorTool="Canon EOS R6"
   xmp:ModifyDate="2026-07-14T10:21:33.00+02:00"
   xmp:CreateDate="2026-07-14T10:21:33.00+02:00"
   xmp:MetadataDate="2026-07-20T18:02:11+02:00"
)xmp" + marks +
           R"xmp(   tiff:Make="Canon"
   tiff:Model="Canon EOS R6"
   exif:ExposureTime="1/250"
   exif:FNumber="8/1"
   aux:SerialNumber="123456789012"
   aux:Lens="RF24-105mm F4 L IS USM"
   photoshop:DateCreated="2026-07-14T10:21:33.00"
   xmpMM:DocumentID="xmp.did:6a2c1b7e-51d3-4b7c-9a7d-0f3e9d2b8c11"
   xmpMM:OriginalDocumentID="8C1F0A6B2E7D4A9F3B5C6D7E8F901234"
   xmpMM:InstanceID="xmp.iid:6a2c1b7e-51d3-4b7c-9a7d-0f3e9d2b8c11"
   crs:Version="15.4"
   crs:ProcessVersion="11.0"
   crs:WhiteBalance="As Shot"
   crs:Exposure2012="+0.35"
   crs:Contrast2012="+12"
   crs:Highlights2012="-48"
   crs:Shadows2012="+31"
   crs:Texture="0"
   crs:Vibrance="+10"
   crs:LensProfileEnable="1"
   crs:ToneCurveName2012="Linear"
   crs:CameraProfile="Adobe Standard"
   crs:HasSettings="True"
   crs:HasCrop="False"
   crs:AlreadyApplied="False">
   <dc:title>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">Harbour at dawn</rdf:li>
    </rdf:Alt>
   </dc:title>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>harbour</rdf:li>
     <rdf:li>boats</rdf:li>
    </rdf:Bag>
   </dc:subject>
   <xmpMM:History>
    <rdf:Seq>
     <rdf:li
      stEvt:action="saved"
      stEvt:instanceID="xmp.iid:6a2c1b7e-51d3-4b7c-9a7d-0f3e9d2b8c11"
      stEvt:when="2026-07-20T18:02:11+02:00"
      stEvt:softwareAgent="Adobe Photoshop Lightroom Classic 12.4 (Macintosh)"
      stEvt:changed="/metadata"/>
    </rdf:Seq>
   </xmpMM:History>
   <crs:ToneCurvePV2012>
    <rdf:Seq>
     <rdf:li>0, 0</rdf:li>
     <rdf:li>255, 255</rdf:li>
    </rdf:Seq>
   </crs:ToneCurvePV2012>
   <crs:MaskGroupBasedCorrections>
    <rdf:Seq>
     <rdf:li>
      <rdf:Description
       crs:What="Correction"
       crs:CorrectionAmount="1.000000"
       crs:CorrectionActive="true"
       crs:CorrectionName="Sky"
       crs:LocalExposure2012="-0.420000"
       crs:LocalContrast2012="0.150000">
      <crs:CorrectionMasks>
       <rdf:Seq>
        <rdf:li>
         <rdf:Description
          crs:What="Mask/Image"
          crs:MaskActive="true"
          crs:MaskName="Sky 1"
          crs:MaskBlendMode="0"
          crs:MaskInverted="false"
          crs:MaskValue="1.000000"
          crs:MaskSubType="1"
          crs:ReferencePoint="0.512000 0.204000"/>
        </rdf:li>
        <rdf:li>
         <rdf:Description
          crs:What="Mask/Gradient"
          crs:MaskValue="1.000000"
          crs:ZeroX="0.500000"
          crs:ZeroY="0.610000"
          crs:FullX="0.500000"
          crs:FullY="0.420000"/>
        </rdf:li>
       </rdf:Seq>
      </crs:CorrectionMasks>
      </rdf:Description>
     </rdf:li>
    </rdf:Seq>
   </crs:MaskGroupBasedCorrections>
   <crs:Look>
    <rdf:Description
     crs:Name="Adobe Color"
     crs:Amount="1"
     crs:UUID="B952C231111CD8E0ECCF14B86BAA7077"
     crs:SupportsAmount="false"
     crs:SupportsMonochrome="false"
     crs:SupportsOutputReferred="false"
     crs:Copyright="© 2018 Adobe Systems, Inc.">
    <crs:Group>
     <rdf:Alt>
      <rdf:li xml:lang="x-default">Profiles</rdf:li>
     </rdf:Alt>
    </crs:Group>
    <crs:Parameters>
     <rdf:Description
      crs:Version="15.4"
      crs:ProcessVersion="11.0"
      crs:ConvertToGrayscale="False"
      crs:CameraProfile="Adobe Standard"
      crs:LookTable="E1095149FDB39D7A057BAB208837E2E1">
     <crs:ToneCurvePV2012>
      <rdf:Seq>
       <rdf:li>0, 0</rdf:li>
       <rdf:li>22, 16</rdf:li>
       <rdf:li>255, 255</rdf:li>
      </rdf:Seq>
     </crs:ToneCurvePV2012>
     </rdf:Description>
    </crs:Parameters>
    </rdf:Description>
   </crs:Look>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)xmp";
}

// The three numbers are written as given and not checked against each other, so a test can pair a
// rating with a percent that disagrees with it. The pick label and the tags are fixed; the tags
// appear as paths split by a slash, as paths split by a bar, and as leaf names alone.
QByteArray digikamSidecar(int rating, int percent, int colourLabel) {
    return R"xmp(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:MicrosoftPhoto="http://ns.microsoft.com/photo/1.0/"
    xmlns:digiKam="http://www.digikam.org/ns/1.0/"
    xmlns:lr="http://ns.adobe.com/lightroom/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
   xmp:Rating=")xmp" +
           QByteArray::number(rating) + R"xmp("
   MicrosoftPhoto:Rating=")xmp" +
           QByteArray::number(percent) + R"xmp("
   digiKam:ColorLabel=")xmp" +
           QByteArray::number(colourLabel) + R"xmp("
   digiKam:PickLabel="3">
   <digiKam:TagsList>
    <rdf:Seq>
     <rdf:li>Places/Harbour</rdf:li>
     <rdf:li>People/Anna</rdf:li>
    </rdf:Seq>
   </digiKam:TagsList>
   <MicrosoftPhoto:LastKeywordXMP>
    <rdf:Bag>
     <rdf:li>Places/Harbour</rdf:li>
     <rdf:li>People/Anna</rdf:li>
    </rdf:Bag>
   </MicrosoftPhoto:LastKeywordXMP>
   <lr:hierarchicalSubject>
    <rdf:Bag>
     <rdf:li>Places|Harbour</rdf:li>
     <rdf:li>People|Anna</rdf:li>
    </rdf:Bag>
   </lr:hierarchicalSubject>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>Harbour</rdf:li>
     <rdf:li>Anna</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)xmp";
}

// Keys must carry the xmp: or MicrosoftPhoto: prefix, since those are the only property namespaces
// declared below; another prefix would be unbound and a namespace-aware parser would reject the
// sidecar. An empty map is fine and gives a Description without properties.
QByteArray plainSidecar(const QMap<QByteArray, QByteArray>& properties) {
    QByteArray attributes;
    // QMap iterates in key order, so the attributes come out sorted and the same map gives the
    // same bytes whatever order it was filled in. MicrosoftPhoto:Rating therefore comes before
    // xmp:Rating.
    for (auto it = properties.begin(); it != properties.end(); ++it)
        attributes += "\n   " + it.key() + "=\"" + it.value() + "\"";
    return R"xmp(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:MicrosoftPhoto="http://ns.microsoft.com/photo/1.0/")xmp" +
           attributes + R"xmp(/>
 </rdf:RDF>
</x:xmpmeta>
)xmp";
}

// Works on sidecars with or without an XML declaration. The padding adds 2048 bytes, which counts
// towards the size limit of a JPEG segment in jpegWith.
QByteArray wrappedPacket(const QByteArray& sidecar) {
    QByteArray body = sidecar;
    // An XML declaration may stand only at the very start of a document, and here the xpacket line
    // takes that place, so the first line is dropped. That relies on the declaration having a line
    // to itself. If there is no newline at all, indexOf gives -1, mid starts at 0 and the body
    // stays whole.
    if (body.startsWith("<?xml"))
        body = body.mid(body.indexOf('\n') + 1);
    // The three escaped bytes in begin are the UTF-8 form of the byte order mark, which tells a
    // scanner the packet's encoding. The spaces are room for an editor to grow the packet in
    // place, which end="w" permits.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + body +
           QByteArray(2048, ' ') + "\n<?xpacket end=\"w\"?>";
}

// Lets Qt encode the picture, then cuts the bytes after the first segment and puts the new ones in
// between; nothing after the cut changes. The cut relies on JFIF coming directly after the two SOI
// bytes. Its length sits in bytes 4 and 5, high byte first, and counts itself but not the marker:
// 00 10 means 16, so the cut is at 2 + 2 + 16 = 20. The uchar casts keep a byte of 0x80 or more
// from turning negative.
QByteArray jpegWith(const QByteArray& packet, bool afterExif) {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // Without a packet the picture is returned as Qt wrote it, and afterExif has no effect.
    if (packet.isEmpty())
        return jpeg;
    // After SOI and the JFIF segment, as the editors place it.
    const int jfifEnd = 2 + 2 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    // Wraps a payload as an APP1 segment: marker, two length bytes with the high one first, then
    // the data. The length includes its own two bytes, so the EXIF payload of 20 + 3000 bytes is
    // stored as 3022, or 0B CE. Sixteen bits hold at most 65535, so a payload may have no more
    // than 65533 bytes; a longer one would get a wrong length and break the segments after it.
    auto app1 = [](const QByteArray& payload) {
        const int length = int(payload.size()) + 2;
        QByteArray segment("\xFF\xE1", 2);
        segment += char(length >> 8);
        segment += char(length & 0xFF);
        return segment + payload;
    };
    // An EXIF block that names the rating in its own way, which is not XMP.
    const QByteArray exif =
        afterExif ? app1(QByteArray("Exif\0\0MM\0*\0\0\0\x08Rating", 20) + QByteArray(3000, '\0'))
                  : QByteArray();
    // The explicit lengths matter. The XMP identifier has 28 characters and must be followed by a
    // zero byte, so 29 takes in the literal's terminator. The EXIF text above has zeros inside and
    // would be cut after "Exif" without its 20.
    return jpeg.left(jfifEnd) + exif + app1(QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet) +
           jpeg.mid(jfifEnd);
}

// Lays the file out in one pass: 8 header bytes, 4 pixel bytes, the packet from 12, a padding byte
// if needed, then the directory. Offsets are worked out before the parts are written, so moving or
// resizing a part means changing them too. The packet must be longer than four bytes, because TIFF
// keeps smaller values inside the directory entry, where this code puts an offset.
QByteArray tiffWith(const QByteArray& packet, bool bigEndian) {
    QByteArray out;
    auto u16 = [&](quint32 v) {
        if (bigEndian)
            out += char(v >> 8), out += char(v);
        else
            out += char(v), out += char(v >> 8);
    };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out += char(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    // A 2x2 grey picture: header, pixels, packet, then the directory.
    out += bigEndian ? "MM" : "II";
    u16(42);
    // The directory has to start at an even offset, so an odd packet gets one more byte. A packet
    // of 5 bytes ends at 17, and the directory starts at 12 + 5 + 1 = 18. The zero byte appended
    // after the packet must match this sum.
    const quint32 pixels = 8, xmp = 12, ifd = quint32(12 + packet.size() + (packet.size() & 1));
    u32(ifd);
    out += QByteArray(4, char(0x80));
    out += packet;
    if (packet.size() & 1)
        out += '\0';
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    // TIFF wants entries in ascending tag order, so a new one belongs in its sorted place. The
    // count written ahead of them follows the array's size. Entry 273 points at the pixels and 279
    // gives their size, 2 x 2 at one byte each.
    const Entry entries[] = {{256, 3, 1, 2}, {257, 3, 1, 2},
                             {258, 3, 1, 8}, {259, 3, 1, 1},
                             {262, 3, 1, 1}, {273, 4, 1, pixels},
                             {277, 3, 1, 1}, {278, 3, 1, 2},
                             {279, 4, 1, 4}, {700, 1, quint32(packet.size()), xmp}};
    u16(std::size(entries));
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        // A single 16-bit value sits in the first half of the four-byte field. Written as 32 bits
        // in big-endian order, 8 would be 00 00 00 08 and a reader taking the first two bytes
        // would get 0; this gives 00 08 00 00.
        if (e.type == 3 && e.count == 1) {
            u16(e.value);
            u16(0);
        } else {
            u32(e.value);
        }
    }
    // The offset of the next directory; zero ends the chain.
    u32(0);
    return out;
}

// Looks the program up on the PATH without running it, so a test can skip its exiftool part first.
bool haveExiftool() {
    return !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
}

// The arguments go to the process directly, with no shell, so they need no quoting. With
// -overwrite_original no backup copy is left beside the file.
bool exiftoolWrite(const QString& file, const QStringList& args) {
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} << args << file);
    // The wait fails both when the program cannot be started and when it takes over 60 seconds;
    // the exit code is looked at only once it has ended.
    return exiftool.waitForFinished(60000) && exiftool.exitCode() == 0;
}

// An empty map can mean that exiftool failed, timed out or is missing, or that the file has no
// XMP, so a caller that must tell these apart needs haveExiftool first.
QMap<QString, QString> exiftoolTags(const QString& file) {
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-X"), QStringLiteral("-XMP:all"), file});
    QMap<QString, QString> tags;
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0)
        return tags;
    QXmlStreamReader xml(exiftool.readAllStandardOutput());
    QString tag;
    QStringList values;
    int depth = 0;
    // Depth counts open elements, and a tag's text may lie deeper than the tag itself. For a
    // subject with two keywords the tag is at 3, its Bag at 4 and the items at 5; both texts
    // collect in values and give "Harbour|Anna". Blank text is skipped, as it is the indentation
    // between elements. Broken XML ends the loop too, keeping the tags read so far.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 3) { // rdf:RDF / rdf:Description / the tag
                tag = xml.qualifiedName().toString();
                values.clear();
            }
        } else if (xml.isCharacters() && depth >= 3 && !xml.isWhitespace()) {
            values << xml.text().toString();
        } else if (xml.isEndElement()) {
            // Tested before depth goes down, so the closing element still has the depth it was
            // opened at. A tag without text is stored with an empty value, and a repeated name
            // replaces the earlier entry.
            if (depth == 3 && tag != QLatin1String("XMP-x:XMPToolkit"))
                tags.insert(tag, values.join(QLatin1Char('|')));
            --depth;
        }
    }
    return tags;
}

} // namespace quillo::test::marks
