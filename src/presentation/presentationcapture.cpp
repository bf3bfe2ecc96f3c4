// CPresentation's capture settings: pixel depth, quality, codecs, driver, clipboard,
// recording and which applications are shared or hidden.

#include "presentation/presentation.h"

#include "capture/captureconfig.h"

namespace ZB {

// ---------------------------------------------------------------------------------------------
// Capture settings

HRESULT CPresentation::GetBitsPerPixel(zbuint32 *out)
{
    // A null pointer is refused before the configuration is read; the other getters in this file
    // keep the same order, so E_POINTER means nothing was read or written.
    if (!out)
        return E_POINTER;
    *out = zbuint32(Config()->GetBitsPerPixel());
    return S_OK;
}

// Depths other than 8, 16 and 24 are refused before the configuration is touched, so the previous
// depth stays in force. 32, for example, gives E_INVALIDARG and is not rounded down to 24.
HRESULT CPresentation::SetBitsPerPixel(zbuint32 bpp)
{
    if (bpp != 8 && bpp != 16 && bpp != 24)
        return E_INVALIDARG;
    Config()->SetBitsPerPixel(int(bpp));
    return S_OK;
}

HRESULT CPresentation::GetQuality(int *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetQuality();
    return S_OK;
}

HRESULT CPresentation::SetQuality(int quality)
{
    // Exactly one of four single-bit values is accepted. 0 fails, and so does a combination such
    // as 3 (1 | 2); sets of bits go through SetQualityMask.
    if (quality != 1 && quality != 2 && quality != 4 && quality != 8)
        return E_INVALIDARG;
    Config()->SetQuality(quality);
    return S_OK;
}

HRESULT CPresentation::GetQualityMask(int *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetQualityMask();
    return S_OK;
}

HRESULT CPresentation::SetQualityMask(int mask)
{
    // No check is made here, unlike in SetQuality: the configuration judges the mask, and its
    // result reaches the caller unchanged.
    return Config()->SetQualityMask(mask);
}

HRESULT CPresentation::GetUseQep(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetUseQep();
    return S_OK;
}

HRESULT CPresentation::SetUseQep(bool bUse)
{
    Config()->SetUseQep(bUse);
    return S_OK;
}

HRESULT CPresentation::GetUseJp2k(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetUseJp2k();
    return S_OK;
}

HRESULT CPresentation::SetUseJp2k(bool bUse)
{
    Config()->SetUseJp2k(bUse);
    return S_OK;
}

HRESULT CPresentation::GetUseDriver(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetUseDriver();
    return S_OK;
}

HRESULT CPresentation::SetUseDriver(bool bUse)
{
    // The one setter here that goes through the capture object instead of Config(), and its result
    // is the caller's. GetUseDriver still reads the configuration, so keep the two in step when
    // changing either.
    return m_capture->SetUseDriver(bUse);
}

// The tolerance has no field of its own: it is the configuration's QEP mode, read here and written
// by SetColorTolerance. It is separate from the on/off switch of SetUseQep.
HRESULT CPresentation::GetColorTolerance(zbuint32 *out)
{
    if (!out)
        return E_POINTER;
    *out = zbuint32(Config()->GetQepMode());
    return S_OK;
}

HRESULT CPresentation::SetColorTolerance(zbuint32 value)
{
    Config()->SetQepMode(int(value));
    return S_OK;
}

HRESULT CPresentation::GetShareClipboard(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetClipboard();
    return S_OK;
}

HRESULT CPresentation::SetShareClipboard(bool bShare)
{
    Config()->SetClipboard(bShare);
    return S_OK;
}

HRESULT CPresentation::GetAutoRecord(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetAutoRecord();
    return S_OK;
}

HRESULT CPresentation::SetAutoRecord(bool bAuto)
{
    Config()->SetAutoRecord(bAuto);
    return S_OK;
}

HRESULT CPresentation::GetAllowRecord(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetAllowRecord();
    return S_OK;
}

HRESULT CPresentation::SetAllowRecord(bool bAllow)
{
    Config()->SetAllowRecord(bAllow);
    return S_OK;
}

HRESULT CPresentation::GetHideMe(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetHideMe();
    return S_OK;
}

HRESULT CPresentation::SetHideMe(bool bHide)
{
    Config()->SetHideMe(bHide);
    return S_OK;
}

HRESULT CPresentation::IsApplicationShared(zbuint32 windowId, bool *out)
{
    if (!out)
        return E_POINTER;
    // The configuration fills in the answer and decides the result, so check the HRESULT before
    // relying on *out.
    return Config()->GetWindowShared(windowId, out);
}

HRESULT CPresentation::SetApplicationShared(zbuint32 windowId, bool bShare)
{
    return Config()->SetWindowShared(windowId, bShare);
}

HRESULT CPresentation::IsApplicationHidden(zbuint32 windowId, bool *out)
{
    if (!out)
        return E_POINTER;
    return Config()->GetWindowHidden(windowId, out);
}

HRESULT CPresentation::SetApplicationHidden(zbuint32 windowId, bool bHide)
{
    // Hidden and shared are set by separate calls; this one passes on only the hidden state and
    // returns the configuration's verdict.
    return Config()->SetWindowHidden(windowId, bHide);
}

HRESULT CPresentation::GetFullFrameInterval(int *out)
{
    if (!out)
        return E_POINTER;
    *out = Config()->GetFullFrameInterval();
    return S_OK;
}

HRESULT CPresentation::SetFullFrameInterval(int n)
{
    // The number is handed on without a range check, and S_OK confirms no more than that.
    Config()->SetFullFrameInterval(n);
    return S_OK;
}

// Copies the shared pointer, so the caller becomes a co-owner and the object can outlive the hub.
// An empty pointer would be copied just the same, still with S_OK.
HRESULT CPresentation::GetPortalShare(std::shared_ptr<PortalShare> *out)
{
    if (!out)
        return E_POINTER;
    *out = m_portal;
    return S_OK;
}

HRESULT CPresentation::RestartCapture()
{
    // Works on the capture object directly and changes no setting here; a failure to restart is
    // returned as it comes.
    return m_capture->Restart();
}

HRESULT CPresentation::RequestRefresh()
{
    return m_capture->RequestRefresh();
}

// The answer is a constant: it depends neither on the session nor on who is presenting.
HRESULT CPresentation::GetCanPresent(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = true;
    return S_OK;
}

// This and the two driver queries below answer false whatever SetUseDriver was given; GetUseDriver
// reports the setting itself.
HRESULT CPresentation::GetDriverAvailable(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = false;
    return S_OK;
}

HRESULT CPresentation::GetDriverInstalled(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = false;
    return S_OK;
}

HRESULT CPresentation::GetDriverPermitted(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = false;
    return S_OK;
}

} // namespace ZB
