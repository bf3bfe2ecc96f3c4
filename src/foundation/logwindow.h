#pragma once

// The log window: the only sink of the program log. It keeps the accepted lines in its log
// text (the newest megabyte or so; older lines are dropped), shows the lines under a header
// with the system information report, and lets the user reset the log, switch detailed
// debugging on for the next start, and upload the log or a screenshot of the main display to
// support. One per run, created and owned by the main window; hidden, not deleted, when
// closed. GUI thread only.

#include <QMutex>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class IProgressUpdate;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ZbProgressBar;

// What the log window needs from the layers above the foundation: the main window's system
// information report, the preferences' debug switch and the web-service uploads. Not owned
// by the window; must outlive it.
class ILogWindowServices
{
public:
    virtual ~ILogWindowServices() = default;
    // One line per item of the system information report.
    virtual QStringList SystemInformation() = 0;
    virtual bool IsDebugEnabled() = 0;
    // Stores detailed debugging (and Qt message routing) for the next start.
    virtual void SetDebug(bool enabled) = 0;
    // Uploads the text; the transfer reports to progress.
    virtual void UploadLogForSupport(const QString& fileName, const QString& source, const QString& description,
                                     const QString& text, IProgressUpdate* progress) = 0;
    virtual void UploadScreenshotForSupport(const QString& fileName, const QString& source,
                                            const QString& description, const QPixmap& picture,
                                            IProgressUpdate* progress) = 0;
};

class LogWindow : public QWidget
{
    Q_OBJECT
public:
    LogWindow(QWidget* parent, ILogWindowServices* services);
    ~LogWindow() override;

    // Uploads the header and every line kept so far (also those logged while the window was
    // hidden), with CRLF line ends.
    void UploadLogs(const QString& fileName, const QString& descriptionPrefix);
    // Uploads the log named after the first crash report; nothing for an empty list.
    void UploadCrashLogs(const QStringList& crashFiles);
    void SyncDebugCheckBox();
    // Sets every text of the window in the current language.
    void RetranslateUi();

    // The header plus the log text, as uploaded (before the line ends are made CRLF).
    QString LogText() const;

    QPlainTextEdit* View() const { return m_editText; }
    QCheckBox* DebugCheckBox() const { return m_chkDebug; }
    QPushButton* ClearButton() const { return m_btnClear; }
    QPushButton* UploadButton() const { return m_btnUpload; }
    QPushButton* ScreenshotButton() const { return m_btnScreenshot; }
    QLineEdit* DescriptionEdit() const { return m_editDescription; }
    ZbProgressBar* ProgressWindow() const { return m_progress.get(); }

public Q_SLOTS:
    void SlotFileComplete(bool bStatus, QString strRemoteFile, QString strLocalFile, bool bUpload);
    void SlotRefreshInfo();
    void SlotPressedClear();
    void SlotPressedDebug();
    void SlotPressedUpload();
    void SlotPressedScreenshot();
    void SlotAddMessage(QString strMessage);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Init();
    // Both need the log lock held by the caller.
    void RebuildHeaderLocked();
    void SetViewTextLocked(const QString& text);

    ILogWindowServices* m_services; // not owned

    QPlainTextEdit* m_editText = nullptr;
    QLabel* m_lblDetailedDebugging = nullptr;
    QCheckBox* m_chkDebug = nullptr;
    QPushButton* m_btnClear = nullptr;
    QLabel* m_lbl = nullptr;
    QLineEdit* m_editDescription = nullptr;
    QPushButton* m_btnUpload = nullptr;
    QPushButton* m_btnScreenshot = nullptr;

    QString m_header;
    QString m_logText;
    std::unique_ptr<ZbProgressBar> m_progress;
    // Guards the header, the log text and the view. Not recursive: nothing takes it while
    // holding it.
    QMutex m_logLock;
};
