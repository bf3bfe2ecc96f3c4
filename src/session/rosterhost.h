#pragma once

// What the participant roster asks of the objects around it. The session client and the main
// window implement these; the roster never owns them. GUI thread only.

#include <QString>

// The session client's view of the local user in the current data call.
class IRosterSessionClient
{
public:
    virtual ~IRosterSessionClient() = default;
    // Whether the local user is a moderator of the session.
    virtual bool IsModerator() const = 0;
    // Whether the local user is the host of the session.
    virtual bool IsHost() const = 0;
    // Whether the local user may present now.
    virtual bool CanPresent() = 0;
};

// The main window's operations that the roster uses.
class IRosterMainWindow
{
public:
    virtual ~IRosterMainWindow() = default;
    // Sends the own status string to that call, or to everyone for an empty call GUID text.
    virtual void SendMyStatus(const QString& toCallGuid) = 0;
    // Sends a chat text privately to that call (everybody for an empty text).
    virtual void SendChat(const QString& callGuid, const QString& text) = 0;
    // The local microphone's mute state (true when there is no phone).
    virtual void GetMicMute(bool* muted) = 0;
    // Mutes or unmutes the local microphone.
    virtual void SetMicMute(bool mute) = 0;
};
