/*
 * Passes the log window's requests on: uploads and their outcome go to Orv, system information and
 * the debug switch to the hooks. A request that Orv cannot send is logged and answered with a
 * failure on the spot, so the progress display does not wait for a reply that will not come.
 */
#include "api/logwindowservices.h"

#include "api/orv.h"

#include "foundation/log.h"

#include <QPointer>

namespace {

// The requester of one "file.uploadSuccess": Orv answers the slot of the signal's name with
// its record, while the progress window only wants the outcome. One per report; it goes once
// the answer has been passed on.
class UploadOutcomeRelay : public QObject
{
    Q_OBJECT

public:
    UploadOutcomeRelay(ZbProgressBar* receiver, QObject* parent)
        : QObject(parent)
        , m_receiver(receiver)
    {
    }

public Q_SLOTS:
    // Orv::Deliver finds this slot by text, replacing "Signal" with "Slot" in
    // SignalOrvUploadFileSuccess(bool,CProgressInfo). Another name or other parameters would still
    // compile, but the answer would be lost.
    void SlotOrvUploadFileSuccess(bool bSuccess, const CProgressInfo& rProgressInfo)
    {
        Q_UNUSED(rProgressInfo);
        if (m_receiver)
            m_receiver->SlotOrvUploadFileSuccess(bSuccess);
        // Deferred, because the call comes from inside Orv's emit and the object must outlive its
        // own slot.
        deleteLater();
    }

private:
    QPointer<ZbProgressBar> m_receiver;
};

} // namespace

LogWindowServices::LogWindowServices(Orv& orv, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_orv(orv)
    , m_hooks(std::move(hooks))
{
}

LogWindowServices::~LogWindowServices() = default;

QStringList LogWindowServices::SystemInformation()
{
    // Calling an empty std::function throws, hence the test before each hook.
    return m_hooks.systemInformation ? m_hooks.systemInformation() : QStringList();
}

bool LogWindowServices::IsDebugEnabled()
{
    return m_hooks.isDebugEnabled && m_hooks.isDebugEnabled();
}

void LogWindowServices::SetDebug(bool enabled)
{
    if (m_hooks.setDebug)
        m_hooks.setDebug(enabled);
}

void LogWindowServices::UploadLogForSupport(const QString& fileName, const QString& source,
                                            const QString& description, const QString& text,
                                            IProgressUpdate* progress)
{
    Sent(m_orv.UploadLogForSupport(fileName, source, description, text, progress), progress);
}

void LogWindowServices::UploadScreenshotForSupport(const QString& fileName, const QString& source,
                                                   const QString& description, const QPixmap& picture,
                                                   IProgressUpdate* progress)
{
    Sent(m_orv.UploadScreenshotForSupport(fileName, source, description, picture, progress), progress);
}

void LogWindowServices::Sent(HRESULT result, IProgressUpdate* progress)
{
    // S_FALSE counts as sent: Orv::SendRequest returns it when it has queued a failure reply
    // itself, so reporting here too would end the transfer twice.
    if (SUCCEEDED(result))
        return;
    LogMessage(QStringLiteral("LogWindow: the upload could not be sent (0x%1)").arg(quint32(result), 8, 16,
                                                                                     QLatin1Char('0')),
               LogMinimum);
    if (progress)
        progress->ProgressDone(1);
}

void LogWindowServices::UploadFileSuccess(const QString& remoteName, bool success, ZbProgressBar* receiver)
{
    // Parented to this object, so a relay whose answer does not come is destroyed with it.
    auto* relay = new UploadOutcomeRelay(receiver, this);
    if (SUCCEEDED(m_orv.UploadFileSuccess(remoteName, success, relay)))
        return;
    // No reply will reach the relay's slot, which would otherwise have released it.
    delete relay;
    LogMessage(QStringLiteral("LogWindow: the outcome of '%1' could not be reported").arg(remoteName), LogMinimum);
    if (receiver)
        receiver->SlotOrvUploadFileSuccess(false);
}

#include "logwindowservices.moc"
