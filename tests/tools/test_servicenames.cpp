// Names and texts that the service chooses: a file name saved through the file manager's real
// save dialog stays inside the chosen folder and never becomes a hidden file, the transfer
// window and the invitation page show the service's texts as text, and the packet capture's
// filter takes only server addresses, and the support request always has a type to send.

#include "tools_testsupport.h"

#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "foundation/zbprogressbar.h"
#include "tools/aboutdialog.h"
#include "tools/filemanager.h"
#include "tools/invitewizard.h"
#include "tools/supportdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

using namespace apitest;
using namespace toolstest;

namespace {

// Answers every save dialog that opens with one press of Save, as a user would, after putting
// `typed` into its name field when given. Records the names the dialogs proposed.
class SaveDialogPresser : public QObject
{
public:
    QStringList proposed;
    QString typed;

    SaveDialogPresser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name)
                return;
            proposed << name->text();
            if (!typed.isEmpty())
                name->setText(typed);
            static_cast<QDialog*>(dialog)->accept();
        });
        m_timer.start(50);
    }

private:
    QTimer m_timer;
};

struct FileManagerHarness
{
    ApiEnvironment env;
    QTemporaryDir store;
    FakeApi fake;
    QTemporaryDir sources;
    QTemporaryDir home;
    std::unique_ptr<Orv> orv;
    std::unique_ptr<LogWindowServices> reporter;
    QString nextOpen;
    std::unique_ptr<DialogFiles> dialog;

    FileManagerHarness()
        : fake(QJsonObject(), QStringList(), QJsonObject(),
               QStringList{QStringLiteral("--store-dir"), store.path(), QStringLiteral("--upload-status"),
                           QStringLiteral("ok")})
    {
    }
    ~FileManagerHarness()
    {
        dialog.reset();
        ZbProgressBar::SetUploadReporter(nullptr);
    }
    bool start()
    {
        if (!fake.started())
            return false;
        orv = MakeOrv(fake.url());
        reporter = std::make_unique<LogWindowServices>(*orv);
        ZbProgressBar::SetUploadReporter(reporter.get());
        DialogFiles::Choosers choosers;
        // Only the upload's chooser is replaced: downloads go through the real save dialog.
        choosers.openFile = [this](QWidget*, const QString&, const QString&) { return nextOpen; };
        choosers.ask = [](QWidget*, const QString&) { return true; };
        dialog = std::make_unique<DialogFiles>(nullptr, nullptr, orv.get(), choosers);
        dialog->OpenFileManager();
        dialog->TypeBox()->setCurrentIndex(0);
        QMetaObject::invokeMethod(dialog.get(), "SlotLoadFiles");
        return QTest::qWaitFor([&] { return !dialog->IsBusy(); }, kWaitMs);
    }
    bool upload(const QString& name)
    {
        nextOpen = sources.filePath(name);
        QFile file(nextOpen);
        if (!file.open(QIODevice::WriteOnly) || file.write(name.toUtf8()) < 0)
            return false;
        file.close();
        dialog->UploadButton()->click();
        return QTest::qWaitFor([&] { return dialog->UploadButton()->isEnabled() && !dialog->IsBusy(); }, kWaitMs);
    }
    // Downloads every listed file into `folder` (the folder the save dialog starts in).
    bool downloadAll(const QString& folder)
    {
        SettingsSetText(QStringLiteral("pref_lastPathDownload"), folder);
        dialog->AutoArchiveBox()->setChecked(false);
        dialog->Table()->selectAll();
        const int files = dialog->Model().rowCount();
        dialog->DownloadButton()->click();
        return QTest::qWaitFor(
            [&] {
                return QDir(folder).entryList(QDir::Files | QDir::Hidden).size() >= files && !dialog->IsBusy()
                       && dialog->DownloadButton()->isEnabled();
            },
            kWaitMs);
    }
};

bool IsControl(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
}

} // namespace

TEST(ServiceFileNames, ProposedNamesLoseQuotesControlsAndLeadingDots)
{
    const struct
    {
        const char* why;
        QString name;
        QString safe;
    } cases[] = {
        {"quoted part", QStringLiteral("report\".bashrc\""), QStringLiteral("report.bashrc")},
        {"quoted suffix", QStringLiteral("notes \"evil.desktop\""), QStringLiteral("notes evil.desktop")},
        {"only a quoted dot file", QStringLiteral("\".bashrc\""), QStringLiteral("bashrc")},
        {"line breaks and tabs", QStringLiteral("a\nb\r\tc\x01.txt"), QStringLiteral("abc.txt")},
        {"direction override", QStringLiteral("photo") + QChar(0x202E) + QStringLiteral("gpj.desktop"),
         QStringLiteral("photogpj.desktop")},
        {"control before a dot", QStringLiteral("\x1b.profile"), QStringLiteral("profile")},
        {"slashes", QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {"leading dots and blanks", QStringLiteral(" ..hidden"), QStringLiteral("hidden")},
        {"plain", QStringLiteral("Quarterly report (final).pdf"), QStringLiteral("Quarterly report (final).pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(DialogFiles::SafeFileName(c.name), c.safe);
    }
}

TEST(ServiceFileNames, HostileNamesSaveInsideTheChosenFolderThroughTheRealSaveDialog)
{
    FileManagerHarness h;
    ASSERT_TRUE(h.start());
    const QStringList hostile{QStringLiteral("report\".bashrc\""), QStringLiteral("notes \"evil.desktop\""),
                              QStringLiteral("tab\there\x01.txt"), QStringLiteral("<b>BOLD<img src=x>.txt")};
    for (const QString& name : hostile)
        ASSERT_TRUE(h.upload(name)) << name.toStdString();
    ASSERT_EQ(h.dialog->Model().rowCount(), hostile.size());

    // One press of Save on each proposal.
    const QString folder = h.home.filePath(QStringLiteral("Downloads"));
    ASSERT_TRUE(QDir().mkpath(folder));
    SaveDialogPresser presser;
    ASSERT_TRUE(h.downloadAll(folder));
    ASSERT_EQ(presser.proposed.size(), hostile.size());
    for (const QString& proposal : presser.proposed)
        EXPECT_FALSE(proposal.contains(QLatin1Char('"'))) << proposal.toStdString();

    // Exactly the four files, in the chosen folder, none hidden, none with a quote or a control
    // character; nothing next to the folder.
    const QStringList saved = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(saved.size(), hostile.size()) << saved.join(QLatin1Char('|')).toStdString();
    for (const QString& name : saved) {
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1Char('"'))) << name.toStdString();
        EXPECT_FALSE(std::any_of(name.begin(), name.end(), IsControl)) << name.toStdString();
    }
    for (const char* wanted : {"report.bashrc", "notes evil.desktop", "here.txt"})
        EXPECT_EQ(saved.filter(QString::fromLatin1(wanted)).size(), 1) << wanted << " in " << saved.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QDir(h.home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Downloads")});

    // The transfer window names the last file as it is, markup included.
    QLabel* info = h.dialog->ProgressWindow()->InfoLabel();
    EXPECT_EQ(info->textFormat(), Qt::PlainText);

    // A name typed into the dialog is held to the same rules: a quoted dot file becomes a plain
    // file in the folder the dialog shows.
    const QString second = h.home.filePath(QStringLiteral("Typed"));
    ASSERT_TRUE(QDir().mkpath(second));
    presser.typed = QStringLiteral("copy\".profile\"");
    h.dialog->Table()->selectRow(0);
    SettingsSetText(QStringLiteral("pref_lastPathDownload"), second);
    h.dialog->DownloadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(second).entryList(QDir::Files | QDir::Hidden).isEmpty(); },
                                kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialog->IsBusy() && h.dialog->DownloadButton()->isEnabled(); },
                                kWaitMs));
    EXPECT_EQ(QDir(second).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("profile")});
}

TEST(ServiceTexts, TheTransferWindowShowsFileNamesAsText)
{
    ZbProgressBar window;
    const QString text = QStringLiteral("Downloading <b>BOLD</b><img src=\"x.png\">");
    window.StartTransfer(text, QStringLiteral("/tmp/x"), false);
    EXPECT_EQ(window.InfoLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.InfoLabel()->text(), text);
    window.close();
}

TEST(ServiceTexts, TheInvitationShowsTheServicesDialInTextAsText)
{
    ApiEnvironment env;
    const QString code = QStringLiteral("1234567");
    const QString numbers = QStringLiteral("+1 555 0100 <b>call now</b><br />&amp;<img src=x>");
    const QString guestCode = QStringLiteral("42</b><i>");
    QStandardItemModel model(0, 3);
    model.appendRow({new QStandardItem(code), new QStandardItem(QStringLiteral("Weekly")), new QStandardItem(code)});
    InviteHost host;
    host.plannedModel = [&] { return &model; };
    host.findPlanned = [&](const QString& wanted, InviteSession& out) {
        if (wanted != code)
            return false;
        out = {code, QStringLiteral("Weekly"), numbers, guestCode};
        return true;
    };
    host.inSession = [] { return false; };
    host.joinUrl = [](bool, bool, const QString& c) { return QStringLiteral("https://meet.example/j?p=%1&x=<b>").arg(c); };
    host.publicSite = QStringLiteral("https://meet.example/\"><b>site</b>");
    WizardInvite wizard(nullptr, host, code, QString());

    // The instant-message page: our own line break and bold marks, the service's texts as they
    // are (what a reader of the label sees is the plain text of its markup).
    QLabel* result = wizard.IMPage()->ResultLabel();
    ASSERT_EQ(result->textFormat(), Qt::RichText);
    QTextDocument shown;
    shown.setHtml(result->text());
    const QString plain = shown.toPlainText();
    EXPECT_TRUE(plain.contains(numbers)) << plain.toStdString();
    EXPECT_TRUE(plain.contains(guestCode)) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("https://meet.example/j?p=1234567&x=<b>"))) << plain.toStdString();
    EXPECT_TRUE(result->text().startsWith(QStringLiteral("<b>Invite Message</b>")));
    EXPECT_FALSE(result->text().contains(QStringLiteral("<img"))) << result->text().toStdString();

    // The telephone page likewise.
    wizard.PhonePage()->initializePage();
    QTextDocument phone;
    phone.setHtml(wizard.PhonePage()->Instructions()->text());
    EXPECT_TRUE(phone.toPlainText().contains(numbers)) << phone.toPlainText().toStdString();
    EXPECT_TRUE(phone.toPlainText().contains(host.publicSite)) << phone.toPlainText().toStdString();
    EXPECT_FALSE(wizard.PhonePage()->Instructions()->text().contains(QStringLiteral("<img")));
}

TEST(ServiceTexts, TheCaptureFilterTakesOnlyServerAddresses)
{
    telarix::test::LogCapture log;
    const struct
    {
        const char* why;
        QStringList servers;
        QString filter;
        bool null;
    } cases[] = {
        {"addresses", {QStringLiteral("192.0.2.10"), QStringLiteral("2001:db8::1")},
         QStringLiteral("host 192.0.2.10 or host 2001:db8::1"), false},
        {"host names", {QStringLiteral("localhost"), QStringLiteral("192.0.2.10")},
         QStringLiteral("host localhost or host 192.0.2.10"), false},
        // Words libpcap takes for its keywords look like host names but break the whole filter,
        // as does a name it cannot look up; the entries around them stay usable.
        {"pcap keywords and unknown names skipped",
         {QStringLiteral("tcp"), QStringLiteral("192.0.2.10"), QStringLiteral("port"), QStringLiteral("localhost"),
          QStringLiteral("broadcast"), QStringLiteral("nowhere.invalid")},
         QStringLiteral("host 192.0.2.10 or host localhost"), false},
        {"only a keyword", {QStringLiteral("tcp")}, QString(), true},
        {"filter words skipped", {QStringLiteral("0.0.0.0 or tcp"), QStringLiteral("192.0.2.10"),
                                  QStringLiteral("192.0.2.11 and not port 22"), QStringLiteral("(x)")},
         QStringLiteral("host 192.0.2.10"), false},
        {"nothing usable", {QStringLiteral("0.0.0.0 or tcp"), QStringLiteral("")}, QString(), true},
        {"empty list", {}, QStringLiteral(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString filter = DialogAbout::CaptureFilter(c.servers);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(filter.isNull(), c.null);
    }
    EXPECT_TRUE(Logged(log, QStringLiteral("Capture: Server address ignored: 0.0.0.0 or tcp")));
    EXPECT_TRUE(Logged(log, QStringLiteral("Capture: Server address ignored: tcp")));
}

TEST(SupportRequestType, TheBoxOffersTheEmailAnswerBeforeAndAfterAServiceWithoutTypes)
{
    ApiEnvironment env;
    FakeApi fake(QJsonObject{{QStringLiteral("getNearestServer"),
                              QJsonArray{Body(QStringLiteral("<zorbeth><ipdns>t.example</ipdns></zorbeth>"))}}});
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    const QString email = QStringLiteral("Please respond to me by email.");

    // Before the service's list: the client's own choice, type 4.
    EXPECT_EQ(orv->GetSupportOptions(), (QHash<int, QString>{{4, email}}));

    // The stand-in lists no types: the box still offers the e-mail answer, and a request sends
    // its type.
    QSignalSpy servers(orv.get(), &Orv::SignalOrvGetClosestServers);
    ASSERT_GE(orv->GetClosestServers(QString(), QStringLiteral("t")), 0);
    ASSERT_TRUE(servers.wait(kWaitMs));
    ASSERT_TRUE(servers.at(0).at(0).toBool());
    DialogSupport dialog(nullptr);
    dialog.OpenSupport(nullptr);
    ASSERT_EQ(dialog.TypeBox()->count(), 1);
    EXPECT_EQ(dialog.TypeBox()->currentText(), email);
    dialog.SubmitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(QueriesFor(fake, QStringLiteral("supportRequest")).size() == 1, kWaitMs);
    EXPECT_EQ(QueryValue(QueriesFor(fake, QStringLiteral("supportRequest")).at(0), QStringLiteral("t")),
              QStringLiteral("4"));
    dialog.close();
}

TEST(ServiceTexts, ACaptureWhoseServerListHoldsOnlyFilterWordsDoesNotStart)
{
    ApiEnvironment env;
    FakeApi fake;
    ASSERT_TRUE(fake.started());
    auto orv = MakeOrv(fake.url());
    // One command first, so the client has a connected socket whose local address names the
    // adapter to capture on.
    ASSERT_GE(orv->JoinQueue(QStringLiteral("warm-up"), nullptr), 0);
    ASSERT_EQ(fake.queries(1).size(), 1);
    orv->SetServerIps({QStringLiteral("0.0.0.0 or tcp")});
    telarix::test::LogCapture log;
    DialogAbout dialog(nullptr);
    dialog.SetCaptureProbe([](QString*) { return true; });
    dialog.DetectButton()->click();
    ASSERT_TRUE(dialog.StartButton()->isEnabled());
    dialog.StartButton()->click();
    // Nothing is captured: a filter without servers would take every packet of the adapter.
    EXPECT_FALSE(dialog.StopButton()->isEnabled());
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
    EXPECT_TRUE(Logged(log, QStringLiteral("Capture: Server address ignored: 0.0.0.0 or tcp")));
    EXPECT_TRUE(Logged(log, QStringLiteral("Capture: No usable server address")));
}

TEST(ServiceTexts, AccountToolTipsShowTheDescriptionAsItIs)
{
    ApiEnvironment env;
    auto orv = MakeOrv(QUrl(QStringLiteral("http://127.0.0.1:1")));
    DialogSupport support(nullptr);
    DialogAbout about(nullptr);
    // What a tool tip shows of its text: rendered when it looks like markup, else the text.
    auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    for (const char* label : {"Tom & Jerry", "<img src=x>Pro", "Pro"}) {
        SCOPED_TRACE(label);
        CAccountInfo account;
        account.validated = true;
        account.skinLabel = QString::fromUtf8(label);
        support.SlotOrvAccountInfo(account);
        about.SlotOrvAccountInfo(account);
        EXPECT_EQ(shown(support.AccountLabel()->toolTip()), account.ToString());
        EXPECT_EQ(shown(about.AccountLabel()->toolTip()), account.ToString());
    }
}
