#include "net/proxycredentials.h"

#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "net/proxylogindialog.h"
#include "net/zbproxy.h"

namespace {

QPointer<ProxyCredentialPrompter> g_processPrompter;

} // namespace

ProxyCredentialPrompter::ProxyCredentialPrompter(QObject* parent)
    : QObject(parent)
{
    m_keyringWait.setInterval(kKeyringLookMs);
    connect(&m_keyringWait, &QTimer::timeout, this, &ProxyCredentialPrompter::CheckStoredPassword);
}

ProxyCredentialPrompter::~ProxyCredentialPrompter()
{
    if (m_ownsDialog && m_dialog)
        delete m_dialog.data();
}

void ProxyCredentialPrompter::SetProcessPrompter(ProxyCredentialPrompter* prompter)
{
    g_processPrompter = prompter;
}

ProxyCredentialPrompter* ProxyCredentialPrompter::ProcessPrompter()
{
    return g_processPrompter.data();
}

void ProxyCredentialPrompter::SlotPromptForCredentials(const QString& proxyName)
{
    if (!proxyName.isEmpty())
        m_proxyName = proxyName;
    Q_EMIT SignalPromptRequested();
    // While a prompt is open or queued, other connections' 407 answers wait for its answer:
    // one prompt at a time answers for all of them.
    if (m_prompting || m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &ProxyCredentialPrompter::RunPrompt, Qt::QueuedConnection);
}

void ProxyCredentialPrompter::RunPrompt()
{
    m_queued = false;
    if (m_prompting)
        return;
    m_prompting = true;
    // The stored proxy login may still be on its way from a keyring that answers late: the
    // connections try it before the user is asked for one it already gave.
    if (ZbProxyList::PasswordPending()) {
        m_keyringWait.start();
        return;
    }
    if (!m_dialog) {
        QWidget* parent = MainWindowWidget();
        m_dialog = new ProxyLoginDialog(parent);
        m_ownsDialog = (parent == nullptr);
    }
    // Asked again after a refusal, the user corrects the password: the name stays, and what is
    // typed goes into the password field rather than, in clear, into the user name.
    ZbProxyInfo* entry = nullptr;
    if (FAILED(ZbProxyList::GetProxy(false, &entry)))
        entry = nullptr;
    QString user = m_dialog->GetUserName();
    if (user.isEmpty() && entry)
        user = entry->GetUser();
    QString proxy = m_proxyName;
    if (proxy.isEmpty() && entry && !entry->GetAddress().isEmpty())
        proxy = QStringLiteral("%1:%2").arg(entry->GetAddress(),
                                            QString::number(entry->GetPort() != 0 ? entry->GetPort() : 80));
    m_dialog->SetProxyName(proxy);
    const int saved = m_dialog->Prompt(user, QString());
    if (saved == 1 && m_dialog) {
        Q_EMIT SignalPromptHasNewCredentials(m_dialog->GetUserName(), m_dialog->GetPassword());
        // Every path through the proxy takes them, whatever the last network test said: the
        // session's data connection as much as the web requests.
        ZbProxyList::NotifyCredentialsChanged();
    } else
        Q_EMIT SignalPromptCancelled();
    m_prompting = false;
}

void ProxyCredentialPrompter::CheckStoredPassword()
{
    if (ZbProxyList::PasswordPending())
        return;
    m_keyringWait.stop();
    m_prompting = false;
    if (ZbProxyList::HasPassword()) {
        Q_EMIT SignalStoredCredentialsArrived();
        ZbProxyList::NotifyCredentialsChanged();
    } else {
        RunPrompt();
    }
}
