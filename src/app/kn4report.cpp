// The call and system information report of the log window, the one-line account description,
// and logging out.

#include "app/kn4.h"
#include "app/logwindowhooks.h"
#include "app/phoneport.h"
#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/zbstateengine.h"
#include "net/zbproxy.h"
#include "session/telarixclient.h"

QString kn4::AccountText(const CAccountInfo& account)
{
    if (!account.validated)
        return QStringLiteral("Not Validated");
    QString text;
    const QString label = !account.skinLabel.isEmpty() ? account.skinLabel : account.skin;
    if (!label.isEmpty())
        text = label + QLatin1Char(' ');
    text += account.host ? QStringLiteral("Host") : QStringLiteral("Guest");
    if (account.st)
        text += QStringLiteral(", Zorbeth Employee");
    if (account.voipEnabled)
        text += QStringLiteral(", VoIP");
    if (account.queueCount > 0)
        text += QStringLiteral(", %1 Queues").arg(account.queueCount);
    return text;
}

QString kn4::GetSystemInformation(const QString& separator)
{
    SystemReportExtras extras;
    QString installed, accountEdition;
    if (const Skin* skin = Skin::Instance()) {
        installed = QStringLiteral("%1 %2").arg(skin->BrandName(Skin::FileSkinName()), Skin::EditionRoleName());
        accountEdition = QStringLiteral("%1 %2").arg(skin->BrandName(Skin::AccountSkinName()), Skin::AccountRoleName());
    }
    const bool differ = installed.compare(accountEdition, Qt::CaseInsensitive) != 0;
    extras.account = AccountText(m_account) + (differ ? QStringLiteral("  *[Installed: %1]").arg(installed) : QString());
    extras.type = QStringLiteral("Account: %1, Installed: %2").arg(accountEdition, installed);

    ZbStateEngine* engine = ZbStateEngine::Instance();
    const bool dataCall = engine && engine->IsConnected(1);
    if (m_session && (dataCall || IsCallConnectedOnPhone())) {
        const CActiveSession& active = m_session->activeSession();
        extras.currentCall = {
            {QStringLiteral("Access Code:"), active.pin},
            {QStringLiteral("Data Server:"), QStringLiteral("%1:%2").arg(active.ip).arg(active.port)},
            {QStringLiteral("Voice Server:"), active.voipip},
            {QStringLiteral("DNS:"), active.ipdns},
            {QStringLiteral("NAT:"), active.natip},
            {QStringLiteral("IP2:"), active.ip2},
        };
        ZbProxyInfo* proxy = nullptr;
        if (SUCCEEDED(m_session->GetProxyInfo(&proxy)) && proxy) {
            extras.currentCall.append({QStringLiteral("Data Proxy:"), proxy->GetDescription()});
            delete proxy;
        }
    }
    extras.sslAvailable = m_sslAvailable;
    if (m_phone) {
        extras.mics = m_phone->GetMicDevices();
        extras.speakers = m_phone->GetSpeakerDevices();
    }
    const QStringList lines = SystemInformationLines(m_session, extras);
    QString report;
    for (const QString& line : lines)
        report += line + separator;
    // The lines end with the closing rule and three empty lines; each line carries its end.
    return report.left(report.size() - separator.size());
}

bool kn4::Logout(const QString& question, bool unregister)
{
    ZbStateEngine* engine = ZbStateEngine::Instance();
    const bool busy = engine && engine->IsBusy();
    // The user asked to leave (Exit, the tray, the desktop's logout): the question only makes
    // sure, and Enter goes on with what was asked.
    if (busy && !AskYesNo(question, EnterAnswers::Yes, this, true))
        return false;
    SettingsSync();
    // Nothing connected or connecting: there is nothing to hang up (the exit sequence hangs up
    // once more anyway).
    if (busy)
        SlotActionDisconnect();
    if (unregister)
        SetRegister(false, false);
    return true;
}
