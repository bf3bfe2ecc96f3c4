// Presentation, control and media rights: grant and revoke sequences against the presenter,
// the controller and the flags, with call ids written in either case; sending texts; presenting.

#include "api/api_testsupport.h"
#include "capture/portalcontrol.h"
#include "session/telarixclient.h"
#include "support/portalstandin.h"
#include "support/testsupport.h"
#include "test_session_fakes.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QSignalSpy>

using namespace sessiontest;

namespace {


// The ids are kept in lower case while the client is expected to hold and send them in upper case,
// so a missing conversion shows up as a mismatch. Each id contains hex letters; with digits alone
// the two forms would be equal.
const QString kOwn = QStringLiteral("{a1b2c3d4-0000-4000-8000-00000000abcd}");
const QString kA = QStringLiteral("{aaaaaaaa-1111-4111-8111-111111111111}");
const QString kB = QStringLiteral("{bbbbbbbb-2222-4222-8222-222222222222}");
// Not in the roster: someone who left, or an id nobody announced.
const QString kGone = QStringLiteral("{c0c0c0c0-3333-4333-8333-333333333333}");

// "own", "a", "b" are the ids in lower case, "OWN", "A", "B" in upper case.
QString Id(const QString& name)
{
    // The name is matched without regard to case, and a name that matches none of the first three
    // falls through to kB. A misspelt name in a row therefore acts on B instead of failing.
    const QString lower = name.compare(QLatin1String("own"), Qt::CaseInsensitive) == 0    ? kOwn
                          : name.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0    ? kA
                          : name.compare(QLatin1String("gone"), Qt::CaseInsensitive) == 0 ? kGone
                                                                                          : kB;
    // The case of the name picks the case of the id: "own" gives {a1b2c3d4-...} and "OWN" gives
    // {A1B2C3D4-...}.
    return name == name.toUpper() ? lower.toUpper() : lower;
}

// Turns an id from the client back into its short name for the state strings. Only the upper-case
// form is recognised, so an id the client kept in lower case comes out as "?" followed by the id
// and fails the comparison.
QString Short(const QString& text)
{
    // No holder is written as "-", which keeps it apart from an id that is present but unknown.
    if (text.isEmpty())
        return QStringLiteral("-");
    for (const QString& name : {QStringLiteral("OWN"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("GONE")})
        if (text == Id(name))
            return name;
    return QStringLiteral("?") + text;
}

// Runs one step "<op>:<id>:<0|1>" against the client.
void RunStep(TelarixClient& client, const QString& step)
{
    // A step needs all three parts, as they are read by index without a check. "grantP:own:0"
    // becomes the operation grantP, the lower-case own id and false. The grant and media
    // operations enter through the client's own methods, the event operations through the handlers
    // for what the library reports.
    const QStringList parts = step.split(QLatin1Char(':'));
    const QString op = parts.at(0);
    const QString call = Id(parts.at(1));
    // Any third part other than "1" counts as false.
    const bool value = parts.at(2) == QLatin1String("1");
    if (op == QLatin1String("grantP"))
        client.SlotGrantPresentation(call, value);
    else if (op == QLatin1String("eventP"))
        client.QEventPresentationGranted(call, value);
    else if (op == QLatin1String("grantC"))
        client.GrantControl(call, value);
    else if (op == QLatin1String("eventC"))
        client.QEventControlGranted(call, value);
    else if (op == QLatin1String("media"))
        client.GrantMedia(call, 0x54505553, value);
    else
        ADD_FAILURE() << "unknown step " << step.toStdString();
}

// Puts the six presenter and controller getters into one string, so a row can state the whole
// outcome at once. C and anyC are separate facts: after "grantC:B:1" alone the result is C=B with
// anyC=0, and anyC turns 1 when the library reports control with an event.
QString State(const TelarixClient& c)
{
    return QStringLiteral("P=%1 C=%2 hasP=%3 meP=%4 anyC=%5 meC=%6")
        .arg(Short(c.presenterCall()), Short(c.controllerCall()))
        .arg(c.hasPresenter())
        .arg(c.iAmPresenter())
        .arg(c.someoneHasControl())
        .arg(c.iHaveControl());
}

// Lists the recorded library calls that concern rights, with ids shortened, in the order the rows
// expect. Calls of other kinds are filtered out, so they need not appear in a row.
QStringList Calls(const FakeTelarix& fake)
{
    QStringList out;
    for (QString call : fake.callsOf({QStringLiteral("GrantPresentation"), QStringLiteral("GrantControl"),
                                      QStringLiteral("GrantMedia"), QStringLiteral("RequestMedia"),
                                      QStringLiteral("RequestPresentation"), QStringLiteral("StopPresentation"),
                                      QStringLiteral("ShowPresentation")})) {
        // Just the upper-case ids are replaced. An id sent in lower case stays in full and makes
        // the comparison with the row fail.
        for (const QString& name : {QStringLiteral("OWN"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("GONE")})
            call.replace(Id(name), name);
        out << call;
    }
    return out;
}

// A row brings the client into a starting state with setup, then runs the one step under test. The
// expected calls cover that step alone, while the expected state is the sum of setup and step.
struct RightsRow
{
    const char* name;
    QStringList setup;
    QString step;
    QStringList calls;
    QString state;
};

TEST(SessionRights, GrantAndRevokeSequences)
{
    // In the expected calls the media number appears in decimal: 0x54505553 is 1414550867. A
    // revoke need not name the holder: "grantC:a:0" clears the controller although B holds
    // control, and "eventP:b:0" clears the presenter although it was A. For the own call, a
    // presentation grant sends the request but leaves P=- until the library's event arrives.
    const QList<RightsRow> rows = {
        {"stop presenting on the own row, id in lower case",
         {"eventP:OWN:1"},
         "grantP:own:0",
         {"StopPresentation()", "GrantPresentation(OWN,0)"},
         "P=OWN C=- hasP=1 meP=1 anyC=0 meC=0"},
        {"make the own row presenter, id in lower case: only the library's event changes the state",
         {},
         "grantP:own:1",
         {"GrantPresentation(OWN,1)"},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
        {"give back a right the own call does not hold yet: the request is withdrawn",
         {},
         "grantP:OWN:0",
         {"StopPresentation()", "RequestPresentation(0)", "StopPresentation()", "GrantPresentation(OWN,0)"},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
        {"make another participant presenter: applied at once",
         {},
         "grantP:a:1",
         {"GrantPresentation(A,1)"},
         "P=A C=- hasP=1 meP=0 anyC=0 meC=0"},
        {"presenter revoked for another call: the latest event wins",
         {"eventP:A:1"},
         "eventP:b:0",
         {"ShowPresentation(0)"},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
        {"own call granted by the library, id in lower case",
         {},
         "eventP:own:1",
         {"ShowPresentation(0)"},
         "P=OWN C=- hasP=1 meP=1 anyC=0 meC=0"},
        {"control to B while A holds it: A is revoked first",
         {"eventC:A:1", "grantC:A:1"},
         "grantC:B:1",
         {"GrantControl(A,0)", "GrantControl(B,1)"},
         "P=- C=B hasP=0 meP=0 anyC=1 meC=0"},
        {"control granted again to its holder written in lower case: no revocation",
         {"grantC:B:1"},
         "grantC:b:1",
         {"GrantControl(B,1)"},
         "P=- C=B hasP=0 meP=0 anyC=0 meC=0"},
        {"control revoked for any call clears the controller",
         {"grantC:B:1"},
         "grantC:a:0",
         {"GrantControl(A,0)"},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
        {"the library grants control to the own call, id in lower case",
         {},
         "eventC:own:1",
         {},
         "P=- C=OWN hasP=0 meP=0 anyC=1 meC=1"},
        {"support right of the own call revoked, id in lower case",
         {},
         "media:own:0",
         {"GrantMedia(OWN,1414550867,0)", "RequestMedia(1414550867,0)"},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
        {"support right granted to another call",
         {},
         "media:a:1",
         {"GrantMedia(A,1414550867,1)"},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
        // No right goes to a call the roster does not list, and none is taken to be held by it.
        {"presentation for a call not in the roster", {"eventP:A:1"}, "grantP:GONE:1", {},
         "P=A C=- hasP=1 meP=0 anyC=0 meC=0"},
        {"control for a call not in the roster", {"grantC:B:1"}, "grantC:GONE:1", {},
         "P=- C=B hasP=0 meP=0 anyC=0 meC=0"},
        {"a media right for a call not in the roster", {}, "media:GONE:1", {}, "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
        {"a revoke for a call not in the roster still goes out", {}, "media:GONE:0", {"GrantMedia(GONE,1414550867,0)"},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0"},
    };

    apitest::ApiEnvironment env;
    for (const RightsRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Fake, roster and client are made anew for each row, so no right carries over. The client
        // is declared after the two objects it is given pointers to, and is therefore destroyed
        // before them.
        FakeTelarix fake;
        FakeRoster roster;
        // OWN, A and B are listed but GONE is not, which is what the rows about a call outside the
        // roster depend on.
        roster.Add(Id(QStringLiteral("OWN")), QString(), QStringLiteral("me"), true);
        roster.Add(Id(QStringLiteral("A")), QString(), QStringLiteral("Ann"));
        roster.Add(Id(QStringLiteral("B")), QString(), QStringLiteral("Bea"));
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        client.SetRoster(&roster);
        client.QEventConnected(kOwn, false);
        // The id was handed over in lower case and must be held in upper case. The later
        // comparisons rely on that, so a failure here ends the test.
        ASSERT_EQ(client.ownCallGuid(), kOwn.toUpper());
        for (const QString& step : row.setup)
            RunStep(client, step);
        // Drops what connecting and the setup steps recorded. Otherwise the revocation of A, for
        // example, could not be told from calls made earlier.
        fake.clear();
        // Attached after the setup, so the count below covers the signals of the tested step
        // alone.
        QSignalSpy media(&client, &TelarixClient::SignalMediaGranted);
        RunStep(client, row.step);
        EXPECT_EQ(Calls(fake), row.calls);
        EXPECT_EQ(State(client), row.state);
        // Revoking the own media right must also be announced by exactly one signal, with the id
        // in upper case although the step wrote it in lower case.
        if (row.step == QLatin1String("media:own:0")) {
            ASSERT_EQ(media.size(), 1);
            EXPECT_EQ(media.at(0), (QVariantList{kOwn.toUpper(), QVariant::fromValue(zbuint32(0x54505553)), false}));
        }
        // The roster's presenter flag follows the presentation grants.
        if (row.step == QLatin1String("eventP:own:1"))
            EXPECT_TRUE(roster.own->flags[3]);
    }
}

// Sends chats, commands and status texts and compares the return values, then the full list of
// what reached the library. Chat before the connection, a repeated status to everyone and an empty
// status must leave no entry in that list.
TEST(SessionRights, TextsSentIntoTheSession)
{
    apitest::ApiEnvironment env;
    FakeTelarix fake;
    TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
    // Chat waits for the call; commands and status go whenever the library exists.
    EXPECT_EQ(client.SlotSendChat(QString(), QStringLiteral("hi")), E_FAIL);
    client.QEventConnected(kOwn, false);
    EXPECT_EQ(client.SlotSendChat(QString(), QStringLiteral("hi")), S_OK);
    EXPECT_EQ(client.SlotSendChat(kA, QStringLiteral("psst")), S_OK);
    client.SendClientCommand(kA, QStringLiteral("k"), QStringLiteral("v"));
    // A null value still sends the command, with nothing after the last colon: "c:k:".
    client.SendClientCommand(kA, QStringLiteral("k"), QString());
    client.SendClientCommandInt(QString(), QStringLiteral("k"), -5);
    EXPECT_EQ(client.SendStatus(QString(), QStringLiteral("0101")), S_OK);
    // The same status to everyone a second time is reported as S_FALSE and not sent again.
    EXPECT_EQ(client.SendStatus(QString(), QStringLiteral("0101")), S_FALSE);
    EXPECT_EQ(client.SendStatus(kB, QStringLiteral("0101")), S_OK);
    // The repeat check does not extend to a status for a single call: both sends to B return S_OK,
    // and both appear in the list below.
    EXPECT_EQ(client.SendStatus(kB, QStringLiteral("0101")), S_OK);
    EXPECT_EQ(client.SendStatus(QString(), QString()), E_FAIL);
    // An empty recipient goes out as the null id, which stands for the whole session in these
    // calls. Upper case changes nothing in it, as it has no letters.
    const QString null = QUuid().toString().toUpper();
    const QString a = kA.toUpper();
    const QString b = kB.toUpper();
    // Eleven sends leave eight entries. Commands carry the prefix "c:" and status texts "s:", and
    // both travel through SendCommand.
    EXPECT_EQ(fake.callsOf({QStringLiteral("SendChat"), QStringLiteral("SendCommand")}),
              (QStringList{QStringLiteral("SendChat(%1,hi)").arg(null), QStringLiteral("SendChat(%1,psst)").arg(a),
                           QStringLiteral("SendCommand(%1,c:k:v)").arg(a), QStringLiteral("SendCommand(%1,c:k:)").arg(a),
                           QStringLiteral("SendCommand(%1,c:k:-5)").arg(null),
                           QStringLiteral("SendCommand(%1,s:0101)").arg(null),
                           QStringLiteral("SendCommand(%1,s:0101)").arg(b),
                           QStringLiteral("SendCommand(%1,s:0101)").arg(b)}));
}

// Opens the share dialog in different roles. Without the presentation right the client takes it or
// asks for it, returns S_FALSE and does not reach the chooser; with the right it starts presenting
// and opens the chooser.
TEST(SessionRights, ShareDialogByRole)
{
    apitest::ApiEnvironment env;
    struct Row
    {
        const char* name;
        bool moderator;
        bool presenter;
        // The answer the fake gives when the chooser is opened. It has no effect in the first two
        // rows, whose expected calls contain no ChooseShare.
        HRESULT chooser;
        HRESULT result;
        QStringList calls;
    };
    const Row rows[] = {
        {"moderator while nobody presents takes the right", true, false, S_OK, S_FALSE,
         {"GrantPresentation(OWN,1)"}},
        {"participant asks for the right", false, false, S_OK, S_FALSE, {"RequestPresentation(1)"}},
        {"presenter cancels the chooser: the right goes back", false, true, S_FALSE, E_FAIL,
         {"StartPresentation(0)", "ChooseShare()", "StopPresentation()", "GrantPresentation(OWN,0)"}},
        {"presenter chooses", false, true, S_OK, S_OK, {"StartPresentation(0)", "ChooseShare()"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTelarix fake;
        fake.chooseShareResult = row.chooser;
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        client.QEventConnected(kOwn, false);
        if (row.moderator)
            client.SlotOrvModeratorStatus(true, QString(), true);
        // The right comes through the library's event, because a grant to the own call does not by
        // itself make it the presenter.
        if (row.presenter)
            client.QEventPresentationGranted(kOwn, true);
        fake.clear();
        EXPECT_EQ(client.SlotShowShareDialog(), row.result);
        QStringList calls;
        // ShowPresentation is left out of this list, so the rows do not state it; it is checked
        // separately after the second start.
        for (QString call : fake.callsOf({QStringLiteral("GrantPresentation"), QStringLiteral("RequestPresentation"),
                                          QStringLiteral("StartPresentation"), QStringLiteral("ChooseShare"),
                                          QStringLiteral("StopPresentation")}))
            calls << call.replace(kOwn.toUpper(), QStringLiteral("OWN"));
        EXPECT_EQ(calls, row.calls);
        // A second start in the same call does not ask the library again whether it can present.
        fake.clear();
        client.SlotStartPresentation(true);
        EXPECT_TRUE(fake.callsOf({QStringLiteral("GetCanPresent")}).isEmpty());
        // Taking the first entry with value(0) yields an empty string when there is none, so a
        // missing call fails the comparison instead of reading past the end.
        EXPECT_EQ(fake.callsOf({QStringLiteral("ShowPresentation")}).value(0), QStringLiteral("ShowPresentation(0)"));
    }
}

} // namespace

namespace {

// On a Wayland desktop viewer input reaches the desktop only through the share's remote-desktop
// session: without one granted, another call is never given control (nothing reaches the library,
// nobody holds control) and the refusal handler learns whom; the own call still takes control
// back, and revoking still works. With one granted, control is given as on X11.
TEST(SessionRights, WaylandDesktopGivesControlToNobodyElse)
{
    struct Row
    {
        const char* name;
        bool wayland;
        // Decides whether a control target is published to the fake's portal before the client is
        // made.
        bool granted; // the share holds a remote-desktop session with keyboard and pointer
        QStringList setup;
        QString step;
        QStringList calls;
        QString state;
        QStringList refused;
    };
    // In the row where the own call takes control back, the setup event leaves anyC=1, A is
    // revoked before OWN is granted, and meC stays 0 because the library has not yet reported
    // control for the own call. In the revoking row C is cleared at once, while anyC keeps the
    // value from the library's last event.
    const QList<Row> rows = {
        {"x11: control to A", false, false, {}, "grantC:A:1", {"GrantControl(A,1)"}, "P=- C=A hasP=0 meP=0 anyC=0 meC=0", {}},
        {"wayland: control to A refused", true, false, {}, "grantC:A:1", {}, "P=- C=- hasP=0 meP=0 anyC=0 meC=0", {"A"}},
        {"wayland: an id in lower case refused too", true, false, {}, "grantC:b:1", {},
         "P=- C=- hasP=0 meP=0 anyC=0 meC=0", {"B"}},
        {"wayland: the own call takes control back", true, false, {"eventC:A:1"}, "grantC:own:1",
         {"GrantControl(A,0)", "GrantControl(OWN,1)"}, "P=- C=OWN hasP=0 meP=0 anyC=1 meC=0", {}},
        {"wayland: revoking", true, false, {"eventC:A:1"}, "grantC:A:0", {"GrantControl(A,0)"},
         "P=- C=- hasP=0 meP=0 anyC=1 meC=0", {}},
        {"wayland with remote desktop granted: control to A", true, true, {}, "grantC:A:1", {"GrantControl(A,1)"},
         "P=- C=A hasP=0 meP=0 anyC=0 meC=0", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both variables are set for the X11 row as well, so the desktop the tests happen to run
        // on does not decide the outcome. They must be in place before the client is used.
        telarix::test::ScopedEnv session("XDG_SESSION_TYPE", row.wayland ? "wayland" : "x11");
        telarix::test::ScopedEnv display("WAYLAND_DISPLAY", row.wayland ? "wayland-0" : nullptr);
        const QString portalSession = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/t");
        FakeTelarix fake;
        if (row.granted)
            fake.portal->PublishControl({QDBusConnection(QString()), portalSession, 42, QSize(800, 600)});
        FakeRoster roster;
        roster.Add(Id(QStringLiteral("OWN")), QString(), QStringLiteral("me"), true);
        roster.Add(Id(QStringLiteral("A")), QString(), QStringLiteral("Ann"));
        roster.Add(Id(QStringLiteral("B")), QString(), QStringLiteral("Bea"));
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        client.SetRoster(&roster);
        client.QEventConnected(kOwn, false);
        QStringList refused;
        // Records whom control was refused for and ignores the reason, which the KDE test below
        // tells apart.
        client.SetControlRefusedHandler(
            [&refused](const QString& call, TelarixClient::ControlRefusal) { refused << Short(call); });
        for (const QString& step : row.setup)
            RunStep(client, step);
        fake.clear();
        RunStep(client, row.step);
        // For a refused grant the list is empty: the client has to decide before it calls the
        // library, not send a grant and take it back.
        EXPECT_EQ(Calls(fake), row.calls);
        EXPECT_EQ(State(client), row.state);
        EXPECT_EQ(refused, row.refused);
    }
}

} // namespace

namespace {

// On a desktop that grants control with the screen unasked (KDE Plasma) the share holds no
// control: giving it to a viewer asks the desktop then, and input reaches the desktop once it
// granted it. A refusal takes the grant back, and the handler learns whom and why, so that both
// sides are told; stopping the share or revoking closes the desktop's session.
TEST(SessionRights, KdeDesktopIsAskedForControlAtTheGrant)
{
    if (!telarix::test::HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    const QString rd = QStringLiteral("org.freedesktop.portal.RemoteDesktop.");
    // Both answers of the desktop run through the same grant. The refused pass ends early, and the
    // granted one goes on through stopping, sharing again and revoking.
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "granted");
        telarix::test::ScopedEnv session("XDG_SESSION_TYPE", "wayland");
        telarix::test::ScopedEnv display("WAYLAND_DISPLAY", "wayland-0");
        telarix::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
        telarix::test::StandInPortal portal(
            refuse ? QStringList{QStringLiteral("--respond-at"), QStringLiteral("RemoteDesktop.Start=1")} : QStringList{});
        ASSERT_TRUE(portal.Ready());
        const QString share = QStringLiteral("/org/freedesktop/portal/desktop/session/test/share");
        FakeTelarix fake;
        // Publishes a stream and no control, unlike the granted row of the Wayland test. That is
        // the state in which a grant has to ask the desktop.
        fake.portal->PublishStream({portal.Bus(), share, 42, QSize(640, 480)});
        FakeRoster roster;
        roster.Add(Id(QStringLiteral("OWN")), QString(), QStringLiteral("me"), true);
        roster.Add(Id(QStringLiteral("A")), QString(), QStringLiteral("Ann"));
        TelarixClient client(nullptr, nullptr, nullptr, FactoryOf(&fake));
        client.SetRoster(&roster);
        client.QEventConnected(kOwn, false);
        QStringList refused;
        client.SetControlRefusedHandler([&refused](const QString& call, TelarixClient::ControlRefusal why) {
            refused << Short(call) + (why == TelarixClient::ControlRefusal::DesktopRefused ? ":desktop" : ":none");
        });
        fake.clear();
        RunStep(client, QStringLiteral("grantC:A:1"));
        // The grant reaches the library right away, before the desktop has answered. This is why a
        // later refusal has to be undone with a second call.
        EXPECT_EQ(Calls(fake), QStringList{QStringLiteral("GrantControl(A,1)")}) << "given, and the desktop asked";
        EXPECT_EQ(Short(client.controllerCall()), QStringLiteral("A"));
        // The request and its answer arrive through the event loop, which qWaitFor keeps running.
        // A plain check at this point would come too early.
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Methods().contains(rd + "Start"); }, 60000));
        if (refuse) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 60000));
            EXPECT_EQ(refused, QStringList{QStringLiteral("A:desktop")});
            // The list was not cleared after the grant, so it shows the order: first the grant to
            // A, then its withdrawal once the desktop refused.
            EXPECT_EQ(Calls(fake), (QStringList{QStringLiteral("GrantControl(A,1)"), QStringLiteral("GrantControl(A,0)")}));
            EXPECT_EQ(Short(client.controllerCall()), QStringLiteral("-"));
            EXPECT_FALSE(fake.portal->Control());
            continue;
        }
        // The control target appears when the desktop has granted the request, not when Start was
        // called.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.portal->Control().has_value(); }, 60000));
        const ZB::PortalControlTarget target = *fake.portal->Control();
        EXPECT_EQ(target.session, share);
        ASSERT_TRUE(target.control);
        // The target names the share as its session but holds a control session with a handle of
        // its own. That is why control can end while the share goes on.
        EXPECT_NE(target.control->handle, share);
        EXPECT_TRUE(refused.isEmpty());
        // The presenter stops sharing: the desktop's session closes with the share while the grant
        // stands, as on X11, and the next share asks the desktop again.
        const auto closes = [&] { return portal.Methods().count(QStringLiteral("Session.Close")); };
        const auto starts = [&] { return portal.Methods().count(rd + "Start"); };
        ASSERT_EQ(closes(), 0);
        fake.portal->Withdraw(share);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closes() == 1; }, 60000)) << "the control session stayed open";
        // Stopping the share ends the control session but not the grant. The controller that stays
        // here is what makes the next share ask again without a new step.
        EXPECT_EQ(Short(client.controllerCall()), QStringLiteral("A"));
        EXPECT_EQ(starts(), 1);
        // A different session path lets the wait below tell the new share's control from anything
        // left of the old one.
        const QString next = share + QStringLiteral("2");
        fake.portal->PublishStream({portal.Bus(), next, 43, QSize(640, 480)});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The target is fetched once into a local, so the three conditions are tested on
                // the same value. It must belong to the new share and hold control, as a target
                // without control would not be enough.
                const std::optional<ZB::PortalControlTarget> again = fake.portal->Control();
                return again && again->session == next && again->control;
            },
            60000))
            << "the next share was not given control again";
        EXPECT_EQ(starts(), 2);
        EXPECT_TRUE(refused.isEmpty());
        // Nothing was cleared since the grant, so the single entry shows that asking the desktop
        // for the second share sent no further grant to the library.
        EXPECT_EQ(Calls(fake), QStringList{QStringLiteral("GrantControl(A,1)")}) << "nothing new on the wire";
        // The library telling of another call's control ending leaves this grant's session alone.
        RunStep(client, QStringLiteral("eventC:own:0"));
        // The event named the own call while A holds the grant, so the control session of A must
        // still be there.
        EXPECT_TRUE(fake.portal->Control());
        // Revoked: the desktop's session is closed and the share holds no control again.
        RunStep(client, QStringLiteral("grantC:A:0"));
        // Checked without waiting, since the control target has to be gone as soon as the revoke
        // returns. The closing of the desktop's session is waited for further down, as it reaches
        // the portal over the bus.
        EXPECT_FALSE(fake.portal->Control());
        // Revoking control must leave the picture alone: the stream of the second share is still
        // published.
        EXPECT_TRUE(fake.portal->Stream());
        // The second close belongs to the control session of the second share; the first came from
        // withdrawing the first share.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closes() == 2; }, 60000));
    }
}

} // namespace
