// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A number field with up and down arrows: any number of digits may be typed (also outside the
// arrows' range, and nothing at all), while the arrows, the arrow keys and the wheel step the
// number and keep it within the range. Unlike QSpinBox it never changes what was typed, so a
// page can store a typed 3 as it is and tell an empty field apart.

#include <QAbstractSpinBox>
#include <QVariant>

#include <optional>

namespace tessaril {

class CUpDownEdit : public QAbstractSpinBox {
    Q_OBJECT
    // What screen readers read and set: the number (nothing while the field is empty), and the
    // arrows' range and step.
    Q_PROPERTY(QVariant value READ ValueProperty WRITE SetValueProperty)
    Q_PROPERTY(int minimum READ Minimum CONSTANT)
    Q_PROPERTY(int maximum READ Maximum CONSTANT)
    Q_PROPERTY(int stepSize READ StepSize CONSTANT)
public:
    // `minimum` and `maximum` bound the arrows only.
    CUpDownEdit(int minimum, int maximum, QWidget* parent = nullptr);

    // The typed number; nothing when the field is empty.
    std::optional<int> Value() const;
    // Shows `value` (without thousands separators).
    void SetValue(int value);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    static int StepSize() { return 1; }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QSize sizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    QVariant ValueProperty() const;
    void SetValueProperty(const QVariant& value);

    int m_minimum;
    int m_maximum;
};

} // namespace tessaril
