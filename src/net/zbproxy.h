#pragma once

// The proxy registry: through which proxy, if any, each connection of the program's own HTTP
// client goes.
//
// ZbProxyInfo is one entry (kind, address, port, credentials, a trial override and result
// counters). ZbProxyList is the process-wide registry: the proxy mode, a configured pair of
// entries (one for plain HTTP connections, one for TLS and raw connections), the stored list
// that is rotated through after refused connections, and the shared direct entry.
//
// Identity: every entry carries a key, unique in the process and copied with the entry, by
// which a connection finds the entry it was created with again. Descriptions are for people
// (system reports, logs): they name kind, address, port and user, never the password.
//
// Threads: everything runs on the GUI thread. The registry's state is guarded by one recursive
// mutex (the getters call one another while holding it); entries take no lock.

#include "foundation/zbtypes.h"

#include <QNetworkProxyFactory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class ProxyCredentialPrompter;

class ZbProxyInfo : public QObject
{
    Q_OBJECT

public:
    enum Type : int { Invalid = -1, Direct = 0, Socks5 = 1, Http = 2 };

    // A direct entry.
    ZbProxyInfo();
    // An entry of that type without address, port or credentials.
    explicit ZbProxyInfo(int type);
    // A full entry. With a user name and a password both given it also takes them as the
    // remembered credentials (SlotPromptHasNewCredentials).
    ZbProxyInfo(int type, const QString& address, quint16 port, bool https, const QString& user,
                const QString& password);
    ~ZbProxyInfo() override;

    // Copies every field: key, override and counters included. Signal connections stay.
    ZbProxyInfo& operator=(const ZbProxyInfo& other);
    ZbProxyInfo(const ZbProxyInfo&) = delete;

    // A new entry from the full constructor; the caller owns it.
    static ZbProxyInfo* Create(int type, const QString& address, quint16 port, bool https, const QString& user,
                               const QString& password);
    // The shared direct entry (never deleted).
    static ZbProxyInfo* GetDirectEntry();

    // The effective values: the trial override's while one is pending.
    int GetType() const;
    quint16 GetPort() const;    // 0 for direct and invalid entries
    QString GetAddress() const; // empty for direct and invalid entries
    bool IsHttps() const;
    // The entry's own user name or password, else the remembered one; empty for direct and
    // invalid entries.
    QString GetUser() const;
    QString GetPassword() const;
    HRESULT GetSettings(int& type, QString& address, quint16& port, QString& user, QString& password) const;

    // "<kind> <address>:<port> for <scheme>" and the user name when there is one.
    void BuildDescription(QString& out) const;
    const QString& GetDescription();
    quint64 GetKey() const { return m_key; }

    // Trial of new settings: an HTTP proxy at the address (0), or direct for an empty address (1).
    HRESULT SetOverride(const QString& address, quint16 port);
    // Ends the trial: applied (0) or dropped (1).
    HRESULT AcceptOverride(bool accept);
    // Counts one connection outcome; lastOk receives the new last-result flag. Always 1.
    HRESULT CountResult(bool refused, bool& lastOk);
    int AcceptedCount() const { return m_acceptedCount; }
    int RefusalCount() const { return m_refusalCount; }
    bool LastResultOk() const { return m_lastResultOk; }

    // Forgets the remembered credentials so the next GetUser/GetPassword reads them from the
    // settings again (a new settings store was opened).
    static void ForgetRememberedCredentials();

    // The entry's stored password (under the settings key `key`) is still to come from the
    // keyring: the entry takes it once the keyring has answered, unless it has got a password of
    // its own by then. GUI thread.
    void AwaitStoredPassword(const QString& key);
    // Whether the password this entry would use is still to come from the keyring: it has none
    // of its own and its own settings key, or the remembered login's, is still being read. Reads
    // of other keys (another profile's, the account's) do not count. GUI thread.
    bool PasswordPending() const;

public Q_SLOTS:
    // New credentials typed by the user: they become this entry's and the remembered ones,
    // which are written to the settings at once.
    void SlotPromptHasNewCredentials(QString strUserName, QString strPassword);

private:
    void ConnectCredentialSource();

    int m_type = Direct;
    quint16 m_port = 0;
    QString m_address;
    QString m_user;
    QString m_password;
    bool m_https = false;
    QString m_description;
    bool m_overrideSet = false;
    int m_overrideType = Invalid;
    quint16 m_overridePort = 0;
    QString m_overrideAddress;
    bool m_lastResultOk = true;
    int m_acceptedCount = 0;
    int m_refusalCount = 0;
    quint64 m_key = 0;
    QString m_passwordKey; // the settings key its own password is stored under; empty when none
};

class ZbProxyList : public QObject
{
    Q_OBJECT

public:
    enum Mode : int { ModeNone = 0, ModeRotate = 1, ModeManual = 2 };

    // One instance exists while the program runs; it is the sender of SignalNetworkProxyUpdated.
    ZbProxyList();
    // Deletes the pair entries and clears the direct entry pointer (GetDirectProxy then fails).
    ~ZbProxyList() override;

    static HRESULT GetProxyMode(int& mode);
    static HRESULT GetDirectProxy(ZbProxyInfo** out);
    static HRESULT GetManualProxy(bool https, ZbProxyInfo** out);
    static HRESULT GetNextProxy(bool https, ZbProxyInfo** out);
    static HRESULT GetCurrentProxy(bool https, ZbProxyInfo** out);
    // The proxy for a new connection of the kind.
    static HRESULT GetProxy(bool https, ZbProxyInfo** out);
    // Where a new connection of the kind to `host` goes: true through the kind's proxy (its
    // address, and its port or the kind's usual one, 443 or 80, when it names none), false
    // directly (no proxy for the kind, or the proxy is that host itself). `entry` receives the
    // kind's entry, or null when the registry has none. The program's own HTTP client and its
    // requests through Qt's network access (ZbProxyFactory) are routed by this one rule.
    static bool Route(bool https, const QString& host, ZbProxyInfo** entry, QString* proxyHost, quint16* proxyPort);
    // Whether the proxy of either kind for a new connection has a password (its own or the
    // remembered one).
    static bool HasPassword();
    // Whether the proxy of either kind for a new connection waits for its password from the
    // keyring (ZbProxyInfo::PasswordPending).
    static bool PasswordPending();
    // The proxy to retry with after a refused connection (moves the rotation on in mode 1).
    static HRESULT GetConnectionProxy(bool https, ZbProxyInfo** out);
    // The entry whose description equals the text (list, then Http, Https and direct entry).
    static HRESULT FindProxy(const QString& description, ZbProxyInfo** out);
    // The entry with that key, searched in the same order.
    static HRESULT FindProxyByKey(quint64 key, ZbProxyInfo** out);
    static HRESULT ReleaseProxy(ZbProxyInfo** entry);
    // Connects SignalNetworkProxyUpdated queued to receiver's SlotNetworkProxyUpdated() and emits
    // it once.
    static HRESULT ConnectProxyUpdated(QObject* receiver);
    static HRESULT SetManualProxies(int mode, const QString& httpAddress, quint16 httpPort, const QString& httpsAddress,
                                    quint16 httpsPort);
    static HRESULT AcceptProxyChange(bool accept);
    // New proxy credentials were handed to the entries: listeners (the session library) take
    // them, as they take a changed setting.
    static void NotifyCredentialsChanged();
    static HRESULT ClearCache(bool);
    static HRESULT LoadSettings(int mode);
    static HRESULT SaveSettings();
    static QString SettingsKey(const QString& prefix, const QVariant& index);
    static HRESULT SaveEntry(const QVariant& index, ZbProxyInfo* entry);
    static HRESULT LoadEntry(const QVariant& index, ZbProxyInfo** out);

    // The stored list (registry-owned) and the rotation indexes, for reports and tests.
    static int ListSize();
    static int RotationIndex(bool https);

    // Back to the state at start-up: mode 0, no pair, an empty list (its entries deleted),
    // indexes -1. For a change of settings store and for tests.
    static void Reset();

Q_SIGNALS:
    void SignalNetworkProxyUpdated();

private:
    static void EmitUpdated();
};

// The registry as Qt's proxy factory, for requests made through QNetworkAccessManager: each goes
// where the program's own HTTP client would send it (ZbProxyList::Route, the https kind for
// "https" URLs), through an HTTP or SOCKS5 proxy as the entry's type says, with the entry's
// credentials. GUI thread, as the registry.
class ZbProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
};
