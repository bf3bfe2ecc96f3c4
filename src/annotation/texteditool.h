/*
 * Declares a font bar that holds its state in two places: the font in m_font, the alignment in the
 * checked state of the buttons. A pop-up reads both when it prepares its editor and follows later
 * font changes through the signal.
 */
#pragma once
// The font bar of the text pop-up: family, size, bold, italic, underline and four exclusive
// alignment buttons. It keeps the current text font and announces each change.
//
// GUI thread only.

#include <QFont>
#include <QFrame>

class AnnotationToolbar;
class IAnnotationHost;
class QComboBox;
class QFontComboBox;
class QHBoxLayout;
class QToolButton;
class TextInput;

class TextEditTool : public QFrame
{
    Q_OBJECT
public:
    // The parent is also the receiver of the alignment clicks. These connections outlast a later
    // setParent(), which the pop-up uses to move the bar into its button row.
    TextEditTool(IAnnotationHost* host, AnnotationToolbar* toolbar, TextInput* parent);

    QFont CurrentFont() const { return m_font; }
    Qt::Alignment CurrentAlignment() const;
    QComboBox* SizeBox() const { return m_sizeBox; }
    QFontComboBox* FamilyBox() const { return m_familyBox; }

Q_SIGNALS:
    // Carries the complete font, even when a single property changed.
    void signalNewFont(QFont);

protected:
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void SlotSetFontFamily(const QString& family);
    void SlotSetFontSize(const QString& size);
    void SlotSetBold(bool checked);
    void SlotSetItalic(bool checked);
    void SlotSetUnderline(bool checked);
    void SlotSetJustifyAlign(bool checked);
    void SlotSetLeftAlign(bool checked);
    void SlotSetCenterAlign(bool checked);
    void SlotSetRightAlign(bool checked);

private:
    void Retranslate();
    void Exclusive(QToolButton* chosen, bool checked);

    IAnnotationHost* m_host;
    AnnotationToolbar* m_toolbar;
    QHBoxLayout* m_layout;
    QFontComboBox* m_familyBox;
    QComboBox* m_sizeBox;
    QToolButton* m_bold;
    QToolButton* m_italic;
    QToolButton* m_underline;
    QToolButton* m_justify;
    QToolButton* m_left;
    QToolButton* m_center;
    QToolButton* m_right;
    // Point sizes in the order of the size box, so an index is valid for both.
    QList<int> m_sizes;
    // Taken from the toolbar once, at construction; afterwards just the slots change it.
    QFont m_font;
};
