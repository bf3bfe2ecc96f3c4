// A large session through the participant roster on the GUI thread: 1000 participants enter
// the data session, each announces its status string, then all leave, with the list view
// attached and shown. The baseline is the same number of rows, cell writes and removals done
// straight on a QStandardItemModel shown in the same kind of view, so the ratio is the cost of
// the roster's own bookkeeping (indexes, unique names, row look-ups, counts, signals).

#include "widgetbench.h"

#include "session/participantroster.h"
#include "session/zblistmodel.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <chrono>

namespace {

constexpr int kParticipants = 1000;

QString CallGuid(int n)
{
    return QStringLiteral("{%1-0000-4000-8000-00000000CA11}").arg(n, 8, 16, QLatin1Char('0')).toUpper();
}

QString ClientGuid(int n)
{
    return QStringLiteral("{%1-0000-4000-8000-00000000C11E}").arg(n, 8, 16, QLatin1Char('0')).toUpper();
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The whole session once; returns the GUI-thread seconds it took.
double RosterSession()
{
    QTableView view;
    view.resize(214, 400);
    ParticipantListDockWidget roster(nullptr, nullptr);
    roster.AttachTableView(&view);
    view.show();
    roster.SlotConnectedCall(true);
    roster.AddLocalParticipant(CallGuid(0), ClientGuid(0), QStringLiteral("Me"));
    QCoreApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kParticipants; ++i)
        roster.SlotParticipantEnter(CallGuid(i), ClientGuid(i), eTerminalClient, QStringLiteral("Guest %1").arg(i));
    QCoreApplication::processEvents();
    for (int i = 1; i <= kParticipants; ++i)
        roster.ApplyStatusString(CallGuid(i), QStringLiteral("0110100000000110"));
    QCoreApplication::processEvents();
    for (int i = 1; i <= kParticipants; ++i)
        roster.SlotParticipantLeave(CallGuid(i));
    QCoreApplication::processEvents();
    const double seconds = Seconds(start);
    if (roster.TotalCount() != 1)
        qFatal("roster did not empty: %d rows", roster.TotalCount());
    return seconds;
}

// The same rows and cell writes on a bare model.
double BareModelSession()
{
    QTableView view;
    view.resize(214, 400);
    ZbListModel model(1, Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    model.removeRows(0, 1);
    model.setColumnCount(5);
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kParticipants; ++i) {
        const int row = model.rowCount();
        model.insertRow(row);
        for (int column = 0; column < 5; ++column)
            model.setItem(row, column, new QStandardItem(QStringLiteral("Guest %1").arg(i)));
        view.setRowHeight(row, 14);
    }
    QCoreApplication::processEvents();
    for (int i = 0; i < kParticipants; ++i) {
        // One status string changes five flags; each refresh writes about three cells.
        for (int write = 0; write < 15; ++write)
            model.setData(model.index(i, 2 + write % 3), write, Qt::DisplayRole);
    }
    QCoreApplication::processEvents();
    for (int i = 0; i < kParticipants; ++i)
        model.removeRow(0);
    QCoreApplication::processEvents();
    return Seconds(start);
}

void BM_RosterLargeSession(benchmark::State& state)
{
    double rosterTotal = 0.0, bareTotal = 0.0;
    for (auto _ : state) {
        const double bare = BareModelSession();
        const double roster = RosterSession();
        bareTotal += bare;
        rosterTotal += roster;
        state.SetIterationTime(roster);
    }
    const double n = double(state.iterations());
    state.counters["session_ms"] = n > 0 ? rosterTotal / n * 1000.0 : 0.0;
    state.counters["bare_model_ms"] = n > 0 ? bareTotal / n * 1000.0 : 0.0;
    state.counters["ratio"] = bareTotal > 0 ? rosterTotal / bareTotal : 0.0;
}

BENCHMARK(BM_RosterLargeSession)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWidgetBenchmarks(argc, argv);
}
