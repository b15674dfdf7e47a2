/*
 * Tests how a filter counts and words a folder's marks, the status line shown after a mark, and
 * the scan that reads many pictures at once. The filter and status tests work on Marks built in
 * memory. The scan tests write pictures and sidecars into a Sandbox, run scanMarks, and collect
 * the results with allMarks, comparing them with readMarks on single files.
 */
#include "marks/filter.h"
#include "marks/markfiles.h"
#include "marks/scan.h"
#include "tests/marks/fixtures.h"
#include "tests/support/sandbox.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace quillo::test {
namespace {

using quillo::marks::Filter;
using quillo::marks::Marks;
using namespace quillo::test::marks;

// Marks as the tests write them: a rating and a label.
Marks marked(int rating, const char* label) {
    // Only the rating and label are set; other members, such as from, keep their defaults. A
    // rating of -1 means rejected and 0 unrated.
    Marks marks;
    marks.rating = rating;
    marks.label = QString::fromUtf8(label);
    return marks;
}

// A folder's marks: 2 rejected, 3 unrated (one Red), one each of 1..5 stars (3 Blue, 5 Red).
QList<Marks> folder() {
    return {marked(-1, ""), marked(-1, "Red"), marked(0, ""),     marked(0, ""), marked(0, "Red"),
            marked(1, ""),  marked(2, ""),     marked(3, "Blue"), marked(4, ""), marked(5, "Red")};
}

TEST(Filter, CountsAndWordingOfEachFilter) {
    struct Case {
        Filter filter;
        int shown;
        const char* text;
    } const cases[] = {
        {Filter(), 10, "10 of 10 shown"},
        {Filter::atLeast(1), 5, "5 of 10 shown, \u26053+"},
        {Filter::atLeast(3), 3, "3 of 10 shown, \u26053+"},
        {Filter::atLeast(5), 1, "1 of 10 shown, \u26055+"},
        {Filter::unrated(), 3, "3 of 10 shown, unrated"},
        {Filter::rejected(), 2, "2 of 10 shown, rejected"},
        {Filter::notRejected(), 8, "8 of 10 shown, not rejected"},
        {Filter::label("Red"), 3, "3 of 10 shown, Red"},
        {Filter::label("blue"), 1, "1 of 10 shown, Blue"},
        {Filter::label("Green"), 0, "0 of 10 shown, Green"},
    };
    for (const Case& c : cases) {
        const QList<Marks> marks = folder();
        const auto shown =
            std::count_if(marks.begin(), marks.end(), [&](const Marks& m) { return c.filter.matches(m); });
        EXPECT_EQ(shown, c.shown) << c.text;
        // A "3+" in the expected text is replaced by the filter's own star count, so the row for
        // atLeast(1) is compared with "1+". Rows without "3+" are compared as written.
        EXPECT_EQ(c.filter.countText(shown, marks.size()),
                  QString::fromUtf8(c.text).replace("3+", QString::number(c.filter.stars()) + "+"));
    }
}

TEST(Filter, StatusLineAfterAMark) {
    struct Case {
        Marks marks;
        const char* text;
    } const cases[] = {
        {marked(3, ""), "IMG_0042.JPG: \u2605\u2605\u2605"},
        {marked(3, "Red"), "IMG_0042.JPG: \u2605\u2605\u2605 \u00B7 Red"},
        {marked(5, ""), "IMG_0042.JPG: \u2605\u2605\u2605\u2605\u2605"},
        {marked(0, ""), "IMG_0042.JPG: no stars"},
        {marked(0, "Blue"), "IMG_0042.JPG: no stars \u00B7 Blue"},
        {marked(-1, ""), "IMG_0042.JPG: rejected"},
        {marked(-1, "Green"), "IMG_0042.JPG: rejected \u00B7 Green"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quillo::marks::markStatus("IMG_0042.JPG", c.marks), QString::fromUtf8(c.text));
}

TEST(FolderScan, EveryPictureGetsWhatReadingItAloneGives) {
    Sandbox box;
    QStringList pictures;
    const QByteArray jpeg = jpegWith();
    // The remainder of i by 7 picks the case: 0 to 4 get a sidecar rated -1 to 3, 5 gets no marks,
    // and 6 carries a rating of 2 inside the JPEG.
    for (int i = 0; i < 700; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        pictures << box.file(name, i % 7 == 6 ? jpegWith(wrappedPacket(plainSidecar({{"xmp:Rating", "2"}})))
                                              : jpeg);
        if (i % 7 < 5)
            box.file(name + ".xmp",
                     plainSidecar({{"xmp:Rating", QByteArray::number(i % 7 - 1)}, {"xmp:Label", "Red"}}));
    }
    pictures << box.file("raw/IMG_0001.CR2", "raw") << box.file("raw/IMG_0001.JPG", jpeg);
    // One sidecar named without an extension serves both the CR2 and the JPG, so the JPG must come
    // out Green as well.
    box.file("raw/IMG_0001.xmp", lightroomSidecar(4, "Green"));

    const quillo::marks::MarksByPath all = quillo::marks::allMarks(quillo::marks::scanMarks(pictures));
    ASSERT_EQ(all.size(), pictures.size());
    // Listed after the files are written, so that readMarks is given the sidecars' names too.
    const auto top = quillo::marks::FolderNames::list(box.path() + "/");
    const auto raw = quillo::marks::FolderNames::list(box.at("raw/"));
    for (const QString& picture : pictures) {
        const Marks alone = quillo::marks::readMarks(picture, picture.contains("/raw/") ? raw : top);
        const Marks scanned = all.value(picture);
        EXPECT_TRUE(scanned.sameMarksAs(alone)) << picture.toStdString();
        EXPECT_EQ(scanned.from, alone.from) << picture.toStdString();
    }
    // Fixed values are needed besides the comparison, which would also hold if both ways of
    // reading found nothing.
    EXPECT_EQ(all.value(box.at("IMG_0006.JPG")).rating, 2);
    EXPECT_EQ(all.value(box.at("IMG_0000.JPG")).rating, -1);
    EXPECT_EQ(all.value(box.at("raw/IMG_0001.JPG")).label, "Green");
}

TEST(FolderScan, CancelledScanStopsAndFinishes) {
    Sandbox box;
    QStringList pictures;
    for (int i = 0; i < 3000; ++i)
        pictures << box.file(QStringLiteral("p%1.png").arg(i), "png");
    // One thread and 3000 files keep the scan from finishing before cancel is called. The pool is
    // declared after the sandbox and so destroyed first, waiting for its work while the files
    // still exist.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QFuture<quillo::marks::MarksByPath> scan = quillo::marks::scanMarks(pictures, &pool);
    scan.cancel();
    scan.waitForFinished();
    EXPECT_TRUE(scan.isCanceled());
    EXPECT_TRUE(scan.isFinished());
    // A cancelled scan may still hold some results, so the test asks only for fewer than all 3000.
    EXPECT_LT(quillo::marks::allMarks(scan).size(), pictures.size());
}

} // namespace
} // namespace quillo::test
