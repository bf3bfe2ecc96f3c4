#pragma once
// Shared pieces of the planned-session tests: a web-service client signed in by a crafted
// sign-in reply, and a stand-in for the main window's services.

#include "api/orv.h"
#include "api/orvcommandrecords.h"
#include "sessions/sessionhost.h"

#include <QStandardItemModel>
#include <QString>

#include <vector>

namespace sessionstest {

// Feeds the client a sign-in reply, as if the service had answered: host or guest account,
// with or without voice over IP.
inline void SignIn(Orv& orv, bool host, bool voipEnabled)
{
    const QString body = QStringLiteral("<zorbeth><username>ada@example.org</username><guestaccount>%1</guestaccount>"
                                        "<voipEnabled>%2</voipEnabled><skin>kn</skin></zorbeth>")
                             .arg(host ? 0 : 1)
                             .arg(voipEnabled ? 1 : 0);
    CCredentials credentials;
    credentials.eMail = QStringLiteral("ada@example.org");
    orv.SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control?cmdseq=0"), 200, body,
                               Orv::CmdValidateLogin, nullptr, QVariant::fromValue(credentials));
}

// Records what the sessions library asks of the main window.
class FakeHost : public ISessionHost
{
public:
    struct Dial
    {
        QString number;
        bool voice, data, remember;
    };
    QStandardItemModel* model = nullptr;
    std::vector<CPlannedSession> sessions;
    std::vector<Dial> dials;
    std::vector<QString> invites;
    std::vector<QString> actions;
    int createRequests = 0;
    int editRequests = 0;
    int hiddenForDialogCalls = 0;
    int crashChecks = 0;

    QStandardItemModel* GetPlannedSessionModel() override { return model; }
    HRESULT FindPlannedSession(const QString& accessCode, CPlannedSession& out) override
    {
        for (const CPlannedSession& s : sessions) {
            if (!accessCode.isEmpty() && s.accessCode == accessCode) {
                out = s;
                return S_OK;
            }
        }
        return E_FAIL;
    }
    void EditPlannedSession(QWidget*) override { ++createRequests; }
    void EditPlannedSession(CPlannedSession&, QWidget*) override { ++editRequests; }
    void DialNumber(const QString& number, bool voice, bool data, bool remember) override
    {
        dials.push_back({number, voice, data, remember});
    }
    void ShowInvite(const QString& accessCode, const QString& label) override { invites.push_back(accessCode + label); }
    void ActionHostSession() override { actions.push_back(QStringLiteral("host")); }
    void ActionInvite() override { actions.push_back(QStringLiteral("invite")); }
    void ActionJoinSession() override { actions.push_back(QStringLiteral("join")); }
    void ActionAddSession() override { actions.push_back(QStringLiteral("add")); }
    void SendCrashReports(bool) override { ++crashChecks; }
    void SetHiddenForDialog(bool) override { ++hiddenForDialogCalls; }
};

} // namespace sessionstest
