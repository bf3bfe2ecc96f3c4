#pragma once

// Moderation of a call's rights: who presents ("KMRP"), who controls the presenter's screen
// ("KMOI") and which other media rights are asked for or given (codes whose meaning is the
// application's; who may give them is decided here all the same).
//
// A call owns exactly one moderation object while it is established. The master kind belongs to
// the endpoint that placed a point-to-point call to another conference client: it starts as
// presenter and controller and decides presentation itself. The participant kind (slave) asks for
// rights, applies the grants it receives and, while it presents, grants control of its own screen.
//
// The object talks only to its call, through IModerationHost: class 6, 32 and 35 packets go out
// on the control channel (the call stamps its call id into them), and the notifications
// OnMediaRequested, OnMediaGranted and OnParticipantEnter are raised through the call's
// moderation notification source. Participants are named by their call ids; a null id is nobody.
//
// Rights change only on the word of a sender whose role gives them: a grant or revoke packet
// (class 35) of any right, presentation, control or a media right ("ZBWB", "HAND", ...) alike, is
// honoured from the server itself (a null sender id) or from the remote end of the call (the
// master of a direct call, or the data server that answered the connect request), from a
// participant the session's web service made moderator (ConferredModerators below), and one of
// "KMOI" also from the participant who presents, since the presenter decides who controls its
// screen; the presenter may also revoke its own "KMRP" (giving the presentation back). Every
// other sender's is dropped with a log line, whatever role its status string claims.
// In a relayed session the sender id is the relay's to vouch for: the data server learns from the
// web service who moderates, and passes a moderator's presentation and control grants on in its
// own name (a null id), to the moderator too, whose presenter changes only when the grant comes
// back. That is how a participant learns of a moderator it was never told about.
//
// Threads: everything runs on the thread that runs the call and its sockets (the GUI thread).
// Notifications are raised synchronously in the middle of an operation; a sink calling back in
// sees the state as changed so far. A sink may also end the call: the call keeps this object
// alive until the operation returns, and once Uninitialize has run the object raises nothing
// more and sends nothing more. Only the participant side's request queue has a lock.

#include "core/callmoderation.h"
#include "core/callinterfaces.h"
#include "core/repeatwarning.h"

#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <QString>

#include <list>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcZbModeration)

namespace ZB {

class EndpointDescriptor;

// Right codes: the big-endian bytes spell the code (the same values as the data tags).
inline constexpr zbuint32 kRightPresentation = 0x4B4D5250; // "KMRP"
inline constexpr zbuint32 kRightControl = 0x4B4D4F49;      // "KMOI"

// Returned by an operation whose last step is the suppressed directed control grant to the own id:
// a success that is neither S_OK nor S_FALSE.
inline constexpr HRESULT kGrantToSelfSuppressed = 2;

// A grant or revoke from a sender whose role does not allow it (E_ACCESSDENIED's value).
inline constexpr HRESULT kGrantSenderRefused = static_cast<HRESULT>(0x80070005u);

// Control requests a presenting participant keeps waiting at once from ids it does not know as
// participants. All of them come from the one peer of the call, so they count against it: far more
// than a presenter answers by hand, so only a flood of requests under made-up ids reaches the
// limit. Known participants always have room besides.
inline constexpr size_t kMaxControlRequests = 256;
// Participants a participant side knows by their participant information at once (a session
// holds far fewer; a peer that announces more is not believed).
inline constexpr size_t kMaxKnownParticipants = 1024;

// The participants (by call id) that the web service made moderators of the current session.
// The session client keeps this list from the service's answers and empties it when the session
// ends; moderation objects read it to accept presentation and control grants from them. A
// participant's own claim to a role (its status string) never enters it. Any thread.
class ConferredModerators
{
public:
    static void Set(const QSet<zbuid> &moderators);
    static bool Contains(const zbuid &call);
};

// What a moderation object uses of its call. ZB::Call is adapted to it (CallModerationHost in
// moderationcall.cpp); tests give a fake.
class IModerationHost
{
public:
    virtual ~IModerationHost() = default;
    // The call's own descriptors; never null while the call exists.
    virtual EndpointDescriptor *GetLocalEndpoint() = 0;
    virtual EndpointDescriptor *GetRemoteEndpoint() = 0;
    // INetworkCallDelivery::SendPacket of the call; the caller keeps its reference.
    virtual HRESULT SendPacket(int channel, IPacket *packet) = 0;
    virtual HRESULT RaiseMediaRequested(const zbuid &call, zbuint32 code, bool requested) = 0;
    virtual HRESULT RaiseMediaGranted(const zbuid &call, zbuint32 code, bool granted) = 0;
    virtual HRESULT RaiseParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                          const QString &name) = 0;
};

// Base of both kinds. Not reference counted: the call owns and deletes it.
class Moderation : public ICallModeration, public DebugObject
{
public:
    // Reads the own id from the call's local descriptor. A null host (no call) is allowed: every
    // state setter and handler then answers E_UNEXPECTED.
    Moderation(IModerationHost *host, const QString &debugName);
    // Adapts call (which must outlive this object). Defined with the call adapter.
    Moderation(Call *call, const QString &debugName);
    ~Moderation() override;

    Moderation(const Moderation &) = delete;
    Moderation &operator=(const Moderation &) = delete;

    HRESULT Initialize() override = 0;
    HRESULT Uninitialize() override = 0;
    // Releases the held allocator and keeps p with a reference; S_OK, or E_FAIL for null (the old
    // one is released all the same).
    HRESULT SetPacketAllocator(IPacketAllocator *p) override;

    // Class 32: sender = header id; code and value after the target id when flag bit 0 is set.
    // S_OK once OnRequest ran. A packet too short for its fields is dropped with a log line and
    // E_FAIL.
    HRESULT OnRequestPacket(IPacket *packet) override;
    // Class 35: subject id, code and revoke value, after the target id when flag bit 0 is set.
    // The header id is the sender: a grant from a sender that may not give that right
    // (MayGrant) is consumed without effect and answers kGrantSenderRefused.
    HRESULT OnGrantPacket(IPacket *packet) override;
    // Class 37 has no meaning here: S_FALSE, so the call passes it on to its sinks.
    HRESULT OnStatusPacket(IPacket *packet) override;

    virtual HRESULT OnRequest(const zbuid &sender, zbuint32 code, zbuint16 value) = 0;
    // Applies a grant whose sender has been checked.
    virtual HRESULT OnGrant(const zbuid &subject, zbuint32 code, zbuint16 value) = 0;

    // Whether sender's role lets it grant or revoke code (to subject) here. Any code: the server
    // itself (null id), the remote end of the call or a conferred moderator; besides, the
    // presenter for "KMOI", and for the revoke of its own "KMRP". Never the own id, which only a
    // forged packet carries in. False without a call.
    bool MayGrant(const zbuid &sender, const zbuid &subject, zbuint32 code, bool revoke) const;
    // Traces only.
    virtual HRESULT OnStatus(const zbuid &id, zbuint32 code, zbuint16 status);

    // Rights held now (all 16 bytes compared; a null id equals a null holder).
    bool IsPresenter(const zbuid &id) const { return m_presenter == id; }
    bool IsController(const zbuid &id) const { return m_controller == id; }
    const zbuid &GetPresenter() const { return m_presenter; }
    const zbuid &GetController() const { return m_controller; }
    const zbuid &GetOwnId() const { return m_ownId; }

    // Stores id as controller: OnMediaGranted(old, "KMOI", false) when there was one, then
    // OnMediaGranted(id, "KMOI", true) when id is not null (also when unchanged). E_UNEXPECTED
    // without a call.
    HRESULT SetController(const zbuid &id);
    // Stores id as presenter: OnMediaGranted(old, "KMRP", false) when there was one (and the
    // controller is cleared when the old presenter was this side), then OnMediaGranted(id, "KMRP",
    // true) and SetController(id) when id is not null.
    HRESULT SetPresenter(const zbuid &id);

    // Writes and sends a class-35 packet on the control channel: directed (flags 1, 60 bytes,
    // target = subject) or not (flags 2, 44 bytes); revoke 0 grants, 1 revokes. A directed control
    // grant to the own id is never sent: kGrantToSelfSuppressed. E_UNEXPECTED without allocator.
    HRESULT SendGrant(const zbuid &subject, zbuint32 code, zbuint16 revoke, bool directed);
    // Writes and sends a class-32 packet: to target (flags 1, 44 bytes) or to nobody in particular
    // for a null target (flags 2, 28 bytes); value 0 requests, 1 withdraws.
    HRESULT SendRequest(const zbuid &target, zbuint32 code, bool request);
    // Class 6 announcing the local endpoint: client id, terminal type, user name as UTF-8 cut at a
    // character boundary to at most 984 bytes.
    HRESULT SendParticipantInfo();

    // "*ME*" for the own id, "<null>" for the null id, else the id in upper case.
    QString IdText(const zbuid &id) const;

protected:
    IModerationHost *Host() const { return m_pHost; }
    bool HasPacketAllocator() const { return m_pAllocator != nullptr; }
    // Uninitialize of both kinds: releases the allocator and ends the object, which from then on
    // raises no notification (it may still be finishing an operation that a sink interrupted).
    void End();

    // The host's notifications, raised only while the object has not ended (S_FALSE after).
    HRESULT RaiseMediaRequested(const zbuid &call, zbuint32 code, bool requested);
    HRESULT RaiseMediaGranted(const zbuid &call, zbuint32 code, bool granted);
    HRESULT RaiseParticipantEnter(const zbuid &call, const zbuid &client, ETerminalType type,
                                  const QString &name);

private:
    void ReadOwnId();

    std::unique_ptr<IModerationHost> m_ownedHost; // the call adapter, when built from a Call
    IModerationHost *m_pHost = nullptr;
    IPacketAllocator *m_pAllocator = nullptr; // one reference
    zbuid m_presenter;
    zbuid m_controller;
    zbuid m_ownId;
    bool m_bEnded = false;
    // Refused grants are logged, but a peer that sends them by the thousand is only counted.
    RepeatWarning m_refusedGrants{lcZbModeration, "rights changes from senders without the role"};
};

// The side that placed a point-to-point call to another conference client.
class ModerationMaster : public Moderation
{
public:
    ModerationMaster(IModerationHost *host, const QString &debugName);
    ModerationMaster(Call *call, const QString &debugName);

    // Announces the local endpoint (class 6), raises OnParticipantEnter for the remote one, grants
    // itself presentation (sent) and control (not sent) and becomes presenter and controller.
    HRESULT Initialize() override;
    // Releases the allocator, forgets a pending control request (a pending presentation request
    // stays); raises nothing from then on.
    HRESULT Uninitialize() override;

    HRESULT RequestPresentation(bool request) override;
    HRESULT GrantPresentation(const zbuid &id, bool grant) override;
    HRESULT RequestControl(bool request) override;
    HRESULT GrantControl(const zbuid &id, bool grant) override;
    // Other media rights are not carried by the master: trace, S_OK.
    HRESULT RequestMedia(zbuint32 code, bool request) override;
    HRESULT GrantMedia(const zbuid &id, zbuint32 code, bool grant) override;

    HRESULT OnRequest(const zbuid &sender, zbuint32 code, zbuint16 value) override;
    HRESULT OnGrant(const zbuid &subject, zbuint32 code, zbuint16 value) override;

    const zbuid &GetRemoteId() const { return m_remoteId; }
    bool IsPresentationRequestPending() const { return m_bPresentationRequest; }
    bool IsControlRequestPending() const { return m_bControlRequest; }

private:
    zbuid m_remoteId;
    bool m_bPresentationRequest = false;
    bool m_bControlRequest = false;
};

// The participant side.
class ModerationSlave : public Moderation
{
public:
    ModerationSlave(IModerationHost *host, const QString &debugName);
    ModerationSlave(Call *call, const QString &debugName);

    // Sends nothing: the presenter is learnt from the grants that arrive. E_UNEXPECTED without
    // allocator.
    HRESULT Initialize() override;
    // Releases the allocator and empties the request queue; raises nothing from then on.
    HRESULT Uninitialize() override;

    HRESULT RequestPresentation(bool request) override;
    HRESULT GrantPresentation(const zbuid &id, bool grant) override;
    HRESULT RequestControl(bool request) override;
    HRESULT GrantControl(const zbuid &id, bool grant) override;
    HRESULT RequestMedia(zbuint32 code, bool request) override;
    HRESULT GrantMedia(const zbuid &id, zbuint32 code, bool grant) override;

    HRESULT OnRequest(const zbuid &sender, zbuint32 code, zbuint16 value) override;
    HRESULT OnGrant(const zbuid &subject, zbuint32 code, zbuint16 value) override;

    void OnParticipant(const zbuid &id, bool present) override;
    // Known participants: the call's peer, the presenter, the controller and those announced by
    // participant information.
    bool IsKnownParticipant(const zbuid &id) const;

    // The queue of pending control requests (each id at most once, arrival order, at most
    // kMaxControlRequests from ids that are not known participants); every operation takes
    // constant time. E_FAIL when already queued; E_OUTOFMEMORY, with a log line, when an unknown
    // id finds no room.
    HRESULT AddRequest(const zbuid &id);
    HRESULT RemoveRequest(const zbuid &id); // E_FAIL when not queued
    bool HasRequest(const zbuid &id);
    HRESULT ClearRequests();
    size_t GetRequestCount();

private:
    // Guards both members below (recursive: AddRequest calls HasRequest). They always hold the
    // same ids: the list keeps the arrival order, the index finds an id's entry.
    SimpleLock m_requestLock;
    struct QueuedRequest
    {
        std::list<zbuid>::iterator position;
        bool unknown; // counted in m_unknownRequests
    };
    std::list<zbuid> m_requests;
    QHash<zbuid, QueuedRequest> m_requestIndex;
    size_t m_unknownRequests = 0;
    // Announced participants (at most kMaxKnownParticipants).
    QSet<zbuid> m_participants;
    // The last state raised of other media requests, per known participant and right (at most
    // kMaxControlRequests): a repeated request raises nothing again.
    QHash<QPair<zbuid, zbuint32>, bool> m_mediaRequests;
    RepeatWarning m_ignoredMediaRequests{lcZbModeration, "media requests from unknown senders"};
    // Requests refused because the queue is full are logged, and counted once they repeat.
    RepeatWarning m_refusedRequests{lcZbModeration, "control requests beyond the queue's limit"};
};

// The adapter of a call (moderationcall.cpp); null for a null call.
std::unique_ptr<IModerationHost> MakeCallModerationHost(Call *call);

// Makes every call created from now on use ModerationMaster / ModerationSlave (through
// SetCallModerationFactory). The network manager calls it when it is constructed.
void RegisterModerationFactory();

} // namespace ZB
