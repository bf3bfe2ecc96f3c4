/*
 * Checks small custom widgets one at a time: a fixed-size action panel, a slider with level bars,
 * line input with its completer, and combo boxes. Geometry is tested first as pure numbers and
 * then again as pixels of a rendered slider, so the two tests have to agree on the same example.
 * Input is simulated through QTest or an overridden modifier query, which keeps the tests
 * independent of the real keyboard. Tests that depend on painting, popups or accessibility show
 * their window and wait until it is exposed before they go on.
 */
#include "foundation/zbactionswidget.h"
#include "foundation/zblineedit.h"
#include "foundation/zbelided.h"
#include "foundation/zbslider.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

TEST(ZbActionsWidget, SizeHintFollowsSetSizeBeyondTheInitialMaximum)
{
    ZbActionsWidget w;
    EXPECT_FALSE(w.sizeHint().isValid());
    EXPECT_EQ(w.maximumSize(), QSize(100, 50));
    EXPECT_EQ(w.layout(), w.Layout());
    EXPECT_EQ(w.Layout()->spacing(), 0);
    EXPECT_EQ(w.Layout()->sizeConstraint(), QLayout::SetMinimumSize);

    // The layout gives the button to the panel as its child, so the panel deletes it.
    w.Layout()->addWidget(new QPushButton(QStringLiteral("one")));
    // Larger than the initial maximum of 100 by 50 on purpose: if the old maximum stayed in force,
    // the size would be cut down to it.
    w.SetSize(QSize(180, 84));
    EXPECT_EQ(w.size(), QSize(180, 84));
    EXPECT_EQ(w.sizeHint(), QSize(180, 84));
    // Minimum and maximum both equal the set size, so a surrounding layout can neither shrink nor
    // stretch the panel.
    EXPECT_EQ(w.minimumSize(), QSize(180, 84));
    EXPECT_EQ(w.maximumSize(), QSize(180, 84));
}

TEST(ZbSliderStyle, LevelBarGeometry)
{
    // The expected bars are given by their corner points, both inclusive: 0 to 39 is 40 pixels
    // wide, and 0 to -1 has width 0.
    struct Case { int w, h, level, value; QRect upper, lower; };
    // The rows hang on the halved height. Height 20 gives 10, so the upper bar lies at 3 to 5 and
    // the lower at 12 to 14; height 31 gives 15, which moves both down by 5.
    const Case cases[] = {
        // 200 wide, value 50, level 40: the lower bar spans 0..79, the upper 0..39.
        {200, 20, 40, 50, QRect(QPoint(0, 3), QPoint(39, 5)), QRect(QPoint(0, 12), QPoint(79, 14))},
        // Level 0: both bars end at -1, so neither has width.
        {200, 20, 0, 50, QRect(QPoint(0, 3), QPoint(-1, 5)), QRect(QPoint(0, 12), QPoint(-1, 14))},
        // Truncation toward zero: 33 % of 101 is 33, scaled by 50 % gives 16.
        {101, 31, 33, 50, QRect(QPoint(0, 8), QPoint(15, 10)), QRect(QPoint(0, 17), QPoint(32, 19))},
    };
    for (const Case& c : cases) {
        // Static and fed with plain numbers, so no slider is needed. The upper bar comes first in
        // the pair: it is the lower bar's width scaled by the slider value.
        const auto [upper, lower] = ZbSliderStyle::LevelBars(c.w, c.h, c.level, c.value);
        EXPECT_EQ(upper, c.upper) << c.w << " " << c.level;
        EXPECT_EQ(lower, c.lower) << c.w << " " << c.level;
        EXPECT_EQ(lower.width() == 0, c.level == 0);
    }
}

// Counts a slider repaint by watching its paint events.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Returning false lets the event go on to the slider, so counting does not stop the painting.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Draws into an image, so pixels can be checked without a visible window. The fill is needed
// because a new QImage has undefined contents.
QImage Render(ZbSlider& s)
{
    QImage image(s.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    s.render(&image);
    return image;
}

// The match is exact, so a blended or shaded pixel does not count as part of a bar.
bool IsLevel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) == ZbSliderStyle::LevelColour();
}

TEST(ZbSlider, DrawsLevelBarsBehindTheSlider)
{
    ZbSlider s;
    s.setOrientation(Qt::Horizontal);
    s.setRange(0, 100);
    // Size, value and level repeat the first LevelBarGeometry row, so its numbers say which pixels
    // belong to a bar.
    s.resize(200, 20);
    s.SetValue(50);
    EXPECT_EQ(s.Value(), 50);
    s.SlotVolume(40);
    EXPECT_EQ(s.VolumeLevel(), 40);

    QImage image = Render(s);
    const int h = 20;
    // Left of the handle: the upper bar reaches x 39, the lower bar x 79.
    EXPECT_TRUE(IsLevel(image, 10, h / 2 - 6));
    EXPECT_TRUE(IsLevel(image, 30, h / 2 - 6));
    // Row 4 lies in the upper bar, which ends at x 39, so x 60 is outside it. In row 14 the same x
    // is inside the lower bar, which reaches 79, while 150 is past it.
    EXPECT_FALSE(IsLevel(image, 60, h / 2 - 6));
    EXPECT_TRUE(IsLevel(image, 60, h / 2 + 4));
    EXPECT_FALSE(IsLevel(image, 150, h / 2 + 4));

    // A disabled slider shows no level; the two points checked next had the level colour before.
    s.setEnabled(false);
    image = Render(s);
    EXPECT_FALSE(IsLevel(image, 10, h / 2 - 6));
    EXPECT_FALSE(IsLevel(image, 60, h / 2 + 4));
}

TEST(ZbSlider, NegativeLevelIsZeroAndTheSameLevelRepaintsOnce)
{
    ZbSlider s;
    s.resize(200, 20);
    s.SlotVolume(-5);
    EXPECT_EQ(s.VolumeLevel(), 0);

    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    // Handles paints still waiting from the first showing before the counter is installed, so they
    // are not counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    s.installEventFilter(&counter);
    s.SlotVolume(30);
    // The change from 0 to 30 has to give exactly one paint; the base for the count of 2 below.
    QTRY_COMPARE_WITH_TIMEOUT(counter.paints, 1, 30000);
    s.SlotVolume(30);
    s.SlotVolume(30);
    // A later, unrelated update flushes anything the same level might have queued.
    s.SlotVolume(31);
    QTRY_COMPARE_WITH_TIMEOUT(counter.paints, 2, 30000);
    // Another turn of the event loop gives a surplus third paint the chance to arrive before the
    // last check.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 2);
}

TEST(ZbSlider, StyleIsDroppedWithTheSlider)
{
    auto* s = new ZbSlider;
    // The slider brings its own style; the cast gives null for any other class.
    EXPECT_NE(qobject_cast<ZbSliderStyle*>(s->style()), nullptr);
    delete s; // under ASan a style used after deletion would show here

    ZbStyle style;
    // Compared in lower case, so the spelling of the style's name does not matter.
    EXPECT_EQ(style.baseStyle()->name().toLower(), QStringLiteral("fusion"));
}

TEST(ZbLineEdit, SignalsForDoubleClickAndDownKey)
{
    ZbLineEdit edit;
    edit.setText(QStringLiteral("12 34"));
    QSignalSpy dbl(&edit, &ZbLineEdit::SignalDoubleClick);
    QSignalSpy down(&edit, &ZbLineEdit::SignalDownArrow);
    // Clicks near the left edge, over the text. A plain QLineEdit would select the word there;
    // this one has to signal and leave nothing selected.
    QTest::mouseDClick(&edit, Qt::LeftButton, {}, QPoint(5, edit.height() / 2));
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_TRUE(edit.selectedText().isEmpty());

    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(down.count(), 1);
    // Other keys are the line edit's as usual.
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_5);
    // End moves the cursor behind "12 34", so the typed 5 lands there.
    EXPECT_EQ(edit.text(), QStringLiteral("12 345"));
    EXPECT_EQ(down.count(), 1);
}

TEST(TypeIntoLineEdit, TypesLikeADialPad)
{
    // Key 8 acts as backspace: "125" becomes "12", and an empty text stays empty. With atEnd the
    // cursor position given is ignored; without it "12" with the cursor at 1 turns into "152".
    struct Case { QString before; int cursor; char key; bool atEnd; QString after; };
    const Case cases[] = {
        {QString(), 0, 8, true, QString()},
        {QStringLiteral("12"), 0, '5', true, QStringLiteral("125")},
        {QStringLiteral("125"), 0, 8, true, QStringLiteral("12")},
        {QStringLiteral("12"), 1, '5', false, QStringLiteral("152")},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        edit.setText(c.before);
        // Has to follow setText, which moves the cursor to the end.
        edit.setCursorPosition(c.cursor);
        TypeIntoLineEdit(&edit, c.key, c.atEnd);
        EXPECT_EQ(edit.text(), c.after) << c.before.toStdString() << " " << int(c.key);
        if (c.atEnd) {
            EXPECT_EQ(edit.cursorPosition(), edit.text().size());
        }
    }
}

TEST(ZbCompleter, CompletesByPrefixInAPopup)
{
    ZbCompleter completer({QStringLiteral("5551234"), QStringLiteral("5559999"), QStringLiteral("777")});
    EXPECT_EQ(completer.completionMode(), QCompleter::PopupCompletion);
    // Set directly, without an attached line edit. Two of the three numbers start with 555.
    completer.setCompletionPrefix(QStringLiteral("555"));
    EXPECT_EQ(completer.completionCount(), 2);
}

// The modifiers come from the test instead of the keyboard.
class ShiftComboBox : public ZbComboBox
{
public:
    // Read anew at each query, so a test can press and release Shift between two popups.
    bool shift = false;

protected:
    Qt::KeyboardModifiers CurrentModifiers() const override
    {
        return shift ? Qt::ShiftModifier : Qt::NoModifier;
    }
};

// Lists the entries in their order, so a comparison also notices one that was put back in the
// wrong place.
QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

TEST(ZbComboBox, TestEntryShowsOnlyWithShift)
{
    ShiftComboBox box;
    box.addItems({QStringLiteral("Main"), QStringLiteral("Backup"), QStringLiteral("Test")});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    // Opening the popup without Shift takes "Test" out of the list, and closing it puts it back at
    // the end; the current entry must not move meanwhile.
    box.showPopup();
    EXPECT_EQ(Items(box), QStringList({"Main", "Backup"}));
    EXPECT_EQ(box.currentText(), QStringLiteral("Main"));
    box.hidePopup();
    EXPECT_EQ(Items(box), QStringList({"Main", "Backup", "Test"}));

    box.shift = true;
    box.showPopup();
    EXPECT_EQ(Items(box), QStringList({"Main", "Backup", "Test"}));
    // Chosen while the popup is open and "Test" is in the list; this sets up the next case, where
    // the entry is current.
    box.setCurrentIndex(2);
    box.hidePopup();

    // While "Test" is current it stays in the list, Shift or not.
    box.shift = false;
    box.showPopup();
    EXPECT_EQ(Items(box), QStringList({"Main", "Backup", "Test"}));
    box.hidePopup();
    EXPECT_EQ(Items(box), QStringList({"Main", "Backup", "Test"}));
}

TEST(ZbComboBox, WithoutTestEntryItIsAPlainComboBox)
{
    ShiftComboBox box;
    box.addItems({QStringLiteral("Main"), QStringLiteral("Backup")});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.showPopup();
    box.hidePopup();
    // Without a "Test" entry, opening and closing must neither remove nor add anything.
    EXPECT_EQ(Items(box), QStringList({"Main", "Backup"}));
}

// Qt reads a combo box on Linux by its current text, whatever name it has: ours are read by their
// name, else by their label, and only without either by what they show.
TEST(ZbComboBoxes, AreReadByTheirNameElseTheirLabelWithTheirValueBeside)
{
    // An empty name means that no accessible name is set, and a null label that no label is
    // created; read is the name expected in the end.
    struct Row {
        const char* what;
        bool names; // a ZbNameComboBox, else a ZbComboBox
        const char* name;
        const char* label;
        bool editable;
        const char* read;
    };
    // In the label "&Data server && port:" the single ampersand marks the shortcut and disappears,
    // the double one becomes a real ampersand, and the colon at the end is dropped.
    const Row rows[] = {
        {"named and labelled", true, "Chat with", "&Sessions:", false, "Chat with"},
        {"labelled", false, "", "&Data server && port:", false, "Data server & port"},
        {"neither", true, "", nullptr, false, "Beta"},
        {"editable and labelled", false, "", "Server:", true, "Server"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The two classes meet only in QComboBox, hence the cast in one branch. The window owns
        // the box and deletes it.
        QComboBox* box = r.names ? static_cast<QComboBox*>(new ZbNameComboBox(20, &window)) : new ZbComboBox(&window);
        box->setEditable(r.editable);
        box->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        box->setCurrentIndex(1);
        box->setAccessibleName(QLatin1String(r.name));
        if (r.label) {
            auto* label = new QLabel(QString::fromUtf8(r.label), &window);
            // The buddy link is what ties the label to the box; standing beside it in the layout
            // would not be enough.
            label->setBuddy(box);
            layout->addWidget(label);
        }
        layout->addWidget(box);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::ComboBox);
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), r.read);
        // The second entry is current, so a value taken from the first one by mistake would show.
        EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("Beta"));
        EXPECT_EQ(iface->state().editable, r.editable);
        // Child 0 is the list view; an editable box has its line edit as child 1.
        ASSERT_EQ(iface->childCount(), r.editable ? 2 : 1);
        EXPECT_EQ(iface->child(0)->object(), box->view());
        if (r.editable) {
            EXPECT_EQ(iface->child(1)->object(), box->lineEdit());
            EXPECT_EQ(iface->indexOfChild(iface->child(1)), 1);
            // "Gamma" is not among the entries, so the value has to come from the line edit and
            // not from the list.
            box->lineEdit()->setText(QStringLiteral("Gamma"));
            EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("Gamma"));
        }
    }
}

} // namespace
