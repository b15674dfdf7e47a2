// Loading and decoding real GIF bytes: what a load changes, what it keeps, and how it fails.
#include "tests/anigif/testframes.h"
#include "tests/support/sandbox.h"

#include "anigif/gifreader.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillo::test {
namespace {

using anigif::TAniGif;

const QByteArray kTwoFrames = gifOf(4, 2, {{{"RRRR", "RRRR"}, 20}, {{"BBBB", "BBBB"}, 30}});
const QByteArray kThreeFrames =
    gifOf(4, 2, {{{"RRRR", "RRRR"}, 20}, {{"BBBB", "BBBB"}, 30}, {{"GGGG", "GGGG"}, 40}});

TEST(AniGifLoad, ShowsTheFirstFrameWithoutATimer) {
    Sandbox box;
    Scene scene;
    scene.gif->SetDefaultDelay(10);
    scene.gif->LoadFromFile(box.file("two.gif", kTwoFrames));
    EXPECT_EQ(scene.gif->frames().size(), 2u);
    EXPECT_EQ(scene.gif->Step(), 0);
    EXPECT_EQ(scene.gif->timerInterval(), 0);
    EXPECT_NE(scene.gif->globalPalette(), nullptr);
    EXPECT_EQ(scene.gif->gifData(), kTwoFrames);
    EXPECT_EQ(scene.seen(), "RRRR|RRRR");
}

TEST(AniGifLoad, AnEmptyNameOnlyClearsFileName) {
    Sandbox box;
    Scene scene;
    const QString name = box.file("two.gif", kTwoFrames);
    scene.gif->LoadFromFile(name);
    scene.gif->SetStep(1);
    EXPECT_EQ(scene.gif->FileName(), name);
    scene.gif->SetFileName(QString());
    EXPECT_EQ(scene.gif->FileName(), QString());
    EXPECT_EQ(scene.gif->frames().size(), 2u);
    EXPECT_EQ(scene.gif->Step(), 1);
    EXPECT_EQ(scene.gif->gifData(), kTwoFrames);
    EXPECT_EQ(scene.seen(), "BBBB|BBBB");
}

TEST(AniGifLoad, AFileThatCannotBeReadChangesNothingButFileName) {
    Sandbox box;
    Player p;
    p.gif->LoadFromFile(box.file("two.gif", kTwoFrames));
    p.gif->SetPlay(true);
    for (const QString& name : {box.at("missing.gif"), box.folder("a folder.gif")}) {
        SCOPED_TRACE(name.toStdString());
        try {
            p.gif->LoadFromFile(name);
            ADD_FAILURE() << "no error";
        } catch (const anigif::EFileOpen& e) {
            EXPECT_NE(std::string(e.what()).find(name.toStdString()), std::string::npos) << e.what();
        }
        EXPECT_EQ(p.gif->FileName(), name);
        EXPECT_EQ(p.gif->gifData(), kTwoFrames);
        EXPECT_EQ(p.gif->frames().size(), 2u);
        EXPECT_EQ(p.gif->timerInterval(), 20);
    }
}

// A FIFO named .gif must not hang the load (nobody ever writes to it), and a 3 GB file named .gif
// is refused by its size, before it is read. A watchdog writes to the FIFO after a while, so that a
// load that waits there fails the test instead of hanging it.
TEST(AniGifLoad, WhatIsNotARegularFileOrTooLargeIsRefusedUnread) {
    Sandbox box;
    Player p;
    p.gif->LoadFromFile(box.file("two.gif", kTwoFrames));
    const QString fifo = box.at("pipe.gif");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = box.file("huge.gif", "GIF89a");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(std::int64_t(3) << 30)); // sparse: takes no disk
    }

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool fired = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }))
            return;
        fired = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            (void)!::write(fd, kTwoFrames.constData(), std::size_t(kTwoFrames.size()));
            ::close(fd);
        }
    });

    struct Row {
        const char* name;
        QString path;
        std::vector<std::string> said; // besides the file's name
    };
    const Row rows[] = {
        {"a FIFO", fifo, {"FIFO"}},
        {"a 3 GB file", huge, {"3221225472 bytes", std::to_string(gif::kMaxGifFileSize) + " bytes"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            p.gif->LoadFromFile(row.path);
            ADD_FAILURE() << "no error";
        } catch (const anigif::EFileOpen& e) {
            EXPECT_NE(std::string(e.what()).find(row.path.toStdString()), std::string::npos) << e.what();
            for (const std::string& text : row.said)
                EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
        EXPECT_EQ(p.gif->gifData(), kTwoFrames);
        EXPECT_EQ(p.gif->frames().size(), 2u);
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    EXPECT_FALSE(fired) << "the load waited on the FIFO until something was written to it";
}

// Data that yields no frames: the frames and the timer go, Step keeps its number, and the old
// picture stays on screen until the control is next drawn afresh.
TEST(AniGifLoad, DataWithoutFramesClearsTheFramesButNotTheScreen) {
    struct Row {
        const char* name;
        QByteArray data;
        const char* error; // nullptr: no error
    };
    const Row rows[] = {
        {"not a GIF", "hello, world", "Not a GIF file"},
        {"no image blocks", gifOf(4, 2, {}), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sandbox box;
        Scene scene;
        scene.gif->LoadFromFile(box.file("two.gif", kTwoFrames));
        scene.gif->SetStep(1);
        scene.gif->SetPlay(true); // back to frame 0, timer running
        scene.gif->SetStep(1);
        ASSERT_NE(scene.gif->timerInterval(), 0);
        const QString name = box.file("other.gif", row.data);
        if (row.error) {
            try {
                scene.gif->LoadFromFile(name);
                ADD_FAILURE() << "no error";
            } catch (const gif::EGif& e) {
                EXPECT_STREQ(e.what(), row.error);
            }
        } else {
            scene.gif->LoadFromFile(name);
        }
        EXPECT_EQ(scene.gif->gifData(), row.data);
        EXPECT_TRUE(scene.gif->frames().empty());
        EXPECT_EQ(scene.gif->Step(), 1);
        EXPECT_EQ(scene.gif->timerInterval(), 0);
        // No repaint is asked for: what the control shows is still the old picture ...
        ASSERT_FALSE(scene.gif->shownPicture().isNull());
        EXPECT_NE(qAlpha(scene.gif->shownPicture().pixel(0, 0)), 0);
        // ... and the next repaint draws nothing, so the parent shows.
        EXPECT_EQ(scene.seen(), "GGGG|GGGG");
        EXPECT_EQ(qAlpha(scene.gif->shownPicture().pixel(0, 0)), 0);
    }
}

// Data that ends inside a graphic control extension after two frames.
QByteArray cutAfterTwoFrames() {
    QByteArray data = kTwoFrames;
    data.chop(1); // the trailer
    data.append("\x21\xF9\x04\x00", 4);
    return data;
}

TEST(AniGifLoad, ADecodeThatFailsKeepsTheFramesMadeAndAValidStep) {
    struct Row {
        const char* name;
        int stepBefore;
        int stepAfter;
    };
    const Row rows[] = {{"Step within the frames kept stays", 1, 1}, {"Step beyond them goes to 0", 2, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sandbox box;
        Player p;
        p.gif->LoadFromFile(box.file("three.gif", kThreeFrames));
        p.gif->SetStep(row.stepBefore);
        EXPECT_THROW(p.gif->LoadFromFile(box.file("cut.gif", cutAfterTwoFrames())), gif::EStreamRead);
        EXPECT_EQ(p.gif->frames().size(), 2u);
        EXPECT_EQ(p.gif->Step(), row.stepAfter);
        // The frames' palette is the control's now (a leak or a double free shows under ASan).
        EXPECT_NE(p.gif->globalPalette(), nullptr);
        EXPECT_EQ(p.gif->frames()[0]->FFramePalette, p.gif->globalPalette());
        p.gif->SetStep(1);
        EXPECT_EQ(p.gif->Step(), 1);
    }
}

TEST(AniGifLoad, AutoSizeTakesTheScreenSizeAtTheNextDecodeOnly) {
    Sandbox box;
    Scene scene({300, 300});
    const QString name = box.file("wide.gif", gifOf(100, 50, {{{"BR", "WG"}}}));
    scene.gif->resize(30, 30);
    scene.gif->SetAutoSize(true);
    EXPECT_EQ(scene.gif->size(), QSize(30, 30)); // nothing happens before a decode
    scene.gif->LoadFromFile(name);
    EXPECT_EQ(scene.gif->size(), QSize(100, 50));
    EXPECT_EQ(scene.gif->pos(), QPoint(0, 0));

    // Resized by the program: the frame is stretched to the new size.
    scene.gif->resize(245, 253);
    const QImage shown = scene.gif->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(245, 253));
    // The 2 x 2 image sits at the top left of a 100 x 50 screen of background (index 0, red).
    EXPECT_EQ(shown.pixel(0, 0), colourOf('B'));
    EXPECT_EQ(shown.pixel(3, 0), colourOf('R'));
    EXPECT_EQ(shown.pixel(0, 6), colourOf('W'));
    EXPECT_EQ(shown.pixel(3, 7), colourOf('G'));
    EXPECT_EQ(shown.pixel(244, 252), colourOf('R'));

    scene.gif->SetAutoSize(false);
    scene.gif->LoadFromFile(name);
    EXPECT_EQ(scene.gif->size(), QSize(245, 253));
}

TEST(AniGifLoad, TransparentDecodesAgainOnlyWhenItChangesAndThereIsData) {
    Player empty;
    empty.gif->SetTransparent(true);
    EXPECT_TRUE(empty.gif->Transparent());
    EXPECT_TRUE(empty.gif->frames().empty());

    Sandbox box;
    Player p;
    p.gif->LoadFromFile(box.file("two.gif", kTwoFrames));
    p.gif->SetStep(1);
    ASSERT_FALSE(p.gif->frames()[0]->FIsTransparent);
    p.gif->SetTransparent(true);
    ASSERT_EQ(p.gif->frames().size(), 2u);
    EXPECT_TRUE(p.gif->frames()[0]->FIsTransparent);
    EXPECT_EQ(p.gif->Step(), 0);
    const gif::TGifBitmap* first = p.gif->frames()[0].get();
    p.gif->SetTransparent(true); // unchanged: the same frames
    EXPECT_EQ(p.gif->frames()[0].get(), first);
    p.gif->SetTransparent(false);
    EXPECT_FALSE(p.gif->frames()[0]->FIsTransparent);
}

TEST(AniGifLoad, DisposalToBackgroundLetsTheParentShowUnderTransparentPixels) {
    struct Row {
        const char* name;
        int disposal;
        std::string seen;
    };
    const Row rows[] = {{"disposal none", 1, "BBRR|BBRR"}, {"disposal to background", 2, "BBGG|BBGG"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sandbox box;
        Scene scene;
        scene.gif->LoadFromFile(
            box.file("a.gif", gifOf(4, 2, {{{"RRRR", "RRRR"}, 10}, {{"BB..", "BB.."}, 10, row.disposal}})));
        EXPECT_EQ(scene.gif->restoreBackground(), row.disposal == 2);
        scene.gif->SetStep(1);
        EXPECT_EQ(scene.seen(), row.seen);
    }
}

TEST(AniGifLoad, ANewGifIsDrawnOverTheOldPicture) {
    Sandbox box;
    Scene scene;
    scene.gif->LoadFromFile(box.file("red.gif", gifOf(4, 2, {{{"RRRR", "RRRR"}}})));
    scene.gif->LoadFromFile(box.file("holes.gif", gifOf(4, 2, {{{"..BB", "B..B"}}})));
    EXPECT_EQ(scene.seen(), "RRBB|BRRB");
    scene.gif->resize(4, 1); // drawn afresh: the parent shows through
    scene.gif->resize(4, 2);
    EXPECT_EQ(scene.seen(), "GGBB|BGGB");
}

} // namespace
} // namespace quillo::test
