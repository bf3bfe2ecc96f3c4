// The main window's support path: the support dialog, the packet-capture dialog with the
// crash-report check, and the invitation wizard.

#include "app/kn4.h"

#include "api/orv.h"
#include "foundation/log.h"
#include "foundation/logwindow.h"
#include "session/telarixclient.h"
#include "tools/aboutdialog.h"
#include "tools/invitewizard.h"
#include "tools/supportdialog.h"

#include <QStandardItemModel>

#include <memory>

// Creates the support and about dialogs once as children of the window and handles what they and
// the menu ask for. The two dialogs reach the window through queued signals, so a slot here runs
// only after the emitting dialog's handler has returned, which lets it hide that dialog. The slots
// test the dialog pointers, so a call before creation does nothing. The invitation wizard is
// instead built anew for each opening and gets its session data through callbacks.
void kn4::CreateSupportDialogs()
{
    if (!m_dialogSupport) {
        m_dialogSupport = new DialogSupport(this);
        connect(m_dialogSupport, &DialogSupport::SignalOpenPacketCapture, this, &kn4::SlotActionPacketCapture,
                Qt::QueuedConnection);
    }
    if (!m_dialogAbout) {
        m_dialogAbout = new DialogAbout(this);
        connect(m_dialogAbout, &DialogAbout::SignalCrashSendComplete, this, &kn4::SlotCrashSendComplete,
                Qt::QueuedConnection);
    }
}

void kn4::SlotActionSupport()
{
    if (m_dialogSupport)
        m_dialogSupport->OpenSupport(this);
}

void kn4::SlotActionPacketCapture()
{
    if (m_dialogAbout)
        m_dialogAbout->ShowAndActivate(this);
    if (m_dialogSupport)
        m_dialogSupport->hide();
}

void kn4::SendCrashReports(bool check)
{
    // The flag is set only once a check really starts: a call with check false, or before the
    // about dialog exists, leaves a later call free to do it.
    if (!check || m_crashReportsChecked || !m_dialogAbout)
        return;
    m_crashReportsChecked = true;
    m_dialogAbout->CheckForCrashReports();
}

void kn4::SlotCrashSendComplete(const QStringList& crashFiles)
{
    if (m_logWindow && !crashFiles.isEmpty())
        m_logWindow->UploadCrashLogs(crashFiles);
}

void kn4::SlotCapturingPackets(bool capturing)
{
    // The web service stays on TLS while a capture runs: the capture shows the connections and
    // their timing, and switching the encryption off would expose the account's requests.
    LogMessage(capturing ? QStringLiteral("Gui: Packet capture started") : QStringLiteral("Gui: Packet capture ended"),
               LogMinimum);
    m_capturingPackets = capturing;
}

void kn4::SlotActionInvite()
{
    ShowInvite(QString(), QString());
}

void kn4::ShowInvite(const QString& accessCode, const QString& sessionLabel)
{
    // The old wizard goes first, so its code, label and callbacks do not carry over into the new
    // one.
    delete m_wizardInvite;
    m_wizardInvite = nullptr;

    InviteHost host;
    // The callback's shared pointer owns the model, so the raw pointer it returns stays valid only
    // while a copy of the callback exists.
    auto model = std::make_shared<QStandardItemModel>(0, 3);
    host.plannedModel = [this, model]() -> QAbstractItemModel* {
        CPlannedSessionVector sessions;
        GetPlannedSessions(sessions);
        // The same model is refilled on each call; without this, sessions would be listed twice.
        model->removeRows(0, model->rowCount());
        for (const CPlannedSession& session : sessions)
            model->appendRow({new QStandardItem(session.accessCode), new QStandardItem(session.name),
                              new QStandardItem(session.accessCode)});
        return model.get();
    };
    host.findPlanned = [this](const QString& code, InviteSession& out) {
        CPlannedSessionVector sessions;
        GetPlannedSessions(sessions);
        // The first session with the code wins. It is a copy, updated before its dial-in fields
        // are read; the number stands in when the text is empty.
        for (CPlannedSession session : sessions) {
            if (session.accessCode != code)
                continue;
            session.UpdateDialInInfo();
            out.code = session.accessCode;
            out.title = session.name;
            out.cvn = session.dialInText.isEmpty() ? session.dialInNumber : session.dialInText;
            out.guestCode = session.guestPin;
            return true;
        }
        // Without a match, out is left as the caller passed it.
        return false;
    };
    host.inSession = [this] {
        // A phone call alone counts, even with no data session.
        return (m_session && m_session->hasData() && m_session->connected()) || IsCallConnectedOnPhone();
    };
    host.runningSession = [this] {
        InviteSession running;
        // Without a session client the result is a default InviteSession.
        if (!m_session)
            return running;
        const CActiveSession& active = m_session->activeSession();
        running.code = m_session->CurrentAccessCode();
        running.title = active.title;
        running.cvn = active.cvn;
        running.guestCode = active.cvg;
        return running;
    };
    host.joinUrl = [this](bool prompt, bool support, const QString& code) {
        return m_session ? m_session->BuildJoinUrl(prompt, support, false, code) : QString();
    };
    m_wizardInvite = new WizardInvite(this, host, accessCode, sessionLabel);
    m_wizardInvite->ShowAndActivate(this);
}
