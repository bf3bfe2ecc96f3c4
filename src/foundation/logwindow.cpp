/*
 * Builds the log window and keeps the text behind it. Lines arrive from ProgramLog as queued
 * signals and are added to the stored log text; the view is a copy that is updated while the
 * window is visible and filled again when it is shown. A header made from the services' system
 * information stands before the log text in the view and in an upload. One lock covers header, log
 * text and view, and uploads work on copies taken under it. Starting an upload disables both
 * upload buttons, and the completion signal of the progress window enables them again.
 */
#include "foundation/logwindow.h"

#include "foundation/accessibility.h"
#include "foundation/log.h"
#include "foundation/utils.h"
#include "foundation/zbprogressbar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// The log is kept for the whole run, and every call adds its lines: past this many characters
// the oldest lines go, a quarter of the log at a time so that trimming stays rare. About a
// megabyte of text covers many calls and is still a sensible upload to support.
constexpr qsizetype kMaxLogChars = qsizetype(1) << 20;

// The window's texts are translated in the context of its form.
struct LogWindowClass
{
    // Gives the struct its own tr() with the context LogWindowClass. The transfer titles further
    // down use the tr() of LogWindow instead, which is a separate context for translators.
    Q_DECLARE_TR_FUNCTIONS(LogWindowClass)
};
} // namespace

// services may be null: each use checks it. The progress window is created before the body runs
// because Init() connects to it.
LogWindow::LogWindow(QWidget* parent, ILogWindowServices* services)
    : QWidget(parent, Qt::Window)
    , m_services(services)
    , m_progress(std::make_unique<ZbProgressBar>())
{
    // Detailed debugging is read from the settings here and then stays fixed in ProgramLog, which
    // is why the check box takes effect only at the next start.
    ProgramLog::Instance()->Open();
    Init();
}

// Lines already queued for this window are discarded by Qt together with the object.
LogWindow::~LogWindow()
{
    // First, so that no line is delivered to a window being destroyed.
    ProgramLog::Instance()->Close();
}

void LogWindow::Init()
{
    setObjectName(QStringLiteral("LogWindowClass"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(755, 478);

    auto* vbox = new QVBoxLayout(this);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(6);
    vbox->setContentsMargins(11, 11, 11, 11);

    // Plain text: a logged line that looks like HTML is shown and uploaded as it was logged.
    ReadViewportsAsTheirFields();
    m_editText = new QPlainTextEdit(this);
    m_editText->setObjectName(QStringLiteral("editText"));
    m_editText->setReadOnly(true);
    vbox->addWidget(m_editText);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("hboxLayout"));
    row->setSpacing(6);
    m_lblDetailedDebugging = new QLabel(this);
    m_lblDetailedDebugging->setObjectName(QStringLiteral("lblDetailedDebugging"));
    m_chkDebug = new QCheckBox(this);
    m_chkDebug->setObjectName(QStringLiteral("chkDebug"));
    QFont bold = m_chkDebug->font();
    bold.setWeight(QFont::Bold);
    m_chkDebug->setFont(bold);
    m_lblDetailedDebugging->setBuddy(m_chkDebug);
    m_btnClear = new QPushButton(this);
    m_btnClear->setObjectName(QStringLiteral("btnClear"));
    row->addWidget(m_lblDetailedDebugging);
    row->addWidget(m_chkDebug);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_btnClear);
    vbox->addLayout(row);

    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("vboxLayout1"));
    column->setSpacing(6);
    auto* row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("hboxLayout1"));
    row1->setSpacing(6);
    m_lbl = new QLabel(this);
    m_lbl->setObjectName(QStringLiteral("lbl"));
    m_editDescription = new QLineEdit(this);
    m_editDescription->setObjectName(QStringLiteral("editDescription"));
    // Limits only what the user types; the prefix of a crash upload is added on top.
    m_editDescription->setMaxLength(255);
    m_lbl->setBuddy(m_editDescription);
    row1->addWidget(m_lbl);
    row1->addWidget(m_editDescription);
    auto* row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("hboxLayout2"));
    row2->setSpacing(6);
    m_btnUpload = new QPushButton(this);
    m_btnUpload->setObjectName(QStringLiteral("btnUpload"));
    m_btnScreenshot = new QPushButton(this);
    m_btnScreenshot->setObjectName(QStringLiteral("btnScreenshot"));
    row2->addWidget(m_btnUpload);
    row2->addWidget(m_btnScreenshot);
    column->addLayout(row1);
    column->addLayout(row2);
    vbox->addLayout(column);
    RetranslateUi();
    // A window of its own without a Close button: Escape closes it, as it does a dialog.
    CloseOnEscape(this);

    hide();

    QFont courier(QStringLiteral("Courier"), 12, QFont::Normal);
    // Where Courier is not installed, the hint makes Qt choose another typewriter face.
    courier.setStyleHint(QFont::TypeWriter);
    m_editText->setFont(courier);
    m_editText->setLineWrapMode(QPlainTextEdit::NoWrap);

    // The signal is emitted on the logging thread with ProgramLog's line lock held. A direct
    // connection would touch widgets from that thread, and a slot that logged a line would
    // deadlock.
    connect(ProgramLog::Instance(), &ProgramLog::SignalAddMessage, this, &LogWindow::SlotAddMessage,
            Qt::QueuedConnection);
    connect(ProgramLog::Instance(), &ProgramLog::SignalRefreshInfo, this, &LogWindow::SlotRefreshInfo,
            Qt::QueuedConnection);
    connect(m_btnClear, &QPushButton::clicked, this, &LogWindow::SlotPressedClear, Qt::QueuedConnection);
    connect(m_btnUpload, &QPushButton::clicked, this, &LogWindow::SlotPressedUpload, Qt::QueuedConnection);
    connect(m_btnScreenshot, &QPushButton::clicked, this, &LogWindow::SlotPressedScreenshot, Qt::QueuedConnection);

    // Before the next connection, so the initial state does not store the switch again.
    SyncDebugCheckBox();

    connect(m_chkDebug, &QCheckBox::stateChanged, this, &LogWindow::SlotPressedDebug, Qt::QueuedConnection);
    connect(m_progress.get(), &ZbProgressBar::SignalFileComplete, this, &LogWindow::SlotFileComplete,
            Qt::QueuedConnection);
}

// Needs the widgets made by Init(), and can run again after a language change since it replaces
// nothing but texts.
void LogWindow::RetranslateUi()
{
    setWindowTitle(LogWindowClass::tr("Log Window"));
    m_editText->setAccessibleName(LogWindowClass::tr("Log"));
    m_lblDetailedDebugging->setText(LogWindowClass::tr("Detailed Debugging"));
    m_chkDebug->setText(LogWindowClass::tr("(Must restart client to take effect; Only enable when instructed to)"));
    m_btnClear->setText(LogWindowClass::tr("Reset Logs"));
    m_lbl->setText(LogWindowClass::tr("Upload Description"));
    m_btnUpload->setText(LogWindowClass::tr("Upload Logs to Support Team"));
    m_btnScreenshot->setText(LogWindowClass::tr("Upload Screen Shot to Support Team"));
}

// Without services the box is unchecked. Once Init() has connected the box, a change made here
// also reaches SlotPressedDebug(), which stores the same value again.
void LogWindow::SyncDebugCheckBox()
{
    m_chkDebug->setChecked(m_services && m_services->IsDebugEnabled());
}

// Items "A" and "B" give "A\r\nB\r\n", so the first log line starts on a line of its own.
// SystemInformation() runs with the log lock held and must not call back into LogText() or another
// method that takes it.
void LogWindow::RebuildHeaderLocked()
{
    const QStringList items = m_services ? m_services->SystemInformation() : QStringList();
    m_header = items.isEmpty() ? QString() : items.join(kCrLf) + kCrLf;
}

// Replaces the whole document, so ordinary new lines are appended instead.
void LogWindow::SetViewTextLocked(const QString& text)
{
    m_editText->setPlainText(text);
}

void LogWindow::SlotAddMessage(QString strMessage)
{
    QMutexLocker lock(&m_logLock);
    m_logText += strMessage + kCrLf;
    if (m_logText.size() > kMaxLogChars) {
        // The search starts 786432 characters before the end and the cut falls after the next
        // CRLF, so the kept text begins with a whole line. With 1048600 characters it starts at
        // 262168.
        const qsizetype cut = m_logText.indexOf(kCrLf, m_logText.size() - kMaxLogChars * 3 / 4);
        m_logText.remove(0, cut < 0 ? m_logText.size() : cut + kCrLf.size());
        if (isVisible())
            SetViewTextLocked(m_header + m_logText);
        // The rebuilt view already contains the new line; appending it as well would show it
        // twice.
        return;
    }
    if (isVisible())
        m_editText->appendPlainText(strMessage);
}

void LogWindow::SlotRefreshInfo()
{
    QMutexLocker lock(&m_logLock);
    RebuildHeaderLocked();
    // A hidden view would hold a second copy of the whole log; showing the window fills it.
    if (isVisible())
        SetViewTextLocked(m_header + m_logText);
}

void LogWindow::showEvent(QShowEvent* event)
{
    {
        QMutexLocker lock(&m_logLock);
        SetViewTextLocked(m_header + m_logText);
    }
    QWidget::showEvent(event);
}

// The header is rebuilt too, so a reset shows current system information. ProgramLog still
// remembers its last date, so no new date line follows until the date changes.
void LogWindow::SlotPressedClear()
{
    QMutexLocker lock(&m_logLock);
    m_logText.clear();
    RebuildHeaderLocked();
    SetViewTextLocked(m_header);
}

void LogWindow::SlotPressedDebug()
{
    if (m_services)
        m_services->SetDebug(m_chkDebug->isChecked());
}

void LogWindow::SlotPressedUpload()
{
    UploadLogs(QStringLiteral("logs.txt"), QString());
}

void LogWindow::UploadCrashLogs(const QStringList& crashFiles)
{
    if (crashFiles.isEmpty())
        return;
    // A first file "/tmp/client.7.dmp" gives the upload name "client.7.txt": only the last suffix
    // is replaced.
    UploadLogs(QFileInfo(crashFiles.first()).completeBaseName() + QStringLiteral(".txt"),
               QStringLiteral("Logs to accompany crash"));
}

QString LogWindow::LogText() const
{
    // The cast is needed because the method is const and the mutex is not mutable.
    QMutexLocker lock(const_cast<QMutex*>(&m_logLock));
    return m_header + m_logText;
}

void LogWindow::UploadLogs(const QString& fileName, const QString& descriptionPrefix)
{
    m_btnUpload->setEnabled(false);
    m_btnScreenshot->setEnabled(false);
    QString description;
    QString text;
    {
        QMutexLocker lock(&m_logLock);
        // The header is still empty when neither a refresh nor a reset has built it yet.
        if (m_header.isEmpty()) {
            RebuildHeaderLocked();
            SetViewTextLocked(m_header + m_logText);
        }
        description = descriptionPrefix + m_editDescription->text().trimmed();
        // The kept text, not the view's: lines logged while the window was hidden belong to
        // the upload, and every line ends in CRLF whatever the messages held.
        text = m_header + m_logText;
        // Two steps, because replacing "\n" directly would turn an existing "\r\n" into "\r\r\n".
        // "a\nb\r\n" becomes "a\nb\n", then "a\r\nb\r\n".
        text.replace(kCrLf, QStringLiteral("\n"));
        text.replace(QStringLiteral("\n"), kCrLf);
    }
    // The lock is released by now, so the services may call LogText() during the upload.
    m_progress->StartTransfer(tr("Uploading logs"), QString(), true);
    if (m_services)
        m_services->UploadLogForSupport(fileName, QStringLiteral("LogWindow"), description, text, m_progress.get());
}

void LogWindow::SlotPressedScreenshot()
{
    m_btnUpload->setEnabled(false);
    m_btnScreenshot->setEnabled(false);
    QString description;
    {
        QMutexLocker lock(&m_logLock);
        description = m_editDescription->text().trimmed();
    }
    QPixmap picture;
    // No transfer starts on this path, so no completion signal would enable the buttons again.
    if (!GrabMainDisplay(picture)) {
        LogMessage(QStringLiteral("LogWindow: no screen shot could be taken"), LogMinimum);
        m_btnUpload->setEnabled(true);
        m_btnScreenshot->setEnabled(true);
        return;
    }
    m_progress->StartTransfer(tr("Uploading screen shot"), QString(), true);
    if (m_services)
        m_services->UploadScreenshotForSupport(QStringLiteral("screenshot.png"), QStringLiteral("ScreenShot"),
                                               description, picture, m_progress.get());
}

// The status is ignored, so a failed upload also gives the buttons back. Completions that are not
// uploads change nothing.
void LogWindow::SlotFileComplete(bool bStatus, QString strRemoteFile, QString strLocalFile, bool bUpload)
{
    Q_UNUSED(bStatus);
    Q_UNUSED(strRemoteFile);
    if (!bUpload)
        return;
    m_btnUpload->setEnabled(true);
    m_btnScreenshot->setEnabled(true);
    // Deletes whatever local file the signal names, so an upload must report only a file that may
    // go, or an empty path.
    if (!strLocalFile.isEmpty() && QFile::exists(strLocalFile))
        QFile::remove(strLocalFile);
}
