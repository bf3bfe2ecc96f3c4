#pragma once

// The formatting controls beside the text editor dialog: text colour, font family and size,
// highlighter (with its colour swatch and drop-down), bold, italic, underline, strike-out and
// alignment. It reports the user's choices through signals; the dialog shows the format at the
// caret on it through the show... operations, which never report anything back (only the
// user's choices change formats).
//
// Threads: the GUI thread only.

#include <QColor>
#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace ZB {

class ColorPickerDropdown;

class TextMiniToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit TextMiniToolbar(QWidget *parent = nullptr);
    ~TextMiniToolbar() override;

    // Shows a font's family, size and styles without reporting them. The family is looked up
    // exactly, then as a case-insensitive part of an entry; the result says whether it was
    // found (else "Arial" shows). A size not listed shows as 10.
    bool showFont(const QFont &font);
    // Exactly left, center (0x84), right or justify; anything else changes nothing. Silent.
    void showAlignment(Qt::Alignment alignment);
    void showTextColor(const QColor &color);
    // Qt::transparent shows the no-colour picture.
    void showHighlighterColor(const QColor &color);
    // Checks or unchecks the highlighter button; a change is reported (highlighterChanged).
    void setHighlighterChecked(bool checked);

    bool isBoldChecked() const;
    bool isItalicChecked() const;
    bool isUnderlineChecked() const;
    bool isStrikeoutChecked() const;
    bool isHighlighterChecked() const;
    int currentFontSize() const;
    QString currentFontFamily() const;
    QColor currentTextColor() const { return m_textColor; }
    QColor currentHighlighterColor() const { return m_highlighterColor; }

    // The controls, for the dialog's tests.
    QPushButton *boldButton() const { return m_bold; }
    QPushButton *italicButton() const { return m_italic; }
    QPushButton *underlineButton() const { return m_underline; }
    QPushButton *strikeoutButton() const { return m_strikeout; }
    QToolButton *highlighterButton() const { return m_highlighterButton; }
    QComboBox *familyBox() const { return m_family; }
    QComboBox *sizeBox() const { return m_size; }
    QLabel *highlighterSwatch() const { return m_highlighterSwatch; }
    ColorPickerDropdown *dropdown() const { return m_dropdown; }
    QList<QAction *> alignmentActions() const;

Q_SIGNALS:
    void boldChanged(bool);
    void italicChanged(bool);
    void underlineChanged(bool);
    void strikeoutChanged(bool);
    void highlighterChanged(bool);
    void fontFamilyChanged(QString);
    void fontSizeComboboxChanged(int);
    void foregroundColorChanged(QColor);
    void backgroundColorChanged(QColor);
    void alignmentChanged(Qt::Alignment);

private Q_SLOTS:
    void highlighterClicked(bool b);
    void fontSizeChanged(int index);
    void foregroundColorClicked();
    void backgroundColorClicked();
    void alignmentActionTriggered(QAction *action);
    void highlighterColorChanged(QColor color);
    void highlighterNoColor();
    void highlighterStopHighlighting();

protected:
    void changeEvent(QEvent *event) override;

private:
    QPushButton *makeStyleButton(const QString &icon);
    void retranslate();

    QPushButton *m_textColorButton = nullptr;
    QComboBox *m_family = nullptr;
    QComboBox *m_size = nullptr;
    QLabel *m_highlighterSwatch = nullptr;
    QToolButton *m_highlighterButton = nullptr;
    QPushButton *m_bold = nullptr;
    QPushButton *m_italic = nullptr;
    QPushButton *m_underline = nullptr;
    QPushButton *m_strikeout = nullptr;
    QToolButton *m_align = nullptr;
    QActionGroup *m_alignGroup = nullptr;
    QAction *m_left = nullptr;
    QAction *m_center = nullptr;
    QAction *m_right = nullptr;
    QAction *m_justify = nullptr;
    QColor m_textColor = Qt::black;
    QColor m_highlighterColor = Qt::white;
    ColorPickerDropdown *m_dropdown = nullptr;
};

} // namespace ZB
