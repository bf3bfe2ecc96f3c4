// The text editor's formatting bar beside the editor on a real X server, from the first opening
// on: the slide places the editor (setGeometry while it is hidden) and shows it; the bar follows
// the place the editor has once it is shown.

#include "wbwindowenv.h"

#include "whiteboard/model/document.h"
#include "whiteboard/model/text.h"
#include "whiteboard/tools/textedit.h"
#include "whiteboard/tools/textminitoolbar.h"
#include "whiteboard/window/sharedwhiteboard.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Where the bar belongs: left of the editor, else right of it, top edges level, on the screen.
QPoint expectedBarPlace(const QRect &editor, const QSize &bar, const QRect &area)
{
    QPoint at(editor.left() - bar.width(), editor.top());
    if (at.x() < area.left())
        at.setX(editor.right() + 1);
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - bar.width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - bar.height())));
    return at;
}

void expectBarBesideEditorOnFirstOpening()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *where;
        QPoint at;
    } cases[] = {
        {"near the left edge", area.topLeft() + QPoint(10, 200)},
        {"in the middle", area.center() - QPoint(100, 60)},
    };
    // The editor belongs to the whiteboard window, as the window makes it.
    QWidget window;
    window.setGeometry(area.adjusted(0, 0, -200, -100));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        // A new editor each time: only the first opening of an editor is in question.
        TextEdit editor(&window, QString());
        editor.setGeometry(QRect(c.at, QSize(200, 120)));
        editor.setNewItem(true);
        editor.setContent(QStringLiteral("text"), true, QFont(), Qt::AlignLeft);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, 30000));
        QWidget *bar = editor.toolbar();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar, 30000));
        // The X server answers moves in its own time.
        QTRY_COMPARE_WITH_TIMEOUT(
            bar->frameGeometry().topLeft(),
            expectedBarPlace(editor.frameGeometry(), bar->frameGeometry().size(), area), 10000);
        EXPECT_FALSE(bar->frameGeometry().intersects(editor.frameGeometry()));
        EXPECT_NE(bar->frameGeometry().topLeft(), area.topLeft());
        editor.reject();
    }
}

} // namespace

TEST(X11TextEditorPlace, TheBarIsBesideTheEditorOnItsFirstOpening)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform on an X server";
    expectBarBesideEditorOnFirstOpening();
}

// The editor opened by the text tool near the slide's left edge, as the window makes and places it.
TEST(X11TextEditorPlace, InTheWindowTheBarIsBesideTheEditorOnItsFirstOpening)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform on an X server";
    wbtest::WindowEnvironment env;
    SharedWhiteBoard window(nullptr, true, "KN1 on Linux");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    Document *slide = window.currentDocument();
    ASSERT_TRUE(slide);
    slide->setTool(Item::ItemText, Item::StyleNone);
    Text *text = slide->createText(QString(), 1.0);
    text->setPos(QPointF(3, 60));
    slide->openTextEditor(text, false);
    auto *editor = window.findChild<TextEdit *>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 30000));
    QWidget *bar = editor->toolbar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar, 30000));
    const QRect area = editor->screen()->availableGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(
        bar->frameGeometry().topLeft(),
        expectedBarPlace(editor->frameGeometry(), bar->frameGeometry().size(), area), 10000);
    EXPECT_FALSE(bar->frameGeometry().intersects(editor->frameGeometry()));
}
