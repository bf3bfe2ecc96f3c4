#pragma once

// Asking the user for proxy credentials when a proxy answers 407, and handing what was typed to
// the proxy entries.
//
// One prompter serves the process. The preferences dialog creates it (or uses one made for it)
// before the proxy registry loads its first entries and registers it with SetProcessPrompter;
// connections then ask it through ZbConnection::SignalPromptForCredentials, and every proxy entry
// constructed with a proxy type listens to its SignalPromptHasNewCredentials.
//
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "net/proxylogindialog.h"

class ProxyCredentialPrompter : public QObject
{
    Q_OBJECT

public:
    explicit ProxyCredentialPrompter(QObject* parent = nullptr);
    ~ProxyCredentialPrompter() override;

    // The prompter that connections and proxy entries use; null until one is registered.
    // A destroyed prompter unregisters itself.
    static void SetProcessPrompter(ProxyCredentialPrompter* prompter);
    static ProxyCredentialPrompter* ProcessPrompter();

    // The login dialog once the first prompt has created it (kept for later prompts).
    ProxyLoginDialog* Dialog() const { return m_dialog; }
    // A prompt is open or queued.
    bool IsPrompting() const { return m_prompting || m_queued; }

public Q_SLOTS:
    // A proxy (`proxyName`, "address:port"; empty: the proxy of the registry for plain HTTP)
    // asked for credentials: emits SignalPromptRequested at once and queues one "Web Proxy Login"
    // unless a prompt is already open or queued. The prompt names the proxy, and shows the user
    // name last given (typed, or stored) with the keyboard in the password field, or empty fields
    // when none is known. The prompt runs from the event loop, never inside the handler of the
    // connection that asked: the modal dialog runs a nested event loop in which that connection
    // may end. When the user saves, SignalPromptHasNewCredentials carries the trimmed user name
    // and the password as typed; when the prompt is cancelled or closed, SignalPromptCancelled
    // follows. While the proxy's own password (not any other) is still to come from the keyring,
    // the prompt waits for it; when the proxies then have a password,
    // SignalStoredCredentialsArrived comes instead of the prompt.
    void SlotPromptForCredentials(const QString& proxyName = QString());

Q_SIGNALS:
    void SignalPromptRequested();
    void SignalPromptHasNewCredentials(QString strUserName, QString strPassword);
    void SignalPromptCancelled();
    // The proxy login kept in the keyring came after the proxy had asked: try again with it.
    void SignalStoredCredentialsArrived();

private:
    void RunPrompt();
    void CheckStoredPassword();

    // How often the wait for the proxy's password from the keyring looks again: the store tells
    // when every read has ended, not when one key's has.
    static constexpr int kKeyringLookMs = 200;

    QPointer<ProxyLoginDialog> m_dialog;
    bool m_ownsDialog = false;
    bool m_prompting = false;
    bool m_queued = false;
    QString m_proxyName; // the proxy that asked last
    QTimer m_keyringWait;
};
