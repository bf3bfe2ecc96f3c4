// The entry points with the library's own hub behind the facade: creation, defaults read through
// the facade, a failing connection reported to the application's sink on the GUI thread, and
// shut-down in the application's order.

#include "capture/portalcontrol.h"
#include "presentation/telarixlib.h"

#include "support/freeport.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QWidget>

namespace {

// Drives the library through its public entry points, from CreateTelarix to ReleaseTelarix, and
// checks what the application's sink is told and on which thread. The sink turns each callback
// into a text and keeps the current thread beside it, so a test can compare order, arguments and
// thread afterwards. Network events arrive while the QTRY macros run the Qt event loop, so the
// tests wait for a recorded text or a changed flag instead of sleeping. A test that attaches a
// sink detaches it before releasing the library, because the sink lives on the test's stack.
class ThreadRecordingSink : public ITelarixEvents
{
public:
    // Appends to both lists in one call, so events[i] was reported on threads[i]. The detail is
    // joined straight onto the name, which makes "EventChatReceived" with "(hello)" the single
    // text "EventChatReceived(hello)".
    void Note(const char *name, const QString &detail = QString())
    {
        events.append(QString::fromLatin1(name) + detail);
        threads.append(QThread::currentThread());
    }
    void EventDisplayChanged(zbuint32, zbuint32, zbuint32) override { Note("EventDisplayChanged"); }
    void EventROIChanged(zbint32, zbint32, zbint32, zbint32) override { Note("EventROIChanged"); }
    void EventIncoming(const QUuid &, const QString &) override { Note("EventIncoming"); }
    void EventResolving() override { Note("EventResolving"); }
    void EventConnecting() override { Note("EventConnecting"); }
    void EventConnected(const QUuid &, bool) override { Note("EventConnected"); }
    void EventDisconnected() override { Note("EventDisconnected"); }
    // The code becomes part of the text, so code 5 is recorded as "EventConnectionFailed(5)" and a
    // test has to match by prefix or substring unless it knows the code.
    void EventConnectionFailed(int code) override { Note("EventConnectionFailed", QStringLiteral("(%1)").arg(code)); }
    void EventPresentationRequested(const QUuid &, bool) override { Note("EventPresentationRequested"); }
    void EventControlRequested(const QUuid &, bool) override { Note("EventControlRequested"); }
    void EventMediaRequested(const QUuid &, zbuint32, bool) override { Note("EventMediaRequested"); }
    void EventMyStatusPresenter(bool a, bool b, bool c) override
    {
        // The flags are spelled out so that one string comparison checks all three together with
        // the event's name.
        auto text = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
        Note("EventMyStatusPresenter", QStringLiteral("(%1,%2,%3)").arg(text(a), text(b), text(c)));
    }
    void EventPresentationVisible(bool, bool) override { Note("EventPresentationVisible"); }
    void EventPresentationGranted(const QUuid &, bool) override { Note("EventPresentationGranted"); }
    void EventControlGranted(const QUuid &, bool) override { Note("EventControlGranted"); }
    void EventMediaGranted(const QUuid &, zbuint32, bool) override { Note("EventMediaGranted"); }
    void EventRateControl(zbuint32) override { Note("EventRateControl"); }
    void EventParticipantEnter(const QUuid &, const QUuid &, ZB::ETerminalType, const QString &) override
    {
        Note("EventParticipantEnter");
    }
    void EventParticipantLeave(const QUuid &) override { Note("EventParticipantLeave"); }
    void EventServerCommandReceived(const QString &, bool) override { Note("EventServerCommandReceived"); }
    void EventChatReceived(const QUuid &, const QString &text, bool) override
    {
        Note("EventChatReceived", QStringLiteral("(%1)").arg(text));
    }
    void EventWhiteboardDataReceived(const QUuid &, const QByteArray &, bool) override { Note("EventWhiteboardDataReceived"); }
    void EventClientCommandReceived(const QUuid &, const QString &, bool) override { Note("EventClientCommandReceived"); }
    void EventEndOfPresentation() override { Note("EventEndOfPresentation"); }
    void EventPausePresentation() override { Note("EventPausePresentation"); }
    void EventGetAppWindow(WId *out) override
    {
        *out = 0;
        Note("EventGetAppWindow");
    }
    void EventUnrecognizedMedia() override { Note("EventUnrecognizedMedia"); }
    void EventCorruptMedia(const QString &) override { Note("EventCorruptMedia"); }
    void EventReBootRequired(const QString &) override { Note("EventReBootRequired"); }
    void EventDriverDisabled(const QString &) override { Note("EventDriverDisabled"); }
    void EventDriverNotFound(const QString &) override { Note("EventDriverNotFound"); }
    void EventUsingDriver(bool) override { Note("EventUsingDriver"); }
    void EventLocalBitmap(const QImage &) override { Note("EventLocalBitmap"); }
    void EventTryCloseWindow() override { Note("EventTryCloseWindow"); }
    void EventChatReset() override { Note("EventChatReset"); }

    QStringList events;
    // Kept only for comparison with the test's own thread; the pointers are not dereferenced.
    QList<QThread *> threads;
};

// A loopback port with nobody listening on it, which no other test's client takes meanwhile.
zbuint16 ClosedPort()
{
    // Callers check the number before using it: the failing connection refuses 0, the loopback
    // call anything below 1024.
    return zbuint16(telarix::test::FreeListenPort());
}

} // namespace

TEST(FacadeWithHub, FailedConnectionReachesTheSinkOnTheGuiThread)
{
    // Declared first and so destroyed last, after the widget and the sink.
    telarix::test::TempConfigHome config;
    QWidget parent;
    ITelarix *lib = nullptr;
    ASSERT_EQ(CreateTelarix(&parent, &lib), S_OK);
    ASSERT_NE(lib, nullptr);

    ThreadRecordingSink sink;
    // Attached before Initialize, so that events raised during initialisation would be recorded
    // too.
    EXPECT_EQ(lib->SetEventSink(&sink), S_OK);
    EXPECT_EQ(lib->Initialize(), S_OK);

    QString server;
    zbuint16 port = 0;
    bool connected = true;
    EXPECT_EQ(lib->GetServer(&server), S_OK);
    EXPECT_EQ(server, QStringLiteral("localhost"));
    EXPECT_EQ(lib->GetPort(&port), S_OK);
    EXPECT_EQ(port, 443);
    EXPECT_EQ(lib->GetConnected(&connected), S_OK);
    EXPECT_FALSE(connected);
    // Without a call, chat is refused with E_UNEXPECTED; the same check is repeated after the
    // failed attempt.
    EXPECT_EQ(lib->SendChat(QUuid(), QStringLiteral("too early")), E_UNEXPECTED);

    const zbuint16 closed = ClosedPort();
    ASSERT_NE(closed, 0);
    EXPECT_EQ(lib->SetServer(QStringLiteral("127.0.0.1")), S_OK);
    EXPECT_EQ(lib->SetPort(closed), S_OK);
    const HRESULT hr = lib->Connect();
    // Success here means only that the attempt was started; the refusal by the closed port comes
    // later as an event. SUCCEEDED accepts any non-negative code, S_FALSE included.
    EXPECT_TRUE(SUCCEEDED(hr)) << hr;
    // filter matches substrings, so the failure is found whatever code follows the name.
    QTRY_VERIFY_WITH_TIMEOUT(!sink.events.filter(QStringLiteral("EventConnectionFailed")).isEmpty(), 15000);
    // A failure reported by the call: presenter state, disconnection, then the code.
    ASSERT_GE(sink.events.size(), 3);
    // Only the last three events are fixed; earlier ones, such as progress reports, may vary. With
    // five events, mid(2, 2) takes indexes 2 and 3, and index 4 is the failure checked next. The
    // size check above keeps the start index from going negative.
    EXPECT_EQ(sink.events.mid(sink.events.size() - 3, 2),
              (QStringList{"EventMyStatusPresenter(false,false,false)", "EventDisconnected"}));
    EXPECT_TRUE(sink.events.last().startsWith(QStringLiteral("EventConnectionFailed("))) << sink.events.last().toStdString();
    for (QThread *t : sink.threads)
        EXPECT_EQ(t, QThread::currentThread());
    // contains on the list compares whole entries, so a recorded failure can't be mistaken for
    // this event.
    EXPECT_FALSE(sink.events.contains(QStringLiteral("EventConnected")));
    EXPECT_EQ(lib->GetConnected(&connected), S_OK);
    EXPECT_FALSE(connected);
    EXPECT_EQ(lib->SendChat(QUuid(), QStringLiteral("after failure")), E_UNEXPECTED);

    // The application's order of shutting down.
    EXPECT_EQ(lib->Uninitialize(), S_FALSE);
    // S_FALSE is a success code, distinct from the S_OK returned when a sink is attached, so the
    // exact value is compared.
    EXPECT_EQ(lib->SetEventSink(nullptr), S_FALSE);
    // Takes the address of the pointer, because the call also sets the caller's variable to null.
    EXPECT_EQ(ReleaseTelarix(&lib), S_OK);
    EXPECT_EQ(lib, nullptr);
}

// A Wayland share publishes its stream where its own library's input and application read it:
// each library keeps one for its life, and another library in the process sees nothing of it.
TEST(FacadeWithHub, EachLibraryKeepsItsOwnWaylandShare)
{
    telarix::test::TempConfigHome config;
    QWidget parentA, parentB;
    ITelarix *a = nullptr;
    ITelarix *b = nullptr;
    ASSERT_EQ(CreateTelarix(&parentA, &a), S_OK);
    ASSERT_EQ(CreateTelarix(&parentB, &b), S_OK);
    std::shared_ptr<ZB::PortalShare> shareA, again, shareB;
    ASSERT_EQ(a->GetPortalShare(&shareA), S_OK);
    ASSERT_EQ(a->GetPortalShare(&again), S_OK);
    ASSERT_EQ(b->GetPortalShare(&shareB), S_OK);
    ASSERT_TRUE(shareA && shareB);
    // Comparing shared pointers compares addresses: two requests to one library must give the very
    // same object, not an equal copy.
    EXPECT_EQ(shareA, again);
    EXPECT_NE(shareA, shareB);
    const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/test/a");
    ZB::PortalControlTarget stream;
    stream.session = session;
    stream.node = 42;
    stream.size = QSize(640, 480);
    shareA->PublishControl(stream);
    EXPECT_TRUE(shareA->Control().has_value());
    EXPECT_FALSE(shareB->Stream().has_value()) << "one library's share reached another";
    // Withdrawn under the same session path it was published with, while the library is still
    // alive.
    shareA->Withdraw(session);
    EXPECT_EQ(ReleaseTelarix(&a), S_OK);
    EXPECT_EQ(ReleaseTelarix(&b), S_OK);
}

// Both ends run in this one thread, so the call advances only while an event loop runs in the
// waits below.
TEST(FacadeWithHub, DirectCallOverLoopbackThroughTwoFacades)
{
    telarix::test::TempConfigHome config;
    QWidget parentA, parentB;
    ITelarix *answering = nullptr;
    ITelarix *calling = nullptr;
    ASSERT_EQ(CreateTelarix(&parentA, &answering), S_OK);
    ASSERT_EQ(CreateTelarix(&parentB, &calling), S_OK);
    ThreadRecordingSink sinkA, sinkB;
    answering->SetEventSink(&sinkA);
    calling->SetEventSink(&sinkB);
    auto connected = [](ITelarix *lib) {
        // Starts as false, so a query that fails without writing counts as not connected.
        bool c = false;
        lib->GetConnected(&c);
        return c;
    };

    const zbuint16 port = ClosedPort();
    ASSERT_GE(port, 1024);
    answering->SetPort(port);
    // Listening must be on before the other side connects, or the port would refuse it.
    ASSERT_TRUE(SUCCEEDED(answering->EnableListening(true)));
    calling->SetServer(QStringLiteral("127.0.0.1"));
    calling->SetPort(port);
    ASSERT_TRUE(SUCCEEDED(calling->Connect()));
    QTRY_VERIFY_WITH_TIMEOUT(sinkA.events.contains(QStringLiteral("EventIncoming")), 10000);
    // Accepting makes sense only once EventIncoming has been recorded, hence the wait before it.
    ASSERT_TRUE(SUCCEEDED(answering->AcceptCall(true)));
    // Each side completes the connection on its own, so both flags are awaited.
    QTRY_VERIFY_WITH_TIMEOUT(connected(answering) && connected(calling), 10000);

    ASSERT_TRUE(SUCCEEDED(calling->SendChat(QUuid(), QStringLiteral("hello"))));
    QTRY_VERIFY_WITH_TIMEOUT(sinkA.events.contains(QStringLiteral("EventChatReceived(hello)")), 10000);

    // Hanging up clears the flag at once; the other side learns of it from its call.
    EXPECT_EQ(calling->HangUp(), S_OK);
    // No event loop runs between HangUp and this check, so the flag must have been cleared inside
    // the call itself.
    EXPECT_FALSE(connected(calling));
    EXPECT_EQ(calling->SendChat(QUuid(), QStringLiteral("gone")), E_UNEXPECTED);
    QTRY_VERIFY_WITH_TIMEOUT(!connected(answering), 10000);
    EXPECT_TRUE(sinkA.events.contains(QStringLiteral("EventDisconnected")));

    for (ThreadRecordingSink *sink : {&sinkA, &sinkB})
        for (QThread *t : sink->threads)
            EXPECT_EQ(t, QThread::currentThread());

    // Pointers to the variables, so that ReleaseTelarix can clear the originals and not loop
    // copies.
    for (ITelarix **lib : {&answering, &calling}) {
        EXPECT_EQ((*lib)->Uninitialize(), S_FALSE);
        EXPECT_EQ((*lib)->SetEventSink(nullptr), S_FALSE);
        EXPECT_EQ(ReleaseTelarix(lib), S_OK);
    }
}
