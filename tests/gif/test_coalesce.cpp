// `gifdump --playback` against an independent decoder: ImageMagick's coalesced frames of real
// animations made by three encoders (ImageMagick, gifsicle, Python's PIL). Every shown frame must
// match pixel for pixel: the same pixels transparent, the same colour everywhere else.
//
// ImageMagick departs from browsers in four places (it paints the background colour around an
// opaque first image smaller than the screen, keeps the first frame on restore-previous, reads
// disposal 4 as none, and carries a graphic control extension over to later images); the files
// here avoid those cases, and test_gifplayback.cpp pins the browser rule for each. Debian's
// ImageMagick policy caps its memory, past which long animations come out as garbage frames: the
// test raises the caps with a policy file of its own.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <string>
#include <vector>

using namespace quillo::test;

namespace {

// The result of one child process: run returns it whatever the exit code, and the caller decides
// whether a failure matters.
struct ProcessRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Each test gets a folder of its own and an environment that is handed to every tool it starts.
// Test bodies first create GIF files in the folder with convert, gifsicle and python, then call
// compare on each, which plays the same file through gifdump and through ImageMagick and sets the
// pixels side by side.
class Coalesce : public ::testing::Test {
protected:
    void SetUp() override {
        // The long animation alone is 240 frames of 480 x 360, which is 165,888,000 bytes as 8-bit
        // RGBA, and coalescing keeps full-size frames for all of them.
        box.file("magick/policy.xml", "<policymap>\n"
                                      "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
                                      "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                                      "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
                                      "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                                      "</policymap>\n");
        // Starting from the system's environment keeps PATH and the like for the tools. The change
        // below affects only the child processes, not the test program.
        env = QProcessEnvironment::systemEnvironment();
        // ImageMagick searches this folder for its configuration files, which is how it finds the
        // policy.xml just written.
        env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), box.at("magick"));
        // A missing tool is reported here by name. A fatal failure in SetUp keeps the test body
        // from running, so it is not followed by a string of failed commands.
        for (const char* tool : {QUILLO_CONVERT, QUILLO_GIFSICLE, QUILLO_PYTHON3})
            ASSERT_TRUE(QFile::exists(QString::fromUtf8(tool)))
                << tool << " is missing (build.sh installs imagemagick, gifsicle and python3-pil)";
    }

    // No shell is involved: each argument reaches the program as it stands, so the "(" and ")"
    // given to convert need no quoting. A nonzero exit code is not a failure here; runOk adds that
    // check.
    ProcessRun run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!input.isEmpty()) {
            process.write(input);
        }
        // Python reads its script from standard input until the end, so without closing the
        // channel it would wait for more and run into the time limit.
        process.closeWriteChannel();
        // Also fails when the program could not be started. Standard output and error are
        // collected while waiting, so a tool with much to say is not blocked on a full pipe.
        EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // The assertion returns from this helper only, not from the test that called it, so a test
    // that depends on the result has to ask HasFatalFailure.
    void runOk(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        const ProcessRun r = run(program, arguments, input);
        ASSERT_EQ(r.exitCode, 0) << program.toStdString() << ": " << r.err.toStdString();
    }

    void convert(const QStringList& arguments) { runOk(QStringLiteral(QUILLO_CONVERT), arguments); }
    void gifsicle(const QStringList& arguments) { runOk(QStringLiteral(QUILLO_GIFSICLE), arguments); }
    void python(const QByteArray& script) {
        // The "-" makes Python take the script from standard input; the folder after it arrives as
        // sys.argv[1].
        runOk(QStringLiteral(QUILLO_PYTHON3), {QStringLiteral("-"), box.path()}, script);
    }

    // Compares the dump of file with ImageMagick's coalesced frames; returns how many shown frames
    // had transparent pixels.
    int compare(const QString& name) {
        const QString file = box.at(name);
        // A folder per animation, since the names of the frame files are the same for each dump.
        const QString out = box.folder(name + ".frames");
        const ProcessRun dump =
            run(QStringLiteral(QUILLO_GIFDUMP), {QStringLiteral("--playback"), file, out});
        EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        int width = 0, height = 0, frames = 0, restore = 0;
        // All four numbers must be read. If the line has another form, the rest stay 0 and the
        // size check further down ends the comparison.
        EXPECT_EQ(std::sscanf(dump.out.constData(), "screen %d %d frames %d restore_background %d", &width,
                              &height, &frames, &restore),
                  4)
            << dump.out.toStdString();
        const QString raw = box.at(name + ".rgba");
        // The raw rgba output has no header: it is the coalesced frames one after another, four
        // bytes a pixel with alpha last. Coalescing makes each frame as large as the screen, so
        // all have the same length.
        convert({file, QStringLiteral("-coalesce"), QStringLiteral("-depth"), QStringLiteral("8"),
                 QStringLiteral("rgba:") + raw});
        QFile rawFile(raw);
        EXPECT_TRUE(rawFile.open(QIODevice::ReadOnly));
        const QByteArray theirs = rawFile.readAll();
        // The cast comes first so that the product is worked out in qsizetype, not in int. For 80
        // x 60 a frame is 19,200 bytes.
        const qsizetype frameBytes = qsizetype(width) * height * 4;
        EXPECT_GT(frames, 0);
        // With no header in the raw file, its length is the only sign of how many frames
        // ImageMagick made.
        EXPECT_EQ(theirs.size(), frameBytes * frames) << "ImageMagick made another number of frames";
        // A fatal assertion can't be used in a function that returns a value, so the early return
        // is what keeps the loop from reading beyond the raw data.
        if (frameBytes == 0 || theirs.size() != frameBytes * frames)
            return 0;

        // Built only for its length, which is cut from the front of each file. For 80 x 60 it is 3
        // + 6 + 4 = 13 bytes.
        const QByteArray pictureHeader =
            "P6\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n";
        const QByteArray maskHeader =
            "P5\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n";
        int transparentFrames = 0;
        const QList<QByteArray> lines = dump.out.split('\n');
        for (int i = 0; i < frames; ++i) {
            const QString base = out + QStringLiteral("/frame-%1").arg(i, 4, 10, QLatin1Char('0'));
            const bool transparent = lines.value(i + 1).endsWith("transparent 1");
            transparentFrames += transparent ? 1 : 0;
            QFile picture(base + ".ppm");
            EXPECT_TRUE(picture.open(QIODevice::ReadOnly));
            const QByteArray ours = picture.readAll().mid(pictureHeader.size());
            // All zeros means no pixel is clear, which is the right mask for a frame that has no
            // mask file.
            QByteArray mask(qsizetype(width) * height, '\0');
            QFile maskFile(base + "-mask.pgm");
            // The printed flag and the mask file must agree: the file exists exactly when the line
            // says "transparent 1".
            EXPECT_EQ(maskFile.exists(), transparent) << name.toStdString() << " frame " << i;
            if (transparent && maskFile.open(QIODevice::ReadOnly))
                mask = maskFile.readAll().mid(maskHeader.size());
            EXPECT_EQ(ours.size(), qsizetype(width) * height * 3);
            EXPECT_EQ(mask.size(), qsizetype(width) * height);
            // The two size checks above have already reported the failure; skipping the frame
            // keeps the pixel loop inside both arrays.
            if (ours.size() != qsizetype(width) * height * 3 || mask.size() != qsizetype(width) * height)
                continue;
            // Start of frame i in the one long raw file.
            const char* their = theirs.constData() + frameBytes * i;
            int differing = 0;
            std::string first;
            for (qsizetype p = 0; p < qsizetype(width) * height; ++p) {
                // The byte is compared as char because char may be signed: there 0xff is -1 and
                // would never equal the int 255.
                const bool ourClear = mask[p] == char(255);
                const bool theirClear = their[4 * p + 3] == 0;
                // Where both sides are clear the colours are not compared, since the colour stored
                // under a transparent pixel is never seen.
                const bool same =
                    ourClear == theirClear &&
                    (ourClear || (ours[3 * p] == their[4 * p] && ours[3 * p + 1] == their[4 * p + 1] &&
                                  ours[3 * p + 2] == their[4 * p + 2]));
                // The increment happens for every differing pixel, but only the first sets the
                // text. At width 80, p = 165 is reported as (5, 2).
                if (!same && differing++ == 0)
                    first = "first at (" + std::to_string(p % width) + ", " + std::to_string(p / width) + ")";
            }
            EXPECT_EQ(differing, 0) << name.toStdString() << " frame " << i << ": pixels differ, " << first;
        }
        return transparentFrames;
    }

    Sandbox box;
    // Filled by SetUp and passed to each process that run starts.
    QProcessEnvironment env;
};

// Python with PIL writes into the folder given as its first argument.
const QByteArray kPilAnimations = R"(
import sys
from PIL import Image, ImageDraw
out = sys.argv[1] + '/'

frames = []
for i in range(8):
    im = Image.new('RGB', (70, 50), (30, 30, 60))
    d = ImageDraw.Draw(im)
    d.ellipse((5 + 7 * i, 10, 25 + 7 * i, 30), fill=(250, 200, 0))
    d.rectangle((0, 40, 10 * i, 49), fill=(0, 180, 90))
    frames.append(im)
frames[0].save(out + 'pil-optimized.gif', save_all=True, append_images=frames[1:], duration=40, loop=0,
               optimize=True)

frames = []
for i in range(5):
    im = Image.new('RGBA', (40, 40), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rectangle((i * 6, i * 6, i * 6 + 12, i * 6 + 12), fill=(255, 0, 0, 255))
    d.ellipse((20, 0, 39, 19), fill=(0, 0, 255, 255))
    frames.append(im)
frames[0].save(out + 'pil-transparent-dispose-background.gif', save_all=True, append_images=frames[1:],
               duration=[30, 40, 50, 60, 70], loop=1, disposal=2)

# Long enough to pass Debian's ImageMagick memory cap when coalesced.
frames = []
for i in range(240):
    im = Image.new('RGB', (480, 360), ((i * 5) % 256, 40, 90))
    d = ImageDraw.Draw(im)
    d.ellipse((i, 50 + i // 4, i + 80, 130 + i // 4), fill=(250, 200, (i * 3) % 256))
    d.rectangle((0, 320, 2 * i, 359), fill=(0, 180, 90))
    frames.append(im)
frames[0].save(out + 'pil-long.gif', save_all=True, append_images=frames[1:], duration=20, loop=0)
)";

} // namespace

// All the files are made first and compared afterwards. The order of the commands matters:
// gifsicle-previous.gif is made from im-dispose-background.gif, while gifsicle-background.gif and
// gifsicle-interlaced.gif are made from gifsicle-local-tables.gif, which in turn needs the three
// part files.
TEST_F(Coalesce, PlaybackMatchesImageMagickOverRealAnimations) {
    const QString c = box.path() + '/';
    // ImageMagick: a ball moving over an opaque scene, optimised to small transparent images.
    convert({"-size", "80x60",   "xc:skyblue", "-delay",
             "5",     "(",       "-clone",     "0",
             "-fill", "red",     "-draw",      "circle 20,30 20,20",
             ")",     "(",       "-clone",     "0",
             "-fill", "red",     "-draw",      "circle 40,30 40,20",
             ")",     "(",       "-clone",     "0",
             "-fill", "red",     "-draw",      "circle 60,30 60,20",
             ")",     "-delete", "0",          "-loop",
             "0",     "-layers", "Optimize",   c + "im-optimized.gif"});
    // ImageMagick: transparent frames, each cleared to transparent after it is shown.
    convert({"-size",
             "60x40",
             "-delay",
             "8",
             "-dispose",
             "Background",
             "xc:none",
             "-fill",
             "blue",
             "-draw",
             "rectangle 5,5 20,20",
             "(",
             "-size",
             "60x40",
             "xc:none",
             "-fill",
             "green",
             "-draw",
             "rectangle 30,10 50,30",
             ")",
             "(",
             "-size",
             "60x40",
             "xc:none",
             "-fill",
             "orange",
             "-draw",
             "circle 30,20 30,10",
             ")",
             "-loop",
             "2",
             c + "im-dispose-background.gif"});
    // ImageMagick: small images restored to the opaque scene under them, each with a local table.
    convert({"-dispose",
             "None",
             "-size",
             "64x48",
             "-seed",
             "3",
             "plasma:fractal",
             "(",
             "-size",
             "20x20",
             "xc:yellow",
             "-set",
             "dispose",
             "Previous",
             "-repage",
             "+5+5",
             ")",
             "(",
             "-size",
             "20x20",
             "xc:magenta",
             "-set",
             "dispose",
             "Previous",
             "-repage",
             "+30+20",
             ")",
             "(",
             "-size",
             "10x10",
             "xc:cyan",
             "-repage",
             "+50+30",
             ")",
             "-loop",
             "0",
             c + "im-dispose-previous.gif"});
    // gifsicle: the transparent animation rewritten with restore-previous and its optimiser.
    gifsicle(
        {"-O3", "--disposal=previous", c + "im-dispose-background.gif", "-o", c + "gifsicle-previous.gif"});
    // gifsicle: three pictures of different palettes merged, so each keeps a local colour table;
    // then optimised with disposal to background.
    convert({"-size", "50x40", "xc:white", "-fill", "black", "-draw", "line 0,0 49,39", c + "part1.gif"});
    convert({"-size", "50x40", "gradient:red-blue", c + "part2.gif"});
    // Only the disc is opaque here, so what surrounds it depends on what the pictures before it
    // left on the screen.
    convert({"-size", "50x40", "xc:none", "-fill", "green", "-draw", "circle 25,20 25,5", c + "part3.gif"});
    // The pictures are not cleared after being shown, so the gradient of part2 shows around
    // part3's disc and no shown frame has a transparent pixel.
    gifsicle({"--delay", "12", "--loopcount=forever", c + "part1.gif", c + "part2.gif", c + "part3.gif", "-o",
              c + "gifsicle-local-tables.gif"});
    // The same pictures with disposal to background: the gradient is cleared before the disc is
    // drawn, which leaves transparent pixels around it.
    gifsicle({"-O2", "--disposal=background", c + "gifsicle-local-tables.gif", "-o",
              c + "gifsicle-background.gif"});
    // Interlacing changes the order in which rows are stored, not the picture, so the expectation
    // is the same as for the file it is made from.
    gifsicle({"--interlace", c + "gifsicle-local-tables.gif", "-o", c + "gifsicle-interlaced.gif"});
    python(kPilAnimations);
    // A command that failed has left only its own helper. Stopping here avoids a second round of
    // errors about files that were never written.
    if (HasFatalFailure())
        return;

    struct Expect {
        const char* file;
        bool transparent; // some shown frame has transparent pixels
    };
    // The flag keeps the comparison from passing for the wrong reason: the files marked true must
    // really produce clear pixels. In im-optimized.gif the small images have transparent parts,
    // yet they lie over an opaque scene, so the frames shown are opaque.
    const std::vector<Expect> animations = {
        {"im-optimized.gif", false},
        {"im-dispose-background.gif", true},
        {"im-dispose-previous.gif", false},
        {"gifsicle-previous.gif", true},
        {"gifsicle-local-tables.gif", false},
        {"gifsicle-background.gif", true},
        {"gifsicle-interlaced.gif", false},
        {"pil-optimized.gif", false},
        {"pil-transparent-dispose-background.gif", true},
        {"pil-long.gif", false},
    };
    for (const Expect& a : animations) {
        // The checks inside compare are shared by all animations; this adds the file name to
        // whichever of them fails.
        SCOPED_TRACE(a.file);
        const int transparentFrames = compare(QString::fromUtf8(a.file));
        // Only whether there are such frames is fixed, not how many.
        EXPECT_EQ(transparentFrames > 0, a.transparent);
    }
}
