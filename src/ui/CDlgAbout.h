// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The modal "About Tessaril Plug-in" dialog: what the plug-in does, the program it runs in and
// the version line of this build.

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;

namespace tessaril {

class CDlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit CDlgAbout(QWidget* parent = nullptr);

    // The version line shown ("Version 1.0, Build date: Dec 13 2026, 64-bit").
    QString VersionLine() const;

private:
    QGroupBox* m_group;
    QLabel* m_version;
};

// The line that names the program the plug-in runs in.
inline constexpr const char* kAboutHostLine = "Tessaril Plug-in for the Tessaril desktop program";

} // namespace tessaril
