// The participant list view: the "Participant Options" entries and their enabling, what each
// entry asks of the session client (checked on the calls that reach the sharing library), the
// quick microphone toggle in the icon strip, sorting, and, under X11, the menu opened by a real
// right click.

#include "chattestsupport.h"
#include "session/participantlistview.h"
#include "session/telarixclient.h"
#include "test_session_fakes.h"
#include "support/x11keys.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

using namespace telarix::test;
using sessiontest::FactoryOf;
using sessiontest::FakeTelarix;

namespace {

// NewCalls swaps these texts for OWN, A and B with a case-sensitive replace, so they have to be
// spelled exactly as the fake's call log prints ids: braced, with upper-case hex digits.
const QString kOwn = QStringLiteral("{0B000000-0000-0000-0000-0000000000BB}");
const QString kA = QStringLiteral("{CA000000-0000-0000-0000-000000000001}");
const QString kB = QStringLiteral("{CA000000-0000-0000-0000-000000000002}");

// A roster shown in a list view, a session client on a fake library, and a recording main window.
class ViewFixture
{
public:
    ViewFixture() : client(nullptr, nullptr, nullptr, FactoryOf(&fake))
    {
        // A store left open by an earlier test is closed before the temporary home is set up, and
        // it is opened again only afterwards. Swapping these steps would leave this test on the
        // earlier store.
        SettingsClose();
        home = std::make_unique<TempConfigHome>();
        SettingsInit();
        roster = std::make_unique<ParticipantListDockWidget>(nullptr);
        // As the main window wires them: the client grants rights only to whom the roster lists.
        access = std::make_unique<SessionRosterAccess>(roster.get());
        client.SetRoster(access.get());
        view = std::make_unique<ParticipantListView>();
        roster->AttachView(view.get());
        view->SetSessionClient(&client);
        view->SetHost(&host);
        // Disconnecting goes through this hook, so the fixture only notes the id it is given and
        // reports success.
        view->SetZap([this](const QString& guid, QObject*) {
            zapped << guid;
            return S_OK;
        });
        // Called directly, so the client knows its own id at once, with no event loop run. The
        // expected calls that name OWN depend on it.
        client.QEventConnected(kOwn, false);
    }
    ~ViewFixture()
    {
        // Teardown runs against the wiring. The view holds pointers to the client and the host and
        // is attached to the roster, so it goes first; the client then drops the roster access
        // before that is destroyed, and the access goes before the roster it was built on.
        view.reset();
        client.SetRoster(nullptr);
        access.reset();
        roster.reset();
        SettingsClose();
    }

    CParticipant* Enter(const QString& call, const QString& name, std::initializer_list<int> flags)
    {
        // The call text is passed as the client id too, so an A in an expected call can stand for
        // either id of that participant.
        roster->SlotParticipantEnter(call, call, eTerminalClient, name);
        CParticipant* p = nullptr;
        roster->FindByCall(call, &p);
        for (int flag : flags)
            roster->SetParticipantFlag(p, flag, true);
        return p;
    }

    // Entries as "text" with "*" when enabled, separators as "--".
    static QStringList Entries(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("--") : a->text() + (a->isEnabled() ? QStringLiteral("*") : QString()));
        return out;
    }

    // The library calls made since the last look, ids written as names.
    QStringList NewCalls()
    {
        QStringList out;
        const QStringList all = fake.calls();
        // The index of the first call not yet returned is kept in seen. With 5 calls at the last
        // look and 7 now, entries 5 and 6 are returned and seen becomes 7. Calling this and
        // ignoring the result therefore discards whatever the setup has caused.
        for (qsizetype i = seen; i < all.size(); ++i) {
            QString call = all.at(i);
            call.replace(kOwn, QStringLiteral("OWN")).replace(kA, QStringLiteral("A")).replace(kB, QStringLiteral("B"));
            out << call;
        }
        seen = all.size();
        return out;
    }

    std::unique_ptr<TempConfigHome> home;
    // Declared before the client, which is built on its address, so that it is constructed earlier
    // and destroyed later than the client.
    FakeTelarix fake;
    TelarixClient client;
    FakeChatHost host;
    std::unique_ptr<ParticipantListDockWidget> roster;
    std::unique_ptr<SessionRosterAccess> access;
    std::unique_ptr<ParticipantListView> view;
    QStringList zapped;
    qsizetype seen = 0;
};

using Facts = ParticipantListView::SessionFacts;

// Each full menu expected below ends with these four items, enabled whatever rights the case
// gives.
const QStringList kSort{"--", "Sort by Name*", "Sort by Role*", "Sort by Arrival*"};

} // namespace

// The facts are handed to BuildMenu ready made, so a combination of rights can be tested without
// bringing the client into that state.
TEST(ListViewMenu, EntriesAndEnabling)
{
    struct Case {
        const char* name;
        std::initializer_list<int> flags;
        bool own;
        Facts facts;
        QStringList entries;
    };
    // The fields are filled by position, so reordering the booleans of SessionFacts would still
    // compile but change what the cases mean. The sixth value is the account type the case names
    // speak of: with 2 the menu offers moderator rights and Disconnect, while the caller with 1
    // gets neither.
    const Facts moderator2{true, false, false, true, false, 2, kB, kOwn};
    // The second line of a menu follows eFlagInData: with it the text is KN4 Client, without it
    // Kestrane Client. Own rows end after Make Presenter. In the last case eFlagSupportMark turns
    // the start entry into the stop entry and also disables Make Presenter, which the first case
    // with the same facts has enabled.
    const Case cases[] = {
        {"a moderator on a data participant who is not on the voice bridge",
         {eFlagInData, eFlagCanPresent}, false, moderator2,
         QStringList{"'Ann'*", "(KN4 Client)*", "--", "Allow to Speak", "Grant Control*", "Make Presenter*",
                     "Start Remote Support*", "Grant Moderator Rights*", "--", "Disconnect*"} + kSort},
        {"own row without rights in a point-to-point session: the microphone entry still works",
         {eFlagInData, eFlagOnVoice}, true, Facts{false, false, false, true, true, 0, kB, kOwn},
         QStringList{"'Ann'*", "(KN4 Client)*", "--", "Allow to Speak", "Grant Control", "Make Presenter"} + kSort},
        {"own unmuted row without rights",
         {eFlagOnVoice}, true, Facts{false, false, false, false, true, 0, {}, kOwn},
         QStringList{"'Ann'*", "(Kestrane Client)*", "--", "Close Mic*", "Grant Control", "Make Presenter"} + kSort},
        {"a caller on the voice bridge only, account type not 2: no moderator entries",
         {eFlagOnVoice}, false, Facts{true, false, false, false, false, 1, {}, kOwn},
         QStringList{"'Ann'*", "(Kestrane Client)*", "--", "Open Mic*", "Grant Control", "Make Presenter",
                     "Start Remote Support"} + kSort},
        {"the presenter on the controller: revoke",
         {eFlagInData, eFlagController, eFlagModerator}, false, Facts{false, true, false, true, false, 2, kOwn, kOwn},
         QStringList{"'Ann'*", "(KN4 Client)*", "--", "Allow to Speak", "Revoke Control*", "Make Presenter",
                     "Start Remote Support", "Revoke Moderator Rights", "--", "Disconnect"} + kSort},
        {"remote support running: only its stop",
         {eFlagInData, eFlagCanPresent, eFlagSupportMark, eFlagHandRaised}, false, moderator2,
         QStringList{"'Ann'*", "(KN4 Client)*", "--", "Allow to Speak", "Grant Control*", "Make Presenter",
                     "Stop Remote Support*", "Grant Moderator Rights*", "--", "Disconnect*"} + kSort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps flags and roster rows from carrying over into the
        // next one.
        ViewFixture f;
        CParticipant* p = f.Enter(kA, QStringLiteral("Ann"), c.flags);
        ASSERT_NE(p, nullptr);
        // The mute flag is derived from the case name, so renaming a case can change its data. A
        // row on the voice bridge is muted unless its name contains "unmuted": the third case gets
        // false and shows Close Mic, the fourth gets true and shows Open Mic. Rows without
        // eFlagOnVoice keep the flag they entered with.
        if (!c.flags.size() || std::find(c.flags.begin(), c.flags.end(), int(eFlagOnVoice)) != c.flags.end())
            f.roster->SetParticipantFlag(p, eFlagMuted, std::string(c.name).find("unmuted") == std::string::npos);
        // The row was entered as kA, which is not the client's own id, so an own row has to be
        // marked by hand.
        p->local = c.own;
        // Built without a parent and without being opened: the test owns the menu, and no menu
        // event loop runs.
        std::unique_ptr<QMenu> menu(f.view->BuildMenu(p, c.facts, nullptr));
        EXPECT_EQ(menu->title(), QStringLiteral("Participant Options"));
        EXPECT_EQ(ViewFixture::Entries(menu.get()), c.entries);
    }
}

// Here the client is brought into a real state first, and the entry must then cause exactly the
// listed library calls. With the local user presenting, control is granted directly; with B
// presenting, a moderator's request goes to B as a command that names A.
TEST(ListViewMenu, EntriesReachTheLibrary)
{
    using E = ParticipantListView::Entry;
    struct Case {
        const char* name;
        QStringList setup;
        E entry;
        QStringList calls;
    } cases[] = {
        {"grant control as the presenter: one library call", {"presenter:OWN"}, E::GrantControl, {"GrantControl(A,1)"}},
        {"revoke control as the presenter", {"presenter:OWN"}, E::RevokeControl, {"GrantControl(A,0)"}},
        {"grant control by a moderator asks the presenter's client", {"moderator", "presenter:B"}, E::GrantControl,
         {"SendCommand(B,c:remotecontrol:A)"}},
        {"revoke control by a moderator", {"moderator", "presenter:B"}, E::RevokeControl,
         {"SendCommand(B,c:revokecontrol:A)"}},
        {"make presenter", {"moderator"}, E::MakePresenter, {"GrantPresentation(A,1)"}},
        {"start remote support", {"moderator"}, E::StartSupport,
         {"SendCommand(A,c:remotesupport:OWN)", "SetShareClipboard(1)", "GrantMedia(A,1414550867,1)",
          "GrantPresentation(A,1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        CParticipant* p = f.Enter(kA, QStringLiteral("Ann"), {eFlagInData, eFlagCanPresent});
        for (const QString& step : c.setup) {
            // Any step other than "moderator" grants the presentation, and only its ending is
            // looked at: "presenter:OWN" makes the local user the presenter, "presenter:B" makes
            // it kB.
            if (step == QLatin1String("moderator"))
                f.client.SlotOrvModeratorStatus(true, QString(), true);
            else
                f.client.QEventPresentationGranted(step.endsWith(QLatin1String("OWN")) ? kOwn : kB, true);
        }
        // Discards the calls caused by the setup steps, so that the comparison below sees only
        // those of the entry.
        f.NewCalls();
        // Read back from the client rather than written by hand, so a setup step that failed to
        // register would show up as a wrong call.
        const Facts facts = f.view->ReadSessionFacts();
        f.view->RunEntry(c.entry, p, facts, GuidText(p->callGuid), GuidText(p->clientGuid));
        QStringList calls = f.NewCalls();
        // Showing or hiding the presentation is not what these cases are about. The rest is
        // compared as a whole list, so one extra call or a changed order still fails.
        calls.removeIf([](const QString& call) { return call.startsWith(QLatin1String("ShowPresentation")); });
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(ListViewMenu, DisconnectZapsByCallOrChannel)
{
    ViewFixture f;
    CParticipant* p = f.Enter(kA, QStringLiteral("Ann"), {eFlagInData});
    // A caller known only from the voice bridge has a channel but no call id, which the assertion
    // on callGuid below confirms before the test relies on it.
    CVoiceParticipant caller;
    caller.callerName = QStringLiteral("Caller");
    caller.channel = QStringLiteral("SIP/77-0001");
    CParticipant* voice = nullptr;
    f.roster->AddVoiceParticipant(false, caller, &voice);
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(voice->callGuid.isNull());
    const Facts facts = f.view->ReadSessionFacts();
    f.view->RunEntry(ParticipantListView::Entry::Disconnect, p, facts, kA, QString());
    // With no id text to pass on, the entry has to fall back to the participant's channel, so the
    // hook receives SIP/77-0001.
    f.view->RunEntry(ParticipantListView::Entry::Disconnect, voice, facts, QString(), QString());
    EXPECT_EQ(f.zapped, (QStringList{kA, "SIP/77-0001"}));
}

TEST(ListView, SortingTogglesAndInfoText)
{
    ViewFixture f;
    EXPECT_EQ(f.view->SortColumn(), 1);
    // Choosing the column that is already sorted by turns the order round: the first call gives
    // descending, the second ascending again. Column 4 is a different one, so choosing it moves
    // the sorting there and leaves it ascending.
    f.view->SelectSortColumn(1);
    EXPECT_EQ(f.view->SortOrder(), Qt::DescendingOrder);
    f.view->SelectSortColumn(1);
    EXPECT_EQ(f.view->SortOrder(), Qt::AscendingOrder);
    f.view->SelectSortColumn(4);
    EXPECT_EQ(f.view->SortColumn(), 4);
    EXPECT_EQ(f.view->SortOrder(), Qt::AscendingOrder);

    CParticipant* p = f.Enter(kA, QStringLiteral("Ann"), {eFlagInData, eFlagOnVoice, eFlagHost});
    p->local = true;
    p->callerId = QStringLiteral("555");
    p->clientInfo1 = QStringLiteral("v1");
    // Sections 0 to 3 are the first four lines of the text. The fourth is empty, which is why the
    // expected value ends with a line break. The lines between these and the closing client info
    // are not checked.
    EXPECT_EQ(ParticipantListView::InfoText(p).section(QLatin1Char('\n'), 0, 3),
              QStringLiteral("'Ann' (me)\nCaller-Id: 555\n= KN4 Client =\n"));
    EXPECT_TRUE(ParticipantListView::InfoText(p).endsWith(QStringLiteral("\nv1\n")));
}

TEST(ListView, IconStripTogglesTheMicrophone)
{
    struct Case {
        const char* name;
        bool moderator;
        bool own;
        std::initializer_list<int> flags;
        bool muted;
        // The values the host must be asked for, true to mute and false to unmute. An empty list
        // means that the host must not be asked at all.
        QList<bool> mutes;
    } cases[] = {
        {"moderator unmutes a muted caller", true, false, {eFlagOnVoice}, true, {false}},
        {"moderator mutes an open microphone", true, false, {eFlagOnVoice}, false, {true}},
        {"an accepted hand is muted again", true, false, {eFlagOnVoice, eFlagHandAccepted}, false, {true}},
        {"a raised hand is heard", true, false, {eFlagOnVoice, eFlagHandRaised}, true, {false}},
        {"nobody's microphone for a guest", false, false, {eFlagOnVoice}, true, {}},
        {"a guest toggles the own microphone", false, true, {eFlagOnVoice}, true, {false}},
        {"not on the voice bridge: nothing", true, false, {eFlagInData}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        if (c.moderator)
            f.client.SlotOrvModeratorStatus(true, QString(), true);
        CParticipant* p = f.Enter(kA, QStringLiteral("Ann"), c.flags);
        f.roster->SetParticipantFlag(p, eFlagMuted, c.muted);
        p->local = c.own;
        // The view needs a size and has to be shown before visualRect gives a usable row position.
        f.view->resize(300, 200);
        f.view->show();
        const QRect row = f.view->visualRect(f.view->model()->index(0, 1));
        QSignalSpy shown(f.view.get(), &ParticipantListView::SignalShowMenu);
        // Five pixels from the left edge hits the icon strip; the row's rectangle supplies only
        // the height. A click there toggles the microphone instead of opening the menu, as the
        // last check of the loop confirms.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(5, row.center().y()));
        // The release asks for the menu through a queued signal; delivering it runs the toggle.
        EXPECT_EQ(shown.count(), 1);
        // Delivers only the queued calls addressed to the view, so the toggle has run when the
        // host's list is read, without a full event loop.
        QCoreApplication::sendPostedEvents(f.view.get(), QEvent::MetaCall);
        QList<bool> mutes;
        for (const auto& m : f.host.mutes) {
            EXPECT_EQ(m.first, p);
            mutes << m.second;
        }
        EXPECT_EQ(mutes, c.mutes);
        EXPECT_EQ(f.view->OpenMenu(), nullptr);
    }
}

namespace {

// The view shown on the X server with the local user as moderator and presenter, so that the
// control entries of the menu are enabled.
void ShowAsModeratorAndPresenter(ViewFixture& f)
{
    f.client.SlotOrvModeratorStatus(true, QString(), true);
    f.client.QEventPresentationGranted(kOwn, true);
    f.view->resize(300, 200);
    f.view->show();
    // Clicks and keys need a window that is really on the screen. A failed assertion leaves only
    // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get(), 30000));
    f.NewCalls();
}

// The menu runs its own event loop: from inside it, once the menu shows, this keeps its title
// and entries and clicks the first entry whose text is one of `choices`.
class MenuChooser
{
public:
    MenuChooser(ParticipantListView* view, const QStringList& choices)
    {
        // The timer keeps firing inside the menu's own event loop, where the test's code is held
        // up until the menu closes. The lambda keeps the bare view pointer, so a chooser must not
        // outlive its view.
        QObject::connect(&m_poll, &QTimer::timeout, [this, view, choices] {
            QMenu* menu = view->OpenMenu();
            if (chosen || !menu || !menu->isVisible())
                return;
            // Set before the click, so that a further tick while the click is being handled does
            // not choose a second time. A test that opens several menus has to set it back to
            // false before each one.
            chosen = true;
            title = menu->title();
            entries = ViewFixture::Entries(menu);
            for (QAction* a : menu->actions()) {
                // The whole text is compared, without the star that Entries adds. If nothing
                // matches, nothing is clicked and the menu stays open, so the waiting test runs
                // into its timeout.
                if (choices.contains(a->text())) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    break;
                }
            }
        });
        m_poll.start(20);
    }

    bool chosen = false;
    QString title;
    QStringList entries;

private:
    QTimer m_poll;
};

} // namespace

TEST(X11ListView, RightClickOpensTheMenuAndGrantControlCallsTheLibraryOnce)
{
    ViewFixture f;
    CParticipant* ann = f.Enter(kA, QStringLiteral("Ann"), {eFlagInData, eFlagCanPresent});
    ASSERT_NE(ann, nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowAsModeratorAndPresenter(f));

    MenuChooser chooser(f.view.get(), {QStringLiteral("Grant Control")});
    const QRect row = f.view->visualRect(f.view->model()->index(0, 1));
    QTest::mouseClick(f.view->viewport(), Qt::RightButton, {}, row.center());
    // Both conditions are needed: chosen becomes true before the click is made, and only the
    // closed menu shows that the chooser is through with it.
    QTRY_VERIFY_WITH_TIMEOUT(chooser.chosen && f.view->OpenMenu() == nullptr, 60000);
    EXPECT_EQ(chooser.title, QStringLiteral("Participant Options"));
    EXPECT_EQ(chooser.entries, QStringList({"'Ann'*", "(KN4 Client)*", "--", "Allow to Speak", "Grant Control*",
                                            "Make Presenter*", "Start Remote Support*"})
                                   + kSort);
    // The local user is the presenter, so the library is called directly. Comparing the whole list
    // also rules out a second grant.
    EXPECT_EQ(f.NewCalls(), QStringList{"GrantControl(A,1)"});
}

// A participant may give a name of any length and with any characters: in the menu it is
// elided, so the menu is not as wide as the screen, and an ampersand in it is shown as typed,
// never taken for the entry's shortcut key.
TEST(ListViewMenu, APeersLongNameIsElidedAndItsAmpersandIsNoShortcut)
{
    ViewFixture f;
    // 23 characters and 200 more, far too long for a menu, with the ampersand near the start so
    // that eliding the end does not remove it.
    const QString name = QStringLiteral("Research & Development ") + QStringLiteral("x").repeated(200);
    CParticipant* p = f.Enter(kA, name, {eFlagInData});
    ASSERT_NE(p, nullptr);
    std::unique_ptr<QMenu> menu(f.view->BuildMenu(p, Facts{}, nullptr));
    const QString entry = menu->actions().at(0)->text();
    // The ellipsis stands before the closing quote, so only the name is shortened and the quotes
    // around it stay complete.
    EXPECT_TRUE(entry.endsWith(QString(QChar(0x2026)) + QLatin1Char('\''))) << entry.toStdString();
    // QKeySequence reads a single ampersand as a shortcut mark and a doubled one as a literal
    // character, so an empty result shows that the name's ampersand was escaped.
    EXPECT_TRUE(QKeySequence::mnemonic(entry).isEmpty()) << entry.toStdString();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_LT(menu->sizeHint().width(), screen / 2) << menu->sizeHint().width();
}

// The menu opened only on a click. The Menu key, Shift+F10 and Return, pressed on the real X
// server, open it for the current row, as a list's context menu opens; its entries act on that
// row's participant.
TEST(X11ListView, TheMenuKeyShiftF10AndReturnOpenTheMenuOfTheCurrentRow)
{
    if (!HaveXdotool())
        GTEST_SKIP() << "needs xdotool";
    ViewFixture f;
    ASSERT_NE(f.Enter(kA, QStringLiteral("Ann"), {eFlagInData, eFlagCanPresent}), nullptr);
    ASSERT_NE(f.Enter(kB, QStringLiteral("Bob"), {eFlagInData, eFlagCanPresent}), nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowAsModeratorAndPresenter(f));
    f.view->setFocus();

    // Both texts are accepted, because which of the two a row shows depends on whether its
    // participant holds control at that moment.
    MenuChooser chooser(f.view.get(), {QStringLiteral("Grant Control"), QStringLiteral("Revoke Control")});
    const struct
    {
        const char* key;
        int row;
        const char* name;
        const char* call;
    } cases[] = {
        {"Menu", 1, "'Bob'", "B"},
        {"shift+F10", 0, "'Ann'", "A"},
        {"Return", 1, "'Bob'", "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        chooser.chosen = false;
        f.view->setCurrentIndex(f.view->model()->index(c.row, 1));
        ASSERT_TRUE(PressKeysIn(f.view.get(), QString::fromLatin1(c.key)));
        QTRY_VERIFY_WITH_TIMEOUT(chooser.chosen && f.view->OpenMenu() == nullptr, 60000);
        ASSERT_FALSE(chooser.entries.isEmpty());
        EXPECT_EQ(chooser.entries.at(0), QString::fromLatin1(c.name) + QLatin1Char('*'));
        // Control moves to the row's participant (from whoever held it).
        const QStringList calls = f.NewCalls();
        const QString granted = QStringLiteral("GrantControl(%1,1)").arg(QLatin1String(c.call));
        // The filter keeps the calls that end in ",1)" and so ignores a withdrawal such as
        // GrantControl(B,0) that may come with the grant to A. Exactly one grant must remain.
        EXPECT_EQ(calls.filter(QStringLiteral(",1)")), QStringList{granted}) << calls.join(QLatin1Char(' ')).toStdString();
    }
}
