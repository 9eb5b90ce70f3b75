// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Small pieces shared by the method pages: the text of a table box and its line breaks, text
// conversions, and the information icon.

#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>

#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaril::method_page {

// The box's text with every line break as one LF. Unlike toPlainText() it keeps non-breaking
// spaces, which may be part of a keyword or a password.
inline QString BoxText(const QPlainTextEdit& box) {
    QString text = box.document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            c = QLatin1Char('\n');
        }
    }
    return text;
}

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline QString ToQString(std::u16string_view utf16) {
    return QString(reinterpret_cast<const QChar*>(utf16.data()),
                   static_cast<qsizetype>(utf16.size()));
}

inline std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// The information icon shown at the top left of the pages.
inline QLabel* NewInfoIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    const int size = parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, parent);
    icon->setPixmap(parent->style()
                        ->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, parent)
                        .pixmap(size));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return icon;
}

// A box for a long table of lines: no wrapping, so a large table is laid out quickly.
inline QPlainTextEdit* NewTableBox(QWidget* parent, const char* object_name) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(object_name));
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setTabChangesFocus(true);
    return box;
}

// Tab moves through `widgets` in the order given.
inline void SetTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

} // namespace tessaril::method_page
