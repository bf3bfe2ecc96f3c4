// The four lists the web service fills, each with a reply of 10,000 rows on the GUI thread, the
// table shown: my recordings, the how-to videos, the planned sessions and the file manager's
// search results. A fill is the reply handled and the events that follow it processed (layout
// and paint). The baseline is the same number of rows of the same width appended one whole row
// at a time to a bare QStandardItemModel shown in a QTableView, so the ratio is the cost of each
// list's own work (records, sort values, fonts, tool tips, sorting, column sizes).
//
// Before each fill but the first, the user sorts the list by name (not timed), so a fill is also
// the refresh of a list whose rows a sort has moved.
//
// The aim is under a second per fill in the Release build (fill_ms).

#include "widgetbench.h"

#include "sessions/plannedsessiontable.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordingdocks.h"
#include "tools/filemanager.h"

#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>

#include <chrono>
#include <functional>

namespace {

constexpr int kRows = 10000;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One fill and the events after it; the GUI-thread seconds it took.
double Timed(const std::function<void()>& fill)
{
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    fill();
    QCoreApplication::processEvents();
    return Seconds(start);
}

// The same number of rows and columns appended row by row to a bare model in a shown view.
double BareFill(int columns)
{
    QTableView view;
    view.resize(700, 400);
    QStandardItemModel model(0, columns);
    view.setModel(&model);
    view.show();
    return Timed([&] {
        for (int i = 0; i < kRows; ++i) {
            QList<QStandardItem*> row;
            for (int column = 0; column < columns; ++column)
                row << new QStandardItem(QStringLiteral("Cell %1").arg(i));
            model.appendRow(row);
        }
    });
}

CRecordedSessionVector Recordings()
{
    CRecordedSessionVector records;
    records.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        CRecordedSession r;
        r.key = QString::number(10000000 + i);
        r.name = QStringLiteral("Recording %1").arg(i);
        r.description = QStringLiteral("What recording %1 is about").arg(i);
        r.duration = (i * 37) % 7200;
        r.created = QStringLiteral("2024-%1-%2 10:%3:00")
                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'));
        r.hv = i % 2;
        r.o = true;
        records.push_back(r);
    }
    return records;
}

CPlannedSessionVector PlannedSessions()
{
    CPlannedSessionVector sessions;
    sessions.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        CPlannedSession s;
        s.accessCode = QString::number(20000000 + i);
        s.name = QStringLiteral("Weekly meeting %1").arg(i);
        s.voiceType = i % 2;
        sessions.push_back(s);
    }
    return sessions;
}

CArchiveList Files()
{
    CArchiveList list;
    list.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        CArchive a;
        a.id = quint64(i + 1);
        a.handle = QStringLiteral("handle-%1").arg(i);
        a.name = QStringLiteral("Report %1").arg(i);
        a.fileName = QStringLiteral("report-%1.pdf").arg(i);
        a.description = QStringLiteral("Quarterly figures, part %1").arg(i);
        a.ownerFullName = QStringLiteral("Pat Owner");
        a.ownerUserName = QStringLiteral("pat@example.com");
        a.size = 1000 + i;
        a.date = QStringLiteral("2024-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        list.append(a);
    }
    return list;
}

void Report(benchmark::State& state, double listTotal, double bareTotal)
{
    const double n = double(state.iterations());
    state.counters["fill_ms"] = n > 0 ? listTotal / n * 1000.0 : 0.0;
    state.counters["bare_model_ms"] = n > 0 ? bareTotal / n * 1000.0 : 0.0;
    state.counters["ratio"] = bareTotal > 0 ? listTotal / bareTotal : 0.0;
}

// The recordings or the videos dock with its table, as the main window arranges them.
void RecordingListFill(benchmark::State& state, bool videos)
{
    const CRecordedSessionVector records = Recordings();
    QMainWindow window;
    RecordedDockWidget recorded(&window, nullptr);
    VideoDockWidget videoDock(&window, nullptr);
    RecordingListDock& dock = videos ? static_cast<RecordingListDock&>(videoDock) : recorded;
    RecordedTableView table(&dock);
    table.SetSortingEnabled(true);
    dock.SetView(&table);
    window.setCentralWidget(&dock);
    window.resize(700, 400);
    window.show();
    double listTotal = 0.0, bareTotal = 0.0;
    for (auto _ : state) {
        bareTotal += BareFill(RecordedTableView::eColCount);
        table.SortByColumn(RecordedTableView::eColName);
        const double seconds = Timed([&] {
            if (videos)
                videoDock.SlotOrvGetVideos(true, records);
            else
                recorded.SlotOrvGetRecordings(true, records);
        });
        if (table.model()->rowCount() != kRows)
            qFatal("the list holds %d rows", table.model()->rowCount());
        listTotal += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, listTotal, bareTotal);
}

void BM_RecordingsFill(benchmark::State& state)
{
    RecordingListFill(state, false);
}

void BM_VideosFill(benchmark::State& state)
{
    RecordingListFill(state, true);
}

void BM_PlannedSessionsFill(benchmark::State& state)
{
    const CPlannedSessionVector sessions = PlannedSessions();
    QStandardItemModel model(1, 3);
    SessionTableView table;
    table.AttachModel(&model, true);
    table.SetSorting(true);
    table.resize(500, 400);
    table.show();
    double listTotal = 0.0, bareTotal = 0.0;
    for (auto _ : state) {
        bareTotal += BareFill(3);
        table.SortBy(1);
        const double seconds = Timed([&] { table.SetSessions(sessions); });
        if (model.rowCount() != kRows)
            qFatal("the list holds %d rows", model.rowCount());
        listTotal += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, listTotal, bareTotal);
}

void BM_FilesFill(benchmark::State& state)
{
    const CArchiveList files = Files();
    DialogFiles dialog(nullptr, nullptr, nullptr);
    dialog.resize(700, 500);
    dialog.show();
    double listTotal = 0.0, bareTotal = 0.0;
    for (auto _ : state) {
        bareTotal += BareFill(9);
        dialog.Table()->sortByColumn(2, Qt::AscendingOrder);
        const double seconds = Timed([&] { dialog.SlotOrvListMyFiles(true, files); });
        if (dialog.Model().rowCount() != kRows)
            qFatal("the list holds %d rows", dialog.Model().rowCount());
        listTotal += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, listTotal, bareTotal);
}

BENCHMARK(BM_RecordingsFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VideosFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlannedSessionsFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FilesFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWidgetBenchmarks(argc, argv);
}
