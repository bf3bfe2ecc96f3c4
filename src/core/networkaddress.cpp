/*
 * Turns a host name into addresses through QHostInfo and reports each change of state to its
 * sinks. Resolve starts only from AddressIdle; a literal address and a real lookup both end in
 * SlotHostInfo, which stores the result and sets AddressResolved or AddressFailed. Cancel leads
 * back to AddressIdle unless the name is already resolved. State, error, result and the pending
 * lookup change under m_resolverLock, while sinks are called outside it. A pending result holds
 * one reference on the object, given back by whichever of SlotHostInfo and Cancel clears
 * m_resultPending.
 */
#include "core/networkaddress.h"

#include "core/connectionslotguard.h"
#include "core/trace.h"

#include <QHostAddress>

namespace ZB {

namespace {
}

NetworkAddress::NetworkAddress(const QString &debugName)
    : QObject(nullptr), EventContainer(debugName)
{
    AddEventSource(IID_INetworkAddressNotification, &m_pNetworkAddressMap,
                   QStringLiteral("NetworkAddress.m_pNetworkAddressMap"));
    // Registered by name so that a QHostInfo can travel through a queued signal as well as a
    // direct one.
    qRegisterMetaType<QHostInfo>("QHostInfo");
}

NetworkAddress::~NetworkAddress()
{
    if (m_lookupId != -1)
        QHostInfo::abortHostLookup(m_lookupId);
    RemoveEventSource(IID_INetworkAddressNotification, &m_pNetworkAddressMap);
}

HRESULT NetworkAddress::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_INetworkAddress)
        return AnswerInterface(static_cast<INetworkAddress *>(this), out);
    return EventContainer::QueryInterface(iid, out);
}

void NetworkAddress::TraceState() const
{
    if (ZBTraceSettings::Instance().IsOn(kTraceLevel))
        ZBTrace(kTraceLevel, QStringLiteral("name:'%1'  state:%2").arg(m_hostName).arg(m_state));
}

QString NetworkAddress::DescribeHostInfo(const QHostInfo &info)
{
    return QStringLiteral("Id:%1 name:'%2' addresses:%3 error:'%4'")
        .arg(info.lookupId())
        .arg(info.hostName())
        .arg(info.addresses().size())
        .arg(info.errorString());
}

HRESULT NetworkAddress::SetHostName(const QString &name)
{
    TraceState();
    if (name == m_hostName)
        return S_FALSE;
    m_hostName = name;
    return S_OK;
}

HRESULT NetworkAddress::GetHostName(QString *out)
{
    TraceState();
    if (!out)
        return E_POINTER;
    *out = m_hostName;
    return S_OK;
}

HRESULT NetworkAddress::GetHostInfo(QHostInfo *out)
{
    if (!out)
        return E_POINTER;
    CAutoLock lock(&m_resolverLock);
    TraceState();
    *out = m_hostInfo;
    // The stored result is copied out in any state; only S_OK tells the caller that it belongs to
    // a resolved name.
    return m_state == AddressResolved ? S_OK : E_FAIL;
}

HRESULT NetworkAddress::GetState(int *state, int *error)
{
    if (!state || !error)
        return E_POINTER;
    CAutoLock lock(&m_resolverLock);
    *state = m_state;
    *error = m_error;
    return S_OK;
}

HRESULT NetworkAddress::SetState(int state, int error)
{
    int storedError = 0;
    QHostInfo info;
    {
        CAutoLock lock(&m_resolverLock);
        if (state == m_state)
            return S_FALSE;
        m_state = state;
        // An error of -2 means "keep the stored one": if m_error is 5, SetState(AddressFailed, -2)
        // leaves it at 5 and the sinks are told 5.
        if (error != -2)
            m_error = error;
        storedError = m_error;
        info = m_hostInfo;
    }
    // Raised from copies taken under the lock and after it is released, so a sink can call
    // GetState or GetHostInfo and already finds the new state.
    Raise<INetworkAddressNotification>(
        m_pNetworkAddressMap, IID_INetworkAddressNotification,
        [state, storedError, &info](INetworkAddressNotification *sink) {
            sink->OnAddressState(state, storedError);
            if (state == AddressResolved)
                sink->OnAddressResolved(info);
            else if (state == AddressFailed)
                sink->OnAddressError(storedError);
        });
    return S_OK;
}

HRESULT NetworkAddress::Resolve()
{
    {
        CAutoLock lock(&m_resolverLock);
        TraceState();
        if (m_state != AddressIdle)
            return E_UNEXPECTED;
    }
    SetState(AddressResolving, -2);
    // An empty name still passes through AddressResolving, so sinks see two changes, and no
    // reference is taken because no result will come.
    if (m_hostName.isEmpty()) {
        SetState(AddressFailed, -2);
        return E_FAIL;
    }

    QHostAddress literal;
    if (literal.setAddress(m_hostName)) {
        // A literal needs no lookup: the result is delivered through the signal, directly, so the
        // resolver is resolved before Resolve returns.
        QHostInfo info;
        info.setHostName(m_hostName);
        info.setAddresses({literal});
        // UniqueConnection keeps a later Resolve of a literal from connecting again, which would
        // run the slot twice for one signal.
        connect(this, &NetworkAddress::SignalHostInfo, this, &NetworkAddress::SlotHostInfo,
                static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection));
        AddRef();
        {
            CAutoLock lock(&m_resolverLock);
            m_resultPending = true;
            // A QHostInfo built by hand has the lookup id -1, so -1 here lets the literal's result
            // pass the id check in SlotHostInfo.
            m_lookupId = -1;
        }
        Q_EMIT SignalHostInfo(info);
        return S_OK;
    }

    AddRef();
    bool started = true;
    {
        CAutoLock lock(&m_resolverLock);
        m_resultPending = true;
        // The id is stored under the same lock as m_resultPending, so Cancel can't see a pending
        // result without the id it has to abort.
        m_lookupId = QHostInfo::lookupHost(m_hostName, this, SLOT(SlotHostInfo(QHostInfo)));
        if (m_lookupId == -1) {
            m_resultPending = false;
            started = false;
        }
    }
    if (!started) {
        Release();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void NetworkAddress::SlotHostInfo(QHostInfo rHostInfo)
{
    // Held for the whole slot, since the Release at the end, or a sink called by SetState, may
    // give up another reference.
    SlotReference<NetworkAddress> guard(this);
    if (ZBTraceSettings::Instance().IsOn(kTraceLevel))
        ZBTrace(kTraceLevel, QStringLiteral("name:'%1'  state:%2  %3")
                                 .arg(m_hostName)
                                 .arg(m_state)
                                 .arg(DescribeHostInfo(rHostInfo)));
    {
        CAutoLock lock(&m_resolverLock);
        // A result that no Resolve is waiting for (an aborted lookup's) changes nothing.
        if (!m_resultPending || rHostInfo.lookupId() != m_lookupId)
            return;
        m_resultPending = false;
        m_lookupId = -1;
        m_hostInfo = rHostInfo;
    }
    // Runs after m_hostInfo is stored, because SetState copies it for OnAddressResolved.
    SetState(rHostInfo.error() != QHostInfo::NoError ? AddressFailed : AddressResolved, -2);
    Release();
}

HRESULT NetworkAddress::Cancel()
{
    // The reference that Resolve took is given back after the lock is let go: it may be the last.
    bool release = false;
    {
        CAutoLock lock(&m_resolverLock);
        TraceState();
        // A resolved address keeps its state and result; by then SlotHostInfo has cleared the
        // pending flag, so there is nothing to abort.
        if (m_state == AddressResolved)
            return S_FALSE;
        if (m_resultPending) {
            if (m_lookupId != -1)
                QHostInfo::abortHostLookup(m_lookupId);
            m_lookupId = -1;
            // With the flag cleared, a result that still arrives for the aborted lookup is dropped
            // by SlotHostInfo and the reference isn't released twice.
            m_resultPending = false;
            release = true;
        }
    }
    // Also takes a failed resolver back to AddressIdle, from where Resolve can run again. When it
    // is idle already, no sink is called.
    SetState(AddressIdle, -2);
    if (release)
        Release();
    return S_OK;
}

} // namespace ZB
