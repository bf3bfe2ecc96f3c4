// The remote-screen window moved between monitors of different scales: the normal view shows one
// shared pixel to one device pixel, so the window is fitted again on the new monitor, neither
// cutting off the picture nor leaving black margins. The monitors are Qt's offscreen platform's
// (a configuration of two screens, one at a scale of 200 %); the test binary runs itself once
// more on them.

#include "test_window_support.h"

#include "viewer/viewerframe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace telarix::test;

namespace screenscale {

constexpr int kWaitMs = 30000;

QSize PictureRoom(const QSize &picture, qreal ratio)
{
    return QSize(int(std::ceil(picture.width() / ratio)), int(std::ceil(picture.height() / ratio)));
}

QScreen *ScreenOfRatio(qreal ratio)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->devicePixelRatio() == ratio)
            return screen;
    return nullptr;
}


// Runs only as the child of the test below, on its two screens.
TEST(ViewerScreenScaleChild, Run)
{
    if (qgetenv("TELARIX_SCREENSCALE_CHILD") != "1")
        GTEST_SKIP() << "runs only as the child of ViewerScreenScale";
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_NE(ScreenOfRatio(1.0), nullptr);
    ASSERT_NE(ScreenOfRatio(2.0), nullptr);
    const QSize picture(1000, 700);
    // From a monitor at 100 % to one at 200 %, and back the other way.
    const std::pair<qreal, qreal> moves[] = {{1.0, 2.0}, {2.0, 1.0}};
    for (const auto &move : moves) {
        const qreal from = move.first;
        const qreal to = move.second;
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(from).arg(to).toStdString());
        TestViewer viewer;
        QWidget *frame = viewer.Frame();
        QScreen *first = ScreenOfRatio(from);
        QScreen *second = ScreenOfRatio(to);
        frame->move(first->availableGeometry().topLeft() + QPoint(10, 10));
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame, kWaitMs));
        frame->windowHandle()->setScreen(first);
        viewer.OnDisplayChanged(&picture, 32, 32, 32, 32, 22, 8, 28);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.size() == PictureRoom(picture, from); }, kWaitMs))
            << viewer.width() << "x" << viewer.height();

        frame->windowHandle()->setScreen(second);
        frame->move(second->availableGeometry().topLeft() + QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.PixelRatio() == to; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.size() == PictureRoom(picture, to); }, kWaitMs))
            << viewer.width() << "x" << viewer.height() << " at a ratio of " << viewer.PixelRatio();
        frame->hide();
    }
}

TEST(ViewerScreenScale, AWindowMovedToAMonitorOfAnotherScaleIsFittedAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "one", "x": 0, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "two", "x": 1600, "y": 0, "width": 3200, "height": 2400, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
    ]})");
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TELARIX_SCREENSCALE_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ViewerScreenScaleChild.Run"), QStringLiteral("-platform"),
                 QStringLiteral("offscreen:configfile=") + config});
    ASSERT_TRUE(child.waitForStarted(kWaitMs));
    const bool finished = child.waitForFinished(120000);
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace screenscale
