// The gifdump tool as a user runs it: its output lines, picture files and exit codes.
#include "tests/support/gifbuilder.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

using namespace quillo::test;

namespace {

struct DumpRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The time limit turns a tool that hangs, for instance on a FIFO, into a failed test. The exit
// code is left to the caller, as several tests expect a failure.
DumpRun gifdump(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(QUILLO_GIFDUMP), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Four different colours, so a wrong index shows up as a wrong colour. The last is also used as
// the background.
const quillo::test::Palette kPalette = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 8, 7)};

// The first image fills the screen and has no control extension, hence delay 0. The control
// extension stands before the second image because it applies to the image that follows: disposal
// 2, transparent index 1, delay 25.
QByteArray twoFrames() {
    Image a{0, 0, 3, 2};
    a.pixels = {0, 1, 2, 3, 2, 1};
    Image b{1, 1, 1, 1};
    b.pixels = {0};
    return GifBuilder()
        .screen(3, 2, kPalette, 3)
        .image(a)
        .graphicControl({2, true, 1, 25})
        .image(b)
        .trailer()
        .bytes();
}

} // namespace

TEST(GifDump, PrintsFramesAndWritesPictures) {
    Sandbox box;
    const QString file = box.file("two.gif", twoFrames());
    box.folder("out");
    const DumpRun run = gifdump({file, box.at("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Frame 1 is listed as transparent because its control extension names a transparent index,
    // although its mask, checked below, marks no pixel. With --playback the flag follows the
    // pixels shown.
    EXPECT_EQ(run.out, "screen 3 2 frames 2 restore_background 1\n"
                       "frame 0 delay 0 transparent 0\n"
                       "frame 1 delay 25 transparent 1\n");
    // An opaque frame writes no mask file.
    EXPECT_EQ(box.entries("out"), QStringList({"frame-0000.ppm", "frame-0001-mask.pgm", "frame-0001.ppm"}));
    // The length is given because the data contain zero bytes, at which a plain C string would
    // end: 11 bytes of header and 3 x 2 x 3 = 18 of pixels.
    EXPECT_EQ(box.read("out/frame-0000.ppm"), QByteArray("P6\n3 2\n255\n"
                                                         "\xff\x00\x00\x00\xff\x00\x00\x00\xff"
                                                         "\x09\x08\x07\x00\x00\xff\x00\xff\x00",
                                                         11 + 18));
    // Second frame: the screen was cleared to index 3, then index 0 at (1, 1); index 1 is transparent.
    EXPECT_EQ(box.read("out/frame-0001.ppm"), QByteArray("P6\n3 2\n255\n"
                                                         "\x09\x08\x07\x09\x08\x07\x09\x08\x07"
                                                         "\x09\x08\x07\xff\x00\x00\x09\x08\x07",
                                                         11 + 18));
    EXPECT_EQ(box.read("out/frame-0001-mask.pgm"), QByteArray("P5\n3 2\n255\n\0\0\0\0\0\0", 11 + 6));
}

TEST(GifDump, ForceTransparencyOption) {
    Sandbox box;
    Image a{0, 0, 2, 2};
    a.pixels = {0, 1, 2, 2};
    const QString file = box.file("one.gif", GifBuilder().screen(2, 2, kPalette).image(a).bytes());
    box.folder("out");
    // Without an output folder the tool prints its lines and writes no pictures.
    const DumpRun plain = gifdump({file});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, "screen 2 2 frames 1 restore_background 0\nframe 0 delay 0 transparent 0\n");
    const DumpRun forced = gifdump({"--force-transparency", file, box.at("out")});
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.out, "screen 2 2 frames 1 restore_background 0\nframe 0 delay 0 transparent 1\n");
    // The bottom-left index (2) is transparent: the bottom row.
    EXPECT_EQ(box.read("out/frame-0000-mask.pgm"), QByteArray("P5\n2 2\n255\n\0\0\xff\xff", 11 + 4));
    // Transparent pixels are written as black: red and green on top, then six zero bytes for the
    // bottom row.
    EXPECT_EQ(box.read("out/frame-0000.ppm"),
              QByteArray("P6\n2 2\n255\n\xff\0\0\0\xff\0\0\0\0\0\0\0", 11 + 12));
}

TEST(GifDump, PlaybackWritesTheFramesAViewerShows) {
    Sandbox box;
    Image a{0, 0, 3, 2};
    a.pixels = {0, 1, 2, 3, 2, 1};
    Image b{1, 1, 1, 1};
    b.pixels = {0};
    // The control extension belongs to the first image, so its disposal takes effect just before
    // the second image is drawn.
    const QByteArray gif = GifBuilder()
                               .screen(3, 2, kPalette, 3)
                               .graphicControl({2, false, 0, 25})
                               .image(a)
                               .image(b)
                               .trailer()
                               .image(a)
                               .bytes();
    const QString file = box.file("two.gif", gif);
    box.folder("out");
    const DumpRun run = gifdump({"--playback", file, box.at("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The image after the trailer is not shown; the second frame is transparent (the first image
    // was cleared to transparent) though no image has a transparent index.
    EXPECT_EQ(run.out, "screen 3 2 frames 2 restore_background 1\n"
                       "frame 0 delay 25 transparent 0\n"
                       "frame 1 delay 0 transparent 1\n");
    EXPECT_EQ(box.entries("out"), QStringList({"frame-0000.ppm", "frame-0001-mask.pgm", "frame-0001.ppm"}));
    EXPECT_EQ(box.read("out/frame-0000.ppm"), QByteArray("P6\n3 2\n255\n"
                                                         "\xff\x00\x00\x00\xff\x00\x00\x00\xff"
                                                         "\x09\x08\x07\x00\x00\xff\x00\xff\x00",
                                                         11 + 18));
    // The one opaque pixel is at (1, 1), which is pixel 1 * 3 + 1 = 4: red at bytes 12 to 14 of
    // the picture, with black for the cleared pixels.
    EXPECT_EQ(box.read("out/frame-0001.ppm"), QByteArray("P6\n3 2\n255\n"
                                                         "\0\0\0\0\0\0\0\0\0"
                                                         "\0\0\0\xff\0\0\0\0\0",
                                                         11 + 18));
    // One byte a pixel, 255 where it is clear; the 0 in fifth place is the same pixel (1, 1).
    EXPECT_EQ(box.read("out/frame-0001-mask.pgm"),
              QByteArray("P5\n3 2\n255\n\xff\xff\xff\xff\0\xff", 11 + 6));
    // The plain dump of the same file reads on after the trailer.
    EXPECT_TRUE(gifdump({file}).out.startsWith("screen 3 2 frames 3 "));
}

TEST(GifDump, ExitCodesAndErrors) {
    Sandbox box;
    // Exit code 1 is for a file that was read but is not a sound GIF, 2 for wrong arguments or a
    // file that can't be used as input at all.
    struct Row {
        const char* name;
        QStringList arguments;
        int exitCode;
        QByteArray err; // empty: any single line
    };
    // The content is a PNG signature under a .gif name, so the refusal has to come from the bytes.
    const QString notGif = box.file("photo.gif", "\x89PNG\r\n\x1a\n");
    // Keeps 48 bytes: 13 of signature and screen, 12 of colour table (4 colours of 3 bytes), 10 of
    // image descriptor, and then the image data up to a point inside the next extension.
    const QString truncated = box.file("cut.gif", twoFrames().left(13 + 12 + 10 + 8 + 5));
    // A FIFO nobody writes to, and a sparse 3 GB file: refused without waiting or reading.
    const QString fifo = box.at("pipe.gif");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // It starts with a valid signature, so the refusal can't be put down to the first bytes.
    const QString huge = box.file("huge.gif", "GIF89a");
    {
        QFile file(huge);
        // ReadWrite keeps the signature, which WriteOnly would cut off. The shift is done in 64
        // bits, as 3 << 30 = 3,221,225,472 does not fit in an int. The enclosing block closes the
        // file before the tool opens it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(std::int64_t(3) << 30));
    }
    const Row rows[] = {
        {"not a GIF", {notGif}, 1, "Not a GIF file\n"},
        {"not a GIF, played", {"--playback", notGif}, 1, "Not a GIF file\n"},
        {"missing file, played", {"--playback", box.at("nothing.gif")}, 2, {}},
        {"both ways at once", {"--playback", "--force-transparency", notGif}, 2, {}},
        {"cut inside a graphic control extension", {truncated}, 1, {}},
        {"missing file", {box.at("nothing.gif")}, 2, {}},
        {"a folder as the file", {box.path()}, 2, {}},
        {"a FIFO as the file", {fifo}, 2, {}},
        {"a FIFO as the file, played", {"--playback", fifo}, 2, {}},
        {"a 3 GB file", {huge}, 2, {}},
        {"no arguments", {}, 2, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DumpRun run = gifdump(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        if (!row.err.isEmpty()) {
            EXPECT_EQ(run.err, row.err);
        } else {
            // The wording is left open, but the message must be exactly one line: a single
            // newline, and that at the end.
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
            EXPECT_TRUE(run.err.endsWith('\n'));
        }
    }
}
