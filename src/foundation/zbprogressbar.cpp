#include "foundation/zbprogressbar.h"

#include "foundation/dialogs.h"
#include "foundation/utils.h"
#include "foundation/zbelided.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
IUploadOutcomeReporter* g_uploadReporter = nullptr;
const QString kStatusOk = QStringLiteral("<status>ok</status>");
// How many characters of the transfer's line the window makes room for.
constexpr int kInfoCharacters = 50;
} // namespace

void ZbProgressBar::SetUploadReporter(IUploadOutcomeReporter* reporter)
{
    g_uploadReporter = reporter;
}

IUploadOutcomeReporter* ZbProgressBar::UploadReporter()
{
    return g_uploadReporter;
}

ZbProgressBar::ZbProgressBar(QWidget* owner)
    : QWidget(nullptr, Qt::WindowStaysOnTopHint)
{
    Q_UNUSED(owner);
    setObjectName(QStringLiteral("ZbProgressBarClass"));
    setWindowTitle(QCoreApplication::translate("ZbProgressBarClass", "Progress"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(336, 93);

    auto* vbox = new QVBoxLayout(this);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(6);
    vbox->setContentsMargins(11, 11, 11, 11);
    // The line names files and paths that come from the service or other users: shown as typed,
    // and elided in the middle where the window has no room, so that the file's name stays.
    m_lblInfo = new ZbElidedLabel(Qt::ElideMiddle, kInfoCharacters, this);
    m_lblInfo->setText(QCoreApplication::translate("ZbProgressBarClass", "na"));
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    vbox->addWidget(m_lblInfo);
    m_barProgress = new QProgressBar(this);
    m_barProgress->setObjectName(QStringLiteral("barProgress"));
    m_barProgress->setOrientation(Qt::Horizontal);
    m_barProgress->setRange(0, 100);
    vbox->addWidget(m_barProgress);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("hboxLayout"));
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnCancel = new QPushButton(QCoreApplication::translate("ZbProgressBarClass", "Stop"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnOpen = new QPushButton(QCoreApplication::translate("ZbProgressBarClass", "Open File"), this);
    m_btnOpen->setObjectName(QStringLiteral("btnOpen"));
    m_btnOK = new QPushButton(QCoreApplication::translate("ZbProgressBarClass", "OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnOK->setAutoDefault(true);
    row->addWidget(m_btnCancel);
    row->addWidget(m_btnOpen);
    row->addWidget(m_btnOK);
    vbox->addLayout(row);

    connect(m_btnCancel, &QPushButton::clicked, this, &ZbProgressBar::on_btnCancel_clicked);
    connect(m_btnOpen, &QPushButton::clicked, this, &ZbProgressBar::on_btnOpen_clicked);
    connect(m_btnOK, &QPushButton::clicked, this, &ZbProgressBar::on_btnOK_clicked);

    m_btnOpen->hide();
    hide();
}

ZbProgressBar::~ZbProgressBar() = default;

void ZbProgressBar::StartTransfer(const QString& text, const QString& localFile, bool upload)
{
    m_localFile = localFile;
    m_upload = upload;
    m_failureReason.clear();
    m_lblInfo->setText(text);
    m_expectedTotal = 0;
    m_done = 0;
    m_percent = 0;
    m_reportedTotal = 0;
    m_cancelled = false;
    m_completed = false;
    m_reported = false;
    m_awaitingReply = false;
    m_remoteName.clear();
    m_lastMessage.clear();
    ProgressAdd(0);
    m_btnCancel->setEnabled(true);
    m_btnOpen->setEnabled(false);
    m_btnOpen->setVisible(!upload);
    m_btnOK->setEnabled(false);
    if (isModal())
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    show();
    activateWindow();
    setFocus();
}

void ZbProgressBar::ProgressStart(qint64 total, const QString& localFile, const QString& remoteName)
{
    Q_UNUSED(localFile);
    m_expectedTotal = total;
    m_remoteName = remoteName;
}

void ZbProgressBar::ProgressTotal(qint64 total)
{
    m_reportedTotal = total;
    ProgressAdd(0);
}

void ZbProgressBar::ProgressMessage(const QString& text)
{
    m_lastMessage = text;
    ProgressAdd(0);
}

bool ZbProgressBar::ProgressAdd(qint64 bytes)
{
    if (m_cancelled)
        return false;
    m_done += bytes;
    // The bar moves only once the reply's length is known, or while nothing has moved yet.
    if (m_reportedTotal <= 0 && m_done != 0)
        return true;
    if (m_expectedTotal != 0) {
        m_percent = int(m_done * 100 / m_expectedTotal);
        if (m_done == m_expectedTotal) {
            // All bytes are not yet success: the server's status decides.
            if (!m_lastMessage.contains(kStatusOk))
                return true;
            m_btnCancel->setEnabled(false);
            m_btnOpen->setEnabled(true);
            m_btnOK->setEnabled(true);
            if (!m_reported)
                Complete(true);
        }
    }
    m_barProgress->setValue(m_percent);
    setWindowTitle(QStringLiteral("%1% %2").arg(m_percent).arg(m_upload ? tr("Uploaded") : tr("Downloaded")));
    return true;
}

void ZbProgressBar::Complete(bool success)
{
    m_reported = true;
    if (!m_upload) {
        m_completed = success;
        Q_EMIT SignalFileComplete(success, m_remoteName, m_localFile, false);
        return;
    }
    // A transfer that never started has no remote name: there is nothing to confirm to the
    // service, but the owner still learns that it ended.
    if (m_remoteName.isEmpty() || !g_uploadReporter) {
        m_completed = success && !m_remoteName.isEmpty();
        Q_EMIT SignalFileComplete(m_completed, m_remoteName, m_localFile, true);
        return;
    }
    m_awaitingReply = true;
    g_uploadReporter->UploadFileSuccess(m_remoteName, success, this);
}

void ZbProgressBar::SlotOrvUploadFileSuccess(bool bSuccess)
{
    if (!m_awaitingReply)
        return;
    m_awaitingReply = false;
    m_completed = bSuccess;
    if (m_upload)
        Q_EMIT SignalFileComplete(bSuccess, m_remoteName, m_localFile, true);
}

void ZbProgressBar::ProgressDone(int result)
{
    if (result <= 0) {
        close();
        return;
    }
    // One failure per transfer: a transfer that has ended already (stopped, completed, failed)
    // is not reported again, whoever reports it.
    if (m_reported || m_completed)
        return;
    on_btnCancel_clicked();
    const QString text = m_upload ? tr("Upload Failed") : tr("Download Failed");
    setWindowTitle(text);
    // The transfer's end comes from the network: the box runs no loop of its own, and outlives
    // this window, which its owner may delete once the transfer is over.
    OpenNetworkBox(QStringLiteral("transfer-failed"), QMessageBox::Critical,
                   m_failureReason.isEmpty() ? text : text + QLatin1Char('\n') + m_failureReason, nullptr);
}

void ZbProgressBar::ProgressFailureReason(const QString& reason)
{
    if (!m_reported && !m_completed)
        m_failureReason = reason;
}

void ZbProgressBar::on_btnCancel_clicked()
{
    if (m_completed || m_reported)
        return;
    m_btnCancel->setEnabled(false);
    m_btnOK->setEnabled(true);
    m_cancelled = true;
    Complete(false);
    close();
}

void ZbProgressBar::on_btnOpen_clicked()
{
    OpenWithSystem(m_localFile);
    close();
}

void ZbProgressBar::on_btnOK_clicked()
{
    close();
}

void ZbProgressBar::keyPressEvent(QKeyEvent* event)
{
    // Escape is what Stop is while the transfer runs, and OK once it has ended; closing does
    // either.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZbProgressBar::closeEvent(QCloseEvent* event)
{
    event->accept();
    on_btnCancel_clicked();
}
