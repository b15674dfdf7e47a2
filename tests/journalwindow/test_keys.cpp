// Which key press sends where, on every layout, and which keys move the file list.
#include "app/keys.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace quillo {
namespace {

QKeyEvent press(int key, Qt::KeyboardModifiers modifiers, const QString& text, quint32 scanCode = 0) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
}

// The top row by its place: X11 key codes 10 to 19, whatever the layout types there.
TEST(Keys, TopRowDigitsByPositionOnAzertyAndCzech) {
    const QString azerty[] = {"&", "é", "\"", "'", "(", "-", "è", "_", "ç", "à"};
    const QString czech[] = {"+", "ě", "š", "č", "ř", "ž", "ý", "á", "í", "é"};
    for (quint32 i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const int destination = int(i) + 1; // the key "0" is the tenth
        EXPECT_EQ(DestinationOfKey(press(azerty[i].at(0).unicode(), Qt::NoModifier, azerty[i], 10 + i)),
                  destination);
        EXPECT_EQ(DestinationOfKey(press(czech[i].at(0).unicode(), Qt::NoModifier, czech[i], 10 + i)),
                  destination);
        // Shift gives the digit itself on AZERTY.
        const QString digit = QString::number((i + 1) % 10);
        EXPECT_EQ(DestinationOfKey(press(Qt::Key_0 + int((i + 1) % 10), Qt::ShiftModifier, digit, 10 + i)),
                  destination);
        // The same keys typing letters on another row are no digits.
        EXPECT_EQ(DestinationOfKey(press(Qt::Key_A, Qt::NoModifier, "a", 38 + i)), 0);
    }
}

TEST(Keys, KeypadDigitsWithAndWithoutNumLockAndPlainDigits) {
    struct Case {
        const char* name;
        QKeyEvent event;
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
        {"a typed digit (no key code)", press(Qt::Key_4, Qt::NoModifier, "4"), 4},
        {"Ctrl+1", press(Qt::Key_1, Qt::ControlModifier, "1", 10), 0},
        {"Alt+keypad 2", press(Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, "2", 88), 0},
        {"a letter", press(Qt::Key_X, Qt::NoModifier, "x", 53), 0},
        {"the arrow Up", press(Qt::Key_Up, Qt::NoModifier, "", 111), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DestinationOfKey(c.event), c.destination);
    }
}

TEST(Keys, ListMovesAndCommands) {
    EXPECT_EQ(FileListKey(press(Qt::Key_Left, Qt::NoModifier, "")), Qt::Key_Up);
    EXPECT_EQ(FileListKey(press(Qt::Key_Right, Qt::NoModifier, "")), Qt::Key_Down);
    for (const Qt::Key key :
         {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End})
        EXPECT_EQ(FileListKey(press(key, Qt::NoModifier, "")), key);
    // The keypad's arrows are its digits.
    EXPECT_EQ(FileListKey(press(Qt::Key_Down, Qt::KeypadModifier, "")), Qt::Key_unknown);
    EXPECT_EQ(FileListKey(press(Qt::Key_Down, Qt::NoModifier, "", 88)), Qt::Key_unknown);
    EXPECT_EQ(FileListKey(press(Qt::Key_A, Qt::NoModifier, "a")), Qt::Key_unknown);

    EXPECT_EQ(CommandOfKey(press(Qt::Key_Z, Qt::ControlModifier, "")), CommandKey::Undo);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "")), CommandKey::Redo);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Y, Qt::ControlModifier, "")), CommandKey::Redo);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_H, Qt::ControlModifier, "")), CommandKey::History);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Delete, Qt::NoModifier, "")), CommandKey::Trash);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Z, Qt::NoModifier, "z")), CommandKey::None);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Delete, Qt::ShiftModifier, "")), CommandKey::None);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_F11, Qt::NoModifier, "")), CommandKey::FullView);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_F11, Qt::ControlModifier, "")), CommandKey::None);
}

} // namespace
} // namespace quillo
