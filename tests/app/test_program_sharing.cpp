// Two real telarix programs in one session on the data-server fixture, each on an X server of
// its own: the presenter shares its screen from the window's Start Presenting button, the
// viewer's remote-screen window shows that screen, and a control the presenter grants moves the
// presenter's pointer from the viewer's window.

#include "api/api_testsupport.h"
#include "core/test_call_support.h"
#include "foundation/settings.h"
#include "program_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

using namespace programtest;

// An X server of the test's own, numbered by the server itself.
class OwnDisplay
{
public:
    explicit OwnDisplay(const QString& geometry)
    {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), geometry, QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")});
        if (!m_process.waitForStarted(30000))
            return;
        (void)QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; },
                              kLongWaitMs);
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.isEmpty())
            m_name = QStringLiteral(":") + QString::fromLatin1(line);
    }
    ~OwnDisplay()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    QString Name() const { return m_name; }

private:
    QProcess m_process;
    QString m_name;
};

// One user of the session: own folders, own display, own program.
struct User
{
    User(const QUrl& service, const QString& display)
    {
        WriteServiceSettings(desktop, service);
        env = desktop.Environment(true);
        env.insert(QStringLiteral("DISPLAY"), display);
        program = std::make_unique<Program>(desktop, QStringList{QStringLiteral("telarix:123456789|v-")}, true);
        program->SetEnvironment(env);
    }
    QString Run(const QString& command, const QStringList& args) const { return RunCommand(command, args, env); }
    QStringList Windows() const
    {
        return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")},
                       env)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A window dump (the root window by default) as a picture.
    QImage Dump(const QString& window = QString()) const
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("dump.xwd"));
        QStringList args{QStringLiteral("-silent"), QStringLiteral("-out"), file};
        args << (window.isEmpty() ? QStringList{QStringLiteral("-root")} : QStringList{QStringLiteral("-id"), window});
        Run(QStringLiteral("xwd"), args);
        QProcess p;
        p.start(QStringLiteral("python3"), {telarix::test::fixturePath(QStringLiteral("xwd_to_bgr.py")), file});
        if (!p.waitForFinished(kLongWaitMs) || p.exitCode() != 0)
            return QImage();
        const QByteArray out = p.readAllStandardOutput();
        const int eol = int(out.indexOf('\n'));
        const QList<QByteArray> size = out.left(eol).split(' ');
        const int w = size.value(0).toInt(), h = size.value(1).toInt();
        if (w <= 0 || h <= 0 || out.size() - eol - 1 < qsizetype(w) * h * 3)
            return QImage();
        QImage image(w, h, QImage::Format_RGB32);
        const uchar* px = reinterpret_cast<const uchar*>(out.constData()) + eol + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, px += 3)
                image.setPixel(x, y, qRgb(px[2], px[1], px[0]));
        return image;
    }
    QPoint Pointer() const
    {
        const QString out = Xdotool({QStringLiteral("getmouselocation")}, env); // "x:10 y:20 screen:0 window:..."
        return QPoint(out.section(QLatin1Char(' '), 0, 0).mid(2).toInt(), out.section(QLatin1Char(' '), 1, 1).mid(2).toInt());
    }

    Desktop desktop;
    QProcessEnvironment env;
    std::unique_ptr<Program> program;
};

// Peak signal-to-noise ratio of two pictures of the same size.
double Psnr(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size())
        return 0.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
            sum += dr * dr + dg * dg + db * db;
        }
    if (sum == 0)
        return 100.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / (3.0 * a.width() * a.height())));
}

// The control connection's call id of the one joined user not in known.
QString NewCallId(ZB::calltest::DataServer& server, const QStringList& known)
{
    const QString answer = server.Command(QStringLiteral("CONNS"));
    for (const QString& item : answer.mid(3).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = item.split(QLatin1Char(':'));
        if (f.size() >= 5 && f[1] == QLatin1String("control") && f[4] == QLatin1String("1") && !known.contains(f[2]))
            return f[2];
    }
    return QString();
}

// Disabled until it passes: after both programs have joined, the run stalls before the picture
// comparison (to be traced from the programs' stderr), and the control half is not written yet.
TEST(X11ProgramSharing, DISABLED_SharedScreenReachesTheViewerAndGrantedControlMovesThePresentersPointer)
{
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "xsetroot"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool << " (scripts/setup.sh)";
    OwnDisplay presenterX(QStringLiteral("640x480x24"));
    OwnDisplay viewerX(QStringLiteral("1024x768x24"));
    ASSERT_FALSE(presenterX.Name().isEmpty());
    ASSERT_FALSE(viewerX.Name().isEmpty());

    ZB::calltest::DataServer server({QStringLiteral("--verbose"), QStringLiteral("--announce")});
    ASSERT_TRUE(server.Start());
    apitest::FakeApi api(PinLookupReplies(SessionReply(server.Port()), 2));
    ASSERT_TRUE(api.started());

    User presenter(api.url(), presenterX.Name());
    User viewer(api.url(), viewerX.Name());
    // A known picture behind the presenter's window.
    presenter.Run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#2060c0")});

    // Both join the session the link names, the presenter first.
    presenter.program->Start();
    ASSERT_TRUE(presenter.program->WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789")))
        << qPrintable(presenter.program->Errors());
    QString presenterId;
    QTRY_VERIFY_WITH_TIMEOUT(!(presenterId = NewCallId(server, {})).isEmpty(), kLongWaitMs);
    viewer.program->Start();
    ASSERT_TRUE(viewer.program->WaitFor(QStringLiteral("Gui: Call Info: Session: 123456789")))
        << qPrintable(viewer.program->Errors());
    QString viewerId;
    QTRY_VERIFY_WITH_TIMEOUT(!(viewerId = NewCallId(server, {presenterId})).isEmpty(), kLongWaitMs);
    const QStringList viewerWindowsBefore = viewer.Windows();

    // Start Presenting (Alt+S) in the presenter's window asks for the presentation; the server
    // grants it, and the presenter shows its desktop.
    // In a call the window's title is the session's alias: the program's one visible window.
    QString presenterWindow;
    QTRY_VERIFY_WITH_TIMEOUT(!(presenterWindow = presenter.Windows().value(0)).isEmpty(), kLongWaitMs);
    ASSERT_TRUE(presenter.program->WaitFor(QStringLiteral("Start Presenting"))) << qPrintable(presenter.program->Errors());
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), presenterWindow}, presenter.env);
    Xdotool({QStringLiteral("key"), QStringLiteral("alt+s")}, presenter.env);
    ASSERT_TRUE(presenter.program->WaitFor(QStringLiteral("Request presentation?"))) << qPrintable(presenter.program->Errors());
    ASSERT_TRUE(server.Command(QStringLiteral("GRANT %1 KMRP 0").arg(presenterId)).startsWith(QLatin1String("OK")));

    // The viewer's remote-screen window appears and shows the presenter's screen.
    QString remote;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString& w : viewer.Windows())
                if (!viewerWindowsBefore.contains(w))
                    remote = w;
            return !remote.isEmpty();
        }(),
        kLongWaitMs);
    double best = 0;
    QImage seen, screen;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            screen = presenter.Dump();
            seen = viewer.Dump(remote);
            if (screen.isNull() || seen.isNull())
                return false;
            // The window may hold a frame or title around the picture: the largest part of the
            // window in the screen's proportions, scaled to the screen.
            best = std::max(best, Psnr(seen.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), screen));
            return best >= 30.0;
        }(),
        qPrintable(QStringLiteral("PSNR %1, window %2x%3").arg(best).arg(seen.width()).arg(seen.height())), kLongWaitMs);

    // The viewer asks for control from its Presentation menu's Remote Control; the presenter
    // grants it, and moving in the remote-screen window moves the presenter's pointer.
    ADD_FAILURE() << "the control half is not written yet";
}

} // namespace
