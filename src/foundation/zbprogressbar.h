#pragma once

// The small stay-on-top window that shows one file transfer and decides when it counts as
// finished: all bytes counted and the server's "<status>ok</status>" received. The outcome of
// an upload is confirmed to the web service through an IUploadOutcomeReporter; owners hear the
// end of every transfer through SignalFileComplete. GUI thread only.

#include "foundation/progressupdate.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class ZbProgressBar;

// Confirms an upload's outcome to the web service. The foundation cannot reach the service
// client, so the application sets one from above; the reply must come back through
// receiver->SlotOrvUploadFileSuccess (queued or direct).
class IUploadOutcomeReporter
{
public:
    virtual ~IUploadOutcomeReporter() = default;
    virtual void UploadFileSuccess(const QString& remoteName, bool success, ZbProgressBar* receiver) = 0;
};

class ZbProgressBar : public QWidget, public IProgressUpdate
{
    Q_OBJECT
public:
    // A top-level window (the owner is not its parent), hidden until StartTransfer.
    explicit ZbProgressBar(QWidget* owner = nullptr);
    ~ZbProgressBar() override;

    // The process-wide reporter (not owned; null: an upload completes without confirmation).
    static void SetUploadReporter(IUploadOutcomeReporter* reporter);
    static IUploadOutcomeReporter* UploadReporter();

    // Resets every counter and shows the window for a new transfer.
    void StartTransfer(const QString& text, const QString& localFile, bool upload);

    void ProgressStart(qint64 total, const QString& localFile, const QString& remoteName) override;
    void ProgressTotal(qint64 total) override;
    void ProgressDone(int result) override;
    void ProgressFailureReason(const QString& reason) override;
    bool ProgressAdd(qint64 bytes) override;
    void ProgressMessage(const QString& text) override;

    bool IsCompleted() const { return m_completed; }
    // The transfer started last has ended: completed, stopped or failed.
    bool HasEnded() const { return m_completed || m_reported; }
    int Percent() const { return m_percent; }

    // The form's widgets, for the owners' and the tests' use.
    QLabel* InfoLabel() const { return m_lblInfo; }
    QProgressBar* Bar() const { return m_barProgress; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QPushButton* OpenButton() const { return m_btnOpen; }
    QPushButton* OkButton() const { return m_btnOK; }

Q_SIGNALS:
    void SignalFileComplete(bool bSuccess, QString strRemoteFile, QString strLocalFile, bool bUpload);

public Q_SLOTS:
    // The service's reply to the upload report. Only the first reply to the report of the
    // current transfer counts.
    void SlotOrvUploadFileSuccess(bool bSuccess);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void on_btnCancel_clicked();
    void on_btnOpen_clicked();
    void on_btnOK_clicked();

private:
    void Complete(bool success);

    QLabel* m_lblInfo = nullptr;
    QProgressBar* m_barProgress = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnOpen = nullptr;
    QPushButton* m_btnOK = nullptr;

    qint64 m_expectedTotal = 0;
    qint64 m_done = 0;
    int m_percent = 0;
    bool m_upload = false;
    bool m_cancelled = false;
    QString m_remoteName;
    QString m_localFile;
    bool m_completed = false;
    // Completion has run for this transfer (the outcome is reported or being confirmed): a
    // later cancel or close must not report a second, contrary outcome.
    bool m_reported = false;
    bool m_awaitingReply = false;
    qint64 m_reportedTotal = 0;
    QString m_lastMessage;
    // Why the transfer is failing, added to the failure box under its first line.
    QString m_failureReason;
};
