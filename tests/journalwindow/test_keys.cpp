// Which keys move the file list, and the main window's command keys.
#include "app/keys.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace quillo {
namespace {

// Feeds hand-built key presses to FileListKey and CommandOfKey and checks which key or command
// comes back. Each press carries a key, modifiers, text and a native scan code that defaults to 0,
// and its other native fields stay 0. Presses that mean nothing to a function come back as
// Qt::Key_unknown or CommandKey::None.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers, const QString& text, quint32 scanCode = 0) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
}

TEST(Keys, ListMovesAndCommands) {
    EXPECT_EQ(FileListKey(press(Qt::Key_Left, Qt::NoModifier, "")), Qt::Key_Up);
    EXPECT_EQ(FileListKey(press(Qt::Key_Right, Qt::NoModifier, "")), Qt::Key_Down);
    for (const Qt::Key key :
         {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End})
        EXPECT_EQ(FileListKey(press(key, Qt::NoModifier, "")), key);
    // The keypad's arrows are its digits.
    EXPECT_EQ(FileListKey(press(Qt::Key_Down, Qt::KeypadModifier, "")), Qt::Key_unknown);
    // Key and modifiers equal those of the loop's Key_Down, which is accepted with scan code 0.
    // Only the scan code differs, so FileListKey has to look at it too.
    EXPECT_EQ(FileListKey(press(Qt::Key_Down, Qt::NoModifier, "", 88)), Qt::Key_unknown);
    EXPECT_EQ(FileListKey(press(Qt::Key_A, Qt::NoModifier, "a")), Qt::Key_unknown);

    EXPECT_EQ(CommandOfKey(press(Qt::Key_Z, Qt::ControlModifier, "")), CommandKey::Undo);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "")), CommandKey::Redo);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Y, Qt::ControlModifier, "")), CommandKey::Redo);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_H, Qt::ControlModifier, "")), CommandKey::History);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Delete, Qt::NoModifier, "")), CommandKey::Trash);
    // Modifiers must match: Ctrl+Z undoes but a bare Z does nothing, and Delete works only without
    // Shift.
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Z, Qt::NoModifier, "z")), CommandKey::None);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_Delete, Qt::ShiftModifier, "")), CommandKey::None);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_F11, Qt::NoModifier, "")), CommandKey::FullView);
    EXPECT_EQ(CommandOfKey(press(Qt::Key_F11, Qt::ControlModifier, "")), CommandKey::None);
}

} // namespace
} // namespace quillo
