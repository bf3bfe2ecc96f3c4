/*
 * Holds what a presenter shares and at what quality and depth, and stores part of it in the
 * settings file. The quality and QEP setters store a raw value and then run Validate, which
 * derives a consistent quality, depth and QEP set from it and raises the format-changed flag when
 * the depth moves. What is shared or hidden lives in four id sets, paired so that adding an id to
 * one takes it out of its counterpart. m_lock guards those sets, not the flags and numbers. Load
 * and Save reach the file through CaptureSettingsStore.
 */
#include "capture/captureconfig.h"

#include "foundation/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <pthread.h>

#include <memory>

namespace ZB {

CaptureSettingsStore::CaptureSettingsStore()
{
    // m_own decides the route of each later call: null means the open store's functions, otherwise
    // a private QSettings is used. The private one serves when no store is open or the open one
    // belongs to another application name.
    if (SettingsObject() && SettingsApplicationName() == QLatin1String(kSettingsDefaultApplication))
        return; // the open store is this file: go through its lock
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                         QLatin1String(kSettingsOrganization) + QLatin1Char('/') +
                         QLatin1String(kSettingsDefaultApplication) + QStringLiteral(".conf");
    m_own = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

CaptureSettingsStore::~CaptureSettingsStore()
{
    if (m_own)
        m_own->sync();
}

QVariant CaptureSettingsStore::value(const QString &key, const QVariant &def) const
{
    return m_own ? m_own->value(key, def) : SettingsGetValue(key, def, false);
}

void CaptureSettingsStore::setValue(const QString &key, const QVariant &value)
{
    if (m_own)
        m_own->setValue(key, value);
    else
        SettingsSetValue(key, value);
}

void CaptureSettingsStore::setValues(const QList<QPair<QString, QVariant>> &values)
{
    if (m_own) {
        for (const auto &[key, value] : values)
            m_own->setValue(key, value);
    } else {
        SettingsSetValues(values);
    }
}

void CaptureSettingsStore::remove(const QString &key)
{
    if (m_own)
        m_own->remove(key);
    else
        SettingsRemove(key);
}

bool CaptureSettingsStore::contains(const QString &key) const
{
    if (m_own)
        return m_own->contains(key);
    return SettingsGetValue(key, QVariant(), false).isValid();
}

bool CaptureSettingsStore::sync()
{
    if (!m_own)
        return SUCCEEDED(SettingsSync());
    m_own->sync();
    return m_own->status() == QSettings::NoError;
}

namespace {

// Bits per pixel for a quality level. Level 2 and merged values that ClampQuality lets through,
// such as 6, take the default of 8.
int LevelDepth(int quality)
{
    switch (quality) {
    case 8:
        return 24;
    case 4:
        return 16;
    case 1:
        return 4;
    default:
        return 8;
    }
}

} // namespace

CaptureConfig::CaptureConfig() : DebugObject(QStringLiteral("CaptureConfig"))
{
    Reset();
}

CaptureConfig::CaptureConfig(const CaptureConfig &other) : DebugObject(QStringLiteral("CaptureConfig"))
{
    Reset();
    Assign(other);
}

CaptureConfig::~CaptureConfig() = default;

zbuint32 CaptureConfig::CurrentThreadId()
{
    // Keeps the low 32 bits of the thread handle: 0x7F12A4B6C740 becomes 0xA4B6C740. The result
    // serves as an id in the sets and cannot be passed back to pthread functions.
    return static_cast<zbuint32>(reinterpret_cast<quintptr>(reinterpret_cast<void *>(pthread_self())));
}

// Sets the fields directly, without Validate or the hide-me rule: the hidden set stays empty until
// a call such as SetHideMe, SetShareDesktop, Load or Assign applies that rule. The own id becomes
// that of the calling thread.
void CaptureConfig::Reset()
{
    {
        CAutoLock lock(&m_lock);
        m_sharedApplications.clear();
        m_hiddenApplications.clear();
        m_sharedWindows.clear();
        m_hiddenWindows.clear();
    }
    m_nOwnApplicationId = CurrentThreadId();
    m_nQuality = 4;
    m_nMaxQuality = 4;
    m_nMinQuality = 2;
    m_nQualityMask = 14;
    m_nQepPaletteType = -1;
    m_nBitsPerPixel = 24;
    m_nScreenBitsPerPixel = 24;
    m_nQepSourceBits = 24;
    m_nQepChannelBits = 8;
    m_nQepMode = 2;
    m_bUseQep = false;
    m_bUseJp2k = false;
    m_bUseDriver = true;
    m_bShareDesktop = true;
    m_bHideMe = true;
    m_bOutline = true;
    m_bClipboard = true;
    m_bAutoRecord = false;
    m_bAllowRecord = false;
    m_bPinned = true;
    m_bFormatChanged = false;
    m_bShareChanged = false;
    m_nFullFrameInterval = 0;
}

void CaptureConfig::Assign(const CaptureConfig &other)
{
    if (&other == this)
        return;
    m_nOwnApplicationId = other.m_nOwnApplicationId;
    m_nQuality = other.m_nQuality;
    m_nMaxQuality = other.m_nMaxQuality;
    m_nMinQuality = other.m_nMinQuality;
    m_nQualityMask = other.m_nQualityMask;
    m_nQepPaletteType = other.m_nQepPaletteType;
    m_nBitsPerPixel = other.m_nBitsPerPixel;
    m_nScreenBitsPerPixel = other.m_nScreenBitsPerPixel;
    m_nQepSourceBits = other.m_nQepSourceBits;
    m_nQepChannelBits = other.m_nQepChannelBits;
    m_nQepMode = other.m_nQepMode;
    m_bUseQep = other.m_bUseQep;
    m_bUseJp2k = other.m_bUseJp2k;
    m_bUseDriver = other.m_bUseDriver;
    m_bShareDesktop = other.m_bShareDesktop;
    m_bHideMe = other.m_bHideMe;
    m_bOutline = other.m_bOutline;
    m_bClipboard = other.m_bClipboard;
    m_bAutoRecord = other.m_bAutoRecord;
    m_bAllowRecord = other.m_bAllowRecord;
    m_bPinned = other.m_bPinned;
    m_bFormatChanged = other.m_bFormatChanged;
    m_bShareChanged = other.m_bShareChanged;
    m_nFullFrameInterval = other.m_nFullFrameInterval;

    // Through the other's copy operations, each under the other's lock.
    CaptureConfig &source = const_cast<CaptureConfig &>(other);
    // Copying into locals first means that the two locks are not held together, so two
    // configurations assigned to each other from two threads cannot block one another. The lock is
    // taken anew for each set, so the four may reflect slightly different moments.
    IdSet sharedApps, hiddenApps, sharedWindows, hiddenWindows;
    source.GetSharedApplications(&sharedApps);
    source.GetHiddenApplications(&hiddenApps);
    source.GetSharedWindows(&sharedWindows);
    source.GetHiddenWindows(&hiddenWindows);
    {
        CAutoLock lock(&m_lock);
        m_sharedApplications = std::move(sharedApps);
        m_hiddenApplications = std::move(hiddenApps);
        m_sharedWindows = std::move(sharedWindows);
        m_hiddenWindows = std::move(hiddenWindows);
    }
    // The source may not have applied the hide-me rule yet, for instance straight after Reset;
    // this brings m_hiddenApplications in line with the copied flags and own id.
    SetHideMe(m_bHideMe);
}

// --- Validating setters ----------------------------------------------------------------

HRESULT CaptureConfig::SetScreenBitsPerPixel(int bits)
{
    m_nScreenBitsPerPixel = bits;
    return Validate();
}

HRESULT CaptureConfig::SetMaxQuality(int quality)
{
    m_nMaxQuality = quality;
    return Validate();
}

HRESULT CaptureConfig::SetMinQuality(int quality)
{
    m_nMinQuality = quality;
    return Validate();
}

HRESULT CaptureConfig::SetQualityMask(int mask)
{
    m_nQualityMask = mask;
    return Validate();
}

HRESULT CaptureConfig::SetQuality(int quality)
{
    m_nQuality = quality;
    return Validate();
}

HRESULT CaptureConfig::SetBitsPerPixel(int bits)
{
    if (bits == m_nBitsPerPixel)
        return S_FALSE;
    // Raised here because Validate notes the previous depth only after the store below: if it
    // derives the very value just stored, it sees no change.
    m_bFormatChanged = true;
    m_nBitsPerPixel = bits;
    return Validate();
}

HRESULT CaptureConfig::SetQepSourceBits(int bits)
{
    m_nQepSourceBits = bits;
    return Validate();
}

HRESULT CaptureConfig::SetQepChannelBits(int bits)
{
    m_nQepChannelBits = bits;
    return Validate();
}

HRESULT CaptureConfig::SetQepPaletteType(int type)
{
    m_nQepPaletteType = type;
    return Validate();
}

HRESULT CaptureConfig::SetQepMode(int mode)
{
    m_nQepMode = mode;
    return Validate();
}

HRESULT CaptureConfig::SetUseQep(bool on)
{
    m_bUseQep = on;
    return Validate();
}

HRESULT CaptureConfig::SetUseJp2k(bool on)
{
    m_bUseJp2k = on;
    return Validate();
}

HRESULT CaptureConfig::SetUseDriver(bool on)
{
    m_bUseDriver = on;
    return Validate();
}

HRESULT CaptureConfig::SetShareDesktop(bool on)
{
    if (on != m_bShareDesktop) {
        m_bShareChanged = true;
        m_bShareDesktop = on;
    }
    return ApplyHideMeRule();
}

HRESULT CaptureConfig::SetHideMe(bool on)
{
    m_bHideMe = on;
    return ApplyHideMeRule();
}

HRESULT CaptureConfig::ApplyHideMeRule()
{
    // The own application is hidden only while the whole desktop is shared and hide-me is on.
    // Hiding also drops its id from the shared applications, and lifting the rule does not put it
    // back there. m_bShareChanged stays as it was.
    if (m_bShareDesktop && m_bHideMe)
        AddHiddenApplication(m_nOwnApplicationId);
    else
        RemoveHiddenApplication(m_nOwnApplicationId);
    return S_OK;
}

HRESULT CaptureConfig::SetWindowShared(zbuint32 window, bool share)
{
    // Sharing a window also takes it out of the hidden set, but ending the share does not hide it.
    if (share)
        AddSharedWindow(window);
    else
        RemoveSharedWindow(window);
    return S_OK;
}

HRESULT CaptureConfig::GetWindowShared(zbuint32 window, bool *out)
{
    if (out)
        *out = IsSharedWindow(window) == S_OK;
    return S_OK;
}

HRESULT CaptureConfig::SetWindowHidden(zbuint32 window, bool hide)
{
    if (hide)
        AddHiddenWindow(window);
    else
        RemoveHiddenWindow(window);
    return S_OK;
}

HRESULT CaptureConfig::GetWindowHidden(zbuint32 window, bool *out)
{
    if (out)
        *out = IsHiddenWindow(window) == S_OK;
    return S_OK;
}

// --- Plain setters ---------------------------------------------------------------------

HRESULT CaptureConfig::SetFullFrameInterval(int interval)
{
    m_nFullFrameInterval = interval;
    return S_OK;
}

HRESULT CaptureConfig::SetOutline(bool on)
{
    m_bOutline = on;
    return S_OK;
}

HRESULT CaptureConfig::SetClipboard(bool on)
{
    m_bClipboard = on;
    return S_OK;
}

HRESULT CaptureConfig::SetAllowRecord(bool on)
{
    m_bAllowRecord = on;
    return S_OK;
}

HRESULT CaptureConfig::SetAutoRecord(bool on)
{
    m_bAutoRecord = on;
    return S_OK;
}

HRESULT CaptureConfig::SetPinned(bool on)
{
    m_bPinned = on;
    return S_OK;
}

HRESULT CaptureConfig::SetFormatChanged(bool on)
{
    m_bFormatChanged = on;
    return S_OK;
}

HRESULT CaptureConfig::SetShareChanged(bool on)
{
    m_bShareChanged = on;
    return S_OK;
}

// --- Derivation --------------------------------------------------------------------------

HRESULT CaptureConfig::ClampQuality()
{
    // Quality is a set of level bits, 8, 4, 2 and 1, and loses those the mask lacks. With the
    // default mask 14, quality 1 is left with nothing and becomes 4, the first fallback in the
    // order 4, 2, 8. Several bits can survive: 6 stays 6. The final 4 keeps the result from being
    // 0 when the mask offers none of the three.
    int quality = m_nQuality & 15;
    for (int bit : {8, 4, 2, 1}) {
        if (!(m_nQualityMask & bit))
            quality &= ~bit;
    }
    if (quality == 0) {
        if (m_nQualityMask & 4)
            quality = 4;
        else if (m_nQualityMask & 2)
            quality = 2;
        else if (m_nQualityMask & 8)
            quality = 8;
        else
            quality = 4;
    }
    m_nQuality = quality;
    return S_OK;
}

// Rebuilds the dependent fields after a setter's store. The quality limits, the depth, the palette
// type and, with QEP on, the other QEP numbers are results: what they held before is replaced.
// From the Reset values, quality 4 on a 24-bit screen gives limits 8 and 1 and a depth of 16
// instead of 24, so the first call raises the format-changed flag.
HRESULT CaptureConfig::Validate()
{
    ClampQuality();
    const int previousDepth = m_nBitsPerPixel;
    if (m_bUseQep) {
        // With QEP on the depth is 24 at each level, so a change of quality alone does not raise
        // the format-changed flag; switching QEP on from a depth of 16 does.
        m_nBitsPerPixel = 24;
        m_nMaxQuality = 8;
        m_nMinQuality = 1;
        if (m_nQuality > 8)
            m_nQuality = 8;
        else if (m_nQuality <= 0)
            m_nQuality = 1;
        switch (m_nQuality) {
        case 8:
            m_nQepPaletteType = -1;
            m_nQepSourceBits = 24;
            m_nQepChannelBits = 8;
            m_nQepMode = 0;
            break;
        case 4:
            m_nQepPaletteType = -1;
            m_nQepSourceBits = 16;
            m_nQepChannelBits = 5;
            m_nQepMode = 7;
            break;
        case 1:
            m_nQepPaletteType = 3;
            m_nQepSourceBits = 24;
            m_nQepChannelBits = 8;
            m_nQepMode = 0;
            break;
        default:
            m_nQepPaletteType = 0;
            m_nQepSourceBits = 24;
            m_nQepChannelBits = 8;
            m_nQepMode = 0;
            break;
        }
    } else {
        if (m_nScreenBitsPerPixel >= 24)
            m_nMaxQuality = 8;
        else if (m_nScreenBitsPerPixel >= 16)
            m_nMaxQuality = 4;
        else
            m_nMaxQuality = 1;
        // Without the driver, levels below 4 are raised: on a 24-bit screen quality 2 becomes 4
        // and the depth 16, while with the driver it stays 2 and the depth is 8.
        m_nMinQuality = m_bUseDriver ? 1 : 4;
        if (m_nQuality > m_nMaxQuality)
            m_nQuality = m_nMaxQuality;
        else if (m_nQuality < m_nMinQuality)
            m_nQuality = m_nMinQuality;
        m_nQepPaletteType = -1;
        // The smaller value wins, so the depth does not exceed the screen's: level 1 on an 8-bit
        // screen gives 4.
        m_nBitsPerPixel = std::min(m_nScreenBitsPerPixel, LevelDepth(m_nQuality));
    }
    // Validate raises the flag but does not lower it, so a change stays visible over later calls
    // until SetFormatChanged(false) or Reset.
    if (m_nBitsPerPixel != previousDepth)
        m_bFormatChanged = true;
    return S_OK;
}

// --- Derived questions -----------------------------------------------------------------

HRESULT CaptureConfig::IsSharing(bool *out)
{
    // Read the answer from *out: the return value is 1 while the desktop is shared and otherwise
    // the code of HasSharedApplications. A null out is accepted.
    if (out)
        *out = false;
    if (m_bShareDesktop) {
        if (out)
            *out = true;
        return 1;
    }
    const HRESULT hr = HasSharedApplications();
    if (out)
        *out = hr == S_OK;
    return hr;
}

HRESULT CaptureConfig::IsWindowIncluded(zbuint32 window)
{
    // Windows are not mapped to their application: id 0 stands for it.
    if (IsSharedWindow(window) == S_OK)
        return S_OK;
    if (IsSharedApplication(0) != S_OK)
        return S_FALSE;
    if (IsHiddenWindow(window) == S_OK)
        return S_FALSE;
    return S_OK;
}

// S_OK means excluded. The window's own hidden entry decides first; without one, application 0
// must be hidden before exclusion is considered, so with empty sets each window gives S_FALSE.
HRESULT CaptureConfig::IsWindowExcluded(zbuint32 window)
{
    if (IsHiddenWindow(window) == S_OK)
        return S_OK;
    if (IsHiddenApplication(0) != S_OK)
        return S_FALSE;
    if (IsSharedWindow(window) != S_OK)
        return S_OK;
    return S_FALSE;
}

HRESULT CaptureConfig::ClearShared()
{
    // One lock covers both sets, so no other thread finds one emptied and the other still filled.
    // Desktop sharing and m_bShareChanged are untouched.
    CAutoLock lock(&m_lock);
    m_sharedApplications.clear();
    m_sharedWindows.clear();
    return S_OK;
}

HRESULT CaptureConfig::ClearHidden()
{
    // This also drops the own application that the hide-me rule placed here; it returns when
    // SetHideMe or SetShareDesktop next applies the rule with both flags on.
    CAutoLock lock(&m_lock);
    m_hiddenApplications.clear();
    m_hiddenWindows.clear();
    return S_OK;
}

// A truth value in an HRESULT: 1 when nothing is shared, 0 when the desktop or some application
// is. CaptureBase::ChooseShare tests it that way.
HRESULT CaptureConfig::IsNothingShared()
{
    if (m_bShareDesktop)
        return 0;
    return HasSharedApplications() == S_OK ? 0 : 1;
}

HRESULT CaptureConfig::HasHidden()
{
    return HasHiddenApplications();
}

// --- Set helpers -------------------------------------------------------------------------

HRESULT CaptureConfig::Add(IdSet &into, IdSet &outOf, zbuint32 id)
{
    // Insert and erase happen under one lock, which keeps a shared set and its hidden counterpart
    // free of common ids. Adding an id twice changes nothing and is S_OK.
    CAutoLock lock(&m_lock);
    into.insert(id);
    outOf.erase(id);
    return S_OK;
}

HRESULT CaptureConfig::Remove(IdSet &from, zbuint32 id)
{
    CAutoLock lock(&m_lock);
    from.erase(id);
    return S_OK;
}

HRESULT CaptureConfig::Contains(const IdSet &set, zbuint32 id)
{
    CAutoLock lock(&m_lock);
    return set.count(id) ? S_OK : S_FALSE;
}

HRESULT CaptureConfig::NotEmpty(const IdSet &set)
{
    CAutoLock lock(&m_lock);
    return set.empty() ? S_FALSE : S_OK;
}

HRESULT CaptureConfig::Clear(IdSet &set)
{
    CAutoLock lock(&m_lock);
    set.clear();
    return S_OK;
}

HRESULT CaptureConfig::ForEach(const IdSet &set, IdCallback callback, void *context)
{
    if (!callback)
        return E_FAIL;
    // The callbacks run over a copy with the lock released, so a callback can add or remove ids in
    // this object. Ids removed meanwhile are still visited, and new ones are not.
    IdSet copy;
    {
        CAutoLock lock(&m_lock);
        copy = set;
    }
    for (zbuint32 id : copy)
        callback(id, context);
    return S_OK;
}

HRESULT CaptureConfig::CopySet(const IdSet &set, IdSet *out)
{
    if (!out)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *out = set;
    return S_OK;
}

HRESULT CaptureConfig::IsSharedApplication(zbuint32 id) { return Contains(m_sharedApplications, id); }
HRESULT CaptureConfig::ClearSharedApplications() { return Clear(m_sharedApplications); }
// The second set passed is the one that loses the id; the hidden counterpart passes the same pair
// in opposite order.
HRESULT CaptureConfig::AddSharedApplication(zbuint32 id) { return Add(m_sharedApplications, m_hiddenApplications, id); }
HRESULT CaptureConfig::RemoveSharedApplication(zbuint32 id) { return Remove(m_sharedApplications, id); }
HRESULT CaptureConfig::HasSharedApplications() { return NotEmpty(m_sharedApplications); }
HRESULT CaptureConfig::ForEachSharedApplication(IdCallback callback, void *context)
{
    return ForEach(m_sharedApplications, callback, context);
}
HRESULT CaptureConfig::GetSharedApplications(IdSet *out) { return CopySet(m_sharedApplications, out); }

HRESULT CaptureConfig::IsSharedWindow(zbuint32 window) { return IsSharedApplication(0); }
HRESULT CaptureConfig::ClearSharedWindows() { return Clear(m_sharedWindows); }
HRESULT CaptureConfig::AddSharedWindow(zbuint32 id) { return Add(m_sharedWindows, m_hiddenWindows, id); }
HRESULT CaptureConfig::RemoveSharedWindow(zbuint32 id) { return Remove(m_sharedWindows, id); }
HRESULT CaptureConfig::HasSharedWindows() { return NotEmpty(m_sharedWindows); }
HRESULT CaptureConfig::ForEachSharedWindow(IdCallback callback, void *context)
{
    return ForEach(m_sharedWindows, callback, context);
}
HRESULT CaptureConfig::GetSharedWindows(IdSet *out) { return CopySet(m_sharedWindows, out); }

HRESULT CaptureConfig::IsHiddenApplication(zbuint32 id) { return Contains(m_hiddenApplications, id); }
HRESULT CaptureConfig::ClearHiddenApplications() { return Clear(m_hiddenApplications); }
HRESULT CaptureConfig::AddHiddenApplication(zbuint32 id) { return Add(m_hiddenApplications, m_sharedApplications, id); }
HRESULT CaptureConfig::RemoveHiddenApplication(zbuint32 id) { return Remove(m_hiddenApplications, id); }
HRESULT CaptureConfig::HasHiddenApplications() { return NotEmpty(m_hiddenApplications); }
HRESULT CaptureConfig::ForEachHiddenApplication(IdCallback callback, void *context)
{
    return ForEach(m_hiddenApplications, callback, context);
}
HRESULT CaptureConfig::GetHiddenApplications(IdSet *out) { return CopySet(m_hiddenApplications, out); }

HRESULT CaptureConfig::IsHiddenWindow(zbuint32 id) { return Contains(m_hiddenWindows, id); }
HRESULT CaptureConfig::ClearHiddenWindows() { return Clear(m_hiddenWindows); }
HRESULT CaptureConfig::AddHiddenWindow(zbuint32 id) { return Add(m_hiddenWindows, m_sharedWindows, id); }
HRESULT CaptureConfig::RemoveHiddenWindow(zbuint32 id) { return Remove(m_hiddenWindows, id); }
HRESULT CaptureConfig::HasHiddenWindows() { return NotEmpty(m_hiddenWindows); }
HRESULT CaptureConfig::ForEachHiddenWindow(IdCallback callback, void *context)
{
    return ForEach(m_hiddenWindows, callback, context);
}
HRESULT CaptureConfig::GetHiddenWindows(IdSet *out) { return CopySet(m_hiddenWindows, out); }

// --- Persistence -------------------------------------------------------------------------

HRESULT CaptureConfig::Load()
{
    // Each read falls back on the present member, so an absent key keeps the current setting.
    CaptureSettingsStore settings;
    // Quality is applied before the mask, so it is clamped by the mask then in force first.
    SetOutline(settings.value(QStringLiteral("Outline"), m_bOutline).toBool());
    SetClipboard(settings.value(QStringLiteral("Clipboard"), m_bClipboard).toBool());
    SetAutoRecord(settings.value(QStringLiteral("AutoRecord"), m_bAutoRecord).toBool());
    SetAllowRecord(settings.value(QStringLiteral("AllowRecord"), m_bAllowRecord).toBool());
    SetQuality(settings.value(QStringLiteral("Quality"), m_nQuality).toInt());
    SetQualityMask(settings.value(QStringLiteral("QualityMask"), m_nQualityMask).toInt());
    // Evaluated against the present m_bShareDesktop, which is not read from the settings here;
    // with it on, a stored HideMe of true puts the own application into the hidden set.
    SetHideMe(settings.value(QStringLiteral("HideMe"), m_bHideMe).toBool());
    return Validate();
}

HRESULT CaptureConfig::Save()
{
    // Saved when a session ends and at exit, on the GUI thread: one rewrite of the settings file
    // for the whole group, not one synced rewrite per key (twelve of them held the exit up for
    // most of a second).
    CaptureSettingsStore settings;
    // Through the open store the group goes out in a single SettingsSetValues call. With a private
    // file, QSettings takes the values and the store's destructor syncs them as this method
    // returns.
    settings.setValues({
        {QStringLiteral("Outline"), m_bOutline},
        {QStringLiteral("Clipboard"), m_bClipboard},
        {QStringLiteral("AutoRecord"), m_bAutoRecord},
        {QStringLiteral("AllowRecord"), m_bAllowRecord},
        {QStringLiteral("Pinned"), m_bPinned},
        {QStringLiteral("UseQep"), m_bUseQep},
        {QStringLiteral("UseJp2k"), m_bUseJp2k},
        {QStringLiteral("UseDriver"), m_bUseDriver},
        {QStringLiteral("Quality"), m_nQuality},
        {QStringLiteral("QualityMask"), m_nQualityMask},
        {QStringLiteral("ShareDesktop"), m_bShareDesktop},
        {QStringLiteral("HideMe"), m_bHideMe},
    });
    return S_OK;
}

} // namespace ZB
