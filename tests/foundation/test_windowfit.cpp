// Windows that fit the screen they open on, on a real X server: the placement the program
// installs keeps every kind of window inside the screen's free area whatever its size and place,
// and the transfer window, whose line names a file by its whole path, stays within the screen
// by itself and stops its transfer on Escape.

#include "foundation/windowfit.h"
#include "foundation/zbprogressbar.h"

#include "support/drawntext.h"
#include "support/x11keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kWaitMs = 60000;

QRect Available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Whether the window, its frame counted, and every button in it lie inside the screen's free area.
::testing::AssertionResult Inside(QWidget* window)
{
    const QRect area = Available();
    if (!area.contains(window->frameGeometry()))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << " at " << window->frameGeometry().x() << ","
               << window->frameGeometry().y() << " size " << window->frameGeometry().width() << "x"
               << window->frameGeometry().height() << " outside " << area.width() << "x" << area.height();
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (button->isVisible() && !area.contains(place))
            return ::testing::AssertionFailure() << "button " << button->text().toStdString() << " off the screen";
    }
    return ::testing::AssertionSuccess();
}

// A window whose least size is larger than any screen: a long line it will not elide, and OK.
std::unique_ptr<QWidget> Oversized(QWidget* parent, Qt::WindowType type, const QString& name)
{
    auto window = std::make_unique<QWidget>(parent, type);
    window->setObjectName(name);
    auto* layout = new QVBoxLayout(window.get());
    auto* line = new QLabel(window.get());
    line->setMinimumSize(4000, 3000);
    layout->addWidget(line);
    layout->addWidget(new QPushButton(QStringLiteral("OK"), window.get()));
    return window;
}

} // namespace

// Windows of each kind, larger than the screen or standing off it, are shown inside the free
// area, their buttons with them: a window the window manager places, one the program moved half
// off the screen, a dialog over a shown parent, and a dialog over a parent never shown.
TEST(X11WindowFit, EveryKindOfWindowIsShownInsideTheScreen)
{
    std::unique_ptr<QObject> placement(PlaceWindowsInView(qApp));
    QWidget parent;
    parent.setObjectName(QStringLiteral("parent"));
    parent.resize(300, 200);
    parent.move(Available().topLeft() + QPoint(40, 40));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kWaitMs));
    QWidget hidden;

    struct Case
    {
        QString name;
        QWidget* parent;
        Qt::WindowType type;
        QPoint moveTo; // null: not moved by the program
        bool oversized;
    };
    const Case cases[] = {
        {QStringLiteral("large window"), nullptr, Qt::Window, QPoint(), true},
        {QStringLiteral("moved window"), nullptr, Qt::Window, Available().bottomRight() - QPoint(100, 100), false},
        {QStringLiteral("window moved above"), nullptr, Qt::Window, Available().topLeft() - QPoint(0, 60), false},
        {QStringLiteral("large dialog"), &parent, Qt::Dialog, QPoint(), true},
        {QStringLiteral("dialog over a hidden window"), &hidden, Qt::Dialog, QPoint(), true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> window = Oversized(c.parent, c.type, c.name);
        if (!c.oversized)
            window->findChild<QLabel*>()->setMinimumSize(300, 200);
        if (!c.moveTo.isNull())
            window->move(c.moveTo);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWaitMs)) << c.name.toStdString();
        EXPECT_TRUE(Inside(window.get())) << c.name.toStdString();
    }
}

// The whole path of a file with a long name made the transfer window 1570 pixels wide, its Stop
// and OK buttons off the screen, and Escape did nothing. The path is elided in the middle, so
// the file's own name stays in view, the whole line is the label's text (and tool tip), and
// Escape stops the transfer as Stop does.
TEST(X11WindowFit, TransferWindowOfALongPathFitsAndEscapeStopsIt)
{
    if (!telarix::test::HaveXdotool())
        GTEST_SKIP() << "needs xdotool";
    ZbProgressBar window;
    QSignalSpy ended(&window, &ZbProgressBar::SignalFileComplete);
    const QString path = QStringLiteral("/home/user/") + QStringLiteral("a folder with a long name/").repeated(12)
                         + QStringLiteral("report-2024.pdf");
    const QString line = QStringLiteral("Downloading ") + path;
    window.StartTransfer(line, path, false);
    window.ProgressStart(1000, path, QStringLiteral("report-2024.pdf"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));

    EXPECT_TRUE(Inside(&window));
    EXPECT_EQ(window.InfoLabel()->text(), line);
    const QString shown = telarix::test::DrawnText(window.InfoLabel());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Downloading /home"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("report-2024.pdf"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();

    ASSERT_TRUE(telarix::test::PressKeysIn(&window, QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kWaitMs);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool()) << "stopped, not completed";
    EXPECT_FALSE(window.CancelButton()->isEnabled());
}
