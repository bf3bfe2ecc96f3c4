#pragma once

// The two "Join a Session" prompts. DialogBeGuest asks a host account for an access code;
// DialogGuestPrompt asks a guest for the code, the name shown to others, an e-mail address and
// the "Frequent Guest" choice. Both complete the code from the recent-number list of the
// settings store (dockKnphoneRecentDialList, newest first), remember the last accepted code
// (pref_tlLastnumber) and put new codes at the front of the list. The main window keeps one of
// each for its lifetime and runs them again for every join. GUI thread only.

#include <QDialog>
#include <QStringList>

#include <functional>

class ISessionHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ZbLineEdit;

// The recent-number list and the completer that both prompts share.
namespace guestjoin {
QStringList RecentNumbers();
// E_FAIL without a store; 1 for "clear" (the list is emptied) or a code already listed (any
// letter case); 0 when the code went to the front.
int AddRecentNumber(const QString& code);

// Test mode (TELARIX_DIALOG_TEST, see foundation/dialogs.h): a join prompt is answered as a box
// is, without waiting: with OK while OK is enabled, else Cancel, and the answer is logged ("Gui:
// Test Prompt: Join a Session -> Ok"; a line of its own, so that counts of boxes stay boxes). A
// form such as the planned-session editor is shown and waits for its person like every other
// window. A prompt the test was told to hold by its object name ("DialogBeGuest -> held") is shown
// and waits for the keys the test presses; its answer is logged ("Gui: Test Prompt Answered:
// <title> -> Ok"). The driver, when one is set, acts on the shown prompt or form in place of the user
// (types, clicks); one it leaves open counts as cancelled.
using PromptDriver = std::function<void(QDialog& prompt)>;
void SetPromptDriver(PromptDriver driver);
// Runs a join prompt modally, or as said above; the dialog's result.
int RunModal(QDialog& dialog);
// Runs a form modally, or through the driver; the dialog's result.
int RunForm(QDialog& dialog);
} // namespace guestjoin

class DialogBeGuest : public QDialog
{
    Q_OBJECT
public:
    explicit DialogBeGuest(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~DialogBeGuest() override;

    void SetAccessCode(const QString& code);
    QString AccessCode() const;
    // Runs the prompt modally; true when accepted.
    bool Prompt();
    void RetranslateUi();

    ZbLineEdit* editAccessCode = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private Q_SLOTS:
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void SlotDownArrow();
    void SlotFilterAutoCompletion();
    void SlotTextEdited();
    void SlotReturnPressed();

private:
    void ShowAndActivate(QWidget* parent);
    QLabel* m_label = nullptr;
};

class DialogGuestPrompt : public QDialog
{
    Q_OBJECT
public:
    // host: the main window's services (not owned; may be null in tests).
    explicit DialogGuestPrompt(ISessionHost* host, QWidget* mainWindow = nullptr, Qt::WindowFlags flags = {});
    ~DialogGuestPrompt() override;

    void SetAccessCode(const QString& code);
    QString AccessCode() const;
    QString GuestName() const;
    QString GuestEMail() const;
    bool IsFrequentGuest() const;
    bool Prompt(const QString& accessCode);

    ZbLineEdit* editAccessCode = nullptr;
    QLineEdit* editName = nullptr;
    QLineEdit* editEMail = nullptr;
    QCheckBox* chkKeep = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void SlotDownArrow();
    void SlotFilterAutoCompletion();
    void SlotTextEdited();
    void SlotReturnPressed();

private:
    void ShowAndActivate(QWidget* parent);
    ISessionHost* m_host = nullptr;
};
