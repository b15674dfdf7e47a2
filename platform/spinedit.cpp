/*
 * A spin box whose text is its only store: Value() parses it on every call and setValue() writes
 * it back within the range. Typed keys are filtered one by one, but the text may be out of range
 * or unreadable while it is being edited. Leaving the field brings an out-of-range number back to
 * the nearest limit.
 */
#include "platform/spinedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace quillo::platform {

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    lineEdit()->setText(QStringLiteral("0"));
}

int SpinEdit::Value() const {
    bool ok = false;
    const int value = text().toInt(&ok, 10);
    // Text that is empty, not a whole number or too big for an int reads as the minimum.
    return ok ? value : FMinValue;
}

void SpinEdit::setValue(int value) {
    const QString newText = QString::number(clamped(value));
    if (lineEdit()->text() != newText)
        lineEdit()->setText(newText);
}

void SpinEdit::setRange(int minValue, int maxValue) {
    FMinValue = minValue;
    // A maximum below the minimum is raised to it, since std::clamp needs ordered limits: (10, 3)
    // becomes 10 to 10. The text is not touched here.
    FMaxValue = std::max(minValue, maxValue);
}

bool SpinEdit::IsValidChar(QChar ch) {
    if (ch == QLatin1Char('\r'))
        return false;
    // Control characters such as Backspace pass, being editing keys rather than text.
    if (ch.unicode() < 0x20)
        return true;
    if ((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('+') ||
        ch == QLatin1Char('-'))
        return true;
    return QLocale().decimalPoint() == QString(ch);
}

void SpinEdit::stepBy(int steps) {
    // Step from what the text says now, in 64 bits so that a step never wraps around.
    const qint64 next = qint64(Value()) + steps;
    // This first clamp only makes the cast to int valid; setValue() then applies the field's own
    // range.
    setValue(int(std::clamp<qint64>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    selectAll();
}

QValidator::State SpinEdit::validate(QString&, int&) const {
    // Accepts everything so that half-typed text such as "-" is not blocked by the base class.
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    // Both arrows stay enabled at the limits, where a step is simply clamped.
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the arrows step; paging is left to the window.
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is never typed into the field: it goes on to the dialog's default button.
        QAbstractSpinBox::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    const bool printable =
        !typed.isEmpty() && typed.front().unicode() >= 0x20 && typed.front().unicode() != 0x7f;
    // Key combinations such as Ctrl+C may carry text too, and must reach the base class as
    // shortcuts.
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (!std::all_of(typed.begin(), typed.end(), IsValidChar)) {
            QApplication::beep();
            // Accepted so that the refused key does not travel on to the parent widget.
            event->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    const int value = Value();
    // Unreadable text counts as the minimum, which is in range, so it is left as typed.
    if (clamped(value) != value)
        setValue(value);
}

int SpinEdit::clamped(int value) const {
    return std::clamp(value, FMinValue, FMaxValue);
}

} // namespace quillo::platform
