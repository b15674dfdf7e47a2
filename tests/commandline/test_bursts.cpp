/*
 * Checks how pictures of one camera taken in quick succession are grouped into bursts, scored for
 * sharpness and given a pick. The fixture fills a sandbox with pictures of known blur, camera and
 * capture time. Some tests start the real program on that folder and parse its tab-separated
 * output. Others call the JPEG decoder, the command line parser or the scanner directly. The
 * expected bursts, scores and picks all follow from the values set in the fixture's constructor,
 * so a change there must be carried into the tests.
 */
#include "analysis/sharpness.h"
#include "app/bursts.h"
#include "app/commandline.h"
#include "pictures/jpegimage.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <random>

namespace quillo {
namespace {

// A scene with fine detail, blurred by box passes: more passes, softer frame.
QImage frame(int softness) {
    // The seed is fixed, so repeated calls draw the same scene and two frames differ only by their
    // blur.
    QImage image(640, 480, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Ranges from 60 to 199. Adding x or y and wrapping at 256 gives green and blue their
            // own detail.
            const int v = 60 + int(random() % 140);
            image.setPixel(x, y, qRgb(v, (v + x) % 256, (v + y) % 256));
        }
    QPainter painter(&image);
    painter.setBrush(Qt::darkGreen);
    painter.drawEllipse(100, 80, 300, 200);
    painter.end();
    for (int pass = 0; pass < softness; ++pass) {
        // Averages go into a copy, so a pass reads only values of the pass before. Writing into
        // the image itself would mix in neighbours already blurred.
        QImage soft = image.copy();
        // The outermost pixels are left out because their 3 by 3 window would reach outside the
        // image; they keep their first values.
        for (int y = 1; y + 1 < image.height(); ++y)
            for (int x = 1; x + 1 < image.width(); ++x) {
                int r = 0, g = 0, b = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QRgb p = image.pixel(x + dx, y + dy);
                        r += qRed(p), g += qGreen(p), b += qBlue(p);
                    }
                soft.setPixel(x, y, qRgb(r / 9, g / 9, b / 9));
            }
        image = soft;
    }
    return image;
}

// A JPEG as the camera writes it, with its make, model and capture time.
void writeShot(const QString& path, const QImage& image, const char* model, const char* taken,
               const char* subSec) {
    // Qt writes the pixels first, and the Exif data is then added to the finished file. The other
    // order would lose the tags, as saving replaces the file.
    ASSERT_TRUE(image.save(path, "JPEG", 92));
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = model;
    exif["Exif.Photo.DateTimeOriginal"] = taken;
    exif["Exif.Photo.SubSecTimeOriginal"] = subSec;
    file->setExifData(exif);
    file->writeMetadata();
}

class Bursts : public testing::Test {
protected:
    Bursts() {
        files.folder(QStringLiteral("shoot"));
        files.folder(QStringLiteral("shoot/sub"));
        files.folder(QStringLiteral("config"));
        // The last argument holds the digits after the decimal point of the second: "10", "40" and
        // "70" are 0.10, 0.40 and 0.70 s, so neighbours lie 300 ms apart. The blur of 3, 0 and 1
        // passes makes the middle frame the sharpest.
        writeShot(files.at("shoot/IMG_0001.jpg"), frame(3), "EOS R5", "2024:05:01 12:00:00", "10");
        writeShot(files.at("shoot/IMG_0002.jpg"), frame(0), "EOS R5", "2024:05:01 12:00:00", "40");
        writeShot(files.at("shoot/img_0003.JPG"), frame(1), "EOS R5", "2024:05:01 12:00:00", "70");
        // Another camera at the same moment, and a picture with no capture time.
        writeShot(files.at("shoot/IMG_0004.jpg"), frame(0), "EOS R6", "2024:05:01 12:00:00", "50");
        frame(0).save(files.at("shoot/scan.png"));
        files.file(QStringLiteral("shoot/notes.txt"), "not a picture");
        files.file(QStringLiteral("shoot/broken.jpg"), "not a JPEG either");
        // Same camera and 0.20 s, so between the first two frames: if hidden files were listed,
        // this one would show up in the names and in the burst.
        writeShot(files.at("shoot/.hidden.jpg"), frame(0), "EOS R5", "2024:05:01 12:00:00", "20");
    }

    // Runs the program as a user would, with no display and the sandbox's store.
    QProcess& run(const QStringList& arguments) {
        // Returns the fixture's one process object, so exit code and output must be read before
        // the next run replaces them.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        // The xcb platform can't start without a display, so a program that opened its window
        // system here would fail rather than pass unnoticed.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), files.at("config"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLO_BINARY), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return process;
    }

    void storeGap(const QString& gap) {
        QDir().mkpath(files.at("config/brevmont/quillo"));
        // The store object is a temporary and is gone at the end of the statement, before the
        // program is started and reads the gap.
        store::RegIniFile(files.at("config/brevmont/quillo/registry.sqlite3"))
            .WriteString(store::BaseKey(), QString::fromLatin1(kBurstGap), gap);
    }

    test::Sandbox files;
    // Declared after the sandbox and so destroyed before it: a program still running is killed
    // before its folder goes away.
    QProcess process;
};

// One printed row, kept as text. A burst or score of "-" means there is none, and the pick is "*"
// or empty.
struct Line {
    QString name, burst, score, pick;
};

std::vector<Line> linesOf(const QByteArray& out) {
    std::vector<Line> lines;
    for (const QString& text : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike in the split into rows, so a row that ends in a tab
        // with no pick still has four fields.
        const QStringList fields = text.split(QLatin1Char('\t'));
        EXPECT_EQ(fields.size(), 4) << text.toStdString();
        if (fields.size() == 4)
            lines.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return lines;
}

TEST_F(Bursts, PrintsEachPictureWithItsBurstScoreAndPickWithoutADisplay) {
    QProcess& quillo = run({"--bursts", files.at("shoot")});
    EXPECT_EQ(quillo.exitCode(), 0);
    const std::vector<Line> lines = linesOf(quillo.readAllStandardOutput());
    // The main window's list: picture masks, no hidden files, no folders, sorted without regard to case.
    QStringList names;
    for (const Line& line : lines)
        names << line.name;
    // Must stop the test on a mismatch, since the loop below uses the row number as index into the
    // two lists of expected values.
    ASSERT_EQ(names, QStringList({"broken.jpg", "IMG_0001.jpg", "IMG_0002.jpg", "img_0003.JPG",
                                  "IMG_0004.jpg", "scan.png"}));
    const QStringList bursts = {"-", "1", "1", "1", "-", "-"};
    const QStringList picks = {"", "", "*", "", "", ""};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].burst, bursts[qsizetype(i)]) << lines[i].name.toStdString();
        EXPECT_EQ(lines[i].pick, picks[qsizetype(i)]) << lines[i].name.toStdString();
    }
    // Sharper scores higher: no blur, then one pass, then three.
    EXPECT_EQ(lines[0].score, QStringLiteral("-"));
    EXPECT_GT(lines[2].score.toDouble(), lines[3].score.toDouble());
    EXPECT_GT(lines[3].score.toDouble(), lines[1].score.toDouble());
    // A picture without a capture time belongs to no burst but is scored all the same.
    EXPECT_GT(lines[5].score.toDouble(), 0);
    EXPECT_TRUE(quillo.readAllStandardError().contains("broken.jpg"));
}

// A JPEG is scored from its brightness decoded alone: as sharp, within the margin, as from its
// colour decode, on frames of every colour.
TEST_F(Bursts, AJpegScoresFromItsGreyDecodeAsFromItsColourOne) {
    // Fine blue-and-yellow detail: where the brightness of the colours differs most between the
    // ways of weighing them.
    QImage blueYellow(1280, 960, QImage::Format_RGB32);
    std::mt19937 random(5);
    for (int y = 0; y < blueYellow.height(); ++y)
        for (int x = 0; x < blueYellow.width(); ++x) {
            const int v = int(random() % 100);
            // A checkerboard of 3 pixel squares: at y = 0, x = 2 gives 0 and a yellow pixel, x = 3
            // gives 1 and a blue one.
            blueYellow.setPixel(x, y,
                                (x / 3 + y / 3) % 2 ? qRgb(40 + v, 40 + v, 230) : qRgb(230, 220, 30 + v));
        }
    QImage dim = frame(0).scaled(1280, 960);
    for (int y = 0; y < dim.height(); ++y)
        for (int x = 0; x < dim.width(); ++x) {
            const QRgb p = dim.pixel(x, y);
            dim.setPixel(x, y, qRgb(qRed(p) / 4, qGreen(p) / 4, qBlue(p) / 4));
        }
    const struct {
        const char* name;
        QImage image;
    } cases[] = {{"sharp", frame(0).scaled(1280, 960)},
                 {"soft", frame(3).scaled(1280, 960)},
                 {"dim", dim},
                 {"blue and yellow", blueYellow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.at("shoot/sub/frame.jpg");
        ASSERT_TRUE(c.image.save(path, "JPEG", 92));
        pictures::JpegDecodeOptions half;
        half.atLeast = QSize(640, 480);
        const QImage colour = pictures::decodeJpeg(path, half);
        // The same options are used again with only the colours changed, so both decodes ask for
        // the same size and their scores can be compared.
        half.colours = pictures::JpegColours::Grey8;
        const QImage grey = pictures::decodeJpeg(path, half);
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(grey.size(), colour.size());
        const double fromColour = analysis::sharpnessScore(colour);
        const double fromGrey = analysis::sharpnessScore(grey);
        // With a score of 0 the tolerance below would be 0 too, and two blank results would agree
        // without proving anything.
        EXPECT_GT(fromColour, 0);
        EXPECT_NEAR(fromGrey, fromColour, fromColour * analysis::kSharpnessMargin);
        // Compared exactly, not within the margin: scoring by path must give the very value of the
        // grey decode at this size.
        EXPECT_EQ(sharpnessOfFile(path), fromGrey);
    }
}

TEST_F(Bursts, TheStoredGapDecides) {
    // A gap equal to the limit still joins, as 300 ms does at "0.3". "0,29" is read with its comma
    // and splits the frames at 290 ms; were it treated like "junk", they would stay together.
    const struct {
        const char* gap;
        const char* bursts; // of IMG_0001 to img_0003, 300 ms apart each
    } cases[] = {{"0.3", "1 1 1"}, {"0,29", "- - -"}, {"0", "- - -"}, {"junk", "1 1 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        storeGap(QString::fromLatin1(c.gap));
        const std::vector<Line> lines =
            linesOf(run({"--bursts=" + files.at("shoot")}).readAllStandardOutput());
        // Row 0 is broken.jpg, so the three frames are rows 1 to 3.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ((QStringList{lines[1].burst, lines[2].burst, lines[3].burst}.join(' ')).toStdString(),
                  c.bursts);
    }
}

TEST_F(Bursts, AMissingFolderExitsWithTwoAndSaysSo) {
    for (const QString& folder : {files.at("gone"), files.at("shoot/notes.txt")}) {
        QProcess& quillo = run({"--bursts", folder});
        EXPECT_EQ(quillo.exitCode(), 2);
        EXPECT_TRUE(quillo.readAllStandardError().contains(QFile::encodeName(folder)));
        // The message goes to standard error alone, so whoever reads the rows gets none.
        EXPECT_EQ(quillo.readAllStandardOutput(), QByteArray());
    }
}

// A faulty use of --bursts also counts as windowless, so its error can be told without a display.
// After "--" the word is no longer an option, and the program starts normally.
TEST(BurstsCommandLine, IsReadWithoutAWindow) {
    const struct {
        QStringList arguments;
        StartRequest::Kind kind;
        bool withoutWindow;
    } cases[] = {
        {{"quillo", "--bursts", "."}, StartRequest::Kind::Bursts, true},
        {{"quillo", "--bursts=."}, StartRequest::Kind::Bursts, true},
        {{"quillo", "--bursts"}, StartRequest::Kind::Error, true},
        {{"quillo", "--bursts", ".", "more"}, StartRequest::Kind::Error, true},
        {{"quillo", "--", "--bursts"}, StartRequest::Kind::Start, false},
        {{"quillo", "."}, StartRequest::Kind::Start, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const StartRequest request = parseCommandLine(c.arguments);
        EXPECT_EQ(request.kind, c.kind) << request.text.toStdString();
        EXPECT_EQ(runsWithoutWindow(c.arguments), c.withoutWindow);
        if (request.kind == StartRequest::Kind::Bursts) {
            // The "." given on the command line comes back as an absolute path with links
            // resolved.
            EXPECT_EQ(request.folder, QDir::current().canonicalPath());
        }
    }
}

// The window's scanner reads the headers on workers and hands the grouping over on its thread.
TEST_F(Bursts, TheScannerGroupsAFolderOnWorkers) {
    BurstScanner scanner;
    QSignalSpy grouped(&scanner, &BurstScanner::grouped);
    const QStringList names = {"IMG_0001.jpg", "IMG_0002.jpg", "img_0003.JPG", "IMG_0004.jpg", "scan.png"};
    scanner.scan(files.at("shoot/sub"), {"gone.jpg"});
    scanner.scan(files.at("shoot"), names); // drops the first scan
    EXPECT_TRUE(scanner.busy());
    // Waiting runs the event loop, which the workers' result needs to reach this thread.
    ASSERT_TRUE(grouped.wait(20000));
    EXPECT_FALSE(scanner.busy());
    EXPECT_EQ(scanner.folder(), files.at("shoot"));
    EXPECT_EQ(scanner.names(), names);
    EXPECT_EQ(scanner.grouping().burstCount, 1);
    EXPECT_EQ(scanner.bandText("img_0003.JPG"), QStringLiteral("burst 1 of 1 · frame 3 of 3"));
    EXPECT_EQ(scanner.bandText("scan.png"), QString());

    // Created only after the grouping has arrived, so it counts just the signals caused by the
    // three scores below.
    QSignalSpy ranked(&scanner, &BurstScanner::ranked);
    scanner.setScore("IMG_0001.jpg", 3.0);
    scanner.setScore("img_0003.JPG", 5.0);
    // Two of three scores are enough for a pick: 5.0 beats 3.0 while the second frame is still
    // unscored. Its 9.0 then takes the pick away.
    EXPECT_EQ(scanner.bandText("img_0003.JPG"), QStringLiteral("burst 1 of 1 · frame 3 of 3 · sharpest"));
    scanner.setScore("IMG_0002.jpg", 9.0);
    EXPECT_EQ(scanner.bandText("img_0003.JPG"), QStringLiteral("burst 1 of 1 · frame 3 of 3"));
    EXPECT_TRUE(scanner.memberOf("IMG_0002.jpg").pick);
    EXPECT_EQ(ranked.size(), 3);
    // Still one: the dropped scan never reported, and new scores rank the burst again without
    // grouping it anew.
    EXPECT_EQ(grouped.size(), 1);
}

} // namespace
} // namespace quillo
