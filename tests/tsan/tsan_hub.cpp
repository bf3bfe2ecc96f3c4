// The presentation hub under ThreadSanitizer: two hubs with the library's own network, capture
// and render threads in a direct call over loopback (the capture thread grabs the capture tests'
// in-memory screen). One side presents while the other decodes into its remote-screen window;
// then the viewing side hangs up, so the presenting hub ends its presentation from the network's
// notification while its capture thread still sends. A second call presents again and ends from
// the other side, and both hubs are uninitialised.

#include "support/freeport.h"
#include "../capture/test_engine_support.h"
#include "../presentation/test_presentation_fakes.h"
#include "capture/capturethread.h"
#include "presentation/presentation.h"
#include "presentation/presentationservices.h"
#include "tsan_support.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <atomic>

using namespace ZB;
using namespace enginetest;

using telarix::test::FreeListenPort;

namespace {

// The recording sink, with the capture thread's status events (which the hub passes straight on
// from that thread) counted instead of recorded.
class ThreadedSink : public telarix::test::RecordingSink
{
public:
    void EventUsingDriver(bool) override { ++captureNotices; }
    void EventLocalBitmap(const QImage &) override { ++captureNotices; }
    void EventReBootRequired(const QString &) override { ++captureNotices; }
    void EventDriverDisabled(const QString &) override { ++captureNotices; }
    void EventDriverNotFound(const QString &) override { ++captureNotices; }
    std::atomic<int> captureNotices{0};
};

struct Hub
{
    explicit Hub(const char *name)
    {
        PresentationServices services;
        services.network = CreateNetworkThreadService();
        // The library's capture thread, grabbing the in-memory screen.
        services.capture = CreateCaptureThreadService([](CaptureThread &thread) {
            thread.SetGrabberFactory(&FakeGrabber::Create);
            thread.SetPacingInterval(100);
            ConfigureForExactTiles(thread);
        });
        services.render = CreateRenderThreadService();
        hub = new CPresentation(nullptr, QString::fromLatin1(name), std::move(services));
        hub->AddRef();
        hub->SetEventSink(&sink);
    }
    ~Hub()
    {
        hub->Uninitialize();
        hub->SetEventSink(nullptr);
        hub->Release();
    }
    bool Saw(const QString &prefix) const
    {
        for (const QString &event : sink.events)
            if (event.startsWith(prefix))
                return true;
        return false;
    }

    ThreadedSink sink;
    CPresentation *hub = nullptr;
};

// A call from `caller` to `answerer`, in which the caller hands presentation to the answerer and
// the answerer presents for `seconds`; `ender` hangs up and both must see the call end.
void PresentingCall(Hub &answerer, Hub &caller, Hub &ender, double seconds)
{
    const zbuint16 port = FreeListenPort();
    ASSERT_GE(port, 1024);
    answerer.sink.clear();
    caller.sink.clear();
    answerer.hub->SetPort(port);
    ASSERT_TRUE(SUCCEEDED(answerer.hub->EnableListening(true)));
    caller.hub->SetServer(QStringLiteral("127.0.0.1"));
    caller.hub->SetPort(port);
    ASSERT_EQ(caller.hub->Connect(), S_OK);
    ASSERT_TRUE(telarix::tsan::SpinEvents([&] { return answerer.Saw(QStringLiteral("Incoming(")); }, 60));
    ASSERT_TRUE(SUCCEEDED(answerer.hub->AcceptCall(true)));
    ASSERT_TRUE(telarix::tsan::SpinEvents(
        [&] { return !answerer.hub->OwnCallId().isNull() && !caller.hub->OwnCallId().isNull(); }, 60));
    ASSERT_TRUE(SUCCEEDED(caller.hub->GrantPresentation(answerer.hub->OwnCallId(), true)));
    ASSERT_TRUE(telarix::tsan::SpinEvents([&] {
        bool presenter = false;
        answerer.hub->GetIAmPresenter(&presenter);
        return presenter;
    }, 60));
    ASSERT_EQ(answerer.hub->StartPresentation(true), S_OK);
    // The first capture comes a moment after the start; from then on the picture flows.
    EXPECT_TRUE(telarix::tsan::SpinEvents([&] { return caller.Saw(QStringLiteral("DisplayChanged(")); }, 60))
        << "the viewer saw no picture";
    telarix::tsan::RunEvents(seconds);

    ender.hub->HangUp();
    Hub &other = &ender == &answerer ? caller : answerer;
    EXPECT_TRUE(telarix::tsan::SpinEvents([&] { return other.Saw(QStringLiteral("Disconnected")); }, 60));
    telarix::tsan::RunEvents(0.2);
    EXPECT_FALSE(answerer.hub->InSession());
    answerer.hub->EnableListening(false);
}

TEST(TsanHub, PresentingCallsEndedFromEitherSide)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    Screen().Reset(320, 224);
    Hub presenter("Presenter");
    Hub viewer("Viewer");
    ASSERT_EQ(presenter.hub->Initialize(), S_OK);
    ASSERT_EQ(viewer.hub->Initialize(), S_OK);
    PresentingCall(presenter, viewer, viewer, 1.5);
    PresentingCall(presenter, viewer, presenter, 1.0);
}

} // namespace
