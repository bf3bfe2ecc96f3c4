// The sessions dock on a real X server against the stateful fake web service: the list follows
// the service's replies, never the requests.

#include "api/api_testsupport.h"
#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "foundation/zbdockwidget.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/plannedsessioneditor.h"
#include "sessions/plannedsessiontable.h"
#include "sessions_testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>

using namespace apitest;

namespace {

// The "addMeeting" query the fake logged, from "&vtn=" on.
QString MeetingParameters(const FakeApi& fake, const QString& command)
{
    for (const QString& line : fake.queries()) {
        if (!line.contains(QStringLiteral("command=") + command))
            continue;
        return line.mid(line.indexOf(QStringLiteral("&vtn=")));
    }
    return QString();
}

} // namespace

TEST(X11SessionDock, AddAndDeleteFollowTheServiceReplies)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    sessionstest::FakeHost host;

    SessionListDockWidget dock;
    SessionTableView table;
    dock.SetHost(&host);
    dock.SetTableView(&table);
    table.SetSorting(true);
    dock.setWidget(&table);
    dock.show();
    QSignalSpy updates(&dock, &SessionListDockWidget::SignalUpdateSessions);
    telarix::test::LogCapture log(0);
    // The support log's line of what the rows show now: the newest line of its kind.
    auto rowsLine = [&log]() {
        const QStringList messages = log.Messages();
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if (it->startsWith(QStringLiteral("Gui: My Sessions: ")))
                return *it;
        }
        return QString();
    };

    // A validated host account: the dock asks for the list, which is empty.
    ASSERT_GE(orv->ValidateAccount(QStringLiteral("ada@example.org"), QStringLiteral("pw"), nullptr, QString()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("getMeetings")), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 1, kWaitMs);
    EXPECT_EQ(dock.HelpPanel(), eHelpPanelCreateSession);
    EXPECT_EQ(dock.Panel()->Label()->text(), QStringLiteral("Please create your first Session."));
    EXPECT_EQ(dock.Panel()->Button()->text(), QStringLiteral("Add New Session"));
    EXPECT_EQ(host.crashChecks, 1);
    QTRY_COMPARE_WITH_TIMEOUT(rowsLine(), QStringLiteral("Gui: My Sessions: 0 listed"), kWaitMs);

    // The real editor with its defaults for a new session; the host types a name and allows
    // computer-phone access (the defaults alone offer no voice access and are refused).
    dock.SetEditorRunner([](CPlannedSession& session, bool isNew, QWidget* parent) {
        Session editor(&session, isNew, parent);
        editor.editSessionName->setText(QStringLiteral("Weekly <review>"));
        editor.chkPrefVoIP->setChecked(true);
        editor.accept();
        return editor.result() == QDialog::Accepted;
    });
    ASSERT_GE(dock.AddSession(nullptr), 0);
    EXPECT_EQ(dock.SessionCount(), 0) << "no row before the service has answered";
    EXPECT_EQ(dock.Model()->rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(dock.SessionCount(), 1, kWaitMs);
    EXPECT_EQ(MeetingParameters(fake, QStringLiteral("addMeeting")),
              QStringLiteral("&vtn=2&unmuteSelf=0&l=0&pr=0&pu=0&s=2&n=Weekly%20%3Creview%3E&vp=&vn=&vg=&vf=Mw1m"));
    EXPECT_EQ(dock.HelpPanel(), eHelpPanelNone);
    ASSERT_EQ(dock.Model()->rowCount(), 1);
    const QString code = dock.Model()->data(dock.Model()->index(0, 0)).toString();
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(dock.Model()->data(dock.Model()->index(0, 1)).toString(), QStringLiteral("Weekly <review>"));
    EXPECT_EQ(dock.Model()->data(dock.Model()->index(0, 2)).toString(), code);
    EXPECT_EQ(table.DefaultSessionNumber(), code);
    QTRY_COMPARE_WITH_TIMEOUT(rowsLine(), QStringLiteral("Gui: My Sessions: 1 listed: Weekly <review>"), kWaitMs);

    // A cancelled editor sends nothing.
    dock.SetEditorRunner([](CPlannedSession&, bool, QWidget*) { return false; });
    EXPECT_EQ(dock.AddSession(nullptr), E_FAIL);

    // The list as the service keeps it; then an edit renames the row once the service agreed.
    ASSERT_GE(orv->GetSessions(nullptr), 0);
    QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 3, kWaitMs);
    CPlannedSession listed;
    ASSERT_EQ(dock.GetSession(code, &listed), S_OK);
    EXPECT_TRUE(listed.ce);
    EXPECT_TRUE(listed.cd);
    EXPECT_EQ(listed.voiceOptions, QStringLiteral("Mw1m"));
    dock.SetEditorRunner([](CPlannedSession& session, bool isNew, QWidget* parent) {
        Session editor(&session, isNew, parent);
        editor.editSessionName->setText(QStringLiteral("Monthly"));
        editor.accept();
        return editor.result() == QDialog::Accepted;
    });
    EXPECT_GE(dock.EditSession(listed, nullptr), 0);
    QTRY_COMPARE_WITH_TIMEOUT(dock.Model()->data(dock.Model()->index(0, 1)).toString(), QStringLiteral("Monthly"),
                              kWaitMs);
    EXPECT_TRUE(MeetingParameters(fake, QStringLiteral("updateMeeting")).contains(QStringLiteral("&n=Monthly&")));
    QTRY_COMPARE_WITH_TIMEOUT(rowsLine(), QStringLiteral("Gui: My Sessions: 1 listed: Monthly"), kWaitMs);

    // Deleting asks first: "No" sends nothing, "Yes" removes the row once the service agrees,
    // and the last row gone brings back the first-session prompt.
    CPlannedSession record;
    ASSERT_EQ(dock.GetSession(code, &record), S_OK);
    PushDialogTestAnswer(QMessageBox::No);
    EXPECT_EQ(dock.RemoveSession(record), S_FALSE);
    PushDialogTestAnswer(QMessageBox::Yes);
    EXPECT_EQ(dock.RemoveSession(record), S_FALSE);
    EXPECT_EQ(dock.SessionCount(), 1) << "the row stays until the reply";
    QTRY_COMPARE_WITH_TIMEOUT(dock.SessionCount(), 0, kWaitMs);
    EXPECT_EQ(fake.count(QStringLiteral("removeMeeting")), 1);
    EXPECT_EQ(dock.Model()->rowCount(), 0);
    EXPECT_EQ(dock.HelpPanel(), eHelpPanelCreateSession);
    EXPECT_TRUE(dock.Panel()->Label()->isVisible());
    EXPECT_EQ(table.DefaultSessionNumber(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(rowsLine(), QStringLiteral("Gui: My Sessions: 0 listed"), kWaitMs);
}

TEST(X11SessionDock, FailedRepliesChangeNothingAndTheHeaderShowsOnlyWhileFloating)
{
    ApiEnvironment env;
    Orv orv;
    SessionListDockWidget dock;
    SessionTableView table;
    dock.SetTableView(&table);
    dock.setWidget(&table);
    dock.show();
    QSignalSpy updates(&dock, &SessionListDockWidget::SignalUpdateSessions);

    CPlannedSession a;
    a.name = QStringLiteral("Alpha");
    a.accessCode = QStringLiteral("111");
    CPlannedSession b = a;
    b.name = QStringLiteral("Beta");
    b.accessCode = QStringLiteral("222");
    dock.SlotOrvGetSessions(true, {a, b});
    EXPECT_EQ(updates.size(), 1);
    dock.SlotOrvAddSession(false, a);
    dock.SlotOrvRemoveSession(false, a);
    dock.SlotOrvUpdateSession(false, a);
    EXPECT_EQ(updates.size(), 1) << "failed replies emit nothing";
    EXPECT_EQ(dock.SessionCount(), 2);

    // Deleting one of several leaves the panel as it was.
    dock.SlotOrvRemoveSession(true, a);
    EXPECT_EQ(dock.SessionCount(), 1);
    EXPECT_EQ(dock.HelpPanel(), eHelpPanelNone);

    dock.SlotDockFloat(true);
    EXPECT_TRUE(table.IsHeaderShown());
    dock.SlotDockFloat(false);
    EXPECT_FALSE(table.IsHeaderShown());

    // A failed list of a validated account prompts for the first session, and the header stays
    // hidden while the prompt shows.
    sessionstest::SignIn(orv, true, false);
    QCoreApplication::processEvents();
    dock.SlotOrvGetSessions(false, {a});
    EXPECT_EQ(dock.SessionCount(), 0);
    EXPECT_EQ(dock.HelpPanel(), eHelpPanelCreateSession);
    dock.SlotDockFloat(true);
    EXPECT_FALSE(table.IsHeaderShown());

    // An empty access code is never edited.
    CPlannedSession blank;
    EXPECT_EQ(dock.EditSession(blank, nullptr), E_FAIL);
}
