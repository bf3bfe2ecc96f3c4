// The invitation wizard on a real X server: the instant-message text as another program reads
// it from the clipboard, the e-mail page's address grammar, and the e-mail request at the fake
// web service.

#include "tools/invitewizard.h"
#include "tools_testsupport.h"

#include "foundation/dialogs.h"
#include "support/drawntext.h"
#include "support/x11keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTextDocument>

using namespace apitest;
using namespace toolstest;

namespace {

const QString kCode = QStringLiteral("1234567");

// Planned sessions "Weekly <sync>" (with dial-in numbers) and "Board" (without).
struct Sessions
{
    QStandardItemModel model{0, 3};
    Sessions()
    {
        model.appendRow({new QStandardItem(kCode), new QStandardItem(QStringLiteral("Weekly <sync>")),
                         new QStandardItem(kCode)});
        model.appendRow({new QStandardItem(QStringLiteral("7654321")), new QStandardItem(QStringLiteral("Board")),
                         new QStandardItem(QStringLiteral("7654321"))});
    }
    InviteHost Host(const QString& base)
    {
        InviteHost host;
        host.plannedModel = [this] { return &model; };
        host.findPlanned = [](const QString& code, InviteSession& out) {
            if (code == kCode)
                out = {kCode, QStringLiteral("Weekly <sync>"), QStringLiteral("+1 555 0100"), QStringLiteral("4321")};
            else if (code == QStringLiteral("7654321"))
                out = {code, QStringLiteral("Board"), QString(), QString()};
            else
                return false;
            return true;
        };
        host.inSession = [] { return false; };
        host.joinUrl = [base](bool prompt, bool support, const QString& code) {
            QString url = QStringLiteral("%1/join?p=%2").arg(base, code);
            if (support)
                url += QStringLiteral("&support");
            if (!prompt)
                url += QStringLiteral("&guest");
            return url;
        };
        return host;
    }
};

// The clipboard as another X client reads it.
QString XClipboard()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // Our own event loop serves the selection while xclip asks for it.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, kWaitMs))
        return QStringLiteral("<xclip did not finish>");
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

} // namespace

TEST(X11InviteWizard, TheInstantMessageOnTheClipboardWithAndWithoutTeleconferencing)
{
    ApiEnvironment env;
    Sessions sessions;
    const QString base = QStringLiteral("https://meet.example");
    WizardInvite wizard(nullptr, sessions.Host(base), kCode, WizardInvite::LabelFor(QStringLiteral("Weekly <sync>"), kCode));
    WizardInviteIM* im = wizard.IMPage();

    // Opening the wizard already put the message, teleconferencing on, on the clipboard.
    const QString url = base + QStringLiteral("/join?p=") + kCode;
    const QString voice = QStringLiteral("For voice teleconferencing, please dial +1 555 0100 and enter PIN: 4321");
    EXPECT_TRUE(im->ConferenceBox()->isChecked());
    EXPECT_TRUE(im->ConferenceBox()->isEnabled());
    EXPECT_EQ(XClipboard(), QStringLiteral("Please join me at ") + url + QLatin1Char('\n') + voice);

    im->ConferenceBox()->click();
    EXPECT_EQ(XClipboard(), QStringLiteral("Please join me at ") + url + QStringLiteral("\n "));
    im->PromptBox()->click();
    im->SupportBox()->click();
    EXPECT_EQ(XClipboard(), QStringLiteral("Please join me at ") + url + QStringLiteral("&support&guest\n "));

    // The session's name is shown as text in the rich-text subtitle and result.
    EXPECT_TRUE(wizard.SelectPage()->subTitle().contains(QStringLiteral("&quot;Weekly &lt;sync&gt;&quot;")))
        << wizard.SelectPage()->subTitle().toStdString();

    // A session without dial-in numbers: no voice sentence, teleconferencing off and disabled.
    wizard.SetSession(QStringLiteral("7654321"));
    im->initializePage();
    wizard.PhonePage()->initializePage();
    EXPECT_FALSE(im->ConferenceBox()->isChecked());
    EXPECT_FALSE(im->ConferenceBox()->isEnabled());
    EXPECT_EQ(XClipboard(), QStringLiteral("Please join me at ") + base + QStringLiteral("/join?p=7654321\n "));
    EXPECT_FALSE(wizard.PhonePage()->Instructions()->text().contains(QStringLiteral("teleconferencing")));
}

TEST(X11InviteWizard, SelectPagePreselectsTheGivenSessionAndPicksTheMethodsPage)
{
    ApiEnvironment env;
    Sessions sessions;
    WizardInvite wizard(nullptr, sessions.Host(QStringLiteral("https://meet.example")), kCode, QString());
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), int(WizardInvite::PageSelect), kWaitMs);
    QComboBox* box = wizard.SelectPage()->SessionBox();
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(wizard.button(QWizard::NextButton)->isEnabled(), kWaitMs);
    wizard.SelectPage()->Methods()->button(3)->click();
    // A method click before any session was activated disables "Next" until one is.
    QTRY_VERIFY_WITH_TIMEOUT(!wizard.button(QWizard::NextButton)->isEnabled(), kWaitMs);
    box->setCurrentIndex(2);
    Q_EMIT box->activated(2);
    QTRY_VERIFY_WITH_TIMEOUT(wizard.button(QWizard::NextButton)->isEnabled(), kWaitMs);
    wizard.next();
    EXPECT_EQ(wizard.currentId(), int(WizardInvite::PageEMail));
    EXPECT_EQ(wizard.AccessCode(), QStringLiteral("7654321"));
    EXPECT_EQ(wizard.SessionLabel(), QStringLiteral("\"Board\" (7654321)"));
}

namespace {

// The text a label shows a user, read in the format the label itself picks.
QString Shown(const QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QTextDocument document;
    if (rich)
        document.setHtml(label->text());
    else
        document.setPlainText(label->text());
    return document.toPlainText();
}

} // namespace

TEST(X11InviteWizard, EveryPageNamesTheSessionAsWrittenAndFitsOnTheScreen)
{
    ApiEnvironment env;
    Sessions sessions;
    // A plain name: nothing in the escaped subtitle tells that it is rich text.
    WizardInvite wizard(nullptr, sessions.Host(QStringLiteral("https://meet.example")), QStringLiteral("7654321"),
                        QString());
    QTRY_VERIFY_WITH_TIMEOUT(wizard.isVisible(), kWaitMs);
    const int screenHeight = wizard.screen()->availableGeometry().height();
    const QString named = QStringLiteral("Session \"Board\" (7654321)");
    for (int method : {1, 2, 3}) {
        wizard.restart();
        QTRY_VERIFY_WITH_TIMEOUT(wizard.button(QWizard::NextButton)->isEnabled(), kWaitMs);
        wizard.SelectPage()->Methods()->button(method)->click();
        wizard.next();
        QTRY_VERIFY_WITH_TIMEOUT(wizard.currentId() != int(WizardInvite::PageSelect), kWaitMs);
        QCoreApplication::processEvents();
        bool found = false;
        for (const QLabel* label : wizard.findChildren<QLabel*>())
            found = found || (label->isVisible() && Shown(label).contains(named));
        EXPECT_TRUE(found) << "page " << wizard.currentId() << ": " << wizard.currentPage()->subTitle().toStdString();
        // The Done button stays on the screen.
        EXPECT_LE(wizard.height(), screenHeight) << "page " << wizard.currentId();
    }
}

TEST(InviteEMail, AddressListGrammar)
{
    const QRegularExpressionValidator validator{QRegularExpression(WizardInviteEMail::AddressListPattern())};
    const struct
    {
        const char* text;
        QValidator::State state;
    } cases[] = {
        {"ab@example.com", QValidator::Acceptable},
        {"ab@example.com,cd@mail.example.org", QValidator::Acceptable},
        {"first.last-x_y@sub.example.co.uk", QValidator::Acceptable},
        {"AB9@EXAMPLE.COM", QValidator::Acceptable},
        {"a@example.com", QValidator::Invalid},           // one character before the at sign
        {"ab@example.c", QValidator::Intermediate},       // one-letter ending
        {"ab@example.com,", QValidator::Intermediate},    // a trailing comma
        {"ab@exa", QValidator::Intermediate},
        {"", QValidator::Intermediate},
        {"ab@example.com, cd@example.com", QValidator::Invalid}, // a blank
        {"ab@example.com,,cd@example.com", QValidator::Invalid},
        {".ab@example.com", QValidator::Invalid},
        {"ab@@example.com", QValidator::Invalid},
        {"ab@example.com;cd@example.com", QValidator::Invalid},
        {"ab@example.c0m", QValidator::Intermediate},     // may still become ab@example.c0m.org
        {"ab@example.com-", QValidator::Intermediate},
        {"ab@-example.com", QValidator::Invalid},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        int pos = int(text.size());
        EXPECT_EQ(int(validator.validate(text, pos)), int(c.state)) << c.text;
    }
}

TEST(X11InviteWizard, EmailInvitationIsSentOnlyWhenTheServiceSaysSo)
{
    ApiEnvironment env;
    FakeApi fake(QJsonObject{{QStringLiteral("emailInvite"),
                              QJsonArray{Body(QStringLiteral("<zorbeth><error>mail down</error></zorbeth>"), 500),
                                         Body(QStringLiteral("<zorbeth></zorbeth>"))}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    telarix::test::LogCapture log;
    Sessions sessions;
    WizardInvite wizard(nullptr, sessions.Host(QStringLiteral("https://meet.example")), kCode, QString());
    wizard.SetSession(kCode);
    WizardInviteEMail* page = wizard.EMailPage();
    page->initializePage();
    QLineEdit* field = page->AddressField();
    EXPECT_EQ(field->text(), page->Placeholder());

    // The placeholder counts as nothing entered.
    page->SendButton()->click();
    EXPECT_TRUE(page->MessageLabel()->text().contains(QStringLiteral("Please enter one or more e-mail addresses")));
    // A blank cannot be typed.
    field->clear();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab@example.com, cd+x"));
    EXPECT_EQ(field->text(), QStringLiteral("ab@example.com,cdx"));
    EXPECT_TRUE(page->MessageLabel()->text().isEmpty()); // typing cleared the message
    page->SendButton()->click();
    EXPECT_TRUE(page->MessageLabel()->text().contains(QStringLiteral("Please fix the invalid email address")));

    field->setText(QStringLiteral("ab@example.com,c.d-e@mail.example.org"));
    page->SendButton()->click();
    // Refused by the service: the addresses stay, and no success is claimed.
    QTRY_VERIFY_WITH_TIMEOUT(page->SendButton()->isEnabled(), kWaitMs);
    EXPECT_EQ(field->text(), QStringLiteral("ab@example.com,c.d-e@mail.example.org"));
    EXPECT_FALSE(page->MessageLabel()->text().contains(QStringLiteral("Email invitation was sent")));
    EXPECT_FALSE(page->validatePage());
    EXPECT_TRUE(page->MessageLabel()->text().contains(QStringLiteral("Error:  Please send email first or cancel")));

    page->SupportBox()->setChecked(true);
    page->PromptBox()->setChecked(false);
    page->SendButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page->MessageLabel()->text().contains(QStringLiteral("Email invitation was sent")),
                             kWaitMs);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(page->validatePage());

    const QStringList sent = QueriesFor(fake, QStringLiteral("emailInvite"));
    ASSERT_EQ(sent.size(), 2);
    const QString query = sent[1].mid(sent[1].indexOf(QStringLiteral("&ac=")));
    EXPECT_EQ(query, QStringLiteral("&ac=1234567&e=ab%40example.com%2Cc.d-e%40mail.example.org&ask=0&conf=1&support=1"))
        << sent[1].toStdString();
}

// The sessions box sized itself to its longest entry: with a planned session of 200 characters
// the wizard was 2113 pixels wide on a 1280-pixel screen, its buttons off the screen. The name is
// elided in the box and in the subtitle, and the wizard stays on the screen. It opens with the
// sessions box focused, and Tab, pressed on the real X server, follows the page: the box, the
// way to invite, then the wizard's buttons left to right.
TEST(X11InviteWizard, ALongSessionNameFitsTheScreenAndTabFollowsThePage)
{
    if (!telarix::test::HaveXdotool())
        GTEST_SKIP() << "needs xdotool";
    ApiEnvironment env;
    const QString name = QStringLiteral("Quarterly planning of the regional offices with every team lead ")
                         + QStringLiteral("and the whole board, followed by questions: ")
                         + QStringLiteral("Nordwestdeutschlandvertriebsleitungsbesprechungsprotokoll").repeated(2);
    ASSERT_GE(name.size(), 200);
    QStandardItemModel model(0, 3);
    model.appendRow({new QStandardItem(kCode), new QStandardItem(name), new QStandardItem(kCode)});
    InviteHost host;
    host.plannedModel = [&model] { return &model; };
    host.findPlanned = [&name](const QString& code, InviteSession& out) {
        out = {code, name, QString(), QString()};
        return code == kCode;
    };
    host.inSession = [] { return false; };
    host.joinUrl = [](bool, bool, const QString& code) {
        return QStringLiteral("https://meet.example/join?p=") + code;
    };
    WizardInvite wizard(nullptr, host, kCode, WizardInvite::LabelFor(name, kCode));
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), int(WizardInvite::PageSelect), kWaitMs);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard, kWaitMs));
    QComboBox* box = wizard.SelectPage()->SessionBox();
    ASSERT_EQ(box->currentText(), name);
    QTRY_VERIFY_WITH_TIMEOUT(wizard.button(QWizard::NextButton)->isEnabled(), kWaitMs);

    const QRect area = wizard.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(wizard.frameGeometry()))
        << wizard.frameGeometry().width() << "x" << wizard.frameGeometry().height() << " on " << area.width();
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : wizard.findChildren<QAbstractButton*>()) {
        if (!wizard.SelectPage()->isAncestorOf(button) && button->isVisible() && button->isEnabled())
            buttons << button;
    }
    for (QAbstractButton* button : buttons)
        EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            << button->text().toStdString();
    const QString shown = telarix::test::DrawnText(box);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();

    ASSERT_TRUE(telarix::test::WaitForInputFocus(&wizard));
    EXPECT_EQ(QApplication::focusWidget(), box);
    // The ways to invite are one stop, at the chosen one, as in any group of radio buttons.
    QList<QWidget*> expected{wizard.SelectPage()->Methods()->checkedButton()};
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    for (QAbstractButton* button : buttons)
        expected << button;
    expected << box;
    for (QWidget* next : expected) {
        ASSERT_TRUE(telarix::test::PressKeysIn(&wizard, QStringLiteral("Tab")));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), next, 30000);
    }
}
