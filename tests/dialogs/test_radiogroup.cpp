// The radio group: choosing by index, out-of-range choices, clicks and the column layout.
#include "platform/radiogroup.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

namespace quillo::platform {
namespace {

class RadioGroupTest : public testing::Test {
protected:
    void SetUp() override {
        // The font and its pixel size are fixed, because the width that the item texts need is
        // checked in the layout test. The size of the group matches rgAction in the dialog.
        QFont font(QStringLiteral("Liberation Sans")); // the program's font
        font.setPixelSize(11);
        FGroup.setFont(font);
        FGroup.setGeometry(0, 0, 185, 49);
        FGroup.setColumns(2);
        FGroup.setItems({"Move the file", "Copy the file"});
        FGroup.show();
    }
    RadioGroup FGroup{"When I click the button"};
};

// An index past the end becomes the last item and one below -1 becomes -1: 5 gives 1, and -2 gives
// -1. INT_MIN and INT_MAX check that the limits hold at the ends of the int range.
TEST_F(RadioGroupTest, SettingAnIndexKeepsItInRange) {
    struct Row {
        int set;
        int read;
    } rows[] = {{0, 0}, {1, 1}, {2, 1}, {5, 1}, {-1, -1}, {-2, -1}, {INT_MIN, -1}, {INT_MAX, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        FGroup.setItemIndex(row.set == -1 ? 0 : -1); // start from the other state
        FGroup.setItemIndex(row.set);
        EXPECT_EQ(FGroup.ItemIndex(), row.read);
        EXPECT_EQ(FGroup.button(0)->isChecked(), row.read == 0);
        EXPECT_EQ(FGroup.button(1)->isChecked(), row.read == 1);
    }
}

TEST_F(RadioGroupTest, ClickingChoosesAndStaysExclusiveAfterClearing) {
    // With nothing chosen, the two clicks show that choosing one button still releases the other.
    FGroup.setItemIndex(-1);
    QTest::mouseClick(FGroup.button(1), Qt::LeftButton);
    EXPECT_EQ(FGroup.ItemIndex(), 1);
    QTest::mouseClick(FGroup.button(0), Qt::LeftButton);
    EXPECT_EQ(FGroup.ItemIndex(), 0);
    EXPECT_FALSE(FGroup.button(1)->isChecked());
}

TEST_F(RadioGroupTest, TwoColumnsSideBySideWithinTheFrame) {
    const QRect first = FGroup.button(0)->geometry();
    const QRect second = FGroup.button(1)->geometry();
    EXPECT_EQ(first.top(), second.top());
    EXPECT_LE(first.right(), second.left());
    EXPECT_TRUE(FGroup.rect().contains(first) && FGroup.rect().contains(second));
    // The size hint is the width needed for the whole text, so a narrower button would cut it.
    EXPECT_GE(first.width(), FGroup.button(0)->sizeHint().width()) << "the item text is cut";
}

TEST_F(RadioGroupTest, EmptyGroupChoosesNothing) {
    RadioGroup empty{"none"};
    // With no items the last index is -1, so asking for 0 ends at "nothing chosen".
    empty.setItemIndex(0);
    EXPECT_EQ(empty.ItemIndex(), -1);
}

} // namespace
} // namespace quillo::platform
