// The recordings table: rows, labels, value sorting and the keyboard path.

#include "sessions/recordedtableview.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QtTest/QtTest>

namespace {

// Builds a record with hv and o both set; a test that needs another state changes the copy it
// gets. An empty created text is allowed.
CRecordedSession Record(const QString& key, const QString& name, qint64 seconds, const QString& created)
{
    CRecordedSession r;
    r.key = key;
    r.name = name;
    r.duration = seconds;
    r.created = created;
    r.hv = true;
    r.o = true;
    return r;
}

} // namespace

// The label is the quoted description, or the quoted name while the description is empty, followed
// by the key in parentheses.
TEST(RecordingsTable, LabelPrefersDescription)
{
    CRecordedSession r = Record(QStringLiteral("12345678"), QStringLiteral("Name"), 1, QString());
    EXPECT_EQ(recordings::RecordingLabel(r), QStringLiteral("\"Name\" (12345678)"));
    r.description = QStringLiteral("Desc");
    EXPECT_EQ(recordings::RecordingLabel(r), QStringLiteral("\"Desc\" (12345678)"));
}

namespace {

struct RecordingsFixture
{
    RecordingsFixture()
    {
        // The model starts with a single column; the further columns that the tests read are added
        // by the table.
        model.setColumnCount(1);
        table.SetModel(&model, true);
        table.resize(600, 300);
    }
    // Reads the keys straight from the model, row by row. Sorting must therefore move the model's
    // own rows for a test to see the new order.
    QStringList Keys()
    {
        QStringList keys;
        for (int row = 0; row < model.rowCount(); ++row)
            keys << model.index(row, RecordedTableView::eColKey).data().toString();
        return keys;
    }
    // Declared before the table so that it outlives it: the table is destroyed first and never
    // holds a dead model.
    QStandardItemModel model;
    RecordedTableView table;
};

} // namespace

TEST(RecordingsTable, SortsByValuesNotDisplayTexts)
{
    RecordingsFixture f;
    f.table.SetSortingEnabled(true);
    // The values are picked so that sorting by text gives another result. Dates are month first:
    // as text, 12/31/2023 would lead in descending order, but by date it is the oldest and comes
    // last.
    ASSERT_EQ(f.table.SetSessions({Record(QStringLiteral("9"), QStringLiteral("b"), 5, QStringLiteral("01/02/2024")),
                                   Record(QStringLiteral("10"), QStringLiteral("C"), 600, QStringLiteral("12/31/2023")),
                                   Record(QStringLiteral("100"), QStringLiteral("a"), 60, QStringLiteral("01/10/2024"))}),
              0);
    // Date Created, newest first, by date.
    EXPECT_EQ(f.Keys(), (QStringList{QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("10")}));
    // All three expect descending order. Durations run 600, 60, 5. Numbers run 100, 10, 9, where
    // text order would put 9 first. Names run C, b, a, so case is ignored; by character code the
    // capital C would come last.
    const struct
    {
        int column;
        QStringList keys; // after SortByColumn: a new column keeps the descending order
    } cases[] = {
        {RecordedTableView::eColDuration, {QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("9")}},
        {RecordedTableView::eColNumber, {QStringLiteral("100"), QStringLiteral("10"), QStringLiteral("9")}},
        {RecordedTableView::eColName, {QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("100")}},
    };
    // The sequence counts: each case moves to a column other than the current one, so the order
    // stays descending. The last case leaves the name column current for the flip below.
    for (const auto& c : cases) {
        f.table.SortByColumn(c.column);
        EXPECT_EQ(f.Keys(), c.keys) << c.column;
    }
    // The same column again flips the order.
    f.table.SortByColumn(RecordedTableView::eColName);
    EXPECT_EQ(f.Keys(), (QStringList{QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("10")}));
}

TEST(RecordingsTable, RowsShowWhatTheRecordsSay)
{
    RecordingsFixture f;
    // Sorting is off in this test, so this record stays in row 1. It differs from row 0 in its
    // duration of -1, shown as "unknown", and in its cleared o.
    CRecordedSession other = Record(QStringLiteral("2"), QStringLiteral("<b>x</b>"), -1, QString());
    other.o = false;
    f.table.SetSessions({Record(QStringLiteral("1"), QStringLiteral("one"), 0, QString()), other});
    const QModelIndex duration = f.model.index(1, RecordedTableView::eColDuration);
    EXPECT_EQ(duration.data().toString(), QStringLiteral("unknown"));
    EXPECT_TRUE(duration.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(f.model.index(0, 1).data(Qt::FontRole).value<QFont>().italic());
    // A service name with markup shows as typed in the tool tip.
    EXPECT_TRUE(f.model.index(1, 1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("&lt;b&gt;x")));
    // An unknown key fails and removes nothing; the next call removes the first row, so only key 2
    // is left.
    EXPECT_EQ(f.table.RemoveSession(QStringLiteral("nope")), recordings::kFailed);
    EXPECT_EQ(f.table.RemoveSession(QStringLiteral("1")), 0);
    EXPECT_EQ(f.Keys(), QStringList{QStringLiteral("2")});
    // An update of a key without a row stores the record only.
    f.table.UpdateSession(Record(QStringLiteral("3"), QStringLiteral("three"), 1, QString()));
    CRecordedSession got;
    EXPECT_EQ(f.table.GetSession(QStringLiteral("3"), got), 0);
    EXPECT_EQ(f.Keys(), QStringList{QStringLiteral("2")});
    EXPECT_EQ(f.table.SetSessions({}), recordings::kNothingDone);
}

TEST(RecordingsTable, EnterPlaysTheCurrentRowAndADoubleClickPlaysOnce)
{
    RecordingsFixture f;
    f.table.SetSessions({Record(QStringLiteral("11111111"), QStringLiteral("a"), 1, QString()),
                         Record(QStringLiteral("22222222"), QStringLiteral("b"), 1, QString())});
    f.table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.table));
    // The signal is overloaded, so qOverload picks the variant that carries the whole record.
    QSignalSpy join(&f.table, qOverload<CRecordedSession>(&RecordedTableView::SignalJoinSession));

    f.table.setFocus();
    f.table.setCurrentIndex(f.model.index(1, RecordedTableView::eColName));
    QTest::keyClick(&f.table, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(join.size(), 1, 10000);
    EXPECT_EQ(join.at(0).at(0).value<CRecordedSession>().key, QStringLiteral("22222222"));

    join.clear();
    // visualRect gives viewport coordinates, so the double click goes to the viewport and not to
    // the table itself.
    const QPoint row0 = f.table.visualRect(f.model.index(0, RecordedTableView::eColName)).center();
    QTest::mouseDClick(f.table.viewport(), Qt::LeftButton, Qt::NoModifier, row0);
    QTRY_COMPARE_WITH_TIMEOUT(join.size(), 1, 10000);
    // Anything queued by the activation has run by now.
    QCoreApplication::processEvents();
    // The wait above ends at the first signal. This pause gives a second one, from the same double
    // click, time to show up before the count is checked again.
    QTest::qWait(50);
    EXPECT_EQ(join.size(), 1);
    EXPECT_EQ(join.at(0).at(0).value<CRecordedSession>().key, QStringLiteral("11111111"));
}

// A held button or a right-button release opens the pressed row's menu; a held middle button
// away from the left edge only selects the row.
TEST(RecordingsTable, PressAndHoldAndRightReleaseOpenTheRowMenu)
{
    QStringList menus;
    // Records the menu's title in place of opening the menu, which would wait for a user; nullptr
    // means that no action was chosen. The runner is static and refers to the local list, so it is
    // reset at the end of the test.
    RecordedTableView::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        menus << menu.title();
        return nullptr;
    });
    const struct
    {
        const char* name;
        Qt::MouseButton button;
        // 50 ms lets a hold run out quickly, while 60000 ms is longer than the test waits, so the
        // right button's menu can only come from its release.
        int holdMs;
        bool releaseFirst; // released before the hold interval ends
        bool menu;
    } rows[] = {
        {"left button held", Qt::LeftButton, 50, false, true},
        {"right button released", Qt::RightButton, 60000, true, true},
        {"middle button held", Qt::MiddleButton, 50, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        menus.clear();
        RecordingsFixture f;
        f.table.SetSessions({Record(QStringLiteral("11111111"), QStringLiteral("a"), 1, QString()),
                             Record(QStringLiteral("22222222"), QStringLiteral("b"), 1, QString())});
        f.table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.table));
        QSignalSpy selects(&f.table, &RecordedTableView::SignalSelectSession);
        f.table.SetHoldInterval(row.holdMs);
        const QPoint at = f.table.visualRect(f.model.index(1, RecordedTableView::eColDescription)).center();
        // Keeps the press clear of the left edge, as the middle button case needs.
        ASSERT_GT(at.x(), 15);
        QTest::mousePress(f.table.viewport(), row.button, Qt::NoModifier, at);
        if (row.releaseFirst)
            QTest::mouseRelease(f.table.viewport(), row.button, Qt::NoModifier, at);
        // The press selects the row, and so does the end of the hold.
        QTRY_VERIFY_WITH_TIMEOUT(selects.size() >= 2, 10000);
        if (row.menu)
            QTRY_COMPARE_WITH_TIMEOUT(menus.size(), 1, 10000);
        // A held button is let go only after the hold has taken effect, since an earlier release
        // would cut it short.
        if (!row.releaseFirst)
            QTest::mouseRelease(f.table.viewport(), row.button, Qt::NoModifier, at);
        // The menu request is queued: anything it would do has run by now.
        QCoreApplication::processEvents();
        // The second pass runs what the first one may have queued.
        QCoreApplication::processEvents();
        EXPECT_EQ(menus.size(), row.menu ? 1 : 0);
        if (row.menu)
            EXPECT_EQ(menus.value(0), QStringLiteral("\"b\" (22222222)"));
        EXPECT_EQ(selects.at(0).at(0).value<CRecordedSession>().key, QStringLiteral("22222222"));
    }
    RecordedTableView::SetMenuRunner({});
}

TEST(RecordingsTable, MessagesShowServiceTextsAsTyped)
{
    const QString message = recordings::PlainMessage(QStringLiteral("Delete \"<b>x</b>\" (1)?"));
    QTextDocument document;
    document.setHtml(message);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Delete \"<b>x</b>\" (1)?"));
    // Qt's automatic text format must take the message for rich text; otherwise the user would
    // read the escaped entities themselves.
    EXPECT_TRUE(Qt::mightBeRichText(message));
}
