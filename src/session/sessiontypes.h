#pragma once

// Types the session client shares with the main window, and the small interfaces through which
// it reaches the phone controller, the participant roster and the preferences. The application
// hands the real objects in; tests hand in fakes.

#include "foundation/zbtypes.h"

#include <QString>
#include <QUrl>
#include <QUuid>

// Result of trying to join a session (declared with the registered signal types): 0 success,
// 700-713 web-service and call failures, 800-811 data-server failures, 900 anything else, 901
// software update required. Values outside these are carried unchanged.
enum EKn4Result : int {
    Kn4Success = 0,
    Kn4CallTimeout = 700,
    Kn4InvalidAccessCode = 701,
    Kn4NotLoggedIn = 702,
    Kn4LoggedInElsewhere = 703,
    Kn4LoggedInHere = 704,
    Kn4InvalidAccount = 705,
    Kn4DataServerError = 706,
    Kn4InvalidOtp = 707,
    Kn4TooManySessions = 709,
    Kn4InvalidSession = 710,
    Kn4FileNotFound = 711,
    Kn4ParameterError = 712,
    Kn4OutsideSchedule = 713,
    Kn4DnsError = 800,
    Kn4CallRejected = 801,
    Kn4InvalidDataSession = 802,
    Kn4ServerFull = 803,
    Kn4SessionFull = 804,
    Kn4SessionLocked = 805,
    Kn4PasswordRequired = 806,
    Kn4InvalidPassword = 807,
    Kn4TopProviderUnreachable = 808,
    Kn4InvalidCertificate = 809,
    Kn4NoSsl = 810,
    Kn4DataCallError = 811,
    Kn4UnknownError = 900,
    Kn4UpdateRequired = 901,
};

namespace session {

// Call and client ids travel as the id's text in upper case with braces. Text that is not an id
// comes back unchanged (an empty text stays empty: it addresses everybody).
QString CallGuidText(const QUuid& id);
QString NormalizeGuidText(const QString& text);
// The id of a call GUID text; the null id (everybody) for empty or malformed text.
QUuid GuidFromText(const QString& text);

} // namespace session

// The phone controller as the session client uses it. GUI thread.
class ISessionPhone
{
public:
    virtual ~ISessionPhone() = default;
    // Dials number on server (the configured voice server when empty), announcing callerId (the
    // stored alias when empty), muted on join when asked.
    virtual void Dial(const QString& callerId, const QString& number, const QString& server, ESpeed speed,
                      bool muteOnJoin) = 0;
    // Whether that phone call (-1: any) is connected.
    virtual bool IsCallConnected(int call) = 0;
    // Whether the current phone call is an incoming one.
    virtual bool IsIncomingCall() = 0;
};

// The preference getters the session client reads. A client without one uses the defaults of
// SessionSetupDefaults below.
class ISessionSetup
{
public:
    virtual ~ISessionSetup() = default;
    virtual ESpeed GetNetworkSpeed() = 0;
    virtual QUrl GetWebServerUrl() = 0;
    virtual bool IsShareClipboard() = 0;
    virtual bool IsAutoRecord() = 0;
    virtual bool IsGdiCaptureOff() = 0;
    virtual bool UseQep2() = 0;
    virtual bool UseJp2k() = 0;
    virtual int GetColorTolerance() = 0;
    virtual bool UseLowQuality() = 0;
    virtual bool UseMediumQuality() = 0;
    virtual bool UseGoodQuality() = 0;
    virtual bool UseHighQuality() = 0;
};

// The preferences' documented defaults; the two preferences with known keys are read from the
// preference store ("pref_shareClipboard", "pref_autoRecord").
class SessionSetupDefaults : public ISessionSetup
{
public:
    ESpeed GetNetworkSpeed() override { return ESpeed(2); }
    QUrl GetWebServerUrl() override { return QUrl(); }
    bool IsShareClipboard() override;
    bool IsAutoRecord() override;
    bool IsGdiCaptureOff() override { return false; }
    bool UseQep2() override { return true; }
    bool UseJp2k() override { return false; }
    int GetColorTolerance() override { return 0; }
    bool UseLowQuality() override { return true; }
    bool UseMediumQuality() override { return true; }
    bool UseGoodQuality() override { return true; }
    bool UseHighQuality() override { return true; }
};

class CParticipant;

class ParticipantListDockWidget;

// The roster operations the session client calls (the roster's own names). Flag indexes are the
// roster's: 0 onVoice, 3 presenter, 4 moderator, 6 host.
class ISessionRoster
{
public:
    virtual ~ISessionRoster() = default;
    virtual HRESULT FindByCall(const QString& callGuid, CParticipant** out) = 0;
    virtual HRESULT FindByClient(const QString& clientGuid, CParticipant** out) = 0;
    virtual HRESULT SetParticipantFlag(CParticipant* participant, int index, bool value) = 0;
    virtual HRESULT SetParticipantFlagByCall(const QString& callGuid, int index, bool value) = 0;
    // The own entry, or null.
    virtual CParticipant* OwnParticipant() = 0;
    // Reads of a record the client needs.
    virtual QString DisplayName(CParticipant* participant) = 0;
    virtual QString CallGuidText(CParticipant* participant) = 0;
    virtual bool Flag(CParticipant* participant, int index) = 0;
};

// The roster itself behind ISessionRoster; null uses the process-wide roster when there is one.
class SessionRosterAccess : public ISessionRoster
{
public:
    explicit SessionRosterAccess(ParticipantListDockWidget* roster = nullptr) : m_roster(roster) {}
    HRESULT FindByCall(const QString& callGuid, CParticipant** out) override;
    HRESULT FindByClient(const QString& clientGuid, CParticipant** out) override;
    HRESULT SetParticipantFlag(CParticipant* participant, int index, bool value) override;
    HRESULT SetParticipantFlagByCall(const QString& callGuid, int index, bool value) override;
    CParticipant* OwnParticipant() override;
    QString DisplayName(CParticipant* participant) override;
    QString CallGuidText(CParticipant* participant) override;
    bool Flag(CParticipant* participant, int index) override;

private:
    ParticipantListDockWidget* Roster() const;
    ParticipantListDockWidget* m_roster;
};
