// A flood through the data server, as the hostile-session tests replay it: 2300 enters with one
// name (the roster's row cap plus 300), then 600 long lines full of emoticons while Public Chat
// is shown, each event handled with the roster, the selector and the chat view wired as the main
// window wires them. Reports how long the GUI thread takes per event: the mean and the slowest
// but for one percent, in milliseconds. The tests bound the work per event (rows touched,
// characters laid out); these are its figures in time, which only mean something on a quiet
// machine.

#include "widgetbench.h"

#include "foundation/zbtextbrowser.h"
#include "session/chatdock.h"
#include "session/chathost.h"
#include "session/participantroster.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

class QuietHost : public IChatHost
{
public:
    void SendChat(const QString&, const QString&) override {}
    void SendChatToModerators(const QString&) override {}
    void SendChatToAll(const QString&) override {}
    void SendChatReply(const QString&, const QString&) override {}
    HRESULT ExecuteTextCommand(const QString&, const QString&, QString*) override { return E_FAIL; }
    HRESULT SetParticipantMute(CParticipant*, bool) override { return E_FAIL; }
};

QString CallGuid(int n)
{
    return QStringLiteral("{CA000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

QString ClientGuid(int n)
{
    return QStringLiteral("{c1000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

struct Times
{
    std::vector<double> ms;
    double Mean() const
    {
        double sum = 0;
        for (double t : ms)
            sum += t;
        return ms.empty() ? 0 : sum / double(ms.size());
    }
    double NearWorst() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() - 1 - sorted.size() / 100];
    }
};

template <typename Event>
double TimeOne(Event&& event)
{
    const auto start = std::chrono::steady_clock::now();
    event();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One flood; appends each event's time.
void Flood(Times& enters, Times& lines)
{
    QuietHost host;
    QComboBox selector;
    ZbTextBrowser view;
    ZbTextEdit input;
    QLabel label;
    QPushButton send;
    QPushButton scroll;
    ParticipantListDockWidget roster(nullptr);
    ChatDockWidget dock(nullptr);
    QObject::connect(&roster, &ParticipantListDockWidget::SignalParticipantEnter, &dock,
                     &ChatDockWidget::SlotParticipantEnter, Qt::DirectConnection);
    QObject::connect(&roster, &ParticipantListDockWidget::SignalParticipantUpdate, &dock,
                     &ChatDockWidget::SlotParticipantUpdate);
    QObject::connect(&roster, &ParticipantListDockWidget::SignalParticipantLeave, &dock,
                     &ChatDockWidget::SlotParticipantLeave);
    QObject::connect(&roster, &ParticipantListDockWidget::SignalInit, &dock, &ChatDockWidget::SlotInit);
    dock.SetWidgets(&host, &roster, &selector, &view, &input, &label, &send, &scroll);
    roster.AddLocalParticipant(QStringLiteral("{0B000000-0000-0000-0000-0000000000BB}"),
                               QStringLiteral("{0a000000-0000-0000-0000-0000000000aa}"), QStringLiteral("Me"));
    dock.SetChatPermissions(true, true);
    view.resize(400, 300);
    view.show();
    selector.setCurrentIndex(selector.findText(QStringLiteral("Public Chat")));
    benchsupport::WaitFor([&] { return dock.CurrentTarget() == QStringLiteral("Public Chat"); }, 20000);

    const int count = ParticipantListDockWidget::kMaxRosterRows + 300;
    for (int i = 1; i <= count; ++i)
        enters.ms.push_back(TimeOne([&] {
            roster.SlotParticipantEnter(CallGuid(i), ClientGuid(i), eTerminalClient, QStringLiteral("Spam"));
        }));
    const QString line = QString(QStringLiteral(":) <b>x</b> ")).repeated(40);
    for (int i = 1; i <= 600; ++i)
        lines.ms.push_back(TimeOne([&] { dock.ReceiveMessage(CallGuid(1 + i % 50), line, false, false); }));
}

void BM_ChatFlood(benchmark::State& state)
{
    Times enters;
    Times lines;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Flood(enters, lines);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["enter_mean_ms"] = enters.Mean();
    state.counters["enter_near_worst_ms"] = enters.NearWorst();
    state.counters["line_mean_ms"] = lines.Mean();
    state.counters["line_near_worst_ms"] = lines.NearWorst();
}

BENCHMARK(BM_ChatFlood)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWidgetBenchmarks(argc, argv);
}
