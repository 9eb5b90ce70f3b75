// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CDlgProgressMonitor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tessaril {

namespace {

// A pump handles what is pending and stops after this long even when more keeps coming, so a
// busy queue cannot starve the batch.
constexpr int kPumpMilliseconds = 25;

} // namespace

void PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpMilliseconds);
}

CDlgProgressMonitor::CDlgProgressMonitor() : QDialog(nullptr) {
    setObjectName(QStringLiteral("CDlgProgressMonitor"));
    setWindowTitle(QStringLiteral("Securing Documents"));
    setModal(false);
    // Caption and close box, no help or resize handles.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    m_heading = new QLabel(QStringLiteral("Static"), this);
    m_heading->setObjectName(QStringLiteral("Heading"));
    m_status = new QLabel(QStringLiteral("Static"), this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    // A long path must not widen the window beyond the screen.
    m_status->setMinimumWidth(420);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Progress"));
    auto* wait =
        new QLabel(QStringLiteral("Saving large files may take some time. Please wait..."), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* text = new QVBoxLayout;
    text->addWidget(m_heading);
    text->addWidget(m_status);
    text->addWidget(m_bar);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(wait, 1);
    bottom->addWidget(m_cancel);
    text->addLayout(bottom);
    auto* top = new QHBoxLayout(this);
    top->addWidget(icon);
    top->addLayout(text, 1);

    SetHeadingText(m_message);
    SetStatusText(QString());
    SetTotal(m_total);
    Update(0);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    hide();
}

void CDlgProgressMonitor::Update(int done) {
    m_heading->setText(
        QStringLiteral("Number of documents processed: %1 out of %2").arg(done).arg(m_total));
    PumpMessages();
    m_bar->setValue(done + 1);
    PumpMessages();
}

void CDlgProgressMonitor::SetHeadingText(const QString& text) {
    m_heading->setText(text);
    PumpMessages();
}

void CDlgProgressMonitor::SetStatusText(const QString& text) {
    m_status->setText(text);
    PumpMessages();
}

void CDlgProgressMonitor::SetTotal(int total) {
    m_total = total;
    m_bar->setRange(0, total);
}

QString CDlgProgressMonitor::HeadingText() const {
    return m_heading->text();
}

QString CDlgProgressMonitor::StatusText() const {
    return m_status->text();
}

void CDlgProgressMonitor::keyPressEvent(QKeyEvent* event) {
    // Esc would close the window, and a closed window means "cancel": only Cancel and the
    // close box may stop a batch.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tessaril
