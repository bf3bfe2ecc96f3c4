/*
 * Declares the abstract surface through which a caller drives one sharing session: identity and
 * server settings, connecting, presenting and control, picture options, and playback of
 * recordings. Each operation reports success or failure through its HRESULT and hands any value
 * back through out pointers, so the two must be read separately. Apart from GetPortalShare every
 * operation is pure virtual, so adding one here stops both implementing classes from being
 * instantiated until they define it. The interface holds no state of its own; what a setter
 * stores, and which order of calls is accepted, is decided by the implementation.
 */
#pragma once

// The sharing library's operation interface, as the application and the remote-screen window
// call it. Two classes implement it with the same operations: the facade, which is what the
// application holds, and the presentation hub behind it. Identifier: IID_ITelarix (core/iids.h).
//
// Results: S_OK, S_FALSE (success, nothing changed or nothing to do) or an error code; AddRef and
// Release return the new reference count. Out pointers are written by the operation.

#include "core/baseobject.h"
#include "core/guid.h"
#include "foundation/zbtypes.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>

class ITelarixEvents;

namespace ZB {
// The forward declaration is enough here: a std::shared_ptr to an incomplete type can be passed
// and reset, because its deleter was fixed when the pointer was created.
class PortalShare;
}

// Virtual inheritance lets a class that also implements other interfaces derived virtually from
// IBaseObject keep a single base object. The price is that a static_cast from IBaseObject down to
// ITelarix does not compile.
class ITelarix : public virtual ZB::IBaseObject
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;
    virtual HRESULT RestartCapture() = 0;
    // Where a share on a Wayland desktop publishes its stream and its remote-desktop session
    // (capture/portalcontrol.h): one for the library's life. E_NOTIMPL where there is none.
    virtual HRESULT GetPortalShare(std::shared_ptr<ZB::PortalShare> *out)
    {
        // A null out is tolerated. Otherwise it is emptied before the error is returned, so a
        // caller that ignores the result cannot go on using a pointer left from earlier.
        if (out)
            out->reset();
        // This default body lets an implementation without a portal leave the operation out and
        // still be a complete class.
        return E_NOTIMPL;
    }
    virtual HRESULT SetEventSink(ITelarixEvents *sink) = 0;
    virtual HRESULT GetInfoText(QString *out) = 0;
    virtual HRESULT GetUserName(QString *out) = 0;
    virtual HRESULT SetUserName(const QString &name) = 0;
    virtual HRESULT GetPassword(QString *out) = 0;
    virtual HRESULT SetPassword(const QString &password) = 0;
    virtual HRESULT GetApplicationName(QString *out) = 0;
    virtual HRESULT SetApplicationName(const QString &name) = 0;
    virtual HRESULT GetViewerTitle(QString *out) = 0;
    virtual HRESULT SetViewerTitle(const QString &title) = 0;
    virtual HRESULT GetServer(QString *out) = 0;
    virtual HRESULT SetServer(const QString &host) = 0;
    // The port is an unsigned 16-bit value here and in the setter, so a wider number must be
    // range-checked before the call: 70000 would silently arrive as 4464.
    virtual HRESULT GetPort(zbuint16 *out) = 0;
    virtual HRESULT SetPort(zbuint16 port) = 0;
    virtual HRESULT GetUseSsl(bool *out) = 0;
    virtual HRESULT SetUseSsl(bool bUseSsl) = 0;
    virtual HRESULT GetProxy(int *type, QString *host, zbuint16 *port, QString *user, QString *password) = 0;
    // There is no setter for a single proxy field. To change only the host, read all five values
    // with GetProxy and pass the other four back unchanged.
    virtual HRESULT SetProxy(int type, const QString &host, zbuint16 port, const QString &user, const QString &password) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT EnableListening(bool bEnable) = 0;
    virtual HRESULT AcceptCall(bool bAccept) = 0;
    virtual HRESULT HangUp() = 0;
    virtual HRESULT GetSessionGuid(QUuid *out) = 0;
    virtual HRESULT SetSessionGuid(const QUuid &session) = 0;
    virtual HRESULT GetClientGuid(QUuid *out) = 0;
    virtual HRESULT SetClientGuid(const QUuid &client) = 0;
    // The answer is in out, not in the result: S_FALSE is a success code and does not mean "not
    // connected".
    virtual HRESULT GetConnected(bool *out) = 0;
    virtual HRESULT GetReady(bool *out) = 0;
    virtual HRESULT GetIAmPresenter(bool *out) = 0;
    virtual HRESULT GetIAmPresenting(bool *out) = 0;
    virtual HRESULT GetReservedFlag(bool *out) = 0;
    virtual HRESULT GetIHaveControl(bool *out) = 0;
    virtual HRESULT GetViewerSize(int *w, int *h) = 0;
    virtual HRESULT SetViewerSize(int w, int h) = 0;
    virtual HRESULT GetPresentationVisible(bool *visible, bool *minimized) = 0;
    virtual HRESULT ShowPresentation(bool bShow) = 0;
    virtual HRESULT GetBitsPerPixel(zbuint32 *out) = 0;
    virtual HRESULT SetBitsPerPixel(zbuint32 bpp) = 0;
    virtual HRESULT GetScaled(bool *out) = 0;
    virtual HRESULT SetScaled(bool bScaled) = 0;
    virtual HRESULT GetCanPresent(bool *out) = 0;
    virtual HRESULT GetDriverAvailable(bool *out) = 0;
    virtual HRESULT GetDriverInstalled(bool *out) = 0;
    virtual HRESULT GetDriverPermitted(bool *out) = 0;
    virtual HRESULT GetShareClipboard(bool *out) = 0;
    virtual HRESULT SetShareClipboard(bool bShare) = 0;
    virtual HRESULT GetAutoRecord(bool *out) = 0;
    virtual HRESULT SetAutoRecord(bool bAuto) = 0;
    virtual HRESULT GetAllowRecord(bool *out) = 0;
    virtual HRESULT SetAllowRecord(bool bAllow) = 0;
    virtual HRESULT GetFullScreen(bool *out) = 0;
    virtual HRESULT SetFullScreen(bool bFull) = 0;
    virtual HRESULT GetDesktopSize(int *w, int *h) = 0;
    virtual HRESULT ChooseShare() = 0;
    virtual HRESULT StartPresentation(bool bAutoShare) = 0;
    virtual HRESULT StopPresentation() = 0;
    virtual HRESULT StartControl() = 0;
    virtual HRESULT StopControl() = 0;
    virtual HRESULT RequestPresentation(bool bRequest) = 0;
    // A request carries no id, since it is made for this client itself, while a grant has to name
    // the call it applies to.
    virtual HRESULT GrantPresentation(const QUuid &call, bool bGrant) = 0;
    virtual HRESULT RequestControl(bool bRequest) = 0;
    virtual HRESULT GrantControl(const QUuid &call, bool bGrant) = 0;
    virtual HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest) = 0;
    virtual HRESULT GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant) = 0;
    virtual HRESULT SendChat(const QUuid &to, const QString &text) = 0;
    virtual HRESULT SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket) = 0;
    virtual HRESULT SendCommand(const QUuid &to, const QString &command) = 0;
    virtual HRESULT SetViewerInfo(const QString &text) = 0;
    virtual HRESULT GetUseQep(bool *out) = 0;
    virtual HRESULT SetUseQep(bool bUse) = 0;
    virtual HRESULT GetUseJp2k(bool *out) = 0;
    virtual HRESULT SetUseJp2k(bool bUse) = 0;
    virtual HRESULT GetUseDriver(bool *out) = 0;
    virtual HRESULT SetUseDriver(bool bUse) = 0;
    virtual HRESULT GetColorTolerance(zbuint32 *out) = 0;
    virtual HRESULT SetColorTolerance(zbuint32 value) = 0;
    virtual HRESULT GetQualityMask(int *out) = 0;
    virtual HRESULT SetQualityMask(int mask) = 0;
    virtual HRESULT GetQuality(int *out) = 0;
    virtual HRESULT SetQuality(int quality) = 0;
    virtual HRESULT GetHideMe(bool *out) = 0;
    virtual HRESULT SetHideMe(bool bHide) = 0;
    virtual HRESULT RequestRefresh() = 0;
    // Shared and hidden are separate properties of a window, each with its own query and setter;
    // input handling asks about both before it lets a press through.
    virtual HRESULT IsApplicationShared(zbuint32 windowId, bool *out) = 0;
    virtual HRESULT SetApplicationShared(zbuint32 windowId, bool bShare) = 0;
    virtual HRESULT IsApplicationHidden(zbuint32 windowId, bool *out) = 0;
    virtual HRESULT SetApplicationHidden(zbuint32 windowId, bool bHide) = 0;
    virtual HRESULT GetFullFrameInterval(int *out) = 0;
    virtual HRESULT SetFullFrameInterval(int n) = 0;
    virtual HRESULT GetPlaybackMode(bool *out) = 0;
    virtual HRESULT SetPlaybackMode(bool bPlayback) = 0;
    virtual HRESULT SetPlaybackDuration(qint64 duration) = 0;
    virtual HRESULT SetDedicatedRecorder(bool b) = 0;
    virtual HRESULT PlayRecording(bool bPlay) = 0;
    virtual HRESULT PausePlayback(bool bPause) = 0;
    virtual HRESULT PlayFast(bool bFast) = 0;
    // The position is an int while SetPlaybackDuration takes 64 bits, so a value computed from a
    // duration must be checked against 2147483647 before it is narrowed.
    virtual HRESULT JumpTo(int position) = 0;
    virtual HRESULT StepPlayback(bool bForward) = 0;
    // With no out pointer, the result tells only how the request went; the duration itself cannot
    // come back through this call.
    virtual HRESULT RequestDuration() = 0;
    virtual HRESULT PlayChat(bool bPlay) = 0;

protected:
    // Being protected, it makes deleting through an ITelarix pointer a compile error; holders give
    // up their reference with Release instead.
    ~ITelarix() = default;
};
