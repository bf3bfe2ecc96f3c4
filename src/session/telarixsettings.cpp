// TelarixClient: the library's settings from the preferences, the capture restart and the proxy.

#include "session/telarixclient.h"

#include "foundation/zbstateengine.h"
#include "net/zbproxy.h"

HRESULT TelarixClient::SlotTLReady()
{
    ISessionSetup& setup = Setup();
    SetShareClipboard(setup.IsShareClipboard());
    SetAutoRecord(setup.IsAutoRecord());
    SetAllowRecord(true);
    SetUseDriver(setup.IsGdiCaptureOff());
    SetUseQep(setup.UseQep2());
    SetUseJp2k(setup.UseJp2k());
    SetColorTolerance(setup.GetColorTolerance());
    // One bit per allowed quality, high to low as 8, 4, 2 and 1. High and medium together give 10,
    // and no choice at all gives 0.
    int mask = 0;
    if (setup.UseHighQuality())
        mask += 8;
    if (setup.UseGoodQuality())
        mask += 4;
    if (setup.UseMediumQuality())
        mask += 2;
    if (setup.UseLowQuality())
        mask += 1;
    SetQualityMask(mask);
    return 0;
}

// Without a library, done(false) runs before this method returns; otherwise done runs later from
// the timer. Callers must cope with both orders. The timer is bound to this object, so if the
// client is destroyed during the wait, done isn't called.
void TelarixClient::RestartCaptureAfterWait(std::function<void(bool)> done)
{
    if (m_stateEngine)
        m_stateEngine->ClearMediaErrors();
    if (!m_library) {
        done(false);
        return;
    }
    // The library needs a moment to settle before its capture restarts; the GUI thread keeps
    // running meanwhile and whatever follows the restart waits for it.
    QTimer::singleShot(m_captureRestartDelayMs, this, [this, done = std::move(done)] {
        // The library is tested again because it may have gone during the wait; that counts as a
        // failed restart.
        done(m_library && m_library->RestartCapture() == 0);
    });
}

HRESULT TelarixClient::SlotNetworkProxyUpdated()
{
    ZbProxyInfo* proxy = nullptr;
    HRESULT hr = ZbProxyList::GetProxy(true, &proxy);
    if (FAILED(hr))
        return hr;
    // A successful lookup can still yield no proxy, and that is reported as a failure before the
    // pointer is used.
    if (!proxy)
        return E_FAIL;
    int type = 0;
    QString address;
    quint16 port = 0;
    QString user;
    QString password;
    hr = proxy->GetSettings(type, address, port, user, password);
    if (FAILED(hr))
        return hr;
    if (!m_library)
        return E_FAIL;
    return m_library->SetProxy(type, address, port, user, password);
}

// On success the caller receives a newly allocated object that nothing here keeps a pointer to. On
// failure *out is null, provided out itself was not.
HRESULT TelarixClient::GetProxyInfo(ZbProxyInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_library)
        return E_FAIL;
    int type = 0;
    QString host;
    zbuint16 port = 0;
    QString user;
    QString password;
    const HRESULT hr = m_library->GetProxy(&type, &host, &port, &user, &password);
    if (SUCCEEDED(hr))
        *out = new ZbProxyInfo(type, host, port, true, user, password);
    return hr;
}
