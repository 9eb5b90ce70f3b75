// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CUpDownEdit.h"

#include <QAccessible>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace tessaril {

namespace {
// Nine digits always fit into an int.
constexpr int kMaxDigits = 9;
} // namespace

CUpDownEdit::CUpDownEdit(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), m_minimum(minimum), m_maximum(maximum) {
    // The length cap matches the validator's nine digits, so text().toInt in Value never
    // overflows.
    lineEdit()->setMaxLength(kMaxDigits);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAccelerated(false);
    // A screen reader hears of every new number, typed or stepped.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        QAccessibleValueChangeEvent event(this, ValueProperty());
        QAccessible::updateAccessibility(&event);
    });
}

// An empty field gives an invalid QVariant, which the accessibility event sends as its value.
QVariant CUpDownEdit::ValueProperty() const {
    const auto value = Value();
    return value ? QVariant(*value) : QVariant();
}

void CUpDownEdit::SetValueProperty(const QVariant& value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok) {
        // A number outside the range is clamped, e.g. 500 with range 1 to 64 shows 64; a variant
        // that is not a number leaves the field as it is.
        SetValue(std::clamp(number, m_minimum, m_maximum));
    }
}

std::optional<int> CUpDownEdit::Value() const {
    bool ok = false;
    const int value = text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void CUpDownEdit::SetValue(int value) {
    lineEdit()->setText(QString::number(value));
}

void CUpDownEdit::stepBy(int steps) {
    // An empty field starts at the bottom of the range.
    const auto current = Value();
    // Adding in long long keeps a typed 999999999 plus steps from overflowing int before the clamp
    // brings it back into range.
    const long long next = current ? static_cast<long long>(*current) + steps : m_minimum;
    SetValue(static_cast<int>(std::clamp<long long>(next, m_minimum, m_maximum)));
    selectAll();
}

QValidator::State CUpDownEdit::validate(QString& input, int&) const {
    // Only zero to nine digits pass, so an empty field is Acceptable and anything else is Invalid;
    // no Intermediate is ever returned.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{0,9}$"));
    return digits.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

QSize CUpDownEdit::sizeHint() const {
    // Room for "64" and a little more, like a small number field.
    QSize hint = QAbstractSpinBox::sizeHint();
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    // The hint never shrinks below the base class's width.
    hint.setWidth(std::max(hint.width(), digits + 40));
    return hint;
}

QAbstractSpinBox::StepEnabled CUpDownEdit::stepEnabled() const {
    if (isReadOnly() || !isEnabled()) {
        return StepNone;
    }
    const auto value = Value();
    StepEnabled enabled = StepNone;
    // An empty field enables both arrows; either one then shows the minimum.
    if (!value || *value < m_maximum) {
        enabled |= StepUpEnabled;
    }
    if (!value || *value > m_minimum) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

} // namespace tessaril
