// Which key press sends where, on every layout.
#include "platform/digitkeys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace quillo {
namespace {

// Builds a real QKeyEvent and converts it with keyPressOf, so the tables below also exercise that
// conversion. The two zeros are the native virtual key and native modifiers. A scanCode left at 0
// is the case of an event without a key code.
KeyPress press(int key, Qt::KeyboardModifiers modifiers, const QString& text, quint32 scanCode = 0,
               bool autoRepeat = false) {
    return keyPressOf(QKeyEvent(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text, autoRepeat));
}

// The top row by its place: X11 key codes 10 to 19, whatever the layout types there.
TEST(Keys, TopRowDigitsByPositionOnAzertyAndCzech) {
    // Both arrays run from left to right along the row, so index i belongs to key code 10 + i. The
    // character alone cannot decide: "é" is the second key on AZERTY and must give 2, but the
    // tenth on Czech and must give 10.
    const QString azerty[] = {"&", "é", "\"", "'", "(", "-", "è", "_", "ç", "à"};
    const QString czech[] = {"+", "ě", "š", "č", "ř", "ž", "ý", "á", "í", "é"};
    for (quint32 i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const int destination = int(i) + 1; // the key "0" is the tenth
        // The key value is just the typed character's code, not a digit, which leaves the key code
        // to settle the result.
        EXPECT_EQ(digitDestination(press(azerty[i].at(0).unicode(), Qt::NoModifier, azerty[i], 10 + i)),
                  destination);
        EXPECT_EQ(digitDestination(press(czech[i].at(0).unicode(), Qt::NoModifier, czech[i], 10 + i)),
                  destination);
        // Shift gives the digit itself on AZERTY.
        const QString digit = QString::number((i + 1) % 10);
        // For i = 9 the digit is (9 + 1) % 10 = 0, so Key_0 on key code 19 must still give 10.
        // Shift must not block a destination.
        EXPECT_EQ(digitDestination(press(Qt::Key_0 + int((i + 1) % 10), Qt::ShiftModifier, digit, 10 + i)),
                  destination);
        // The same keys typing letters on another row are no digits.
        EXPECT_EQ(digitDestination(press(Qt::Key_A, Qt::NoModifier, "a", 38 + i)), 0);
    }
}

// Destinations run from 1 to 10, with the digit 0 giving 10, because 0 means that the key sends
// nowhere. With NumLock off the keypad reports navigation keys, so Key_Up counts as 8 only with
// the keypad modifier; the plain arrow on key code 111 gives 0. Ctrl and Alt rule a digit out,
// Shift does not.
TEST(Keys, KeypadDigitsWithAndWithoutNumLockAndPlainDigits) {
    struct Case {
        const char* name;
        KeyPress event;
        int destination;
    };
    const Case cases[] = {
        {"keypad 3, NumLock on", press(Qt::Key_3, Qt::KeypadModifier, "3"), 3},
        {"keypad 0, NumLock on", press(Qt::Key_0, Qt::KeypadModifier, "0"), 10},
        {"keypad 1, NumLock off", press(Qt::Key_End, Qt::KeypadModifier, ""), 1},
        {"keypad 8, NumLock off", press(Qt::Key_Up, Qt::KeypadModifier, ""), 8},
        {"keypad 5, NumLock off", press(Qt::Key_Clear, Qt::KeypadModifier, ""), 5},
        {"keypad 0, NumLock off", press(Qt::Key_Insert, Qt::KeypadModifier, ""), 10},
        {"keypad 7 by its X11 code, Shift", press(Qt::Key_Home, Qt::ShiftModifier, "", 79), 7},
        {"keypad 9 by its X11 code", press(Qt::Key_9, Qt::KeypadModifier, "9", 81), 9},
        {"keypad 2 by its X11 code, NumLock off", press(Qt::Key_Down, Qt::KeypadModifier, "", 88), 2},
        {"keypad digit without key code or text", press(Qt::Key_4, Qt::KeypadModifier, ""), 4},
        {"a typed digit (no key code)", press(Qt::Key_4, Qt::NoModifier, "4"), 4},
        {"a digit key without key code or text", press(Qt::Key_0, Qt::NoModifier, ""), 10},
        {"a held digit is still a digit", press(Qt::Key_3, Qt::NoModifier, "3", 12, true), 3},
        {"a digit key Qt reports on a key code that is no digit", press(Qt::Key_5, Qt::NoModifier, "", 38),
         0},
        {"Ctrl+1", press(Qt::Key_1, Qt::ControlModifier, "1", 10), 0},
        {"Alt+keypad 2", press(Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, "2", 88), 0},
        {"a letter", press(Qt::Key_X, Qt::NoModifier, "x", 53), 0},
        {"the arrow Up", press(Qt::Key_Up, Qt::NoModifier, "", 111), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(digitDestination(c.event), c.destination);
    }
}

// Unlike digitDestination, commandDigit gives the digit itself, 0 to 9, and -1 for no digit: key
// code 19 with Ctrl is 0 here, not 10. Ctrl is required, Shift may join it, and Alt rules the key
// out.
TEST(Keys, CommandDigitsAreTheDigitKeysWithCtrl) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        KeyPress event;
        int digit;
    };
    // Text is no help with Ctrl held, as it may be empty or a control character, so the key code
    // decides: Key_Eacute on 11 gives 2, and "#" on 12 gives 3. Only the Key_Exclam case has no
    // code, and there the key itself must yield 1.
    const Case cases[] = {
        {"Ctrl+3", press(Qt::Key_3, ctrl, "\x03", 12), 3},
        {"Ctrl+0", press(Qt::Key_0, ctrl, "", 19), 0},
        {"AZERTY Ctrl+é", press(Qt::Key_Eacute, ctrl, "", 11), 2},
        {"Ctrl+Shift+3 types # on US", press(Qt::Key_NumberSign, ctrlShift, "#", 12), 3},
        {"Ctrl+Shift+1 without a key code", press(Qt::Key_Exclam, ctrlShift, ""), 1},
        {"Ctrl+keypad 5, NumLock off", press(Qt::Key_Clear, ctrl | Qt::KeypadModifier, "", 84), 5},
        {"Ctrl+keypad 7, NumLock on", press(Qt::Key_7, ctrl | Qt::KeypadModifier, "", 79), 7},
        {"a digit without Ctrl", press(Qt::Key_3, Qt::NoModifier, "3", 12), -1},
        {"Ctrl+Alt+3", press(Qt::Key_3, ctrl | Qt::AltModifier, "", 12), -1},
        {"Ctrl+End (not the keypad's)", press(Qt::Key_End, ctrl, "", 115), -1},
        {"Ctrl+X", press(Qt::Key_X, ctrl, "", 53), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandDigit(c.event), c.digit);
    }
}

TEST(KeyPressOf, TakesWhatTheEventCarries) {
    // The scan code 10 and the virtual key 38 stand side by side in the constructor and differ on
    // purpose: taking the wrong one would fail the nativeScanCode check.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_Ampersand, Qt::NoModifier, 10, 38, 0, QStringLiteral("&"),
                          true);
    const KeyPress press = keyPressOf(event);
    EXPECT_EQ(press.key, int(Qt::Key_Ampersand));
    EXPECT_EQ(press.nativeScanCode, 10u);
    EXPECT_EQ(press.text, QStringLiteral("&"));
    EXPECT_TRUE(press.autoRepeat);
}

} // namespace
} // namespace quillo
