#pragma once

// What the presentation hub uses of the network thread, the capture thread and the render thread,
// as three narrow interfaces. The hub owns one object of each (PresentationServices); the
// defaults wrap the library's own threads, and tests hand in fakes so that call states, grants and
// capture results can be driven without sockets or a screen.
//
// Threads: every operation is called on the GUI thread, where the hub lives.

#include "core/baseobject.h"
#include "foundation/zbtypes.h"

#include <QNetworkProxy>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class IInputInjection;
}

namespace ZB {

class CaptureConfig;
class CaptureThread;
class ICaptureEvent;
class IDecoderError;
class INetworkCall;
class IPacket;
class IRemoteDrawEvent;
class NetworkContext;
class PortalShare;

// The network thread with its manager and current call.
class IPresentationNetwork
{
public:
    virtual ~IPresentationNetwork() = default;

    // Creates and initialises the network manager in the calling thread; its failure.
    virtual HRESULT Start() = 0;
    // Stops listening, uninitialises and releases the manager.
    virtual HRESULT Stop() = 0;
    // The manager's context, or null without manager. Not owned.
    virtual NetworkContext *GetNetworkContext() = 0;
    // The event container whose INetworkNotification source the hub advises; null without manager.
    virtual IBaseObject *GetNotificationSource() = 0;
    virtual HRESULT Connect(const QString &host, zbuint16 port, bool ssl, const QString &password) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT AcceptCall(bool accept) = 0;
    virtual HRESULT StartListening(zbuint16 port) = 0;
    virtual HRESULT StopListening() = 0;
    // The current call with a reference for the caller; E_UNEXPECTED without call, E_FAIL without
    // manager.
    virtual HRESULT GetCall(INetworkCall **out) = 0;
    virtual HRESULT GetProxy(QNetworkProxy *out) = 0;
    virtual HRESULT SetProxy(const QNetworkProxy &proxy) = 0;
};

// The capture thread and its capture configuration.
class IPresentationCapture
{
public:
    virtual ~IPresentationCapture() = default;

    // The configuration; never null, lives as long as this object.
    virtual CaptureConfig *Config() = 0;
    // The thread runs / frames are being captured. The hub counts as presenting while both hold.
    virtual bool IsRunning() const = 0;
    virtual bool IsCapturing() const = 0;

    // Null: E_FAIL. The sink is called from the capture thread.
    virtual HRESULT SetEventSink(ICaptureEvent *sink) = 0;
    virtual HRESULT SetNetworkContext(NetworkContext *context) = 0;
    // The call whose data channel receives the frame packets; S_FALSE when unchanged.
    virtual HRESULT SetCall(INetworkCall *call) = 0;
    virtual HRESULT SetSendRate(int rate) = 0;
    // Starts the thread without capturing / starts capturing (and the thread when needed).
    virtual HRESULT StartThread() = 0;
    virtual HRESULT StartCapture() = 0;
    // Stops capturing and the thread, also a thread started without capturing. Returns without
    // waiting for the thread: it ends its frame on its own.
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT Restart() = 0;
    virtual HRESULT Uninitialize() = 0;
    // Runs the share chooser; E_FAIL when nothing is then shared.
    virtual HRESULT ChooseShare(WId parent, const QString &title) = 0;
    virtual HRESULT RequestRefresh() = 0;
    virtual HRESULT SetUseDriver(bool on) = 0;
};

// The render thread: queues received frame packets and decodes them on the GUI thread.
class IPresentationRender
{
public:
    virtual ~IPresentationRender() = default;

    // Where decoded geometry, tiles and decoding trouble go; not owned.
    virtual HRESULT SetOwner(IRemoteDrawEvent *draw, IDecoderError *errors) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // Keeps its own reference on the packet while it waits.
    virtual HRESULT QueuePacket(IPacket *packet) = 0;
};

struct PresentationServices
{
    std::unique_ptr<IPresentationNetwork> network;
    std::unique_ptr<IPresentationCapture> capture;
    std::unique_ptr<IPresentationRender> render;
    // Posts the controller's input on this desktop; may be null (input then has nowhere to go).
    std::unique_ptr<platform::IInputInjection> injection;
    // Where a Wayland share's stream is published: the library hands it to the grabbers and the
    // application; the input above reads the same one. May be null (the library makes its own).
    std::shared_ptr<PortalShare> portal;

    PresentationServices();
    PresentationServices(PresentationServices &&) noexcept;
    PresentationServices &operator=(PresentationServices &&) noexcept;
    ~PresentationServices();
};

// The library's own network thread, capture thread, render thread and X11 input; registers the
// share chooser dialog as the one the grabbers run.
PresentationServices CreateDefaultPresentationServices();
// Each of the defaults alone, for callers that replace the others.
std::unique_ptr<IPresentationNetwork> CreateNetworkThreadService();
// `configure`, when given, sets up the capture thread before anything starts it (tests give their
// own grabber and pacing).
std::unique_ptr<IPresentationCapture> CreateCaptureThreadService(
    const std::function<void(CaptureThread &)> &configure = {});
std::unique_ptr<IPresentationRender> CreateRenderThreadService();

} // namespace ZB
