// The spin edit: what typing keeps, how the text reads as a value, stepping and the range.
#include "platform/spinedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace quillo::platform {
namespace {

// Types text key by key; QTest only knows the keys of ASCII characters, the others come as bare text.
void typeText(QWidget* widget, const QString& text) {
    // Goes one character at a time, so the widget decides on each one separately. A dropped
    // character does not stop the later ones.
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, char(ch.unicode()));
        } else {
            // The key code is unknown, so the text of the event is the sole thing the widget can
            // judge this character by.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(widget, &press);
        }
    }
}

// A window holding the spin edit (range 0..10, like the digit field) and a second field to move to.
class SpinEditTest : public testing::Test {
protected:
    // The window has to be active before the focus call, because keyboard focus takes effect in
    // the active window and the key and leaving tests depend on it. The layout hands both fields
    // to FWindow as children, so the fixture never deletes them itself.
    void SetUp() override {
        FWindow.setLayout(new QVBoxLayout);
        FSpin = new SpinEdit;
        FSpin->setRange(0, 10);
        FOther = new QLineEdit;
        FWindow.layout()->addWidget(FSpin);
        FWindow.layout()->addWidget(FOther);
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        FSpin->setFocus();
    }
    // Writes straight into the inner line edit without any key event, so it can place texts that
    // typing would not let through, such as "abc".
    void setText(const QString& text) { FSpin->findChild<QLineEdit*>()->setText(text); }

    QWidget FWindow;
    SpinEdit* FSpin = nullptr;
    QLineEdit* FOther = nullptr;
};

TEST_F(SpinEditTest, TypingKeepsOnlyNumberCharacters) {
    // Taken from the current locale, so the separator row holds where the decimal sign is a comma
    // as well as where it is a point.
    const QString sep = QLocale().decimalPoint();
    struct Row {
        const char* name;
        QString typed;
        QString kept;
    } rows[] = {
        {"digits", "0123456789", "0123456789"},
        {"signs", "+-", "+-"},
        {"decimal separator", "1" + sep + "5", "1" + sep + "5"},
        {"letters dropped", "1a2Z", "12"},
        {"blank dropped", "1 2", "12"},
        {"other punctuation dropped", "3$x*%", "3"},
        {"non-ASCII dropped", QStringLiteral("4é٣"), "4"},
    };
    // The filter looks at characters, not at the number as a whole: "+-" stays although it is no
    // number. The last row ends in an Arabic digit, which Unicode also classes as a digit, so a
    // check by Unicode class would wrongly keep it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setText(QString());
        typeText(FSpin, row.typed);
        EXPECT_EQ(FSpin->text(), row.kept);
    }
}

TEST_F(SpinEditTest, ControlCharactersStillEdit) {
    setText(QString());
    QTest::keyClicks(FSpin, "123");
    QTest::keyClick(FSpin, Qt::Key_Backspace);
    EXPECT_EQ(FSpin->text(), "12");
    QTest::keyClick(FSpin, Qt::Key_A, Qt::ControlModifier); // select all
    // The 7 replaces the selected "12". Had the shortcut been swallowed, the text would be "127".
    QTest::keyClicks(FSpin, "7");
    EXPECT_EQ(FSpin->text(), "7");
}

TEST_F(SpinEditTest, ValueReadsTheTextUnclampedOrTheMinimum) {
    // With a minimum of 3 the fallback differs from a zero that was really read: "0" gives 0 but
    // an empty text gives 3. Values outside 3..10, such as -5 and 99999, come back as they stand,
    // while 99999999999 does not fit an int and counts as no number.
    FSpin->setRange(3, 10);
    struct Row {
        const char* text;
        int value;
    } rows[] = {
        {"7", 7}, {"+7", 7},  {"-5", -5}, {"99999", 99999}, {"0", 0},   {"", 3},     {"-", 3},
        {"+", 3}, {"abc", 3}, {"1.5", 3}, {"12abc", 3},     {"$10", 3}, {"0x10", 3}, {"99999999999", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        setText(QString::fromLatin1(row.text));
        EXPECT_EQ(FSpin->Value(), row.value);
    }
}

TEST_F(SpinEditTest, SettingTheValueClampsIt) {
    struct Row {
        int set;
        const char* text;
    } rows[] = {{5, "5"}, {0, "0"}, {10, "10"}, {11, "10"}, {-3, "0"}, {INT_MIN, "0"}, {INT_MAX, "10"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        FSpin->setValue(row.set);
        EXPECT_EQ(FSpin->text(), row.text);
    }
}

TEST_F(SpinEditTest, ArrowKeysStepByOneWithinTheRange) {
    struct Row {
        const char* name;
        const char* text;
        Qt::Key key;
        const char* after;
    } rows[] = {
        {"up", "2", Qt::Key_Up, "3"},
        {"down", "2", Qt::Key_Down, "1"},
        {"up at the maximum", "10", Qt::Key_Up, "10"},
        {"down at the minimum", "0", Qt::Key_Down, "0"},
        {"up from a text that is no number", "abc", Qt::Key_Up, "1"},
        {"down from above the range", "50", Qt::Key_Down, "10"},
        {"page up does not step", "2", Qt::Key_PageUp, "2"},
    };
    // "abc" reads as the minimum 0, so one step up gives 1. "50" steps to 49 and is then clamped
    // to 10; clamping before the step would give 9. Page up would normally move a Qt spin box by
    // ten steps, but here the text stays "2".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setText(QString::fromLatin1(row.text));
        QTest::keyClick(FSpin, row.key);
        EXPECT_EQ(FSpin->text(), row.after);
    }
}

TEST_F(SpinEditTest, ArrowButtonsStepByOne) {
    // The buttons are drawn by the style and are no widgets of their own, so the click positions
    // have to be asked from the style with an option that shows both buttons.
    QStyleOptionSpinBox option;
    option.initFrom(FSpin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = FSpin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, FSpin);
    const QRect down =
        FSpin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, FSpin);
    // The centre of an empty rectangle would send the clicks to some other spot, so the test stops
    // here instead.
    ASSERT_TRUE(up.isValid() && down.isValid());

    FSpin->setValue(4);
    QTest::mouseClick(FSpin, Qt::LeftButton, {}, up.center());
    EXPECT_EQ(FSpin->text(), "5");
    // Two clicks down take 5 to 3, below the starting 4, so each of them must have counted.
    QTest::mouseClick(FSpin, Qt::LeftButton, {}, down.center());
    QTest::mouseClick(FSpin, Qt::LeftButton, {}, down.center());
    EXPECT_EQ(FSpin->text(), "3");
}

TEST_F(SpinEditTest, LeavingTheFieldBringsTheValueIntoRange) {
    struct Row {
        const char* typed;
        const char* after;
    } rows[] = {{"25", "10"}, {"-4", "0"}, {"7", "7"}, {"-", "-"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // The previous row left the focus in the other field, and without taking it back there
        // would be no leaving to test.
        FSpin->setFocus();
        setText(QString());
        QTest::keyClicks(FSpin, row.typed);
        // Losing the focus triggers the correction: 25 becomes 10 and -4 becomes 0. A lone "-" has
        // no value to clamp and stays as typed.
        FOther->setFocus();
        EXPECT_EQ(FSpin->text(), row.after);
    }
}

} // namespace
} // namespace quillo::platform
