#include "tools/aboutdialog.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/packetcapture.h"
#include "foundation/utils.h"
#include "foundation/zbelided.h"
#include "net/zbsocket.h"
#include "tools/supportdialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHostAddress>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <pcap/pcap.h>

#include <algorithm>

namespace {
// How many characters of the account's description the dialog makes room for.
constexpr int kAccountCharacters = 60;
// The window's size as it opens, its smallest, and its height where its texts fit in it.
constexpr int kSmallestSide = 300;
// The product word of the capture files' names.
constexpr char kCaptureWord[] = "kn4";
constexpr char kCrashPrefix[] = "KN4";
} // namespace

bool IsCrashArchiveName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0
        && info.fileName().startsWith(QLatin1String(kCrashPrefix), Qt::CaseInsensitive);
}

DialogAbout::DialogAbout(QWidget* parent)
    : QDialog(parent), m_orv(Orv::Instance()), m_progress(this), m_probe(&ProbePacketCapture)
{
    if (m_orv)
        m_account = m_orv->GetAccount();

    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(kSmallestSide, kSmallestSide);
    setMinimumSize(kSmallestSide, kSmallestSide);
    setMaximumHeight(kSmallestSide);

    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* logo = new QLabel(this);
    logo->setFixedSize(32, 32);
    logo->setPixmap(QPixmap(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    m_lblVersion = new QLabel(this);
    m_lblVersion->setTextFormat(Qt::PlainText);
    head->addWidget(logo);
    head->addWidget(m_lblVersion, 1);
    top->addLayout(head);
    // The account description carries names from the service: plain text, elided where long.
    m_lblAccountType = new ZbElidedLabel(Qt::ElideRight, kAccountCharacters, this);
    m_lblAccountType->setFrameShape(QFrame::NoFrame);
    m_lblAccountType->setMargin(3);
    top->addWidget(m_lblAccountType);

    m_grpPacketCapture = new QGroupBox(this);
    auto* group = new QVBoxLayout(m_grpPacketCapture);
    m_lblCaptureInfo = new QLabel(m_grpPacketCapture);
    m_lblCaptureInfo->setOpenExternalLinks(true);
    m_btnCaptureDetect = new QPushButton(m_grpPacketCapture);
    m_btnCaptureStart = new QPushButton(m_grpPacketCapture);
    m_btnCaptureStart->setMinimumHeight(32);
    m_btnCaptureStop = new QPushButton(m_grpPacketCapture);
    m_btnCaptureStop->setMinimumHeight(32);
    m_btnCaptureSend = new QPushButton(m_grpPacketCapture);
    m_lblCaptured = new QLabel(m_grpPacketCapture);
    m_lblCount = new QLabel(QStringLiteral("0"), m_grpPacketCapture);
    m_lblCount->setFrameShape(QFrame::StyledPanel);
    group->addWidget(m_lblCaptureInfo);
    group->addWidget(m_btnCaptureDetect);
    auto* startStop = new QHBoxLayout;
    startStop->addWidget(m_btnCaptureStart);
    startStop->addWidget(m_btnCaptureStop);
    group->addLayout(startStop);
    group->addWidget(m_btnCaptureSend);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(m_lblCaptured);
    countRow->addWidget(m_lblCount, 1);
    group->addLayout(countRow);
    top->addWidget(m_grpPacketCapture);

    m_lblUrl = new QLabel(this);
    m_lblUrl->setAlignment(Qt::AlignCenter);
    m_lblUrl->setOpenExternalLinks(true);
    m_lblUrl->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                      | Qt::LinksAccessibleByKeyboard);
    top->addWidget(m_lblUrl);
    m_lblNotice = new QLabel(this);
    m_lblNotice->setAlignment(Qt::AlignCenter);
    m_lblNotice->setWordWrap(true);
    top->addWidget(m_lblNotice);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_btnOk = new QPushButton(this);
    bottom->addWidget(m_btnOk);
    top->addLayout(bottom);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(m_lblCaptureInfo, m_btnCaptureDetect);
    setTabOrder(m_btnCaptureDetect, m_btnCaptureStart);
    setTabOrder(m_btnCaptureStart, m_btnCaptureStop);
    setTabOrder(m_btnCaptureStop, m_btnCaptureSend);
    setTabOrder(m_btnCaptureSend, m_lblUrl);
    setTabOrder(m_lblUrl, m_btnOk);

    if (parent && parent->metaObject()->indexOfSlot("SlotCapturingPackets(bool)") >= 0)
        connect(this, SIGNAL(SignalCapturingPackets(bool)), parent, SLOT(SlotCapturingPackets(bool)));
    if (m_orv)
        connect(m_orv, &Orv::SignalOrvAccountInfo, this, &DialogAbout::SlotOrvAccountInfo, Qt::QueuedConnection);
    connect(&m_progress, &ZbProgressBar::SignalFileComplete, this, &DialogAbout::SlotFileComplete);
    connect(m_btnCaptureDetect, &QPushButton::clicked, this, &DialogAbout::SlotCaptureDetect);
    connect(m_btnCaptureStart, &QPushButton::clicked, this, &DialogAbout::SlotCaptureStart);
    connect(m_btnCaptureStop, &QPushButton::clicked, this, &DialogAbout::SlotCaptureStop);
    connect(m_btnCaptureSend, &QPushButton::clicked, this, &DialogAbout::SlotCaptureSend);
    connect(this, &DialogAbout::SignalCrashSend, this, &DialogAbout::SlotCrashSend, Qt::QueuedConnection);

    m_lblCaptured->installEventFilter(this);
    SetButtons(true, false, false, false);
    RetranslateUi();
}

DialogAbout::~DialogAbout()
{
    DropCapture();
}

void DialogAbout::DropCapture()
{
    if (!m_capture)
        return;
    m_capture->StopCapture();
    delete m_capture;
    m_capture = nullptr;
}

void DialogAbout::SetButtons(bool detect, bool start, bool stop, bool send)
{
    m_btnCaptureDetect->setEnabled(detect);
    m_btnCaptureStart->setEnabled(start);
    m_btnCaptureStop->setEnabled(stop);
    m_btnCaptureSend->setEnabled(send);
}

void DialogAbout::ShowAndActivate(QWidget* parent)
{
    ShowAndActivateWindow(this, parent);
}

void DialogAbout::RetranslateUi()
{
    setWindowTitle(tr("Packet Capture"));
    if (m_lblAccountType->text().isEmpty() && !m_account.validated)
        m_lblAccountType->setText(tr("Account Details"));
    m_grpPacketCapture->setTitle(tr("    Packet Capture Options    "));
    m_btnCaptureDetect->setText(tr("Detect Packet Capture Driver"));
    m_btnCaptureStart->setText(tr("Start Capture"));
    m_btnCaptureStop->setText(tr("Stop Capture"));
    m_btnCaptureSend->setText(tr("Send Capture to Support Team"));
    m_lblCaptured->setText(tr("Packets Captured"));
    m_lblNotice->setText(tr("Capture files stay in the data folder until you delete them."));
    m_btnOk->setText(tr("Hide Dialog"));
    QString url;
    if (m_orv)
        m_orv->GetWebServerUrl(url);
    m_lblUrl->setText(supportui::SupportLink());
    m_lblCaptureInfo->setText(
        QStringLiteral("<a href=\"%1/capture\">%2</a>").arg(url.toHtmlEscaped(), tr("Get more details")));
    m_lblVersion->setText(supportui::VersionLine(tr("%1 version %2 (%3 %4)")));
    FitToTexts();
}

void DialogAbout::FitToTexts()
{
    // The set minimum keeps the layout from widening the window, and the height limit from
    // heightening it: at 300 by 300 the longer Polish and Portuguese button names and the
    // notice were cut. Both follow the texts now. Texts set while the window was never shown
    // leave the layouts' sizes as they were, so each is measured anew.
    for (QLayout* each : findChildren<QLayout*>())
        each->invalidate();
    layout()->activate();
    const int width = std::max(kSmallestSide, layout()->minimumSize().width());
    setMinimumWidth(width);
    // The notice wraps: at that width a language may need more lines than 300 pixels hold.
    int height = layout()->totalMinimumSize().height();
    if (layout()->hasHeightForWidth())
        height = std::max(height, layout()->totalHeightForWidth(std::max(width, this->width())));
    height = std::max(kSmallestSide, height);
    setMaximumHeight(height);
    if (this->width() < width || this->height() < height)
        resize(std::max(width, this->width()), height);
}

bool DialogAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_lblCaptured)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (!m_captureFilePath.isEmpty())
            OpenWithSystem(m_captureFilePath);
        return true;
    }
    return false;
}

void DialogAbout::SlotOrvAccountInfo(const CAccountInfo& rAccountInfo)
{
    m_account = rAccountInfo;
    const QString description = m_account.validated ? m_account.ToString() : QString();
    RetranslateUi();
    m_lblAccountType->setText(description);
    m_lblAccountType->setToolTip(supportui::PlainToolTip(description));
}

void DialogAbout::SlotCaptureDetect()
{
    DropCapture();
    QString error;
    const bool present = m_probe && m_probe(&error);
    if (present) {
        m_capture = new PacketCapture(nullptr);
        m_capture->MarkRunning();
    }
    m_btnCaptureDetect->setEnabled(!present);
    m_btnCaptureStart->setEnabled(present);
    if (!present) {
        QString text = tr("Please click on \"Get more details\" for instruction on how to install the required "
                          "Packet Capture Driver");
        if (!error.isEmpty())
            text += QStringLiteral("\n\n") + error;
        ShowErrorDialog(text, this, true);
    }
}

namespace {

// Whether libpcap compiles `filter` on its own, as the capture will read it: a word it takes for
// one of its keywords ("tcp", "port") is no host, and a name it cannot look up fails the same
// way; either breaks the whole filter it is part of.
bool PcapCompiles(const QString& filter)
{
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    if (!dead)
        return false;
    bpf_program program {};
    const bool compiled =
        pcap_compile(dead, &program, filter.toLocal8Bit().constData(), 1, PCAP_NETMASK_UNKNOWN) == 0;
    if (compiled)
        pcap_freecode(&program);
    pcap_close(dead);
    return compiled;
}

} // namespace

QString DialogAbout::CaptureFilter(const QStringList& servers)
{
    // The entries come from the service's reply and become words of the capture filter: one
    // that is not a single address or host name (say "0.0.0.0 or tcp") would widen what is
    // captured and later sent to support.
    static const QRegularExpression hostName(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    QStringList hosts;
    for (const QString& entry : servers) {
        QHostAddress address;
        QString host;
        if (address.setAddress(entry.trimmed()))
            host = address.toString();
        else if (hostName.match(entry).hasMatch())
            host = entry;
        if (!host.isEmpty() && !PcapCompiles(QStringLiteral("host ") + host))
            host.clear();
        if (host.isEmpty()) {
            LogMessage(QStringLiteral("Capture: Server address ignored: %1").arg(entry), LogMinimum);
            continue;
        }
        hosts << QStringLiteral("host ") + host;
    }
    if (servers.isEmpty())
        return QStringLiteral("");
    if (hosts.isEmpty())
        return QString();
    return hosts.join(QStringLiteral(" or "));
}

void DialogAbout::SlotCaptureStart()
{
    QHostAddress local;
    if (m_capture && SUCCEEDED(ZbSocket::GetLocalAddress(local)) && !local.isNull()) {
        const QString filter = CaptureFilter(m_orv ? m_orv->GetServerIps() : QStringList());
        if (filter.isNull()) {
            LogMessage(QStringLiteral("Capture: No usable server address; the capture was not started"), LogMinimum);
            m_btnCaptureSend->setEnabled(false);
            return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime t = now.time();
        QString version = OrvSetup::GetVersion();
        version.replace(QLatin1Char('.'), QLatin1Char('_'));
        m_captureFileName = QStringLiteral("%1-%2-%3-%4.cap")
                                .arg(QLatin1String(kCaptureWord), version,
                                     QStringLiteral("%1_%2_%3")
                                         .arg(d.year(), 4, 10, QLatin1Char('0'))
                                         .arg(d.month(), 2, 10, QLatin1Char('0'))
                                         .arg(d.day(), 2, 10, QLatin1Char('0')),
                                     QStringLiteral("%1_%2_%3")
                                         .arg(t.hour(), 2, 10, QLatin1Char('0'))
                                         .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                         .arg(t.second(), 2, 10, QLatin1Char('0')));
        m_captureFilePath = DataDirectory() + QDir::separator() + m_captureFileName;
        if (m_capture->StartCapture(local, filter, m_captureFilePath, 0, this) >= 0) {
            m_lblCount->setText(QStringLiteral("0"));
            m_btnCaptureStart->setEnabled(false);
            m_btnCaptureStop->setEnabled(true);
        }
    }
    m_btnCaptureSend->setEnabled(false);
}

void DialogAbout::SlotCaptureStop()
{
    if (m_capture && m_capture->StopCapture() >= 0) {
        m_btnCaptureStop->setEnabled(false);
        m_btnCaptureSend->setEnabled(true);
        m_btnCaptureStart->setEnabled(true);
    }
}

void DialogAbout::SlotCaptureSend()
{
    m_btnCaptureSend->setEnabled(false);
    m_btnCaptureStart->setEnabled(false);
    m_progress.StartTransfer(tr("Uploading %1").arg(m_captureFileName), m_captureFilePath, true);
    const QFileInfo info(m_captureFilePath);
    const bool sendable = info.exists() && info.size() > 0;
    // The client refuses a missing or empty file itself, with its own message, and ends the
    // transfer window; a request that cannot be framed ends nothing, so it is ended here.
    const HRESULT hr = m_orv ? m_orv->UploadFileForSupport(m_captureFileName, QStringLiteral("Packet Capture"),
                                                           QString(), m_captureFilePath, &m_progress)
                             : E_FAIL;
    if (sendable && FAILED(hr))
        m_progress.ProgressDone(-1);
    // No transfer will end: the user may record again.
    if (!sendable || FAILED(hr))
        m_btnCaptureStart->setEnabled(true);
}

void DialogAbout::SlotPacketCaptureStart(zbuint32)
{
    Q_EMIT SignalCapturingPackets(true);
}

void DialogAbout::SlotPacketCaptureStop(zbuint32, zbuint32, const QString& error)
{
    Q_EMIT SignalCapturingPackets(false);
    if (error.isEmpty())
        return;
    // The thread could not capture at all: back to Ready, with libpcap's reason.
    if (m_capture)
        m_capture->StopCapture();
    SetButtons(false, true, false, false);
    m_lblCount->setText(QStringLiteral("0"));
    ShowErrorDialog(tr("The packet capture could not start: %1").arg(error), this, true);
}

void DialogAbout::SlotPacketCaptureProgress(zbuint32 ulCaptured)
{
    m_lblCount->setText(QString::number(ulCaptured));
}

void DialogAbout::CheckForCrashReports()
{
    m_crashFilesSent.clear();
    Q_EMIT SignalCrashSend();
}

void DialogAbout::SlotCrashSend()
{
    if (m_crashChainStopped) {
        Q_EMIT SignalCrashSendComplete(m_crashFilesSent);
        return;
    }
    const QDir folder(DataDirectory());
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const auto reports = int(std::count_if(entries.cbegin(), entries.cend(), [](const QFileInfo& entry) {
        return IsCrashArchiveName(entry.fileName());
    }));
    for (const QFileInfo& entry : entries) {
        if (!IsCrashArchiveName(entry.fileName()))
            continue;
        if (m_crashAnswer == QMessageBox::Cancel) {
            // Save sends the reports away and Discard deletes them: Enter and Escape answer
            // Ignore, which keeps them for the next start to ask about again. The text names the
            // buttons by the very texts they show, in every language.
            const QString send = tr("Send");
            const QString remove = tr("Delete");
            const QString keep = tr("Keep");
            // The number of reports, each language in its count's form, before the product's word.
            m_crashAnswer = static_cast<QMessageBox::StandardButton>(AskWithButtons(
                CountText(tr("%n %1 Crash Report(s) found on your system.\nPress '%2' to upload reports to Zorbeth, or "
                             "press '%3' to delete the reports.",
                             nullptr, reports),
                          reports)
                    .arg(QLatin1String(kCrashPrefix), send, remove),
                {{QMessageBox::Save, send}, {QMessageBox::Discard, remove}, {QMessageBox::Ignore, keep}},
                QMessageBox::Ignore, QMessageBox::Ignore, isVisible() ? this : nullptr));
        }
        if (m_crashAnswer == QMessageBox::Save) {
            const QString path = entry.absoluteFilePath();
            if (entry.size() <= 0 || !m_orv) {
                // Nothing to send: leave it for the next run and stop here.
                m_crashChainStopped = true;
                break;
            }
            m_progress.StartTransfer(tr("Uploading %1").arg(entry.fileName()), path, true);
            if (SUCCEEDED(m_orv->UploadFileForSupport(entry.fileName(), QStringLiteral("Crash Report"),
                                                      QStringLiteral("Zip containing crash details"), path,
                                                      &m_progress)))
                return;
            m_progress.ProgressDone(-1);
            m_crashChainStopped = true;
            break;
        }
        if (m_crashAnswer == QMessageBox::Discard)
            QFile::remove(entry.absoluteFilePath());
    }
    Q_EMIT SignalCrashSendComplete(m_crashFilesSent);
}

void DialogAbout::SlotFileComplete(bool bStatus, QString, QString strLocalFile, bool)
{
    const QFileInfo info(strLocalFile);
    const bool crash = info.completeBaseName().section(QLatin1Char('.'), 0, 0).startsWith(
                           QLatin1String(kCrashPrefix), Qt::CaseInsensitive)
        && info.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
    if (!crash) {
        m_btnCaptureStart->setEnabled(true);
        return;
    }
    if (bStatus) {
        m_crashFilesSent << strLocalFile;
        QFile::remove(strLocalFile);
    } else {
        // The archive stays for a later run; retrying now would most likely fail the same way.
        LogMessage(QStringLiteral("Gui: Crash report upload failed, kept: %1").arg(strLocalFile), LogMinimum);
        m_crashChainStopped = true;
    }
    Q_EMIT SignalCrashSend();
}
