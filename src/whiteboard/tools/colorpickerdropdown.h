#pragma once

// The highlighter colour menu of the text formatting bar: fifteen fixed colours, "No Color" and
// "Stop Highlighting". It closes itself before it reports a choice.
//
// Threads: the GUI thread only.

#include <QMenu>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

namespace ZB {

class ColorPickerDropdown : public QMenu
{
    Q_OBJECT

public:
    explicit ColorPickerDropdown(QWidget *parent = nullptr);
    ~ColorPickerDropdown() override;

    // The colour buttons in the order the group holds them, then "No Color" and "Stop
    // Highlighting"; for tests and the window's layout.
    QList<QAbstractButton *> buttons() const;
    QPushButton *noColorButton() const { return m_noColor; }
    QPushButton *stopHighlightingButton() const { return m_stopHighlighting; }

    // The colour a colour button shows: its style sheet's background, read back from the
    // palette the style sheet gives it.
    static QColor buttonColor(QAbstractButton *button);

Q_SIGNALS:
    void changeColor(QColor color);
    void noColor();
    void stopHighlighting();

protected:
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void clickedColor(QAbstractButton *button);
    void noColorClicked();
    void stopHighlightingClicked();

private:
    void retranslate();

    QButtonGroup *m_colorButtonGroup = nullptr;
    QPushButton *m_noColor = nullptr;
    QPushButton *m_stopHighlighting = nullptr;
};

} // namespace ZB
