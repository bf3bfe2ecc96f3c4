#pragma once

// The "Create User Shortcut" dialog: asks for a name and derives the name a shortcut would
// carry (letters and digits only). Nothing on this desktop creates a shortcut from it.
//
// Threads: GUI thread only.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class DialogShortcut : public QDialog
{
    Q_OBJECT
public:
    explicit DialogShortcut(QWidget *parent = nullptr);

    // The trimmed text of the name field.
    QString ShortcutName() const;
    // The name kept by the last Create: only the letters and digits of ShortcutName, in order.
    QString CreatedName() const { return m_created; }

    // Keeps only the characters for which QChar::isLetterOrNumber holds.
    static QString LettersAndDigits(const QString &name);

    QLineEdit *editName = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnCreate = nullptr;

public Q_SLOTS:
    void SlotTextEdited();
    void on_btnCreate_clicked();
    void on_btnCancel_clicked();

private:
    QLabel *m_label = nullptr;
    QString m_created;
};
