/*
 * Asks for a transfer number in a modal dialog and remembers what was entered. Prompt builds a
 * completer from the recent numbers, runs the dialog's event loop and takes the completer away
 * again; the caller can then read TransferNumber. An OK click with a number in the field stores it
 * as the last one and adds it to the recent list, while a cancel puts the last stored number back
 * into the field.
 */
#include "app/dialogtransfer.h"

#include "foundation/settings.h"
#include "foundation/zblineedit.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {
const QString kLastTransfer = QStringLiteral("pref_tlLastTransferNumber");
const QString kRecentList = QStringLiteral("dialogTransferRecentDialList");
} // namespace

DialogTransfer::DialogTransfer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogTransferClass"));
    resize(243, 96);
    setModal(true);
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    lbl = new QLabel(this);
    lbl->setObjectName(QStringLiteral("lbl"));
    editTransferNumber = new ZbLineEdit(this);
    editTransferNumber->setObjectName(QStringLiteral("editTransferNumber"));
    lbl->setBuddy(editTransferNumber);
    row->addWidget(lbl);
    row->addWidget(editTransferNumber);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout();
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setTabOrder(editTransferNumber, btnOk);
    setTabOrder(btnOk, btnCancel);
    RetranslateUi();
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A click on either button has two receivers: QDialog's accept or reject, connected above, and
    // then the slot found here by the button's object name, which does the storing or restoring.
    QMetaObject::connectSlotsByName(this);
    editTransferNumber->setText(SettingsGetText(kLastTransfer, QString(), false));
    connect(editTransferNumber, &ZbLineEdit::SignalDownArrow, this, &DialogTransfer::SlotDownArrow);
    connect(editTransferNumber, &ZbLineEdit::SignalFilterAutoCompletion, this,
            &DialogTransfer::SlotFilterAutoCompletion);
}

void DialogTransfer::RetranslateUi()
{
    setWindowTitle(tr("Transfer Call"));
    lbl->setText(tr("Number"));
    btnOk->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
}

QStringList DialogTransfer::RecentNumbers()
{
    return SettingsGetRecentList(kRecentList);
}

int DialogTransfer::AddRecentNumber(const QString& number)
{
    return SettingsAddToRecentList(kRecentList, number, QStringLiteral("clear"));
}

QString DialogTransfer::TransferNumber() const
{
    return editTransferNumber->text().trimmed();
}

bool DialogTransfer::Prompt()
{
    QPointer<QCompleter> completer = new ZbCompleter(RecentNumbers(), editTransferNumber);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    editTransferNumber->setCompleter(completer);
    // Comes before show(), since setWindowFlags() hides a window that is already visible.
    if (windowModality() == Qt::ApplicationModal)
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    show();
    activateWindow();
    setFocus();
    editTransferNumber->setFocus();
    editTransferNumber->selectAll();
    const bool accepted = exec() == QDialog::Accepted;
    // Escape and the window's close button click nothing, so the field is restored from here.
    // After a Cancel click this runs a second time with the same result.
    if (!accepted)
        on_btnCancel_clicked();
    // A line edit deletes a completer it is the parent of when another, or none, is set. The
    // QPointer is then null and the delete below does nothing; a plain pointer would be freed
    // twice.
    editTransferNumber->setCompleter(nullptr);
    delete completer.data();
    return accepted;
}

void DialogTransfer::on_btnOk_clicked()
{
    const QString text = TransferNumber();
    if (text.isEmpty())
        return;
    accept();
    SettingsSetText(kLastTransfer, text);
    AddRecentNumber(text);
}

void DialogTransfer::on_btnCancel_clicked()
{
    reject();
    editTransferNumber->setText(SettingsGetText(kLastTransfer, QString(), false));
    hide();
}

// Without a completer, as when Prompt is not running, the keys do nothing. The down arrow asks for
// the unfiltered list, typing for the entries that match the text.
void DialogTransfer::PopUp(QCompleter::CompletionMode mode)
{
    QCompleter* completer = editTransferNumber->completer();
    if (!completer)
        return;
    completer->setCompletionMode(mode);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->complete(editTransferNumber->rect());
}

void DialogTransfer::SlotDownArrow()
{
    PopUp(QCompleter::UnfilteredPopupCompletion);
}

void DialogTransfer::SlotFilterAutoCompletion()
{
    PopUp(QCompleter::PopupCompletion);
}
