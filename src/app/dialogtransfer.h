#pragma once

// DialogTransfer ("Transfer Call"): asks for the number a connected phone call is passed on to,
// offering the numbers transferred to before. The main window creates it on first use and keeps
// it. GUI thread only.

#include <QCompleter>
#include <QDialog>

class QLabel;
class QPushButton;
class ZbLineEdit;

class DialogTransfer : public QDialog
{
    Q_OBJECT
public:
    explicit DialogTransfer(QWidget* parent = nullptr);

    // Runs the dialog modally; true when it ended accepted.
    bool Prompt();
    // The trimmed text of the number field.
    QString TransferNumber() const;
    // Puts number first in the recent list; "clear" empties it. 0 when added, 1 when the list
    // held it already or was cleared, E_FAIL without a settings store.
    static int AddRecentNumber(const QString& number);
    static QStringList RecentNumbers();
    void RetranslateUi();

    QLabel* lbl = nullptr;
    ZbLineEdit* editTransferNumber = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    void on_btnCancel_clicked();
    void on_btnOk_clicked();
    void SlotDownArrow();
    void SlotFilterAutoCompletion();

private:
    void PopUp(QCompleter::CompletionMode mode);
};
