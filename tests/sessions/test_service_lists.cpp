// The lists the web service fills (recordings, how-to videos, planned sessions) with ten thousand
// rows: the work of a fill is bounded by what the model tells its views (one insertion, not a
// layout change per cell), long texts are cut at a bounded column width with the whole text
// in the tool tip, and durations beyond what the controls hold are shown and sorted alike.

#include "recorder_testsupport.h"

#include "foundation/tablefill.h"
#include "foundation/utils.h"
#include "sessions/plannedsessiontable.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordingdocks.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolTip>
#include <QtTest/QtTest>

#include <functional>
#include <limits>

namespace {

constexpr int kRows = 10000;

// What a model told its views while a list was filled.
struct ModelTraffic
{
    explicit ModelTraffic(QAbstractItemModel* model)
        : layouts(model, &QAbstractItemModel::layoutChanged)
        , resets(model, &QAbstractItemModel::modelReset)
        , inserts(model, &QAbstractItemModel::rowsInserted)
        , changes(model, &QAbstractItemModel::dataChanged)
    {
    }
    // Every signal that makes a view lay itself out or repaint rows.
    qsizetype Total() const { return layouts.count() + resets.count() + inserts.count() + changes.count(); }
    QString Describe() const
    {
        return QStringLiteral("layout %1, reset %2, inserted %3, changed %4")
            .arg(layouts.count())
            .arg(resets.count())
            .arg(inserts.count())
            .arg(changes.count());
    }
    QSignalSpy layouts;
    QSignalSpy resets;
    QSignalSpy inserts;
    QSignalSpy changes;
};

CRecordedSessionVector Recordings(int count)
{
    CRecordedSessionVector records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        CRecordedSession r;
        r.key = QString::number(10000000 + i);
        r.name = QStringLiteral("Recording %1").arg(i);
        r.description = QStringLiteral("About %1").arg(i);
        r.duration = i;
        r.created = QStringLiteral("2024-01-02 03:04:05");
        r.hv = i % 2;
        r.o = true;
        records.push_back(r);
    }
    return records;
}

CPlannedSessionVector PlannedSessions(int count)
{
    CPlannedSessionVector sessions;
    sessions.reserve(count);
    for (int i = 0; i < count; ++i) {
        CPlannedSession s;
        s.accessCode = QString::number(20000000 + i);
        s.name = QStringLiteral("Session %1").arg(i);
        s.voiceType = i % 2;
        sessions.push_back(s);
    }
    return sessions;
}

// The removals a model reports, and the first column's texts at the moment of each.
struct RemovalWatch
{
    explicit RemovalWatch(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
                         [this, model](const QModelIndex&, int first, int last) {
                             ++removals;
                             removed += last - first + 1;
                             keys.clear();
                             for (int row = first; row <= last; ++row)
                                 keys << model->index(row, 0).data().toString();
                         });
    }
    int removals = 0;
    int removed = 0;
    QStringList keys;
};

// The first column's texts, top to bottom.
QStringList FirstColumn(const QAbstractItemModel& model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys << model.index(row, 0).data().toString();
    return keys;
}

// The tool tip a table shows over the middle of a cell.
QString ToolTipOver(QTableView& table, const QModelIndex& index)
{
    // A tip hides after a delay; the next one must not be taken for this one.
    QToolTip::hideText();
    QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000);
    const QPoint at = table.visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST(ServiceLists, TenThousandRecordingsAndVideosFillInOneInsertion)
{
    for (const bool videos : {false, true}) {
        SCOPED_TRACE(videos ? "videos" : "recordings");
        QMainWindow window;
        std::unique_ptr<RecordingListDock> dock;
        if (videos)
            dock = std::make_unique<VideoDockWidget>(&window, nullptr);
        else
            dock = std::make_unique<RecordedDockWidget>(&window, nullptr);
        RecordedTableView table(dock.get());
        table.SetSortingEnabled(true);
        dock->SetView(&table);
        window.setCentralWidget(dock.get());
        window.resize(700, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));

        const CRecordedSessionVector records = Recordings(kRows);
        ModelTraffic traffic(table.model());
        if (auto* recorded = dynamic_cast<RecordedDockWidget*>(dock.get()))
            recorded->SlotOrvGetRecordings(true, records);
        else
            static_cast<VideoDockWidget*>(dock.get())->SlotOrvGetVideos(true, records);
        ASSERT_EQ(table.model()->rowCount(), kRows);
        EXPECT_EQ(table.RecordCount(), kRows);
        // Cleared, the rows inserted, their cells given, sorted once: a handful, not one per cell.
        EXPECT_EQ(traffic.inserts.count(), 1) << traffic.Describe().toStdString();
        EXPECT_LE(traffic.Total(), 6) << traffic.Describe().toStdString();
        // Every row has the table's height without being set one by one.
        EXPECT_EQ(table.rowHeight(kRows - 1), table.rowHeight(0));
        // Newest first by date, then by key as the service sent them: all rows are there.
        CRecordedSession last;
        ASSERT_EQ(table.GetSessionAtRow(kRows - 1, last), recordings::kDone);
        EXPECT_FALSE(last.key.isEmpty());

        // A single reply row still goes in whole.
        ModelTraffic one(table.model());
        EXPECT_EQ(table.AddSession(records.front()), recordings::kDone);
        EXPECT_EQ(one.inserts.count(), 1);
        EXPECT_EQ(one.layouts.count(), 0) << one.Describe().toStdString();
    }
}

TEST(ServiceLists, TenThousandPlannedSessionsFillInOneInsertion)
{
    QStandardItemModel model(1, 3);
    SessionTableView table;
    table.AttachModel(&model, true);
    table.resize(500, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table, 30000));
    // What the host wizard does with the same model: copy it on every change.
    int copies = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&copies] { ++copies; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&copies] { ++copies; });

    ModelTraffic traffic(&model);
    ASSERT_EQ(table.SetSessions(PlannedSessions(kRows)), S_OK);
    ASSERT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(table.SessionCount(), kRows);
    EXPECT_EQ(traffic.inserts.count(), 1) << traffic.Describe().toStdString();
    EXPECT_LE(traffic.Total(), 4) << traffic.Describe().toStdString();
    EXPECT_LE(copies, 2);
    EXPECT_EQ(table.rowHeight(kRows - 1), table.rowHeight(0));
    EXPECT_EQ(table.DefaultSessionNumber(), QStringLiteral("20000000"));
    CPlannedSession s;
    ASSERT_EQ(table.GetSessionAt(kRows - 1, &s), S_OK);
    EXPECT_EQ(s.name, QStringLiteral("Session 9999"));
    EXPECT_FALSE(model.index(kRows - 1, 1).data(Qt::DecorationRole).isNull());
}

// Qt looks a leaving cell up by scanning from the place it was put in: a refill of a list the
// user has sorted took seconds while every old cell was searched for. The work is bounded when
// the old rows go in one removal, each standing where it was put in.
TEST(ServiceLists, RefillOfASortedListDropsTheOldRowsWhereTheyWerePutIn)
{
    const CRecordedSessionVector records = Recordings(kRows);
    const CPlannedSessionVector sessions = PlannedSessions(kRows);
    QStringList sent;
    for (const CRecordedSession& r : records)
        sent << r.key;
    QStringList sentCodes;
    for (const CPlannedSession& s : sessions)
        sentCodes << s.accessCode;

    QStandardItemModel recordingModel;
    RecordedTableView recordingTable;
    recordingTable.SetModel(&recordingModel, true);
    recordingTable.SetSortingEnabled(true);
    QStandardItemModel plannedModel(1, 3);
    SessionTableView plannedTable;
    plannedTable.AttachModel(&plannedModel, true);
    plannedTable.SetSorting(true);

    const struct
    {
        const char* list;
        QStandardItemModel* model;
        std::function<void()> fill;
        std::function<void()> sortByName; // as the user's click on the Name header
        QStringList sent;
    } cases[] = {
        {"recordings", &recordingModel, [&] { recordingTable.SetSessions(records); },
         [&] { recordingTable.SortByColumn(RecordedTableView::eColName); }, sent},
        {"planned sessions", &plannedModel, [&] { plannedTable.SetSessions(sessions); },
         [&] { plannedTable.SortBy(1); }, sentCodes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        c.fill();
        c.sortByName();
        const QStringList shown = FirstColumn(*c.model);
        ASSERT_NE(shown, c.sent); // "Session 10" comes before "Session 2": the rows moved
        RemovalWatch watch(c.model);
        c.fill(); // Refresh
        EXPECT_EQ(watch.removals, 1);
        EXPECT_EQ(watch.removed, kRows);
        EXPECT_TRUE(watch.keys == c.sent) << "the old rows went in another order than they were put in";
        // The user's order holds for the new rows.
        EXPECT_TRUE(FirstColumn(*c.model) == shown);
    }
}

TEST(ServiceLists, LongTextsAreCutAtABoundedWidthAndShownWholeInTheToolTip)
{
    const QString longText = QStringLiteral("word ").repeated(2000);
    // Recordings: the description.
    {
        QStandardItemModel model;
        RecordedTableView table;
        table.SetModel(&model, true);
        table.resize(900, 300);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table, 30000));
        CRecordedSessionVector records = Recordings(3);
        records[1].description = longText;
        table.SetSessions(records);
        EXPECT_LE(table.columnWidth(RecordedTableView::eColDescription), tablefill::kMaxColumnWidth);
        // Number, Duration and Date stay within reach of the table's width.
        const int dateRight = table.columnViewportPosition(RecordedTableView::eColCreated)
                              + table.columnWidth(RecordedTableView::eColCreated);
        EXPECT_LE(dateRight, 5 * tablefill::kMaxColumnWidth);
        const QString tip = ToolTipOver(table, model.index(1, RecordedTableView::eColDescription));
        EXPECT_TRUE(tip.contains(QStringLiteral("word word word word"))) << tip.left(200).toStdString();
        // A short text that fits keeps the row's own tool tip.
        EXPECT_TRUE(ToolTipOver(table, model.index(0, RecordedTableView::eColNumber)).contains(QStringLiteral("Play")));
    }
    // Planned sessions: the name; as a peer could have written it, the tip shows markup as typed.
    {
        QStandardItemModel model(1, 3);
        SessionTableView table;
        table.AttachModel(&model, true);
        table.resize(900, 300);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table, 30000));
        CPlannedSessionVector sessions = PlannedSessions(2);
        sessions[0].name = QStringLiteral("<b>bold</b> ") + longText;
        table.SetSessions(sessions);
        EXPECT_LE(table.columnWidth(1), tablefill::kMaxColumnWidth);
        const QString tip = ToolTipOver(table, model.index(0, 1));
        EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"))) << tip.left(200).toStdString();
    }
}

TEST(ServiceLists, DurationsBeyondTheControlsShowAndSortAsTheLongestTheyHold)
{
    QStandardItemModel model;
    RecordedTableView table;
    table.SetModel(&model, true);
    const struct
    {
        const char* key;
        qint64 seconds;
    } cases[] = {
        {"1", 600},
        {"2", qint64(1) << 31},
        {"3", qint64(1) << 32},
        {"4", std::numeric_limits<qint64>::max()},
        {"5", -1},
    };
    CRecordedSessionVector records;
    for (const auto& c : cases) {
        CRecordedSession r;
        r.key = QString::fromLatin1(c.key);
        r.name = r.key;
        r.duration = c.seconds;
        records.push_back(r);
    }
    table.SetSortingEnabled(true);
    table.SetSessions(records);
    table.SortByColumn(RecordedTableView::eColDuration); // a new column keeps the descending order
    QStringList keys, texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        keys << model.index(row, RecordedTableView::eColKey).data().toString();
        texts << model.index(row, RecordedTableView::eColDuration).data().toString();
    }
    const QString longest = FormatDuration(std::numeric_limits<int>::max());
    EXPECT_EQ(keys.mid(3), (QStringList{QStringLiteral("1"), QStringLiteral("5")}));
    EXPECT_EQ(texts, (QStringList{longest, longest, longest, FormatDuration(600), QStringLiteral("unknown")}));

    // The player's own duration command, in the recorder dialog.
    rectest::FakeSession session;
    DialogRecord dialog(nullptr, nullptr, &session);
    dialog.SlotTLConnected(QString(), false);
    dialog.SlotPlayStartConfirmed(true);
    for (const qint64 seconds : {qint64(1) << 31, qint64(1) << 32, std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(seconds);
        dialog.SetPlaybackDuration(seconds);
        EXPECT_EQ(dialog.Slider()->maximum(), std::numeric_limits<int>::max());
        dialog.SlotPlayTimer();
        EXPECT_TRUE(dialog.PlayStatus().endsWith(QStringLiteral(" - ") + longest)) << dialog.PlayStatus().toStdString();
    }
}
