/*
 * Checks, row by row, which command a key press stands for in the full view. Each row pairs a
 * KeyPress with the KeyCommand expected from commandFor(), which is called directly, so no window
 * or event is involved. GoogleTest turns the table into one named test per row, and a new key rule
 * needs only a new row.
 */
#include "fullview/keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace quillo::fullview {
namespace {

// One row of the table. The name becomes the test's name, so it has to stay unique once
// punctuation is replaced.
struct KeyCase {
    const char* name;
    KeyPress press;
    // Filled in the order command, destination, mark, stars. Members left out keep their defaults,
    // and an empty {} means that the press does nothing.
    KeyCommand expected;
};

// A scan code of 0 stands for a platform that gives no X11 key code, where the digit must come
// from the key itself. The string stays empty in all rows, so no row depends on typed text.
KeyPress key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 scan = 0, bool repeat = false) {
    return {k, mods, scan, QString(), repeat};
}

constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
// Shift is what separates the star filter from a mark: Ctrl with code 12 gives three stars,
// Ctrl+Shift with the same code filters for at least three.
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Used with 0 to 5 only. Ctrl with 6 and above gives a colour label, which those rows spell out
// instead.
MarkRequest stars(int count) {
    return MarkRequest::ofDigit(count);
}

// With a key code, the physical key decides and the Qt key may be anything the layout types: code
// 10 is destination 1 whether it arrives as 1, & or +. Code 19, the 0 key, sends to destination
// 10, but as a mark it means no stars. Keypad presses without NumLock arrive as Home or Down and
// must still be digits, told from the real navigation keys by the keypad modifier. Auto-repeat is
// let through for moving between files, while a held digit, mark, undo or Delete yields nothing,
// since repeating those would change further files.
const KeyCase kKeys[] = {
    {"Right", key(Qt::Key_Right), {Command::Next}},
    {"Down", key(Qt::Key_Down), {Command::Next}},
    {"PageDown", key(Qt::Key_PageDown), {Command::Next}},
    {"Space", key(Qt::Key_Space), {Command::Next}},
    {"Left", key(Qt::Key_Left), {Command::Previous}},
    {"Up", key(Qt::Key_Up), {Command::Previous}},
    {"PageUp", key(Qt::Key_PageUp), {Command::Previous}},
    {"Backspace", key(Qt::Key_Backspace), {Command::Previous}},
    {"Home", key(Qt::Key_Home), {Command::First}},
    {"End", key(Qt::Key_End), {Command::Last}},
    {"held Right still moves", key(Qt::Key_Right, Qt::NoModifier, 114, true), {Command::Next}},
    {"held Left still moves", key(Qt::Key_Left, Qt::NoModifier, 113, true), {Command::Previous}},
    // Digits by the top row's physical keys, whatever the layout types there.
    {"US 1", key(Qt::Key_1, Qt::NoModifier, 10), {Command::Send, 1}},
    {"US 0 is ten", key(Qt::Key_0, Qt::NoModifier, 19), {Command::Send, 10}},
    {"AZERTY & is 1", key(Qt::Key_Ampersand, Qt::NoModifier, 10), {Command::Send, 1}},
    {"AZERTY é is 2", key(Qt::Key_Eacute, Qt::NoModifier, 11), {Command::Send, 2}},
    {"AZERTY shifted 3", key(Qt::Key_3, Qt::ShiftModifier, 12), {Command::Send, 3}},
    {"AZERTY à is ten", key(Qt::Key_Agrave, Qt::NoModifier, 19), {Command::Send, 10}},
    {"Czech + is 1", key(Qt::Key_Plus, Qt::NoModifier, 10), {Command::Send, 1}},
    {"Czech ý is 7", key(Qt::Key_Yacute, Qt::NoModifier, 16), {Command::Send, 7}},
    {"US shifted ! is 1", key(Qt::Key_Exclam, Qt::ShiftModifier, 10), {Command::Send, 1}},
    // The keypad, NumLock on and off.
    {"keypad 7", key(Qt::Key_7, kKeypad, 79), {Command::Send, 7}},
    {"keypad 7 without NumLock", key(Qt::Key_Home, kKeypad, 79), {Command::Send, 7}},
    {"keypad 2 without NumLock", key(Qt::Key_Down, kKeypad, 88), {Command::Send, 2}},
    {"keypad 0 without NumLock", key(Qt::Key_Insert, kKeypad, 90), {Command::Send, 10}},
    {"keypad 5 shifted", key(Qt::Key_5, kKeypad | Qt::ShiftModifier, 84), {Command::Send, 5}},
    {"keypad digit without scan code", key(Qt::Key_4, kKeypad), {Command::Send, 4}},
    // Platforms that give no X11 key code.
    {"plain 5", key(Qt::Key_5), {Command::Send, 5}},
    {"plain 0 is ten", key(Qt::Key_0), {Command::Send, 10}},
    // One send per press.
    {"held digit never sends", key(Qt::Key_3, Qt::NoModifier, 12, true), {}},
    {"held keypad digit never sends", key(Qt::Key_3, kKeypad, 89, true), {}},
    {"Ctrl+1 one star, no send", key(Qt::Key_1, Qt::ControlModifier, 10), {Command::Mark, 0, stars(1)}},
    {"Alt with a digit is no send", key(Qt::Key_1, Qt::AltModifier, 10), {}},
    // The keys around the picture.
    {"Ctrl+Z undoes", key(Qt::Key_Z, Qt::ControlModifier, 52), {Command::Undo}},
    {"Ctrl+Shift+Z redoes", key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 52), {Command::Redo}},
    {"Ctrl+Y redoes", key(Qt::Key_Y, Qt::ControlModifier, 29), {Command::Redo}},
    {"held Ctrl+Z undoes once", key(Qt::Key_Z, Qt::ControlModifier, 52, true), {}},
    {"Delete", key(Qt::Key_Delete), {Command::Trash}},
    {"held Delete trashes once", key(Qt::Key_Delete, Qt::NoModifier, 119, true), {}},
    {"Tab", key(Qt::Key_Tab), {Command::NextPage}},
    {"Shift+Tab", key(Qt::Key_Backtab, Qt::ShiftModifier), {Command::PreviousPage}},
    {"Z", key(Qt::Key_Z, Qt::NoModifier, 52), {Command::ToggleZoom}},
    {"I", key(Qt::Key_I, Qt::NoModifier, 31), {Command::ToggleBand}},
    {"F11", key(Qt::Key_F11), {Command::ToggleFullScreen}},
    {"Escape", key(Qt::Key_Escape), {Command::Close}},
    {"Alt+Right is the desktop's", key(Qt::Key_Right, Qt::AltModifier), {}},
    {"a letter does nothing", key(Qt::Key_A, Qt::NoModifier, 38), {}},
    {"Ctrl+A does nothing", key(Qt::Key_A, Qt::ControlModifier, 38), {}},
    // Marks, by the digits' physical keys, once per press.
    {"Ctrl+5 five stars", key(Qt::Key_5, kCtrl, 14), {Command::Mark, 0, stars(5)}},
    {"Ctrl+0 no stars", key(Qt::Key_0, kCtrl, 19), {Command::Mark, 0, stars(0)}},
    {"AZERTY Ctrl+é two stars", key(Qt::Key_Eacute, kCtrl, 11), {Command::Mark, 0, stars(2)}},
    {"keypad Ctrl+3 with NumLock", key(Qt::Key_3, kCtrl | kKeypad, 89), {Command::Mark, 0, stars(3)}},
    {"keypad Ctrl+1 without NumLock", key(Qt::Key_End, kCtrl | kKeypad, 87), {Command::Mark, 0, stars(1)}},
    {"Ctrl+6 Red", key(Qt::Key_6, kCtrl, 15), {Command::Mark, 0, {MarkRequest::Kind::Label, 0, "Red"}}},
    {"AZERTY Ctrl+ç Blue",
     key(Qt::Key_Ccedilla, kCtrl, 18),
     {Command::Mark, 0, {MarkRequest::Kind::Label, 0, "Blue"}}},
    {"Ctrl+X rejects", key(Qt::Key_X, kCtrl, 53), {Command::Mark, 0, MarkRequest::reject()}},
    {"Ctrl+X on a Cyrillic layout", key(0x0447, kCtrl, 53), {Command::Mark, 0, MarkRequest::reject()}},
    {"held Ctrl+3 marks once", key(Qt::Key_3, kCtrl, 12, true), {}},
    {"held Ctrl+X marks once", key(Qt::Key_X, kCtrl, 53, true), {}},
    {"Alt+Ctrl+3 is no mark", key(Qt::Key_3, kCtrl | Qt::AltModifier, 12), {}},
    // The filter: Ctrl+Shift on the top row.
    {"Ctrl+Shift+3 at least three", key(Qt::Key_NumberSign, kCtrlShift, 12), {Command::Filter, 0, {}, 3}},
    {"AZERTY Ctrl+Shift+3", key(Qt::Key_3, kCtrlShift, 12), {Command::Filter, 0, {}, 3}},
    {"Ctrl+Shift+0 shows all", key(Qt::Key_ParenRight, kCtrlShift, 19), {Command::Filter, 0, {}, 0}},
    {"Ctrl+Shift+1 without a key code", key(Qt::Key_Exclam, kCtrlShift), {Command::Filter, 0, {}, 1}},
    {"Ctrl+Shift+7 is nothing", key(Qt::Key_Ampersand, kCtrlShift, 16), {}},
    {"Ctrl+Shift+X is nothing", key(Qt::Key_X, kCtrlShift, 53), {}},
};

// Adds nothing to the base: the row under test comes from GetParam().
class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, Command) {
    const KeyCase& c = GetParam();
    const KeyCommand command = commandFor(c.press);
    // The cast to int lets a failure print the command as a plain number.
    EXPECT_EQ(int(command.command), int(c.expected.command));
    // All four members are compared for each row, so a plain move that carried a stray
    // destination, mark or star count would fail too.
    EXPECT_EQ(command.destination, c.expected.destination);
    EXPECT_EQ(command.mark, c.expected.mark);
    EXPECT_EQ(command.stars, c.expected.stars);
}

INSTANTIATE_TEST_SUITE_P(FullView, KeyTable, testing::ValuesIn(kKeys),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest refuses parameter names with spaces or punctuation, so
                             // those bytes become underscores: "US 1" turns into US_1. A letter
                             // such as é takes two bytes in UTF-8 and gives two underscores. Two
                             // names that differ in punctuation alone would collide. The cast to
                             // unsigned char is needed because isalnum is undefined for negative
                             // values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
} // namespace quillo::fullview
