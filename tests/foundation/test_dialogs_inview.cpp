// Boxes where the user sees them: a box's text lines kept whole where the screen has room, a
// dialog whose parent window was never shown placed in the middle of the screen, and a box the
// network opens while a prompt waits for its answer shown only after the prompt has closed.

#include "foundation/dialogs.h"
#include "foundation/windowfit.h"
#include "support/x11keys.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace dialogs_in_view {
namespace {

// Boxes shown for real (test mode off) while the object lives.
class RealBoxes
{
public:
    RealBoxes() { qunsetenv("TELARIX_DIALOG_TEST"); }
    ~RealBoxes() { qputenv("TELARIX_DIALOG_TEST", "1"); }
};

int TextLines(QMessageBox* box)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return -1;
    // The label may be taller than its text (beside the icon): its text's height at its width.
    const int lineHeight = label->fontMetrics().lineSpacing();
    const int height = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    return (height + lineHeight / 2) / lineHeight;
}

// The box the network opened for `kind`, shown: its text's lines as laid out, and whether it
// lies wholly on the screen.
struct Shown
{
    int lines = -1;
    bool onScreen = false;
};

Shown ShowNetworkBox(const QString& text)
{
    const QString kind = QStringLiteral("in-view");
    EXPECT_TRUE(OpenNetworkBox(kind, QMessageBox::Critical, text, nullptr));
    QMessageBox* box = NetworkBox(kind);
    Shown shown;
    if (!box)
        return shown;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    shown.lines = TextLines(box);
    shown.onScreen = box->screen()->availableGeometry().contains(box->geometry());
    box->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(IsNetworkBoxOpen(kind));
    return shown;
}

// Qt wraps a box's text at half the screen's width, 500 pixels at most: the failed network test
// broke the test server's address in two. A line that fits on the screen stays one line; a
// paragraph wider than the screen still wraps inside it.
TEST(DialogsInView, TextLinesThatFitTheScreenStayWhole)
{
    RealBoxes real;
    const struct
    {
        QString text;
        int lines; // 0: more than one
    } cases[] = {
        {QStringLiteral("Failed Initial Connectivity Test to Server tcp://test.telarix.example:443."), 1},
        {QStringLiteral("Could not reach tcp://test.telarix.example:443.\nFailed Initial Connectivity Test to "
                        "Server tcp://test.telarix.example:443."),
         2},
        {QStringLiteral("A long explanation ").repeated(40), 0},
    };
    for (const auto& c : cases) {
        const Shown shown = ShowNetworkBox(c.text);
        if (c.lines)
            EXPECT_EQ(shown.lines, c.lines) << qPrintable(c.text);
        else
            EXPECT_GT(shown.lines, 1) << qPrintable(c.text);
        EXPECT_TRUE(shown.onScreen) << qPrintable(c.text);
    }
}

// On the X server: the main window has not been shown yet when the join prompt opens, and the
// failed network test reports while the prompt waits for the user. The prompt stands in the
// middle of the screen, not on the main window's unset place (the screen's top-left corner);
// the error box waits until the prompt is answered, then stands in view itself.
TEST(X11DialogsInView, BoxOfTheNetworkWaitsForThePromptOfTheStart)
{
    RealBoxes real;
    std::unique_ptr<QObject> placement(PlaceWindowsInView(qApp));
    QWidget mainWindow; // never shown, as at the start
    mainWindow.resize(214, 500);
    SetMainWindowWidget(&mainWindow);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    QDialog prompt(&mainWindow);
    prompt.setWindowTitle(QStringLiteral("Join a Session"));
    prompt.setModal(true);
    prompt.resize(357, 160);
    const QString kind = QStringLiteral("network-test");
    const QString text = QStringLiteral("Failed Initial Connectivity Test to Server tcp://test.telarix.example:443.");
    QRect promptPlace;
    bool shownBeside = true;
    QTimer::singleShot(0, &prompt, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
        promptPlace = prompt.geometry();
        EXPECT_TRUE(OpenNetworkBox(kind, QMessageBox::Critical, text, nullptr));
        QMessageBox* box = NetworkBox(kind);
        shownBeside = box && box->isVisible();
        // A later report of the same kind is dropped meanwhile, as while the box is shown.
        EXPECT_FALSE(OpenNetworkBox(kind, QMessageBox::Critical, text, nullptr));
        prompt.reject();
    });
    QTimer::singleShot(60000, &prompt, [&] { prompt.reject(); });
    prompt.exec();

    EXPECT_FALSE(shownBeside) << "the error box was shown while the prompt waited";
    EXPECT_TRUE(screen.contains(promptPlace)) << promptPlace.x() << "," << promptPlace.y();
    EXPECT_LE(std::abs(promptPlace.center().x() - screen.center().x()), 2) << promptPlace.x();
    EXPECT_LE(std::abs(promptPlace.center().y() - screen.center().y()), 2) << promptPlace.y();

    // The box comes once the prompt has gone, in the middle of the screen as well.
    QMessageBox* box = NetworkBox(kind);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_TRUE(screen.contains(box->geometry()));
    EXPECT_LE(std::abs(box->geometry().center().x() - screen.center().x()), 2) << box->x();
    EXPECT_EQ(TextLines(box), 1);
    box->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(IsNetworkBoxOpen(kind));
    SetMainWindowWidget(nullptr);
}

// Enter and Escape from the keyboard, once each, on the question itself: where Yes deletes, ends
// or gives away something, both answer No; elsewhere Enter answers Yes. The questions' helper
// named no default button, so Qt made Yes the default and Enter on "DELETE 1 Selected File(s)?"
// deleted the file. A question from the network answers No to both as well.
TEST(X11QuestionKeys, EnterAndEscapeAnswerNoWhereYesTakesSomethingAway)
{
    ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    RealBoxes real;
    QWidget mainWindow;
    SetMainWindowWidget(&mainWindow);
    const auto pressOnBox = [](QMessageBox* box, const char* key) {
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 60000));
        ASSERT_TRUE(telarix::test::PressKeysIn(box, QString::fromLatin1(key))) << key;
    };
    const struct
    {
        EnterAnswers enter;
        const char* key;
        bool yes;
    } cases[] = {
        {EnterAnswers::No, "Return", false}, {EnterAnswers::No, "KP_Enter", false},
        {EnterAnswers::No, "Escape", false}, {EnterAnswers::Yes, "Return", true},
        {EnterAnswers::Yes, "Escape", false},
    };
    for (const auto& c : cases) {
        QObject timers;
        QTimer::singleShot(0, &timers, [&] {
            pressOnBox(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), c.key);
        });
        // A key that went nowhere must not hang the test.
        QTimer::singleShot(120000, &timers, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        const bool yes = AskYesNo(QStringLiteral("DELETE 1 Selected File(s)?"), c.enter);
        EXPECT_EQ(yes, c.yes) << c.key << (c.enter == EnterAnswers::No ? " on a question whose Enter answers No" : "");
    }

    for (const char* key : {"Return", "Escape"}) {
        QList<int> answers;
        EXPECT_TRUE(OpenNetworkBox(QStringLiteral("control-request"), QMessageBox::Question,
                                   QStringLiteral("Grant remote control to 'Mallory'?"), nullptr,
                                   QMessageBox::Yes | QMessageBox::No, [&](int a) { answers.append(a); }));
        pressOnBox(NetworkBox(QStringLiteral("control-request")), key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 60000)) << key;
        EXPECT_EQ(answers, QList<int>({QMessageBox::No})) << key;
    }
    SetMainWindowWidget(nullptr);
}

// A box whose Escape answer is neither Cancel nor No: Escape and Return answer Ignore from the
// keyboard. Qt settles Escape's button as the box is first shown, and a box shown before its
// Escape answer was set ignored Escape. A box that names its buttons shows the texts it names.
TEST(X11QuestionKeys, EscapeAnswersTheEscapeButtonOfABoxWithButtonsOfItsOwn)
{
    ASSERT_TRUE(telarix::test::HaveXdotool()) << "xdotool (scripts/setup.sh)";
    RealBoxes real;
    QWidget mainWindow;
    SetMainWindowWidget(&mainWindow);
    const QList<BoxButton> named = {{QMessageBox::Save, QStringLiteral("Send")},
                                    {QMessageBox::Discard, QStringLiteral("Delete")},
                                    {QMessageBox::Ignore, QStringLiteral("Keep")}};
    for (const char* key : {"Escape", "Return"}) {
        for (const bool ownTexts : {false, true}) {
            QObject timers;
            QStringList shownTexts;
            QTimer::singleShot(0, &timers, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 60000));
                for (QAbstractButton* button : box->buttons())
                    shownTexts << button->text();
                ASSERT_TRUE(telarix::test::PressKeysIn(box, QString::fromLatin1(key))) << key;
            });
            // A key that went nowhere must not hang the test: Save is the wrong answer.
            QTimer::singleShot(120000, &timers, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Save)->click();
            });
            const QString text = QStringLiteral("KN4 Crash Reports found on your system.");
            const int answer = ownTexts ? AskWithButtons(text, named, QMessageBox::Ignore, QMessageBox::Ignore)
                                        : ShowConfirmDialog(text, nullptr, true,
                                                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Ignore,
                                                            QMessageBox::Ignore, QMessageBox::Ignore);
            EXPECT_EQ(answer, QMessageBox::Ignore) << key << (ownTexts ? " with texts of its own" : "");
            if (ownTexts) {
                shownTexts.sort();
                EXPECT_EQ(shownTexts, (QStringList{QStringLiteral("Delete"), QStringLiteral("Keep"), QStringLiteral("Send")}));
            }
        }
    }
    SetMainWindowWidget(nullptr);
}

// A question of the program's own asked while a box of the network (the account's "validated")
// is on the screen waits until that box is answered, then stands alone with the focus: it was
// shown beside it, under it, holding the focus the box on top seemed to have.
TEST(X11DialogsInView, AQuestionAskedWhileANetworkBoxIsShownWaitsForItsAnswer)
{
    RealBoxes real;
    QWidget mainWindow;
    mainWindow.resize(214, 500);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow, 60000));
    SetMainWindowWidget(&mainWindow);
    const QString kind = QStringLiteral("account-validated");
    QList<int> networkAnswers;
    ASSERT_TRUE(OpenNetworkBox(kind, QMessageBox::Information, QStringLiteral("Your login information was validated"),
                               nullptr, QMessageBox::Ok, [&](int a) { networkAnswers.append(a); }));
    QMessageBox* network = NetworkBox(kind);
    ASSERT_NE(network, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(network, 60000));

    const QString question = QStringLiteral("KN4 Crash Reports found on your system.");
    const auto questionBox = [&]() -> QMessageBox* {
        for (QMessageBox* box : mainWindow.findChildren<QMessageBox*>()) {
            if (box->text() == question)
                return box;
        }
        return nullptr;
    };
    QObject timers;
    bool shownBeside = true;
    bool networkGoneFirst = false;
    QTimer::singleShot(0, &timers, [&] {
        QMessageBox* waiting = questionBox();
        ASSERT_NE(waiting, nullptr);
        shownBeside = waiting->isVisible() || QApplication::activeModalWidget() == waiting;
        network->button(QMessageBox::Ok)->click();
    });
    // Looks again, from the question's own loop, until the question is on the screen.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &timers, [&] {
        QMessageBox* box = questionBox();
        if (!box || !box->isVisible() || QApplication::activeModalWidget() != box)
            return;
        poll.stop();
        networkGoneFirst = !IsNetworkBoxOpen(kind) && networkAnswers == QList<int>({QMessageBox::Ok});
        box->button(QMessageBox::Ignore)->click();
    });
    poll.start();
    QTimer::singleShot(120000, &timers, [&] {
        if (QMessageBox* box = questionBox())
            box->button(QMessageBox::Save)->click();
    });
    const int answer = ShowConfirmDialog(question, nullptr, true, QMessageBox::Save | QMessageBox::Ignore,
                                         QMessageBox::Ignore, QMessageBox::Ignore);
    EXPECT_FALSE(shownBeside) << "the question was shown while the network box waited for its answer";
    EXPECT_TRUE(networkGoneFirst);
    EXPECT_EQ(answer, QMessageBox::Ignore);
    EXPECT_EQ(questionBox(), nullptr);
    SetMainWindowWidget(nullptr);
}

} // namespace
} // namespace dialogs_in_view
