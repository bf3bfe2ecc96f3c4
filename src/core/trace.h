#pragma once

// The library's trace facility. Operations format diagnostic texts and hand them here; tracing is
// off unless something configures it, and nothing in the program does. When it is on, texts go to
// the "telarix.zb" logging category at debug level. Never pass secrets.

#include "foundation/zbtypes.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QString>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcZbTrace)

namespace ZB {

class ZBTraceHelper;

// The level at which the library's operations trace their steps.
inline constexpr int kTraceLevel = 2;

// A connection's type as trace texts name it.
inline QString ConnectionTypeName(bool control)
{
    return control ? QStringLiteral("control") : QStringLiteral("data");
}

// Trace levels are single bits of a mask; the operations ask IsOn(2) before building costly texts.
class ZBTraceSettings
{
public:
    ZBTraceSettings() = default;
    ZBTraceSettings(const ZBTraceSettings &) = delete;
    ZBTraceSettings &operator=(const ZBTraceSettings &) = delete;
    virtual ~ZBTraceSettings() = default;

    // The process-wide trace object, created on the first call (thread-safe) and destroyed at exit.
    static ZBTraceHelper &Instance();

    // Copies enabled, mask and name; S_FALSE when other is this object.
    virtual HRESULT CopyFrom(const ZBTraceSettings &other);
    // Enabled and (level & mask) != 0.
    virtual bool IsOn(int level) const;
    virtual bool IsEnabled() const;

    int GetLevelMask() const { return m_levelMask.load(std::memory_order_relaxed); }
    QString GetName() const { return m_name; }

protected:
    // Read without a lock by every thread; written only by configuration.
    std::atomic<bool> m_bEnabled{false};
    std::atomic<int> m_levelMask{0x1C}; // levels 4, 8 and 16
    QString m_name;
};

class ZBTraceHelper : public ZBTraceSettings
{
public:
    ZBTraceHelper();

    // SetOutput(other's output), CopyFrom(other); S_OK, or S_FALSE for this object.
    virtual HRESULT Assign(const ZBTraceHelper &other);
    // Assign, then PrintBanner when Assign gave S_OK.
    virtual HRESULT Apply(const ZBTraceHelper &other);
    // Configure with other's name, enabled flag and mask.
    virtual HRESULT ConfigureFrom(const ZBTraceSettings &other);
    // Sets the three settings, then PrintBanner; returns its result.
    virtual HRESULT Configure(const QString &name, bool enabled, int mask);
    // E_FAIL when not enabled. Otherwise records the calling thread as the banner thread, emits the
    // banner the first time in the process, S_OK.
    virtual HRESULT PrintBanner();

    // Stores the output setting: S_OK for non-zero, E_FAIL for 0 (stored either way).
    HRESULT SetOutput(int value);
    int GetOutput() const { return m_output; }
    // Prints the banner on the first call when none was printed; writes nothing; E_FAIL.
    HRESULT Trace(const QString &category, const QString &text);
    const QString &GetHelperName() const { return m_helperName; }

private:
    int m_output = 0;
    std::atomic<quintptr> m_bannerThread{0};
    QString m_helperName;
    QElapsedTimer m_created;
};

// Hands text to the trace facility when level is on; cheap when tracing is off. Build costly texts
// only under IsOn.
void ZBTrace(int level, const QString &text);

// Whether the library's operations trace their steps now, at their level.
inline bool Tracing()
{
    return ZBTraceSettings::Instance().IsOn(kTraceLevel);
}

// One step of an operation, at the library's level.
inline void Trace(const QString &text)
{
    ZBTrace(kTraceLevel, text);
}

} // namespace ZB
