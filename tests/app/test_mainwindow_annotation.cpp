// The main window's annotation tool: created with the window, its settings kept in the
// application's settings store across a restart of the window, and the capture handshake
// with the real screen grab on Xvfb.

#include "test_mainwindow_support.h"

#include "annotation/annotationtoolbar.h"
#include "annotation/whiteboard.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

namespace {

using MainWindowAnnotation = MainWindowFixture;

TEST_F(MainWindowAnnotation, SettingsRoundTripThroughARestart)
{
    {
        kn4& w = Make();
        AnnotationToolbar* tools = w.AnnotationTools();
        ASSERT_NE(tools, nullptr);
        EXPECT_FALSE(tools->isVisible());
        tools->SetFont(QFont(QStringLiteral("DejaVu Serif"), 20));
        tools->GetWhiteBoard()->ApplyPenColor(QColor(1, 2, 3));
        tools->GetWhiteBoard()->SlotSetPenWidth(12);
        window.reset();
    }
    EXPECT_EQ(SettingsGetInt(QStringLiteral("mem_width_annotate"), 0, false), 12);
    EXPECT_EQ(SettingsGetText(QStringLiteral("mem_color_annotate"), QString(), false),
              QString::number(qint64(0xFF010203u)));

    kn4& w = Make();
    AnnotationToolbar* tools = w.AnnotationTools();
    QFont font;
    tools->GetFont(font);
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font.pointSize(), 20);
    QColor color;
    tools->GetColor(color);
    EXPECT_EQ(color, QColor(1, 2, 3));
    EXPECT_EQ(tools->Width(), 12);
}

using X11MainWindowAnnotation = MainWindowFixture;

TEST_F(X11MainWindowAnnotation, AnnotateStartsOverAGrabOfTheScreen)
{
    const QColor root(0x30, 0x70, 0x50);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), root.name()}), 0);
    kn4& w = Make();
    AnnotationToolbar* tools = w.AnnotationTools();
    ASSERT_NE(tools, nullptr);
    WhiteBoard* board = tools->GetWhiteBoard();

    w.SlotActionAnnotate(false);
    QTRY_VERIFY_WITH_TIMEOUT(board->isVisible() && tools->isVisible(), 30000);
    EXPECT_EQ(board->BackgroundKind(), WhiteBoard::BackgroundScreen);
    EXPECT_EQ(board->geometry(), QGuiApplication::primaryScreen()->geometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board, 30000));
    board->repaint();
    EXPECT_EQ(board->DrawingImage().pixelColor(700, 450), root);

    // The same action ends annotation.
    w.SlotActionAnnotate(false);
    EXPECT_FALSE(tools->isVisible());
    EXPECT_FALSE(board->isVisible());
}

// On a Wayland session the X server (XWayland) holds no picture of the desktop: the picture is
// asked of the desktop's portal, and where none answers the board over the primary monitor is
// blank and says so; the same action ends it.
TEST_F(X11MainWindowAnnotation, OnAWaylandSessionWithoutAPortalTheBlankBoardSaysSo)
{
    telarix::test::ScopedEnv session("XDG_SESSION_TYPE", "wayland");
    telarix::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/telarix-test-bus");
    ASSERT_EQ(QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#307050")}), 0);
    kn4& w = Make();
    AnnotationToolbar* tools = w.AnnotationTools();
    ASSERT_NE(tools, nullptr);
    WhiteBoard* board = tools->GetWhiteBoard();

    w.SlotActionAnnotate(false);
    QTRY_VERIFY_WITH_TIMEOUT(board->isVisible() && tools->isVisible(), 30000);
    EXPECT_EQ(board->BackgroundKind(), WhiteBoard::BackgroundPlain) << "the X server's root was taken for the desktop";
    EXPECT_FALSE(board->Notice().isEmpty());
    EXPECT_EQ(board->geometry(), QGuiApplication::primaryScreen()->geometry());

    w.SlotActionAnnotate(false);
    EXPECT_FALSE(board->isVisible());
    EXPECT_TRUE(board->Notice().isEmpty());
}

} // namespace
