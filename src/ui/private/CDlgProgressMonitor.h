// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Securing Documents" window shown while a batch runs: a heading with the count, the
// document being worked on, a bar and Cancel. Cancel and the close box hide it, which is how a
// batch learns that the user wants to stop; the Esc key does not.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaril {

class CDlgProgressMonitor : public QDialog {
    Q_OBJECT
public:
    // Made hidden and without a parent window.
    CDlgProgressMonitor();

    // "Number of documents processed: %d out of %d" with `done` and the stored total into the
    // heading, and the bar to `done` + 1; pumps pending events after each.
    void Update(int done);
    void SetHeadingText(const QString& text);
    void SetStatusText(const QString& text);
    // Stores the total and makes the bar's range 0 to `total`.
    void SetTotal(int total);

    QString HeadingText() const;
    QString StatusText() const;
    int Total() const { return m_total; }
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_message = QStringLiteral("Processing...");
    int m_total = 100;
    QLabel* m_heading;
    QLabel* m_status;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
};

// Handles the pending events of the calling thread, for at most a short while, so that the
// program repaints and takes clicks while a batch works on its thread.
void PumpMessages();

} // namespace tessaril
