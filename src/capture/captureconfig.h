#pragma once

// Every option of a presenter's screen share: quality level and the levels the user may
// choose, the transmit depth of tiles, the palette codec's parameters, what is shared or
// hidden, outline/clipboard/recording options and the full-frame interval. Dependent values
// (transmit depth, quality bounds, codec parameters) are derived again by Validate each time a
// primary value changes.
//
// Quality levels are single bits: 8 High, 4 Good, 2 Medium, 1 Low.
//
// Threads: the four id sets are guarded by m_lock (recursive; iterations call back without
// it). Scalar options are read and written without a lock by the hub, the share chooser and
// the capture thread: each reader takes whatever value is current.

#include "core/baseobject.h"
#include "core/lock.h"

#include <QVariant>

#include <memory>
#include <set>

class QSettings;

namespace ZB {

class PortalShare;

// The settings file that capture choices live in: the default store "Zorbeth/Telarix.conf",
// also while an account profile's store is the open one. Goes through the settings store's
// lock when that store is open on the default file, else through a private QSettings on it.
class CaptureSettingsStore
{
public:
    CaptureSettingsStore();
    ~CaptureSettingsStore();
    CaptureSettingsStore(const CaptureSettingsStore &) = delete;
    CaptureSettingsStore &operator=(const CaptureSettingsStore &) = delete;

    QVariant value(const QString &key, const QVariant &def) const;
    void setValue(const QString &key, const QVariant &value);
    // All of them with one rewrite of the file.
    void setValues(const QList<QPair<QString, QVariant>> &values);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    // Writes pending changes to the file; false when the file could not be written.
    bool sync();

private:
    std::unique_ptr<QSettings> m_own;
};

class CaptureConfig : public DebugObject
{
public:
    using IdSet = std::set<zbuint32>;
    // Called once per id of a set, in ascending order, without the configuration's lock.
    using IdCallback = void (*)(zbuint32 id, void *context);

    // Quality bits.
    static constexpr int kQualityHigh = 8;
    static constexpr int kQualityGood = 4;
    static constexpr int kQualityMedium = 2;
    static constexpr int kQualityLow = 1;

    // Both run Reset (defaults, no validation); the copy then Assigns other.
    CaptureConfig();
    CaptureConfig(const CaptureConfig &other);
    CaptureConfig &operator=(const CaptureConfig &) = delete;
    ~CaptureConfig() override;

    // Every member to its default, own application id to the calling thread's id, sets emptied.
    void Reset();
    // Copies the own id, every option and flag and the four sets, then re-applies HideMe.
    void Assign(const CaptureConfig &other);

    // Validating setters store the value and return Validate's result (S_OK).
    virtual HRESULT SetScreenBitsPerPixel(int bits);
    virtual int GetScreenBitsPerPixel() const { return m_nScreenBitsPerPixel; }
    virtual HRESULT SetMaxQuality(int quality);
    virtual int GetMaxQuality() const { return m_nMaxQuality; }
    virtual HRESULT SetMinQuality(int quality);
    virtual int GetMinQuality() const { return m_nMinQuality; }
    virtual HRESULT SetQualityMask(int mask);
    virtual int GetQualityMask() const { return m_nQualityMask; }
    virtual HRESULT SetQuality(int quality);
    virtual int GetQuality() const { return m_nQuality; }
    // S_FALSE when equal to the stored depth; else raises format changed, stores, validates.
    virtual HRESULT SetBitsPerPixel(int bits);
    virtual int GetBitsPerPixel() const { return m_nBitsPerPixel; }
    virtual HRESULT SetQepSourceBits(int bits);
    virtual int GetQepSourceBits() const { return m_nQepSourceBits; }
    virtual HRESULT SetQepChannelBits(int bits);
    virtual int GetQepChannelBits() const { return m_nQepChannelBits; }
    virtual HRESULT SetQepPaletteType(int type);
    virtual int GetQepPaletteType() const { return m_nQepPaletteType; }
    virtual HRESULT SetQepMode(int mode);
    virtual int GetQepMode() const { return m_nQepMode; }
    virtual HRESULT SetUseQep(bool on);
    virtual bool GetUseQep() const { return m_bUseQep; }
    virtual HRESULT SetUseJp2k(bool on);
    virtual bool GetUseJp2k() const { return m_bUseJp2k; }
    virtual HRESULT SetUseDriver(bool on);
    virtual bool GetUseDriver() const { return m_bUseDriver; }
    virtual HRESULT SetShareDesktop(bool on);
    virtual bool GetShareDesktop() const { return m_bShareDesktop; }
    virtual HRESULT SetHideMe(bool on);
    virtual bool GetHideMe() const { return m_bHideMe; }

    virtual HRESULT SetWindowShared(zbuint32 window, bool share);
    virtual HRESULT GetWindowShared(zbuint32 window, bool *out);
    virtual HRESULT SetWindowHidden(zbuint32 window, bool hide);
    virtual HRESULT GetWindowHidden(zbuint32 window, bool *out);

    // Plain setters: store, S_OK.
    virtual HRESULT SetFullFrameInterval(int interval);
    virtual int GetFullFrameInterval() const { return m_nFullFrameInterval; }
    virtual HRESULT SetOutline(bool on);
    virtual bool GetOutline() const { return m_bOutline; }
    virtual HRESULT SetClipboard(bool on);
    virtual bool GetClipboard() const { return m_bClipboard; }
    // Where a Wayland share publishes its stream for the library's input and the application:
    // set once by the library before any grabber reads it; null where nobody set one.
    void SetPortalShare(std::shared_ptr<PortalShare> share) { m_portalShare = std::move(share); }
    std::shared_ptr<PortalShare> GetPortalShare() const { return m_portalShare; }
    virtual HRESULT SetAllowRecord(bool on);
    virtual bool GetAllowRecord() const { return m_bAllowRecord; }
    virtual HRESULT SetAutoRecord(bool on);
    virtual bool GetAutoRecord() const { return m_bAutoRecord; }
    virtual HRESULT SetPinned(bool on);
    virtual bool GetPinned() const { return m_bPinned; }
    virtual HRESULT SetFormatChanged(bool on);
    virtual bool GetFormatChanged() const { return m_bFormatChanged; }
    virtual HRESULT SetShareChanged(bool on);
    virtual bool GetShareChanged() const { return m_bShareChanged; }

    virtual HRESULT ClampQuality();
    virtual HRESULT Validate();

    // 1 with *out true when the desktop is shared; else HasSharedApplications' answer.
    virtual HRESULT IsSharing(bool *out);
    virtual HRESULT IsWindowIncluded(zbuint32 window);
    virtual HRESULT ClearShared();
    // 0 when the desktop is shared; otherwise 1 when no application is shared, else 0.
    virtual HRESULT IsNothingShared();

    // Membership and emptiness tests answer S_OK for yes and S_FALSE for no.
    virtual HRESULT IsSharedApplication(zbuint32 id);
    virtual HRESULT ClearSharedApplications();
    virtual HRESULT AddSharedApplication(zbuint32 id);
    virtual HRESULT RemoveSharedApplication(zbuint32 id);
    virtual HRESULT HasSharedApplications();
    virtual HRESULT ForEachSharedApplication(IdCallback callback, void *context);
    virtual HRESULT GetSharedApplications(IdSet *out);

    virtual HRESULT IsSharedWindow(zbuint32 window);
    virtual HRESULT ClearSharedWindows();
    virtual HRESULT AddSharedWindow(zbuint32 id);
    virtual HRESULT RemoveSharedWindow(zbuint32 id);
    virtual HRESULT HasSharedWindows();
    virtual HRESULT ForEachSharedWindow(IdCallback callback, void *context);
    virtual HRESULT GetSharedWindows(IdSet *out);

    virtual HRESULT HasHidden();
    virtual HRESULT IsWindowExcluded(zbuint32 window);
    virtual HRESULT ClearHidden();

    virtual HRESULT IsHiddenApplication(zbuint32 id);
    virtual HRESULT ClearHiddenApplications();
    virtual HRESULT AddHiddenApplication(zbuint32 id);
    virtual HRESULT RemoveHiddenApplication(zbuint32 id);
    virtual HRESULT HasHiddenApplications();
    virtual HRESULT ForEachHiddenApplication(IdCallback callback, void *context);
    virtual HRESULT GetHiddenApplications(IdSet *out);

    virtual HRESULT IsHiddenWindow(zbuint32 id);
    virtual HRESULT ClearHiddenWindows();
    virtual HRESULT AddHiddenWindow(zbuint32 id);
    virtual HRESULT RemoveHiddenWindow(zbuint32 id);
    virtual HRESULT HasHiddenWindows();
    virtual HRESULT ForEachHiddenWindow(IdCallback callback, void *context);
    virtual HRESULT GetHiddenWindows(IdSet *out);

    // The user's choices in the settings file "Zorbeth/Telarix.conf", keys at the top level.
    // Load reads "Outline", "Clipboard", "AutoRecord", "AllowRecord", "Quality",
    // "QualityMask", "HideMe" (current values as defaults) and validates; Save writes all
    // twelve keys. Store errors are not reported.
    virtual HRESULT Load();
    virtual HRESULT Save();

    zbuint32 GetOwnApplicationId() const { return m_nOwnApplicationId; }

    // The id this configuration records as its own application: the calling thread's id,
    // truncated to 32 bits.
    static zbuint32 CurrentThreadId();

private:
    HRESULT ApplyHideMeRule();
    HRESULT Add(IdSet &into, IdSet &outOf, zbuint32 id);
    HRESULT Remove(IdSet &from, zbuint32 id);
    HRESULT Contains(const IdSet &set, zbuint32 id);
    HRESULT NotEmpty(const IdSet &set);
    HRESULT Clear(IdSet &set);
    HRESULT ForEach(const IdSet &set, IdCallback callback, void *context);
    HRESULT CopySet(const IdSet &set, IdSet *out);

    std::shared_ptr<PortalShare> m_portalShare;
    SimpleLock m_lock; // guards the four sets below
    IdSet m_sharedApplications;
    IdSet m_hiddenApplications;
    IdSet m_sharedWindows;
    IdSet m_hiddenWindows;

    zbuint32 m_nOwnApplicationId = 0;
    int m_nQuality = 4;
    int m_nMaxQuality = 4;
    int m_nMinQuality = 2;
    int m_nQualityMask = 14;
    int m_nQepPaletteType = -1;
    int m_nBitsPerPixel = 24;
    int m_nScreenBitsPerPixel = 24;
    int m_nQepSourceBits = 24;
    int m_nQepChannelBits = 8;
    int m_nQepMode = 2;
    bool m_bUseQep = false;
    bool m_bUseJp2k = false;
    bool m_bUseDriver = true;
    bool m_bShareDesktop = true;
    bool m_bHideMe = true;
    bool m_bOutline = true;
    bool m_bClipboard = true;
    bool m_bAutoRecord = false;
    bool m_bAllowRecord = false;
    bool m_bPinned = true;
    bool m_bFormatChanged = false;
    bool m_bShareChanged = false;
    int m_nFullFrameInterval = 0;
};

} // namespace ZB
