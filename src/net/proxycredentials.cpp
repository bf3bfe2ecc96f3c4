#include "net/proxycredentials.h"

#include "foundation/dialogs.h"
#include "net/proxylogindialog.h"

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
    // The dialog runs a nested event loop in which another connection may get its own 407:
    // one prompt at a time answers for all of them.
    if (m_prompting)
        return;
    m_prompting = true;
    if (!m_dialog) {
        QWidget* parent = MainWindowWidget();
        m_dialog = new ProxyLoginDialog(parent);
        m_ownsDialog = (parent == nullptr);
    }
    const int saved = m_dialog->Prompt(QString(), QString());
    if (saved == 1 && m_dialog)
        Q_EMIT SignalPromptHasNewCredentials(m_dialog->GetUserName(), m_dialog->GetPassword());
    m_prompting = false;
}
