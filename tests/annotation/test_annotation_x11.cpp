// The annotation tool on a real X server (Xvfb) with a known root colour: the overlay over a
// real capture, strokes of every tool driven by xdotool, Save, and the PNG read back by an
// independent Python reader.

#include "annotation/annotationtoolbar.h"
#include "annotation/shapemaker.h"
#include "annotation/textinput.h"
#include "annotation/whiteboard.h"
#include "annotation_helpers.h"
#include "foundation/utils.h"
#include "support/testsupport.h"
#include "support/x11keys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <numbers>

using namespace annotationtest;

namespace {

const QColor kRoot(0x20, 0x40, 0x60);
const QColor kPen(255, 0, 255);
constexpr int kWidth = 9;

bool RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Reads pixels with tests/fixtures/png_probe.py.
QMap<QPair<int, int>, QColor> Probe(const QString& file, const QList<QPoint>& points, QSize* size)
{
    QStringList args{file};
    for (const QPoint& p : points)
        args << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    QByteArray out;
    QByteArray err;
    QMap<QPair<int, int>, QColor> pixels;
    const int rc = telarix::test::runPython(QStringLiteral("png_probe.py"), args, &out,
                                            {}, 120000, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && f[0] == "size")
            *size = QSize(f[1].toInt(), f[2].toInt());
        else if (f.size() == 6)
            pixels[{f[0].toInt(), f[1].toInt()}] = QColor(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
    }
    return pixels;
}

class X11Annotation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RunTool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), kRoot.name()}));
        host = std::make_unique<FakeHost>(dir.filePath(QStringLiteral("settings.ini")));
        toolbar = std::make_unique<AnnotationToolbar>(host.get(), nullptr);
        // The main window's part of the handshake: grab the screen once the tool window is
        // off it. The short wait lets the X server unmap the windows first.
        QObject::connect(toolbar.get(), &AnnotationToolbar::SignalCaptureRequest, toolbar.get(), [this] {
            QTimer::singleShot(300, toolbar.get(), [this] {
                QPixmap screen;
                if (GrabMainDisplay(screen))
                    toolbar->SlotCaptureConfirm(screen);
            });
        });
    }
    void TearDown() override
    {
        toolbar.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Click(const char* name)
    {
        auto* button = toolbar->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // A left-button drag through the X server.
    void XDrag(const QList<QPoint>& points)
    {
        const int before = board()->Builder()->Shapes()->size();
        QStringList args{QStringLiteral("mousemove"), QString::number(points[0].x()), QString::number(points[0].y()),
                         QStringLiteral("mousedown"), QStringLiteral("1")};
        for (qsizetype i = 1; i < points.size(); ++i)
            args << QStringLiteral("mousemove") << QString::number(points[i].x()) << QString::number(points[i].y());
        args << QStringLiteral("mouseup") << QStringLiteral("1");
        ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), args));
        // The stroke is in once its record is completed (no current shape any more).
        QTRY_VERIFY_WITH_TIMEOUT(board()->Builder()->Shapes()->size() == before + 1
                                     && board()->Builder()->CurrentShape() == nullptr,
                                 20000);
    }
    WhiteBoard* board() const { return toolbar->GetWhiteBoard(); }
    // Starts annotation over a grab of the screen and sets the pen.
    void Start()
    {
        toolbar->SetAnnotationVisible(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(board()->isVisible() && toolbar->isVisible(), 20000);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(board(), 20000));
        board()->ApplyPenColor(kPen);
        board()->SlotSetPenWidth(kWidth);
    }
    // Clicks the camera button and returns the file written.
    QString Save()
    {
        const QString out = dir.filePath(QStringLiteral("out"));
        toolbar->SetWorkingDirectory(out);
        auto* save = toolbar->findChild<MenuToolButton*>(QStringLiteral("SaveBGButton"));
        EXPECT_NE(save, nullptr);
        if (!save)
            return {};
        QTest::mousePress(save, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(out).entryList(QDir::Files).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(toolbar->isVisible(), 20000);
        const QStringList files = QDir(out).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 1);
        EXPECT_TRUE(files.value(0).startsWith(QStringLiteral("Annotation_")));
        return files.isEmpty() ? QString() : out + QLatin1Char('/') + files[0];
    }

    telarix::test::TempConfigHome config;
    QTemporaryDir dir;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<AnnotationToolbar> toolbar;
};

TEST_F(X11Annotation, StrokesOfEveryToolReachTheSavedPng)
{
    Start();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(board()->geometry(), screen);  // no window manager: set explicitly
    EXPECT_EQ(board()->BackgroundKind(), WhiteBoard::BackgroundScreen);

    Click("ScribbleButton");
    XDrag({{200, 300}, {300, 300}, {400, 300}});
    Click("LineButton");
    XDrag({{200, 400}, {400, 400}, {600, 400}});
    Click("ArrowButton");
    XDrag({{200, 550}, {400, 550}, {600, 550}});
    Click("RectangleButton");
    XDrag({{800, 200}, {900, 250}, {1000, 300}});
    Click("EllipseButton");
    XDrag({{800, 400}, {900, 450}, {1000, 500}});
    Click("HighlighterButton");
    XDrag({{800, 650}, {950, 650}, {1100, 650}});
    ASSERT_EQ(board()->Builder()->Shapes()->size(), 6);

    const QString png = Save();
    ASSERT_FALSE(png.isEmpty());

    // The points to look at, with what each must be.
    struct Expect {
        QPoint at;
        QColor color;
        int tolerance;
    };
    QList<Expect> expects;
    auto pen = [&](int x, int y) { expects.append({{x, y}, kPen, 0}); };
    auto root = [&](int x, int y) { expects.append({{x, y}, kRoot, 0}); };
    root(100, 100);
    root(1300, 850);
    root(700, 100);
    // Free hand, drawn without antialiasing: a band of the pen's width, nothing beside it.
    for (int y = 300 - kWidth / 2; y <= 300 + kWidth / 2; ++y)
        pen(300, y);
    root(300, 300 - kWidth / 2 - 2);
    root(300, 300 + kWidth / 2 + 2);
    // Straight line (antialiased): the inner rows are fully covered.
    for (int y = 400 - kWidth / 2 + 1; y <= 400 + kWidth / 2 - 1; ++y)
        pen(400, y);
    root(400, 400 - kWidth / 2 - 2);
    root(400, 400 + kWidth / 2 + 2);
    // Arrow: shaft, and the barbs where direction 0 with width 9 puts them (15 degrees, 30 px).
    pen(400, 550);
    const double rad = std::numbers::pi / 180.0;
    for (double side : {-1.0, 1.0}) {
        const double a = side * 15 * rad;
        pen(qRound(600 - 0.85 * 30 * std::cos(a)), qRound(550 - 0.85 * 30 * std::sin(a)));
    }
    root(200 + 26, 550 + 8);  // no head at the start
    root(200 + 26, 550 - 8);
    root(640, 550);           // nothing beyond the tip
    // Rectangle: box from (801, 201), 200 by 100; inside untouched.
    pen(900, 201);
    pen(801, 250);
    pen(1001, 250);
    pen(900, 301);
    root(900, 250);
    // Ellipse in the box (801, 401, 200, 100): its ends and top; the centre untouched.
    pen(801, 451);
    pen(1001, 451);
    pen(901, 401);
    root(901, 451);
    // Highlight: the pen colour at alpha 127 over the root colour.
    const auto blend = [](int over, int under) { return (over * 127 + under * 128) / 255; };
    expects.append({{950, 650},
                    QColor(blend(kPen.red(), kRoot.red()), blend(kPen.green(), kRoot.green()),
                           blend(kPen.blue(), kRoot.blue())),
                    3});

    QList<QPoint> points;
    for (const Expect& e : expects)
        points.append(e.at);
    QSize size;
    const auto pixels = Probe(png, points, &size);
    EXPECT_EQ(size, screen.size());
    for (const Expect& e : expects) {
        const QColor got = pixels.value({e.at.x(), e.at.y()});
        SCOPED_TRACE(QStringLiteral("at %1,%2 got %3").arg(e.at.x()).arg(e.at.y()).arg(got.name(QColor::HexArgb)).toStdString());
        EXPECT_EQ(got.alpha(), 255);
        EXPECT_NEAR(got.red(), e.color.red(), e.tolerance);
        EXPECT_NEAR(got.green(), e.color.green(), e.tolerance);
        EXPECT_NEAR(got.blue(), e.color.blue(), e.tolerance);
    }

    // After the save the background is the saved capture; ending annotation hides everything.
    EXPECT_EQ(board()->BackgroundKind(), WhiteBoard::BackgroundScreen);
    toolbar->SetAnnotationVisible(false, false);
    EXPECT_FALSE(board()->isVisible());
    EXPECT_FALSE(toolbar->isVisible());
}

// A text typed into the pop-up through the X server lands as a frame on the overlay and in
// the saved picture, inside the frame's rectangle and nowhere else.
TEST_F(X11Annotation, TypedTextAppearsInsideItsFrameInTheSavedPng)
{
    Start();
    toolbar->SetFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
    Click("TextButton");
    TextInput* text = board()->Text();
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {"mousemove", "300", "400", "click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), 20000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(text, 20000));
    EXPECT_EQ(text->geometry().topLeft(), QPoint(300, 373));
    QTRY_VERIFY_WITH_TIMEOUT(text->Editor()->hasFocus(), 20000);
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {"type", "--delay", "20", "WWW"}));
    QTRY_COMPARE_WITH_TIMEOUT(text->Editor()->toPlainText(), QStringLiteral("WWW"), 20000);
    const QPoint done = text->DoneButton()->mapToGlobal(text->DoneButton()->rect().center());
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"),
                        {"mousemove", QString::number(done.x()), QString::number(done.y()), "click", "1"}));
    QTRY_COMPARE_WITH_TIMEOUT(text->Frames().size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(board()->Builder()->Shapes()->size(), 1, 20000);
    const QRect frame = text->Frames()[0]->geometry();
    EXPECT_EQ(frame.topLeft(), QPoint(300, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(text->Frames()[0], 20000));

    const QString png = Save();
    ASSERT_FALSE(png.isEmpty());
    QList<QPoint> inside;
    for (int y = frame.top(); y <= frame.bottom(); y += 2) {
        for (int x = frame.left(); x <= frame.right(); x += 2)
            inside.append({x, y});
    }
    const QList<QPoint> outside{{frame.left() - 3, frame.center().y()}, {frame.right() + 3, frame.center().y()},
                                {frame.center().x(), frame.top() - 3}, {frame.center().x(), frame.bottom() + 3}};
    QSize size;
    const auto pixels = Probe(png, inside + outside, &size);
    int inked = 0;
    for (const QPoint& p : inside) {
        const QColor c = pixels.value({p.x(), p.y()});
        if (c == kPen)
            ++inked;
        else if (c != kRoot)
            EXPECT_GT(c.red(), kRoot.red()) << p.x() << "," << p.y();  // antialiased ink only
    }
    EXPECT_GT(inked, 20);
    for (const QPoint& p : outside)
        EXPECT_EQ(pixels.value({p.x(), p.y()}), kRoot) << p.x() << "," << p.y();
}

// Escape closes the overlay and the tool window from whichever window of the program holds the
// keyboard (the overlay itself never takes it); in a text frame it ends the text only.
TEST_F(X11Annotation, EscapeClosesTheOverlayFromWhicheverWindowOfTheProgramHasTheKeyboard)
{
    ASSERT_TRUE(telarix::test::HaveXdotool());
    enum class Where { ToolWindow, OtherWindow, TextFrame };
    for (const Where where : {Where::ToolWindow, Where::TextFrame, Where::OtherWindow}) {
        SCOPED_TRACE(int(where));
        QWidget other;
        other.setWindowTitle(QStringLiteral("Main window stand-in"));
        other.setGeometry(40, 40, 200, 120);
        Start();
        QWidget* target = toolbar.get();
        if (where == Where::OtherWindow) {
            other.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, 20000));
            target = &other;
        } else if (where == Where::TextFrame) {
            // The drawing tools are enabled once the tool window has heard that the board shows.
            auto* textButton = toolbar->findChild<QToolButton*>(QStringLiteral("TextButton"));
            ASSERT_NE(textButton, nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(textButton->isEnabled(), 20000);
            Click("TextButton");
            ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {"mousemove", "600", "500", "click", "1"}));
            QTRY_VERIFY_WITH_TIMEOUT(board()->Text()->isVisible(), 20000);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(board()->Text(), 20000));
            target = board()->Text();
        }
        ASSERT_TRUE(telarix::test::PressKeysIn(target, QStringLiteral("Escape")));
        if (where == Where::TextFrame) {
            QTRY_VERIFY_WITH_TIMEOUT(!board()->Text()->isVisible(), 20000);
            QTest::qWait(200);
            EXPECT_TRUE(board()->isVisible()) << "Escape in a text frame closed the whole annotation";
            // The next Escape, from the tool window, closes it.
            ASSERT_TRUE(telarix::test::PressKeysIn(toolbar.get(), QStringLiteral("Escape")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!board()->isVisible() && !toolbar->isVisible(), 20000);
        other.hide();
    }
}

// Where no picture of the screen can be had, the overlay shows the blank board and says why in
// one line over it, painted over the drawing rather than into it; a picture that comes later takes
// the board's place and the line goes.
TEST_F(X11Annotation, WithoutAPictureOfTheScreenTheBlankBoardSaysSo)
{
    QObject::disconnect(toolbar.get(), &AnnotationToolbar::SignalCaptureRequest, toolbar.get(), nullptr);
    QObject::connect(toolbar.get(), &AnnotationToolbar::SignalCaptureRequest, toolbar.get(),
                     [this] { toolbar->SlotCaptureFailed(QStringLiteral("no portal in this test")); });
    toolbar->SetAnnotationVisible(true, false);
    QTRY_VERIFY_WITH_TIMEOUT(board()->isVisible() && toolbar->isVisible(), 20000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board(), 20000));
    EXPECT_EQ(board()->BackgroundKind(), int(WhiteBoard::BackgroundPlain));
    EXPECT_FALSE(board()->Notice().isEmpty());
    // On the screen: the line's band at the top, white below it (the blank board, not the root).
    const QImage shown = board()->grab().toImage();
    EXPECT_NE(shown.pixelColor(board()->width() / 2, 2), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(board()->width() / 2, board()->height() / 2), QColor(Qt::white));
    EXPECT_EQ(board()->DrawingImage().pixelColor(board()->width() / 2, 2), QColor(Qt::white)) << "the line is in the drawing";
    // Saving takes the screen as shown: without the line.
    board()->ClearNotice();
    QTRY_COMPARE_WITH_TIMEOUT(board()->grab().toImage().pixelColor(board()->width() / 2, 2), QColor(Qt::white), 20000);
    board()->SlotCaptureFailed(QStringLiteral("again"));
    // A picture the desktop refused is told as such, with the way to give it after all.
    const QString unavailable = board()->Notice();
    board()->SlotCaptureFailed(QStringLiteral("refused by the desktop"), true);
    EXPECT_NE(board()->Notice(), unavailable);
    EXPECT_TRUE(board()->Notice().contains(QStringLiteral("Annotate again"))) << board()->Notice().toStdString();
    QPixmap picture(board()->size());
    picture.fill(kRoot);
    toolbar->SlotCaptureConfirm(picture);
    QTRY_COMPARE_WITH_TIMEOUT(board()->BackgroundKind(), int(WhiteBoard::BackgroundScreen), 20000);
    EXPECT_TRUE(board()->Notice().isEmpty());
}

// Annotation whose monitor goes: the board moves over the primary monitor that is left and asks
// for a new picture, of that monitor, instead of keeping the one of the monitor gone.
TEST_F(X11Annotation, AMonitorRemovedGivesTheBoardAPictureOfTheMonitorItNowCovers)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        GTEST_SKIP() << "xrandr is needed (scripts/setup.sh: x11-xserver-utils)";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect left(0, 0, 640, screen.height()), right(640, 0, screen.width() - 640, screen.height());
    const auto arg = [](const QRect& r) {
        return QStringLiteral("%1/%2x%3/%4+%5+%6").arg(r.width()).arg(r.width() / 4).arg(r.height()).arg(r.height() / 4)
            .arg(r.x()).arg(r.y());
    };
    // The server's own monitor of its one output comes back when both of ours go.
    struct Restore {
        ~Restore()
        {
            RunTool(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("TESTR")});
            RunTool(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("TESTL")});
        }
    } restore;
    ASSERT_TRUE(RunTool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("TESTL"), arg(left),
                                                   QStringLiteral("screen")}));
    ASSERT_TRUE(RunTool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("*TESTR"), arg(right),
                                                   QStringLiteral("none")}));
    int requests = 0;
    QObject::connect(toolbar.get(), &AnnotationToolbar::SignalCaptureRequest, toolbar.get(), [&requests] { ++requests; });
    Start();
    QTRY_COMPARE_WITH_TIMEOUT(board()->geometry(), right, 20000);
    EXPECT_EQ(board()->BackgroundKind(), int(WhiteBoard::BackgroundScreen));
    const int before = requests;

    ASSERT_TRUE(RunTool(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("TESTR")}));
    QTRY_VERIFY_WITH_TIMEOUT(requests > before, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(board()->isVisible() && board()->geometry() == left, 20000);
    EXPECT_EQ(board()->BackgroundKind(), int(WhiteBoard::BackgroundScreen));
}

} // namespace
