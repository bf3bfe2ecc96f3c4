/*
 * Runs the two prompts for joining a session, one asking for an access code alone and one also for
 * a guest's name and mail address. Prompt fills the fields, installs a completer with the recent
 * numbers, shows the dialog and hands it to RunModal, which lets a person, a test driver or the
 * test mode answer it. OK stores the code as the last number and in the recent list; any other
 * ending puts the last stored code back in the field. Both dialogs stay usable for another Prompt,
 * so each run has to set up its own completer, button state and result.
 */
#include "foundation/utils.h"
#include "sessions/guestjoin.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/zblineedit.h"
#include "sessions/sessionhost.h"
#include "sessions/sessiontext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kLastNumber = QStringLiteral("pref_tlLastnumber");
const QString kRecentList = QStringLiteral("dockKnphoneRecentDialList");

// The list is read here once, so a number added during the prompt is offered only at the next one.
// The field is the completer's parent, which matters when it is removed.
QPointer<QCompleter> InstallCompleter(QLineEdit* field)
{
    auto* completer = new QCompleter(guestjoin::RecentNumbers(), field);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    field->setCompleter(completer);
    return completer;
}

// The completer exists only while a prompt runs.
void RemoveCompleter(QLineEdit* field, QPointer<QCompleter> completer)
{
    field->setCompleter(nullptr);
    // A line edit deletes a completer it is the parent of when another, or none, is set. The
    // guarded pointer is null in that case, which prevents a second deletion.
    if (completer)
        completer->deleteLater();
}

// Down lists every recent number; typing filters by prefix again.
void Complete(QLineEdit* field, bool all)
{
    // The field's signals arrive queued, so one may be delivered after the prompt has ended and
    // its completer is gone.
    QCompleter* completer = field->completer();
    if (!completer)
        return;
    completer->setCompletionMode(all ? QCompleter::UnfilteredPopupCompletion : QCompleter::PopupCompletion);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    // With the prefix cleared, the code already in the field doesn't affect what the popup lists.
    if (all)
        completer->setCompletionPrefix(QString());
    // The rectangle covers the field, so the popup lines up with it and takes its width.
    completer->complete(QRect(0, 0, field->width(), field->height()));
}

void ShowDialog(QDialog* dialog, QWidget* parent, QLineEdit* field)
{
    ShowAndActivateWindow(dialog, parent);
    field->setFocus(Qt::OtherFocusReason);
}

void EnableOk(QPushButton* ok, bool enable)
{
    ok->setEnabled(enable);
    if (enable)
        ok->setAutoDefault(true);
}

// Two separate stores: the last number fills the field again later, the recent list feeds the
// completer.
void AcceptCode(const QString& code)
{
    SettingsSetText(kLastNumber, code);
    guestjoin::AddRecentNumber(code);
}

} // namespace

namespace {
guestjoin::PromptDriver g_promptDriver;
} // namespace

// While a driver is set, RunModal and RunForm call it instead of waiting for a user. An empty
// function restores normal running.
void guestjoin::SetPromptDriver(PromptDriver driver)
{
    g_promptDriver = std::move(driver);
}

namespace {

// How the message-box test mode answers a join prompt: as Return would, with OK while OK is
// enabled (the prompt's own checks run), otherwise with Cancel; logged like a box's answer.
void AnswerInTestMode(QDialog& dialog)
{
    // The button is found by its object name, so a dialog without a "btnOk" is answered with
    // Cancel.
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOk"));
    const bool accept = ok && ok->isEnabled();
    LogMessage(QStringLiteral("Gui: Test Prompt: %1 -> %2")
                   .arg(dialog.windowTitle(), accept ? QStringLiteral("Ok") : QStringLiteral("Cancel")),
               LogMinimum);
    // Nothing is clicked for Cancel: the dialog stays visible and RunDriven then closes it as
    // rejected.
    if (accept)
        ok->click();
}

// Answers a dialog without an event loop of its own: act must do its work before it returns. A
// dialog that is still visible afterwards counts as rejected.
int RunDriven(QDialog& dialog, const std::function<void(QDialog&)>& act)
{
    // The dialogs are reused, so an earlier Accepted must not survive into a run in which act
    // decides nothing.
    dialog.setResult(QDialog::Rejected);
    act(dialog);
    if (dialog.isVisible())
        dialog.done(QDialog::Rejected);
    return dialog.result();
}

} // namespace

// The order decides who answers: a driver comes first, then a prompt held for a test's key
// presses, then the automatic answer of the test mode, and finally the user.
int guestjoin::RunModal(QDialog& dialog)
{
    if (g_promptDriver)
        return RunDriven(dialog, g_promptDriver);
    // Both prompts share their title: a test tells them apart by their object names.
    if (IsHeldForTest(dialog.objectName())) {
        // Left to the keys a test presses, as a person would answer it.
        LogMessage(QStringLiteral("Gui: Test Prompt: %1 -> held").arg(dialog.windowTitle()), LogMinimum);
        const int result = dialog.exec();
        LogMessage(QStringLiteral("Gui: Test Prompt Answered: %1 -> %2")
                       .arg(dialog.windowTitle(), result == QDialog::Accepted ? QStringLiteral("Ok") : QStringLiteral("Cancel")),
                   LogMinimum);
        return result;
    }
    if (IsDialogTestMode())
        return RunDriven(dialog, AnswerInTestMode);
    return dialog.exec();
}

// Unlike RunModal, this ignores the dialog test mode: without a driver the form waits for real
// input.
int guestjoin::RunForm(QDialog& dialog)
{
    if (g_promptDriver)
        return RunDriven(dialog, g_promptDriver);
    return dialog.exec();
}

QStringList guestjoin::RecentNumbers()
{
    return SettingsGetRecentList(kRecentList);
}

int guestjoin::AddRecentNumber(const QString& code)
{
    return SettingsAddToRecentList(kRecentList, code, QStringLiteral("clear"));
}

// ---- DialogBeGuest

DialogBeGuest::DialogBeGuest(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QStringLiteral("DialogBeGuest"));
    // Modal from its first showing: the prompt is shown before it runs, and a window that turns
    // modal while shown blocks nothing, so the main window kept taking keys (Return among them)
    // whenever the window manager handed it the focus back.
    setModal(true);
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(245, 87);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lbl"));
    editAccessCode = new ZbLineEdit(this);
    editAccessCode->setObjectName(QStringLiteral("editAccessCode"));
    m_label->setBuddy(editAccessCode);
    row->addWidget(m_label);
    row->addWidget(editAccessCode);
    top->addLayout(row);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    RetranslateUi();
    // Connects on_btnOk_clicked and on_btnCancel_clicked by the buttons' object names. The names
    // must be set before this call, and renaming a button or its slot breaks the link without a
    // compile error.
    QMetaObject::connectSlotsByName(this);

    editAccessCode->setText(SettingsGetText(kLastNumber, QString(), false));
    // Queued, so that the popup opens after the field has finished with the key press that asked
    // for it.
    connect(editAccessCode, SIGNAL(SignalDownArrow()), this, SLOT(SlotDownArrow()), Qt::QueuedConnection);
    connect(editAccessCode, SIGNAL(SignalFilterAutoCompletion()), this, SLOT(SlotFilterAutoCompletion()),
            Qt::QueuedConnection);
    // textEdited is emitted for typing but not for setText, so code that fills the field has to
    // refresh the OK button itself.
    connect(editAccessCode, SIGNAL(textEdited(QString)), this, SLOT(SlotTextEdited()));
    // Return while the recent numbers are offered reaches the field alone, never the dialog's
    // OK: the box kept the typed code and joined nothing.
    connect(editAccessCode, SIGNAL(returnPressed()), this, SLOT(SlotReturnPressed()));
}

DialogBeGuest::~DialogBeGuest() = default;

void DialogBeGuest::RetranslateUi()
{
    setWindowTitle(QCoreApplication::translate("DialogBeGuestClass", "Join a Session"));
    m_label->setText(QCoreApplication::translate("DialogBeGuestClass", "Access Code"));
    btnOk->setText(QCoreApplication::translate("DialogBeGuestClass", "OK"));
    btnCancel->setText(QCoreApplication::translate("DialogBeGuestClass", "Cancel"));
}

void DialogBeGuest::SetAccessCode(const QString& code)
{
    editAccessCode->setText(code);
}

QString DialogBeGuest::AccessCode() const
{
    return editAccessCode->text().trimmed();
}

void DialogBeGuest::ShowAndActivate(QWidget* parent)
{
    ShowDialog(this, parent, editAccessCode);
}

// Returns true only if the dialog was accepted; AccessCode then gives the entered code.
bool DialogBeGuest::Prompt()
{
    const QPointer<QCompleter> completer = InstallCompleter(editAccessCode);
    ShowAndActivate(nullptr);
    editAccessCode->selectAll();
    // Sets OK to match the text put in by code, before RunModal: the test mode decides by whether
    // this button is enabled.
    SlotTextEdited();
    const bool accepted = guestjoin::RunModal(*this) == QDialog::Accepted;
    // This also covers Escape, the window's close button and a driver's rejection. After a click
    // on Cancel the slot runs a second time, which does no harm as it only repeats the same reset.
    if (!accepted)
        on_btnCancel_clicked();
    RemoveCompleter(editAccessCode, completer);
    return accepted;
}

void DialogBeGuest::on_btnOk_clicked()
{
    const QString code = AccessCode();
    // Accepting ends the modal loop, but exec returns only after this slot has finished, so the
    // code is stored by the time Prompt returns.
    accept();
    AcceptCode(code);
}

void DialogBeGuest::on_btnCancel_clicked()
{
    reject();
    // Drops whatever was typed, so the next showing starts from the last accepted code.
    editAccessCode->setText(SettingsGetText(kLastNumber, QString(), false));
    hide();
}

void DialogBeGuest::SlotDownArrow()
{
    Complete(editAccessCode, true);
}

void DialogBeGuest::SlotFilterAutoCompletion()
{
    Complete(editAccessCode, false);
}

void DialogBeGuest::SlotTextEdited()
{
    EnableOk(btnOk, !AccessCode().isEmpty());
}

void DialogBeGuest::SlotReturnPressed()
{
    // A code the completion put in came without an edit.
    SlotTextEdited();
    // Once the dialog is hidden, a late Return does nothing, so it can't accept the code again.
    if (isVisible() && btnOk->isEnabled())
        btnOk->click();
}

// ---- DialogGuestPrompt

DialogGuestPrompt::DialogGuestPrompt(ISessionHost* host, QWidget* mainWindow, Qt::WindowFlags flags)
    : QDialog(mainWindow, flags)
    , m_host(host)
{
    // This local tr hides the inherited one and fixes the translation context. The captions below
    // are only marked by QT_TR_NOOP and are translated when add passes them through it.
    auto tr = [](const char* text) { return QCoreApplication::translate("DialogGuestPrompt", text); };
    setObjectName(QStringLiteral("DialogGuestPrompt"));
    setModal(true);
    setWindowTitle(tr("Join a Session"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(357, 160);
    // Equal minimum and maximum fix the height at 160, while the width can still be changed.
    setMinimumHeight(160);
    setMaximumHeight(160);
    auto* top = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Please Provide the Session Information:"), this);
    heading->setObjectName(QStringLiteral("lbl"));
    QFont bold = heading->font();
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    top->addWidget(heading);
    auto* grid = new QGridLayout();
    // Builds one row and gives the field its object name. Making it the label's buddy lets a
    // shortcut in the caption move the focus to the field.
    auto add = [&](int row, const char* caption, const char* labelName, QWidget* field, const char* fieldName) {
        auto* label = new QLabel(tr(caption), this);
        label->setObjectName(QLatin1String(labelName));
        field->setObjectName(QLatin1String(fieldName));
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    editAccessCode = new ZbLineEdit(this);
    editName = new QLineEdit(this);
    editEMail = new QLineEdit(this);
    chkKeep = new QCheckBox(tr("(Add Shortcut to Desktop)"), this);
    add(0, QT_TR_NOOP("Access Code"), "lblAccessCode", editAccessCode, "editAccessCode");
    add(1, QT_TR_NOOP("Show My Name As"), "lblShowMyNameAs", editName, "editName");
    add(2, QT_TR_NOOP("EMail Address"), "lblEmail", editEMail, "editEMail");
    add(3, QT_TR_NOOP("Frequent Guest"), "lblFrequentGuest", chkKeep, "chkKeep");
    top->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btnOk = new QPushButton(tr("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    QMetaObject::connectSlotsByName(this);

    connect(editAccessCode, SIGNAL(SignalDownArrow()), this, SLOT(SlotDownArrow()), Qt::QueuedConnection);
    connect(editAccessCode, SIGNAL(SignalFilterAutoCompletion()), this, SLOT(SlotFilterAutoCompletion()),
            Qt::QueuedConnection);
    // The mail address is left out because it is optional: it has no say in whether OK is enabled.
    for (QLineEdit* field : {static_cast<QLineEdit*>(editAccessCode), editName}) {
        connect(field, SIGNAL(textEdited(QString)), this, SLOT(SlotTextEdited()));
        connect(field, SIGNAL(returnPressed()), this, SLOT(SlotReturnPressed()));
    }
}

DialogGuestPrompt::~DialogGuestPrompt() = default;

void DialogGuestPrompt::SetAccessCode(const QString& code)
{
    editAccessCode->setText(code);
}

QString DialogGuestPrompt::AccessCode() const
{
    return editAccessCode->text().trimmed();
}

QString DialogGuestPrompt::GuestName() const
{
    return editName->text().trimmed();
}

QString DialogGuestPrompt::GuestEMail() const
{
    return editEMail->text().trimmed();
}

bool DialogGuestPrompt::IsFrequentGuest() const
{
    return chkKeep->isChecked();
}

void DialogGuestPrompt::ShowAndActivate(QWidget* parent)
{
    ShowDialog(this, parent, editAccessCode);
}

// The code comes from the caller, the name and mail address from the account preferences, so edits
// to those two from an earlier run are replaced each time.
bool DialogGuestPrompt::Prompt(const QString& accessCode)
{
    editAccessCode->setText(accessCode);
    editName->setText(Pref::GetText(QStringLiteral("pref_acctAlias"), true));
    editEMail->setText(Pref::GetText(QStringLiteral("pref_acctEMail"), true));
    const QPointer<QCompleter> completer = InstallCompleter(editAccessCode);
    ShowAndActivate(nullptr);
    // With a code but no name in the preferences, OK starts disabled until the guest types a name.
    SlotTextEdited();
    editAccessCode->setFocus(Qt::OtherFocusReason);
    editAccessCode->selectAll();
    const bool accepted = guestjoin::RunModal(*this) == QDialog::Accepted;
    if (!accepted)
        on_btnCancel_clicked();
    RemoveCompleter(editAccessCode, completer);
    return accepted;
}

void DialogGuestPrompt::on_btnOk_clicked()
{
    const QString code = AccessCode();
    accept();
    AcceptCode(code);
}

void DialogGuestPrompt::on_btnCancel_clicked()
{
    reject();
    // Only the access code is reset here; Prompt refills the other two fields at its next run.
    editAccessCode->setText(SettingsGetText(kLastNumber, QString(), false));
    hide();
}

void DialogGuestPrompt::SlotDownArrow()
{
    Complete(editAccessCode, true);
}

void DialogGuestPrompt::SlotFilterAutoCompletion()
{
    Complete(editAccessCode, false);
}

void DialogGuestPrompt::SlotTextEdited()
{
    // Both values are trimmed first, so a name of nothing but spaces keeps OK disabled.
    EnableOk(btnOk, !AccessCode().isEmpty() && !GuestName().isEmpty());
}

void DialogGuestPrompt::SlotReturnPressed()
{
    if (!AccessCode().isEmpty() && !GuestName().isEmpty())
        btnOk->click();
}

void DialogGuestPrompt::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The result -1 is neither Accepted nor Rejected. RunModal's callers here compare with
    // Accepted, so closing the window counts as a cancel.
    done(-1);
}

// OK, Cancel and closing the window all end here, since accept and reject call done, which makes
// it the one place to lift the host's hidden state. A cancelled prompt passes through more than
// once, so the host must accept repeated calls with false.
void DialogGuestPrompt::done(int result)
{
    QDialog::done(result);
    if (m_host)
        m_host->SetHiddenForDialog(false);
    hide();
}
