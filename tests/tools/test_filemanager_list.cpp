// The file manager's result table with ten thousand files: the fill is bounded by what the
// model tells its view (one insertion, not one per row or cell), and a long name or description
// is cut at a bounded column width with the whole text in the cell's tool tip.

#include "api/api_testsupport.h"

#include "foundation/tablefill.h"
#include "tools/filemanager.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QToolTip>

using namespace apitest;

namespace {

constexpr int kFiles = 10000;

CArchiveList Files(int count)
{
    CArchiveList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        CArchive a;
        a.id = quint64(i + 1);
        a.handle = QStringLiteral("h%1").arg(i);
        a.name = QStringLiteral("File %1").arg(i);
        a.fileName = QStringLiteral("file%1.txt").arg(i);
        a.description = QStringLiteral("About %1").arg(i);
        a.ownerFullName = QStringLiteral("Owner");
        a.ownerUserName = QStringLiteral("owner@example.com");
        a.size = i;
        a.date = QStringLiteral("2024-01-02");
        list.append(a);
    }
    return list;
}

QString ToolTipOver(QTableView& table, const QModelIndex& index)
{
    // A tip hides after a delay; the next one must not be taken for this one.
    QToolTip::hideText();
    QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000);
    table.scrollTo(index);
    const QPoint at = table.visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST(FileManagerList, TenThousandFilesFillInOneInsertion)
{
    ApiEnvironment env;
    DialogFiles dialog(nullptr, nullptr, nullptr);
    dialog.resize(700, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
    QStandardItemModel& model = dialog.Model();
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    dialog.SlotLoadFiles(); // the search the reply answers
    dialog.SlotOrvListMyFiles(true, Files(kFiles));
    ASSERT_EQ(model.rowCount(), kFiles);
    EXPECT_EQ(inserts.count(), 1);
    // The cells once, and the sorts that follow the fill.
    EXPECT_LE(changes.count() + layouts.count(), 4) << changes.count() << " changes, " << layouts.count() << " layouts";
    QTableView* table = dialog.Table();
    EXPECT_EQ(table->rowHeight(kFiles - 1), table->rowHeight(0));
    EXPECT_GE(table->rowHeight(0), table->fontMetrics().height());
}

// Qt looks a leaving cell up by scanning from the place it was put in: refreshing a list the
// user had sorted took seconds while every old cell was searched for. The work is bounded when
// the old rows go in one removal, each standing where it was put in.
TEST(FileManagerList, RefreshOfASortedListDropsTheOldRowsWhereTheyWerePutIn)
{
    ApiEnvironment env;
    DialogFiles dialog(nullptr, nullptr, nullptr);
    dialog.resize(700, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
    QStandardItemModel& model = dialog.Model();
    auto ids = [&model] {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row, 0).data().toString();
        return shown;
    };
    const CArchiveList files = Files(kFiles);
    QStringList sent;
    for (const CArchive& a : files)
        sent << QString::number(a.id);
    dialog.SlotLoadFiles();
    dialog.SlotOrvListMyFiles(true, files);
    // The user sorts by name: "File 10" comes before "File 2".
    dialog.Table()->sortByColumn(2, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    const QStringList shown = ids();
    ASSERT_NE(shown, sent);

    int removals = 0;
    QStringList removed;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                     [&](const QModelIndex&, int first, int last) {
                         ++removals;
                         for (int row = first; row <= last; ++row)
                             removed << model.index(row, 0).data().toString();
                     });
    dialog.SlotLoadFiles(); // Refresh
    dialog.SlotOrvListMyFiles(true, files);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(removed.size(), kFiles);
    EXPECT_TRUE(removed == sent) << "the old rows went in another order than they were put in";
    // The user's order holds for the new rows.
    EXPECT_TRUE(ids() == shown);
}

TEST(FileManagerList, LongTextsAreCutAtABoundedWidthAndShownWholeInTheToolTip)
{
    ApiEnvironment env;
    DialogFiles dialog(nullptr, nullptr, nullptr);
    dialog.resize(900, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
    CArchiveList files = Files(2);
    const QString longText = QStringLiteral("<i>word</i> ") + QStringLiteral("word ").repeated(2000);
    files[0].name = longText;
    files[0].description = longText;
    dialog.SlotLoadFiles();
    dialog.SlotOrvListMyFiles(true, files);
    QTableView* table = dialog.Table();
    QStandardItemModel& model = dialog.Model();
    int row = 0;
    while (row < model.rowCount() && model.item(row, 2)->text() != longText)
        ++row;
    ASSERT_LT(row, model.rowCount());
    for (const int column : {2, 3}) {
        SCOPED_TRACE(column);
        EXPECT_LE(table->columnWidth(column), tablefill::kMaxColumnWidth);
        const QString tip = ToolTipOver(*table, model.index(row, column));
        // Shown as typed: the markup is escaped, the words are there.
        EXPECT_TRUE(tip.contains(QStringLiteral("&lt;i&gt;word&lt;/i&gt; word word"))) << tip.left(200).toStdString();
    }
    // A name that fits has no tool tip of its own.
    EXPECT_TRUE(ToolTipOver(*table, model.index(1 - row, 2)).isEmpty());
}
