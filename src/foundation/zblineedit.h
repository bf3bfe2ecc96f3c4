#pragma once

// Small extensions of the input widgets: the number field's line edit and completer, the
// dial-pad typing helper, and a combo box that keeps a "Test" entry out of sight unless asked
// for with Shift. GUI thread only.

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QStringList>

class ZbLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZbLineEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void SignalDoubleClick();
    // Emitted before the line edit handles the Down key as usual.
    void SignalDownArrow();
    // For the owners of the field, which tie it to their own completion filtering; never
    // emitted by the line edit itself.
    void SignalFilterAutoCompletion();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Types one character the way a dial pad does. With atEnd, the whole text is rebuilt (key 8
// removes the last character) and the cursor ends at the end; otherwise the character is
// inserted at the cursor.
void TypeIntoLineEdit(QLineEdit* edit, char key, bool atEnd);

class ZbCompleter : public QCompleter
{
    Q_OBJECT
public:
    explicit ZbCompleter(const QStringList& list, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The "Test" entry (the first whose text starts with "Test") is taken out of the list while
// the popup is open without Shift, unless it is the current entry, and put back at the end when
// the popup closes.
class ZbComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ZbComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

protected:
    // The keyboard modifiers held right now, read from the system rather than from an event.
    virtual Qt::KeyboardModifiers CurrentModifiers() const;

private:
    bool m_testItemRemoved = false;
};
