/*
 * Gives GUIDs one text form for comparison and keeps a participant's flags consistent. FlagRef
 * maps an index to its bool member for both Flag and SetFlag. The dependent rules run in SetFlag:
 * it logs mute changes, clears flags that depend on a withdrawn one and has UpdateClientKind
 * derive the kind again, so writing a bool member directly skips all of that.
 */
#include "session/participant.h"

#include "foundation/log.h"

#include <QTextDocument>

// A GUID comes out in GuidText's form whether given with or without braces or in lower case; other
// text is trimmed and upper-cased, so " ab1 " becomes "AB1".
QString NormalizeGuidText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QUuid guid = QUuid::fromString(trimmed);
    if (guid.isNull())
        return trimmed.toUpper();
    return GuidText(guid);
}

QString PlainToolTip(const QString& text)
{
    // Text Qt would not take for markup is shown as it is already.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

QString GuidText(const QUuid& guid)
{
    if (guid.isNull())
        return QString();
    return guid.toString(QUuid::WithBraces).toUpper();
}

CParticipant::CParticipant(bool local, const QString& name)
    : CParticipant(local, name, name)
{
}

CParticipant::CParticipant(bool isLocal, const QString& newName, const QString& newDisplayName)
    : local(isLocal)
    , name(newName)
    , displayName(newDisplayName)
{
}

// An index without a case of its own yields supportMark, so callers must check the range first, as
// Flag and SetFlag do.
bool& CParticipant::FlagRef(int index)
{
    switch (index) {
    case eFlagOnVoice: return onVoice;
    case eFlagInData: return inData;
    case eFlagMuted: return muted;
    case eFlagPresenter: return presenter;
    case eFlagModerator: return moderator;
    case eFlagController: return controller;
    case eFlagHost: return host;
    case eFlagHandRaised: return handRaised;
    case eFlagHandAccepted: return handAccepted;
    case eFlagRemoteSupport: return remoteSupport;
    case eFlagCanPresent: return canPresent;
    case eFlagRecorder: return recorder;
    case eFlagPlayer: return player;
    case eFlagCanModerate: return canModerate;
    case eFlagCanControl: return canControl;
    default: return supportMark;
    }
}

bool CParticipant::Flag(int index) const
{
    if (index < 0 || index >= eFlagCount)
        return false;
    return const_cast<CParticipant*>(this)->FlagRef(index);
}

QString CParticipant::VoiceDescription() const
{
    // One arg call with all the values fills the places in a single pass, so a name containing
    // "%2" is not itself filled in.
    return QStringLiteral("caller-name:'%1' caller-id:'%2' channel:'%3' client-guid:'%4' muted:'%5'")
        .arg(displayName, callerId, channel, clientGuid.toString(QUuid::WithBraces),
             muted ? QStringLiteral("true") : QStringLiteral("false"));
}

static void LogMuteChange(const CParticipant& p)
{
    LogMessage((p.muted ? QStringLiteral("Voice: Participant Muted: %1") : QStringLiteral("Voice: Participant Un-Muted: %1"))
                   .arg(p.VoiceDescription()),
               LogMinimum);
}

// The result speaks of the named flag only: S_OK when it changed, S_FALSE when not. Setting
// eFlagOnVoice to false on someone off voice but unmuted returns S_FALSE and still mutes them.
HRESULT CParticipant::SetFlag(int index, bool value)
{
    if (index < 0 || index >= eFlagCount)
        return E_FAIL;
    bool& flag = FlagRef(index);
    const bool changed = flag != value;
    if (changed) {
        flag = value;
        if (index == eFlagMuted)
            LogMuteChange(*this);
        // Accepting a hand lowers it; withdrawing the acceptance does not raise it again.
        if (index == eFlagHandAccepted && value)
            handRaised = false;
        if (index == eFlagOnVoice || index == eFlagInData)
            UpdateClientKind();
    }
    // These follow every call for the named flag, changed or not.
    switch (index) {
    case eFlagOnVoice:
        if (!onVoice && !muted) {
            muted = true;
            LogMuteChange(*this);
        }
        break;
    case eFlagCanPresent:
        // These are written directly, so the eFlagPresenter case does not run and remoteSupport
        // has to be cleared here as well. Granting the right again restores neither.
        if (!canPresent) {
            presenter = false;
            remoteSupport = false;
        }
        break;
    case eFlagPresenter:
        if (!presenter)
            remoteSupport = false;
        break;
    case eFlagCanModerate:
        if (!canModerate)
            moderator = false;
        break;
    case eFlagCanControl:
        if (!canControl)
            controller = false;
        break;
    default:
        break;
    }
    return changed ? S_OK : S_FALSE;
}

// Data takes precedence over voice, and voice with an empty channel does not count as a phone.
// SetFlag calls this only when onVoice or inData changes, so clientInfo3, clientInfo4 and channel
// need their values before those flags are set.
void CParticipant::UpdateClientKind()
{
    if (inData) {
        if (clientInfo3.isEmpty())
            clientKind = eClientKindKn4;
        else if (clientInfo4.contains(QLatin1String("Develop"), Qt::CaseInsensitive))
            clientKind = eClientKindJavaDeveloper;
        else
            clientKind = eClientKindJava;
    } else {
        clientKind = (onVoice && !channel.isEmpty()) ? eClientKindPhone : eClientKindKestrane;
    }
}

QString CParticipantInfo::Description() const
{
    // Unlike GuidText, toString gives lower-case letters and prints a null GUID as zeros.
    return QStringLiteral("'%1' client-guid:'%2' call-guid:'%3'")
        .arg(name, clientGuid.toString(QUuid::WithBraces), callGuid.toString(QUuid::WithBraces));
}
