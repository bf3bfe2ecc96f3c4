/*
 * Runs the chat view and the chat input field as real widgets and checks what ends up in files, on
 * the clipboard, in signals and in opened links. The save tests set the answer of a scripted
 * dialog, call SaveToFile and read the written file back, using pdftotext for PDF output. They
 * share a fixture that opens the settings inside a temporary configuration home before the view
 * gets its text, and closes them before that home is removed. The other tests build their own
 * widget, and the link test takes over the process-wide URL handlers while it runs.
 */
#include "foundation/logcapture.h"
#include "foundation/settings.h"
#include "foundation/zbtextbrowser.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using telarix::test::LogCapture;

// Receives the links QDesktopServices would hand to the desktop.
class ChatUrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Found by its name, since setUrlHandler is given the string "open"; it has to stay a slot
    // that takes one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// The save dialog answers with what the test chose.
class ScriptedBrowser : public ZbTextBrowser
{
public:
    // Has to be set before each SaveToFile, because the override below hands it over unchanged.
    SaveChoice next;
    QString askedIn;
    // Returns true at once, so no dialog waits for a user and the save goes ahead with the
    // prepared choice.
    bool AskForSaveFile(const QString& startFolder, SaveChoice* choice) override
    {
        askedIn = startFolder;
        *choice = next;
        return true;
    }
};

// As plain text this is two lines, because the br becomes a line break. The accented letters make
// a wrong encoding show up in the saved files.
const QString kChat = QStringLiteral("<b>Ann:</b> hello there<br><b>Bob:</b> r\u00e9sum\u00e9 attached");

// A file that cannot be opened gives a null string, so a comparison with the expected text fails
// instead of stopping the test.
QString ReadUtf8(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

class ZbTextBrowserTest : public ::testing::Test
{
protected:
    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
        ASSERT_TRUE(dir.isValid());
        view.setHtml(kChat);
    }
    void TearDown() override { SettingsClose(); }

    // Built before SetUp runs, so SettingsOpen already finds the temporary home. Members are
    // destroyed in reverse order, so the view goes first and this goes last.
    telarix::test::TempConfigHome config;
    QTemporaryDir dir;
    ScriptedBrowser view;
};

TEST_F(ZbTextBrowserTest, SavesTextHtmlAndPdf)
{
    struct Case { QString name; QString filter; QString expectedFile; };
    // A name without a dot takes the first pattern of its filter: "page" with "*.htm *.html"
    // becomes page.htm, not page.html.
    const Case cases[] = {
        {"plain", "Text Only (*.txt)", "plain.txt"},
        {"page", "HTML version (*.htm *.html)", "page.htm"},
        {"print", "PDF version (*.pdf)", "print.pdf"},
        // A dot anywhere keeps the name as it is, whatever the filter.
        {"my.chat", "PDF version (*.pdf)", "my.chat"},
    };
    for (const Case& c : cases) {
        // The values go in by position: chosen path, chosen filter, folder.
        view.next = {dir.filePath(c.name), c.filter, dir.path()};
        view.SaveToFile(false);
        EXPECT_TRUE(QFile::exists(dir.filePath(c.expectedFile))) << c.expectedFile.toStdString();
    }
    // The comparison is exact, so a trailing line break or a byte order mark left in the text
    // would fail it.
    EXPECT_EQ(ReadUtf8(dir.filePath("plain.txt")), QStringLiteral("Ann: hello there\nBob: r\u00e9sum\u00e9 attached"));
    const QString html = ReadUtf8(dir.filePath("page.htm"));
    EXPECT_TRUE(html.contains(QStringLiteral("<!DOCTYPE HTML"))) << html.left(80).toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("r\u00e9sum\u00e9 attached")));

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is needed";
    // my.chat is read as a PDF too: its dot keeps the name unchanged, but the filter still decides
    // the format.
    for (const QString& pdf : {QStringLiteral("print.pdf"), QStringLiteral("my.chat")}) {
        QProcess p;
        // The "-" makes pdftotext write the text to standard output instead of to a file.
        p.start(pdftotext, {dir.filePath(pdf), QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(text.contains(QStringLiteral("hello there"))) << text.toStdString();
    }
}

TEST_F(ZbTextBrowserTest, SelectionSavesTheSelectionExceptAsPdf)
{
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(0);
    // KeepAnchor leaves the anchor at 0, so the selection covers positions 0 to 16, which is the
    // first line without its line break.
    cursor.setPosition(int(QStringLiteral("Ann: hello there").size()), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);

    view.next = {dir.filePath("sel"), "Text Only (*.txt)", dir.path()};
    view.SaveToFile(true);
    EXPECT_EQ(ReadUtf8(dir.filePath("sel.txt")), QStringLiteral("Ann: hello there"));

    // The same base name is used again; the PDF filter leads to sel.pdf, so sel.txt is not
    // touched.
    view.next = {dir.filePath("sel"), "PDF version (*.pdf)", dir.path()};
    view.SaveToFile(true);
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {dir.filePath("sel.pdf"), "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    // "attached" stands in the second line, outside the selection; finding it shows that the PDF
    // holds the whole chat.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("attached")));
}

TEST_F(ZbTextBrowserTest, NextSaveStartsInTheLastFolder)
{
    // The configuration home is new for each test, so no folder is remembered before the first
    // save.
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("pref_lastPathSave")));
    view.next = {dir.filePath("a"), "Text Only (*.txt)", dir.path()};
    view.SaveToFile(false);
    view.next = {dir.filePath("b"), "Text Only (*.txt)", dir.path()};
    view.SaveToFile(false);
    // askedIn is overwritten by each save, so this is the folder offered for the second one.
    EXPECT_EQ(view.askedIn, dir.path());
}

TEST_F(ZbTextBrowserTest, WriteFailuresAreReported)
{
    // Has to exist before the first failing write, or that message would be missed.
    LogCapture capture(LogMinimum);
    const QString missing = dir.filePath("no/such/folder/chat");
    for (const QString& ext : {QStringLiteral("txt"), QStringLiteral("htm"), QStringLiteral("pdf")}) {
        // WriteFile is called directly, past the dialog, with a folder nobody created, so opening
        // the target fails for each of the three formats.
        EXPECT_FALSE(view.WriteFile(missing + "." + ext, ext, false)) << ext.toStdString();
    }
    // Polls with the event loop running until there are three messages, one for each extension, so
    // reports that arrive late still count.
    QTRY_COMPARE_WITH_TIMEOUT(capture.Messages().filter(QStringLiteral("Error Dialog: The chat could not be saved")).size(), 3, 30000);
}

TEST(ZbTextBrowser, ContextMenuOfAnEmptyViewOffersOnlyTheFont)
{
    ZbTextBrowser view;
    // The caller owns the menu. Declared after the view, it is deleted before it.
    std::unique_ptr<QMenu> menu(view.CreateContextMenu());
    QStringList enabled;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isEnabled())
            enabled << a->text();
    }
    // The whole list is compared, so one more enabled entry fails the test as well.
    EXPECT_EQ(enabled, QStringList({QStringLiteral("Change Font...")}));
    EXPECT_EQ(menu->title(), QStringLiteral("Text Options"));
}

TEST(ZbTextBrowser, CopyWithoutSelectionLeavesTheClipboard)
{
    ZbTextBrowser view;
    view.setHtml(kChat);
    // A known text goes in first, so a copy that wrongly cleared or replaced it would be noticed.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view.CopyAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    view.selectAll();
    view.CopyAction()->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Ann: hello")));
    // The copy has to carry HTML beside the plain text, so that formatting survives a paste.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasHtml());
}

TEST(ZbTextBrowser, LinksGoThroughTheSchemeCheckAndNeverNavigate)
{
    // Both schemes get a handler, the unwanted one too: if "sneaky" were passed on, it would be
    // recorded and the count would be 2.
    ChatUrlRecorder recorder;
    for (const char* s : {"https", "sneaky"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(s), &recorder, "open");
    ZbTextBrowser view;
    view.setHtml(kChat);
    const QString before = view.toHtml();

    view.setSource(QUrl(QStringLiteral("https://example.com/a?b=1")));
    view.setSource(QUrl(QStringLiteral("sneaky:payload")));
    // A view that navigated would have replaced its document; equal HTML before and after shows
    // that it did not.
    EXPECT_EQ(view.toHtml(), before);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://example.com/a?b=1")));
    // The handlers are process-wide and point at a local object, so they are removed before it
    // goes out of scope.
    for (const char* s : {"https", "sneaky"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
}

TEST(ZbTextEdit, ReturnSendsOnReleaseAndShiftReturnBreaksTheLine)
{
    ZbTextEdit edit;
    edit.setPlainText(QStringLiteral("hi"));
    edit.moveCursor(QTextCursor::End);
    QSignalSpy enter(&edit, &ZbTextEdit::SignalEnterPressed);
    QSignalSpy dbl(&edit, &ZbTextEdit::SignalDoubleClick);

    // Press and release are sent separately to show that the press alone signals nothing.
    QTest::keyPress(&edit, Qt::Key_Return);
    EXPECT_EQ(enter.count(), 0);
    QTest::keyRelease(&edit, Qt::Key_Return);
    EXPECT_EQ(enter.count(), 1);
    QTest::keyClick(&edit, Qt::Key_Enter);
    EXPECT_EQ(enter.count(), 2);
    // Neither Return nor Enter may leave a line break in the text they send.
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("hi"));

    QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(enter.count(), 2);
    // Only a change after "hi" is asked for, not the exact character that stands for the line
    // break.
    EXPECT_NE(edit.toPlainText(), QStringLiteral("hi"));
    EXPECT_TRUE(edit.toPlainText().startsWith(QStringLiteral("hi")));

    // In a scroll area the mouse events arrive at the viewport, so the click is sent there and not
    // to the widget itself.
    QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dbl.count(), 1);
}

} // namespace

#include "test_zbtextbrowser.moc"
