/*
 * Keeps the list of shareable applications, emptied by each refresh and searched by id, and
 * constructs the window list; nothing here adds an entry.
 */
#include "capture/applicationlist.h"

namespace ZB {

Applications::Applications(CaptureConfig *config) : DebugObject(QStringLiteral("Applications")), m_pConfig(config) {}

Applications::~Applications() = default;

// Clear is virtual, so a subclass that overrides it also changes what Refresh does, in
// ApplicationsMac too.
HRESULT Applications::Refresh() { return Clear(); }

HRESULT Applications::Clear()
{
    m_entries.clear();
    return S_OK;
}

HRESULT Applications::FindApplication(zbuint32 id) const
{
    for (const Entry &entry : m_entries)
        if (entry.id == id)
            return S_OK;
    return E_FAIL;
}

ApplicationsMac::ApplicationsMac(CaptureConfig *config) : Applications(config) {}

HRESULT ApplicationsMac::Refresh()
{
    const HRESULT hr = Applications::Refresh();
    if (FAILED(hr))
        return hr;
    // No desktop of this system offers a list of shareable applications.
    return E_NOTIMPL;
}

WindowList::WindowList() : DebugObject(QStringLiteral("WindowList")) {}

WindowList::~WindowList() = default;

} // namespace ZB
