#pragma once

// Controls for texts that others choose and that may be of any length: a file's path, the name
// of a person, a planned session or a dial-in number the service sends. They ask their window
// for room for a few dozen characters, whatever the text, so that a long name cannot push the
// window past the screen's edge; where there is room the whole text is shown, where there is
// not it is elided (with "…") and the whole text is the tool tip. text() and currentText() keep
// the whole text, so copying and screen readers get all of it. GUI thread only.

#include <QComboBox>
#include <QLabel>

class QFontMetrics;

// The text elided to at most `width` pixels of `metrics`, with its line breaks shown as spaces.
QString ElidedLine(const QString& text, const QFontMetrics& metrics, Qt::TextElideMode mode, int width);
// A name elided at its end to about `characters` average characters of `metrics`, for the
// places that show it inside a text of their own (a menu entry, a wizard's subtitle).
QString ElidedName(const QString& name, const QFontMetrics& metrics, int characters);

// A one-line plain-text label. `characters` is how many average characters its size hint asks
// for at most; it can shrink to a few characters.
class ZbElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ZbElidedLabel(Qt::TextElideMode mode, int characters, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn at the label's present width.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int TextRoom() const;

    Qt::TextElideMode m_mode;
    int m_characters;
};

// A combo box of names: its size follows a minimum contents length, never its longest entry,
// and its current entry is elided at the end where it does not fit. The list that opens is as
// wide as the box and elides its entries too.
class ZbNameComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ZbNameComboBox(int characters, QWidget* parent = nullptr);

    // The current entry as it is drawn at the box's present width.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int TextRoom() const;
};
