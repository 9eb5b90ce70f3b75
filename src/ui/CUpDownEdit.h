#pragma once
// A number field with up and down arrows: any number of digits may be typed (also outside the
// arrows' range, and nothing at all), while the arrows, the arrow keys and the wheel step the
// number and keep it within the range. Unlike QSpinBox it never changes what was typed, so a
// page can store a typed 3 as it is and tell an empty field apart.

#include <QAbstractSpinBox>

#include <optional>

namespace tessaril {

class CUpDownEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    // `minimum` and `maximum` bound the arrows only.
    CUpDownEdit(int minimum, int maximum, QWidget* parent = nullptr);

    // The typed number; nothing when the field is empty.
    std::optional<int> Value() const;
    // Shows `value` (without thousands separators).
    void SetValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QSize sizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_minimum;
    int m_maximum;
};

} // namespace tessaril
