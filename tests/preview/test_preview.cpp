#include "app/main.h"

#include "anigif/Anigif.h"
#include "pipeline/pipeline.h"
#include "platform/application.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/messages.h"
#include "platform/pictureview.h"
#include "tests/formats/formatfixtures.h"
#include "tests/pictures/jpegsegments.h"
#include "tests/pictures/picturefiles.h"
#include "tests/support/gifbuilder.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <mutex>
#include <set>

#include <sys/stat.h>

namespace quillo {
namespace {

using test::colourDistance;

constexpr QRgb kFirstFrame = qRgb(255, 0, 255);
constexpr QRgb kSecondFrame = qRgb(0, 255, 255);
constexpr QRgb kStill = qRgb(255, 255, 0);

// A GIF of solid frames, one colour each, 10/100 s apart.
QByteArray solidGif(const std::vector<QRgb>& frames, int width = 40, int height = 30) {
    // The frame colours become the palette in the same order, so frame i is filled by giving
    // palette index i to each of its pixels.
    test::Palette palette(frames.begin(), frames.end());
    test::GifBuilder gif;
    gif.screen(width, height, palette);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        test::GraphicControl control;
        control.delay = 10;
        gif.graphicControl(control);
        test::Image image;
        image.width = width;
        image.height = height;
        image.pixels = test::makePixels(width, height, [&](int, int) { return int(i); });
        gif.image(image);
    }
    return gif.trailer().bytes();
}

class Preview : public testing::Test {
protected:
    Preview() {
        window.setMessages(&boxes);
        test::writePicture(files.at("quad.jpg"), test::quadrants(400, 300), "jpg");
        test::writePicture(files.at("photo.jpg"), test::quadrants(2000, 1600), "jpg");
        test::writePicture(files.at("big.bmp"), test::quadrants(600, 500), "bmp");
        files.file("anim.gif", solidGif({kFirstFrame, kSecondFrame}));
        files.file("still.gif", solidGif({kStill}));
        files.file("text.gif", "just a line of text\n");
        files.file("notes.txt", "a note");
        const QByteArray jpeg = test::readAll(files.at("quad.jpg"));
        files.file("truncated.jpg", jpeg.left(jpeg.size() / 2));
        files.file("claims65000.jpg", test::withClaimedSize(jpeg, 65000, 65000));
        test::writePicture(files.at("png.png"), test::quadrants(40, 40), "png");
        files.file("png.jpg", test::readAll(files.at("png.png")));
        files.file("text.jpg", "just a line of text\n");
        files.file("empty.bmp", QByteArray(""));

        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.FileListBox->setMask("*.*");
        window.FileListBox->setDirectory(files.path());
    }
    ~Preview() override {
        // The file list made the sandbox the current folder; it goes with the fixture.
        QDir::setCurrent(FStartFolder);
    }

    void pick(const QString& name) {
        const int index = int(window.FileListBox->Items().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        window.FileListBox->setItemIndex(index);
        window.FileListBoxClick();
    }
    // Lets the deferred preview run and its decode arrive.
    void settle() {
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window.previewPending(); }, 5000));
        QCoreApplication::processEvents();
    }
    // Selects a file as the user would, and waits for its preview.
    void select(const QString& name) {
        pick(name);
        settle();
    }
    // Selects a file whose preview fails; the error goes to the error box, as from the event
    // loop, and only once.
    QString selectFailing(const QString& name) {
        pick(name);
        boxes.errors.clear();
        platform::Application::guarded(
            [this] {
                window.ShowPreview();
                settle();
                return true;
            },
            boxes);
        EXPECT_EQ(boxes.errors.size(), 1) << boxes.errors.join('\n').toStdString();
        return boxes.errors.value(0);
    }
    void setStretch(bool on) {
        if (window.StretchCheck->isChecked() != on)
            window.StretchCheck->click();
        settle();
    }
    // The preview shows the file's name and why in place of a picture.
    void expectPlaceholderFor(const QString& name, const char* why) {
        EXPECT_TRUE(window.Image1->isVisible());
        EXPECT_FALSE(window.AniGif->isVisible());
        EXPECT_TRUE(window.Image1->picture().isNull());
        EXPECT_TRUE(window.Image1->placeholder().startsWith(name + "\n"))
            << window.Image1->placeholder().toStdString();
        EXPECT_TRUE(window.Image1->placeholder().contains(why)) << window.Image1->placeholder().toStdString();
    }
    // What the user sees in the scroll box.
    QImage box() const { return window.ScrollBox1->viewport()->grab().toImage(); }
    QRgb boxAt(int x, int y) const { return box().pixel(x, y); }
    QRgb background() const { return window.ScrollBox1->widget()->palette().color(QPalette::Window).rgb(); }
    // The scroll area lays out its bars on its next turn of the event loop.
    QScrollBar* visibleBar(Qt::Orientation orientation) const {
        QCoreApplication::processEvents();
        QScrollBar* bar = orientation == Qt::Horizontal ? window.ScrollBox1->horizontalScrollBar()
                                                        : window.ScrollBox1->verticalScrollBar();
        return bar->isVisible() ? bar : nullptr;
    }
    bool scrollBars() const { return visibleBar(Qt::Horizontal) || visibleBar(Qt::Vertical); }
    // The stretched quadrant picture fills the box: red at the top left, white at the bottom right.
    void expectQuadrantsInBox() {
        const QSize client = window.ScrollBox1->viewport()->size();
        const QImage seen = box();
        EXPECT_LE(colourDistance(seen.pixel(client.width() / 4, client.height() / 4), qRgb(255, 0, 0)), 8);
        EXPECT_LE(colourDistance(seen.pixel(3 * client.width() / 4, client.height() / 4), qRgb(0, 255, 0)),
                  8);
        EXPECT_LE(
            colourDistance(seen.pixel(3 * client.width() / 4, 3 * client.height() / 4), qRgb(255, 255, 255)),
            8);
    }

    // The order of these members matters. The starting folder is read before anything can change
    // it, and the window comes last, so it is destroyed first, while the message boxes and both
    // sandboxes it works with still exist.
    const QString FStartFolder = QDir::currentPath();
    test::StoreSandbox store;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    TfmMain window;
};

// A folder opened in the folder list comes with its first file selected and shown, and the picture
// of the folder left behind goes at once, before the new one is decoded.
TEST_F(Preview, AnOpenedFolderShowsItsFirstFileAndNothingOfTheOneLeft) {
    files.folder("trip");
    test::writePicture(files.at("trip/first.bmp"), test::quadrants(120, 80), "bmp");
    test::writePicture(files.at("trip/second.bmp"), test::quadrants(90, 60), "bmp");
    window.DirectoryListBox1->setDirectory(files.path());
    select("big.bmp");
    ASSERT_FALSE(window.Image1->picture().isNull());
    int row = 0;
    while (row < window.DirectoryListBox1->count() &&
           window.DirectoryListBox1->folderOf(row) != files.at("trip"))
        ++row;
    window.DirectoryListBox1->openItem(row);
    EXPECT_EQ(window.FileListBox->Directory(), files.at("trip"));
    EXPECT_TRUE(window.Image1->picture().isNull());
    EXPECT_FALSE(window.AniGif->isVisible());
    EXPECT_EQ(window.selectedFilePath(), files.at("trip/first.bmp"));
    settle();
    EXPECT_EQ(window.Image1->naturalSize(), QSize(120, 80));
    // Down goes on to the second file, not back to the first.
    QTest::keyClick(window.FileListBox, Qt::Key_Down);
    settle();
    EXPECT_EQ(window.Image1->naturalSize(), QSize(90, 60));
}

TEST_F(Preview, StartsStretchedToTheBox) {
    const QSize client = window.ScrollBox1->viewport()->size();
    EXPECT_EQ(window.Image1->size(), client);
    EXPECT_EQ(window.AniGif->size(), client);
    EXPECT_TRUE(window.Image1->stretch());
    EXPECT_FALSE(window.Image1->autoSize());
    EXPECT_FALSE(window.AniGif->AutoSize());
    select("quad.jpg");
    expectQuadrantsInBox();
    EXPECT_FALSE(scrollBars());
}

TEST_F(Preview, BadPicturesShowAClearErrorOnceAndTheirNameInPlaceOfAPicture) {
    const struct {
        const char* file;
        bool stretch;
        const char* says;
    } rows[] = {
        {"claims65000.jpg", false, "too large"},
        {"text.jpg", true, "Not a JPEG file"},
        {"empty.bmp", true, "bitmap"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.file << (row.stretch ? " stretched" : " natural size"));
        setStretch(true);
        select("quad.jpg");
        setStretch(row.stretch);
        const QString error = selectFailing(row.file);
        EXPECT_TRUE(error.contains(files.at(row.file))) << error.toStdString();
        EXPECT_TRUE(error.contains(row.says)) << error.toStdString();
        // Never the previous picture under the new selection.
        expectPlaceholderFor(row.file, "could not be read");
        EXPECT_NE(boxAt(20, 20), qRgb(255, 0, 0));
    }
}

// A JPEG cut off inside its picture data shows the part that was read, without a box.
TEST_F(Preview, ACutOffJpegShowsThePartThatWasRead) {
    for (const char* file : {"truncated.jpg", "claims65000.jpg"}) {
        SCOPED_TRACE(file);
        select("quad.jpg");
        boxes.errors.clear();
        select(file);
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.value(0).toStdString();
        EXPECT_FALSE(window.Image1->picture().isNull());
    }
    // And says so on the status line.
    select("quad.jpg");
    select("truncated.jpg");
    EXPECT_EQ(window.lbStatus->text(), QStringLiteral("truncated.jpg: the file is cut off"));
}

TEST_F(Preview, TextNamedGifEmptiesTheGifViewAndShowsItsName) {
    select("anim.gif");
    // The GIF is 40 x 30, so its colour at (100, 100) also shows that it is stretched over the
    // box.
    EXPECT_EQ(boxAt(100, 100), kFirstFrame);
    EXPECT_TRUE(selectFailing("text.gif").contains("Not a GIF file"));
    EXPECT_TRUE(window.AniGif->frames().empty());
    expectPlaceholderFor("text.gif", "could not be read");
    // The window hidden and shown again (minimised and restored) repaints the view afresh.
    window.hide();
    window.show();
    EXPECT_EQ(boxAt(100, 100), background());

    SCOPED_TRACE("after a JPEG");
    select("quad.jpg");
    EXPECT_TRUE(selectFailing("text.gif").contains("Not a GIF file"));
    expectPlaceholderFor("text.gif", "could not be read");
    EXPECT_EQ(boxAt(20, 20), background());
}

TEST_F(Preview, AFileWithNoViewerShowsItsNameAndWhyAndPreviewOffLeavesThePicture) {
    for (const bool stretch : {true, false}) {
        SCOPED_TRACE(stretch ? "stretched" : "natural size");
        setStretch(stretch);
        // At natural size this 2000 x 1600 photo needs scroll bars. Choosing the note afterwards
        // must remove them along with the picture, or an empty box could still be scrolled.
        select("photo.jpg");
        select("notes.txt");
        expectPlaceholderFor("notes.txt", "no viewer");
        EXPECT_TRUE(boxes.errors.isEmpty());
        EXPECT_FALSE(scrollBars());
        EXPECT_EQ(boxAt(20, 20), background());
    }
    setStretch(true);

    select("quad.jpg");
    const QImage shown = box();

    window.cbPreview->setChecked(false);
    // Two of these files would raise an error if they were opened, so the empty error list after
    // the loop shows that switching the preview off skips the decode and not just the drawing.
    for (const char* name : {"anim.gif", "big.bmp", "text.gif", "truncated.jpg"}) {
        SCOPED_TRACE(name);
        select(name);
        EXPECT_TRUE(window.Image1->isVisible());
        EXPECT_FALSE(window.AniGif->isVisible());
        EXPECT_EQ(box(), shown);
    }
    EXPECT_TRUE(boxes.errors.isEmpty());
}

TEST_F(Preview, LargeBitmapScrollsAtNaturalSizeAndFitsStretched) {
    setStretch(false);
    select("big.bmp");
    EXPECT_EQ(window.Image1->size(), QSize(600, 500));
    QScrollBar* across = visibleBar(Qt::Horizontal);
    ASSERT_TRUE(across);
    EXPECT_TRUE(visibleBar(Qt::Vertical));
    // Natural size, top left: the red quadrant covers the whole visible part.
    EXPECT_EQ(boxAt(200, 200), qRgb(255, 0, 0));
    // Scrolled fully right, x = 100 in the box is 600 - box width + 100 in the picture. For a box
    // 400 wide or less that is 300 or more, which is the green half.
    across->setValue(across->maximum());
    EXPECT_EQ(boxAt(100, 100), qRgb(0, 255, 0));

    setStretch(true);
    EXPECT_FALSE(scrollBars());
    EXPECT_EQ(window.Image1->size(), window.ScrollBox1->viewport()->size());
    expectQuadrantsInBox();
}

TEST_F(Preview, StretchedJpegIsDecodedReducedAndInFullWhenStretchGoesOff) {
    select("photo.jpg");
    EXPECT_EQ(window.Image1->naturalSize(), QSize(2000, 1600));
    // Decoded reduced and fitted into the box on the worker, its proportions kept: drawn as it comes.
    EXPECT_LT(window.Image1->picture().width(), 2000);
    EXPECT_EQ(window.Image1->picture().size(),
              QSize(2000, 1600).scaled(window.Image1->size(), Qt::KeepAspectRatio));
    expectQuadrantsInBox();

    setStretch(false);
    EXPECT_EQ(window.Image1->size(), QSize(2000, 1600));
    EXPECT_EQ(window.Image1->picture().size(), QSize(2000, 1600));
    EXPECT_TRUE(scrollBars());
    EXPECT_LE(colourDistance(boxAt(200, 200), qRgb(255, 0, 0)), 8);
}

// A portrait photo as cameras store it: landscape pixels, turned by EXIF orientation 6.
TEST_F(Preview, PortraitJpegShowsUprightStretchedAndAtNaturalSize) {
    test::writePicture(files.at("stored.jpg"), test::quadrants(2000, 1600), "jpg");
    files.file("portrait.jpg", test::withExif(test::readAll(files.at("stored.jpg")), 6));
    // Setting the same folder again makes the list read it anew. Without that, portrait.jpg,
    // written after the fixture filled the list, could not be picked.
    window.FileListBox->setDirectory(files.path());
    select("portrait.jpg");
    // The stored pixels are 2000 x 1600. The quarter turn swaps the sides, and the natural size is
    // given after the turn.
    EXPECT_EQ(window.Image1->naturalSize(), QSize(1600, 2000));
    // Turned a quarter clockwise: blue top left, red top right, white bottom left, green bottom right.
    const QSize client = window.ScrollBox1->viewport()->size();
    const QImage seen = box();
    const struct {
        int x, y;
        QRgb colour;
    } probes[] = {{client.width() / 4, client.height() / 4, qRgb(0, 0, 255)},
                  {3 * client.width() / 4, client.height() / 4, qRgb(255, 0, 0)},
                  {client.width() / 4, 3 * client.height() / 4, qRgb(255, 255, 255)},
                  {3 * client.width() / 4, 3 * client.height() / 4, qRgb(0, 255, 0)}};
    for (const auto& probe : probes)
        EXPECT_LE(colourDistance(seen.pixel(probe.x, probe.y), probe.colour), 8) << probe.x << "," << probe.y;

    setStretch(false);
    EXPECT_EQ(window.Image1->size(), QSize(1600, 2000));
    EXPECT_EQ(window.Image1->picture().size(), QSize(1600, 2000));
    EXPECT_LE(colourDistance(boxAt(200, 200), qRgb(0, 0, 255)), 8);
}

TEST_F(Preview, EveryPictureKindShowsUprightInTheBitmapView) {
    // Turned a quarter clockwise: blue top left, red top right, white bottom left, green bottom right.
    constexpr QRgb kTurned[4] = {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(255, 255, 255), qRgb(0, 255, 0)};
    // Both tables run top left, top right, bottom left, bottom right. The probes below use the
    // same order, so that one index serves both.
    constexpr QRgb kAsDrawn[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    // Each fixture is copied under a new name, some with an extension in upper or mixed case. The
    // last row is a PNG listed as .jpg, which must be shown all the same. For a turned picture the
    // expected size already has its sides swapped.
    const struct {
        const char* fixture;
        const char* listedAs;
        QSize natural;
        const QRgb* corners;
    } rows[] = {
        {"quadrants-exif-orientation-6.png", "a.png", {32, 48}, kTurned},
        {"quadrants-exif-orientation-6.webp", "b.WEBP", {32, 48}, kTurned},
        {"quadrants-orientation-6.tif", "c.tif", {32, 48}, kTurned},
        {"quadrants-rotated-90-cw.heic", "d.heic", {32, 48}, kTurned},
        {"quadrants.avif", "e.avif", {48, 32}, kAsDrawn},
        {"quadrants-orientation-6.jxl", "f.jxl", {32, 48}, kTurned},
        {"jpeg-preview-orientation-6.dng", "g.DNG", {24, 32}, kTurned},
        {"quadrants.png", "h-png-named.jpg", {48, 32}, kAsDrawn},
    };
    for (const auto& row : rows)
        files.file(row.listedAs, test::formatFixture(row.fixture));
    window.FileListBox->setDirectory(files.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.listedAs);
        // Going through a GIF each time hides the bitmap view and replaces its picture. Otherwise
        // a row that showed nothing new could pass on the picture of the row before.
        select("anim.gif");
        select(row.listedAs);
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.value(0).toStdString();
        EXPECT_TRUE(window.Image1->isVisible());
        EXPECT_FALSE(window.AniGif->isVisible());
        EXPECT_EQ(window.Image1->naturalSize(), row.natural);
        const QSize client = window.ScrollBox1->viewport()->size();
        const QImage seen = box();
        const QPoint probes[4] = {{client.width() / 4, client.height() / 4},
                                  {3 * client.width() / 4, client.height() / 4},
                                  {client.width() / 4, 3 * client.height() / 4},
                                  {3 * client.width() / 4, 3 * client.height() / 4}};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(colourDistance(seen.pixel(probes[i]), row.corners[i]), 60) << "corner " << i;
    }
}

// A listed file replaced by a FIFO: a clear error at once, never a window waiting for a writer.
TEST_F(Preview, AFifoAtAListedNameIsRefusedAndTheWindowStillCloses) {
    files.file("swap.jpg", test::readAll(files.at("quad.jpg")));
    window.FileListBox->setDirectory(files.path());
    select("quad.jpg");
    // The swap happens after the list was read, so the name can still be picked although a pipe
    // now stands behind it. A plain blocking open for reading would wait there until somebody
    // opened the other end for writing.
    ASSERT_TRUE(QFile::remove(files.at("swap.jpg")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.at("swap.jpg")).constData(), 0600), 0);
    const QString error = selectFailing("swap.jpg");
    EXPECT_TRUE(error.contains(files.at("swap.jpg"))) << error.toStdString();
    EXPECT_TRUE(error.contains("it is a FIFO")) << error.toStdString();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

// GIFs come through the pipeline as every picture does: their first frame, in the picture view.
TEST_F(Preview, GifThenJpegThenGifShowsOneViewAtATime) {
    select("anim.gif");
    EXPECT_TRUE(window.Image1->isVisible());
    EXPECT_FALSE(window.AniGif->isVisible());
    EXPECT_EQ(boxAt(100, 100), kFirstFrame);

    select("quad.jpg");
    EXPECT_TRUE(window.Image1->isVisible());
    EXPECT_FALSE(window.AniGif->isVisible());
    expectQuadrantsInBox();

    select("still.gif");
    EXPECT_TRUE(window.Image1->isVisible());
    EXPECT_FALSE(window.AniGif->isVisible());
    EXPECT_EQ(boxAt(100, 100), kStill);
}

TEST_F(Preview, AnimatedGifShowsItsFirstFrameAndStaysStill) {
    select("anim.gif");
    EXPECT_EQ(window.Image1->naturalSize(), QSize(40, 30));
    const QImage shown = box();
    QTest::qWait(150); // longer than the frames' delay: nothing may move
    EXPECT_EQ(box(), shown);
    EXPECT_EQ(boxAt(100, 100), kFirstFrame);
}

// The GUI thread only paints: a GIF is decoded on the pipeline's workers, never by the GIF view.
TEST_F(Preview, AGifIsDecodedOnAWorkerNotOnTheGuiThread) {
    std::mutex mutex;
    std::set<QThread*> threads;
    QStringList decoded;
    window.previewPipeline().setDecoder([&](const pipeline::DecodeJob& job) {
        {
            std::lock_guard lock(mutex);
            threads.insert(QThread::currentThread());
            decoded << QFileInfo(job.path).fileName();
        }
        return pipeline::decodeWithLoader(job);
    });
    for (const char* name : {"anim.gif", "still.gif"}) {
        SCOPED_TRACE(name);
        select(name);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(decoded.contains(name));
    }
    EXPECT_EQ(boxAt(100, 100), kStill);
    EXPECT_FALSE(threads.count(QThread::currentThread()));
    EXPECT_TRUE(window.AniGif->FileName().isEmpty());
}

TEST_F(Preview, OnlyTheLastOfQuickSelectionsIsDecoded) {
    // No event is handled between the three picks, so the deferred preview first runs when the
    // last one is already selected. An empty GIF file name then proves that neither GIF was opened
    // on the way.
    pick("anim.gif");
    pick("still.gif");
    pick("quad.jpg");
    settle();
    EXPECT_TRUE(window.AniGif->FileName().isEmpty()) << "a GIF passed over was loaded";
    EXPECT_TRUE(window.Image1->isVisible());
    expectQuadrantsInBox();
}

TEST_F(Preview, NothingIsDecodedWhileABatchRuns) {
    select("quad.jpg");
    const QImage shown = box();
    // While this flag is set a selection starts no preview, so settle() returns with the old
    // picture still in place. Clearing the flag loads nothing by itself; the test selects again to
    // get a new picture.
    window.FBatchRunning = true;
    select("anim.gif");
    select("text.gif");
    EXPECT_EQ(box(), shown);
    EXPECT_TRUE(window.AniGif->FileName().isEmpty());
    window.FBatchRunning = false;
    select("still.gif");
    EXPECT_EQ(boxAt(100, 100), kStill);
}

TEST_F(Preview, ThePictureOnShowStaysUntilTheNextOneIsDecodedAndTheNextFileIsDecodedAhead) {
    QImage blue(300, 200, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    test::writePicture(files.at("big2.bmp"), blue, "bmp");
    window.FileListBox->Update();
    select("big.bmp");
    const QImage shown = box();
    // The decode of the next file runs on a worker: until it arrives the box keeps its picture.
    pick("claims65000.jpg");
    window.ShowPreview();
    EXPECT_EQ(box(), shown);
    EXPECT_TRUE(window.Image1->placeholder().isEmpty());
    settle();

    // While big.bmp is on show the file after it is decoded ahead: it comes at once, before
    // any event is handled.
    select("big.bmp");
    pick("big2.bmp");
    window.ShowPreview();
    EXPECT_EQ(boxAt(box().width() / 2, box().height() / 2), qRgb(0, 0, 255));
}

// With Stretch off, a picture on show that the cache could not hold is given up for a smaller
// stand-in as soon as the next one is asked for, so that the two are never held at once; the box
// looks the same till the next comes. One the cache holds stays as it is.
TEST_F(Preview, APictureTooLargeForTheCacheIsGivenUpForAStandInWhileTheNextDecodes) {
    setStretch(false);
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "the cache holds it" : "the cache could not hold it");
        const std::int64_t picture = 600 * 500 * 4;
        window.previewPipeline().setBudget(fits ? 4 * picture : picture / 2);
        window.previewPipeline().clear();
        select("big.bmp");
        const QImage shown = window.Image1->picture();
        ASSERT_EQ(shown.size(), QSize(600, 500));
        pick("quad.jpg");
        window.ShowPreview();
        const QImage standIn = window.Image1->picture();
        if (fits) {
            EXPECT_EQ(standIn.cacheKey(), shown.cacheKey());
        } else {
            EXPECT_LE(standIn.sizeInBytes(), picture / 8);
            EXPECT_EQ(window.Image1->naturalSize(), QSize(600, 500));
            EXPECT_EQ(window.Image1->size(), QSize(600, 500));
            EXPECT_EQ(boxAt(200, 200), qRgb(255, 0, 0)) << "the box shows the stand-in where the picture was";
        }
        settle();
        EXPECT_EQ(window.Image1->picture().size(), QSize(400, 300)) << "the next picture came";
    }
}

} // namespace
} // namespace quillo
