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

void ProxyCredentialPrompter::SlotPromptForCredentials()
{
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
    if (SettingsSecretsPending()) {
        SettingsWhenSecretsKnown(this, [this] {
            m_prompting = false;
            if (ZbProxyList::HasPassword()) {
                Q_EMIT SignalStoredCredentialsArrived();
                ZbProxyList::NotifyCredentialsChanged();
            } else {
                RunPrompt();
            }
        });
        return;
    }
    if (!m_dialog) {
        QWidget* parent = MainWindowWidget();
        m_dialog = new ProxyLoginDialog(parent);
        m_ownsDialog = (parent == nullptr);
    }
    const int saved = m_dialog->Prompt(QString(), QString());
    if (saved == 1 && m_dialog) {
        Q_EMIT SignalPromptHasNewCredentials(m_dialog->GetUserName(), m_dialog->GetPassword());
        // Every path through the proxy takes them, whatever the last network test said: the
        // session's data connection as much as the web requests.
        ZbProxyList::NotifyCredentialsChanged();
    } else
        Q_EMIT SignalPromptCancelled();
    m_prompting = false;
}
