// Text, chat, server and client commands that arrive over the session.
//
// Who may run what: a debug command typed locally or sent by the data server ("cmd:") may run
// every word. Through chat, a participant reaches the interpreter only when the web service made
// the sender a moderator of the session (the host and moderator marks of the roster come from the
// participant's own status string and prove nothing), and then only the words that read
// (version, emoticons);
// anything that changes settings, the VoIP account, logging, the codecs, the start options or
// the microphone, or that sends files away, stays closed to other participants. Uploads the
// server asks for run only after the local user agreed.
//
// Boxes opened because of a participant's command never run an event loop of their own and are
// open once per kind at a time (OpenNetworkBox): a peer repeating a command gets one box.

#include "app/kn4.h"
#include "app/kn4media.h"

#include "app/zbstate.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/logwindow.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "session/chatdock.h"
#include "session/participant.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "sessions/recorddialog.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {

// The caller text that stands for the data server.
const QString kServerCaller = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
// Uploads asked for by a debug command start this long after the command.
constexpr int kUploadDelayMs = 10;

bool StartsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool Is(const QString& text, const char* word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsEmoticonSwitch(const QString& text, bool* on)
{
    if (Is(text, ".emoticons on")) {
        *on = true;
        return true;
    }
    if (Is(text, ".emoticons off")) {
        *on = false;
        return true;
    }
    return false;
}

QString PrivacyText(bool isPrivate)
{
    return isPrivate ? QStringLiteral("PRIVATE") : QStringLiteral("public");
}

} // namespace

QString kn4::ValueOf(const QString& record, const QString& key)
{
    const QString pattern = QLatin1Char('\n') + key + QLatin1Char(':');
    const int at = record.indexOf(pattern);
    if (at < 0)
        return QString();
    QString value = record.mid(at + pattern.size());
    const int end = value.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        value.truncate(end);
    return value.trimmed();
}

bool kn4::BoolOf(const QString& record, const QString& key)
{
    return ValueOf(record, key) == QLatin1String("true");
}

QString kn4::VoiceParticipantText(const CVoiceParticipant& record)
{
    return record.ToString();
}

HRESULT kn4::ExecuteTextCommand(const QString& callerGuid, const QString& commandLine, QString* reply)
{
    const CommandOrigin origin = callerGuid.isEmpty()          ? CommandOrigin::Local
                                 : callerGuid == kServerCaller ? CommandOrigin::Server
                                                               : CommandOrigin::Participant;
    return RunTextCommand(origin, callerGuid, commandLine, reply);
}

bool kn4::SenderMayModerate(const QString& callGuid) const
{
    if (callGuid == kServerCaller)
        return true;
    CParticipant* p = FindParticipant(callGuid);
    return p && !p->local && m_session && m_session->IsConferredModerator(callGuid);
}

HRESULT kn4::RunTextCommand(CommandOrigin origin, const QString& callerGuid, const QString& command, QString* reply)
{
    if (reply)
        *reply = QString();
    QString word = command;
    QString argument;
    const int space = command.indexOf(QLatin1Char(' '));
    if (space >= 0) {
        word = command.left(space);
        argument = command.mid(space + 1).trimmed().section(QLatin1Char(' '), 0, 0);
    }

    const bool readOnly = Is(word, "version") || Is(word, "info") || Is(word, "stats");
    bool emoticonsOn = false;
    const bool emoticons = IsEmoticonSwitch(command, &emoticonsOn);
    if (origin == CommandOrigin::Participant) {
        // Another participant's word counts only from a host or moderator, and only when it reads.
        if (!SenderMayModerate(callerGuid) || !(readOnly || emoticons)) {
            LogMessage(QStringLiteral("Gui: Text Command Refused(call:%1) '%2'").arg(ParticipantLabel(callerGuid), word),
                       LogMinimum);
            return E_FAIL;
        }
    }

    if (readOnly) {
        if (reply)
            *reply = GetVersionText();
        return S_OK;
    }
    if (Is(word, "open")) {
        Q_EMIT SignalRestoreWindow();
        return S_OK;
    }
    if (Is(word, "upgrade"))
        return S_OK;
    if (Is(word, "mute") || Is(word, "unmute"))
        return SetLocalMute(Is(word, "mute"));
    const struct
    {
        const char* word;
        const char* key;
    } voipTexts[] = {{"customvoipip", "custom_voipServerAddress"},
                     {"customvoipuser", "custom_voipUser"},
                     {"customvoippwd", "custom_voipPassword"},
                     {"customvoipcallid", "custom_voipCallerid"}};
    for (const auto& entry : voipTexts) {
        if (Is(word, entry.word))
            return SettingsSetText(QLatin1String(entry.key), argument);
    }
    if (Is(word, "testserver") || Is(word, "testsvr")) {
        Pref::SetValue(QStringLiteral("custom_voipTestServerAddress"), argument, true, -1, false);
        return S_OK;
    }
    if (Is(word, "uploadlogs") || Is(word, "uploadscreenshot")) {
        const bool logs = Is(word, "uploadlogs");
        const bool ask = origin != CommandOrigin::Local;
        QPointer<kn4> self(this);
        QTimer::singleShot(kUploadDelayMs, this, [self, logs, ask] {
            if (!self)
                return;
            const auto upload = [self, logs] {
                if (!self || !self->m_logWindow)
                    return;
                if (logs)
                    self->m_logWindow->SlotPressedUpload();
                else
                    self->m_logWindow->SlotPressedScreenshot();
            };
            if (!ask) {
                upload();
                return;
            }
            // What leaves the machine on a request from outside is the user's decision; a request
            // repeated while the question is open is not asked again.
            OpenNetworkBox(logs ? QStringLiteral("upload-logs") : QStringLiteral("upload-screenshot"),
                           QMessageBox::Question,
                           logs ? tr("The session server asks for your log file. Send it to support?")
                                : tr("The session server asks for a screenshot of your screen. Send it to support?"),
                           self, QMessageBox::Yes | QMessageBox::No, [upload](int answer) {
                               if (answer == QMessageBox::Yes)
                                   upload();
                           });
        });
        return S_OK;
    }
    if (emoticons) {
        if (ui.dockChat)
            ui.dockChat->SetEmoticons(emoticonsOn);
        return S_OK;
    }

    if (!argument.isEmpty()) {
        const bool on = argument == QLatin1String("on");
        bool isNumber = false;
        int n = argument.toInt(&isNumber, 10);
        if (!isNumber)
            n = 0;
        if (Is(word, "debug"))
            return Pref::SetValue(QStringLiteral("custom_debug"), on, true, -1, false);
        if (Is(word, "debug-console"))
            return Pref::SetValue(QStringLiteral("custom_debug_console"), on, true, -1, false);
        if (Is(word, "debug-to-log"))
            return Pref::SetValue(QStringLiteral("custom_debug_to_log"), on, true, -1, false);
        if (Is(word, "inlatency"))
            return Pref::SetValue(QStringLiteral("pref_audioInlatency"), n, true, -1, false);
        if (Is(word, "outlatency"))
            return Pref::SetValue(QStringLiteral("pref_audioOutlatency"), n, true, -1, false);
        if (Is(word, "colortolerance")) {
            SetColorTolerance(n);
            return S_OK;
        }
        if (Is(word, "useqep")) {
            SetUseQep(n != 0);
            return S_OK;
        }
        if (Is(word, "usejp2k")) {
            SetUseJp2k(n != 0);
            return S_OK;
        }
        if (Is(word, "usedriver")) {
            SetUseDriver(n != 0);
            return S_OK;
        }
        if (Is(word, "usegdi")) {
            SetUseDriver(n == 0);
            return S_OK;
        }
        return E_FAIL;
    }

    if (StartsWith(word, "c:") || StartsWith(word, "c=")) {
        ZbState::HandleOption(word.mid(2));
        return S_OK;
    }
    if (Is(word, "nc")) {
        Q_EMIT SignalTLSendChat(callerGuid, QStringLiteral("Could not find updated exe"));
        return S_OK;
    }
    if (Is(word, "dump"))
        return S_OK;
    return E_FAIL;
}

void kn4::SlotTLChatReceived(const QString& strCallGuid, const QString& strMessage, bool bPrivate)
{
    const QString message = strMessage.trimmed();
    if (message.startsWith(QLatin1String("##"))) {
        QString command;
        if (StartsWith(message, "##dbg "))
            command = message.mid(6).trimmed();
        else if (StartsWith(message, "###dbg "))
            command = message.mid(7).trimmed();
        else
            return;
        QString reply;
        const HRESULT r = RunTextCommand(CommandOrigin::Participant, strCallGuid, command, &reply);
        if (SUCCEEDED(r) && !reply.isEmpty())
            SendChatReply(strCallGuid, reply);
        return;
    }
    bool on = false;
    if (IsEmoticonSwitch(message, &on)) {
        if (ui.dockChat)
            ui.dockChat->SetEmoticons(on);
        return;
    }
    if (bPrivate && m_session && m_session->iAmPresentingDesktop() && !m_session->GetHideMe()) {
        // The own windows are part of the shared picture: a private line would be seen by all.
        m_session->SlotSendChat(strCallGuid, tr("My private chat is disabled during the presentation."));
        return;
    }
    // A line for a window the tray hid: the window no longer counts itself minimised (the
    // tray offers it back), and the desktop is asked to draw attention to it.
    if (m_hiddenByTray)
        ClearMinimizedState(false);
    if (m_hiddenToTray || !isVisible() || !isActiveWindow())
        QApplication::alert(this, 2000);
    if (ui.dockChat)
        ui.dockChat->ReceiveMessage(strCallGuid, strMessage, bPrivate, false);
}

void kn4::SlotTLServerCommandReceived(const QString& strCommand, bool bPrivate)
{
    const bool enter = StartsWith(strCommand, "enter:");
    const bool state = StartsWith(strCommand, "state:");
    const bool leave = StartsWith(strCommand, "leave:");
    if (enter || state || leave) {
        CVoiceParticipant record;
        record.callerName = ValueOf(strCommand, QStringLiteral("cname"));
        record.callerId = ValueOf(strCommand, QStringLiteral("cid"));
        record.channel = ValueOf(strCommand, QStringLiteral("chan"));
        record.clientGuid = QUuid::fromString(ValueOf(strCommand, QStringLiteral("guid")));
        record.muted = BoolOf(strCommand, QStringLiteral("mute"));
        if (record.clientGuid.isNull() && !QUuid::fromString(record.callerName).isNull()) {
            // A data client on the bridge without a name of its own: matched by its GUID.
            record.clientGuid = QUuid::fromString(record.callerName);
            record.callerName = QStringLiteral("$:");
        }
        const QString text = VoiceParticipantText(record);
        if (m_mayListParticipants)
            LogMessage(QStringLiteral("Data: Server Command Received: %1: '%2'").arg(PrivacyText(bPrivate), text),
                       LogMinimum);
        auto* roster = ui.dockParticipants;
        if (enter) {
            if (m_mayListParticipants)
                LogMessage(QStringLiteral("Voice: Participant Enter: %1").arg(text), LogMinimum);
            if (roster)
                roster->AddVoiceParticipant(false, record);
        } else if (state) {
            if (m_mayListParticipants)
                LogMessage(QStringLiteral("Voice: Participant State: %1").arg(text), LogMinimum);
            if (roster)
                roster->UpdateVoiceParticipant(record);
        } else {
            if (m_mayListParticipants)
                LogMessage(QStringLiteral("Voice: Participant Leave: %1").arg(text), LogMinimum);
            if (roster)
                roster->RemoveVoiceParticipant(record);
        }
        return;
    }
    if (StartsWith(strCommand, "muteall:")) {
        const bool mute = BoolOf(strCommand, QStringLiteral("b"));
        const bool moderatorsToo = BoolOf(strCommand, QStringLiteral("mod"));
        if (moderatorsToo || !m_session || !m_session->isModerator()) {
            if (m_mayListParticipants)
                LogMessage(QStringLiteral("Data: Server Command Received(%1) '%2'").arg(PrivacyText(bPrivate), strCommand),
                           LogMinimum);
            SetLocalMute(mute);
        }
        return;
    }
    if (StartsWith(strCommand, "cmd:")) {
        QString reply;
        RunTextCommand(CommandOrigin::Server, kServerCaller, strCommand.mid(4).trimmed(), &reply);
        return;
    }
    if (StartsWith(strCommand, "recorder:duration:"))
        ApplyPlaybackDuration(strCommand.mid(18));
}

void kn4::ApplyPlaybackDuration(const QString& text)
{
    bool ok = false;
    qint64 duration = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        duration = 0;
    if (m_session)
        m_session->SetPlaybackDuration(duration);
    if (m_recorder)
        m_recorder->SetPlaybackDuration(duration);
}

void kn4::SlotTLClientCommandReceived(const QString& strCallGuid, const QString& strCommand, bool bPrivate)
{
    if (m_mayListParticipants)
        LogMessage(QStringLiteral("Data: Client Command Received(%1, call:%2) '%3'")
                       .arg(PrivacyText(bPrivate), ParticipantLabel(strCallGuid), strCommand),
                   LogMinimum);
    if (Is(strCommand, "zap") || Is(strCommand, "end")) {
        // Telling the user their session ended is a moderator's word, not any participant's.
        if (!SenderMayModerate(strCallGuid)) {
            LogMessage(QStringLiteral("Data: Client Command Refused(call:%1) '%2'")
                           .arg(ParticipantLabel(strCallGuid), strCommand),
                       LogMinimum);
            return;
        }
        const bool zap = Is(strCommand, "zap");
        OpenNetworkBox(zap ? QStringLiteral("zap") : QStringLiteral("end"), QMessageBox::Information,
                       zap ? tr("You were disconnected by a moderator") : tr("The session was ended by a moderator"),
                       this);
        return;
    }
    if (StartsWith(strCommand, "recorder:duration:")) {
        // Only the session's own player or recorder may move the playback clock.
        if (IsRecorderParticipant(strCallGuid))
            ApplyPlaybackDuration(strCommand.mid(18));
        return;
    }
    if (StartsWith(strCommand, "s:")) {
        if (ui.dockParticipants)
            ui.dockParticipants->ApplyStatusString(strCallGuid, strCommand.mid(2));
        return;
    }
    if (StartsWith(strCommand, "v:")) {
        CParticipant* p = FindParticipant(strCallGuid);
        if (!p)
            return;
        const QStringList parts = strCommand.mid(2).trimmed().split(QLatin1Char(':'), Qt::KeepEmptyParts);
        QString* fields[] = {&p->clientInfo1, &p->clientInfo2, &p->clientInfo3, &p->clientInfo4};
        for (int i = 0; i < parts.size() && i < 4; ++i) {
            *fields[i] = parts[i].trimmed();
            // The kind follows the third field; the fourth is read as it stood before.
            if (i == 2)
                p->UpdateClientKind();
        }
        return;
    }
    if (StartsWith(strCommand, "c:")) {
        const QString rest = strCommand.mid(2);
        if (StartsWith(rest, "r:"))
            return;
        const int colon = rest.indexOf(QLatin1Char(':'));
        const QString key = colon < 0 ? rest : rest.left(colon);
        const QString value = colon < 0 ? rest : rest.mid(colon + 1);
        HandleClientCommandKey(strCallGuid, key, value, bPrivate);
    }
}

HRESULT kn4::HandleClientCommandKey(const QString& callGuid, const QString& key, const QString& value, bool)
{
    auto refuse = [&] {
        LogMessage(QStringLiteral("Data: Client Command Refused(call:%1) '%2'").arg(ParticipantLabel(callGuid), key),
                   LogMinimum);
        return E_FAIL;
    };
    if (Is(key, "moderator")) {
        // The session client obeys only a sender that is itself host or moderator.
        return m_session ? m_session->ApplyModeratorCommand(callGuid, value == QLatin1String("true")) : E_FAIL;
    }
    if (Is(key, "hand"))
        return E_FAIL;
    if (Is(key, "mute")) {
        if (!SenderMayModerate(callGuid))
            return refuse();
        CParticipant* own = ui.dockParticipants ? ui.dockParticipants->OwnParticipant() : nullptr;
        return own ? ApplyMute(own, value == QLatin1String("1"), true) : E_FAIL;
    }
    if (Is(key, "version"))
        return SendReply(callGuid, QStringLiteral("version"), GetVersionText());
    if (Is(key, "remotesupport")) {
        if (!m_session)
            return E_FAIL;
        if (Is(value, "reject")) {
            m_session->SetShareClipboard(false);
            m_session->SlotGrantPresentation(callGuid, false);
            const HRESULT r = m_session->GrantMedia(callGuid, kSupportMedia, false);
            OpenNetworkBox(QStringLiteral("support-declined"), QMessageBox::Information,
                           tr("Your remote support request was declined."), this);
            return r;
        }
        // Accepting an offer hands its sender control of this screen, so only a moderator may
        // make one, and only for itself.
        const QString supporter = session::NormalizeGuidText(value);
        if (callGuid == kServerCaller || !SenderMayModerate(callGuid) || QUuid::fromString(supporter).isNull()
            || supporter != session::NormalizeGuidText(callGuid))
            return refuse();
        // The offer waits for the presentation grant that follows it. One that comes while this
        // side presents already follows the grant it went with, and waits for none.
        m_supportRequester = m_session->iAmPresenter() ? QString() : supporter;
        // The clipboard is shared only once the user accepted the support (see the presentation
        // grant); the offer alone changes nothing but the quality.
        return m_session->SetQuality(2);
    }
    if (Is(key, "remotecontrol")) {
        // Handing the screen to someone is asked for only by a moderator.
        if (!SenderMayModerate(callGuid))
            return refuse();
        CParticipant* p = nullptr;
        const HRESULT found = ui.dockParticipants ? ui.dockParticipants->FindByCall(value, &p) : E_FAIL;
        if (FAILED(found) || !p || !m_session)
            return FAILED(found) ? found : E_FAIL;
        if (Options::AutoAccept())
            return m_session->GrantControl(value, true);
        QPointer<kn4> self(this);
        const bool opened = OpenNetworkBoxAbout(
            QStringLiteral("remotecontrol"),
            {session::NormalizeGuidText(callGuid), session::NormalizeGuidText(value)}, QMessageBox::Question,
            tr("Allow %1 to take remote control of your system?").arg(p->displayName), this,
            QMessageBox::Yes | QMessageBox::No, [self, value](int answer) {
                if (!self || !self->m_session)
                    return;
                if (answer == QMessageBox::Yes)
                    self->m_session->GrantControl(value, true);
                else
                    self->m_session->SendClientCommand(value, QStringLiteral("remotecontrol"), QStringLiteral("reject"));
            });
        return opened ? S_OK : S_FALSE;
    }
    if (Is(key, "revokecontrol")) {
        const bool presenter = m_session && !m_session->presenterCall().isEmpty()
            && session::NormalizeGuidText(m_session->presenterCall()) == session::NormalizeGuidText(callGuid);
        if (!presenter && !SenderMayModerate(callGuid))
            return refuse();
        return m_session ? m_session->GrantControl(value, false) : E_FAIL;
    }
    return SendReply(callGuid, key, QStringLiteral("not_supported"));
}

HRESULT kn4::SendReply(const QString& callGuid, const QString& key, const QString& value)
{
    if (!m_session)
        return E_FAIL;
    return m_session->SendClientCommand(callGuid, QStringLiteral("r:") + key, value);
}

HRESULT kn4::SetColorTolerance(int tolerance)
{
    return m_session ? m_session->SetColorTolerance(tolerance) : E_FAIL;
}
