// A held arrow key in the full view: each file passed asked for quick and shown, the last in full.
#include "fullview/fullview.h"
#include "tests/fullview/fakes.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace quillo::fullview {
namespace {

class SkimTest : public testing::Test {
protected:
    SkimTest() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
            host.files << QStringLiteral("/src/") + name;
        host.selection = 0;
        view.open(nullptr, false);
        view.resize(960, 540);
    }
    QString file(int index) const { return host.files.value(index); }
    // What the X server sends for a held key: the first press, then a release and a press marked
    // as repeats for each repeat, then the real release.
    void send(QEvent::Type type, bool repeat, Qt::Key key = Qt::Key_Right) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(&view, &event);
    }
    void repeat(Qt::Key key = Qt::Key_Right) {
        send(QEvent::KeyRelease, true, key);
        send(QEvent::KeyPress, true, key);
    }

    test::FakeHost host;
    test::FakeSource source;
    FullView view{host, source};
};

TEST_F(SkimTest, AHeldArrowAsksQuickForEachFileShowsEachAndAsksForTheLastInFullAtTheRelease) {
    send(QEvent::KeyPress, false);
    EXPECT_EQ(source.requests.last().first, file(1)); // the first press is an ordinary step
    const qsizetype fullRequests = source.requests.size();
    for (int i = 2; i <= 4; ++i) {
        repeat();
        EXPECT_TRUE(view.skimming());
        EXPECT_EQ(source.quickRequests.last(), file(i));
        EXPECT_EQ(view.shownPath(), file(i));
        EXPECT_TRUE(view.shown().quick);
    }
    EXPECT_EQ(source.quickRequests, (QStringList{file(2), file(3), file(4)}));
    EXPECT_EQ(source.requests.size(), fullRequests) << "nothing asked in full while skimming";

    send(QEvent::KeyRelease, false);
    EXPECT_FALSE(view.skimming());
    ASSERT_EQ(source.requests.size(), fullRequests + 1);
    EXPECT_EQ(source.requests.last().first, file(4));
    EXPECT_EQ(source.aheads.last(), (QStringList{file(5), file(3)}));
    EXPECT_EQ(view.shownPath(), file(4));
    EXPECT_FALSE(view.shown().preliminary);
}

TEST_F(SkimTest, QuickPicturesOfFilesPassedShowWhenTheyComeLateAndAnyOtherKeyEndsTheSkim) {
    source.immediate = false;
    send(QEvent::KeyPress, false);
    repeat();
    repeat(); // wanted: d; nothing answered yet
    EXPECT_EQ(view.wantedPath(), file(3));
    source.onReady(source.quickPictureFor(file(2), view.requestBox()));
    EXPECT_EQ(view.shownPath(), file(2)) << "a file passed, shown all the same";
    EXPECT_EQ(view.shownIndex(), 2);
    // An answer in full for a file passed is of no use.
    source.onReady(source.pictureFor(file(1), view.requestBox()));
    EXPECT_EQ(view.shownPath(), file(2));

    // A key other than the held one stops the repeat: the file on the way is asked for in full.
    const qsizetype fullRequests = source.requests.size();
    send(QEvent::KeyPress, false, Qt::Key_I);
    EXPECT_FALSE(view.skimming());
    ASSERT_EQ(source.requests.size(), fullRequests + 1);
    EXPECT_EQ(source.requests.last().first, file(3));
}

} // namespace
} // namespace quillo::fullview
