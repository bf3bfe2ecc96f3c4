#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

using telarix::test::LogCapture;

namespace {

// Clears what earlier tests left in the process-wide list (their entries' widgets are gone)
// and installs a fresh main window for the duration of a test.
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_main = std::make_unique<QWidget>();
        SetMainWindowWidget(m_main.get());
        TopDialogParent(); // the main window's entry, added once per run
        m_baseCount = OpenDialogCount();
    }
    void TearDown() override { SetMainWindowWidget(nullptr); }

    // Acts on the modal box once it runs; a second timer closes every box after 5 s so a
    // broken test cannot hang. Both timers end with the test.
    void WhenBoxRuns(std::function<void(QMessageBox*)> action)
    {
        QTimer::singleShot(0, &m_timers, [action] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            action(box);
        });
        QTimer::singleShot(5000, &m_timers, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w))
                    box->reject();
        });
    }

    std::unique_ptr<QWidget> m_main;
    int m_baseCount = 0;
    QObject m_timers;
};

// Runs boxes for real (test mode off) for the lifetime of the object.
class RealBoxes
{
public:
    RealBoxes() { qunsetenv("TELARIX_DIALOG_TEST"); }
    ~RealBoxes() { qputenv("TELARIX_DIALOG_TEST", "1"); }
};

TEST_F(DialogsTest, BoxesLogTheirTextAtTheirLevelAndAnswerTheDefaultInTestMode)
{
    ASSERT_TRUE(IsDialogTestMode());
    {
        LogCapture capture(LogMinimum);
        ShowErrorDialog(QStringLiteral("Disk full"));
        EXPECT_EQ(ShowConfirmDialog(QStringLiteral("Quit now?")), QMessageBox::Yes);
        ShowInfoMessage(QStringLiteral("Saved"));
        const QStringList messages = capture.Messages();
        EXPECT_TRUE(messages.contains(QStringLiteral("Gui: Error Dialog: Disk full")));
        EXPECT_TRUE(messages.contains(QStringLiteral("Gui: Test Dialog: Disk full -> Ok")));
        // Confirm and info lines are written at level 3 only.
        EXPECT_FALSE(messages.contains(QStringLiteral("Gui: Confirm Dialog: Quit now?")));
        EXPECT_FALSE(messages.contains(QStringLiteral("Gui: Info Dialog: Saved")));
    }
    {
        LogCapture capture(LogAll);
        ShowConfirmDialog(QStringLiteral("Quit now?"));
        ShowInfoDialog(QStringLiteral("Title"), QStringLiteral("Saved"));
        EXPECT_TRUE(capture.Has(QStringLiteral("Gui: Confirm Dialog: Quit now?")));
        EXPECT_TRUE(capture.Has(QStringLiteral("Gui: Info Dialog: Saved")));
    }
    // Every box was disposed of.
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
}

TEST_F(DialogsTest, DefaultAnswersAndQueuedAnswers)
{
    struct Case
    {
        QMessageBox::StandardButtons buttons;
        int expected;
    };
    const Case cases[] = {
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
        {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
        {QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save},
        {QMessageBox::No | QMessageBox::Cancel, QMessageBox::No},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowConfirmDialog(QStringLiteral("q"), nullptr, true, c.buttons), c.expected);

    EXPECT_TRUE(AskYesNo(QStringLiteral("Proceed?"), EnterAnswers::Yes));
    PushDialogTestAnswer(QMessageBox::No);
    EXPECT_FALSE(AskYesNo(QStringLiteral("Proceed?"), EnterAnswers::Yes));
    EXPECT_TRUE(AskYesNo(QStringLiteral("Proceed?"), EnterAnswers::Yes));
    // A question that takes something away answers No by default; a queued Yes still says yes.
    EXPECT_FALSE(AskYesNo(QStringLiteral("Delete?"), EnterAnswers::No));
    PushDialogTestAnswer(QMessageBox::Yes);
    EXPECT_TRUE(AskYesNo(QStringLiteral("Delete?"), EnterAnswers::No));
    // The default and escape buttons a caller names are the test mode's default too.
    EXPECT_EQ(ShowConfirmDialog(QStringLiteral("q"), nullptr, true, QMessageBox::Save | QMessageBox::Cancel,
                                QMessageBox::Cancel, QMessageBox::Cancel),
              QMessageBox::Cancel);
    // A question from the network is one of those.
    QList<int> answers;
    OpenNetworkBox(QStringLiteral("ask"), QMessageBox::Question, QStringLiteral("Grant control?"), nullptr,
                   QMessageBox::Yes | QMessageBox::No, [&](int a) { answers.append(a); });
    EXPECT_EQ(answers, QList<int>({QMessageBox::No}));
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
}

// A program under test is told answers by the beginning of a box's text, in the log's shape.
TEST_F(DialogsTest, AnswersToldThroughTheEnvironmentAnswerBoxesByTheirText)
{
    telarix::test::ScopedEnv told("TELARIX_DIALOG_ANSWERS",
                                  "DELETE 1 Selected -> Yes\nReplace -> Cancel\nunknown -> Sometimes");
    LogCapture capture(LogMinimum);
    EXPECT_TRUE(AskYesNo(QStringLiteral("DELETE 1 Selected File(s)?"), EnterAnswers::No));
    EXPECT_TRUE(AskYesNo(QStringLiteral("DELETE 1 Selected File(s)?"), EnterAnswers::No)) << "every such box";
    EXPECT_FALSE(AskYesNo(QStringLiteral("DELETE 2 Selected File(s)?"), EnterAnswers::No));
    EXPECT_EQ(ShowConfirmDialog(QStringLiteral("Replace it?"), nullptr, true, QMessageBox::Save | QMessageBox::Cancel),
              QMessageBox::Cancel);
    EXPECT_FALSE(AskYesNo(QStringLiteral("unknown"), EnterAnswers::No)) << "a name no button has: the default";
    QList<int> answers;
    OpenNetworkBox(QStringLiteral("ask"), QMessageBox::Question, QStringLiteral("DELETE 1 Selected?"), nullptr,
                   QMessageBox::Yes | QMessageBox::No, [&](int a) { answers.append(a); });
    EXPECT_EQ(answers, QList<int>({QMessageBox::Yes}));
    EXPECT_TRUE(capture.Has(QStringLiteral("Gui: Test Dialog: DELETE 1 Selected File(s)? -> Yes")));
    EXPECT_TRUE(capture.Has(QStringLiteral("Gui: Test Dialog: DELETE 2 Selected File(s)? -> No")));
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
}

TEST_F(DialogsTest, CreatedBoxHasTitleFlagsModalityAndIsListedUnderItsText)
{
    QMessageBox* box = CreateMessageBox(QStringLiteral("KN4"), QStringLiteral("<b>rich</b>"), nullptr, true,
                                        QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, false);
    QPointer<QMessageBox> guard(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("KN4"));
    EXPECT_EQ(box->text(), QStringLiteral("<b>rich</b>"));
    // Box texts carry names and reasons from peers and the service: markup is shown as text.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->windowType(), Qt::Dialog);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->parentWidget(), m_main.get());
    EXPECT_EQ(TopDialogParent(), box);
    EXPECT_EQ(OpenDialogCount(), m_baseCount + 1);

    std::unique_ptr<OpenDialogEntry> entry = UnregisterOpenDialog(box);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("<b>rich</b>"));
    EXPECT_FALSE(entry->owned);
    RegisterOpenDialog(box, entry->name, false);
    // Not owned: closing only takes it out of the list.
    CloseMessageBox(box);
    ASSERT_TRUE(guard);
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
    delete box;

    QMessageBox* nonModal = CreateMessageBox(QStringLiteral("T"), QStringLiteral("x"), nullptr, false,
                                             QMessageBox::Information, QMessageBox::Ok, true);
    QPointer<QMessageBox> ownedGuard(nonModal);
    EXPECT_EQ(nonModal->windowModality(), Qt::NonModal);
    CloseMessageBox(nonModal);
    EXPECT_TRUE(ownedGuard.isNull());
}

// A box opened while the preferences dialog is shown is parented on it; after it unregistered
// the next one goes to the remaining newest entry, finally to the main window.
TEST_F(DialogsTest, BoxesAreParentedOnTheNewestOpenDialogElseTheMainWindow)
{
    QWidget setup;
    QWidget inner;
    RegisterOpenDialog(&setup, QStringLiteral("Setup"), false);
    RegisterOpenDialog(&inner, QStringLiteral("Inner"), false);

    QMessageBox* box = CreateMessageBox(QStringLiteral("KN4"), QStringLiteral("a"), nullptr, true,
                                        QMessageBox::Information, QMessageBox::Ok, true);
    EXPECT_EQ(box->parentWidget(), &inner);
    CloseMessageBox(box);

    UnregisterOpenDialog(&inner);
    box = CreateMessageBox(QStringLiteral("KN4"), QStringLiteral("b"), nullptr, true, QMessageBox::Information,
                           QMessageBox::Ok, true);
    EXPECT_EQ(box->parentWidget(), &setup);
    CloseMessageBox(box);

    EXPECT_EQ(UnregisterOpenDialog(&setup)->name, QStringLiteral("Setup"));
    EXPECT_EQ(TopDialogParent(), m_main.get());
    // An explicit parent wins.
    box = CreateMessageBox(QStringLiteral("KN4"), QStringLiteral("c"), &setup, true, QMessageBox::Information,
                           QMessageBox::Ok, true);
    EXPECT_EQ(box->parentWidget(), &setup);
    CloseMessageBox(box);
}

// The main window's entry follows the window: no dangling parent after it is deleted, and a
// window created later is used although the entry was added before it existed.
TEST_F(DialogsTest, MainWindowEntryFollowsTheMainWindow)
{
    EXPECT_EQ(TopDialogParent(), m_main.get());
    const int count = OpenDialogCount();
    m_main.reset();
    EXPECT_EQ(TopDialogParent(), nullptr);
    EXPECT_EQ(MainWindowWidget(), nullptr);
    ShowErrorDialog(QStringLiteral("during shut-down"));

    QWidget later;
    SetMainWindowWidget(&later);
    EXPECT_EQ(TopDialogParent(), &later);
    // The main window's entry stays listed, once, and is never taken out.
    EXPECT_EQ(OpenDialogCount(), count);
    EXPECT_EQ(UnregisterOpenDialog(&later), nullptr);
    EXPECT_EQ(OpenDialogCount(), count);
}

TEST_F(DialogsTest, UnregisterTakesOnlyTheNewestEntryOfAWidgetAndSkipsDestroyedWidgets)
{
    QWidget w;
    RegisterOpenDialog(&w, QStringLiteral("old"), false);
    RegisterOpenDialog(&w, QStringLiteral("new"), false);
    EXPECT_EQ(UnregisterOpenDialog(&w)->name, QStringLiteral("new"));
    EXPECT_EQ(TopDialogParent(), &w);
    EXPECT_EQ(UnregisterOpenDialog(&w)->name, QStringLiteral("old"));
    EXPECT_EQ(UnregisterOpenDialog(&w), nullptr);
    CloseMessageBox(&w); // not listed: nothing happens
    CloseMessageBox(nullptr);

    auto* gone = new QWidget;
    QWidget below;
    RegisterOpenDialog(&below, QStringLiteral("below"), false);
    RegisterOpenDialog(gone, QStringLiteral("gone"), true);
    delete gone;
    EXPECT_EQ(TopDialogParent(), &below);
    EXPECT_EQ(OpenDialogCount(), m_baseCount + 1);
    UnregisterOpenDialog(&below);

    // A null widget is a valid entry that parents nothing.
    RegisterOpenDialog(nullptr, QStringLiteral("null"), false);
    EXPECT_EQ(TopDialogParent(), nullptr);
    EXPECT_EQ(UnregisterOpenDialog(nullptr)->name, QStringLiteral("null"));
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
}

TEST_F(DialogsTest, ErrorOnceIsDroppedWhileOpenAndWithKeepForeverForTheRun)
{
    RealBoxes real;
    LogCapture capture(LogMinimum);
    bool nested = true;
    WhenBoxRuns([&nested](QMessageBox* box) {
        nested = ShowErrorDialogOnce(QStringLiteral("Link lost"));
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(ShowErrorDialogOnce(QStringLiteral("Link lost")));
    EXPECT_FALSE(nested) << "the same text must not open a second box while the first is open";
    EXPECT_EQ(capture.Messages().count(QStringLiteral("Gui: Error Dialog: Link lost")), 1);

    // Closed without keepForever: shown again.
    WhenBoxRuns([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_TRUE(ShowErrorDialogOnce(QStringLiteral("Link lost")));

    // A text of its own, as the list keeps it for the rest of the process.
    const QString once = QStringLiteral("Only once per run ") + QUuid::createUuid().toString();
    WhenBoxRuns([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_TRUE(ShowErrorDialogOnce(once, nullptr, true));
    EXPECT_FALSE(ShowErrorDialogOnce(once, nullptr, true));
    EXPECT_EQ(capture.Messages().count(QStringLiteral("Gui: Error Dialog: ") + once), 1);
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
}

TEST_F(DialogsTest, RealAskYesNoIsFalseForNoAndEscapeAndTrueForYes)
{
    RealBoxes real;
    QWidget* mainWindow = m_main.get();
    WhenBoxRuns([mainWindow](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("KN4"));
        EXPECT_EQ(box->parentWidget(), mainWindow);
        EXPECT_EQ(TopDialogParent(), box) << "the running box is itself the newest entry";
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(AskYesNo(QStringLiteral("Delete?"), EnterAnswers::No));
    WhenBoxRuns([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_FALSE(AskYesNo(QStringLiteral("Delete?"), EnterAnswers::Yes));
    WhenBoxRuns([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(AskYesNo(QStringLiteral("Delete?"), EnterAnswers::No));
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
}

// A box whose parent dies while it runs is gone with it; closing it must not touch it.
TEST_F(DialogsTest, BoxDestroyedWithItsParentWhileRunningIsNotClosedTwice)
{
    RealBoxes real;
    auto* parent = new QWidget;
    RegisterOpenDialog(parent, QStringLiteral("Setup"), false);
    WhenBoxRuns([parent](QMessageBox*) { parent->deleteLater(); });
    ShowErrorDialog(QStringLiteral("parent goes away"));
    EXPECT_EQ(OpenDialogCount(), m_baseCount);
}

TEST(DialogButtons, StandardButtonTexts)
{
    const std::pair<QMessageBox::StandardButton, const char*> table[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Save, "Save"},
        {QMessageBox::SaveAll, "Save All"},
        {QMessageBox::Open, "Open"},
        {QMessageBox::Yes, "Yes"},
        {QMessageBox::YesToAll, "Yes To All"},
        {QMessageBox::No, "No"},
        {QMessageBox::NoToAll, "No To All"},
        {QMessageBox::Abort, "Abort"},
        {QMessageBox::Retry, "Retry"},
        {QMessageBox::Ignore, "Ignore"},
        {QMessageBox::Close, "Close"},
        {QMessageBox::Discard, "Discard"},
        {QMessageBox::Help, "Help"},
        {QMessageBox::Apply, "Apply"},
        {QMessageBox::Reset, "Reset"},
        {QMessageBox::RestoreDefaults, "Restore Defaults"},
        {QMessageBox::Cancel, "Cancel"},
        {QMessageBox::NoButton, "Cancel"},
        {static_cast<QMessageBox::StandardButton>(int(QMessageBox::Ok) | int(QMessageBox::Yes)), "Cancel"},
    };
    for (const auto& [which, text] : table)
        EXPECT_EQ(StandardButtonText(which), QString::fromLatin1(text)) << text;

    SetStandardButtonText(nullptr, QMessageBox::Ok);
    QPushButton button;
    SetStandardButtonText(&button, QMessageBox::YesToAll);
    EXPECT_EQ(button.text(), QStringLiteral("Yes To All"));

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    SetDialogButtonText(&box, QMessageBox::Cancel);
    SetDialogButtonText(&box, QMessageBox::Save); // the box has none: nothing happens
    SetDialogButtonText(nullptr, QMessageBox::Ok);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    box.button(QDialogButtonBox::Ok)->setText(QStringLiteral("x"));
    SetDialogButtonText(&box, QMessageBox::Ok);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
}

} // namespace

// Boxes opened by the network: one per kind while it is open (later requests dropped), the
// answer delivered to the caller, and the kind free again once the box is closed.
TEST_F(DialogsTest, NetworkBoxesAreOnePerKindAndAnswerTheirCaller)
{
    // Test mode answers at once, as the other boxes do.
    QList<int> answers;
    PushDialogTestAnswer(QMessageBox::No);
    EXPECT_TRUE(OpenNetworkBox(QStringLiteral("ask"), QMessageBox::Question, QStringLiteral("<b>Mallory</b>?"), nullptr,
                               QMessageBox::Yes | QMessageBox::No, [&](int a) { answers.append(a); }));
    EXPECT_EQ(answers, QList<int>({QMessageBox::No}));
    EXPECT_FALSE(IsNetworkBoxOpen(QStringLiteral("ask")));

    // "hold" keeps them open: the same kind is dropped, another kind opens beside it.
    const QByteArray mode = qgetenv("TELARIX_DIALOG_TEST");
    qputenv("TELARIX_DIALOG_TEST", "hold");
    const int before = OpenDialogCount();
    EXPECT_TRUE(OpenNetworkBox(QStringLiteral("ask"), QMessageBox::Question, QStringLiteral("first"), nullptr,
                               QMessageBox::Yes | QMessageBox::No, [&](int a) { answers.append(a); }));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(OpenNetworkBox(QStringLiteral("ask"), QMessageBox::Question, QStringLiteral("again"), nullptr,
                                    QMessageBox::Yes | QMessageBox::No, [&](int a) { answers.append(a); }));
    EXPECT_TRUE(OpenNetworkBox(QStringLiteral("tell"), QMessageBox::Information, QStringLiteral("other"), nullptr));
    EXPECT_EQ(OpenDialogCount(), before + 2);
    QMessageBox* held = NetworkBox(QStringLiteral("ask"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(), QStringLiteral("first"));
    EXPECT_EQ(held->textFormat(), Qt::PlainText);
    CloseMessageBox(NetworkBox(QStringLiteral("tell")));
    CloseMessageBox(held);
    EXPECT_FALSE(IsNetworkBoxOpen(QStringLiteral("ask")));
    qputenv("TELARIX_DIALOG_TEST", mode);

    // Shown to a person: the box runs no loop of its own, and its button's answer arrives later.
    qunsetenv("TELARIX_DIALOG_TEST");
    EXPECT_TRUE(OpenNetworkBox(QStringLiteral("ask"), QMessageBox::Question, QStringLiteral("shown"), nullptr,
                               QMessageBox::Yes | QMessageBox::No, [&](int a) { answers.append(a); }));
    QMessageBox* shown = NetworkBox(QStringLiteral("ask"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(answers.size(), 1);
    shown->button(QMessageBox::Yes)->click();
    qputenv("TELARIX_DIALOG_TEST", mode);
    EXPECT_EQ(answers, QList<int>({QMessageBox::No, QMessageBox::Yes}));
    EXPECT_FALSE(IsNetworkBoxOpen(QStringLiteral("ask")));
}

// Requests of a kind from several senders: one box at a time, the others wait and are asked in
// the order they came, one per sender (asking again keeps the place and the newest answer, the
// open box's sender asking again changes nothing), and a withdrawn or departed sender's request
// is never asked.
TEST_F(DialogsTest, RequestsOfSeveralSendersAreAskedInTurn)
{
    RealBoxes real;
    QStringList answered;
    const auto ask = [&](const QString& sender, const QString& tag = QString()) {
        return AskNetworkRequest(QStringLiteral("request"), sender, sender + QStringLiteral("?"), nullptr,
                                 [&answered, sender, tag](int answer) {
                                     answered << QStringLiteral("%1%2 %3").arg(sender, tag).arg(
                                         answer == QMessageBox::Yes ? "yes" : "no");
                                 });
    };
    // NoButton: closed without a button, as Escape does.
    const auto answerOpen = [&](QMessageBox::StandardButton button) {
        QMessageBox* box = NetworkBox(QStringLiteral("request"));
        ASSERT_NE(box, nullptr);
        if (button == QMessageBox::NoButton)
            box->reject();
        else
            box->button(button)->click();
    };
    const auto openText = [] {
        QMessageBox* box = NetworkBox(QStringLiteral("request"));
        return box ? box->text() : QString();
    };

    EXPECT_TRUE(ask(QStringLiteral("p1")));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(ask(QStringLiteral("p1")));
    EXPECT_FALSE(ask(QStringLiteral("p2"), QStringLiteral("-old")));
    EXPECT_FALSE(ask(QStringLiteral("p3")));
    EXPECT_FALSE(ask(QStringLiteral("p4")));
    EXPECT_FALSE(ask(QStringLiteral("p2"), QStringLiteral("-new")));
    EXPECT_EQ(PendingNetworkRequests(QStringLiteral("request")), 3);
    DropNetworkRequest(QStringLiteral("request"), QStringLiteral("p3"));
    EXPECT_EQ(PendingNetworkRequests(QStringLiteral("request")), 2);

    // Escape declines; the next waiting sender is asked at once.
    answerOpen(QMessageBox::NoButton);
    EXPECT_EQ(openText(), QStringLiteral("p2?"));
    EXPECT_FALSE(ask(QStringLiteral("p1")));
    answerOpen(QMessageBox::Yes);
    EXPECT_EQ(openText(), QStringLiteral("p4?"));
    DropNetworkRequests(QStringLiteral("p1"));
    answerOpen(QMessageBox::No);
    EXPECT_EQ(openText(), QString());
    EXPECT_EQ(answered, QStringList({"p1 no", "p2-new yes", "p4 no"}));
    EXPECT_EQ(OpenDialogCount(), m_baseCount);

    // A session's end forgets every waiting request.
    EXPECT_TRUE(ask(QStringLiteral("p5")));
    EXPECT_FALSE(ask(QStringLiteral("p6")));
    ClearNetworkRequests();
    answerOpen(QMessageBox::No);
    EXPECT_EQ(openText(), QString());
    EXPECT_EQ(PendingNetworkRequests(QStringLiteral("request")), 0);
}
