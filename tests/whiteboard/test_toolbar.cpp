// The drawing tool bar as a user drives it: clicks on tools, choices in the drop-down menus and
// the window's calls, each checked against the signals the tool bar sends, in order.

#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QActionGroup>
#include <QMenu>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Records both signals in the order they arrive, as "T tool style" and "P kind".
struct SignalLog
{
    // The lambdas capture this and the connections have no context object, so they last as long as
    // the bar. The log must stay at its address, and the bar must send neither signal once the log
    // is gone.
    explicit SignalLog(DocumentToolBar *bar)
    {
        QObject::connect(bar, &DocumentToolBar::signalCurrentToolChanged, [this](Item::EItem tool, Item::EItemStyle style) {
            events << QStringLiteral("T %1 %2").arg(int(tool)).arg(int(style));
        });
        QObject::connect(bar, &DocumentToolBar::signalPolygonToolChanged,
                         [this](Item::EItemStyle kind) { events << QStringLiteral("P %1").arg(int(kind)); });
    }
    // Hands over what came in since the last call and empties the log, so each step of a test is
    // compared with its own signals only.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList events;
};

// The menu action of a button with the given text (menus are what the user sees).
QAction *menuAction(ToolBarButton *button, const QString &text)
{
    // Separators are actions of the menu too and are passed over because their text does not
    // match. The button must have a menu, and the first action with the text wins.
    for (QAction *action : button->menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// GoogleTest builds a new fixture for each test, so every test starts with an untouched bar. The
// members are public because the lambdas in the step table, which are not members, use them
// through a ToolBar pointer.
class ToolBar : public ::testing::Test
{
public:
    DocumentToolBar bar;
    // Declared after bar because members are initialised in declaration order and the log connects
    // to the bar at once. Signals sent while the bar itself is being constructed are therefore not
    // recorded.
    SignalLog log{&bar};

    // Sends a press and a release to the button. With the delayed popup mode a short click uses
    // the tool and does not open its menu.
    void click(Item::EItem tool) { QTest::mouseClick(bar.button(tool), Qt::LeftButton); }
    // Triggers the action directly instead of opening the menu, so no popup window has to be
    // driven. It returns void because ASSERT_NE needs that. A missing text ends only this helper,
    // and the calling step then goes on to its own checks.
    void choose(Item::EItem tool, const QString &text)
    {
        QAction *action = menuAction(bar.button(tool), text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
    }
    QString icon(Item::EItem tool) { return ToolIcons::nameOf(bar.button(tool)); }
};

TEST_F(ToolBar, BuiltAsTheUserSeesItAndSilent)
{
    bar.show();
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Paint"));
    EXPECT_EQ(bar.objectName(), QStringLiteral("Paint"));
    EXPECT_TRUE(bar.button(Item::ItemSelect)->isChecked());
    EXPECT_EQ(bar.polygonSides(), 3);
    EXPECT_EQ(bar.button(Item::ItemPolygon)->toolTip(), QStringLiteral("Regular Polygon"));
    QStringList polygonMenu;
    // Flattens the menu into one string with "|" for a separator, so a single comparison covers
    // the texts, their order and the place of the separator.
    for (QAction *action : bar.button(Item::ItemPolygon)->menu()->actions())
        polygonMenu << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(polygonMenu.join(','), QStringLiteral("Outline,Filled,Solid,|,Triangle,Square,Pentagon,Hexagon,Heptagon,Octagon"));
    EXPECT_TRUE(menuAction(bar.button(Item::ItemEllipse), QStringLiteral("Outline"))->isChecked());
    EXPECT_TRUE(menuAction(bar.button(Item::ItemLine), QStringLiteral("Line"))->isChecked());
    EXPECT_TRUE(menuAction(bar.button(Item::ItemHighLighter), QStringLiteral("Brush"))->isChecked());
    EXPECT_EQ(bar.button(Item::ItemEllipse)->popupMode(), QToolButton::DelayedPopup);
    // Stands last so that it covers construction after the log is connected, show() and all the
    // reads above: none of them may announce a tool.
    EXPECT_TRUE(log.events.isEmpty());
}

// Each row: what the user (or the window) does, then the signals that must follow, in order.
struct Step
{
    const char *name;
    // Takes the fixture as an argument, so the rows need no captures and can use click(), choose()
    // and the bar alike.
    std::function<void(ToolBar *)> act;
    // The complete list for the step: an extra signal or a different order fails, and an empty
    // list means that nothing may be sent.
    QStringList emitted;
    Item::EItem checked;       // tool button checked afterwards
    const char *polygonIcon;   // icon of the polygon button afterwards (null: not checked)
};

// All steps run on one bar, so each row depends on the state the rows before it left. Choosing
// "Filled" leaves style 0, which is why the later pentagon step and the return to the polygon tool
// both send "T 8 0". Inserting or moving a row can change what later rows must expect.
TEST_F(ToolBar, ClicksMenusAndCallsGiveToolStyleAndKindInOrder)
{
    bar.show();
    // Style -1 goes with tools that have no style. Clicking the polygon button sends the kind and
    // then the tool ("P 8", "T 8 2"), while picking a kind in its menu sends the tool and then the
    // kind ("T 8 0", "P 6"). setPolygonSides(12) changes only the icon. The next click reports it,
    // with kind -1 because 12 sides have no kind of their own.
    const std::vector<Step> steps = {
        {"select", [](ToolBar *t) { t->click(Item::ItemSelect); }, {"T 17 -1"}, Item::ItemSelect, "triangle-outline.png"},
        {"text", [](ToolBar *t) { t->click(Item::ItemText); }, {"T 4 -1"}, Item::ItemText, nullptr},
        {"image keeps text", [](ToolBar *t) { t->click(Item::ItemImage); }, {"T 3 -1"}, Item::ItemText, nullptr},
        {"capture keeps text", [](ToolBar *t) { t->click(Item::ItemScreenCapture); }, {"T 18 -1"}, Item::ItemText, nullptr},
        {"polygon: kind first", [](ToolBar *t) { t->click(Item::ItemPolygon); }, {"P 8", "T 8 2"}, Item::ItemPolygon,
         "triangle-outline.png"},
        {"polygon filled", [](ToolBar *t) { t->choose(Item::ItemPolygon, QStringLiteral("Filled")); }, {"T 8 0"},
         Item::ItemPolygon, "triangle-filled.png"},
        {"pentagon: tool first", [](ToolBar *t) { t->choose(Item::ItemPolygon, QStringLiteral("Pentagon")); },
         {"T 8 0", "P 6"}, Item::ItemPolygon, "pentagon-filled.png"},
        {"select again", [](ToolBar *t) { t->click(Item::ItemSelect); }, {"T 17 -1"}, Item::ItemSelect, nullptr},
        {"polygon remembers pentagon", [](ToolBar *t) { t->click(Item::ItemPolygon); }, {"P 6", "T 8 0"},
         Item::ItemPolygon, "pentagon-filled.png"},
        {"12 sides emit nothing", [](ToolBar *t) { t->bar.setPolygonSides(12); }, {}, Item::ItemPolygon,
         "ngon-filled.png"},
        {"12 sides have no kind", [](ToolBar *t) { t->click(Item::ItemPolygon); }, {"P -1", "T 8 0"}, Item::ItemPolygon,
         "ngon-filled.png"},
        {"arrow", [](ToolBar *t) { t->choose(Item::ItemLine, QStringLiteral("Arrow")); }, {"T 5 10"}, Item::ItemLine,
         nullptr},
        {"line button now arrow", [](ToolBar *t) { t->click(Item::ItemLine); }, {"T 5 10"}, Item::ItemLine, nullptr},
        {"brush solid", [](ToolBar *t) { t->choose(Item::ItemBrush, QStringLiteral("Solid")); }, {"T 7 1"},
         Item::ItemBrush, nullptr},
        {"highlighter rectangle", [](ToolBar *t) { t->choose(Item::ItemHighLighter, QStringLiteral("Rectangle")); },
         {"T 10 12"}, Item::ItemHighLighter, nullptr},
        {"setCurrentTool capture", [](ToolBar *t) { t->bar.setCurrentTool(Item::ItemScreenCapture); }, {"T 18 -1"},
         Item::ItemHighLighter, nullptr},
        {"setCurrentTool unknown", [](ToolBar *t) { t->bar.setCurrentTool(Item::EItem(2)); }, {}, Item::ItemHighLighter,
         nullptr},
        {"setCurrentTool ellipse", [](ToolBar *t) { t->bar.setCurrentTool(Item::ItemEllipse); }, {"T 1 2"},
         Item::ItemEllipse, nullptr},
        {"setCurrentStyle filled", [](ToolBar *t) { t->bar.setCurrentStyle(Item::StyleFilled); }, {"T 1 0"},
         Item::ItemEllipse, nullptr},
        {"setCurrentStyle not offered", [](ToolBar *t) { t->bar.setCurrentStyle(Item::StyleArrow); }, {},
         Item::ItemEllipse, nullptr},
        {"setCurrentStyle none", [](ToolBar *t) { t->bar.setCurrentStyle(Item::StyleNone); }, {}, Item::ItemEllipse,
         nullptr},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act(this);
        EXPECT_EQ(log.take(), step.emitted);
        // Image and screen capture send their signal but do not take the check mark, so the row
        // names the tool that was checked before: text stays checked after both, and the
        // highlighter after setCurrentTool(ItemScreenCapture).
        EXPECT_TRUE(bar.button(step.checked)->isChecked());
        if (step.polygonIcon)
            EXPECT_EQ(icon(Item::ItemPolygon), QLatin1String(step.polygonIcon));
    }
    // These icons are left over from earlier steps and show which choices change a button's
    // picture. The line button took the arrow, the brush kept its picture although "Solid" was
    // chosen, and the ellipse followed setCurrentStyle.
    EXPECT_EQ(icon(Item::ItemLine), QStringLiteral("arrow.png"));
    EXPECT_EQ(icon(Item::ItemBrush), QStringLiteral("brush.png"));
    EXPECT_EQ(icon(Item::ItemEllipse), QStringLiteral("ellipse-filled.png"));
    // The style entries of the polygon menu follow the current number of sides: with 12 sides
    // "Solid" shows the general polygon, while the button itself stays on the filled one.
    EXPECT_EQ(ToolIcons::nameOf(menuAction(bar.button(Item::ItemPolygon), QStringLiteral("Solid"))),
              QStringLiteral("ngon-solid.png"));
}

TEST(DiagramToolBar, ClicksAndMenusGiveToolAndKind)
{
    BpmnToolBar bar;
    bar.show();
    EXPECT_EQ(bar.objectName(), QStringLiteral("Diagrams"));
    QStringList events;
    QObject::connect(&bar, &BpmnToolBar::signalCurrentToolChanged, [&events](Item::EItem tool, Item::EItemStyle style) {
        events << QStringLiteral("%1 %2").arg(int(tool)).arg(int(style));
    });
    auto click = [&bar](Item::EItem tool) { QTest::mouseClick(bar.button(tool), Qt::LeftButton); };
    // The return type must stay void because of ASSERT_NE. A missing entry then sends nothing,
    // which also shows up in the comparison of the whole event list.
    auto choose = [&bar](Item::EItem tool, const QString &text) {
        QAction *action = menuAction(bar.button(tool), text);
        ASSERT_NE(action, nullptr);
        action->trigger();
    };
    click(Item::ItemSelect);
    click(Item::ItemGatewayDiamond);
    click(Item::ItemEventCircle);
    // Changes what the event button stands for: its first click sent "12 13", this choice sends
    // "12 15", and the click after the return to selection sends "12 15" again.
    choose(Item::ItemEventCircle, QStringLiteral("End Event"));
    click(Item::ItemSelect);
    click(Item::ItemEventCircle);
    // Two menus have an entry with the text "Annotation", so the signal has to tell them apart:
    // the connector gives "15 21" and the artefact "16 24".
    choose(Item::ItemConnectorShape, QStringLiteral("Annotation"));
    choose(Item::ItemArtefact, QStringLiteral("Annotation"));
    choose(Item::ItemArtefact, QStringLiteral("Group"));
    click(Item::ItemActivityRect);
    EXPECT_EQ(events, QStringList({"17 -1", "14 -1", "12 13", "12 15", "17 -1", "12 15", "15 21", "16 24", "16 23",
                                   "13 16"}));
    EXPECT_EQ(ToolIcons::nameOf(bar.button(Item::ItemEventCircle)), QStringLiteral("ellipse-solid.png"));
    EXPECT_EQ(ToolIcons::nameOf(bar.button(Item::ItemArtefact)), QStringLiteral("octagon-filled.png"));
    EXPECT_TRUE(bar.button(Item::ItemActivityRect)->isChecked());
}

// Every button of the drawing tool bar shows a picture, whatever the desktop's icon theme holds
// (the free theme the setup installs has no drawing tools), and tools and styles that differ
// look different.
TEST_F(ToolBar, EveryToolShowsAPictureOfItsOwn)
{
    // Brings every picture to the same requested size and pixel format, so that comparing two
    // images compares what is drawn.
    auto picture = [](const QIcon &icon) { return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32); };
    // Counts pixels that are more than half opaque. An empty icon gives 0, and faint edge pixels
    // do not count as a picture.
    auto inked = [](const QImage &image) {
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        return opaque;
    };
    // Keyed by picture name, so buttons that share a name become one entry and a picture is not
    // compared with itself.
    QMap<QString, QImage> seen;
    for (QAbstractButton *button : bar.findChildren<QAbstractButton *>()) {
        auto *tool = qobject_cast<ToolBarButton *>(button);
        if (!tool)
            continue;
        const QString name = ToolIcons::nameOf(tool);
        const QImage image = picture(tool->icon());
        EXPECT_GT(inked(image), 10) << name.toStdString();
        seen.insert(name, image);
    }
    // Guards the loop above: if few buttons were found, or many shared one picture name, the
    // comparisons below would prove little.
    EXPECT_GE(seen.size(), 11);
    // Adds pictures for styles that buttons may not show on a new bar. A name that is already in
    // the map is simply replaced.
    for (const char *name : {"ellipse-outline.png", "ellipse-filled.png", "ellipse-solid.png", "rectangle-outline.png",
                             "pentagon-solid.png", "highlighter-rectangle.png", "arrow.png"})
        seen.insert(QLatin1String(name), picture(ToolIcons::icon(QLatin1String(name))));
    // The inner loop starts after a, so each pair is compared once: 11 pictures alone would give
    // 55 comparisons.
    for (auto a = seen.cbegin(); a != seen.cend(); ++a) {
        EXPECT_GT(inked(a.value()), 10) << a.key().toStdString();
        for (auto b = std::next(a); b != seen.cend(); ++b)
            EXPECT_NE(a.value(), b.value()) << a.key().toStdString() << " and " << b.key().toStdString();
    }
}

} // namespace
