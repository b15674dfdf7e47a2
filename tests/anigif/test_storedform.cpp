// The stored form: what it holds, the round trip, and forms that cannot be written or read.
#include "tests/anigif/testframes.h"
#include "tests/support/sandbox.h"

#include "anigif/storedform.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quillo::test {
namespace {

using anigif::ReadStoredForm;
using anigif::TAniGif;
using anigif::WriteStoredForm;

// The first delay, 20, is the interval the round trip expects once the copy plays.
const QByteArray kTwoFrames = gifOf(4, 2, {{{"RRRR", "RRRR"}, 20}, {{"BB..", "BB.."}, 30}});

// Builds one record: a length byte, the name, a kind letter and the value, with nothing between
// them. A true Loop is 04 4C 6F 6F 70 42 01. The name's length has to fit in one byte.
QByteArray record(const char* name, char kind, const QByteArray& value) {
    return QByteArray(1, char(qstrlen(name))) + name + kind + value;
}
// The value is a single byte, 0 or 1; a 2 is refused in the damaged forms below.
QByteArray boolean(const char* name, bool v) {
    return record(name, 'B', QByteArray(1, char(v)));
}
// Least significant byte first: 70000 is 0x11170 and becomes 70 11 01 00.
QByteArray le32(quint32 n) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((n >> (8 * i)) & 0xFF));
    return b;
}

TEST(AniGifStoredForm, ANewControlStoresOnlyTheAlwaysStoredProperties) {
    TAniGif gif;
    EXPECT_EQ(gif.Step(), 0);
    EXPECT_TRUE(gif.Visible());
    EXPECT_FALSE(gif.OnLoop);
    EXPECT_TRUE(gif.frames().empty());
    EXPECT_EQ(gif.globalPalette(), nullptr);
    EXPECT_EQ(gif.timerInterval(), 0);
    // The comparison is byte for byte, so the order of the records counts too. The closing zero
    // stands where the next name's length would be and ends the list. The empty FileName, the true
    // Visible and the missing GIF data leave no record.
    const QByteArray expected = "QAG1" + boolean("AutoSize", false) + boolean("Loop", false) +
                                boolean("Transparent", false) + record("DefaultDelay", 'I', le32(10)) +
                                boolean("Play", false) + QByteArray(1, '\0');
    EXPECT_EQ(WriteStoredForm(gif), expected);
}

TEST(AniGifStoredForm, GifStreamIsTheLengthThenTheData) {
    Sandbox box;
    TAniGif gif;
    gif.LoadFromFile(box.file("two.gif", kTwoFrames));
    const QByteArray value = gif.WriteGifData();
    ASSERT_EQ(value.size(), kTwoFrames.size() + 2);
    // The two bytes are the data's length, low byte first. The casts matter where char is signed:
    // a byte above 127 would turn negative and spoil the other bits.
    EXPECT_EQ(quint8(value[0]) | (quint8(value[1]) << 8), kTwoFrames.size());
    EXPECT_EQ(value.mid(2), kTwoFrames);
    // Two lengths are nested here: the outer 32-bit one counts the value, which is the inner
    // two-byte length plus the data, so for n bytes of GIF it says n + 2.
    EXPECT_TRUE(WriteStoredForm(gif).contains(record("GIFStream", 'D', le32(value.size()) + value)));
}

// A form with both the data and a file name shows the stored data and never reads the file.
TEST(AniGifStoredForm, RoundTripKeepsPropertiesDataAndFrames) {
    Sandbox box;
    const QString name = box.file("two.gif", kTwoFrames);
    // The parent is declared before its child, here and for the copy, so the child is destroyed
    // first and leaves the parent's list. In the other order the parent would delete a control
    // that something else owns.
    QWidget parent;
    TAniGif original(&parent);
    original.LoadFromFile(name);
    original.SetAutoSize(true);
    original.SetLoop(true);
    original.SetTransparent(true);
    // More than 16 bits hold, to show that the form keeps the whole number although the timer
    // counts by the low 16 bits.
    original.SetDefaultDelay(70000);
    original.SetPlay(true);
    original.SetVisible(false);
    original.OnLoop = [](TAniGif*) {};
    const QByteArray form = WriteStoredForm(original);
    // With the file gone, the copy can get its data and frames from nowhere but the form.
    ASSERT_TRUE(QFile::remove(name));

    QWidget otherParent;
    Player copy;
    copy.gif->setParent(&otherParent);
    ReadStoredForm(*copy.gif, form);
    EXPECT_FALSE(copy.gif->Loading());
    EXPECT_EQ(copy.gif->FileName(), name);
    EXPECT_TRUE(copy.gif->AutoSize());
    EXPECT_TRUE(copy.gif->Loop());
    EXPECT_TRUE(copy.gif->Transparent());
    EXPECT_EQ(copy.gif->DefaultDelay(), 70000);
    EXPECT_TRUE(copy.gif->Play());
    EXPECT_FALSE(copy.gif->Visible());
    EXPECT_FALSE(copy.gif->OnLoop); // a function cannot be stored
    EXPECT_EQ(copy.gif->gifData(), kTwoFrames);
    ASSERT_EQ(copy.gif->frames().size(), 2u);
    // Frame 0 has no transparent letters, so this flag comes from the stored Transparent: the
    // frames the copy ends up with were decoded with it set.
    EXPECT_TRUE(copy.gif->frames()[0]->FIsTransparent);
    // The stored AutoSize gives the copy the GIF's 4 x 2 screen.
    EXPECT_EQ(copy.gif->size(), QSize(4, 2));
    // Play was stored true: the timer starts once the frames are made.
    EXPECT_EQ(copy.gif->Step(), 0);
    // The delay of frame 0, taken from the decoded data.
    EXPECT_EQ(copy.gif->timerInterval(), 20);
    EXPECT_TRUE(copy.timer->IsActive());
}

TEST(AniGifStoredForm, AFormWithoutDataLoadsItsFileOnceLoaded) {
    Sandbox box;
    const QString name = box.file("two.gif", kTwoFrames);
    // One record is enough; properties left out are no error. The text's length counts UTF-8
    // bytes, not characters, which differ when the path is not plain ASCII.
    const QByteArray form =
        "QAG1" + record("FileName", 'S', le32(name.toUtf8().size()) + name.toUtf8()) + QByteArray(1, '\0');
    TAniGif gif;
    ReadStoredForm(gif, form);
    EXPECT_EQ(gif.FileName(), name);
    EXPECT_EQ(gif.gifData(), kTwoFrames);
    EXPECT_EQ(gif.frames().size(), 2u);
}

// The two-byte length inside GIFStream reaches 65535, so data of that size still makes the round
// trip. 65536 would wrap to 0, so it and 70000 are refused when the form is written, not when it
// is read.
TEST(AniGifStoredForm, DataOfFullSixteenBitsAndMoreIsRefused) {
    Sandbox box;
    for (int size : {65535, 65536, 70000}) {
        SCOPED_TRACE(size);
        QByteArray data = gifOf(1, 1, {});
        // Zero bytes behind a complete GIF without images bring it to the exact size. The load
        // accepts them and gifData keeps them.
        data.append(QByteArray(size - data.size(), '\0'));
        TAniGif gif;
        gif.LoadFromFile(box.file("big.gif", data));
        if (size <= 65535) {
            TAniGif copy;
            ReadStoredForm(copy, WriteStoredForm(gif));
            EXPECT_EQ(copy.gifData(), data);
        } else {
            EXPECT_THROW(WriteStoredForm(gif), anigif::EStoredForm);
        }
    }
}

TEST(AniGifStoredForm, ADamagedFormChangesNothing) {
    // Loop is set true ahead of the damage in most rows, so a reader that applied records as it
    // went would leave it true and fail the check below.
    const QByteArray good = "QAG1" + boolean("Loop", true) + QByteArray(1, '\0');
    struct Row {
        const char* name;
        QByteArray form;
    };
    // The good form is 12 bytes. Cut by 3, it ends right after the name Loop, without kind or
    // value; cut by 1, it lacks just the closing zero. In the last row the outer length of 5 is
    // right, but the inner one says 9 where 3 bytes follow.
    const Row rows[] = {
        {"empty", ""},
        {"another format", "XXXX" + boolean("Loop", true) + QByteArray(1, '\0')},
        {"cut inside a record", good.left(good.size() - 3)},
        {"no end", good.left(good.size() - 1)},
        {"bytes after the end", good + "x"},
        {"an unknown property",
         "QAG1" + boolean("Loop", true) + boolean("Colour", true) + QByteArray(1, '\0')},
        {"a property of the wrong kind", "QAG1" + record("Loop", 'I', le32(1)) + QByteArray(1, '\0')},
        {"a boolean that is neither", "QAG1" + record("Loop", 'B', "\x02") + QByteArray(1, '\0')},
        {"a GIFStream longer than its bytes",
         "QAG1" + boolean("Loop", true) + record("GIFStream", 'D', le32(5) + QByteArray("\x09\x00GIF", 5)) +
             QByteArray(1, '\0')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TAniGif gif;
        EXPECT_THROW(ReadStoredForm(gif, row.form), anigif::EStoredForm);
        EXPECT_FALSE(gif.Loop());
        // The loading state has to end on the failing path too, not just after a good read.
        EXPECT_FALSE(gif.Loading());
        EXPECT_TRUE(gif.gifData().isEmpty());
    }
}

} // namespace
} // namespace quillo::test
