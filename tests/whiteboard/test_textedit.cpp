// The text editor dialog and its formatting bar, driven through keys and clicks; results are
// checked by parsing the HTML the dialog hands back, as the slide and the peers read it.

#include "whiteboard/tools/colorpickerdropdown.h"
#include "whiteboard/tools/textedit.h"
#include "whiteboard/tools/textminitoolbar.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ZB;

namespace {

// Text runs of an HTML text as "text:b" (bold) or "text:-", with ":bg" for a background.
QStringList runs(const QString &html)
{
    // The HTML is parsed again instead of compared as a string, so the checks don't depend on how
    // the markup is written.
    QTextDocument doc;
    doc.setHtml(html);
    QStringList out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // A fragment is a stretch of characters sharing one format, so each entry in the result
        // ends where the format changes. Block ends leave no mark of their own.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            // Any weight above Normal (400) counts as bold, so a semi-bold 600 also gives ":b".
            QString run = fragment.text() + (f.fontWeight() > QFont::Normal ? ":b" : ":-");
            if (f.background().style() != Qt::NoBrush)
                run += QStringLiteral(":bg");
            out << run;
        }
    }
    return out;
}

// Holds one dialog and records what it reports on finishing. The HTML and the modified flag are
// copied inside the handler because the dialog has cleared its flag by the time the closing key or
// click returns.
struct EditorRig
{
    EditorRig()
    {
        dialog.setFinishedHandler([this](int result) {
            results << result;
            htmlAtFinish = dialog.html();
            modifiedAtFinish = dialog.isModified();
        });
    }
    // Sets the new-item flag before the content, since loading the content also opens the dialog.
    // The same rig can be opened again after a finish, and results then keeps growing.
    void open(const QString &html, bool isNew = false, bool selectAll = false, const QFont &font = QFont(),
              int alignment = Qt::AlignLeft)
    {
        dialog.setNewItem(isNew);
        dialog.setContent(html, selectAll, font, alignment);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(dialog.editor(), k, mods); }

    TextEdit dialog{nullptr, QString()};
    QList<int> results;
    QString htmlAtFinish;
    bool modifiedAtFinish = false;
};

TEST(TextEditor, SelectingAcrossBoldAndPlainKeepsBothFormats)
{
    EditorRig rig;
    rig.open(QStringLiteral("<p>one <b>two</b> three</p>"));
    ASSERT_TRUE(rig.dialog.isVisible());
    // "one two three" has 13 characters, so the caret starts at 13 and eleven steps left bring it
    // to 2, just before the "e" of "one".
    ASSERT_EQ(rig.dialog.editor()->textCursor().position(), 13); // caret at the end
    // Shift+Left from the end across " three" into the bold "two" and on into "one ".
    for (int i = 0; i < 11; ++i)
        rig.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(rig.dialog.editor()->textCursor().selectedText(), QStringLiteral("e two three"));
    QTest::mouseClick(rig.dialog.acceptButton(), Qt::LeftButton);
    // The handler receives 1 when the text is accepted and 0 when it is cancelled.
    EXPECT_EQ(rig.results, QList<int>{1});
    EXPECT_TRUE(rig.modifiedAtFinish); // a selection counts as a change
    EXPECT_EQ(runs(rig.htmlAtFinish), QStringList({"one :-", "two:b", " three:-"}));
    // QTextDocument's own HTML export in Qt 6 carries a charset tag, which must not be in what the
    // dialog hands back.
    EXPECT_FALSE(rig.htmlAtFinish.contains(QStringLiteral("charset")));
    EXPECT_FALSE(rig.dialog.isVisible());
    EXPECT_FALSE(rig.dialog.isModified());
}

TEST(TextEditor, TheBarShowsTheCaretsFormatAndChoicesApplyToTheSelection)
{
    EditorRig rig;
    rig.open(QStringLiteral("<p>one <b>two</b> three</p>"));
    QSignalSpy bold(rig.dialog.toolbar(), &TextMiniToolbar::boldChanged);
    // Seven steps back from 13 put the caret at 6, between the "w" and "o" of "two", where the
    // character before it is bold.
    for (int i = 0; i < 7; ++i)
        rig.key(Qt::Key_Left);
    EXPECT_TRUE(rig.dialog.toolbar()->isBoldChecked()); // inside "two"
    rig.key(Qt::Key_Home);
    EXPECT_FALSE(rig.dialog.toolbar()->isBoldChecked());
    // The bar has followed the caret into and out of bold text by now. That must not emit
    // boldChanged, which is kept for the user's own choice.
    EXPECT_EQ(bold.count(), 0);
    // The user's choice: Bold on a selection of "one".
    for (int i = 0; i < 3; ++i)
        rig.key(Qt::Key_Right, Qt::ShiftModifier);
    QTest::mouseClick(rig.dialog.toolbar()->boldButton(), Qt::LeftButton);
    EXPECT_EQ(bold.count(), 1);
    QTest::keyClick(rig.dialog.editor(), Qt::Key_Return, Qt::ShiftModifier); // Done
    // Only characters 0 to 3 were selected, so the space after "one" stays plain and forms a run
    // of its own between two bold words.
    EXPECT_EQ(runs(rig.htmlAtFinish), QStringList({"one:b", " :-", "two:b", " three:-"}));
}

TEST(TextEditor, KeysFinishOrBreakLines)
{
    EditorRig rig;
    rig.open(QStringLiteral("ab"));
    rig.key(Qt::Key_Return);
    // The break lands after "ab" because loading leaves the caret at the end.
    EXPECT_EQ(rig.dialog.plainText(), QStringLiteral("ab\n"));
    rig.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(rig.results, QList<int>{1});
    // Shift+Return finishes without adding a second line break.
    EXPECT_EQ(rig.dialog.plainText(), QStringLiteral("ab\n"));
    rig.open(QStringLiteral("cd"));
    EXPECT_FALSE(rig.dialog.isModified()); // loading is no change
    rig.key(Qt::Key_Escape);
    EXPECT_EQ(rig.results, QList<int>({1, 0}));
    EXPECT_FALSE(rig.modifiedAtFinish);

    // A resize while shown is a change; while hidden it is not.
    rig.dialog.resize(300, 200);
    // Escape has already hidden the dialog here, so this resize must not mark it as modified.
    EXPECT_FALSE(rig.dialog.isModified());
    rig.open(QStringLiteral("ef"));
    // The size differs from the 300 by 200 set above, so the shown dialog really gets a resize.
    rig.dialog.resize(320, 220);
    EXPECT_TRUE(rig.dialog.isModified());
    QTest::mouseClick(rig.dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(rig.results.last(), 0);
}

TEST(TextEditor, NewTextsTakeFontAndAlignmentWhole)
{
    EditorRig rig;
    rig.open(QStringLiteral("Hello"), true, true, QFont(QStringLiteral("Courier New"), 16), Qt::AlignCenter);
    EXPECT_EQ(rig.dialog.editor()->textCursor().selectedText(), QStringLiteral("Hello"));
    EXPECT_EQ(rig.dialog.toolbar()->familyBox()->currentText(), QStringLiteral("Courier New"));
    EXPECT_EQ(rig.dialog.toolbar()->currentFontSize(), 16);
    QTextDocument doc;
    doc.setHtml(rig.dialog.html());
    const QTextBlock block = doc.begin();
    // Qt::AlignCenter also holds a vertical flag, so the mask leaves just the horizontal part to
    // compare.
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat f = block.begin().fragment().charFormat();
    EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(f.fontPointSize(), 16);
}

TEST(TextEditor, HighlighterPaintsOnlyInItsModeAndKeysEndIt)
{
    EditorRig rig;
    rig.open(QStringLiteral("<p>one two</p>"));
    // textCursor() returns a copy. Moves made on it reach the editor only through setTextCursor,
    // which is why each step below hands it back.
    QTextCursor cursor = rig.dialog.editor()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    rig.dialog.editor()->setTextCursor(cursor); // a selection outside the mode paints nothing
    EXPECT_EQ(runs(rig.dialog.html()), QStringList({"one two:-"}));

    // The selection is dropped before the mode is switched on, so the paint seen later can only
    // come from the stretch selected while the mode is active.
    cursor.clearSelection();
    rig.dialog.editor()->setTextCursor(cursor);
    rig.dialog.toolbar()->setHighlighterChecked(true);
    ASSERT_TRUE(rig.dialog.isHighlighting());
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    rig.dialog.editor()->setTextCursor(cursor); // a stretch dragged over in the mode
    // Characters 4 to 7 are "two". Painting also drops the selection, so the next key adds to the
    // word instead of replacing it.
    EXPECT_EQ(runs(rig.dialog.html()), QStringList({"one :-", "two:-:bg"}));
    EXPECT_FALSE(rig.dialog.editor()->textCursor().hasSelection());
    rig.key(Qt::Key_X); // typing ends the mode (after the key, which still takes the colour)
    EXPECT_FALSE(rig.dialog.isHighlighting());
    EXPECT_FALSE(rig.dialog.toolbar()->isHighlighterChecked());
    rig.key(Qt::Key_Y);
    // The "x" still joins the highlighted run, while the "y", typed after the mode ended, starts a
    // plain one.
    EXPECT_EQ(runs(rig.dialog.html()), QStringList({"one :-", "twox:-:bg", "y:-"}));
}

// Feeds fonts to one bar and checks what it shows. "courier" is found as Courier New, and an
// unknown family shows Arial and returns false. An empty family also shows Arial but returns true.
TEST(TextBar, ShowFontIsSilentAndFindsFamilies)
{
    TextMiniToolbar bar;
    QSignalSpy family(&bar, &TextMiniToolbar::fontFamilyChanged);
    QSignalSpy size(&bar, &TextMiniToolbar::fontSizeComboboxChanged);
    QSignalSpy bold(&bar, &TextMiniToolbar::boldChanged);
    struct Row
    {
        QString family;
        int points;
        int weight;
        bool found;
        const char *shownFamily;
        int shownSize;
        bool shownBold;
    };
    const Row rows[] = {
        {"courier", 12, 400, true, "Courier New", 12, false},
        {"Times New Roman", 13, 700, true, "Times New Roman", 10, true},
        {"Lucida Grande", 72, 600, false, "Arial", 72, true},
        {"", 10, 400, true, "Arial", 10, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.family.toStdString());
        QFont font;
        font.setFamilies({row.family});
        font.setPointSize(row.points);
        font.setWeight(QFont::Weight(row.weight));
        EXPECT_EQ(bar.showFont(font), row.found);
        EXPECT_EQ(bar.familyBox()->currentText(), QLatin1String(row.shownFamily));
        // Size 13 shows as 10, although the row before left 12 in the box, so 10 is a fallback and
        // not a leftover. Size 72 is shown as given.
        EXPECT_EQ(bar.currentFontSize(), row.shownSize);
        // Weight 600 already shows as bold, while 400 does not.
        EXPECT_EQ(bar.isBoldChecked(), row.shownBold);
    }
    // Adding the three counts checks at once that no row emitted a family, size or bold signal.
    EXPECT_EQ(family.count() + size.count() + bold.count(), 0);
    // The centre action answers to the whole Qt::AlignCenter value. Qt::AlignHCenter alone,
    // without the vertical flag, leaves it unchecked.
    bar.showAlignment(Qt::AlignHCenter);
    EXPECT_FALSE(bar.alignmentActions()[1]->isChecked());
    bar.showAlignment(Qt::AlignCenter);
    EXPECT_TRUE(bar.alignmentActions()[1]->isChecked());
}

TEST(TextBar, HighlighterMenu)
{
    TextMiniToolbar bar;
    ColorPickerDropdown *menu = bar.dropdown();
    QSignalSpy colours(menu, &ColorPickerDropdown::changeColor);
    QSignalSpy highlighter(&bar, &TextMiniToolbar::highlighterChanged);
    // The menu's buttons are looked up by object name, and the teal one is named plainly
    // "pushButton".
    auto button = [menu](const char *name) { return menu->findChild<QPushButton *>(QLatin1String(name)); };
    QTest::mouseClick(button("pushButton"), Qt::LeftButton); // Teal
    QTest::mouseClick(button("darkgray"), Qt::LeftButton);
    ASSERT_EQ(colours.count(), 2);
    EXPECT_EQ(colours[0][0].value<QColor>(), QColor(0, 127, 127));
    EXPECT_EQ(colours[1][0].value<QColor>(), QColor(127, 127, 127));
    EXPECT_EQ(bar.currentHighlighterColor(), QColor(127, 127, 127));
    EXPECT_TRUE(bar.isHighlighterChecked());
    // Two colours were picked, but the first pick had already switched the highlighter on, so the
    // second changes the colour without another highlighterChanged.
    EXPECT_EQ(highlighter.count(), 1);
    EXPECT_FALSE(menu->isVisible());

    QTest::mouseClick(menu->noColorButton(), Qt::LeftButton);
    EXPECT_EQ(ToolIcons::nameOf(bar.highlighterSwatch()), QStringLiteral("opaque.png"));
    // Choosing no colour makes the current colour transparent, and the swatch then shows its own
    // picture for it.
    EXPECT_EQ(bar.currentHighlighterColor(), QColor(Qt::transparent));
    bar.setHighlighterChecked(false);
    // Clearing the spy drops whatever came before, so the count below belongs to the stop button
    // alone.
    highlighter.clear();
    QTest::mouseClick(menu->stopHighlightingButton(), Qt::LeftButton);
    // The highlighter is already off here, yet the stop button must still report false once.
    ASSERT_EQ(highlighter.count(), 1);
    EXPECT_FALSE(highlighter[0][0].toBool());
}

} // namespace
