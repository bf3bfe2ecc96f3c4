/*
 * Turns an updater's announcements, byte counts and failures into one small window, and the user's
 * clicks back into signals. SlotNewUpdate resets the state and shows the window, SlotProgress
 * keeps the percentage, and SlotReadyToInstall reads that percentage before it turns the start
 * button from download to install. m_installReady decides which of the two a click means. Closing
 * the window counts as a cancel unless m_closing or m_installing is set.
 */
#include "tools/updaterdialog.h"

#include "foundation/dialogs.h"
#include "tools/updater.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

updater::updater(ZbUpdater* owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("updaterClass"));
    resize(336, 91);
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    auto* vbox = new QVBoxLayout(this);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(6);
    vbox->setContentsMargins(9, 9, 9, 9);
    m_lblNewClient = new QLabel(this);
    m_lblNewClient->setObjectName(QStringLiteral("lblNewClient"));
    vbox->addWidget(m_lblNewClient);
    m_barDownloadProgress = new QProgressBar(this);
    m_barDownloadProgress->setObjectName(QStringLiteral("barDownloadProgress"));
    m_barDownloadProgress->setOrientation(Qt::Horizontal);
    vbox->addWidget(m_barDownloadProgress);
    auto* hbox = new QHBoxLayout();
    hbox->setObjectName(QStringLiteral("hboxLayout"));
    hbox->setSpacing(6);
    hbox->setContentsMargins(0, 0, 0, 0);
    hbox->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnDownloadCancel = new QPushButton(this);
    m_btnDownloadCancel->setObjectName(QStringLiteral("btnDownloadCancel"));
    hbox->addWidget(m_btnDownloadCancel);
    m_btnDownloadStart = new QPushButton(this);
    m_btnDownloadStart->setObjectName(QStringLiteral("btnDownloadStart"));
    hbox->addWidget(m_btnDownloadStart);
    vbox->addLayout(hbox);
    RetranslateUi();
    // Connects by object name: on_btnDownloadStart_clicked is found through the child named
    // "btnDownloadStart". The names must therefore be set before this call and change together
    // with the slots.
    QMetaObject::connectSlotsByName(this);
    m_barDownloadProgress->setRange(0, 100);
    hide();
}

void updater::RetranslateUi()
{
    setWindowTitle(tr("%1% Downloaded").arg(m_percent));
    ShowAnnouncement();
    m_btnDownloadCancel->setText(tr("&Cancel Download"));
    m_btnDownloadStart->setText(m_installReady ? tr("&Start Install") : tr("&Start Download"));
}

void updater::ShowAnnouncement()
{
    if (!m_announced)
        m_lblNewClient->setText(QStringLiteral("na"));
    else if (m_owner && m_owner->IsUpdateRequired())
        m_lblNewClient->setText(tr("A required update must be installed before you can continue."));
    else
        m_lblNewClient->setText(tr("A new version of the client software is available for download."));
}

void updater::SlotNewUpdate(bool autoStart)
{
    SlotProgress(0, 0);
    // setWindowFlags hides a widget, so this has to come before show().
    if (windowModality() == Qt::ApplicationModal)
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    show();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    // Reset before the automatic click below, which would otherwise ask for the installation
    // instead of the download.
    m_installReady = false;
    m_installing = false;
    m_announced = true;
    ShowAnnouncement();
    const bool required = m_owner && m_owner->IsUpdateRequired();
    m_btnDownloadStart->setText(tr("&Start Download"));
    if (!autoStart && !required) {
        m_btnDownloadStart->setEnabled(true);
        m_btnDownloadCancel->setEnabled(false);
    } else if (m_btnDownloadStart->isEnabled()) {
        on_btnDownloadStart_clicked();
    }
}

void updater::SlotProgress(qint64 llReceived, qint64 llTotal)
{
    m_received = llReceived;
    m_total = llTotal;
    // Rounds down: 999 of 1000 bytes gives 99. An unknown total of 0 gives 0 instead of dividing
    // by zero. The bar is clamped to 0..100, the title is not.
    m_percent = llTotal != 0 ? int(llReceived * 100 / llTotal) : 0;
    m_barDownloadProgress->setValue(qBound(0, m_percent, 100));
    setWindowTitle(tr("%1% Downloaded").arg(m_percent));
}

void updater::SlotReadyToInstall()
{
    // Relies on the last SlotProgress, so the final byte count must arrive before this slot runs.
    if (m_percent < 100) {
        SlotError(tr("Update did not complete.  Please try again"));
        return;
    }
    m_installReady = true;
    m_btnDownloadStart->setText(tr("&Start Install"));
    m_btnDownloadStart->setEnabled(true);
    m_btnDownloadCancel->setEnabled(false);
}

void updater::SlotError(QString errorMessage)
{
    // A download's failure: the download stops now, and the box (one at a time) outlives this
    // window, which the cancel closes.
    on_btnDownloadCancel_clicked();
    OpenNetworkBox(QStringLiteral("update-download"), QMessageBox::Critical, errorMessage, nullptr);
}

void updater::on_btnDownloadStart_clicked()
{
    if (!m_installReady) {
        m_btnDownloadStart->setEnabled(false);
        m_btnDownloadCancel->setEnabled(true);
        Q_EMIT SignalUpdateStarted();
        return;
    }
    m_btnDownloadCancel->setEnabled(false);
    // If the exit is declined, the start button stays enabled and m_installReady stays set, so the
    // user can click again.
    if (!m_owner || m_owner->ConfirmExit()) {
        m_btnDownloadStart->setEnabled(false);
        // Set before the signal, so that a close it causes is already not taken for a cancel.
        m_installing = true;
        Q_EMIT SignalInstallStarted();
    }
}

void updater::Cancel()
{
    // Ready for the next announcement, which starts from "Start Download" again.
    m_installing = false;
    m_btnDownloadStart->setEnabled(true);
    Q_EMIT SignalUpdateCancelled();
}

void updater::on_btnDownloadCancel_clicked()
{
    // Keeps closeEvent from cancelling too, so SignalUpdateCancelled is emitted once, by the call
    // below.
    m_closing = true;
    close();
    m_closing = false;
    Cancel();
}

void updater::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!m_closing && !m_installing)
        Cancel();
}
