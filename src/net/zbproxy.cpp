/*
 * Decides which proxy, if any, a new connection goes through, and keeps the proxy entries and
 * their logins in the settings. One process-wide Registry, reached through State(), holds the
 * mode, the manual http and https pair and the rotation list. LoadSettings fills it, GetProxy
 * picks an entry by mode, and Route turns that entry into an address and port, which queryProxy
 * hands to Qt. A login typed at the prompt goes to the listening entries and to two remembered
 * texts that stand in for a missing login. Changes are announced by SignalNetworkProxyUpdated,
 * which needs a living ZbProxyList object.
 */
#include "net/zbproxy.h"

#include "foundation/settings.h"
#include "net/nettypes.h"
#include "net/proxycredentials.h"

#include <QRecursiveMutex>
#include <QMutexLocker>

#include <atomic>
#include <vector>

namespace {

const QString kMemProxyUsername = QStringLiteral("mem_proxyUsername");
const QString kMemProxyPassword = QStringLiteral("mem_proxyPassword");

// Counting starts at 1 because key 0 means "no entry": FindProxyByKey refuses it.
std::atomic<quint64> g_nextKey{1};

// The credentials that serve every entry without its own: null until first read from the
// settings, replaced by each prompt.
QString g_rememberedUser;
QString g_rememberedPassword;

// Null and empty differ here: null means the settings have not been read yet. A missing user is
// therefore remembered as non-null text, or each call would read the settings again.
const QString& RememberedUser()
{
    if (g_rememberedUser.isNull()) {
        g_rememberedUser = SettingsGetScrambledText(kMemProxyUsername, QString());
        if (g_rememberedUser.isNull())
            g_rememberedUser = QLatin1String("");
    }
    return g_rememberedUser;
}

const QString& RememberedPassword()
{
    if (g_rememberedPassword.isNull()) {
        const QString stored = SettingsGetScrambledText(kMemProxyPassword, QString());
        // Still to come from the keyring: asked again the next time, not remembered as none.
        if (SettingsSecretPending(kMemProxyPassword)) {
            // Static because the function returns a reference, which must outlive the call.
            static const QString notYet = QLatin1String("");
            return notYet;
        }
        g_rememberedPassword = stored.isNull() ? QLatin1String("") : stored;
    }
    return g_rememberedPassword;
}

// Registry state, process-wide.
struct Registry
{
    // Recursive because methods that hold it call others that take it again: GetProxy calls
    // GetCurrentProxy, which calls GetNextProxy. A plain mutex would deadlock there.
    QRecursiveMutex lock;
    int mode = ZbProxyList::ModeNone;
    // The mode in force before SetManualProxies, restored when the trial is turned down.
    int previousMode = ZbProxyList::ModeNone;
    // The manual pair, owned here. Both stay null until LoadSettings or SetManualProxies makes
    // them.
    ZbProxyInfo* http = nullptr;
    ZbProxyInfo* https = nullptr;
    // Owned entries for http and https mixed; GetNextProxy skips those of the wrong kind.
    std::vector<ZbProxyInfo*> list;
    // Where the rotation stands for each kind. At -1 nothing has been picked yet, and the first
    // step forward lands on 0.
    int httpsIndex = -1;
    int httpIndex = -1;
    // Set when a ZbProxyList is destroyed; GetDirectProxy then fails until a new one is made or
    // Reset runs.
    bool directCleared = false;
    // The object whose signal announces changes; without one, changes go unannounced.
    ZbProxyList* instance = nullptr;
};

Registry& State()
{
    static Registry registry;
    return registry;
}

// Returns a reference so that GetNextProxy can advance the stored index in place.
int& RotationIndexOf(bool https)
{
    return https ? State().httpsIndex : State().httpIndex;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ZbProxyInfo

ZbProxyInfo::ZbProxyInfo()
    : m_key(g_nextKey++)
{
}

ZbProxyInfo::ZbProxyInfo(int type)
    : m_type(type), m_key(g_nextKey++)
{
    // A direct entry has no use for a login, so it does not listen to the prompt. SetOverride
    // connects it if it later becomes a proxy.
    if (type != Direct)
        ConnectCredentialSource();
}

ZbProxyInfo::ZbProxyInfo(int type, const QString& address, quint16 port, bool https, const QString& user,
                         const QString& password)
    : m_type(type), m_port(port), m_address(address), m_user(user), m_password(password), m_https(https),
      m_key(g_nextKey++)
{
    if (type != Direct)
        ConnectCredentialSource();
    // A complete login takes the same path as one typed at the prompt: the slot also makes it the
    // shared login and writes it to the settings. When several entries are created with full
    // logins, the last one therefore supplies the shared one.
    if (!user.isEmpty() && !password.isEmpty())
        SlotPromptHasNewCredentials(user, password);
}

ZbProxyInfo::~ZbProxyInfo() = default;

// Called from the constructors and again by each SetOverride with an address. The unique
// connection keeps the slot from running several times for one prompt.
void ZbProxyInfo::ConnectCredentialSource()
{
    if (ProxyCredentialPrompter* prompter = ProxyCredentialPrompter::ProcessPrompter())
        connect(prompter, &ProxyCredentialPrompter::SignalPromptHasNewCredentials, this,
                &ZbProxyInfo::SlotPromptHasNewCredentials, Qt::UniqueConnection);
}

// Copies the values, not the signal connections or a wait begun by AwaitStoredPassword. The key is
// copied too, so FindProxyByKey leads from a copy back to the registry's entry, which may have
// changed since.
ZbProxyInfo& ZbProxyInfo::operator=(const ZbProxyInfo& other)
{
    if (this == &other)
        return *this;
    m_type = other.m_type;
    m_port = other.m_port;
    m_address = other.m_address;
    m_user = other.m_user;
    m_password = other.m_password;
    m_https = other.m_https;
    m_description = other.m_description;
    m_overrideSet = other.m_overrideSet;
    m_overrideType = other.m_overrideType;
    m_overridePort = other.m_overridePort;
    m_overrideAddress = other.m_overrideAddress;
    m_lastResultOk = other.m_lastResultOk;
    m_acceptedCount = other.m_acceptedCount;
    m_refusalCount = other.m_refusalCount;
    m_key = other.m_key;
    m_passwordKey = other.m_passwordKey;
    return *this;
}

// The caller owns the new entry; ReleaseProxy destroys it.
ZbProxyInfo* ZbProxyInfo::Create(int type, const QString& address, quint16 port, bool https, const QString& user,
                                 const QString& password)
{
    return new ZbProxyInfo(type, address, port, https, user, password);
}

// One shared entry that lives as long as the process. ReleaseProxy recognises it by its address
// and leaves it alone, so callers may treat it like any other entry.
ZbProxyInfo* ZbProxyInfo::GetDirectEntry()
{
    static ZbProxyInfo* direct = new ZbProxyInfo(Direct);
    return direct;
}

// While an override is set, its type, port and address replace the entry's own together. The login
// and the https flag have no override.
int ZbProxyInfo::GetType() const
{
    return m_overrideSet ? m_overrideType : m_type;
}

quint16 ZbProxyInfo::GetPort() const
{
    const int type = GetType();
    if (type == Direct || type == Invalid)
        return 0;
    return m_overrideSet ? m_overridePort : m_port;
}

QString ZbProxyInfo::GetAddress() const
{
    const int type = GetType();
    if (type == Direct || type == Invalid)
        return QString();
    return m_overrideSet ? m_overrideAddress : m_address;
}

// Tells which kind of request the entry serves, not how the proxy itself is spoken to;
// GetNextProxy matches it against the wanted kind.
bool ZbProxyInfo::IsHttps() const
{
    return m_https;
}

QString ZbProxyInfo::GetUser() const
{
    const QString& remembered = RememberedUser();
    const int type = GetType();
    if (type == Direct || type == Invalid)
        return QString();
    // User and password fall back separately: an entry with its own user but no password is used
    // with the remembered password.
    return m_user.isEmpty() ? remembered : m_user;
}

QString ZbProxyInfo::GetPassword() const
{
    const QString& remembered = RememberedPassword();
    const int type = GetType();
    if (type == Direct || type == Invalid)
        return QString();
    return m_password.isEmpty() ? remembered : m_password;
}

// Reports the values in force, with an override and the shared login already applied.
HRESULT ZbProxyInfo::GetSettings(int& type, QString& address, quint16& port, QString& user, QString& password) const
{
    type = GetType();
    address = GetAddress();
    port = GetPort();
    user = GetUser();
    password = GetPassword();
    return S_OK;
}

// Built through the getters, so it shows an override while one is set. Type Http with address
// "gate", port 3128, user "ann" and the https flag off gives "Http Proxy gate:3128 for http ann".
void ZbProxyInfo::BuildDescription(QString& out) const
{
    QString kind;
    switch (GetType()) {
    case Direct:
        kind = QStringLiteral("DIRECT");
        break;
    case Socks5:
        kind = QStringLiteral("Socks5 Proxy");
        break;
    case Http:
        kind = QStringLiteral("Http Proxy");
        break;
    case Invalid:
        kind = QStringLiteral("<invalid>");
        break;
    default:
        kind = QStringLiteral("<unknown>");
        break;
    }
    const QString scheme = IsHttps() ? QStringLiteral("https") : QStringLiteral("http");
    // Direct and invalid entries have no address here, so they take the short form, such as
    // "DIRECT for http".
    const QString address = GetAddress();
    const quint16 port = GetPort();
    if (address.isEmpty())
        out = QStringLiteral("%1 for %2").arg(kind, scheme);
    else if (port != 0)
        out = QStringLiteral("%1 %2:%3 for %4").arg(kind, address, QString::number(port), scheme);
    else
        out = QStringLiteral("%1 %2 for %3").arg(kind, address, scheme);
    // Descriptions end up in system reports sent to support: the user name may stand there,
    // the password never.
    const QString user = GetUser();
    if (!user.isEmpty())
        out += QLatin1Char(' ') + user;
}

// Rebuilt on each call because the login or the override may have changed. The reference points at
// the member, so the next call overwrites what it shows.
const QString& ZbProxyInfo::GetDescription()
{
    BuildDescription(m_description);
    return m_description;
}

// Puts trial values in front of the entry's own without touching those; AcceptOverride later keeps
// or drops them. An empty address means a direct connection and returns S_FALSE.
HRESULT ZbProxyInfo::SetOverride(const QString& address, quint16 port)
{
    m_overrideSet = true;
    if (!address.isEmpty()) {
        m_overrideType = Http;
        m_overrideAddress = address;
        m_overridePort = port;
        // An entry made direct becomes a proxy here: from now on it takes the credentials the
        // user types for a proxy that demands them.
        ConnectCredentialSource();
        return S_OK;
    }
    m_overrideType = Direct;
    m_overrideAddress.clear();
    m_overridePort = 0;
    return S_FALSE;
}

// Ends the trial either way, and copies its values into the entry only when accepted. Accept only
// after a SetOverride: this call leaves the override type at Invalid, so a second accept in a row
// would make the entry invalid.
HRESULT ZbProxyInfo::AcceptOverride(bool accept)
{
    HRESULT result = S_FALSE;
    if (accept) {
        m_type = m_overrideType;
        m_address = m_overrideAddress;
        m_port = m_overridePort;
        result = S_OK;
    }
    m_overrideSet = false;
    m_overrideType = Invalid;
    m_overrideAddress.clear();
    m_overridePort = 0;
    return result;
}

// The accepted count is a running total, while the refusal count covers refusals in a row:
// refused, refused, accepted, refused leaves it at 1. The answer is in lastOk; the return value is
// S_FALSE in both cases.
HRESULT ZbProxyInfo::CountResult(bool refused, bool& lastOk)
{
    if (refused) {
        ++m_refusalCount;
        m_lastResultOk = false;
    } else {
        ++m_acceptedCount;
        m_lastResultOk = true;
        m_refusalCount = 0;
    }
    lastOk = m_lastResultOk;
    return S_FALSE;
}

// Back to null, so the next use reads the settings again. Stored values and logins held by entries
// stay as they are.
void ZbProxyInfo::ForgetRememberedCredentials()
{
    g_rememberedUser = QString();
    g_rememberedPassword = QString();
}

void ZbProxyInfo::AwaitStoredPassword(const QString& key)
{
    // Kept so that PasswordPending can tell that this entry's own password is still to come.
    m_passwordKey = key;
    SettingsWhenSecretsKnown(this, [this, key] {
        // A login typed at the prompt during the wait wins; without this check the older stored
        // password would replace it.
        if (!m_password.isEmpty())
            return;
        m_password = SettingsGetScrambledText(key, QString());
        // What connected meanwhile went without it: the session's connections take it now, as
        // they take a login typed at the prompt.
        if (!m_password.isEmpty())
            ZbProxyList::NotifyCredentialsChanged();
    });
}

// An entry can wait for two things: its own stored password, or the shared one it would fall back
// on. A password already held settles the matter.
bool ZbProxyInfo::PasswordPending() const
{
    const int type = GetType();
    if (type == Direct || type == Invalid || !m_password.isEmpty())
        return false;
    if (!m_passwordKey.isEmpty() && SettingsSecretPending(m_passwordKey))
        return true;
    // Looks at the variable itself, not through RememberedPassword, so that asking does not
    // trigger a read.
    return g_rememberedPassword.isNull() && SettingsSecretPending(kMemProxyPassword);
}

// The prompt does not say which entry it is for, so each connected entry takes the login, even
// over one of its own, and writes the same shared values.
void ZbProxyInfo::SlotPromptHasNewCredentials(QString strUserName, QString strPassword)
{
    m_user = strUserName;
    m_password = strPassword;
    // A null text is stored as a non-null one, since null would send RememberedUser back to the
    // settings.
    g_rememberedUser = strUserName.isNull() ? QLatin1String("") : strUserName;
    g_rememberedPassword = strPassword.isNull() ? QLatin1String("") : strPassword;
    // The password key goes to the keyring when one answers; otherwise the settings file (mode
    // 0600) keeps it scrambled.
    SettingsSetScrambledText(kMemProxyUsername, strUserName);
    SettingsSetScrambledText(kMemProxyPassword, strPassword);
}

// ---------------------------------------------------------------------------------------------
// ZbProxyList

ZbProxyList::ZbProxyList()
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    // The newest object becomes the one that announces changes.
    state.instance = this;
    state.directCleared = false;
}

ZbProxyList::~ZbProxyList()
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    // The manual pair goes with the object; the rotation list is left for Reset.
    delete state.http;
    state.http = nullptr;
    delete state.https;
    state.https = nullptr;
    state.directCleared = true;
    // A newer object may have taken over the announcements, and its pointer must stay.
    if (state.instance == this)
        state.instance = nullptr;
}

HRESULT ZbProxyList::GetProxyMode(int& mode)
{
    mode = State().mode;
    return S_OK;
}

// The entry stays owned by the process. Fails between the destruction of one ZbProxyList and the
// making of the next.
HRESULT ZbProxyList::GetDirectProxy(ZbProxyInfo** out)
{
    if (State().directCleared) {
        *out = nullptr;
        return E_FAIL;
    }
    *out = ZbProxyInfo::GetDirectEntry();
    return S_OK;
}

HRESULT ZbProxyList::GetManualProxy(bool https, ZbProxyInfo** out)
{
    *out = https ? State().https : State().http;
    return *out ? S_OK : E_FAIL;
}

// Steps on, then searches for the next entry of the wanted kind, wrapping at the end. With entries
// http, https, http and the http index at 0, the first call skips 1 and returns entry 2; the next
// wraps and returns entry 0. An empty list gives the direct entry.
HRESULT ZbProxyList::GetNextProxy(bool https, ZbProxyInfo** out)
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    const int size = int(state.list.size());
    if (size == 0)
        return GetDirectProxy(out);
    int& index = RotationIndexOf(https);
    ++index;
    if (index < 0 || index >= size)
        index = 0;
    // At most one full round, so a list without an entry of this kind ends the search and falls
    // back to direct.
    for (int tried = 0; tried < size; ++tried) {
        if (index < 0 || index >= size)
            index = 0;
        ZbProxyInfo* entry = state.list[size_t(index)];
        if (entry->IsHttps() == https) {
            *out = entry;
            return S_OK;
        }
        ++index;
    }
    return GetDirectProxy(out);
}

// Leaves the rotation where it is, so repeated calls stay with one entry. It steps forward only
// when the index points at no entry, as before the first pick.
HRESULT ZbProxyList::GetCurrentProxy(bool https, ZbProxyInfo** out)
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    const int index = RotationIndexOf(https);
    if (index >= 0 && index < int(state.list.size())) {
        *out = state.list[size_t(index)];
        return S_OK;
    }
    const HRESULT result = GetNextProxy(https, out);
    if (SUCCEEDED(result))
        return result;
    return GetDirectProxy(out);
}

// Looks without advancing an established rotation; GetConnectionProxy is the variant that moves on
// with each call. In manual mode it fails when the pair has not been made.
HRESULT ZbProxyList::GetProxy(bool https, ZbProxyInfo** out)
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    switch (state.mode) {
    case ModeRotate:
        return GetCurrentProxy(https, out);
    case ModeManual:
        return GetManualProxy(https, out);
    default:
        return GetDirectProxy(out);
    }
}

// True means "go through proxyHost:proxyPort", false means "connect directly". The entry may be
// set even when the result is false, so callers must go by the return value.
bool ZbProxyList::Route(bool https, const QString& host, ZbProxyInfo** entry, QString* proxyHost, quint16* proxyPort)
{
    *entry = nullptr;
    proxyHost->clear();
    *proxyPort = 0;
    ZbProxyInfo* found = nullptr;
    if (FAILED(GetProxy(https, &found)) || !found)
        return false;
    *entry = found;
    const QString address = found->GetAddress();
    // A direct entry has no address. A request to the proxy's own host also goes directly, as the
    // proxy would otherwise be asked to reach itself.
    if (address.isEmpty() || address.compare(host, Qt::CaseInsensitive) == 0)
        return false;
    *proxyHost = address;
    *proxyPort = found->GetPort();
    // A proxy without a port gets the default of the request's kind: 443 for https, 80 for http.
    if (*proxyPort == 0)
        *proxyPort = https ? 443 : 80;
    return true;
}

bool ZbProxyList::PasswordPending()
{
    // Both kinds are asked because they can be routed through different entries.
    for (const bool https : {false, true}) {
        ZbProxyInfo* entry = nullptr;
        if (SUCCEEDED(GetProxy(https, &entry)) && entry && entry->PasswordPending())
            return true;
    }
    return false;
}

bool ZbProxyList::HasPassword()
{
    for (const bool https : {false, true}) {
        ZbProxyInfo* entry = nullptr;
        // GetPassword includes the remembered password, so an entry without its own also counts
        // once that one is known.
        if (SUCCEEDED(GetProxy(https, &entry)) && entry && !entry->GetPassword().isEmpty())
            return true;
    }
    return false;
}

// Advances the rotation on each call, which spreads connections over the list and moves past a
// proxy that failed.
HRESULT ZbProxyList::GetConnectionProxy(bool https, ZbProxyInfo** out)
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    HRESULT result;
    switch (state.mode) {
    case ModeRotate:
        result = GetNextProxy(https, out);
        break;
    case ModeManual:
        result = GetManualProxy(https, out);
        break;
    default:
        result = GetDirectProxy(out);
        break;
    }
    // A missing manual entry becomes a direct connection instead of an error.
    if (FAILED(result))
        result = GetDirectProxy(out);
    return result;
}

// Searches the rotation list, then the manual pair, then the direct entry; among equal
// descriptions the first one found wins. The text contains the user name and any override, so a
// description kept from before such a change no longer matches.
HRESULT ZbProxyList::FindProxy(const QString& description, ZbProxyInfo** out)
{
    *out = nullptr;
    if (description.isEmpty())
        return E_FAIL;
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    for (ZbProxyInfo* entry : state.list) {
        if (entry->GetDescription() == description) {
            *out = entry;
            return S_OK;
        }
    }
    for (ZbProxyInfo* entry : {state.http, state.https}) {
        if (entry && entry->GetDescription() == description) {
            *out = entry;
            return S_OK;
        }
    }
    ZbProxyInfo* direct = nullptr;
    if (SUCCEEDED(GetDirectProxy(&direct)) && direct->GetDescription() == description) {
        *out = direct;
        return S_OK;
    }
    *out = nullptr;
    return E_FAIL;
}

// The key stays the same when address or login change, so it still finds an entry whose
// description has changed. It also lets a holder check that an entry still exists without touching
// a pointer that may be stale.
HRESULT ZbProxyList::FindProxyByKey(quint64 key, ZbProxyInfo** out)
{
    *out = nullptr;
    if (key == 0)
        return E_FAIL;
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    for (ZbProxyInfo* entry : state.list) {
        if (entry->GetKey() == key) {
            *out = entry;
            return S_OK;
        }
    }
    for (ZbProxyInfo* entry : {state.http, state.https}) {
        if (entry && entry->GetKey() == key) {
            *out = entry;
            return S_OK;
        }
    }
    ZbProxyInfo* direct = nullptr;
    if (SUCCEEDED(GetDirectProxy(&direct)) && direct->GetKey() == key) {
        *out = direct;
        return S_OK;
    }
    return E_FAIL;
}

// Clears the caller's pointer after deletion. A pointer that is already null is fine, which
// LoadSettings relies on at first load; the shared direct entry is kept and gives S_FALSE.
HRESULT ZbProxyList::ReleaseProxy(ZbProxyInfo** entry)
{
    if (!entry)
        return E_POINTER;
    if (*entry == ZbProxyInfo::GetDirectEntry())
        return S_FALSE;
    delete *entry;
    *entry = nullptr;
    return S_OK;
}

HRESULT ZbProxyList::ConnectProxyUpdated(QObject* receiver)
{
    if (!receiver)
        return net::kInvalidArg;
    ZbProxyList* instance = State().instance;
    if (!instance)
        return E_FAIL;
    // Connected by name, so the receiver needs a slot called SlotNetworkProxyUpdated(). Queued, so
    // the slot runs from the receiver's event loop after this call has returned.
    QObject::connect(instance, SIGNAL(SignalNetworkProxyUpdated()), receiver, SLOT(SlotNetworkProxyUpdated()),
                     Qt::QueuedConnection);
    // Lets the new receiver pick up the current settings at once. Receivers connected earlier are
    // told again too, so their slot must bear repeated calls.
    Q_EMIT instance->SignalNetworkProxyUpdated();
    return S_OK;
}

void ZbProxyList::NotifyCredentialsChanged()
{
    EmitUpdated();
}

void ZbProxyList::EmitUpdated()
{
    if (ZbProxyList* instance = State().instance)
        Q_EMIT instance->SignalNetworkProxyUpdated();
}

// Starts a trial of manual settings, to be ended by AcceptProxyChange. Entries not yet loaded are
// made first, and an empty address makes that kind direct. Nothing is written to the settings
// here.
HRESULT ZbProxyList::SetManualProxies(int mode, const QString& httpAddress, quint16 httpPort,
                                      const QString& httpsAddress, quint16 httpsPort)
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    if (!state.http)
        state.http = new ZbProxyInfo(ZbProxyInfo::Http);
    if (!state.https)
        state.https = new ZbProxyInfo(ZbProxyInfo::Http);
    state.previousMode = state.mode;
    state.mode = mode;
    state.http->SetOverride(httpAddress, httpPort);
    state.https->SetOverride(httpsAddress, httpsPort);
    // The trial is in force for every new connection from now on, the session's too: a
    // library left with the settings from before would connect around the proxy being tried.
    EmitUpdated();
    return S_OK;
}

// Ends the trial begun by SetManualProxies. Turning it down brings back the earlier mode and the
// entries' own values; accepting makes the trial values the entries' own, but SaveSettings must
// still store them.
HRESULT ZbProxyList::AcceptProxyChange(bool accept)
{
    Registry& state = State();
    {
        // The inner block releases the lock before the signal, so directly connected receivers do
        // not run under it.
        QMutexLocker locker(&state.lock);
        if (!state.http || !state.https)
            return E_UNEXPECTED;
        if (!accept) {
            state.mode = state.previousMode;
            state.previousMode = ModeNone;
        }
        state.http->AcceptOverride(accept);
        state.https->AcceptOverride(accept);
    }
    EmitUpdated();
    return S_OK;
}

HRESULT ZbProxyList::ClearCache(bool)
{
    return S_OK;
}

// The mode comes from the caller, not from the entries' settings. The manual pair is stored under
// the names "Http" and "Https", the rotation list under the numbers 0 to proxy_count - 1.
HRESULT ZbProxyList::LoadSettings(int mode)
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    // Released first because LoadEntry overwrites the pointer without deleting what it held.
    ReleaseProxy(&state.http);
    ReleaseProxy(&state.https);
    LoadEntry(QStringLiteral("Http"), &state.http);
    HRESULT result = LoadEntry(QStringLiteral("Https"), &state.https);
    state.mode = mode;
    const int count = SettingsGetInt(QStringLiteral("proxy_count"), 0, false);
    for (int i = 0; i < count; ++i) {
        ZbProxyInfo* entry = nullptr;
        result = LoadEntry(i, &entry);
        if (entry)
            state.list.push_back(entry);
    }
    // The login that serves every entry without its own is still to come from the keyring: once
    // it is in, the session's connections take it.
    if (SettingsSecretPending(kMemProxyPassword) && state.instance) {
        SettingsWhenSecretsKnown(state.instance, [] {
            // Reads the password that has just become known. When there is none, nothing has
            // changed for the connections and no signal is sent.
            if (!RememberedPassword().isEmpty())
                EmitUpdated();
        });
    }
    return result;
}

// Needs both manual entries, so LoadSettings or SetManualProxies must have run before.
HRESULT ZbProxyList::SaveSettings()
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    if (!state.http || !state.https)
        return E_FAIL;
    ClearCache(false);
    // When the list has shrunk, the higher-numbered values stay in the settings; LoadSettings
    // stops at this count and does not read them.
    SettingsSetValue(QStringLiteral("proxy_count"), int(state.list.size()));
    for (size_t i = 0; i < state.list.size(); ++i)
        SaveEntry(int(i), state.list[i]);
    SaveEntry(QStringLiteral("Http"), state.http);
    SaveEntry(QStringLiteral("Https"), state.https);
    return S_OK;
}

// The index may be a number or a name: "proxyType" with 0 gives "proxyType0", with "Http" it gives
// "proxyTypeHttp".
QString ZbProxyList::SettingsKey(const QString& prefix, const QVariant& index)
{
    return QStringLiteral("%1%2").arg(prefix, index.toString());
}

HRESULT ZbProxyList::SaveEntry(const QVariant& index, ZbProxyInfo* entry)
{
    if (!entry)
        return E_POINTER;
    // The getters give the values in force, so an entry without its own login is stored with the
    // shared one, and a trial still under way is stored with its trial values.
    SettingsSetValue(SettingsKey(QStringLiteral("proxyType"), index), entry->GetType());
    SettingsSetValue(SettingsKey(QStringLiteral("proxyAddress"), index), entry->GetAddress());
    SettingsSetValue(SettingsKey(QStringLiteral("proxyPort"), index), int(entry->GetPort()));
    SettingsSetValue(SettingsKey(QStringLiteral("proxyIsHttps"), index), entry->IsHttps());
    SettingsSetScrambledText(SettingsKey(QStringLiteral("proxyUsername"), index), entry->GetUser());
    SettingsSetScrambledText(SettingsKey(QStringLiteral("proxyPassword"), index), entry->GetPassword());
    return S_OK;
}

// Reads back what SaveEntry wrote under the same index and hands the caller an entry it owns. A
// missing type reads as 0.
HRESULT ZbProxyList::LoadEntry(const QVariant& index, ZbProxyInfo** out)
{
    const int type = SettingsGetInt(SettingsKey(QStringLiteral("proxyType"), index), 0, false);
    const QString passwordKey = SettingsKey(QStringLiteral("proxyPassword"), index);
    const QString password = SettingsGetScrambledText(passwordKey, QString());
    const QString user = SettingsGetScrambledText(SettingsKey(QStringLiteral("proxyUsername"), index), QString());
    const bool https = SettingsGetBool(SettingsKey(QStringLiteral("proxyIsHttps"), index), false, false);
    // An absent port reads as -1, which as a 16-bit port is 65535.
    const quint16 port = quint16(SettingsGetInt(SettingsKey(QStringLiteral("proxyPort"), index), -1, false));
    const QString address = SettingsGetText(SettingsKey(QStringLiteral("proxyAddress"), index), QString(), false);
    *out = ZbProxyInfo::Create(type, address, port, https, user, password);
    if (!*out)
        return E_FAIL;
    // An empty password may just not have arrived yet. The entry is usable at once and fills the
    // password in when the keyring has answered.
    if (password.isEmpty() && SettingsSecretPending(passwordKey))
        (*out)->AwaitStoredPassword(passwordKey);
    (*out)->GetDescription();
    return S_OK;
}

int ZbProxyList::ListSize()
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    return int(state.list.size());
}

// Gives -1 until the first pick of that kind.
int ZbProxyList::RotationIndex(bool https)
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    return RotationIndexOf(https);
}

// Brings the registry back to its starting state, except for the announcing object; the remembered
// login stays as well. Entry pointers handed out earlier dangle afterwards, so holders must look
// entries up again by key.
void ZbProxyList::Reset()
{
    Registry& state = State();
    QMutexLocker locker(&state.lock);
    for (ZbProxyInfo* entry : state.list)
        delete entry;
    state.list.clear();
    delete state.http;
    state.http = nullptr;
    delete state.https;
    state.https = nullptr;
    state.mode = ModeNone;
    state.previousMode = ModeNone;
    state.httpIndex = -1;
    state.httpsIndex = -1;
    state.directCleared = false;
}

// ---------------------------------------------------------------------------------------------
// ZbProxyFactory

QList<QNetworkProxy> ZbProxyFactory::queryProxy(const QNetworkProxyQuery& query)
{
    // Any other protocol tag, an empty one included, is routed as http.
    const bool https = query.protocolTag().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    ZbProxyInfo* entry = nullptr;
    QString address;
    quint16 port = 0;
    if (!ZbProxyList::Route(https, query.peerHostName(), &entry, &address, &port))
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    // Direct and invalid entries have no address and were turned away by Route, so what is not
    // Socks5 here is treated as an HTTP proxy.
    const auto type = entry->GetType() == ZbProxyInfo::Socks5 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    return {QNetworkProxy(type, address, port, entry->GetUser(), entry->GetPassword())};
}
