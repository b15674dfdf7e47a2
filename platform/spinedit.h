#pragma once

#include <QAbstractSpinBox>

namespace quillo::platform {

// An integer field with up/down arrows whose text is the user's own: typing keeps only digits,
// signs, the decimal separator and control characters, and nothing is validated while typing.
// Value() reads the text as an integer (the minimum when it is not one) without clamping it;
// setValue() and leaving the field bring the value into minValue()..maxValue().
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    int Value() const;
    void setValue(int value);

    int minValue() const { return FMinValue; }
    int maxValue() const { return FMaxValue; }
    // The current text is left alone; the next setValue() or leaving the field applies the range.
    void setRange(int minValue, int maxValue);

    // Whether a typed character is kept (digits, "+", "-", the locale's decimal separator, and
    // control characters other than Enter).
    static bool IsValidChar(QChar ch);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int clamped(int value) const;

    int FMinValue = 0;
    int FMaxValue = 100;
};

} // namespace quillo::platform
