#pragma once

// Message, error and confirmation boxes, and the list of open dialogs that parents them.
//
// Every box logs its text ("Gui: Error Dialog: %1" at level 0, "Gui: Confirm Dialog: %1" and
// "Gui: Info Dialog: %1" at level 3), carries the title "KN4" unless told otherwise, and is
// parented on the newest open dialog, else on the main window.
//
// Test mode: while the environment variable TELARIX_DIALOG_TEST is set, boxes are created and
// listed but never shown; instead of waiting for a person they log "Gui: Test Dialog: <text>
// -> <button>" at level 0 and answer their default button (or the next answer queued with
// PushDialogTestAnswer). A program under test is told answers through TELARIX_DIALOG_ANSWERS:
// lines shaped like the log's, "<text> -> <button>", each answering every box whose text begins
// with <text>; the button "held" has that box shown and left for whoever is at the screen, and
// its answer is logged as "Gui: Test Dialog Answered: <text> -> <button>".
//
// Threads: RegisterOpenDialog, TopDialogParent and UnregisterOpenDialog may be called from any
// thread (they take the list's mutex); everything else runs on the GUI thread only.

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QDialogButtonBox;

// One entry of the open-dialog list. The widget is watched: when it is destroyed while still
// listed, the entry no longer parents anything and is dropped at the next list operation.
struct OpenDialogEntry
{
    QPointer<QWidget> widget;
    QString name;
    // The widget is deleted when the entry is closed through CloseMessageBox.
    bool owned = false;
    // The bottom entry for the main window: its widget is read from SetMainWindowWidget's
    // pointer each time, so it follows the main window's creation and destruction.
    bool mainWindow = false;
    // A widget was given at registration (a null widget stays a valid, parentless entry).
    bool hadWidget = false;

    // The widget this entry parents boxes on.
    QWidget* Widget() const;
    // The entry was registered with a widget that has been destroyed since.
    bool IsDead() const;
};

// The process-wide main-window pointer: set by the main window when it is created, cleared
// (or cleared automatically) when it is destroyed. Any thread may read it, GUI thread sets it.
void SetMainWindowWidget(QWidget* window);
QWidget* MainWindowWidget();

// Creates a box (icon, title, text, buttons), parented on `parent` or, when null, on
// TopDialogParent(); application-modal when `modal`. The text is shown as plain text: names,
// reasons and messages from peers and the service are part of many box texts, and markup in
// them must not restyle or hide the question; its lines are kept whole when every one fits in
// the widest box the screen allows. It is shown at once, takes the focus and is appended to
// the open-dialog list under its text; while a box the network opened is on the screen it is
// made but shown and listed only when the box is run (ExecAndClose), once that box has been
// answered, so that one question stands on the screen at a time. When `owned`, CloseMessageBox deletes
// it. Never null.
QMessageBox* CreateMessageBox(const QString& title, const QString& text, QWidget* parent, bool modal,
                              QMessageBox::Icon icon, QMessageBox::StandardButtons buttons, bool owned);

// Logs the text and shows a critical box with OK; returns when it is closed.
void ShowErrorDialog(const QString& text, QWidget* parent = nullptr, bool modal = true);

// ShowErrorDialog unless a box with the same text is open (or, with keepForever, was shown
// before in this run). False when the text was not shown.
bool ShowErrorDialogOnce(const QString& text, QWidget* parent = nullptr, bool keepForever = false,
                         bool modal = true);

// Logs the text and asks with the given buttons; the result is the QMessageBox::StandardButton
// that closed the box. Enter answers `defaultButton` and Escape `escapeButton` (NoButton: Qt's
// choice, the accepting button for Enter and the rejecting one for Escape).
int ShowConfirmDialog(const QString& text, QWidget* parent = nullptr, bool modal = true,
                      QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                      QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);

// A button of a box with a text of our own, which the box's text may name: Qt's names of the
// standard buttons differ from any text of ours in other languages ("Save" is "Zachowaj" in
// Qt's Polish), so a text that names a button names the text given here.
struct BoxButton
{
    QMessageBox::StandardButton which = QMessageBox::NoButton;
    QString text;
};
// ShowConfirmDialog with these buttons and texts (in the order of the standard-button values
// on the screen). Test mode also logs the texts shown: 'Gui: Box Buttons: "<button>"
// "<button>"... for: <text>'.
int AskWithButtons(const QString& text, const QList<BoxButton>& buttons, QMessageBox::StandardButton defaultButton,
                   QMessageBox::StandardButton escapeButton, QWidget* parent = nullptr);

// Logs the text ("Gui: Confirm Dialog: %1") and asks in a box with this icon, title, buttons,
// default and escape buttons (NoButton: the box's own); the result is the StandardButton that
// closed the box.
int ShowMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent,
                   QMessageBox::StandardButtons buttons,
                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                   QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);

// What Enter answers in a yes/no question; Escape answers No. A question whose Yes deletes, ends
// or gives away something (files, sessions, a call, rights, the screen, settings a link asks
// for) answers No to Enter: a key meant for another window, or pressed by habit, takes nothing.
enum class EnterAnswers { Yes, No };
// ShowConfirmDialog with Yes and No: true exactly when Yes closed the box.
bool AskYesNo(const QString& text, EnterAnswers enter, QWidget* parent = nullptr, bool modal = true);

// Logs the text and shows an information box with OK.
void ShowInfoDialog(const QString& title, const QString& text, QWidget* parent = nullptr, bool modal = true);
// ShowInfoDialog with the title "KN4".
void ShowInfoMessage(const QString& text, QWidget* parent = nullptr, bool modal = true);

// Boxes opened because of something that arrived from the network (a participant's command or
// request, a report about the remote picture). Such a box never runs an event loop of its own:
// it opens application-modal, this call returns at once and `answered` receives the standard
// button that closed it later (for a box closed without a button: No when it has one, else its
// only button). A question among them (Yes and No) answers No to Enter and Escape: it comes
// unasked, while the user may be typing in another window, and its Yes gives something away
// (control, the screen, a right, logs). At most one box of a kind is open: while it is,
// another request of that kind is dropped (logged once per open box) and the result is false,
// so a peer that repeats a request gets one box, not a stack of them. While a prompt or box of
// the program's own waits for an answer (an application-modal window other than the network
// boxes and the given parent), the box is made but shown only once that window has closed, so
// that one question stands on the screen at a time.
//
// The text is logged like the other boxes ("Gui: Info Dialog", "Gui: Confirm Dialog" for
// questions, "Gui: Error Dialog" for critical boxes). Test mode answers at once, as the other
// boxes do; with TELARIX_DIALOG_TEST set to "hold" these boxes are shown and stay open until someone
// at the screen answers them (logged as "Gui: Test Dialog: <text> -> held"), so that a test can see
// what arrives while one is open and answer it as a person would.
using NetworkBoxAnswer = std::function<void(int button)>;
bool OpenNetworkBox(const QString& kind, QMessageBox::Icon icon, const QString& text, QWidget* parent,
                    QMessageBox::StandardButtons buttons = QMessageBox::Ok, NetworkBoxAnswer answered = {});
// OpenNetworkBox for a box whose answer acts on participants (call ids as the roster's texts):
// when one of them leaves (DropNetworkRequests), the box closes and its answer does not run.
bool OpenNetworkBoxAbout(const QString& kind, const QStringList& about, QMessageBox::Icon icon, const QString& text,
                         QWidget* parent, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                         NetworkBoxAnswer answered = {});
// OpenNetworkBox with a title of its own instead of "KN4".
bool OpenTitledNetworkBox(const QString& kind, QMessageBox::Icon icon, const QString& title, const QString& text,
                          QWidget* parent, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                          NetworkBoxAnswer answered = {});

// A Yes/No question about a request that `sender` (a participant's call id) made. Unlike
// OpenNetworkBox, a request that comes while its kind's box is open is not dropped: it waits,
// one per sender and kind, and is asked when the open box is answered, first come first asked.
// A sender repeating a waiting request keeps its place (the newest text and answer replace the
// waiting ones); repeating the request the open box asks about changes nothing. The number of
// waiting requests is bounded by the callers, which ask only about participants they list and
// drop a sender's requests when it withdraws them or leaves. True when a box was opened now.
bool AskNetworkRequest(const QString& kind, const QString& sender, const QString& text, QWidget* parent,
                       NetworkBoxAnswer answered);
// Forgets the sender's waiting request of that kind; the open box stays.
void DropNetworkRequest(const QString& kind, const QString& sender);
// The participant left: forgets its waiting requests of every kind, and closes every open box
// that asks about it or whose answer acts on it (OpenNetworkBoxAbout) without running the
// answer (logged "Gui: Dialog Closed Unanswered, Its Participant Left: <kind>"); the next
// waiting request of that kind is asked.
void DropNetworkRequests(const QString& sender);
// Forgets every waiting request (the session they were made in has ended).
void ClearNetworkRequests();
// Number of requests of that kind waiting behind the open box.
int PendingNetworkRequests(const QString& kind);

// The window that waits for the user's answer: an application-modal prompt or box, or a box the
// network opened (shown, or made and waiting for its turn); null when none does.
QWidget* BoxWaitingForAnAnswer();
// Runs `action` now when no box waits for an answer, else once none does (after each box that
// waited has gone, looked at again); never when `context` has been destroyed meanwhile.
void WhenNoBoxWaits(QObject* context, std::function<void()> action);

// Whether a box of that kind is open.
bool IsNetworkBoxOpen(const QString& kind);
// The open box of that kind, or null.
QMessageBox* NetworkBox(const QString& kind);

// The open-dialog list, oldest first. A dialog that wants boxes parented on itself registers
// (not owned) when shown and unregisters when hidden.
void RegisterOpenDialog(QWidget* widget, const QString& name, bool owned);
// The newest entry's widget. When the list is empty the main window's entry is added first;
// entries of destroyed widgets are skipped and dropped.
QWidget* TopDialogParent();
// Takes the newest entry of `widget` out of the list and hands it to the caller; null when the
// widget is not listed. The main window's bottom entry is never taken out.
std::unique_ptr<OpenDialogEntry> UnregisterOpenDialog(QWidget* widget);
// UnregisterOpenDialog, then deletes the widget when the entry was owned. Null does nothing.
void CloseMessageBox(QWidget* widget);

// Number of entries in the open-dialog list (main window's entry included).
int OpenDialogCount();

// The application's texts of the standard buttons (translation context "Zb"); "Cancel" for
// NoButton, Cancel, any combination of flags and anything else not in the table.
QString StandardButtonText(QMessageBox::StandardButton which);
// Sets that text on the button; a null button is ignored.
void SetStandardButtonText(QAbstractButton* button, QMessageBox::StandardButton which);
// SetStandardButtonText on the box's button `which`; nothing when the box has none.
void SetDialogButtonText(QDialogButtonBox* box, QMessageBox::StandardButton which);

// Test mode: the answer of the next box instead of its default button (first in, first out).
void PushDialogTestAnswer(QMessageBox::StandardButton answer);
// Whether test mode is on (TELARIX_DIALOG_TEST is set).
bool IsDialogTestMode();
// Whether the program under test was told to show a window known by this text (a box's text, a
// prompt's object name) and leave it to whoever is at the screen ("<text> -> held").
bool IsHeldForTest(const QString& text);
