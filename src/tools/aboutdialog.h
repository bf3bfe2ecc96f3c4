#pragma once

// The "Packet Capture" dialog of the support path: records the client's traffic with the
// foundation's PacketCapture into a file of the data folder and sends it to the support team,
// and once per run uploads (or deletes, as the user chooses) the crash archives found in the
// data folder, one at a time. GUI thread only; the capture thread reaches it through queued
// signals.

#include "api/orvrecords.h"
#include "foundation/zbprogressbar.h"
#include "foundation/zbtypes.h"

#include <QDialog>
#include <QMessageBox>
#include <QStringList>

#include <functional>

class Orv;
class PacketCapture;
class QLabel;
class QPushButton;

// Whether a capture can be opened on this machine: libpcap lists an adapter and one of them
// can be activated. error receives libpcap's text on failure.
bool ProbePacketCapture(QString* error);

// A crash archive: a "zip" file whose name begins with "KN4", both ignoring case.
bool IsCrashArchiveName(const QString& fileName);

class DialogAbout : public QDialog
{
    Q_OBJECT
public:
    // parent must have a slot SlotCapturingPackets(bool) when it is given.
    explicit DialogAbout(QWidget* parent);
    ~DialogAbout() override;

    void ShowAndActivate(QWidget* parent);
    // Starts a crash-report check: the first scan runs from the event loop.
    void CheckForCrashReports();
    void RetranslateUi();

    // Replaces the driver check (tests).
    void SetCaptureProbe(std::function<bool(QString*)> probe) { m_probe = std::move(probe); }

    QPushButton* DetectButton() const { return m_btnCaptureDetect; }
    QPushButton* StartButton() const { return m_btnCaptureStart; }
    QPushButton* StopButton() const { return m_btnCaptureStop; }
    QPushButton* SendButton() const { return m_btnCaptureSend; }
    QLabel* CountLabel() const { return m_lblCount; }
    QLabel* AccountLabel() const { return m_lblAccountType; }
    QLabel* VersionLabel() const { return m_lblVersion; }
    ZbProgressBar& Transfer() { return m_progress; }
    QString CaptureFilePath() const { return m_captureFilePath; }
    QString CaptureFileName() const { return m_captureFileName; }

    // The capture filter for the service's server list: "host <address>" for each entry, joined
    // with " or ". Only an address or a plain host name is taken; any other entry is logged and
    // left out. Null when the list held entries and none could be taken (an empty filter would
    // capture everything); empty for an empty list.
    static QString CaptureFilter(const QStringList& servers);

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void SignalCapturingPackets(bool bCapturingPackets);
    void SignalCrashSend();
    void SignalCrashSendComplete(QStringList lstCrashFiles);

public Q_SLOTS:
    void SlotOrvAccountInfo(const CAccountInfo& rAccountInfo);
    void SlotPacketCaptureStart(zbuint32 ulRequested);
    void SlotPacketCaptureStop(zbuint32 ulRequested, zbuint32 ulActual, const QString& error);
    void SlotPacketCaptureProgress(zbuint32 ulCaptured);

private Q_SLOTS:
    void SlotCaptureDetect();
    void SlotCaptureStart();
    void SlotCaptureStop();
    void SlotCaptureSend();
    void SlotCrashSend();

public Q_SLOTS:
    void SlotFileComplete(bool bStatus, QString strRemoteFile, QString strLocalFile, bool bUpload);

private:
    void DropCapture();
    void FitToTexts();
    void SetButtons(bool detect, bool start, bool stop, bool send);

    Orv* m_orv = nullptr;
    CAccountInfo m_account;
    PacketCapture* m_capture = nullptr;
    ZbProgressBar m_progress;
    QString m_captureFileName;
    QString m_captureFilePath;
    QStringList m_crashFilesSent;
    QMessageBox::StandardButton m_crashAnswer = QMessageBox::Cancel;
    // An upload of a crash archive failed: the rest waits for the next run.
    bool m_crashChainStopped = false;
    std::function<bool(QString*)> m_probe;

    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblAccountType = nullptr;
    class QGroupBox* m_grpPacketCapture = nullptr;
    QLabel* m_lblCaptureInfo = nullptr;
    QPushButton* m_btnCaptureDetect = nullptr;
    QPushButton* m_btnCaptureStart = nullptr;
    QPushButton* m_btnCaptureStop = nullptr;
    QPushButton* m_btnCaptureSend = nullptr;
    QLabel* m_lblCaptured = nullptr;
    QLabel* m_lblCount = nullptr;
    QLabel* m_lblUrl = nullptr;
    QLabel* m_lblNotice = nullptr;
    QPushButton* m_btnOk = nullptr;
};
