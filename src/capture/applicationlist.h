#pragma once

// The lists a grabber may hand to the share chooser: the shareable applications and the
// shareable windows or monitors. The base application list only clears itself; the platform
// list (ApplicationsMac, kept under that name for every desktop) cannot be filled and says so,
// so the chooser never shows an application section. No grabber of this system makes a
// window list; the class exists so that the chooser can ask for one.
//
// Threads: an instance is used by one thread at a time (the chooser's).

#include "core/baseobject.h"

#include <vector>

namespace ZB {

class CaptureConfig;

class Applications : public DebugObject
{
public:
    struct Entry
    {
        zbuint32 id = 0;
        QString name;
    };

    // config is not owned and outlives the list. Starts empty.
    explicit Applications(CaptureConfig *config);
    ~Applications() override;

    QString *Dump(QString &text) override { return &text; }
    // Clear; S_OK.
    virtual HRESULT Refresh();
    // Gives up every entry; S_OK.
    virtual HRESULT Clear();
    // S_OK when some entry has id, else E_FAIL (also for an empty list).
    HRESULT FindApplication(zbuint32 id) const;

    int GetCount() const { return int(m_entries.size()); }
    const Entry &GetEntry(int index) const { return m_entries.at(size_t(index)); }

protected:
    CaptureConfig *m_pConfig;
    std::vector<Entry> m_entries;
};

// The desktop's application list: emptied, then E_NOTIMPL (the base's failure when it fails).
class ApplicationsMac : public Applications
{
public:
    explicit ApplicationsMac(CaptureConfig *config);
    HRESULT Refresh() override;
};

class WindowList : public DebugObject
{
public:
    WindowList();
    ~WindowList() override;
    int GetCount() const { return int(m_windows.size()); }

private:
    std::vector<zbuint32> m_windows;
};

} // namespace ZB
