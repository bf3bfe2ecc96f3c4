/*
 * Gates diagnostic text behind an enabled flag and a level mask held in one process-wide object,
 * then hands what passes to a Qt logging category. Configure and Apply set that state and finish
 * with PrintBanner. The flag and mask are atomics, so level checks take no lock, while the name
 * and output setting are plain members.
 */
#include "core/trace.h"

#include <pthread.h>

#include <atomic>

// The category starts at warning level, so text that passes IsOn still needs a logging rule that
// enables debug output.
Q_LOGGING_CATEGORY(lcZbTrace, "telarix.zb", QtWarningMsg)

namespace ZB {

namespace {
// The banner is printed at most once per process, by whichever enabled trace object gets there first.
std::atomic<bool> g_bannerPrinted{false};
const char *const kBuildDate = "Oct 11 2011";
} // namespace

ZBTraceHelper &ZBTraceSettings::Instance()
{
    static ZBTraceHelper instance;
    return instance;
}

HRESULT ZBTraceSettings::CopyFrom(const ZBTraceSettings &other)
{
    if (&other == this)
        return S_FALSE;
    m_bEnabled.store(other.m_bEnabled.load());
    m_levelMask.store(other.m_levelMask.load());
    m_name = other.m_name;
    return S_OK;
}

bool ZBTraceSettings::IsOn(int level) const
{
    // Level 4 against the default mask 0x1C gives 4 and is on; level 2 gives 0 and stays off even
    // when tracing is enabled.
    return IsEnabled() && (level & m_levelMask.load(std::memory_order_relaxed)) != 0;
}

bool ZBTraceSettings::IsEnabled() const
{
    return m_bEnabled.load(std::memory_order_relaxed);
}

ZBTraceHelper::ZBTraceHelper() : m_helperName(QStringLiteral("Default"))
{
    m_created.start();
}

HRESULT ZBTraceHelper::Assign(const ZBTraceHelper &other)
{
    if (&other == this)
        return S_FALSE;
    SetOutput(other.m_output);
    CopyFrom(other);
    return S_OK;
}

HRESULT ZBTraceHelper::Apply(const ZBTraceHelper &other)
{
    const HRESULT hr = Assign(other);
    if (hr == S_OK)
        return PrintBanner();
    return hr;
}

HRESULT ZBTraceHelper::ConfigureFrom(const ZBTraceSettings &other)
{
    return Configure(other.GetName(), other.IsEnabled(), other.GetLevelMask());
}

HRESULT ZBTraceHelper::Configure(const QString &name, bool enabled, int mask)
{
    m_name = name;
    m_bEnabled.store(enabled);
    m_levelMask.store(mask);
    return PrintBanner();
}

HRESULT ZBTraceHelper::PrintBanner()
{
    if (!IsEnabled())
        return E_FAIL;
    m_bannerThread.store(quintptr(pthread_self()));
    bool expected = false;
    // The exchange lets exactly one caller change false to true, so threads arriving together
    // cannot both print.
    if (g_bannerPrinted.compare_exchange_strong(expected, true)) {
        const QString banner = QStringLiteral("\nCompiled on:      %1\nModule:           %2")
                                   .arg(QLatin1String(kBuildDate), m_name);
        qCDebug(lcZbTrace).noquote() << banner;
    }
    return S_OK;
}

HRESULT ZBTraceHelper::SetOutput(int value)
{
    m_output = value;
    return value != 0 ? S_OK : E_FAIL;
}

HRESULT ZBTraceHelper::Trace(const QString &, const QString &)
{
    if (m_bannerThread.load() == 0)
        PrintBanner();
    return E_FAIL;
}

void ZBTrace(int level, const QString &text)
{
    if (ZBTraceSettings::Instance().IsOn(level))
        qCDebug(lcZbTrace).noquote() << text;
}

} // namespace ZB
