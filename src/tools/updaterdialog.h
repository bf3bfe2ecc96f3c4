#pragma once

// The window through which the user follows and controls an update: it announces a new or
// required version, starts the download, shows its progress, offers the installation once the
// package is complete and verified, and reports errors. The updater (ZbUpdater) creates and
// drives it; it holds no update logic of its own.
//
// GUI thread.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ZbUpdater;

class updater : public QWidget
{
    Q_OBJECT

public:
    updater(ZbUpdater* owner, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // For tests: the form's controls.
    QLabel* Label() const { return m_lblNewClient; }
    QProgressBar* Bar() const { return m_barDownloadProgress; }
    QPushButton* StartButton() const { return m_btnDownloadStart; }
    QPushButton* CancelButton() const { return m_btnDownloadCancel; }
    void RetranslateUi();

Q_SIGNALS:
    void SignalUpdateCancelled();
    void SignalUpdateStarted();
    void SignalInstallStarted();

public Q_SLOTS:
    void SlotNewUpdate(bool autoStart);
    void SlotProgress(qint64 llReceived, qint64 llTotal);
    void SlotReadyToInstall();
    void SlotError(QString errorMessage);
    void on_btnDownloadStart_clicked();
    void on_btnDownloadCancel_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Cancel();
    void ShowAnnouncement();

    ZbUpdater* m_owner = nullptr;
    QLabel* m_lblNewClient = nullptr;
    QProgressBar* m_barDownloadProgress = nullptr;
    QPushButton* m_btnDownloadCancel = nullptr;
    QPushButton* m_btnDownloadStart = nullptr;
    qint64 m_total = 0;
    qint64 m_received = 0;
    int m_percent = 0;
    bool m_installReady = false;
    // An update was announced: the label tells which kind.
    bool m_announced = false;
    bool m_closing = false;
    // The installer was asked for: the client is quitting, and Qt closes every window as it
    // does; that close is not the user's cancel.
    bool m_installing = false;
};
