// The planned-session table on a real X server: the context menus over the matrix of account,
// voice, sorting and column, opened by press-and-hold, right-release and Alt-Enter.

#include "api/api_testsupport.h"
#include "foundation/dialogs.h"
#include "foundation/skin.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/plannedsessiontable.h"
#include "sessions/sessiontext.h"
#include "sessions_testsupport.h"
#include "support/accesssupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextDocument>

using namespace apitest;

namespace {

// What is left of a menu once it is gone: the hook copies the texts while the QMenu exists, and
// the tests compare these copies afterwards.
struct SeenMenu
{
    QString title;
    QStringList entries; // "text" or "text (off)" for a disabled entry; separators left out
};

// The ways TableFixture::Open() can ask for a menu. The two middle-button holds differ just in
// where they press, and the second is the one expected to open nothing.
enum class Gesture { Hold, RightRelease, AltEnter, MiddleHoldOverIcon, MiddleHoldElsewhere };

// A dock with a live table whose menus are never left waiting for a user. Fill() puts sessions in,
// Open() performs a gesture, and the menu hook records what would have been shown and answers with
// the entry named in "choice". Members are declared in dependency order, because they are
// destroyed in reverse.
class TableFixture
{
public:
    TableFixture()
    {
        skin = std::make_unique<Skin>();
        // The table is filled by hand here: the dock must not clear it when the account changes.
        QObject::disconnect(&orv, nullptr, &dock, nullptr);
        dock.SetHost(&host);
        dock.SetTableView(&table);
        dock.setWidget(&table);
        // Tall enough to leave free space under the few rows, which Open() needs for its presses
        // on the empty area.
        dock.resize(400, 300);
        dock.show();
        (void)QTest::qWaitForWindowExposed(&dock);
        // The hook stands in for the user: the action it returns is the one chosen, and a null
        // pointer means the menu was dismissed.
        table.SetMenuHook([this](QMenu& menu) -> QAction* {
            SeenMenu seen;
            seen.title = menu.title();
            QAction* pick = nullptr;
            for (QAction* a : menu.actions()) {
                if (a->isSeparator())
                    continue;
                // The mark is added to the copy alone, so a choice is still compared with the real
                // text of the action.
                seen.entries << (a->isEnabled() ? a->text() : a->text() + QStringLiteral(" (off)"));
                if (!choice.isEmpty() && a->text() == choice)
                    pick = a;
            }
            // Recorded before returning, whether or not something was picked, because Open()
            // watches the length of this list.
            menus.push_back(seen);
            return pick;
        });
    }

    // Goes through the dock's own slot for a session list, so the rows reach the table through the
    // dock and not by a shortcut.
    void Fill(const CPlannedSessionVector& sessions) { dock.SlotOrvGetSessions(true, sessions); }

    QPoint CellCentre(int row, int column) const
    {
        // In viewport coordinates, which is why the mouse events are sent to the viewport and not
        // to the table.
        return table.visualRect(table.model()->index(row, column)).center();
    }

    // Opens the menu of the row (or of the empty area for -1) with the gesture, pressing over
    // the column; returns the menu seen.
    SeenMenu Open(int row, int column, Gesture gesture)
    {
        // Menus pile up over a test, so a new one is recognised by the list growing beyond this
        // length.
        const size_t before = menus.size();
        QWidget* viewport = table.viewport();
        // For the empty area the x still comes from row 0 and the y lies 5 pixels above the bottom
        // edge, so at least one row must exist and the rows must not fill the view.
        QPoint at = row >= 0 ? CellCentre(row, column)
                             : QPoint(CellCentre(0, column).x(), viewport->height() - 5);
        switch (gesture) {
        case Gesture::Hold:
            // A short hold keeps the test quick. The button stays down until the menu has been
            // seen, as a release would end the hold.
            table.SetHoldInterval(50);
            QTest::mousePress(viewport, Qt::LeftButton, {}, at);
            break;
        case Gesture::MiddleHoldOverIcon:
            // Close to the left edge, where the icon is; the rest is the same as for the other
            // middle-button hold.
            at.setX(5);
            [[fallthrough]];
        case Gesture::MiddleHoldElsewhere:
            table.SetHoldInterval(50);
            QTest::mousePress(viewport, Qt::MiddleButton, {}, at);
            break;
        case Gesture::RightRelease:
            // A minute is far longer than the test runs, so the hold timer cannot open the menu
            // before the release does.
            table.SetHoldInterval(60000);
            QTest::mousePress(viewport, Qt::RightButton, {}, at);
            QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
            break;
        case Gesture::AltEnter:
            // The column comes from the last press: a short click first, then Alt-Enter.
            table.SetHoldInterval(60000);
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            table.setFocus();
            // The click has settled the column; this settles the row that the key press acts on.
            table.setCurrentIndex(table.model()->index(row, column));
            QTest::keyClick(&table, Qt::Key_Return, Qt::AltModifier);
            break;
        }
        // There is no event to wait for when nothing should happen, so this waits 300 ms, six
        // times the hold interval of 50 ms.
        if (gesture == Gesture::MiddleHoldElsewhere) {
            QTest::qWait(300);
        } else {
            // Returns as soon as the hook has run. EXPECT is needed here because the ASSERT macros
            // cannot be used in a function that returns a value.
            EXPECT_TRUE(QTest::qWaitFor([&] { return menus.size() > before; }, kWaitMs));
        }
        if (gesture == Gesture::Hold)
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        if (gesture == Gesture::MiddleHoldOverIcon || gesture == Gesture::MiddleHoldElsewhere)
            QTest::mouseRelease(viewport, Qt::MiddleButton, {}, at);
        QCoreApplication::processEvents();
        // "none" with no entries stands for no menu, so a test can compare that outcome like a
        // normal one.
        return menus.size() > before ? menus.back() : SeenMenu{QStringLiteral("none"), {}};
    }

    ApiEnvironment env;
    // Declared before the dock and the table, so it is still there while they are destroyed.
    std::unique_ptr<Skin> skin;
    Orv orv;
    sessionstest::FakeHost host;
    SessionListDockWidget dock;
    // setWidget() makes the dock the parent of this member. Being declared after the dock, it is
    // destroyed first and leaves the dock's children; the other way round, the dock would try to
    // delete an object that was not allocated with new.
    SessionTableView table;
    std::vector<SeenMenu> menus;
    // The full text of the entry to pick, ampersand included. It stays set for later calls of
    // Open() until it is changed or cleared.
    QString choice;
};

// One flag drives voip and voiceType together so that they cannot disagree, and "editable" sets
// both ce and cd, which the menu reads for Edit and Delete.
CPlannedSession Record(const char* name, const char* code, bool voip, bool dialIn, bool editable = true)
{
    CPlannedSession s;
    s.name = QLatin1String(name);
    s.accessCode = QLatin1String(code);
    s.voip = voip;
    s.voiceType = voip ? CPlannedSession::VoiceVoip : 0;
    s.dialInAvailable = dialIn;
    s.ce = editable;
    s.cd = editable;
    return s;
}

} // namespace

TEST(X11SessionTable, ContextMenuMatrix)
{
    const QString title = QStringLiteral("\"Alpha\" (111)");
    // Each entry with its own Alt letter.
    const QStringList hostBoth = {QStringLiteral("&Host %1 (use VoIP for me)").arg(title),
                                  QStringLiteral("Host %1 (disable &VoIP for me)").arg(title),
                                  QStringLiteral("&Edit Details"), QStringLiteral("&Invite Others"),
                                  QStringLiteral("&Delete Session")};
    // For a host whose account has no VoIP, or whose session offers neither VoIP nor dial-in:
    // there is no choice of voice, so one Host entry replaces the two.
    const QStringList hostPlain = {QStringLiteral("&Host %1").arg(title), QStringLiteral("&Edit Details"),
                                   QStringLiteral("&Invite Others"), QStringLiteral("&Delete Session")};
    const QStringList guest = {QStringLiteral("&Join %1").arg(title)};
    // Both sort entries may use the letter S because a menu holds just one of them, picked by the
    // column pressed: 1 for the name, 2 for the number.
    const QString byName = QStringLiteral("&Sort by Name");
    const QString byNumber = QStringLiteral("&Sort by Number");
    const struct
    {
        const char* name;
        // The two Host entries need host and voipEnabled, plus v or dialIn. In the third row both
        // v and dialIn are set but the account lacks VoIP, so the plain list is expected.
        bool host, voipEnabled, v, dialIn, sorting;
        int column;
        Gesture gesture;
        QStringList expected; // without a menu: {"none"}
    } rows[] = {
        {"host, VoIP account, VoIP session, hold on name", true, true, true, false, true, 1, Gesture::Hold,
         hostBoth + QStringList{byName}},
        {"host, VoIP account, dial-in session, right-release on number", true, true, false, true, true, 2,
         Gesture::RightRelease, hostBoth + QStringList{byNumber}},
        {"host without VoIP account", true, false, true, true, true, 1, Gesture::RightRelease,
         hostPlain + QStringList{byName}},
        {"host, VoIP account, session without voice", true, true, false, false, false, 1, Gesture::AltEnter,
         hostPlain},
        {"host, sorting off: no sort entry", true, true, true, false, false, 2, Gesture::RightRelease, hostBoth},
        {"guest, sorting on, name", false, true, true, true, true, 1, Gesture::AltEnter, guest + QStringList{byName}},
        {"guest, sorting on, number", false, false, false, false, true, 2, Gesture::Hold,
         guest + QStringList{byNumber}},
        {"guest, sorting off", false, false, false, false, false, 1, Gesture::RightRelease, guest},
        {"middle-button hold over the icon", false, false, false, false, false, 1, Gesture::MiddleHoldOverIcon, guest},
        {"middle-button hold elsewhere: no menu", false, false, false, false, false, 2,
         Gesture::MiddleHoldElsewhere, {QStringLiteral("none")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so no sort order, press position or recorded menu carries
        // over.
        TableFixture f;
        sessionstest::SignIn(f.orv, row.host, row.voipEnabled);
        f.table.SetSorting(row.sorting);
        f.Fill({Record("Alpha", "111", row.v, row.dialIn)});
        const SeenMenu seen = f.Open(0, row.column, row.gesture);
        // When no entries were seen, the title takes their place, which turns the missing menu
        // into the list {"none"}.
        EXPECT_EQ(seen.entries.isEmpty() ? QStringList{seen.title} : seen.entries, row.expected);
        if (!seen.entries.isEmpty())
            EXPECT_EQ(seen.title, title);
    }
}

// The Menu key and Shift+F10 open the menu of the current row, over that row: it opened at the
// mouse's last press (the screen's corner when the mouse was never used), or not at all.
TEST(X11SessionTable, TheMenuKeysOpenTheCurrentRowsMenuOverIt)
{
    for (const bool menuKey : {true, false}) {
        SCOPED_TRACE(menuKey ? "Menu key" : "Shift+F10");
        TableFixture f;
        sessionstest::SignIn(f.orv, false, false);
        // With sorting off the rows keep the order given, so Beta is row 1.
        f.table.SetSorting(false);
        f.Fill({Record("Alpha", "111", false, false), Record("Beta", "222", false, false)});
        QPoint openedAt;
        // Replaces the fixture's hook, because the position has to be read while the menu is being
        // opened.
        f.table.SetMenuHook([&](QMenu& menu) -> QAction* {
            f.menus.push_back({menu.title(), {}});
            openedAt = f.table.MenuPosition();
            return nullptr;
        });
        // The mouse was last pressed on the first row; the keyboard moved on to the second.
        QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.CellCentre(0, 1));
        // Drops whatever the click may have opened, so that the count below covers the keyboard
        // alone.
        f.menus.clear();
        f.table.setFocus();
        f.table.setCurrentIndex(f.table.model()->index(1, 1));
        if (menuKey) {
            // The Menu key reaches a widget as a context-menu event with the Keyboard reason, so
            // that event is sent directly; Shift+F10 is sent as a plain key press.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, f.CellCentre(1, 1));
            QApplication::sendEvent(&f.table, &key);
        } else {
            QTest::keyClick(&f.table, Qt::Key_F10, Qt::ShiftModifier);
        }
        // Exactly one: with none, back() below would be undefined, and two would mean that one key
        // press was handled twice.
        ASSERT_EQ(f.menus.size(), 1u);
        EXPECT_EQ(f.menus.back().title, QStringLiteral("\"Beta\" (222)"));
        const QRect row = f.table.visualRect(f.table.model()->index(1, 1));
        // visualRect() is relative to the viewport while the menu position is global, so the
        // corner is mapped first; the size stays the same.
        EXPECT_TRUE(QRect(f.table.viewport()->mapToGlobal(row.topLeft()), row.size()).contains(openedAt))
            << openedAt.x() << "," << openedAt.y();
    }
}

// Walks through the entries of a row's menu on a single fixture, so the steps build on each other:
// the signal counts keep growing and each sort entry flips the order left by the previous one.
TEST(X11SessionTable, RowMenuChoices)
{
    TableFixture f;
    sessionstest::SignIn(f.orv, true, true);
    f.table.SetSorting(true);
    // Given out of order on purpose. Sorted by name, Alpha is row 0, Beta row 1 and Gamma row 2,
    // and the calls below use those rows.
    f.Fill({Record("Beta", "222", true, false), Record("Alpha", "111", true, false),
            Record("Gamma", "333", false, false, false)});
    QSignalSpy joins(&f.table, qOverload<CPlannedSession>(&SessionTableView::SignalJoinSession));
    QSignalSpy selects(&f.table, &SessionTableView::SignalSelectSession);
    EXPECT_EQ(f.table.DefaultSessionNumber(), QStringLiteral("111")) << "sorted by name, ascending";

    f.choice = QStringLiteral("&Host \"Alpha\" (111) (use VoIP for me)");
    f.Open(0, 1, Gesture::RightRelease);
    ASSERT_EQ(joins.size(), 1);
    // The signal carries a copy of the session whose voip flag holds the user's choice; the same
    // row gives true here and false with the second Host entry.
    EXPECT_TRUE(joins.at(0).at(0).value<CPlannedSession>().voip);
    EXPECT_FALSE(selects.isEmpty()) << "opening a row's menu selects it";

    f.choice = QStringLiteral("Host \"Alpha\" (111) (disable &VoIP for me)");
    f.Open(0, 1, Gesture::RightRelease);
    ASSERT_EQ(joins.size(), 2);
    EXPECT_FALSE(joins.at(1).at(0).value<CPlannedSession>().voip);

    f.choice = QStringLiteral("&Invite Others");
    f.Open(0, 1, Gesture::RightRelease);
    ASSERT_EQ(f.host.invites.size(), 1u);
    // The host notes the number directly followed by the title, hence "111" and then the quoted
    // name.
    EXPECT_EQ(f.host.invites[0], QStringLiteral("111\"Alpha\" (111)"));

    // A session the service forbids to edit or delete greys both out.
    f.choice.clear();
    const SeenMenu gamma = f.Open(2, 1, Gesture::RightRelease);
    EXPECT_TRUE(gamma.entries.contains(QStringLiteral("&Edit Details (off)")));
    EXPECT_TRUE(gamma.entries.contains(QStringLiteral("&Delete Session (off)")));

    // "Sort by Name" toggles the order.
    f.choice = QStringLiteral("&Sort by Name");
    f.Open(0, 1, Gesture::RightRelease);
    // Descending order puts Gamma first. The next call therefore opens Gamma's menu at row 0, and
    // sorting from there brings Alpha back to the top.
    EXPECT_EQ(f.table.DefaultSessionNumber(), QStringLiteral("333"));
    f.Open(0, 1, Gesture::RightRelease);
    EXPECT_EQ(f.table.DefaultSessionNumber(), QStringLiteral("111"));

    // Deleting asks; "No" sends nothing.
    PushDialogTestAnswer(QMessageBox::No);
    f.choice = QStringLiteral("&Delete Session");
    // The answer is queued beforehand because the question comes up inside this call.
    f.Open(0, 1, Gesture::RightRelease);
    EXPECT_EQ(f.table.SessionCount(), 3);
}

TEST(X11SessionTable, EmptyAreaMenus)
{
    TableFixture f;
    sessionstest::SignIn(f.orv, true, true);
    // The single row is there for Open(), which takes the x of an empty-area press from row 0.
    f.Fill({Record("Alpha", "111", false, false)});
    f.choice = QStringLiteral("Add &New Session");
    const SeenMenu seen = f.Open(-1, 1, Gesture::RightRelease);
    EXPECT_EQ(seen.entries, (QStringList{QStringLiteral("H&ost a Session"), QStringLiteral("&Invite Others"),
                                         QStringLiteral("&Join a Session"), QStringLiteral("Add &New Session")}));
    // The action can reach the host after the menu has closed, so the test waits for it and does
    // not read the list at once.
    QTRY_COMPARE_WITH_TIMEOUT(f.host.actions.size(), size_t(1), kWaitMs);
    EXPECT_EQ(f.host.actions[0], QStringLiteral("add"));

    // A guest account is offered joining only; without any account the edition decides.
    sessionstest::SignIn(f.orv, false, false);
    f.choice = QStringLiteral("&Join a Session");
    const SeenMenu guestMenu = f.Open(-1, 1, Gesture::RightRelease);
    EXPECT_EQ(guestMenu.entries, (QStringList{QStringLiteral("&Invite Others"), QStringLiteral("&Join a Session")}));
    // Two, because the list still holds the "add" from the first menu.
    QTRY_COMPARE_WITH_TIMEOUT(f.host.actions.size(), size_t(2), kWaitMs);
    EXPECT_EQ(f.host.actions[1], QStringLiteral("join"));
}

TEST(X11SessionTable, ServiceTextsNeverActAsMarkup)
{
    TableFixture f;
    f.Fill({Record("<b>Bold</b>", "111", false, false)});
    // Read straight from the model, so no tool tip has to pop up on screen.
    const QString tip = f.table.model()->data(f.table.model()->index(0, 1), Qt::ToolTipRole).toString();
    // The tool tip's first line decides, as for Qt's own tool tips: this one shows as plain text.
    EXPECT_FALSE(Qt::mightBeRichText(tip));
    EXPECT_TRUE(tip.endsWith(QStringLiteral("\"<b>Bold</b>\" (111)")));
    // A text that would read as markup is escaped into its rich-text form.
    const QString question = PlainForRichWidget(QStringLiteral("Are you sure you want to delete <b>Bold</b>?"));
    EXPECT_TRUE(question.contains(QStringLiteral("delete &lt;b&gt;Bold&lt;/b&gt;?"))) << question.toStdString();
    // Rendering the escaped text and reading it back shows what a user would see: the tags as
    // characters, with no bold.
    QTextDocument shown;
    shown.setHtml(question);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Are you sure you want to delete <b>Bold</b>?"));
    // A plain name keeps its tool tip exactly as written.
    f.Fill({Record("Plain", "222", false, false)});
    EXPECT_EQ(f.table.model()->data(f.table.model()->index(0, 2), Qt::ToolTipRole).toString(),
              QStringLiteral("Double-Click to Host the Session,\n Right-Click for more Options\n\"Plain\" (222)"));
    // A lone "<" does not form a tag, so the text is returned without escaping.
    EXPECT_EQ(PlainForRichWidget(QStringLiteral("a < b")), QStringLiteral("a < b"));
}

// Tab from the keyboard leaves the list for the next control; it walked the list cell by cell,
// through the hidden columns, and never left it.
TEST(X11SessionTable, TabLeavesTheListForTheNextControl)
{
    // The Tab has to come through the X server as a real key, since events made by QTest skip the
    // window system; without the tool the test cannot say anything.
    ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    TableFixture f;
    f.Fill({Record("Weekly", "111222333", true, true), Record("Review", "444555666", true, true)});
    // A child of the dock, so it sits in the same window and belongs to the same Tab chain as the
    // table.
    QPushButton after(QStringLiteral("After"), &f.dock);
    after.show();
    // The X server sends keys to the window holding the input focus, so pressing Tab earlier could
    // miss the dock.
    ASSERT_TRUE(telarix::test::WaitForInputFocus(&f.dock));
    // Starts on the first cell, with further cells ahead, so moving on cell by cell would leave
    // the focus in the table.
    f.table.setCurrentIndex(f.table.model()->index(0, 0));
    f.table.setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &f.table);
    EXPECT_EQ(telarix::test::TabOnce(&f.dock), &after);
}
