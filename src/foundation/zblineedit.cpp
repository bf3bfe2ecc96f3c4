/*
 * Adds small reactions to Qt's input widgets: signals for a double click and the Down key, typing
 * driven by code instead of key events, and a combo box whose showPopup can take out an entry that
 * hidePopup puts back, the two linked by m_testItemRemoved.
 */
#include "foundation/zblineedit.h"

#include "foundation/namedcombo.h"

#include <QGuiApplication>
#include <QKeyEvent>

ZbLineEdit::ZbLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void ZbLineEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    // The base class is not called, so a double click does not select the word under it.
    Q_EMIT SignalDoubleClick();
}

void ZbLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down)
        Q_EMIT SignalDownArrow();
    QLineEdit::keyPressEvent(event);
}

void TypeIntoLineEdit(QLineEdit* edit, char key, bool atEnd)
{
    if (!edit)
        return;
    if (!atEnd) {
        edit->insert(QString(QChar::fromLatin1(key)));
        return;
    }
    QString text = edit->text();
    // With "12" in the field, key 8 leaves "1" and key '5' gives "125"; on an empty text key 8
    // changes nothing.
    if (key == 8) {
        if (!text.isEmpty())
            text.chop(1);
    } else {
        text.append(QChar::fromLatin1(key));
    }
    edit->setText(text);
}

ZbCompleter::ZbCompleter(const QStringList& list, QObject* parent)
    : QCompleter(list, parent)
{
    setCompletionMode(QCompleter::PopupCompletion);
}

bool ZbCompleter::eventFilter(QObject* watched, QEvent* event)
{
    return QCompleter::eventFilter(watched, event);
}

ZbComboBox::ZbComboBox(QWidget* parent)
    : QComboBox(parent)
{
    ReadComboBoxByName(this);
}

Qt::KeyboardModifiers ZbComboBox::CurrentModifiers() const
{
    return QGuiApplication::queryKeyboardModifiers();
}

void ZbComboBox::showPopup()
{
    const QString test = QStringLiteral("Test");
    int index = -1;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(test, Qt::CaseInsensitive)) {
            index = i;
            break;
        }
    }
    const bool shift = CurrentModifiers().testFlag(Qt::ShiftModifier);
    // With "Anna", "Test", "Ben" and "Anna" current, opening without Shift lists "Anna", "Ben",
    // and closing leaves "Anna", "Ben", "Test".
    if (!shift && currentText().compare(test, Qt::CaseInsensitive) != 0) {
        if (index >= 0) {
            removeItem(index);
            m_testItemRemoved = true;
        }
    } else if (index < 0 && m_testItemRemoved) {
        addItem(test);
        m_testItemRemoved = false;
    }
    QComboBox::showPopup();
}

void ZbComboBox::hidePopup()
{
    // The flag allows one re-adding per removal, so a call with nothing taken out adds no second
    // entry.
    if (m_testItemRemoved) {
        addItem(QStringLiteral("Test"));
        m_testItemRemoved = false;
    }
    QComboBox::hidePopup();
}
