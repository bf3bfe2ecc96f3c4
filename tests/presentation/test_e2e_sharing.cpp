// Two instances of the sharing library in two processes, each on its own Xvfb display, in a
// direct call over loopback, plain and with TLS. The test binary runs itself twice more as the
// two peers (suite E2EChild, skipped unless TELARIX_E2E_CHILD is set) and steps them through a
// line protocol on their standard input and output: every command gets one line back, "OK ..."
// or "ERR ...". The parent runs the Xvfb servers and openssl; the peers run the library.

#include "support/freeport.h"
#include "capture/capturethread.h"
#include "presentation/telarixlib.h"
#include "core/streamer.h"
#include "foundation/settings.h"
#include "viewer/remotescreenwindow.h"

#include "support/testsupport.h"
#include "test_e2e_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace telarix::e2e;
using ZB::ZbViewer;

using telarix::test::FreeListenPort;

namespace {

// The longest one step may take: a TLS handshake of a sanitizer build beside a CPU hog on every
// core has taken over 15 s.
constexpr int kStepMs = 90000;

// ---------------------------------------------------------------------------------------------
// Child side

QString Id(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

class RecordingSink : public ITelarixEvents
{
public:
    explicit RecordingSink(QThread *gui) : m_gui(gui) {}

    // Capture-thread events may only arrive off the GUI thread, all others only on it.
    void Note(const QString &text, bool captureEvent = false)
    {
        const bool onGui = QThread::currentThread() == m_gui;
        QMutexLocker lock(&m_mutex);
        m_events.append(text + (onGui ? QStringLiteral(" @gui") : QStringLiteral(" @other")));
        if (onGui == captureEvent)
            m_wrongThread.append(text);
    }
    QStringList Events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QStringList WrongThread() const
    {
        QMutexLocker lock(&m_mutex);
        return m_wrongThread;
    }

    static QString B(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

    void EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 bpp) override
    {
        Note(QStringLiteral("DisplayChanged(%1,%2,%3)").arg(x).arg(y).arg(bpp));
    }
    void EventROIChanged(zbint32 l, zbint32 t, zbint32 r, zbint32 b) override
    {
        Note(QStringLiteral("ROIChanged(%1,%2,%3,%4)").arg(l).arg(t).arg(r).arg(b));
    }
    void EventIncoming(const QUuid &call, const QString &name) override
    {
        Note(QStringLiteral("Incoming(%1,%2)").arg(Id(call), name));
    }
    void EventResolving() override { Note(QStringLiteral("Resolving")); }
    void EventConnecting() override { Note(QStringLiteral("Connecting")); }
    void EventConnected(const QUuid &call, bool enc) override
    {
        Note(QStringLiteral("Connected(%1,%2)").arg(Id(call), B(enc)));
    }
    void EventDisconnected() override { Note(QStringLiteral("Disconnected")); }
    void EventConnectionFailed(int code) override { Note(QStringLiteral("ConnectionFailed(%1)").arg(code)); }
    void EventPresentationRequested(const QUuid &call, bool b) override
    {
        Note(QStringLiteral("PresentationRequested(%1,%2)").arg(Id(call), B(b)));
    }
    void EventControlRequested(const QUuid &call, bool b) override
    {
        Note(QStringLiteral("ControlRequested(%1,%2)").arg(Id(call), B(b)));
    }
    void EventMediaRequested(const QUuid &call, zbuint32 code, bool b) override
    {
        Note(QStringLiteral("MediaRequested(%1,%2,%3)").arg(Id(call)).arg(code).arg(B(b)));
    }
    void EventMyStatusPresenter(bool a, bool b, bool c) override
    {
        Note(QStringLiteral("MyStatusPresenter(%1,%2,%3)").arg(B(a), B(b), B(c)));
    }
    void EventPresentationVisible(bool v, bool m) override
    {
        Note(QStringLiteral("PresentationVisible(%1,%2)").arg(B(v), B(m)));
    }
    void EventPresentationGranted(const QUuid &call, bool b) override
    {
        Note(QStringLiteral("PresentationGranted(%1,%2)").arg(Id(call), B(b)));
    }
    void EventControlGranted(const QUuid &call, bool b) override
    {
        Note(QStringLiteral("ControlGranted(%1,%2)").arg(Id(call), B(b)));
    }
    void EventMediaGranted(const QUuid &call, zbuint32 code, bool b) override
    {
        Note(QStringLiteral("MediaGranted(%1,%2,%3)").arg(Id(call)).arg(code).arg(B(b)));
    }
    void EventRateControl(zbuint32 rate) override { Note(QStringLiteral("RateControl(%1)").arg(rate)); }
    void EventParticipantEnter(const QUuid &call, const QUuid &, ZB::ETerminalType, const QString &name) override
    {
        Note(QStringLiteral("ParticipantEnter(%1,%2)").arg(Id(call), name));
    }
    void EventParticipantLeave(const QUuid &call) override { Note(QStringLiteral("ParticipantLeave(%1)").arg(Id(call))); }
    void EventServerCommandReceived(const QString &cmd, bool p) override
    {
        Note(QStringLiteral("ServerCommand(%1,%2)").arg(cmd, B(p)));
    }
    void EventChatReceived(const QUuid &call, const QString &text, bool p) override
    {
        Note(QStringLiteral("Chat(%1,%2,%3)").arg(Id(call), text, B(p)));
    }
    void EventWhiteboardDataReceived(const QUuid &call, const QByteArray &buf, bool p) override
    {
        Note(QStringLiteral("Whiteboard(%1,%2,%3,%4)")
                 .arg(Id(call))
                 .arg(buf.size())
                 .arg(QString::fromLatin1(Digest(buf)), B(p)));
    }
    void EventClientCommandReceived(const QUuid &call, const QString &cmd, bool p) override
    {
        Note(QStringLiteral("ClientCommand(%1,%2,%3)").arg(Id(call), cmd, B(p)));
    }
    void EventEndOfPresentation() override { Note(QStringLiteral("EndOfPresentation")); }
    void EventPausePresentation() override { Note(QStringLiteral("PausePresentation")); }
    void EventGetAppWindow(WId *out) override
    {
        if (out)
            *out = 0;
        Note(QStringLiteral("GetAppWindow"));
    }
    void EventUnrecognizedMedia() override { Note(QStringLiteral("UnrecognizedMedia")); }
    void EventCorruptMedia(const QString &m) override { Note(QStringLiteral("CorruptMedia(%1)").arg(m)); }
    void EventReBootRequired(const QString &m) override { Note(QStringLiteral("ReBootRequired(%1)").arg(m), true); }
    void EventDriverDisabled(const QString &m) override { Note(QStringLiteral("DriverDisabled(%1)").arg(m), true); }
    void EventDriverNotFound(const QString &m) override { Note(QStringLiteral("DriverNotFound(%1)").arg(m), true); }
    void EventUsingDriver(bool b) override { Note(QStringLiteral("UsingDriver(%1)").arg(B(b)), true); }
    void EventLocalBitmap(const QImage &) override { Note(QStringLiteral("LocalBitmap"), true); }
    void EventTryCloseWindow() override { Note(QStringLiteral("TryCloseWindow")); }
    void EventChatReset() override { Note(QStringLiteral("ChatReset")); }

private:
    QThread *m_gui;
    mutable QMutex m_mutex;
    QStringList m_events;
    QStringList m_wrongThread;
};

// The presenter's known content: the test picture over the whole screen.
class PatternWidget : public QWidget
{
public:
    PatternWidget() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}
    void SetShift(int shift)
    {
        m_shift = shift;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, PatternImage(size(), m_shift));
    }

private:
    int m_shift = 0;
};

// Receives the viewer's remote click and typing on the presenter's display.
struct TestWindow
{
    TestWindow()
    {
        window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        auto *layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Press"), &window);
        button->setFocusPolicy(Qt::NoFocus);
        edit = new QLineEdit(&window);
        layout->addWidget(button);
        layout->addWidget(edit);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setGeometry(100, 100, 240, 100);
    }
    QWidget window;
    QPushButton *button = nullptr;
    QLineEdit *edit = nullptr;
    int clicks = 0;
};

class ChildPeer
{
public:
    ChildPeer() : m_sink(QThread::currentThread()) {}

    ~ChildPeer() { Shutdown(); }

    void Shutdown()
    {
        if (!m_lib)
            return;
        m_lib->Uninitialize();
        m_lib->SetEventSink(nullptr);
        ReleaseTelarix(&m_lib);
        // A capture thread still ending its frame is joined from the event loop, as in the
        // program, before the application goes.
        if (!QTest::qWaitFor([] { return ZB::CaptureThread::EndingCount() == 0; }, kStepMs))
            Reply(QStringLiteral("ERR the capture thread did not end"));
    }

    // Runs commands until "quit" or the end of the input.
    void Run()
    {
        QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
        QByteArray buffer;
        bool eof = false;
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            char chunk[4096];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                eof = true;
                notifier.setEnabled(false);
                return;
            }
            buffer.append(chunk, int(n));
        });
        Reply(QStringLiteral("OK hello"));
        for (;;) {
            // The parent bounds every step; a vanished parent ends the input.
            (void)QTest::qWaitFor([&] { return eof || buffer.contains('\n'); }, 600000);
            if (!buffer.contains('\n'))
                return;
            const int end = buffer.indexOf('\n');
            const QString line = QString::fromUtf8(buffer.left(end));
            buffer.remove(0, end + 1);
            if (line == QLatin1String("quit")) {
                Shutdown();
                Reply(QStringLiteral("OK bye"));
                return;
            }
            Reply(Handle(line));
        }
    }

private:
    static void Reply(const QString &text)
    {
        const QByteArray bytes = text.toUtf8() + '\n';
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        fflush(stdout);
    }

    static QString Result(HRESULT hr) { return SUCCEEDED(hr) ? QStringLiteral("OK") : QStringLiteral("ERR hr=%1").arg(hr, 0, 16); }

    ZbViewer *Viewer() const
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *viewer = qobject_cast<ZbViewer *>(w))
                return viewer;
        return nullptr;
    }

    // Waits for an event at or after the last mark: some events (a control grant, say) are
    // raised once at connection and again later, and a wait for the later one must not be
    // satisfied by the earlier.
    QString WaitEvent(const QString &part, int ms)
    {
        QString found;
        const bool ok = QTest::qWaitFor(
            [&] {
                const QStringList events = m_sink.Events();
                for (int i = m_mark; i < events.size(); ++i)
                    if (events.at(i).contains(part)) {
                        found = events.at(i);
                        return true;
                    }
                return false;
            },
            ms);
        return ok ? QStringLiteral("OK ") + found : QStringLiteral("ERR no event ") + part;
    }

    static bool RunXdotool(const QStringList &args)
    {
        QProcess xdo;
        xdo.start(QStringLiteral("xdotool"), args);
        return xdo.waitForFinished(20000) && xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
    }

    QString Handle(const QString &line)
    {
        const QStringList a = line.split(QLatin1Char(' '));
        const QString cmd = a.value(0);
        if (cmd == QLatin1String("init")) {
            // init <ssl> <ca> <cert> <key> <name> <qep>: the TLS files go into this process's hidden settings.
            m_ssl = a.value(1) == QLatin1String("1");
            // The application opens its settings store before it creates the library.
            if (FAILED(SettingsInit()))
                return QStringLiteral("ERR settings");
            // A TLS handshake of this sanitizer build can take longer than the product's limit
            // when every core is busy; the limit itself is tested with the listener.
            SettingsSetValue(QStringLiteral("custom_handshakeTimeoutMs"), 120000);
            if (m_ssl) {
                SettingsSetText(QStringLiteral("custom_trustedCaFile"), a.value(2));
                if (a.value(3) != QLatin1String("-")) {
                    SettingsSetText(QStringLiteral("custom_tlsCertificateFile"), a.value(3));
                    SettingsSetText(QStringLiteral("custom_tlsPrivateKeyFile"), a.value(4));
                }
            }
            if (FAILED(CreateTelarix(nullptr, &m_lib)) || !m_lib)
                return QStringLiteral("ERR create");
            m_lib->SetEventSink(&m_sink);
            HRESULT hr = m_lib->Initialize();
            if (FAILED(hr))
                return Result(hr);
            m_lib->SetUserName(a.value(5));
            m_lib->SetUseSsl(m_ssl);
            m_lib->SetScaled(false);
            m_lib->SetUseQep(a.value(6) == QLatin1String("1"));
            m_lib->SetQuality(8);
            return QStringLiteral("OK tls-server=%1").arg(int(ZB::TlsServerIdentityConfigured()));
        }
        if (cmd == QLatin1String("now"))
            return QStringLiteral("OK %1").arg(QDateTime::currentSecsSinceEpoch());
        if (!m_lib)
            return QStringLiteral("ERR not initialised");
        if (cmd == QLatin1String("listen")) {
            m_lib->SetPort(zbuint16(a.value(1).toUInt()));
            return Result(m_lib->EnableListening(true));
        }
        if (cmd == QLatin1String("connect")) {
            m_lib->SetServer(QStringLiteral("127.0.0.1"));
            m_lib->SetPort(zbuint16(a.value(1).toUInt()));
            return Result(m_lib->Connect());
        }
        if (cmd == QLatin1String("wait"))
            return WaitEvent(line.mid(5), kStepMs);
        if (cmd == QLatin1String("mark")) {
            m_mark = int(m_sink.Events().size());
            return QStringLiteral("OK %1").arg(m_mark);
        }
        if (cmd == QLatin1String("accept"))
            return Result(m_lib->AcceptCall(true));
        if (cmd == QLatin1String("chat"))
            return Result(m_lib->SendChat(a.value(1) == QLatin1String("-") ? QUuid() : QUuid(a.value(1)),
                                          line.section(QLatin1Char(' '), 2)));
        if (cmd == QLatin1String("wb"))
            return Result(m_lib->SendWhiteboardData(a.value(1) == QLatin1String("-") ? QUuid() : QUuid(a.value(1)),
                                                    WhiteboardPayload(a.value(2).toInt(), a.value(3).toInt()),
                                                    false));
        if (cmd == QLatin1String("reqpres"))
            return Result(m_lib->RequestPresentation(a.value(1) == QLatin1String("1")));
        if (cmd == QLatin1String("grantpres"))
            return Result(m_lib->GrantPresentation(QUuid(a.value(1)), a.value(2) == QLatin1String("1")));
        if (cmd == QLatin1String("reqctl"))
            return Result(m_lib->RequestControl(a.value(1) == QLatin1String("1")));
        if (cmd == QLatin1String("grantctl"))
            return Result(m_lib->GrantControl(QUuid(a.value(1)), a.value(2) == QLatin1String("1")));
        if (cmd == QLatin1String("startctl"))
            return Result(m_lib->StartControl());
        if (cmd == QLatin1String("startpres"))
            return Result(m_lib->StartPresentation(true));
        if (cmd == QLatin1String("hideme"))
            return Result(m_lib->SetHideMe(a.value(1) == QLatin1String("1")));
        if (cmd == QLatin1String("status")) {
            bool presenter = false, presenting = false, control = false;
            m_lib->GetIAmPresenter(&presenter);
            m_lib->GetIAmPresenting(&presenting);
            m_lib->GetIHaveControl(&control);
            return QStringLiteral("OK %1 %2 %3").arg(int(presenter)).arg(int(presenting)).arg(int(control));
        }
        if (cmd == QLatin1String("pattern")) {
            // pattern [shift]: the test picture over the whole screen; shown already, it changes.
            if (m_pattern) {
                m_pattern->SetShift(a.value(1).toInt());
                QApplication::sync();
                return QStringLiteral("OK %1 %2").arg(m_pattern->width()).arg(m_pattern->height());
            }
            m_pattern = std::make_unique<PatternWidget>();
            m_pattern->setGeometry(QGuiApplication::primaryScreen()->geometry());
            m_pattern->show();
            if (!QTest::qWaitForWindowExposed(m_pattern.get(), kStepMs))
                return QStringLiteral("ERR pattern not shown");
            return QStringLiteral("OK %1 %2").arg(m_pattern->width()).arg(m_pattern->height());
        }
        if (cmd == QLatin1String("checkpic")) {
            // checkpic <w> <h> <psnr> [shift]: the viewer's picture of the remote desktop against
            // the test picture, at least as close as the given PSNR (100: exact).
            const QSize size(a.value(1).toInt(), a.value(2).toInt());
            const double wanted = a.value(3).toDouble();
            const QImage expected = PatternImage(size, a.value(4).toInt());
            // The presenter's red sharing outline, two pixels along the screen's edges, is on its
            // screen too and so in the picture; the rest must match.
            const QRect inner = QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2);
            double psnr = 0;
            bool exact = false;
            // Copying and comparing the whole picture is costly, above all in a sanitizer build
            // on a busy machine; done at every pass of the event loop it would leave the viewer
            // little time to decode what arrives. Compare at most a quarter of the time.
            QElapsedTimer clock;
            clock.start();
            qint64 nextCompare = 0;
            (void)QTest::qWaitFor(
                [&] {
                    if (clock.elapsed() < nextCompare)
                        return false;
                    const qint64 began = clock.elapsed();
                    ZbViewer *viewer = Viewer();
                    if (!viewer)
                        return false;
                    const QImage got = viewer->DesktopImage();
                    if (got.size() == size) {
                        psnr = Psnr(got, expected, inner);
                        exact = psnr >= wanted;
                    }
                    nextCompare = clock.elapsed() + std::max<qint64>(100, 3 * (clock.elapsed() - began));
                    return exact;
                },
                kStepMs);
            ZbViewer *viewer = Viewer();
            QString firstDiff;
            if (!exact && viewer && viewer->DesktopImage().size() == size) {
                const QImage got = viewer->DesktopImage().convertToFormat(QImage::Format_RGB32);
                int count = 0;
                for (int y = 2; y < size.height() - 2; ++y)
                    for (int x = 2; x < size.width() - 2; ++x)
                        if ((got.pixel(x, y) & 0xffffff) != (expected.pixel(x, y) & 0xffffff)) {
                            if (count++ < 3)
                                firstDiff += QStringLiteral(" (%1,%2) %3 want %4").arg(x).arg(y)
                                                 .arg(got.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'))
                                                 .arg(expected.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'));
                        }
                firstDiff += QStringLiteral(" differing=%1").arg(count);
            }
            if (!exact && viewer && qEnvironmentVariableIsSet("TELARIX_E2E_DUMP"))
                viewer->DesktopImage().save(qEnvironmentVariable("TELARIX_E2E_DUMP"));
            return QStringLiteral("%1 psnr=%2 size=%3x%4 viewer=%5")
                .arg(exact ? QStringLiteral("OK") : QStringLiteral("ERR"))
                .arg(psnr)
                .arg(viewer ? viewer->DesktopImage().width() : -1)
                .arg(viewer ? viewer->DesktopImage().height() : -1)
                .arg(viewer && viewer->isVisible() ? 1 : 0) + firstDiff;
        }
        if (cmd == QLatin1String("testwin")) {
            m_test = std::make_unique<TestWindow>();
            m_test->window.show();
            if (!QTest::qWaitForWindowExposed(&m_test->window, kStepMs))
                return QStringLiteral("ERR test window not shown");
            m_test->window.activateWindow();
            m_test->edit->setFocus();
            if (!QTest::qWaitForWindowActive(&m_test->window, kStepMs))
                return QStringLiteral("ERR test window not active");
            const QPoint centre = m_test->button->mapToGlobal(m_test->button->rect().center());
            return QStringLiteral("OK %1 %2").arg(centre.x()).arg(centre.y());
        }
        if (cmd == QLatin1String("waitclick")) {
            const bool ok = m_test && QTest::qWaitFor([&] { return m_test->clicks > 0; }, kStepMs);
            return ok ? QStringLiteral("OK") : QStringLiteral("ERR no click");
        }
        if (cmd == QLatin1String("waittext")) {
            const bool ok = m_test && QTest::qWaitFor([&] { return m_test->edit->text() == a.value(1); }, kStepMs);
            return ok ? QStringLiteral("OK")
                      : QStringLiteral("ERR text '%1'").arg(m_test ? m_test->edit->text() : QString());
        }
        if (cmd == QLatin1String("click")) {
            // click <x> <y> in remote desktop coordinates, through the viewer window.
            ZbViewer *viewer = Viewer();
            if (!viewer)
                return QStringLiteral("ERR no viewer");
            QWidget *top = viewer->window();
            top->activateWindow();
            if (!QTest::qWaitForWindowActive(top, kStepMs))
                return QStringLiteral("ERR viewer not active");
            const QPoint local(viewer->RemoteToWindowX(a.value(1).toInt()), viewer->RemoteToWindowY(a.value(2).toInt()));
            const QPoint global = viewer->mapToGlobal(local);
            const bool ok = RunXdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                                        QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
            return ok ? QStringLiteral("OK %1 %2").arg(global.x()).arg(global.y()) : QStringLiteral("ERR xdotool");
        }
        if (cmd == QLatin1String("type")) {
            const bool ok = RunXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), a.value(1)});
            return ok ? QStringLiteral("OK") : QStringLiteral("ERR xdotool");
        }
        if (cmd == QLatin1String("events"))
            return QStringLiteral("OK ") + m_sink.Events().join(QLatin1Char('|'));
        if (cmd == QLatin1String("threads")) {
            const QStringList wrong = m_sink.WrongThread();
            return wrong.isEmpty() ? QStringLiteral("OK") : QStringLiteral("ERR ") + wrong.join(QLatin1Char('|'));
        }
        return QStringLiteral("ERR unknown command ") + cmd;
    }

    RecordingSink m_sink;
    ITelarix *m_lib = nullptr;
    bool m_ssl = false;
    int m_mark = 0; // events before this index do not satisfy a wait
    std::unique_ptr<PatternWidget> m_pattern;
    std::unique_ptr<TestWindow> m_test;
};

// ---------------------------------------------------------------------------------------------
// Parent side

class Xvfb
{
public:
    Xvfb(const QString &geometry)
    {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"), geometry,
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_process.waitForStarted(10000))
            return;
        (void)QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 20000);
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(line);
    }
    ~Xvfb()
    {
        // Ended as a server expects, so that it removes its lock file and socket: a lock left
        // behind by a killed server is one that servers starting later may race to take over.
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

class Peer
{
public:
    Peer(const QString &name, const QString &display, const QString &configHome,
         const QProcessEnvironment &extra = QProcessEnvironment())
        : m_name(name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        env.insert(QStringLiteral("TELARIX_E2E_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TELARIX_TEST_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("HOME"), configHome);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=E2EChild.Peer")});
        m_process.waitForStarted(20000);
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The next reply line (bounded).
    QString Read(int ms = kStepMs + 15000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                // gtest's own lines on stdout are not replies.
                if (line.startsWith(QLatin1String("OK")) || line.startsWith(QLatin1String("ERR")))
                    return line;
            }
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return QStringLiteral("ERR %1 gave no reply").arg(m_name);
            (void)QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                                  int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    // Sends one command and returns the text after "OK " (failing the test on "ERR").
    // After the first failure the scenario is over: nothing more is sent, so the test ends at
    // once and the peers are killed instead of every later step running into its time-out.
    QString Do(const QString &command)
    {
        if (::testing::Test::HasFailure())
            return QString();
        m_process.write(command.toUtf8() + '\n');
        const QString reply = Read();
        EXPECT_TRUE(reply.startsWith(QLatin1String("OK"))) << qPrintable(m_name) << ": " << qPrintable(command)
                                                          << " -> " << qPrintable(reply);
        return reply.mid(3);
    }

    QStringList Events()
    {
        QStringList list = Do(QStringLiteral("events")).split(QLatin1Char('|'));
        for (QString &e : list)
            e = e.section(QLatin1Char(' '), 0, -2);
        return list;
    }

    QProcess &process() { return m_process; }

private:
    QString m_name;
    QProcess m_process;
};

bool RunOpenssl(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << "openssl " << qPrintable(args.join(QLatin1Char(' '))) << ": " << p.readAll().constData();
    return ok;
}

// A CA and a certificate for 127.0.0.1 signed by it.
bool MakeCertificates(const QString &dir)
{
    QFile ext(dir + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    ext.close();
    const QString s = QStringLiteral(" ");
    return RunOpenssl(dir, QStringLiteral("req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=E2E-CA").split(s)) &&
           RunOpenssl(dir, QStringLiteral("req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1").split(s)) &&
           RunOpenssl(dir, QStringLiteral("x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext.cnf").split(s));
}

// Whether events holds, in this order, an event starting with each expected text.
bool InOrder(const QStringList &events, const QStringList &expected, QString *missing)
{
    int from = 0;
    for (const QString &e : expected) {
        int at = from;
        while (at < events.size() && !events.at(at).startsWith(e))
            ++at;
        if (at >= events.size()) {
            *missing = e;
            return false;
        }
        from = at + 1;
    }
    return true;
}

void RunScenario(bool ssl)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString ca, cert, key;
    if (ssl) {
        ASSERT_TRUE(MakeCertificates(dir.path()));
        ca = dir.filePath(QStringLiteral("ca.pem"));
        cert = dir.filePath(QStringLiteral("server.pem"));
        key = dir.filePath(QStringLiteral("server.key"));
    }
    QDir(dir.path()).mkpath(QStringLiteral("presenter"));
    QDir(dir.path()).mkpath(QStringLiteral("viewer"));

    const QSize presenterScreen(640, 480);
    Xvfb presenterX(QStringLiteral("640x480x24"));
    Xvfb viewerX(QStringLiteral("1024x768x24"));
    ASSERT_FALSE(presenterX.display().isEmpty());
    ASSERT_FALSE(viewerX.display().isEmpty());

    Peer p(QStringLiteral("presenter"), presenterX.display(), dir.filePath(QStringLiteral("presenter")));
    Peer v(QStringLiteral("viewer"), viewerX.display(), dir.filePath(QStringLiteral("viewer")));
    ASSERT_EQ(p.Read().toStdString(), "OK hello");
    ASSERT_EQ(v.Read().toStdString(), "OK hello");

    const QString tls = ssl ? QStringLiteral("1 %1 %2 %3").arg(ca, cert, key) : QStringLiteral("0 - - -");
    const QString viewerTls = ssl ? QStringLiteral("1 %1 - -").arg(ca) : QStringLiteral("0 - - -");
    // Lossless tiles (QEP at the high quality level) in one run, JPEG tiles in the other.
    const QString qep = ssl ? QStringLiteral("0") : QStringLiteral("1");
    EXPECT_EQ(p.Do(QStringLiteral("init %1 Paula %2").arg(tls, qep)).toStdString(), ssl ? "tls-server=1" : "tls-server=0");
    v.Do(QStringLiteral("init %1 Victor %2").arg(viewerTls, qep));
    if (::testing::Test::HasFailure())
        return;

    // The presenter listens, the viewer calls it directly and is accepted.
    const zbuint16 port = FreeListenPort();
    ASSERT_GE(port, 1024);
    p.Do(QStringLiteral("listen %1").arg(port));
    v.Do(QStringLiteral("connect %1").arg(port));
    EXPECT_TRUE(p.Do(QStringLiteral("wait Incoming(")).contains(QLatin1String(",Victor)")));
    p.Do(QStringLiteral("accept"));
    const QString pConnected = p.Do(QStringLiteral("wait Connected("));
    const QString vConnected = v.Do(QStringLiteral("wait Connected("));
    if (::testing::Test::HasFailure())
        return;
    const QString pid = pConnected.section(QLatin1Char('('), 1).section(QLatin1Char(','), 0, 0);
    const QString vid = vConnected.section(QLatin1Char('('), 1).section(QLatin1Char(','), 0, 0);
    const QString enc = ssl ? QStringLiteral("1)") : QStringLiteral("0)");
    EXPECT_TRUE(pConnected.contains(enc)) << qPrintable(pConnected);
    EXPECT_TRUE(vConnected.contains(enc)) << qPrintable(vConnected);

    // Chat both ways: to everybody and privately.
    v.Do(QStringLiteral("chat - hello presenter"));
    p.Do(QStringLiteral("chat %1 hi viewer").arg(vid));
    p.Do(QStringLiteral("wait Chat(%1,hello presenter,0)").arg(vid));
    v.Do(QStringLiteral("wait Chat(%1,hi viewer,1)").arg(pid));

    // 10000 bytes of whiteboard data both ways, intact.
    v.Do(QStringLiteral("wb - 10000 1"));
    p.Do(QStringLiteral("wb - 10000 2"));
    p.Do(QStringLiteral("wait Whiteboard(%1,10000,%2,").arg(vid, QString::fromLatin1(Digest(WhiteboardPayload(10000, 1)))));
    v.Do(QStringLiteral("wait Whiteboard(%1,10000,%2,").arg(pid, QString::fromLatin1(Digest(WhiteboardPayload(10000, 2)))));

    // Presentation right: the presenter asks, the caller (who holds the rights) grants.
    p.Do(QStringLiteral("reqpres 1"));
    v.Do(QStringLiteral("wait PresentationRequested(%1,1)").arg(pid));
    v.Do(QStringLiteral("grantpres %1 1").arg(pid));
    p.Do(QStringLiteral("wait PresentationGranted(%1,1)").arg(pid));
    v.Do(QStringLiteral("wait PresentationGranted(%1,1)").arg(pid));

    // Known content on the presenter's screen, presented and seen exactly by the viewer. The
    // pattern is a window of the presenter's own, which the picture holds with HideMe off.
    p.Do(QStringLiteral("hideme 0"));
    EXPECT_EQ(p.Do(QStringLiteral("pattern")).toStdString(), "640 480");
    p.Do(QStringLiteral("startpres"));
    p.Do(QStringLiteral("wait MyStatusPresenter(1,1,1)"));
    v.Do(QStringLiteral("checkpic %1 %2 %3").arg(presenterScreen.width()).arg(presenterScreen.height()).arg(ssl ? 30 : 100));
    if (::testing::Test::HasFailure())
        return;

    // Control: the viewer asks, the presenter grants.
    // The caller was controller once already (at connection): only the new grant counts.
    v.Do(QStringLiteral("mark"));
    v.Do(QStringLiteral("reqctl 1"));
    p.Do(QStringLiteral("wait ControlRequested(%1,1)").arg(vid));
    p.Do(QStringLiteral("grantctl %1 1").arg(vid));
    v.Do(QStringLiteral("wait ControlGranted(%1,1)").arg(vid));
    const QString controlling = v.Do(QStringLiteral("status"));
    EXPECT_TRUE(controlling.endsWith(QLatin1String(" 1"))) << qPrintable(controlling);
    v.Do(QStringLiteral("startctl"));

    // A click and typing in the viewer window reach the test window on the presenter's display.
    const QStringList centre = p.Do(QStringLiteral("testwin")).split(QLatin1Char(' '));
    v.Do(QStringLiteral("click %1 %2").arg(centre.value(0), centre.value(1)));
    p.Do(QStringLiteral("waitclick"));
    v.Do(QStringLiteral("type telarix42"));
    p.Do(QStringLiteral("waittext telarix42"));

    // Control taken back by the presenter, presentation taken back by the caller.
    v.Do(QStringLiteral("mark"));
    p.Do(QStringLiteral("grantctl %1 0").arg(vid));
    v.Do(QStringLiteral("wait ControlGranted(%1,0)").arg(vid));
    EXPECT_TRUE(v.Do(QStringLiteral("status")).endsWith(QLatin1String(" 0")));
    p.Do(QStringLiteral("mark"));
    v.Do(QStringLiteral("grantpres %1 0").arg(pid));
    p.Do(QStringLiteral("wait PresentationGranted(%1,0)").arg(pid));
    p.Do(QStringLiteral("wait MyStatusPresenter(0,0,0)"));
    // The end of the presentation travels to the viewer after the presenter has stopped.
    v.Do(QStringLiteral("wait EndOfPresentation"));

    // Each side's events in order, every one on the thread it belongs to.
    QString missing;
    const QStringList pEvents = p.Events();
    const QStringList vEvents = v.Events();
    EXPECT_TRUE(InOrder(pEvents,
                        {QStringLiteral("Incoming("),
                         QStringLiteral("Connected(%1,%2").arg(pid, enc),
                         QStringLiteral("Chat(%1,hello presenter,0)").arg(vid),
                         QStringLiteral("PresentationGranted(%1,1)").arg(pid),
                         QStringLiteral("MyStatusPresenter(1,1,1)"),
                         QStringLiteral("ControlRequested(%1,1)").arg(vid),
                         QStringLiteral("ControlGranted(%1,1)").arg(vid),
                         QStringLiteral("ControlGranted(%1,0)").arg(vid),
                         QStringLiteral("PresentationGranted(%1,0)").arg(pid)},
                        &missing))
        << "presenter lacks " << qPrintable(missing) << " in " << qPrintable(pEvents.join(QLatin1Char('\n')));
    EXPECT_TRUE(InOrder(vEvents,
                        {QStringLiteral("Connecting"), QStringLiteral("Connected(%1,%2").arg(vid, enc),
                         QStringLiteral("Chat(%1,hi viewer,1)").arg(pid),
                         QStringLiteral("PresentationRequested(%1,1)").arg(pid),
                         QStringLiteral("PresentationGranted(%1,1)").arg(pid),
                         QStringLiteral("DisplayChanged(640,480,24)"),
                         QStringLiteral("ControlGranted(%1,1)").arg(vid),
                         QStringLiteral("ControlGranted(%1,0)").arg(vid),
                         QStringLiteral("PresentationGranted(%1,0)").arg(pid),
                         QStringLiteral("EndOfPresentation")},
                        &missing))
        << "viewer lacks " << qPrintable(missing) << " in " << qPrintable(vEvents.join(QLatin1Char('\n')));
    if (qEnvironmentVariableIsSet("TELARIX_E2E_VERBOSE"))
        qInfo().noquote() << "presenter:" << pEvents.join(QLatin1Char(' ')) << "\nviewer:" << vEvents.join(QLatin1Char(' '));
    // Revoking the presentation stops the presenting side.
    EXPECT_TRUE(InOrder(pEvents, {QStringLiteral("MyStatusPresenter(1,1,1)"), QStringLiteral("MyStatusPresenter(0,0,0)")}, &missing))
        << "presenter lacks " << qPrintable(missing);
    // The capture thread reported its grabber, and that event came off the GUI thread.
    EXPECT_FALSE(pEvents.filter(QStringLiteral("UsingDriver(")).isEmpty());
    p.Do(QStringLiteral("threads"));
    v.Do(QStringLiteral("threads"));

    if (::testing::Test::HasFailure())
        return; // the peers are killed
    p.Do(QStringLiteral("quit"));
    v.Do(QStringLiteral("quit"));
    for (Peer *peer : {&p, &v}) {
        // waitForFinished is false for a process that has already ended.
        EXPECT_TRUE(peer->process().state() == QProcess::NotRunning || peer->process().waitForFinished(30000));
        EXPECT_EQ(peer->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(peer->process().exitCode(), 0);
    }
}

// Debian's libfaketime, which moves the wall clock of the process it is preloaded into.
QString FakeTimeLibrary()
{
    const QString path = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    return QFile::exists(path) ? path : QString();
}

// The offset of the faked wall clock from the real one, read afresh by every clock read of the
// peer; replaced whole, so that no read sees half a line.
bool SetClockOffset(const QString &file, qint64 seconds)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write((seconds < 0 ? QByteArray("-") : QByteArray("+")) + QByteArray::number(qAbs(seconds)) + '\n');
    return out.commit();
}

// How far the peer's wall clock is from this process's, in seconds.
qint64 ClockOffset(Peer &peer)
{
    const QString now = peer.Do(QStringLiteral("now"));
    return now.toLongLong() - QDateTime::currentSecsSinceEpoch();
}

// A presenter whose wall clock runs three hours fast and is set right while presenting (what NTP
// does to a laptop whose clock ran ahead), then set fast again: the viewer gets every change.
void RunClockStepScenario(const QString &library)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("presenter"));
    QDir(dir.path()).mkpath(QStringLiteral("viewer"));
    constexpr qint64 kFast = 3 * 3600;
    const QString clock = dir.filePath(QStringLiteral("presenter-clock"));
    ASSERT_TRUE(SetClockOffset(clock, kFast));
    QProcessEnvironment faked;
    faked.insert(QStringLiteral("LD_PRELOAD"), library);
    faked.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clock);
    faked.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    // Only the wall clock moves, as when NTP or the user sets it.
    faked.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // The sanitizer runtime is linked into the program, so the preloaded library comes before it
    // in the list of libraries; its interceptors do not mind. The sanitizer's allocator reads the
    // clock while it holds its lock, to time the return of memory to the system, and the faked
    // clock's first read looks up symbols, which allocates: that timing is left off.
    faked.insert(QStringLiteral("ASAN_OPTIONS"),
                 qEnvironmentVariable("ASAN_OPTIONS")
                     + QStringLiteral(":verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1"));

    Xvfb presenterX(QStringLiteral("640x480x24"));
    Xvfb viewerX(QStringLiteral("1024x768x24"));
    ASSERT_FALSE(presenterX.display().isEmpty());
    ASSERT_FALSE(viewerX.display().isEmpty());
    Peer p(QStringLiteral("presenter"), presenterX.display(), dir.filePath(QStringLiteral("presenter")), faked);
    Peer v(QStringLiteral("viewer"), viewerX.display(), dir.filePath(QStringLiteral("viewer")));
    ASSERT_EQ(p.Read().toStdString(), "OK hello");
    ASSERT_EQ(v.Read().toStdString(), "OK hello");
    // The fake clock works, or the test would prove nothing.
    ASSERT_GT(ClockOffset(p), kFast - 600);

    p.Do(QStringLiteral("init 0 - - - Paula 1"));
    v.Do(QStringLiteral("init 0 - - - Victor 1"));
    const zbuint16 port = FreeListenPort();
    ASSERT_GE(port, 1024);
    p.Do(QStringLiteral("listen %1").arg(port));
    v.Do(QStringLiteral("connect %1").arg(port));
    p.Do(QStringLiteral("wait Incoming("));
    p.Do(QStringLiteral("accept"));
    const QString pConnected = p.Do(QStringLiteral("wait Connected("));
    v.Do(QStringLiteral("wait Connected("));
    const QString pid = pConnected.section(QLatin1Char('('), 1).section(QLatin1Char(','), 0, 0);
    p.Do(QStringLiteral("reqpres 1"));
    v.Do(QStringLiteral("wait PresentationRequested(%1,1)").arg(pid));
    v.Do(QStringLiteral("grantpres %1 1").arg(pid));
    p.Do(QStringLiteral("wait PresentationGranted(%1,1)").arg(pid));
    // The pattern is a window of the presenter's own, which the picture holds with HideMe off.
    p.Do(QStringLiteral("hideme 0"));
    EXPECT_EQ(p.Do(QStringLiteral("pattern")).toStdString(), "640 480");
    p.Do(QStringLiteral("startpres"));
    p.Do(QStringLiteral("wait MyStatusPresenter(1,1,1)"));
    v.Do(QStringLiteral("checkpic 640 480 100 0"));
    if (::testing::Test::HasFailure())
        return;

    // Set right, then fast again; each time the presenter's screen changes after the step and the
    // viewer sees the new picture.
    const std::pair<qint64, int> steps[] = {{0, 1}, {kFast, 2}};
    for (const auto &[offset, shift] : steps) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(SetClockOffset(clock, offset));
        const qint64 seen = ClockOffset(p);
        EXPECT_GT(seen, offset - 600);
        EXPECT_LT(seen, offset + 600);
        p.Do(QStringLiteral("pattern %1").arg(shift));
        v.Do(QStringLiteral("checkpic 640 480 100 %1").arg(shift));
        if (::testing::Test::HasFailure())
            return;
    }

    p.Do(QStringLiteral("quit"));
    v.Do(QStringLiteral("quit"));
    for (Peer *peer : {&p, &v}) {
        EXPECT_TRUE(peer->process().state() == QProcess::NotRunning || peer->process().waitForFinished(30000));
        EXPECT_EQ(peer->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(peer->process().exitCode(), 0);
    }
}

} // namespace

// One peer of the two-process test; runs only when the parent test starts it.
TEST(E2EChild, Peer)
{
    if (qgetenv("TELARIX_E2E_CHILD") != "1")
        GTEST_SKIP() << "runs only as a peer of E2ESharing";
    ChildPeer peer;
    peer.Run();
}

TEST(E2ESharing, PlainDirectCall)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    RunScenario(false);
}

TEST(E2ESharing, TlsDirectCall)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "needs Xvfb, xdotool and openssl";
    RunScenario(true);
}

TEST(E2EClockStep, PresenterClockSetBackWhilePresenting)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    const QString library = FakeTimeLibrary();
    if (library.isEmpty())
        GTEST_SKIP() << "needs libfaketime (scripts/setup.sh installs it)";
    RunClockStepScenario(library);
}
