// The recordings and how-to video docks against the fake web service.

#include "recorder_testsupport.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/logcapture.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordingdocks.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QStandardItemModel>

using namespace apitest;
using namespace rectest;

namespace {

// The two docks in a window, each with its table, as the main window arranges them.
struct Docks
{
    // Both docks share one Orv and each gets its own table. Only the recordings table has sorting
    // switched on here, which the order test at the end of the file relies on.
    explicit Docks(Orv* orv)
        : recorded(&window, orv)
        , videos(&window, orv)
        , recordedTable(&recorded)
        , videoTable(&videos)
    {
        recordedTable.SetSortingEnabled(true);
        recorded.SetView(&recordedTable);
        videos.SetView(&videoTable);
    }

    // The order of declaration matters: members are destroyed bottom up, so the tables go before
    // the docks and the docks before the window. A QObject parent deletes the children it still
    // has, which must not happen to a member.
    QMainWindow window;
    RecordedDockWidget recorded;
    VideoDockWidget videos;
    RecordedTableView recordedTable;
    RecordedTableView videoTable;
};

} // namespace

TEST(RecordingDocks, ListsFollowTheAccountAndTheReplies)
{
    ApiEnvironment env;
    // Replies are scripted per service method. The second recording has no o element, and the
    // videos reply holds an error in place of records.
    FakeApi fake(QJsonObject{
        {QStringLiteral("recorder.myRecordings"),
         QJsonArray{Body(QStringLiteral("<zorbeth><records><record><h>11111111</h><n>A</n><o>1</o></record>"
                                        "<record><h>22222222</h><n>B</n></record></records></zorbeth>"))}},
        {QStringLiteral("getVideos"),
         QJsonArray{Body(QStringLiteral("<zorbeth><error>x</error></zorbeth>"))}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    Docks docks(orv.get());
    RecordedDockWidget& recorded = docks.recorded;
    VideoDockWidget& videos = docks.videos;
    RecordedTableView& recordedTable = docks.recordedTable;
    RecordedTableView& videoTable = docks.videoTable;
    EXPECT_TRUE(videoTable.isColumnHidden(RecordedTableView::eColCreated));

    // Not validated: nothing is asked.
    CAccountInfo guest;
    recorded.SlotOrvAccountInfo(guest);
    videos.SlotOrvAccountInfo(guest);
    recorded.SlotOrvAccountInfo(HostAccount());
    videos.SlotOrvAccountInfo(HostAccount());
    QTRY_COMPARE_WITH_TIMEOUT(recordedTable.RecordCount(), 2, kWaitMs);
    // One request after two account calls shows that the guest account sent none; had it asked as
    // well, the count would be 2.
    EXPECT_EQ(fake.count(QStringLiteral("recorder.myRecordings")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("getVideos")), 1, kWaitMs);
    EXPECT_EQ(videoTable.RecordCount(), 0);

    // A delete reply removes the row in the dock that shows it.
    CRecordedSession gone;
    // The key alone is enough to find the row. The reply signal is emitted by hand, so no delete
    // request goes out at this point.
    gone.key = QStringLiteral("22222222");
    Q_EMIT orv->SignalOrvDeleteRecording(true, gone);
    QTRY_COMPARE_WITH_TIMEOUT(recordedTable.RecordCount(), 1, kWaitMs);

    // The dock's delete tells what the client answered.
    EXPECT_EQ(recorded.EditRecording(gone), recordings::kFailed);
    // Pushed answers let the confirmation run without a click. No gives kNothingDone, a record
    // without a key gives E_INVALIDARG (cast because HRESULT is signed), and Yes with a key gives
    // a success code.
    PushDialogTestAnswer(QMessageBox::No);
    EXPECT_EQ(recorded.DeleteRecording(gone), recordings::kNothingDone);
    PushDialogTestAnswer(QMessageBox::Yes);
    EXPECT_EQ(recorded.DeleteRecording(CRecordedSession()), static_cast<HRESULT>(0x80070057u));
    PushDialogTestAnswer(QMessageBox::Yes);
    EXPECT_GE(recorded.DeleteRecording(gone), 0);
    // The count covers all three delete calls: neither the refused one nor the one without a key
    // may reach the service.
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("recorder.deleteRecording")), 1, kWaitMs);

    // Floating shows the header; docked, it hides and the name column is 170 wide.
    recorded.SlotDockFloat(true);
    // isHidden reads the header's own state. The window is never shown in this test, so isVisible
    // would be false in both cases.
    EXPECT_FALSE(recordedTable.horizontalHeader()->isHidden());
    recorded.SlotDockFloat(false);
    EXPECT_TRUE(recordedTable.horizontalHeader()->isHidden());
    EXPECT_EQ(recordedTable.columnWidth(RecordedTableView::eColName), 170);
}

TEST(RecordingDocks, LogTheNamesTheyShowInTheirOrder)
{
    ApiEnvironment env;
    FakeApi fake(QJsonObject{
        {QStringLiteral("recorder.myRecordings"),
         QJsonArray{Body(QStringLiteral("<zorbeth><records><record><h>11111111</h><n>Zebra talk</n>"
                                        "<cr>2026-01-05 10:00:00</cr></record><record><h>22222222</h>"
                                        "<n>Annual review</n><cr>2026-06-01 09:00:00</cr></record>"
                                        "</records></zorbeth>"))}},
        {QStringLiteral("getVideos"), QJsonArray{Body(QStringLiteral("<zorbeth><records></records></zorbeth>"))}}});
    ASSERT_TRUE(fake.started());
    telarix::test::LogCapture log(0);
    auto orv = MakeOrv(fake.url());
    Docks docks(orv.get());
    docks.recorded.SlotOrvAccountInfo(HostAccount());
    docks.videos.SlotOrvAccountInfo(HostAccount());

    // Newest first, as the table shows them, not in the reply's order.
    auto logged = [&log](const QString& text) {
        // The lines are read afresh on each poll. Matching the end of a line allows for a prefix
        // but still fixes the count, the names and their order.
        for (const QString& line : log.Lines()) {
            if (line.endsWith(text))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Gui: My Recordings: 2 listed: Annual review; Zebra talk")),
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Gui: How-to Videos: 0 listed")), kWaitMs);
}
