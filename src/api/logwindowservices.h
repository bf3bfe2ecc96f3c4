#pragma once

// The log window's road to the web service. The log window (foundation) uploads its log text
// and screen shots through ILogWindowServices, and its progress window confirms the outcome of
// every upload through IUploadOutcomeReporter; both land here, on Orv's support uploads and
// its "file.uploadSuccess" command. The system information report and the debug switch belong
// to the main window and the preferences: the composition root passes them in as hooks.
//
// GUI thread only. Orv is not owned and must outlive this object; so must every progress
// window handed to UploadFileSuccess, or its reply is dropped when it is gone.

#include "foundation/logwindow.h"
#include "foundation/zbtypes.h"
#include "foundation/zbprogressbar.h"

#include <QObject>

#include <functional>

class Orv;

class LogWindowServices : public QObject, public ILogWindowServices, public IUploadOutcomeReporter
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<QStringList()> systemInformation; // empty report when not set
        std::function<bool()> isDebugEnabled;           // false when not set
        std::function<void(bool)> setDebug;             // ignored when not set
    };

    explicit LogWindowServices(Orv& orv, Hooks hooks = Hooks(), QObject* parent = nullptr);
    ~LogWindowServices() override;

    QStringList SystemInformation() override;
    bool IsDebugEnabled() override;
    void SetDebug(bool enabled) override;

    // Both hand the upload to Orv. When Orv cannot send the announcement (no login, no
    // connection) the progress receiver is told of the failure with ProgressDone(1), since no
    // reply will ever end the transfer it shows.
    void UploadLogForSupport(const QString& fileName, const QString& source, const QString& description,
                             const QString& text, IProgressUpdate* progress) override;
    void UploadScreenshotForSupport(const QString& fileName, const QString& source, const QString& description,
                                    const QPixmap& picture, IProgressUpdate* progress) override;

    // Sends "file.uploadSuccess" for `remoteName`; the service's answer reaches
    // receiver->SlotOrvUploadFileSuccess once. When the report cannot be sent, the receiver is
    // answered with false at once.
    void UploadFileSuccess(const QString& remoteName, bool success, ZbProgressBar* receiver) override;

private:
    void Sent(HRESULT result, IProgressUpdate* progress);

    Orv& m_orv;
    Hooks m_hooks;
};
