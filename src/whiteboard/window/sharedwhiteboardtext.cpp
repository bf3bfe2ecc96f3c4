// Text formatting controls, undo and redo, clearing a slide, and the history panel.

#include "whiteboard/window/sharedwhiteboard.h"

#include "whiteboard/model/commands.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/text.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbnetworkimpl.h"
#include "whiteboard/window/wbwindowform.h"

#include "foundation/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QUndoGroup>

#include <memory>

namespace ZB {

namespace {

// The document must not be null. Selected graphics that have no item, or an item of another type,
// are skipped, so the result may be empty and the callers' loops then do nothing.
QList<Text *> selectedTexts(Document *document)
{
    QList<Text *> texts;
    for (QGraphicsItem *graphics : document->selectedItems()) {
        Item *item = document->toItem(graphics);
        if (item && item->itemType() == Item::ItemText)
            if (auto *text = dynamic_cast<Text *>(item))
                texts << text;
    }
    return texts;
}

} // namespace

// The one list behind both showing and enabling, so a control added here follows both.
QList<QWidget *> SharedWhiteBoard::fontControls() const
{
    return {m_fontFamilyLabel, m_fontFamilyCombo, m_fontSizeLabel,  m_fontSizeCombo,
            m_fontStyleLabel,  m_fontStyleFrame,  m_alignmentLabel, m_alignmentFrame};
}

void SharedWhiteBoard::setFontControlsVisible(bool visible)
{
    for (QWidget *widget : fontControls())
        widget->setVisible(visible);
}

void SharedWhiteBoard::setFontControlsEnabled(bool enabled)
{
    for (QWidget *widget : fontControls())
        widget->setEnabled(enabled);
}

// Lets a temporary QTextEdit do the work: it loads the text's HTML, merges the format over the
// whole selection and gives the HTML back. Merging changes only the properties set in the format,
// so making a text bold keeps its sizes and colours. The callers make sure there is a current
// document.
void SharedWhiteBoard::applyCharFormat(const QTextCharFormat &format)
{
    Document *document = currentDocument();
    for (Text *text : selectedTexts(document)) {
        QTextEdit editor;
        editor.setHtml(text->toHtml());
        editor.selectAll();
        editor.textCursor().mergeCharFormat(format);
        editor.mergeCurrentCharFormat(format);
        // Each text gets a command of its own with its old and new HTML. The undo index is read
        // anew in each round, because the previous push may have moved it.
        pushOnCurrent(new SetShapeTextCommand(document, text, text->toHtml(),
                                              editor.document()->toHtml(), true,
                                              document->undoStack()->index()));
    }
}

// The slide's own font is changed even with nothing selected; the selected texts follow through
// applyCharFormat. m_ignoreFont stops the method while showTextFormat fills the controls, which
// would otherwise write the shown values back into the text.
void SharedWhiteBoard::fontFamilyChanged(const QString &family)
{
    Document *document = currentDocument();
    if (!document || m_ignoreFont)
        return;
    QFont font = document->textFont();
    font.setFamily(family);
    document->setTextFont(font);
    QTextCharFormat format;
    format.setFontFamilies({family});
    applyCharFormat(format);
}

void SharedWhiteBoard::fontSizeChanged(const QString &size)
{
    Document *document = currentDocument();
    if (!document || m_ignoreFont)
        return;
    QFont font = document->textFont();
    // Text that is not a whole number, such as "12.5", converts to 0 and leaves the slide's size
    // unchanged. The selected texts are then given that existing size.
    const int points = size.toInt();
    if (points > 0)
        font.setPointSize(points);
    document->setTextFont(font);
    QTextCharFormat format;
    format.setFontPointSize(font.pointSizeF());
    applyCharFormat(format);
}

void SharedWhiteBoard::fontStyleChanged(QAbstractButton *button)
{
    Document *document = currentDocument();
    if (!document || m_ignoreFont)
        return;
    const bool on = button->isChecked();
    QFont font = document->textFont();
    // Only the property of the clicked button is put into the format, so the merge leaves the
    // other styles of a mixed text alone.
    QTextCharFormat format;
    if (button == m_boldButton) {
        font.setWeight(on ? QFont::Bold : QFont::Normal);
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    } else if (button == m_italicButton) {
        font.setItalic(on);
        format.setFontItalic(on);
    } else if (button == m_underlineButton) {
        font.setUnderline(on);
        format.setFontUnderline(on);
    } else if (button == m_strikeOutButton) {
        font.setStrikeOut(on);
        format.setFontStrikeOut(on);
    }
    document->setTextFont(font);
    applyCharFormat(format);
}

void SharedWhiteBoard::fontAlignmentChanged(QAbstractButton *button)
{
    Document *document = currentDocument();
    if (!document || m_ignoreFont)
        return;
    Qt::Alignment alignment = Qt::AlignLeft;
    if (button == m_alignRightButton)
        alignment = Qt::AlignRight;
    else if (button == m_alignCenterButton)
        alignment = Qt::AlignHCenter | Qt::AlignAbsolute;
    else if (button == m_alignJustifyButton)
        alignment = Qt::AlignJustify;
    document->setTextAlignment(int(alignment));
    for (Text *text : selectedTexts(document)) {
        QTextEdit editor;
        editor.setHtml(text->toHtml());
        // Alignment belongs to paragraphs, and setAlignment reaches only those in the selection,
        // so everything is selected first.
        editor.selectAll();
        editor.setAlignment(alignment);
        button->setChecked(true);
        pushOnCurrent(new SetShapeTextCommand(document, text, text->toHtml(),
                                              editor.document()->toHtml(), true,
                                              document->undoStack()->index()));
    }
}

// Shows a text's format in the controls. A null item or one that is not a text leaves them
// untouched.
void SharedWhiteBoard::showTextFormat(Item *item)
{
    auto *text = dynamic_cast<Text *>(item);
    if (!text)
        return;
    m_ignoreFont = true;
    QTextEdit editor;
    editor.setHtml(text->toHtml());
    editor.selectAll();
    // After selectAll the cursor stands at the end, so a text with mixed formats is represented by
    // its last characters: a plain beginning with a bold end shows as bold.
    const QTextCharFormat format = editor.currentCharFormat();
    QFont font = format.font();
    QString family = font.family();
    if (m_fontFamilyCombo->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        family = QStringLiteral("Arial");
    // Anything heavier than normal counts as bold, so medium and semi-bold weights press the
    // button too.
    m_boldButton->setChecked(font.weight() > QFont::Normal);
    m_italicButton->setChecked(font.style() != QFont::StyleNormal);
    m_strikeOutButton->setChecked(font.strikeOut());
    m_underlineButton->setChecked(font.underline());
    const int alignment = int(editor.alignment());
    for (auto [button, value] :
         {std::pair{m_alignLeftButton, int(Qt::AlignLeft)},
          std::pair{m_alignRightButton, int(Qt::AlignRight)},
          std::pair{m_alignCenterButton, int(Qt::AlignHCenter | Qt::AlignAbsolute)},
          std::pair{m_alignJustifyButton, int(Qt::AlignJustify)}})
        button->setChecked(alignment == value);
    // The size is rounded to match the entries: 11.6 points looks for "12". If the list lacks that
    // size, findText gives -1 and the combo box shows no selection.
    m_fontSizeCombo->setCurrentIndex(m_fontSizeCombo->findText(
        QString::number(qRound(font.pointSizeF())), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_fontFamilyCombo->setCurrentIndex(m_fontFamilyCombo->findText(family, Qt::MatchContains));
    // The picker tells the window the secondary colour itself, which sets the slide's brush.
    m_colorPicker->setPrimaryColor(format.foreground().style() == Qt::NoBrush
                                       ? QColor(Qt::black)
                                       : format.foreground().color());
    m_colorPicker->setSecondaryColor(format.background().style() == Qt::NoBrush
                                         ? QColor(Qt::white)
                                         : format.background().color());
    // Lowered only after the last control is set, because each setter above may emit a change
    // signal.
    m_ignoreFont = false;
}

// ---- Undo, redo, history ----

void SharedWhiteBoard::undo()
{
    Document *document = currentDocument();
    if (document && document->currentTool() == Item::ItemFreehandPolygon
        && qobject_cast<GraphicsView *>(document->view())
        && static_cast<GraphicsView *>(document->view())->isInputEnabled()) {
        // While a freehand polygon is being drawn, undo takes back vertices and leaves the stack
        // alone. With A, B, C and the free end, index 2 is removed and A, B and the free end
        // remain. With A and the free end only one point would be left, so the drawing is ended.
        QPolygon points = document->freehandPoints();
        if (points.size() >= 2) {
            // The last placed vertex goes; the free end stays.
            points.remove(points.size() - 2);
            if (points.size() <= 1) {
                document->setFreehandPoints(QPolygon());
                document->finishFreehandPolygon();
                if (!m_undoGroup->canUndo())
                    m_ui->actionUndo->setEnabled(false);
            } else {
                document->setFreehandPoints(points);
            }
        } else {
            // No vertex is left to take back, so the normal undo applies even with the polygon
            // tool selected.
            m_undoGroup->undo();
            document->update();
        }
    } else {
        m_undoGroup->undo();
    }
    updateActions();
}

void SharedWhiteBoard::redo()
{
    m_undoGroup->redo();
    Document *document = currentDocument();
    // Without a current document the view is null, and the actions are not refreshed; the redo
    // itself has been done by then.
    auto *view = qobject_cast<GraphicsView *>(document ? document->view() : nullptr);
    if (view && view->isInputEnabled())
        updateActions();
}

void SharedWhiteBoard::removeAll()
{
    GraphicsScene *scene = currentScene();
    if (!scene)
        return;
    const int answer = ShowMessageBox(
        QMessageBox::Warning, tr("Remove All"),
        tr("This action will remove everything on the slide and cannot be undone.\n"
           "Do you want to continue?"),
        this, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // A negative key means that there is no background picture, and setting -1 takes the present
    // one away.
    if (scene->backgroundImageKey() >= 0)
        scene->setBackgroundImage(-1);
    // Children leave with their parents.
    for (QGraphicsItem *item : scene->items()) {
        if (!item->parentItem())
            scene->removeItem(item);
    }
    // The commands refer to items that are no longer on the slide, so undoing them would have
    // nothing to work on. This is why the question above says it cannot be undone.
    scene->undoStack()->clear();
    activeTransport()->SendUndoIndex(scene->workbookId(), scene->slideId(), 0, true);
    // The loop above takes out whatever has no parent, without regard to its kind, so the handles
    // are put in again at the end.
    scene->addHandlesToScene();
}

void SharedWhiteBoard::slotAddUnkownCommand()
{
    GraphicsScene *scene = currentScene();
    if (!scene)
        return;
    const QVariantMap map = {{QStringLiteral("testKey1"), QStringLiteral("testKey1")},
                             {QStringLiteral("testKey2"), 2},
                             {QStringLiteral("testKey3"), 3}};
    // The stack's count is passed as the command's index: with three commands and none undone, the
    // new one takes index 3.
    scene->undoStack()->push(
        new UnknownCommand(scene, 77, true, scene->undoStack()->count(), map));
}

} // namespace ZB
