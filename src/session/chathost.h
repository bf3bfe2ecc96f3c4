#pragma once

// What the chat dock, the hand-raise dock and the participant list view ask of the main window:
// sending chat lines into the session, running text commands and muting participants. The main
// window implements it; tests give a recording fake. GUI thread.

#include "foundation/zbtypes.h"

#include <QString>

class CParticipant;

class IChatHost
{
public:
    virtual ~IChatHost() = default;

    // Sends text to everybody (empty call GUID) or privately to the call.
    virtual void SendChat(const QString& callGuid, const QString& text) = 0;
    // Sends text privately to every moderator of the roster except the user.
    virtual void SendChatToModerators(const QString& text) = 0;
    // Sends text privately to every other participant, one call at a time.
    virtual void SendChatToAll(const QString& text) = 0;
    // With an empty call GUID shows the text locally in the chat; otherwise sends it privately.
    virtual void SendChatReply(const QString& callGuid, const QString& text) = 0;
    // Runs a text command; S_OK when its first word is known, with any answer in reply.
    virtual HRESULT ExecuteTextCommand(const QString& callerGuid, const QString& commandLine, QString* reply) = 0;
    // Mutes or unmutes a participant on the voice bridge (the own entry: the local microphone).
    virtual HRESULT SetParticipantMute(CParticipant* participant, bool muted) = 0;
};
