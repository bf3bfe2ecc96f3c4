// The main window's recordings side: the recorder dialog and docks it makes, the dock's record
// selection and the player's duration reports.

#include "test_mainwindow_support.h"

#include "foundation/zblineedit.h"
#include "sessions/recorddialog.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordingdocks.h"

#include <QSlider>

using MainWindowRecordings = MainWindowFixture;

// The recorder and both docks already exist when Make() returns, so the test only inspects them
// and then drives the window by calling its slots directly, without a table click or a server.
TEST_F(MainWindowRecordings, RecorderAndDocksAreMadeAndDurationsComeOnlyFromThePlayer)
{
    kn4& w = Make();
    ASSERT_NE(w.Recorder(), nullptr);
    Ui::kn4Class& ui = w.Form();
    EXPECT_TRUE(ui.listRecordings->IsSortingEnabled());
    EXPECT_FALSE(ui.listVideos->IsSortingEnabled());
    EXPECT_EQ(ui.dockRecordings->View(), ui.listRecordings);
    EXPECT_EQ(ui.dockVideos->View(), ui.listVideos);
    EXPECT_TRUE(ui.listVideos->isColumnHidden(RecordedTableView::eColCreated));

    CRecordedSession record;
    record.key = QStringLiteral("12345678");
    w.SlotSelectSession(record);
    EXPECT_EQ(ui.editNumber->text(), QStringLiteral("12345678"));
    EXPECT_EQ(w.Recorder()->NameEdit()->text(), QStringLiteral("12345678"));

    // Reports are told apart by sender id: the first id is the one announced as a participant
    // below, the second never enters.
    const QString player = QStringLiteral("{5a000000-0000-4000-8000-000000000001}");
    const QString stranger = QStringLiteral("{5a000000-0000-4000-8000-000000000002}");
    w.SlotTLParticipantEnter(player, QStringLiteral("{5a000000-0000-4000-8000-000000000009}"), 3,
                             QStringLiteral("Player"));
    // The starting maximum is read rather than assumed. The stranger reports first, with the same
    // 600 the player sends later: in the other order the slider would already stand at 600 and an
    // accepted stranger's report would go unnoticed.
    const int before = w.Recorder()->Slider()->maximum();
    w.SlotTLClientCommandReceived(stranger, QStringLiteral("recorder:duration:600"), true);
    EXPECT_EQ(w.Recorder()->Slider()->maximum(), before);
    w.SlotTLClientCommandReceived(player, QStringLiteral("recorder:duration:600"), true);
    EXPECT_EQ(w.Recorder()->Slider()->maximum(), 600);
    EXPECT_EQ(w.Recorder()->PlaybackDuration(), 600);
}
