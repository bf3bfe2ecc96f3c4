#include "presentation/presentationservices.h"

#include "capture/capturethread.h"
#include "capture/sharechooser.h"
#include "core/networkthread.h"
#include "platform/displayserver.h"
#include "platform/x11input.h"
#include "capture/portalinput.h"
#include "presentation/renderthread.h"

namespace ZB {

PresentationServices::PresentationServices() = default;
PresentationServices::PresentationServices(PresentationServices &&) noexcept = default;
PresentationServices &PresentationServices::operator=(PresentationServices &&) noexcept = default;
PresentationServices::~PresentationServices() = default;

namespace {

class NetworkThreadService final : public IPresentationNetwork
{
public:
    // The thread is reference counted; this object holds the one reference that keeps it.
    NetworkThreadService() : m_thread(new NetworkThread()) {}

    HRESULT Start() override { return m_thread->Start(); }
    HRESULT Stop() override { return m_thread->Stop(); }
    NetworkContext *GetNetworkContext() override { return m_thread->GetNetworkContext(); }
    IBaseObject *GetNotificationSource() override
    {
        if (NetworkMgr *manager = m_thread->GetNetworkMgr())
            return static_cast<INetworkMgr *>(manager);
        return nullptr;
    }
    HRESULT Connect(const QString &host, zbuint16 port, bool ssl, const QString &password) override
    {
        return m_thread->Connect(host, port, ssl, password);
    }
    HRESULT Disconnect() override { return m_thread->Disconnect(); }
    HRESULT AcceptCall(bool accept) override { return m_thread->AcceptCall(accept); }
    HRESULT StartListening(zbuint16 port) override { return m_thread->StartListening(port); }
    HRESULT StopListening() override { return m_thread->StopListening(); }
    HRESULT GetCall(INetworkCall **out) override { return m_thread->GetCall(out); }
    HRESULT GetProxy(QNetworkProxy *out) override { return m_thread->GetProxy(out); }
    HRESULT SetProxy(const QNetworkProxy &proxy) override { return m_thread->SetProxy(proxy); }

private:
    RefPtr<NetworkThread> m_thread;
};

class CaptureThreadService final : public IPresentationCapture
{
public:
    CaptureThreadService() : m_thread(new CaptureThread(QStringLiteral("CaptureThread"))) {}

    CaptureThread &Thread() { return *m_thread; }
    CaptureConfig *Config() override { return m_thread.get(); }
    // A capture held until a stopped thread has ended runs as far as the hub is concerned.
    bool IsRunning() const override { return m_thread->IsRunning() || m_thread->IsStartQueued(); }
    bool IsCapturing() const override { return m_thread->IsCapturing(); }
    HRESULT SetEventSink(ICaptureEvent *sink) override { return m_thread->SetEventSink(sink); }
    HRESULT SetNetworkContext(NetworkContext *context) override { return m_thread->SetNetworkContext(context); }
    HRESULT SetCall(INetworkCall *call) override { return m_thread->SetCall(call); }
    HRESULT SetSendRate(int rate) override { return m_thread->SetSendRate(rate); }
    HRESULT StartThread() override { return m_thread->StartThread(); }
    HRESULT StartCapture() override { return m_thread->StartCapture(); }
    HRESULT StopCapture() override
    {
        // The thread's own StopCapture leaves a thread that runs without capturing (started for
        // the share chooser) running, or coming back from a restart; the hub means the
        // presentation to end either way.
        const HRESULT hr = m_thread->StopCapture();
        if (hr == S_FALSE && (m_thread->IsRunning() || m_thread->IsRestartPending()))
            return m_thread->StopThread();
        return hr;
    }
    HRESULT Restart() override { return m_thread->Restart(); }
    HRESULT Uninitialize() override { return m_thread->Uninitialize(); }
    HRESULT ChooseShare(WId parent, const QString &title) override
    {
        return m_thread->ChooseShare(int(parent), title);
    }
    HRESULT RequestRefresh() override { return m_thread->RequestRefresh(); }
    HRESULT SetUseDriver(bool on) override { return m_thread->SetUseDriver(on); }

private:
    RefPtr<CaptureThread> m_thread;
};

class RenderThreadService final : public IPresentationRender
{
public:
    RenderThreadService() : m_thread(QStringLiteral("RenderThread")) {}

    HRESULT SetOwner(IRemoteDrawEvent *draw, IDecoderError *errors) override
    {
        return m_thread.SetSinks(draw, errors);
    }
    HRESULT Start() override { return m_thread.Start(); }
    HRESULT Stop() override { return m_thread.Stop(); }
    HRESULT QueuePacket(IPacket *packet) override { return m_thread.QueuePacket(packet); }

private:
    RenderThread m_thread;
};

} // namespace

std::unique_ptr<IPresentationNetwork> CreateNetworkThreadService()
{
    return std::make_unique<NetworkThreadService>();
}

std::unique_ptr<IPresentationCapture> CreateCaptureThreadService(const std::function<void(CaptureThread &)> &configure)
{
    auto service = std::make_unique<CaptureThreadService>();
    if (configure)
        configure(service->Thread());
    return service;
}

std::unique_ptr<IPresentationRender> CreateRenderThreadService()
{
    return std::make_unique<RenderThreadService>();
}

PresentationServices CreateDefaultPresentationServices()
{
    PresentationServices services;
    services.network = CreateNetworkThreadService();
    services.capture = CreateCaptureThreadService();
    // The grabbers' ChooseShare (the "Presentation Settings" button, a host who does not share at
    // once) shows the library's own dialog; the program's library is the one that registers it.
    CAppChooser::Register();
    services.render = CreateRenderThreadService();
    // On a Wayland desktop XTest reaches only XWayland's windows: input goes to the desktop's
    // portal, on the session the share publishes.
    services.portal = std::make_shared<PortalShare>();
    if (platform::IsWaylandSession())
        services.injection = std::make_unique<PortalInputInjection>(services.portal, std::make_unique<platform::X11Input>());
    else
        services.injection = std::make_unique<platform::X11Input>();
    return services;
}

} // namespace ZB
