/*
 * Implements a read-only chat view with copy, print, save and font actions, and an input box that
 * turns Enter into a signal. The constructor builds the actions once; shortcuts and the context
 * menu share them, and the menu refreshes their enabled state when it is created. Both save
 * actions run through SaveToFile, which asks for a path and filter, derives the extension from the
 * filter and passes it to WriteFile, where it selects the format. Copying and saving text both
 * take their content from DocumentText.
 */
#include "foundation/zbtextbrowser.h"

#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "foundation/themeicons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocumentFragment>

namespace {
const QString kLastPathKey = QStringLiteral("pref_lastPathSave");
}

ZbTextBrowser::ZbTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    ReadViewportsAsTheirFields();
    setWordWrapMode(QTextOption::WordWrap);
    setReadOnly(true);
    setCursorWidth(1);

    // Keeps the untranslated literal beside each action so that changeEvent can translate it anew;
    // the stored pointer stays valid because string literals live as long as the program.
    auto make = [this](const char* icon, const char* text, const QKeySequence& key, void (ZbTextBrowser::*slot)()) {
        auto* action = new QAction(ThemeIcon(QString::fromLatin1(icon)), tr(text), this);
        action->setShortcut(key);
        // Limits the shortcut to when the view or a child has the focus, so Ctrl+C in another
        // widget of the window is not taken.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut needs the action attached to a widget, and the context menu exists only
        // while it is open.
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        m_actionTexts.append({action, text});
        return action;
    };
    m_copy = make(":/Images/Resources/copy.png", QT_TR_NOOP("&Copy"), QKeySequence::Copy, &ZbTextBrowser::SlotCopy);
    m_selectAll = make(":/Images/Resources/selection.png", QT_TR_NOOP("Select &All"), QKeySequence::SelectAll,
                       &ZbTextBrowser::SlotSelectAll);
    m_print = make(":/Images/Resources/printer3.png", QT_TR_NOOP("Print..."), QKeySequence::Print, &ZbTextBrowser::SlotPrint);
    m_saveAll = make(":/Images/Resources/disk_blue.png", QT_TR_NOOP("Save to File..."), QKeySequence::Save,
                     &ZbTextBrowser::SlotSaveAll);
    m_saveSelection = make(":/Images/Resources/disk_blue_window.png", QT_TR_NOOP("Save Selection to File..."),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &ZbTextBrowser::SlotSaveSelection);
    m_changeFont = make(":/Images/Resources/font.png", QT_TR_NOOP("Change Font..."), QKeySequence(Qt::CTRL | Qt::Key_F),
                        &ZbTextBrowser::SlotChangeFont);

    setHtml(QStringLiteral("<qt type=detail>"));
    moveCursor(QTextCursor::End);
    connect(this, &QTextBrowser::copyAvailable, this, &ZbTextBrowser::SlotCopyAvailable);
}

ZbTextBrowser::~ZbTextBrowser()
{
    // The actions are children of the view; deleting one here also takes it off the parent's list,
    // so QObject's destructor does not delete it a second time.
    for (QAction* action : {m_copy, m_selectAll, m_print, m_saveAll, m_saveSelection, m_changeFont}) {
        disconnect(action, nullptr, this, nullptr);
        removeAction(action);
        delete action;
    }
}

QString ZbTextBrowser::DocumentText(bool html, bool selectionOnly) const
{
    if (selectionOnly) {
        const QTextDocumentFragment selection = textCursor().selection();
        return html ? selection.toHtml() : selection.toPlainText();
    }
    return html ? document()->toHtml() : document()->toPlainText();
}

void ZbTextBrowser::SlotCopyAvailable(bool bAvailable)
{
    m_copyAvailable = bAvailable;
}

void ZbTextBrowser::SlotCopy()
{
    const QString plain = DocumentText(false, true);
    const QString html = DocumentText(true, true);
    // An empty selection leaves the clipboard's present content alone.
    if (plain.isEmpty())
        return;
    QClipboard* clipboard = QApplication::clipboard();
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(plain);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (clipboard->supportsSelection()) {
        // The clipboard takes ownership of the data it is given, so the selection buffer (as on
        // X11) needs an object of its own.
        auto* selection = new QMimeData;
        selection->setHtml(html);
        selection->setText(plain);
        clipboard->setMimeData(selection, QClipboard::Selection);
    }
}

void ZbTextBrowser::SlotSelectAll()
{
    selectAll();
}

void ZbTextBrowser::SlotPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print Chat"));
    if (dialog.exec() == QDialog::Accepted)
        document()->print(&printer);
}

void ZbTextBrowser::SlotSaveAll()
{
    SaveToFile(false);
}

void ZbTextBrowser::SlotSaveSelection()
{
    SaveToFile(true);
}

void ZbTextBrowser::SlotChangeFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, QFont(), this);
    if (ok)
        setFont(font);
}

// Reads the three characters after the first "*.", so the translated wording around the pattern
// does not matter: "HTML version (*.htm *.html)" gives "htm". A filter without a pattern counts as
// text.
QString ZbTextBrowser::FilterExtension(const QString& filter)
{
    const int at = filter.indexOf(QStringLiteral("*."));
    if (at < 0)
        return QStringLiteral("txt");
    return filter.mid(at + 2, 3).trimmed();
}

// With extension "htm", "chat" becomes "chat.htm", while "chat.log" keeps the name the user typed.
QString ZbTextBrowser::SavePath(const QString& chosen, const QString& extension)
{
    if (chosen.contains(QLatin1Char('.')))
        return chosen;
    return chosen + QLatin1Char('.') + extension;
}

// On cancel it returns false and leaves choice untouched. On success the path can still be empty,
// which the caller has to check.
bool ZbTextBrowser::AskForSaveFile(const QString& startFolder, SaveChoice* choice)
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("Text Only (*.txt)"), tr("HTML version (*.htm *.html)"), tr("PDF version (*.pdf)")});
    dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    choice->path = files.isEmpty() ? QString() : files.first();
    choice->filter = dialog.selectedNameFilter();
    choice->folder = dialog.directory().absolutePath();
    return true;
}

void ZbTextBrowser::SaveToFile(bool selectionOnly)
{
    SaveChoice choice;
    if (!AskForSaveFile(SettingsGetText(kLastPathKey, DataDirectory(), false), &choice))
        return;
    const QString extension = FilterExtension(choice.filter);
    // Remembered before anything is written, so the folder is kept even if the save then fails.
    SettingsSetText(kLastPathKey, choice.folder);
    if (choice.path.isEmpty())
        return;
    WriteFile(SavePath(choice.path, extension), extension, selectionOnly);
}

// The format follows extension, not the suffix of path: "chat.log" saved with the HTML filter
// holds HTML. Each failure shows its own dialog, so a caller need not report it again.
bool ZbTextBrowser::WriteFile(const QString& path, const QString& extension, bool selectionOnly)
{
    if (extension == QLatin1String("pdf")) {
        // A PDF always holds the whole conversation; the printer writes straight to the path,
        // so a failure is read back from its state and the file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        document()->print(&printer);
        // QFileInfo gives size 0 for a missing file, so this covers a file never created as well
        // as an empty one.
        if (printer.printerState() == QPrinter::Error || QFileInfo(path).size() <= 0) {
            ShowErrorDialog(tr("The chat could not be saved to %1.").arg(QDir::toNativeSeparators(path)), this);
            return false;
        }
        return true;
    }
    // Whatever is not "txt" is written as HTML here, PDF having returned above.
    const QString text = DocumentText(extension != QLatin1String("txt"), selectionOnly);
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed save
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        ShowErrorDialog(tr("The chat could not be saved to %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()),
                        this);
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // A short write skips commit(), and the destructor then discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        ShowErrorDialog(tr("The chat could not be saved to %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()),
                        this);
        return false;
    }
    return true;
}

// The caller deletes the menu. The actions survive that because they belong to the view and the
// menu merely lists them.
QMenu* ZbTextBrowser::CreateContextMenu()
{
    const bool hasText = !document()->toPlainText().isEmpty();
    auto* menu = new QMenu(tr("Text Options"), this);
    menu->addAction(m_copy);
    menu->addAction(m_print);
    menu->addAction(m_saveAll);
    menu->addAction(m_saveSelection);
    menu->addSeparator();
    menu->addAction(m_changeFont);
    menu->addSeparator();
    menu->addAction(m_selectAll);
    // These two need a selection, tracked through copyAvailable; the actions further down need any
    // text at all.
    m_copy->setEnabled(m_copyAvailable);
    m_saveSelection->setEnabled(m_copyAvailable);
    m_print->setEnabled(hasText);
    m_saveAll->setEnabled(hasText);
    m_selectAll->setEnabled(hasText);
    m_changeFont->setEnabled(true);
    return menu;
}

void ZbTextBrowser::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // Blocks until the menu closes, so it can be deleted right after.
    menu->exec(event->globalPos());
    delete menu;
}

void ZbTextBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type)
{
    Q_UNUSED(type);
    // Links come from other participants: the view never navigates, and the system only
    // opens what OpenWithSystem's scheme check lets through.
    OpenWithSystem(QString::fromUtf8(name.toEncoded()));
}

void ZbTextBrowser::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Translates from the stored source texts, since the text an action shows is already in
        // the previous language.
        for (const auto& [action, text] : std::as_const(m_actionTexts))
            action->setText(tr(text));
    }
    QTextBrowser::changeEvent(event);
}

ZbTextEdit::ZbTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    ReadViewportsAsTheirFields();
}

namespace {
// Covers the main and the keypad Enter key. Shift+Enter is excluded and reaches QTextEdit, which
// inserts a line break.
bool IsSendKey(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
           && !event->modifiers().testFlag(Qt::ShiftModifier);
}
} // namespace

// The base class is not called, so a double click does not select a word.
void ZbTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    Q_EMIT SignalDoubleClick();
}

void ZbTextEdit::keyPressEvent(QKeyEvent* event)
{
    // Swallowed so that QTextEdit inserts no line break before the release announces the message.
    if (IsSendKey(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ZbTextEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (IsSendKey(event)) {
        event->accept();
        // Emitted on release, when the text is still as typed because the press was held back.
        Q_EMIT SignalEnterPressed();
        return;
    }
    QTextEdit::keyReleaseEvent(event);
}
