/*
 * Exercises loading of picture files end to end: telling the kind from bytes and name, decoding,
 * reduction to a box, EXIF orientation, embedded camera previews, and the errors for files that
 * cannot be shown. Each file test writes small generated pictures into its sandbox, sometimes
 * patches their bytes, loads them and checks size, colours, warning or message. Colours at known
 * places show which picture came and which way up it is. The fixtures build on each other: Loader
 * gives the sandbox, and EmbeddedPreview adds a primary picture, a thumbnail and a larger preview.
 * Helpers such as expectUpright() read fixed pixels, so callers assert the size first.
 */
#include "pictures/pictureloader.h"

#include "pictures/jpegimage.h"
#include "pictures/orientation.h"
#include "tests/pictures/jpegsegments.h"
#include "tests/pictures/picturefiles.h"
#include "tests/support/gifbuilder.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillo::pictures {
namespace {

using test::colourDistance;
using test::quadrants;
using test::Sandbox;
using test::writePicture;

// A name needs a dot and a listed ending: "/p/jpg" has no extension, "/p/x.jpg.txt" goes by its
// last one, and "/p/x.jpe" is not taken for a JPEG.
TEST(PictureKind, ByExtensionWithoutRegardToCase) {
    const struct {
        const char* name;
        Kind kind;
    } rows[] = {
        {"/p/a.bmp", Kind::Bmp},     {"/p/A.BMP", Kind::Bmp},         {"/p/x.Jpg", Kind::Jpeg},
        {"/p/x.JPEG", Kind::Jpeg},   {"/p/x.jpe", Kind::Unknown},     {"/p/x.gif", Kind::Gif},
        {"/p/x.txt", Kind::Unknown}, {"/p/x.jpg.txt", Kind::Unknown}, {"/p/jpg", Kind::Unknown},
        {"", Kind::Unknown},         {"/p/x.PNG", Kind::Png},         {"/p/x.webp", Kind::WebP},
        {"/p/x.tif", Kind::Tiff},    {"/p/x.TIFF", Kind::Tiff},       {"/p/x.HEIC", Kind::Heif},
        {"/p/x.heif", Kind::Heif},   {"/p/x.avif", Kind::Avif},       {"/p/x.jxl", Kind::Jxl},
        {"/p/x.CR2", Kind::Raw},     {"/p/x.cr3", Kind::Raw},         {"/p/x.NEF", Kind::Raw},
        {"/p/x.nrw", Kind::Raw},     {"/p/x.arw", Kind::Raw},         {"/p/x.dng", Kind::Raw},
        {"/p/x.raf", Kind::Raw},     {"/p/x.ORF", Kind::Raw},         {"/p/x.rw2", Kind::Raw},
        {"/p/x.pef", Kind::Raw},     {"/p/x.srw", Kind::Raw},
    };
    // Each row is checked twice, through the name alone and through detectKind() with bytes that
    // match no signature, so both must agree on the fallback.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kindFromExtension(row.name), row.kind);
        // With nothing telling in the bytes, the extension decides.
        EXPECT_EQ(detectKind("plain text, no magic", row.name), row.kind);
    }
}

// GoogleTest constructs a new fixture for each test, so every test has its own Sandbox object.
// Within one test, writing the same name again replaces the file, and the loops below rely on
// this.
class Loader : public testing::Test {
protected:
    Sandbox sandbox;
};

TEST_F(Loader, LoadsBitmapsAndJpegs) {
    // The extensions are in upper case to take the case-insensitive path through a real load as
    // well.
    writePicture(sandbox.at("a.BMP"), quadrants(300, 280), "bmp");
    writePicture(sandbox.at("b.JPEG"), quadrants(2000, 1600), "jpg");
    {
        SCOPED_TRACE("bitmap, full size even when a box is given");
        const LoadedPicture picture = loadPicture(sandbox.at("a.BMP"), {QSize(100, 100)});
        EXPECT_EQ(picture.image.size(), QSize(300, 280));
        EXPECT_EQ(picture.naturalSize, QSize(300, 280));
        // quadrants() has red at the top left. A bitmap is stored without loss, so the colour is
        // compared exactly, where JPEG checks allow a distance.
        EXPECT_EQ(picture.image.pixel(10, 10), qRgb(255, 0, 0));
    }
    {
        SCOPED_TRACE("JPEG for a box: reduced, natural size kept");
        const LoadedPicture picture = loadPicture(sandbox.at("b.JPEG"), {QSize(245, 253)});
        // JPEG reduction goes in eighths and stops at the smallest size that covers the box. For
        // 245 x 253, 1/8 gives 250 x 200, which is too low, so 2/8 gives 500 x 400.
        EXPECT_EQ(picture.image.size(), QSize(500, 400));
        EXPECT_EQ(picture.naturalSize, QSize(2000, 1600));
    }
    {
        SCOPED_TRACE("JPEG at natural size");
        // Without options there is no box, so nothing is reduced.
        EXPECT_EQ(loadPicture(sandbox.at("b.JPEG")).image.size(), QSize(2000, 1600));
    }
}

TEST_F(Loader, BadFilesRaiseAClearErrorNamingTheFile) {
    writePicture(sandbox.at("p.png"), quadrants(32, 32), "png");
    writePicture(sandbox.at("j.jpg"), quadrants(32, 32), "jpg");
    // An empty file has no bytes to tell its kind, so the extension picks the bitmap decoder,
    // which then has to fail with the file's name in the message.
    sandbox.file("empty.bmp", QByteArray(""));
    sandbox.file("png.bmp", test::readAll(sandbox.at("p.png")));
    sandbox.file("text.txt", "hello");
    // A PNG named .bmp is no bad file: it is shown as the PNG it is.
    EXPECT_EQ(loadPicture(sandbox.at("png.bmp")).kind, Kind::Png);
    // missing.bmp is deliberately never written. The three rows fail at different points:
    // decoding, opening, and finding a kind.
    const char* rows[] = {"empty.bmp", "missing.bmp", "text.txt"};
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const QString name = sandbox.at(row);
        try {
            loadPicture(name);
            // Reached only when loadPicture() returns, so a bad file that loads quietly fails the
            // test. An exception of another type is not caught here and fails it too.
            ADD_FAILURE() << "no error";
        } catch (const PictureError& error) {
            EXPECT_TRUE(QString(error.what()).contains(name)) << error.what();
        }
    }
}

// A JPEG cut off inside its picture data shows the part that was read, as viewers do, and says so;
// one cut in its header is still an error (BadFilesRaiseAClearErrorNamingTheFile).
TEST_F(Loader, ACutOffJpegGivesThePartThatWasReadAndSaysSo) {
    writePicture(sandbox.at("whole.jpg"), quadrants(320, 240), "jpg");
    writePicture(sandbox.at("whole-progressive.jpg"), quadrants(320, 240), "jpg", true);
    const QByteArray baseline = test::readAll(sandbox.at("whole.jpg"));
    const QByteArray progressive = test::readAll(sandbox.at("whole-progressive.jpg"));
    // Two thirds of the bytes keep the header and the start of the picture data, so the size is
    // known and the upper rows can be decoded.
    sandbox.file("cut.jpg", baseline.left(baseline.size() * 2 / 3));
    // Cut inside the last scan, which an eighth-scale decode does not need.
    sandbox.file("cut-progressive.jpg", progressive.left(progressive.size() - 200));
    // The header is patched to 8000 x 6000 over the data of a 320 x 240 picture, so the decoder
    // runs out of data while the header itself is well formed.
    sandbox.file("claims8000.jpg", test::withClaimedSize(baseline, 8000, 6000));
    const struct {
        const char* file;
        // An empty entry is a default QSize, which is invalid with width -1, and asks for full
        // size. The trace message then shows "at least -1".
        QSize atLeast;
        QSize image;
    } rows[] = {
        {"cut.jpg", {}, {320, 240}},
        {"cut.jpg", {80, 60}, {80, 60}},
        {"cut-progressive.jpg", {}, {320, 240}},
        {"cut-progressive.jpg", {40, 30}, {40, 30}},
        // The data runs out long before the picture the header claims.
        {"claims8000.jpg", {245, 253}, {1000, 750}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.file << " at least " << row.atLeast.width());
        const LoadedPicture picture = loadPicture(sandbox.at(row.file), {row.atLeast});
        // A cut file keeps the dimensions of a whole one. 320 x 240 for 80 x 60 is 2/8, and the
        // claimed 8000 x 6000 for 245 x 253 is 1/8, or 1000 x 750, which covers the box.
        EXPECT_EQ(picture.image.size(), row.image);
        EXPECT_EQ(picture.warning, QStringLiteral("the file is cut off"));
        // The start of the picture data, the top left quadrant, was read.
        EXPECT_LE(colourDistance(picture.image.pixel(1, 1), qRgb(255, 0, 0)), 40);
    }
    // The uncut file must give no warning, otherwise the check above would also pass for a loader
    // that warns about everything.
    EXPECT_TRUE(loadPicture(sandbox.at("whole.jpg")).warning.isEmpty());
}

// quillo.loader says what each decode did, one line each: the file, the size asked and given, the time.
QStringList gLoaderLines;
// qInstallMessageHandler() takes a plain function pointer, which cannot carry captured state, so
// the lines go into a global list. Messages of other categories are dropped while this handler is
// installed.
void keepLoaderLine(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QLatin1String(context.category) == QLatin1String("quillo.loader"))
        gLoaderLines << message;
}

TEST_F(Loader, EachDecodeIsOneLineOfTheLoadersLog) {
    writePicture(sandbox.at("b.jpg"), quadrants(400, 300), "jpg");
    // Debug output of the category has to be switched on before the loads, and the list emptied,
    // so that exactly the lines of the two loads below are counted.
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.loader.debug=true"));
    gLoaderLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLoaderLine);
    loadPicture(sandbox.at("b.jpg"), {QSize(100, 75)});
    loadPicture(sandbox.at("b.jpg"));
    // Handler and filter rules are process-wide. They are put back before the first assertion,
    // because a failing ASSERT leaves the test at once and would otherwise leave them set for
    // later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // An ASSERT and not an EXPECT, since the list is indexed further down. The lines themselves
    // are printed when the count is wrong.
    ASSERT_EQ(gLoaderLines.size(), 2) << gLoaderLines.join('\n').toStdString();
    for (const QString& line : gLoaderLines) {
        EXPECT_TRUE(line.contains(sandbox.at("b.jpg"))) << line.toStdString();
        EXPECT_TRUE(line.contains(" ms")) << line.toStdString();
    }
    // The first load asked for a box: 400 x 300 at 2/8 is exactly 100 x 75, so the size asked and
    // the size given read the same.
    EXPECT_TRUE(gLoaderLines[0].contains("QSize(100, 75), gave QSize(100, 75)"))
        << gLoaderLines[0].toStdString();
}

TEST(PictureKind, ByContentBeforeTheExtension) {
    // The length is passed explicitly because the header contains zero bytes. Built from the
    // literal alone, the array would end at the first of them, after "II*".
    const QByteArray tiffLe("II*\0\x08\0\0\0\0\0\0\0", 12);
    // Bytes outrank the name, with one refinement: a plain TIFF header under a RAW extension such
    // as .NEF counts as RAW, while under .jpg it stays TIFF. In the ftyp rows the first four bytes
    // are the box size, big-endian, so \x18 is 24. Those literals are split after the size because
    // a following "f" would be read as one more hex digit of the escape.
    const struct {
        const char* what;
        QByteArray head;
        const char* name;
        Kind kind;
    } rows[] = {
        {"JPEG", "\xFF\xD8\xFF\xE0", "x.png", Kind::Jpeg},
        {"PNG named .jpg", "\x89PNG\r\n\x1A\n....", "x.jpg", Kind::Png},
        {"GIF", "GIF89a", "x.bmp", Kind::Gif},
        {"bitmap", QByteArray("BM\x36\0\0\0\0\0\0\0\x36\0\0\0", 14), "x.jpg", Kind::Bmp},
        {"WebP", QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "x.jpg", Kind::WebP},
        {"RIFF that is no WebP: the extension", QByteArray("RIFF\0\0\0\0WAVEfmt ", 16), "x.webp", Kind::WebP},
        {"JPEG XL codestream", "\xFF\x0A\xFA", "x.jpg", Kind::Jxl},
        {"JPEG XL container", QByteArray("\0\0\0\x0CJXL \r\n\x87\n\0\0", 14), "x", Kind::Jxl},
        {"TIFF", tiffLe, "x.jpg", Kind::Tiff},
        {"TIFF big-endian", QByteArray("MM\0*\0\0\0\x08", 8), "x.tif", Kind::Tiff},
        {"TIFF named as a TIFF-based RAW", tiffLe, "x.NEF", Kind::Raw},
        {"TIFF named .dng", tiffLe, "x.dng", Kind::Raw},
        {"CR2 marks itself", QByteArray("II*\0\x10\0\0\0CR\x02\0", 13), "x.tif", Kind::Raw},
        {"Olympus ORF", QByteArray("IIRO\x08\0\0\0", 8), "x.jpg", Kind::Raw},
        {"Panasonic RW2", QByteArray("IIU\0\x08\0\0\0", 8), "x", Kind::Raw},
        {"Fujifilm RAF", "FUJIFILMCCD-RAW 0201", "x.jpg", Kind::Raw},
        {"HEIC",
         QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic",
                    24),
         "x.jpg", Kind::Heif},
        {"HEIF, heix",
         QByteArray("\0\0\0\x14"
                    "ftypheix\0\0\0\0mif1",
                    20),
         "x", Kind::Heif},
        {"HEIF, general brand",
         QByteArray("\0\0\0\x18"
                    "ftypmif1\0\0\0\0mif1heic",
                    24),
         "x", Kind::Heif},
        {"HEIF sequence",
         QByteArray("\0\0\0\x14"
                    "ftypmsf1\0\0\0\0msf1",
                    20),
         "x", Kind::Heif},
        {"AVIF",
         QByteArray("\0\0\0\x1C"
                    "ftypavif\0\0\0\0avifmif1miaf",
                    28),
         "x.heic", Kind::Avif},
        {"AVIF sequence",
         QByteArray("\0\0\0\x14"
                    "ftypavis\0\0\0\0avis",
                    20),
         "x", Kind::Avif},
        {"AVIF under a general brand",
         QByteArray("\0\0\0\x1C"
                    "ftypmif1\0\0\0\0mif1avifmiaf",
                    28),
         "x", Kind::Avif},
        // A compatible brand beyond the box's own size does not count.
        {"brand outside the ftyp box",
         QByteArray("\0\0\0\x14"
                    "ftypmif1\0\0\0\0mif1avif",
                    24),
         "x", Kind::Heif},
        {"Canon CR3",
         QByteArray("\0\0\0\x18"
                    "ftypcrx \0\0\0\x01"
                    "crx isom",
                    24),
         "x.jpg", Kind::Raw},
        {"MP4 video: bytes say nothing known",
         QByteArray("\0\0\0\x18"
                    "ftypisom\0\0\0\0isom",
                    20),
         "x.mp4", Kind::Unknown},
        {"empty file: the extension", "", "x.JPG", Kind::Jpeg},
        {"text: the extension", "hello", "x.heif", Kind::Heif},
        {"text, no known extension", "hello", "x.txt", Kind::Unknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The name is given without a folder and no such file exists: detectKind() works on the
        // bytes and the text of the name alone.
        EXPECT_EQ(detectKind(row.head, row.name), row.kind);
    }
}

TEST_F(Loader, ShowsWhatTheFileIsWhateverItsName) {
    // The two names are swapped against their contents, so a loader that chose its decoder by
    // extension would hand each file to the wrong one.
    writePicture(sandbox.at("bitmap.jpg"), quadrants(60, 40), "bmp");
    writePicture(sandbox.at("jpeg.bmp"), quadrants(64, 48), "jpg");
    const LoadedPicture bitmap = loadPicture(sandbox.at("bitmap.jpg"));
    EXPECT_EQ(bitmap.kind, Kind::Bmp);
    EXPECT_EQ(bitmap.image.size(), QSize(60, 40));
    const LoadedPicture jpeg = loadPicture(sandbox.at("jpeg.bmp"));
    EXPECT_EQ(jpeg.kind, Kind::Jpeg);
    EXPECT_EQ(jpeg.image.size(), QSize(64, 48));
    // JPEG is lossy, so a small colour distance is allowed here.
    EXPECT_LE(colourDistance(jpeg.image.pixel(10, 10), qRgb(255, 0, 0)), 8);
}

TEST_F(Loader, KindsWithoutADecoderSayWhatCannotBeShown) {
    sandbox.file("notes.txt", "hello");
    // The bytes form an ftyp box, the same container start as HEIF and AVIF, but with a brand that
    // stands for no picture kind, and .mp4 is no picture extension either.
    sandbox.file("clip.mp4", QByteArray("\0\0\0\x18"
                                        "ftypisom\0\0\0\0isom",
                                        20));
    for (const char* name : {"notes.txt", "clip.mp4"}) {
        SCOPED_TRACE(name);
        try {
            loadPicture(sandbox.at(name));
            ADD_FAILURE() << "no error";
        } catch (const PictureError& error) {
            EXPECT_TRUE(QString(error.what()).contains(sandbox.at(name))) << error.what();
            // The message has to name the file and say that it is no picture, which tells this
            // case from a damaged picture of a known kind.
            EXPECT_TRUE(QString(error.what()).contains("not a picture file")) << error.what();
        }
    }
}

// The stored picture: 64 x 32, red block at the top left, green at the top right, the rest grey.
QImage markedCorners() {
    QImage image(64, 32, QImage::Format_RGB32);
    // Grey goes over the whole picture first, because a QImage made from a size has uninitialised
    // pixels.
    image.fill(qRgb(128, 128, 128));
    QPainter painter(&image);
    // The 16-pixel blocks begin and end on multiples of 16, so their edges fall on JPEG block
    // boundaries and compression hardly mixes the colours where cornerOf() looks.
    painter.fillRect(0, 0, 16, 16, Qt::red);
    painter.fillRect(48, 0, 16, 16, Qt::green);
    return image;
}

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Reads a pixel four in from both edges of the corner. With a width of 64 that is x = 4 on the
// left and 59 on the right. In the half-size picture of 32 x 16 the coloured blocks are still 8
// pixels wide, so the same distance stays inside them.
QRgb cornerOf(const QImage& image, Corner corner) {
    const int left = 4, right = image.width() - 5, top = 4, bottom = image.height() - 5;
    switch (corner) {
    case TopLeft:
        return image.pixel(left, top);
    case TopRight:
        return image.pixel(right, top);
    case BottomLeft:
        return image.pixel(left, bottom);
    case BottomRight:
        return image.pixel(right, bottom);
    }
    // No named Corner gets here, since each case returns. The line gives the function a value on
    // every path.
    return 0;
}

// Where the stored top-left (red) and top-right (green) corners must land, by the EXIF definition
// of each value (which stored row and column become the visual top and left).
const struct OrientationRow {
    // The rows run from 1 to 8, so entry 0 is the picture as stored, and the test for damaged EXIF
    // uses it alone as its expected result.
    int orientation;
    // Each pair of red and green corners occurs once in the table, so checking the two colours
    // tells all eight orientations apart, mirrored ones included.
    Corner red, green;
    // True for 5 to 8, which exchange rows and columns: a stored 64 x 32 picture comes out as 32 x
    // 64.
    bool swaps;
} kOrientations[] = {
    {1, TopLeft, TopRight, false},       {2, TopRight, TopLeft, false},  {3, BottomRight, BottomLeft, false},
    {4, BottomLeft, BottomRight, false}, {5, TopLeft, BottomLeft, true}, {6, TopRight, BottomRight, true},
    {7, BottomRight, TopRight, true},    {8, BottomLeft, TopLeft, true},
};

// Checks all four corners: red and green where the row puts them, grey in the other two. The
// tolerance grows with what was done to the picture: callers use 8 for a plain JPEG, 12 for a
// reduced or scaled one, and 24 for the palette mode.
void expectUpright(const QImage& image, const OrientationRow& row, int tolerance) {
    EXPECT_LE(colourDistance(cornerOf(image, row.red), qRgb(255, 0, 0)), tolerance);
    EXPECT_LE(colourDistance(cornerOf(image, row.green), qRgb(0, 255, 0)), tolerance);
    for (Corner other : {TopLeft, TopRight, BottomLeft, BottomRight})
        if (other != row.red && other != row.green) {
            // The remaining corners must be grey, which catches a coloured block that shows up
            // twice or was left behind by the turn.
            EXPECT_LE(colourDistance(cornerOf(image, other), qRgb(128, 128, 128)), tolerance);
        }
}

TEST_F(Loader, JpegsComeUprightByTheirExifOrientation) {
    writePicture(sandbox.at("plain.jpg"), markedCorners(), "jpg");
    const QByteArray plain = test::readAll(sandbox.at("plain.jpg"));
    for (const OrientationRow& row : kOrientations) {
        SCOPED_TRACE(testing::Message() << "orientation " << row.orientation);
        // The stored pixels are the same in every round and just the EXIF value changes, so a
        // difference in the result comes from the loader's turning.
        const QString name = sandbox.file("turned.jpg", test::withExif(plain, row.orientation));
        const QSize upright = row.swaps ? QSize(32, 64) : QSize(64, 32);
        {
            SCOPED_TRACE("EXIF in big-endian byte order");
            // EXIF carries its own byte-order mark. Read in the wrong order, a value such as 6
            // would become 0x0600 and count as no orientation, so the picture would stay unturned.
            const QString bigEndian = sandbox.file(
                "bigendian.jpg",
                test::withSegments(plain, test::segment(0xE1, test::exifPayload(row.orientation, {}, true))));
            const LoadedPicture picture = loadPicture(bigEndian);
            EXPECT_EQ(picture.orientation, row.orientation);
            ASSERT_EQ(picture.image.size(), upright);
            expectUpright(picture.image, row, 8);
        }
        const LoadedPicture full = loadPicture(name);
        EXPECT_EQ(full.orientation, row.orientation);
        // naturalSize is the upright size, after the exchange of width and height, and not the
        // size stored in the JPEG header.
        EXPECT_EQ(full.naturalSize, upright);
        ASSERT_EQ(full.image.size(), upright);
        expectUpright(full.image, row, 8);
        // A reduced decode covers the upright target: 16 x 32 needs half the size whichever way.
        const LoadedPicture reduced = loadPicture(name, {row.swaps ? QSize(16, 32) : QSize(32, 16)});
        EXPECT_EQ(reduced.naturalSize, upright);
        // Half the upright size in both directions. A box compared with the stored, unturned size
        // would ask for a different reduction in the rows that swap.
        ASSERT_EQ(reduced.image.size(), upright / 2);
        expectUpright(reduced.image, row, 12);
        // The 8-bit display mode keeps its palette through the turn.
        const LoadedPicture palette = loadPicture(name, {{}, true});
        // The format has to stay Indexed8 after turning; a turn that converted to 32-bit colour
        // would still look right but lose the palette.
        EXPECT_EQ(palette.image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(palette.image.size(), upright);
        expectUpright(palette.image, row, 24);
    }
}

TEST(Orientation, OddValuesAndNullPicturesStayAsTheyAre) {
    const QImage stored = markedCorners();
    // 0 and 9 lie just outside the valid range of 1 to 8, and 65535 is the largest value an EXIF
    // SHORT can hold. Each is treated as 1, so neither the size nor the pixels change.
    for (int odd : {0, 9, -1, 65535}) {
        SCOPED_TRACE(odd);
        EXPECT_EQ(normalOrientation(odd), 1);
        EXPECT_EQ(orientedSize(QSize(64, 32), odd), QSize(64, 32));
        EXPECT_TRUE(orientImage(stored, odd) == stored);
    }
    // 6 is a valid turn, so this reaches the turning itself with a null picture, which must come
    // back null.
    EXPECT_TRUE(orientImage(QImage(), 6).isNull());
}

TEST_F(Loader, DamagedOrOddExifLeavesThePictureAsStored) {
    writePicture(sandbox.at("plain.jpg"), markedCorners(), "jpg");
    const QByteArray plain = test::readAll(sandbox.at("plain.jpg"));
    // Both damaged blocks start from orientation 6. If the loader still read the value, the
    // picture would come out as 32 x 64 and the size check below would fail.
    QByteArray cut = test::exifPayload(6);
    cut.chop(8);
    QByteArray wrongType = test::exifPayload(6);
    // The index is 18: 6 bytes of EXIF mark, 8 of TIFF header, 2 of entry count and 2 of tag.
    // There lies the low byte of the little-endian type, which is 3 for the SHORT that an
    // orientation should be.
    wrongType[6 + 8 + 2 + 2] = 4; // the orientation entry claims to be a LONG
    const struct {
        const char* what;
        QByteArray file;
    } rows[] = {
        {"value 9", test::withExif(plain, 9)},
        {"no orientation tag", test::withExif(plain, 0)},
        {"EXIF block cut short", test::withSegments(plain, test::segment(0xE1, cut))},
        {"orientation of the wrong type", test::withSegments(plain, test::segment(0xE1, wrongType))},
        {"APP1 that is no EXIF",
         test::withSegments(plain, test::segment(0xE1, "http://ns.adobe.com/xap/1.0/"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const LoadedPicture picture = loadPicture(sandbox.file("odd.jpg", row.file));
        // Unusable EXIF is no error: the load succeeds, reports orientation 1 and leaves red and
        // green at the top.
        EXPECT_EQ(picture.orientation, 1);
        ASSERT_EQ(picture.image.size(), QSize(64, 32));
        expectUpright(picture.image, kOrientations[0], 8);
    }
}

TEST_F(Loader, GifsGiveTheirFirstFrameWithTransparency) {
    // 13 pixels across: the mask's last byte is only partly used.
    test::GifBuilder gif;
    gif.screen(13, 6, {qRgb(255, 0, 0), qRgb(0, 0, 255)});
    // Makes colour index 1 transparent for the first frame, so the blue entry of the palette must
    // never show.
    gif.graphicControl(test::GraphicControl(0, true, 1));
    test::Image first(0, 0, 13, 6);
    // Index 0, red, fills columns 0 to 3 and the single pixel (9, 2). A mask of 13 bits takes two
    // bytes a row, and x = 9 lies in the second, of which 5 bits are used.
    first.pixels = test::makePixels(13, 6, [](int x, int y) { return x < 4 || (x == 9 && y == 2) ? 0 : 1; });
    gif.image(first);
    test::Image second(0, 0, 13, 6);
    // The second frame is red all over, so if it were shown or drawn over the first, the
    // transparent pixels would turn opaque.
    second.pixels = test::makePixels(13, 6, [](int, int) { return 0; });
    gif.graphicControl(test::GraphicControl());
    gif.image(second);
    const LoadedPicture picture = loadPicture(sandbox.file("two.gif", gif.trailer().bytes()));
    EXPECT_EQ(picture.kind, Kind::Gif);
    ASSERT_EQ(picture.image.size(), QSize(13, 6));
    EXPECT_EQ(picture.naturalSize, QSize(13, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 13; ++x) {
            const bool opaque = x < 4 || (x == 9 && y == 2);
            // A transparent pixel must be 0 in all four channels, not merely have zero alpha.
            // ASSERT stops at the first wrong pixel instead of reporting up to 78 of them.
            ASSERT_EQ(picture.image.pixel(x, y), opaque ? qRgba(255, 0, 0, 255) : 0u) << x << "," << y;
        }

    sandbox.file("text.gif", "just a line of text\n");
    // A screen of 20000 x 20000 fits the GIF decoder's memory at one byte a pixel, but not the
    // pixel limit of a picture in colour.
    test::GifBuilder huge;
    // 20000 x 20000 is 400 million pixels: 400 MB as indices, but 1.6 GB at four bytes each. The
    // only image on this screen is a single pixel, so the file itself stays tiny.
    huge.screen(20000, 20000, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    test::Image dot(0, 0, 1, 1);
    dot.pixels = {1};
    huge.image(dot);
    sandbox.file("huge.gif", huge.trailer().bytes());
    const struct {
        const char* name;
        // The two files fail in different places: the text is taken for a GIF by its extension and
        // refused for its content, the other is a proper GIF refused for its dimensions.
        const char* says;
    } rows[] = {{"text.gif", "Not a GIF file"}, {"huge.gif", "too large to show (20000 x 20000 pixels"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            loadPicture(sandbox.at(row.name));
            ADD_FAILURE() << "no error";
        } catch (const PictureError& error) {
            EXPECT_TRUE(QString(error.what()).contains(sandbox.at(row.name))) << error.what();
            EXPECT_TRUE(QString(error.what()).contains(row.says)) << error.what();
        }
    }
}

TEST_F(Loader, ACancelledLoadGivesNoPicture) {
    writePicture(sandbox.at("photo.jpg"), quadrants(800, 600), "jpg");
    writePicture(sandbox.at("photo.bmp"), quadrants(80, 60), "bmp");
    // The flag is set before the load starts, which makes the result independent of timing. The
    // options hold a pointer to it, so it has to outlive each call.
    std::atomic<bool> cancel{true};
    for (const char* name : {"photo.jpg", "photo.bmp"}) {
        SCOPED_TRACE(name);
        // Cancelling is no error: the call returns a null image and throws nothing, so callers
        // have to test for it.
        EXPECT_TRUE(loadPicture(sandbox.at(name), {{}, false, &cancel}).image.isNull());
    }
    JpegDecodeOptions jpeg;
    jpeg.cancel = &cancel;
    const QByteArray data = test::readAll(sandbox.at("photo.jpg"));
    EXPECT_TRUE(decodeJpegData(sandbox.at("photo.jpg"), data, jpeg).isNull());
    // The same data and options with the flag cleared give the whole picture, which shows that the
    // null result came from the flag. The options hold its address and so see the change.
    cancel = false;
    EXPECT_EQ(decodeJpegData(sandbox.at("photo.jpg"), data, jpeg).size(), QSize(800, 600));
}

// What is not a regular file is refused at once, never waited on: a FIFO without a writer would
// block a plain open (and a read) for ever.
TEST_F(Loader, FifosDevicesSocketsAndFoldersAreRefusedAtOnce) {
    // The names end in .jpg, so the extension gives no reason to refuse them and the refusal must
    // come from the type of the file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sandbox.at("fifo.jpg")).constData(), 0600), 0);
    sandbox.folder("folder.jpg");
    const QString socketPath = sandbox.at("socket.jpg");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The address is zeroed and strncpy() copies at most one byte less than the field holds, so
    // the path always ends in a zero byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
    // bind() is what creates the socket's entry in the file system. No listen() is needed, as
    // nothing connects.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    const struct {
        QString path;
        const char* says;
    } rows[] = {
        {sandbox.at("fifo.jpg"), "it is a FIFO"},
        {"/dev/zero", "it is a device"},
        {socketPath, "it is a socket"},
        {sandbox.at("folder.jpg"), "it is a folder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // Every entry point that takes a path is tried: the full load, the plain read and the
        // embedded preview. Each has to refuse the file with an error that names the path and the
        // type.
        for (int way = 0; way < 3; ++way) {
            try {
                if (way == 0)
                    loadPicture(row.path);
                else if (way == 1)
                    readPictureFile(row.path);
                else
                    loadEmbeddedPreview(row.path);
                ADD_FAILURE() << "no error";
            } catch (const PictureError& error) {
                EXPECT_TRUE(QString(error.what()).contains(row.path)) << error.what();
                EXPECT_TRUE(QString(error.what()).contains(row.says)) << error.what();
            }
        }
    }
    ::close(listener);
}

// A sparse file of 3 GB: refused by its size, before a byte is read or memory taken.
TEST_F(Loader, FilesAboveTheSizeLimitAreRefusedByTheirSize) {
    writePicture(sandbox.at("p.jpg"), test::noisy(64, 48), "jpg", true);
    const QByteArray progressive = test::readAll(sandbox.at("p.jpg"));
    // Widened before the shift, because 3 << 30 is 3221225472 and a 32-bit int ends at 2147483647.
    const std::int64_t threeGb = std::int64_t(3) << 30;
    const struct {
        const char* name;
        // The starts lead to different kinds: none, so that the zero bytes leave the choice to the
        // extension, a GIF signature, and a complete progressive JPEG followed by nothing but
        // padding.
        QByteArray start;
    } rows[] = {{"huge.jpg", {}}, {"huge.gif", "GIF89a"}, {"padded.jpg", progressive}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = sandbox.file(row.name, row.start);
        // truncate() lengthens the file with a hole that reads as zeros, so 3 GB of size take
        // almost no space on disk.
        ASSERT_EQ(::truncate(QFile::encodeName(name).constData(), off_t(threeGb)), 0);
        try {
            loadPicture(name);
            ADD_FAILURE() << "no error";
        } catch (const PictureError& error) {
            const QString message = error.what();
            EXPECT_TRUE(message.contains(name)) << error.what();
            EXPECT_TRUE(message.contains("3.0 GiB")) << error.what();
            EXPECT_TRUE(message.contains("3221225472 bytes")) << error.what();
            EXPECT_TRUE(message.contains("at most 1.0 GiB")) << error.what();
            // The refusal has to come from the size check. A failed allocation reported as a
            // picture error would name the file as well.
            EXPECT_FALSE(message.contains("bad_alloc")) << error.what();
        }
    }
    SCOPED_TRACE("a lower limit given to readPictureFile");
    // The limit is inclusive: one byte less than the file's size refuses it, exactly its size
    // reads it whole.
    EXPECT_THROW(readPictureFile(sandbox.at("p.jpg"), progressive.size() - 1), PictureError);
    EXPECT_EQ(readPictureFile(sandbox.at("p.jpg"), progressive.size()), progressive);
}

// Qt's readers refuse pictures above 128 MB by default; a 6000 x 6000 bitmap (144 MB in 32-bit
// colour) is well within the program's own limit.
TEST_F(Loader, LargeBitmapsUpToThePixelLimit) {
    {
        // The block ends before the load, so this 144 MB picture is freed and not held in memory
        // beside the decoded one.
        QImage large(6000, 6000, QImage::Format_RGB32);
        large.fill(qRgb(0, 0, 255));
        // The painter is a temporary and ends with the statement, so painting is finished before
        // the picture is written.
        QPainter(&large).fillRect(0, 0, 100, 100, Qt::red);
        writePicture(sandbox.at("large.bmp"), large, "bmp");
    }
    {
        const LoadedPicture picture = loadPicture(sandbox.at("large.bmp"), {QSize(245, 253)});
        ASSERT_EQ(picture.image.size(), QSize(6000, 6000));
        EXPECT_EQ(picture.image.pixel(10, 10), qRgb(255, 0, 0));
        // The far corner shows that the picture was decoded to its end and not just given the
        // right size.
        EXPECT_EQ(picture.image.pixel(5990, 5990), qRgb(0, 0, 255));
    }
    // Beyond the pixel limit: a small file whose header claims 20000 x 20000.
    writePicture(sandbox.at("small.bmp"), quadrants(16, 16), "bmp");
    QByteArray claims = test::readAll(sandbox.at("small.bmp"));
    // In the bitmap header, width is at offset 18 and height at 22, each four bytes, lowest first.
    // 20000 is 0x4E20, so the bytes written are 20, 4E, 00 and 00.
    for (int field : {18, 22})
        for (int i = 0; i < 4; ++i)
            claims[field + i] = char((20000 >> (8 * i)) & 0xFF);
    const QString name = sandbox.file("claims.bmp", claims);
    try {
        loadPicture(name);
        ADD_FAILURE() << "no error";
    } catch (const PictureError& error) {
        EXPECT_TRUE(QString(error.what()).contains(name)) << error.what();
        EXPECT_TRUE(QString(error.what())
                        .contains("too large to show (20000 x 20000 pixels, at most 200 megapixels)"))
            << error.what();
    }
}

class EmbeddedPreview : public Loader {
protected:
    EmbeddedPreview() {
        // The primary picture: 1600 x 800 quadrants; the previews carry their own colours so that
        // the test sees which one came.
        writePicture(sandbox.at("primary.jpg"), quadrants(1600, 800), "jpg");
        primary = test::readAll(sandbox.at("primary.jpg"));
        // Scaled from 64 x 32, so each coloured block becomes 40 pixels wide and the corner check
        // works on the thumbnail too.
        thumbnail = jpegOf(markedCorners().scaled(160, 80), "thumb.jpg");
        // Plain blue, a colour the thumbnail does not have, and between the thumbnail and the
        // primary in size.
        QImage big(800, 400, QImage::Format_RGB32);
        big.fill(qRgb(0, 0, 255));
        mpfPreview = jpegOf(big, "mpf.jpg");
    }
    // Encodes by way of a file in the sandbox and returns its bytes, ready to be embedded in
    // another JPEG.
    QByteArray jpegOf(const QImage& image, const char* name) {
        writePicture(sandbox.at(name), image, "jpg");
        return test::readAll(sandbox.at(name));
    }
    // Encoded JPEG files and not pixels. The tests join them into camera-like files with
    // withExif() and withMpfPreview().
    QByteArray primary, thumbnail, mpfPreview;
};

TEST_F(EmbeddedPreview, TheExifThumbnailUpright) {
    for (const OrientationRow& row : kOrientations) {
        SCOPED_TRACE(testing::Message() << "orientation " << row.orientation);
        const QString name = sandbox.file("camera.jpg", test::withExif(primary, row.orientation, thumbnail));
        const std::optional<LoadedPicture> preview = loadEmbeddedPreview(name);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->kind, Kind::Jpeg);
        EXPECT_EQ(preview->orientation, row.orientation);
        // naturalSize describes the primary picture, upright, although the image is the thumbnail.
        // A caller can lay out the final picture before it is decoded.
        EXPECT_EQ(preview->naturalSize, row.swaps ? QSize(800, 1600) : QSize(1600, 800));
        // The thumbnail is stored unturned like the primary, so the same orientation is applied to
        // it: 160 x 80 becomes 80 x 160 for 5 to 8.
        ASSERT_EQ(preview->image.size(), row.swaps ? QSize(80, 160) : QSize(160, 80));
        expectUpright(preview->image, row, 12);
    }
}

TEST_F(EmbeddedPreview, TheLargerMpfPreviewWhenTheThumbnailIsTooSmall) {
    const QByteArray exif = test::exifPayload(6, thumbnail);
    // The index entry's type decides whether the image counts as a preview: 0x010002 here and
    // 0x010001 further down are used, while 0x020002 is passed over in the test of missing and
    // broken previews.
    const QString name =
        sandbox.file("camera.jpg", test::withMpfPreview(primary, mpfPreview, 0x010002, exif));
    {
        SCOPED_TRACE("the primary picture is still whole and shows");
        const LoadedPicture full = loadPicture(name);
        EXPECT_EQ(full.naturalSize, QSize(800, 1600));
        EXPECT_LE(colourDistance(full.image.pixel(600, 200), qRgb(255, 0, 0)),
                  8); // red turned to the top right
    }
    {
        SCOPED_TRACE("a box larger than the thumbnail: the MPF preview, reduced as far as it covers");
        // Upright, the thumbnail is 80 x 160 and does not cover 150 x 300, so the larger preview
        // is needed. At 2/8 that would be 100 x 200, still too small, so 3/8 is used.
        const std::optional<LoadedPicture> preview = loadEmbeddedPreview(name, {QSize(150, 300)});
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->image.size(), QSize(150, 300)); // 3/8 of 800 x 400, turned
        EXPECT_EQ(preview->naturalSize, QSize(800, 1600));
        EXPECT_LE(colourDistance(preview->image.pixel(100, 200), qRgb(0, 0, 255)), 8);
    }
    {
        SCOPED_TRACE("a box the thumbnail covers: the thumbnail, already read");
        const std::optional<LoadedPicture> preview = loadEmbeddedPreview(name, {QSize(60, 120)});
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->image.size(), QSize(60, 120)); // 6/8 of 160 x 80, turned
        // With orientation 6 red goes to the top right. The 40-pixel block is 30 pixels wide at
        // 6/8 and covers x from 30 to 59, so (55, 5) lies inside it and also proves the turn.
        EXPECT_LE(colourDistance(preview->image.pixel(55, 5), qRgb(255, 0, 0)), 12);
    }
    {
        SCOPED_TRACE("an MPF index in big-endian byte order");
        // Both the EXIF block and the MPF index are big-endian here, as each brings its own byte
        // order.
        const QString bigEndian =
            sandbox.file("bigendian.jpg", test::withMpfPreview(primary, mpfPreview, 0x010001,
                                                               test::exifPayload(6, thumbnail, true), true));
        const std::optional<LoadedPicture> preview = loadEmbeddedPreview(bigEndian, {QSize(150, 300)});
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->image.size(), QSize(150, 300));
        EXPECT_LE(colourDistance(preview->image.pixel(100, 200), qRgb(0, 0, 255)), 8);
    }
    {
        // Large segments (an ICC profile, XMP, Photoshop data) put the frame header beyond the
        // first bytes read; the offsets of the MPF index still count from its own header.
        SCOPED_TRACE("frame header 180 KB into the file");
        QByteArray padding;
        // A JPEG segment stores its length in 16 bits and cannot exceed 64 KB, so 180 KB take
        // three segments.
        for (int i = 0; i < 3; ++i)
            padding += test::segment(0xED, QByteArray(60000, char('a' + i)));
        const QString padded = sandbox.file("padded.jpg", test::withSegments(test::readAll(name), padding));
        const std::optional<LoadedPicture> preview = loadEmbeddedPreview(padded, {QSize(150, 300)});
        ASSERT_TRUE(preview);
        // The natural size comes from the frame header, so a right value shows that the search
        // went on past the padding.
        EXPECT_EQ(preview->naturalSize, QSize(800, 1600));
        EXPECT_EQ(preview->image.size(), QSize(150, 300));
        EXPECT_LE(colourDistance(preview->image.pixel(100, 200), qRgb(0, 0, 255)), 8);
    }
    {
        SCOPED_TRACE("no thumbnail: the MPF preview at full size");
        const QString bare = sandbox.file("bare.jpg", test::withMpfPreview(primary, mpfPreview));
        const std::optional<LoadedPicture> preview = loadEmbeddedPreview(bare);
        ASSERT_TRUE(preview);
        // No box was given, so the preview is not reduced, and without EXIF it is not turned
        // either.
        EXPECT_EQ(preview->image.size(), QSize(800, 400));
        EXPECT_EQ(preview->orientation, 1);
    }
}

TEST_F(EmbeddedPreview, NothingOrTheThumbnailWhenThePreviewIsMissingOrBroken) {
    const QByteArray exif = test::exifPayload(1, thumbnail);
    QByteArray beyondTheEnd = test::withMpfPreview(primary, mpfPreview, 0x010002, exif);
    // The preview is stored at the end of the file, so ten missing bytes leave the index pointing
    // past the end.
    beyondTheEnd.chop(10);
    QByteArray notAJpeg = test::withMpfPreview(primary, QByteArray(4000, 'x'), 0x010002, exif);
    QByteArray damaged = mpfPreview;
    // loadPicture() shows a cut-off JPEG in part, but a cut-off preview is dropped in favour of
    // the whole thumbnail.
    damaged.truncate(damaged.size() / 3);
    QByteArray damagedIndex = test::withMpfPreview(primary, mpfPreview, 0x010002, exif);
    // From the "MPF" mark: 4 bytes of mark, 8 of header, 2 of entry count, 12 for the first entry
    // and 8 into the second reach its value, 34 bytes on. Seven images no longer agree with the
    // list of images in the index.
    damagedIndex[damagedIndex.indexOf("MPF") + 4 + 8 + 2 + 12 + 8] = 7; // NumberOfImages no longer fits
    writePicture(sandbox.at("plain.png"), quadrants(20, 20), "png");
    const struct {
        const char* what;
        QByteArray file;
        // False means that no preview comes at all, which is a normal result and not an error.
        bool thumbnailComes;
    } rows[] = {
        {"no EXIF, no MPF", primary, false},
        {"EXIF without a thumbnail", test::withExif(primary, 6), false},
        {"a disparity image is no preview", test::withMpfPreview(primary, mpfPreview, 0x020002), false},
        {"preview beyond the file's end: the thumbnail", beyondTheEnd, true},
        {"preview that is no JPEG: the thumbnail", notAJpeg, true},
        {"damaged preview: the thumbnail", test::withMpfPreview(primary, damaged, 0x010002, exif), true},
        {"damaged index: the thumbnail", damagedIndex, true},
        {"damaged thumbnail", test::withExif(primary, 1, thumbnail.left(thumbnail.size() / 3)), false},
        {"a PNG", test::readAll(sandbox.at("plain.png")), false},
        {"empty file", QByteArray(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<LoadedPicture> preview =
            loadEmbeddedPreview(sandbox.file("camera.jpg", row.file), {QSize(245, 253)});
        EXPECT_EQ(bool(preview), row.thumbnailComes);
        // The same bytes go through the in-memory entry point, which must decide as the file-based
        // one does.
        EXPECT_EQ(bool(embeddedPreviewOf("camera.jpg", row.file, {QSize(245, 253)})), row.thumbnailComes);
        if (preview && row.thumbnailComes) {
            EXPECT_EQ(preview->image.size(), QSize(160, 80));
        }
    }
    // A file that cannot be opened throws, while an empty optional stands for a readable file
    // without a usable preview.
    EXPECT_THROW(loadEmbeddedPreview(sandbox.at("missing.jpg")), PictureError);
}

// Cuts and flipped bytes in the segments a camera writes at the start: a preview or nothing,
// never a crash or a read outside the data (the sanitizer build checks that).
TEST_F(EmbeddedPreview, DamagedSegmentsGiveAPreviewOrNothing) {
    const QByteArray good =
        test::withMpfPreview(primary, mpfPreview, 0x010002, test::exifPayload(6, thumbnail));
    // What remains after taking off the primary and the preview is the size of the added segments.
    // The extra 200 bytes reach into the primary's own headers, so damage falls on what is parsed
    // and not on picture data.
    const int segmentsEnd = int(good.size() - primary.size() - mpfPreview.size() + 200);
    // A fixed seed makes every run damage the same bytes, so a failing round can be repeated. The
    // unsigned arithmetic wraps by definition.
    std::uint32_t seed = 11;
    for (int round = 0; round < 300; ++round) {
        QByteArray bad = good;
        seed = seed * 1103515245u + 12345u;
        // Every fourth round, 75 of the 300, cuts the file somewhere from 0 bytes up to the end of
        // the segments; the others overwrite one to three bytes.
        if (round % 4 == 0) {
            bad.truncate(int(seed % std::uint32_t(segmentsEnd)));
        } else {
            for (int flips = 0; flips < 1 + round % 3; ++flips) {
                seed = seed * 1103515245u + 12345u;
                // Position and value come from the higher bits, because the low bits of such a
                // generator repeat after short periods.
                bad[int((seed >> 8) % std::uint32_t(segmentsEnd))] = char(seed >> 24);
            }
        }
        const QString name = sandbox.file("bad.jpg", bad);
        const std::optional<LoadedPicture> preview = loadEmbeddedPreview(name, {QSize(100, 100)});
        const std::optional<LoadedPicture> fromMemory = embeddedPreviewOf(name, bad, {QSize(100, 100)});
        // Whether a preview comes is left open, but file and memory must agree. ASSERT guards the
        // use of fromMemory below, which may be empty.
        ASSERT_EQ(bool(preview), bool(fromMemory));
        if (preview) {
            EXPECT_FALSE(preview->image.isNull());
            EXPECT_TRUE(preview->image == fromMemory->image);
        }
    }
}

// Worker threads load pictures at once: every load on its own, without a running application's
// help, gives what a load alone gives (the sanitizer build checks for races on shared state).
TEST_F(EmbeddedPreview, LoadsOnSeveralThreadsAtOnceGiveWhatEachGivesAlone) {
    writePicture(sandbox.at("b.bmp"), quadrants(300, 200), "bmp");
    writePicture(sandbox.at("p.jpg"), test::noisy(640, 480), "jpg", true);
    sandbox.file("camera.jpg",
                 test::withMpfPreview(primary, mpfPreview, 0x010002, test::exifPayload(8, thumbnail)));
    const QStringList names = {sandbox.at("b.bmp"), sandbox.at("p.jpg"), sandbox.at("camera.jpg")};
    const LoadOptions box{QSize(245, 253)};
    std::vector<QImage> alone;
    for (const QString& name : names) {
        alone.push_back(loadPicture(name, box).image);
        // A picture without a preview adds a null image instead of being skipped, so every name
        // always adds two entries and the positions stay comparable.
        alone.push_back(loadEmbeddedPreview(name, box).value_or(LoadedPicture{}).image);
    }
    // Sized before any thread starts, so the outer vector never moves, and each thread appends to
    // its own element alone. No lock is needed.
    std::vector<std::vector<QImage>> seen(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // t is captured by value because the loop variable goes on changing while the thread
            // runs; the rest is captured by reference and stays alive until the joins.
            for (int round = 0; round < 5; ++round)
                for (const QString& name : names) {
                    seen[t].push_back(loadPicture(name, box).image);
                    seen[t].push_back(loadEmbeddedPreview(name, box).value_or(LoadedPicture{}).image);
                }
        });
    // All threads are joined before their results are read, which also makes their writes visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // Three names with two loads each make 6 images a round, so five rounds give 30 for each
        // thread.
        ASSERT_EQ(seen[t].size(), alone.size() * 5);
        // Each round repeats the order of the lone loads, so i modulo 6 finds the partner: entry 8
        // is compared with entry 2, the full load of p.jpg.
        for (std::size_t i = 0; i < seen[t].size(); ++i)
            EXPECT_TRUE(seen[t][i] == alone[i % alone.size()]) << "thread " << t << ", load " << i;
    }
}

} // namespace
} // namespace quillo::pictures
