// The file manager against the fake service and its file server: search, rename (and a
// refused rename put back), upload of a 20 MB file arriving intact, a batch download of three
// files under their suggested names followed by the archiving of the batch, archive or restore
// by the search type, and the suggested names made safe.

#include "api/api_testsupport.h"
#include "net/test_netsupport.h"

#include "api/logwindowservices.h"
#include "foundation/logcapture.h"
#include "foundation/zbprogressbar.h"
#include "tools/filemanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTableView>

using namespace apitest;

namespace {

QByteArray Sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool MakeFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator generator(seed);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        generator.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        const qint64 n = std::min<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

struct Harness {
    ApiEnvironment env;
    QTemporaryDir store;
    FakeApi fake;
    QTemporaryDir dir;
    std::unique_ptr<Orv> orv;
    std::unique_ptr<LogWindowServices> reporter;
    QString nextOpen;
    // The name the save dialog answers with (empty: the proposed one), and the filters it was given.
    QString nextSave;
    QStringList proposed;
    QStringList filters;
    QStringList questions;
    bool answer = true;
    std::unique_ptr<DialogFiles> dialog;

    explicit Harness(const QJsonObject& routes = QJsonObject(), const QJsonObject& commands = QJsonObject())
        : fake(commands, QStringList(), routes,
               QStringList{QStringLiteral("--store-dir"), store.path(), QStringLiteral("--upload-status"),
                           QStringLiteral("ok")})
    {
    }

    bool start()
    {
        if (!fake.started())
            return false;
        orv = MakeOrv(fake.url());
        reporter = std::make_unique<LogWindowServices>(*orv);
        ZbProgressBar::SetUploadReporter(reporter.get());
        DialogFiles::Choosers choosers;
        choosers.openFile = [this](QWidget*, const QString&, const QString&) { return nextOpen; };
        choosers.saveFile = [this](QWidget*, const QString&, const QString& path, const QString& filter) {
            proposed << path;
            filters << filter;
            return dir.filePath(nextSave.isEmpty() ? QFileInfo(path).fileName() : nextSave);
        };
        choosers.ask = [this](QWidget*, const QString& question) {
            questions << question;
            return answer;
        };
        dialog = std::make_unique<DialogFiles>(nullptr, nullptr, orv.get(), choosers);
        dialog->OpenFileManager();
        return true;
    }
    ~Harness()
    {
        dialog.reset();
        ZbProgressBar::SetUploadReporter(nullptr);
    }

    bool search(int type)
    {
        dialog->TypeBox()->setCurrentIndex(type);
        QMetaObject::invokeMethod(dialog.get(), "SlotLoadFiles");
        return QTest::qWaitFor([&] { return !dialog->IsBusy(); }, kWaitMs);
    }
    bool upload(const QString& path)
    {
        nextOpen = path;
        dialog->UploadButton()->click();
        const bool done =
            QTest::qWaitFor([&] { return dialog->UploadButton()->isEnabled() && !dialog->IsBusy(); }, kWaitMs);
        if (!done)
            fprintf(stderr, "upload enabled %d busy %d\n", dialog->UploadButton()->isEnabled(), dialog->IsBusy());
        return done;
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < dialog->Model().rowCount(); ++r)
            out << dialog->Model().item(r, c)->text();
        out.sort();
        return out;
    }
    void selectAll() { dialog->Table()->selectAll(); }
    // Download what is selected and wait for the dialog to be ready again.
    bool download()
    {
        dialog->DownloadButton()->click();
        const bool done =
            QTest::qWaitFor([&] { return dialog->DownloadButton()->isEnabled() && !dialog->IsBusy(); }, kWaitMs);
        if (!done)
            fprintf(stderr, "download enabled %d busy %d title %s\n", dialog->DownloadButton()->isEnabled(),
                    dialog->IsBusy(), qPrintable(dialog->ProgressWindow()->windowTitle()));
        return done;
    }
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(FileManager, SuggestedNamesAreSafeFileNames)
{
    struct Case {
        const char* name;
        CArchive record;
        bool staff;
        QString expected;
    };
    auto record = [](const char* ou, const char* date, const char* fn, quint64 oid = 0) {
        CArchive a;
        a.ownerUserName = QString::fromUtf8(ou);
        a.date = QString::fromUtf8(date);
        a.fileName = QString::fromUtf8(fn);
        a.ownerId = oid;
        return a;
    };
    const Case cases[] = {
        {"plain", record("user7", "2011-10-11 14:05:00", "plan.pdf"), false,
         QStringLiteral("user7 - 2011-10-11 14.05.00 - plan.pdf")},
        {"owner id", record("", "", "plan.pdf", 42), false, QStringLiteral("User42 - plan.pdf")},
        {"staff", record("user7", "", "kn4-report.tar.gz"), true, QStringLiteral("kn4-report_user7.tar.gz")},
        {"staff no dot", record("user7", "", "kn4-notes"), true, QStringLiteral("kn4-notes_user7.")},
        {"separators", record("a/b", "", "..\\x/y"), false, QStringLiteral("a_b - .._x_y")},
        {"leading dots", record("", "", "../../.bashrc"), false, QStringLiteral("_.._.bashrc")},
        {"hidden", record("", "", ".profile"), false, QStringLiteral("profile")},
        {"nul", record("", "", "a\0b"), false, QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogFiles::SuggestedName(c.record, c.staff), c.expected);
    }
    CArchive withNul;
    withNul.fileName = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    EXPECT_EQ(DialogFiles::SuggestedName(withNul, false), QStringLiteral("abcd"));
}

TEST(FileManager, DateRangeReachesPast2020AndCriteriaTrackTheSearch)
{
    Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_GT(h.dialog->ToEdit()->maximumDate(), QDate(2100, 1, 1));
    h.dialog->UseDatesBox()->setChecked(true);
    h.dialog->ToEdit()->setDate(QDate(2030, 6, 1));
    EXPECT_EQ(h.dialog->ToEdit()->date(), QDate(2030, 6, 1));
    // Delete is disabled until "Disable Delete" is cleared.
    EXPECT_FALSE(h.dialog->DeleteButton()->isEnabled());
    ASSERT_TRUE(h.search(2));
    EXPECT_EQ(h.dialog->ArchiveButton()->text(), QStringLiteral("Restore"));
    EXPECT_TRUE(h.dialog->OutOfSyncLabel()->isHidden());
    h.dialog->TypeBox()->setCurrentIndex(0);
    EXPECT_FALSE(h.dialog->OutOfSyncLabel()->isHidden());
    ASSERT_TRUE(h.search(1));
    EXPECT_FALSE(h.dialog->ArchiveButton()->isEnabled());
    ASSERT_TRUE(h.search(0));
    EXPECT_EQ(h.dialog->ArchiveButton()->text(), QStringLiteral("Archive"));
}

TEST(FileManager, UploadRenameDownloadBatchAndArchive)
{
    Harness h;
    ASSERT_TRUE(h.start());
    // Three uploads: one of 20 MB, two small ones.
    const QString big = h.dir.filePath(QStringLiteral("big.bin"));
    ASSERT_TRUE(MakeFile(big, 20 * 1024 * 1024, 1));
    const QString one = h.dir.filePath(QStringLiteral("one.txt"));
    const QString two = h.dir.filePath(QStringLiteral("two.txt"));
    ASSERT_TRUE(MakeFile(one, 1000, 2));
    ASSERT_TRUE(MakeFile(two, 3000, 3));
    telarix::test::LogCapture log(0);
    ASSERT_TRUE(h.search(0));
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("Gui: File Manager: 0 listed")), kWaitMs);
    for (const QString& path : {big, one, two})
        ASSERT_TRUE(h.upload(path)) << path.toStdString();
    // The support log counts the rows each list showed.
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("Gui: File Manager: 3 listed")), kWaitMs);
    // Each upload searched again (current files): all three are listed, the last one selected.
    EXPECT_EQ(h.column(6), (QStringList{QStringLiteral("big.bin"), QStringLiteral("one.txt"),
                                        QStringLiteral("two.txt")}));
    // The 20 MB file arrived intact: the server's copy has the same SHA-256.
    const QStringList stored = QDir(h.store.path()).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 3);
    QString bigStored;
    for (const QString& name : stored)
        if (QFileInfo(QDir(h.store.path()).filePath(name)).size() == QFileInfo(big).size())
            bigStored = QDir(h.store.path()).filePath(name);
    ASSERT_FALSE(bigStored.isEmpty()) << stored.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Sha256Of(bigStored), Sha256Of(big));
    int bigRow = -1;
    for (int r = 0; r < h.dialog->Model().rowCount(); ++r)
        if (h.dialog->Model().item(r, 6)->text() == QStringLiteral("big.bin"))
            bigRow = r;
    ASSERT_GE(bigRow, 0);
    QSignalSpy edits(h.orv.get(), &Orv::SignalOrvFileEditInfo);
    h.dialog->Model().item(bigRow, 2)->setText(QStringLiteral("  Big data  "));
    ASSERT_TRUE(edits.wait(kWaitMs));
    ASSERT_TRUE(h.search(0));
    EXPECT_TRUE(h.column(2).contains(QStringLiteral("Big data")));

    // A refused rename is reported and the old name comes back.
    QSignalSpy failures(h.dialog.get(), &DialogFiles::SignalFailure);
    for (int r = 0; r < h.dialog->Model().rowCount(); ++r)
        if (h.dialog->Model().item(r, 2)->text() == QStringLiteral("Big data"))
            h.dialog->Model().item(r, 2)->setText(QStringLiteral("please refuse"));
    ASSERT_TRUE(failures.wait(kWaitMs));
    EXPECT_TRUE(h.column(2).contains(QStringLiteral("Big data")));
    EXPECT_FALSE(h.column(2).contains(QStringLiteral("please refuse")));

    // Batch download of the three, each under its suggested name, then one archive request.
    h.selectAll();
    QSignalSpy archived(h.orv.get(), &Orv::SignalOrvFileArchive);
    h.dialog->DownloadButton()->click();
    ASSERT_TRUE(archived.wait(kWaitMs));
    ASSERT_EQ(h.proposed.size(), 3);
    for (const QString& path : h.proposed) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(name.startsWith(QStringLiteral("user7 - 2026-12-14 07.05."))) << name.toStdString();
        EXPECT_TRUE(QFile::exists(h.dir.filePath(name))) << name.toStdString();
    }
    for (const QString& path : h.proposed) {
        if (path.endsWith(QStringLiteral("big.bin")))
            EXPECT_EQ(Sha256Of(h.dir.filePath(QFileInfo(path).fileName())), Sha256Of(big));
    }
    // The archive reply lists the current files: none are left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialog->IsBusy(); }, kWaitMs));
    EXPECT_EQ(h.dialog->Model().rowCount(), 0);
    ASSERT_TRUE(h.search(2));
    EXPECT_EQ(h.dialog->Model().rowCount(), 3);

    // Restore is decided by the search type, whatever the button says.
    h.dialog->ArchiveButton()->setText(QStringLiteral("Archiv"));
    h.selectAll();
    h.dialog->ArchiveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialog->IsBusy(); }, kWaitMs));
    ASSERT_TRUE(h.search(0));
    EXPECT_EQ(h.dialog->Model().rowCount(), 3);

    // Delete, once "Disable Delete" is cleared, after the question.
    h.dialog->DisableDeleteBox()->click();
    ASSERT_TRUE(h.dialog->DeleteButton()->isEnabled());
    h.selectAll();
    h.dialog->DeleteButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialog->IsBusy(); }, kWaitMs));
    EXPECT_EQ(h.questions.last(), QStringLiteral("DELETE 3 Selected File(s)?"));
    EXPECT_EQ(h.dialog->Model().rowCount(), 0);
    EXPECT_FALSE(h.dialog->DownloadButton()->isEnabled());
}

TEST(FileManager, SaveNameChangedAfterTheDialogIsAskedAboutBeforeAFileIsReplaced)
{
    // The dialog answers with names it read its own way (a typed copy".profile" comes back as
    // .profile); cleaned, they name a file already there, which the dialog never asked about.
    struct Row {
        const char* typed;
        bool replace;
    };
    const Row rows[] = {{".profile", false}, {"\"profile\"", false}, {"pro\x01" "file", false}, {"..profile", true}};
    Harness h;
    ASSERT_TRUE(h.start());
    // Kept in the list after each download.
    h.dialog->AutoArchiveBox()->setChecked(false);
    // The service's name cleans to nothing: the dialog's filter must still show the folder.
    const QString quote = h.dir.filePath(QStringLiteral("\""));
    ASSERT_TRUE(MakeFile(quote, 3000, 5));
    ASSERT_TRUE(h.upload(quote));
    ASSERT_TRUE(h.search(0));
    const QString existing = h.dir.filePath(QStringLiteral("profile"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("precious");
        }
        h.questions.clear();
        h.answer = row.replace;
        h.nextSave = QString::fromLatin1(row.typed);
        h.selectAll();
        ASSERT_TRUE(h.download());
        ASSERT_EQ(h.questions.size(), 1);
        EXPECT_EQ(h.questions.front(), QStringLiteral("profile already exists.\nDo you want to replace it?"));
        EXPECT_EQ(ReadAll(existing), row.replace ? ReadAll(quote) : QByteArray("precious"));
    }
    for (const QString& filter : h.filters)
        EXPECT_EQ(filter, QStringLiteral("All Files (*)"));
}

TEST(FileManager, DownloadCutHalfWayIsReportedAndTheBatchStops)
{
    // The service refuses the first download key; the file server sends half of the first file
    // and goes away; then a service whose certificate nobody vouches for is asked for the key.
    Harness h(QJsonObject{{QStringLiteral("/file/f201"),
                           QJsonArray{QJsonObject{{QStringLiteral("blob"), 2000000}, {QStringLiteral("cut"), 1000000}}}}},
              QJsonObject{{QStringLiteral("file.getDownloadKey"),
                           QJsonArray{Body(QStringLiteral("<zorbeth><error>415 no such file</error></zorbeth>"))}}});
    ASSERT_TRUE(h.start());
    telarix::test::LogCapture log;
    const QString cut = h.dir.filePath(QStringLiteral("cut.bin"));
    ASSERT_TRUE(MakeFile(cut, 2000000, 6));
    ASSERT_TRUE(h.upload(cut));
    ASSERT_TRUE(h.search(0));
    ZbProgressBar* window = h.dialog->ProgressWindow();
    const QStringList failed{QStringLiteral("Gui: Error Dialog: Download Failed")};
    nettest::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    const nettest::FakeService::Options rogueOptions = nettest::UntrustedOptions(certificates);
    nettest::FakeService rogue(rogueOptions);
    ASSERT_TRUE(rogue.started()) << rogue.error().toStdString();
    const QUrl rogueUrl = NormalizeUrl(QStringLiteral("https://localhost:%1").arg(rogue.port()));

    // One file, whose download never begins, then whose bytes stop half-way, then whose key is
    // asked of a server with a refused certificate: each time the window says so, once, with
    // the refusal and its reason when there is one, and ends; Download can be pressed again.
    struct Attempt {
        const char* name;
        QUrl service;
        QString shown;
    };
    const Attempt attempts[] = {
        {"no key", h.fake.url(), QStringLiteral("Download Failed")},
        {"cut half-way", h.fake.url(), QStringLiteral("Download Failed")},
        {"refused certificate", rogueUrl,
         QStringLiteral("Download Failed\nThe certificate of localhost was refused: it is not trusted.")},
    };
    int attempt = 0;
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.name);
        ++attempt;
        h.orv->SetWebServerUrl(a.service);
        h.selectAll();
        ASSERT_TRUE(h.download());
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.Messages().filter(failed.front()).size() >= attempt; }, kWaitMs));
        EXPECT_EQ(log.Messages().filter(failed.front()).size(), attempt);
        EXPECT_EQ(log.Messages().filter(failed.front()).last(), QStringLiteral("Gui: Error Dialog: ") + a.shown);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Download Failed"));
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(QFile::exists(h.dir.filePath(QFileInfo(h.proposed.last()).fileName())));
    }
    h.orv->SetWebServerUrl(h.fake.url());

    // A batch of three with the cut file among them: the failure is reported and the batch ends.
    for (const QString& name : {QStringLiteral("a.bin"), QStringLiteral("b.bin")}) {
        ASSERT_TRUE(MakeFile(h.dir.filePath(name), 1000, 7));
        ASSERT_TRUE(h.upload(h.dir.filePath(name)));
    }
    ASSERT_TRUE(h.search(0));
    ASSERT_EQ(h.dialog->Model().rowCount(), 3);
    h.selectAll();
    ASSERT_TRUE(h.download());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Messages().filter(failed.front()).size() >= 4; }, kWaitMs));
    EXPECT_EQ(log.Messages().filter(failed.front()).size(), 4);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Download Failed"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(h.fake.count(QStringLiteral("file.archive")), 0);
}

// Three files are listed; the service refuses (or does not answer) what is asked next. The user
// is told why, and the table keeps the files the service still holds.
TEST(FileManager, ARefusedOrFailedCommandIsToldAndTheListKept)
{
    const QString three = QStringLiteral(
        "<zorbeth><records>"
        "<record><id>1</id><h>f1</h><n>one</n><fn>one.txt</fn><s>10</s><ou>user7</ou><date>2026-12-14 07:05:01</date></record>"
        "<record><id>2</id><h>f2</h><n>two</n><fn>two.txt</fn><s>20</s><ou>user7</ou><date>2026-12-14 07:05:02</date></record>"
        "<record><id>3</id><h>f3</h><n>three</n><fn>three.txt</fn><s>30</s><ou>user7</ou><date>2026-12-14 07:05:03</date></record>"
        "</records></zorbeth>");
    enum class Action { Delete, Archive, ListArchived };
    struct Case {
        const char* name;
        const char* word;
        QJsonObject reply;
        Action action;
        QString box;
    };
    const QJsonObject closed{{QStringLiteral("close"), true}};
    const Case cases[] = {
        {"refused delete", "file.delete", Body(QStringLiteral("<zorbeth><error>delete refused</error></zorbeth>")),
         Action::Delete, QStringLiteral("The service did not delete the selected files: delete refused")},
        {"unanswered delete", "file.delete", closed, Action::Delete,
         QStringLiteral("The service did not delete the selected files: it did not answer")},
        {"refused archive", "file.archive", Body(QStringLiteral("<zorbeth><error>415 archive refused</error></zorbeth>")),
         Action::Archive, QStringLiteral("The service did not archive the selected files: archive refused")},
        {"failed list", "file.list", Body(QStringLiteral("<zorbeth><error>list refused</error></zorbeth>")),
         Action::ListArchived, QStringLiteral("The list of files could not be read from the service: list refused")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray lists{Body(three)};
        QJsonObject commands;
        if (QLatin1String(c.word) == QLatin1String("file.list"))
            lists.append(c.reply);
        else
            commands.insert(QString::fromLatin1(c.word), QJsonArray{c.reply});
        commands.insert(QStringLiteral("file.list"), lists);
        Harness h(QJsonObject(), commands);
        ASSERT_TRUE(h.start());
        telarix::test::LogCapture log;
        ASSERT_TRUE(h.search(0));
        const QStringList listed{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        ASSERT_EQ(h.column(0), listed);

        switch (c.action) {
        case Action::Delete:
            h.dialog->DisableDeleteBox()->click();
            h.dialog->Table()->selectRow(0);
            h.dialog->DeleteButton()->click();
            break;
        case Action::Archive:
            h.selectAll();
            h.dialog->ArchiveButton()->click();
            break;
        case Action::ListArchived:
            h.dialog->TypeBox()->setCurrentIndex(2);
            QMetaObject::invokeMethod(h.dialog.get(), "SlotLoadFiles");
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialog->IsBusy(); }, kWaitMs));
        ASSERT_EQ(h.fake.count(QString::fromLatin1(c.word)), QLatin1String(c.word) == QLatin1String("file.list") ? 2 : 1);
        EXPECT_EQ(log.Messages().filter(QStringLiteral("Gui: Error Dialog: ") + c.box).size(), 1)
            << log.Messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(h.column(0), listed);
        EXPECT_TRUE(h.dialog->DownloadButton()->isEnabled());
        // The rows are those of the current files: Archive archives them, and a changed file
        // location is shown as a search still to be made.
        EXPECT_EQ(h.dialog->ArchiveButton()->text(), QStringLiteral("Archive"));
        EXPECT_EQ(h.dialog->OutOfSyncLabel()->isHidden(), c.action != Action::ListArchived);
    }
}
