#include "foundation/dialogs.h"

#include "foundation/log.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <vector>

namespace {

const char kBoxTitle[] = "KN4";
const char kLogoResource[] = ":/Images/Resources/zorbeth-new-logo.png";
const char kMainWindowEntryName[] = "kn4";

// Guards the open-dialog list and the main-window pointer.
QMutex g_listLock;
std::vector<std::unique_ptr<OpenDialogEntry>> g_openDialogs; // oldest first
QPointer<QWidget> g_mainWindow;

// Texts whose error box is open, or was shown with keepForever. GUI thread only.
QStringList g_shownErrors;

// Answers queued by tests for the next boxes. GUI thread only.
std::deque<QMessageBox::StandardButton> g_testAnswers;

// The open network boxes by kind, and whether a dropped request was logged for each. GUI thread only.
struct NetworkBoxSlot
{
    QPointer<QMessageBox> box;
    bool droppedLogged = false;
    // Whose request the open box asks about (empty for a box that is no request).
    QString sender;
    // The participants the answer acts on (the sender among them): when one of them leaves, the
    // box closes without its answer.
    QStringList about;
};
QHash<QString, NetworkBoxSlot> g_networkBoxes;
// Set on a network box closed because a participant it is about left: its answer is not run.
constexpr char kWithdrawnProperty[] = "telarixWithdrawn";

// Requests that came while their kind's box was open, oldest first, one per sender. GUI thread only.
struct PendingRequest
{
    QString sender;
    QString text;
    QPointer<QWidget> parent;
    bool hadParent = false;
    NetworkBoxAnswer answered;
};
QHash<QString, std::deque<PendingRequest>> g_pendingRequests;

void PruneDeadEntriesLocked()
{
    std::erase_if(g_openDialogs, [](const std::unique_ptr<OpenDialogEntry>& e) { return e->IsDead(); });
}

QString ButtonName(int button)
{
    switch (button) {
    case QMessageBox::Ok: return QStringLiteral("Ok");
    case QMessageBox::Save: return QStringLiteral("Save");
    case QMessageBox::SaveAll: return QStringLiteral("SaveAll");
    case QMessageBox::Open: return QStringLiteral("Open");
    case QMessageBox::Yes: return QStringLiteral("Yes");
    case QMessageBox::YesToAll: return QStringLiteral("YesToAll");
    case QMessageBox::No: return QStringLiteral("No");
    case QMessageBox::NoToAll: return QStringLiteral("NoToAll");
    case QMessageBox::Abort: return QStringLiteral("Abort");
    case QMessageBox::Retry: return QStringLiteral("Retry");
    case QMessageBox::Ignore: return QStringLiteral("Ignore");
    case QMessageBox::Close: return QStringLiteral("Close");
    case QMessageBox::Cancel: return QStringLiteral("Cancel");
    case QMessageBox::Discard: return QStringLiteral("Discard");
    case QMessageBox::Help: return QStringLiteral("Help");
    case QMessageBox::Apply: return QStringLiteral("Apply");
    case QMessageBox::Reset: return QStringLiteral("Reset");
    case QMessageBox::RestoreDefaults: return QStringLiteral("RestoreDefaults");
    default: return QString::number(button);
    }
}

// The button a box that is never shown answers with: its explicit default button, else the
// first accepting button (lowest standard-button value first, so the choice does not depend on
// the platform's button layout), else its first button, else OK.
QMessageBox::StandardButton DefaultAnswer(QMessageBox* box)
{
    if (QPushButton* def = box->defaultButton())
        return box->standardButton(def);
    const QMessageBox::StandardButtons present = box->standardButtons();
    QMessageBox::StandardButton first = QMessageBox::NoButton;
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        const auto which = static_cast<QMessageBox::StandardButton>(bit);
        if (!present.testFlag(which))
            continue;
        if (first == QMessageBox::NoButton)
            first = which;
        const QMessageBox::ButtonRole role = box->buttonRole(box->button(which));
        if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)
            return which;
    }
    return first != QMessageBox::NoButton ? first : QMessageBox::Ok;
}

// Runs the box modally and returns the standard button that closed it; in test mode answers
// without showing it.
int RunMessageBox(QMessageBox* box, const QString& text)
{
    if (IsDialogTestMode()) {
        QMessageBox::StandardButton answer = DefaultAnswer(box);
        if (!g_testAnswers.empty()) {
            answer = g_testAnswers.front();
            g_testAnswers.pop_front();
        }
        LogMessage(QStringLiteral("Gui: Test Dialog: %1 -> %2").arg(text, ButtonName(answer)), LogMinimum);
        return answer;
    }
    return box->exec();
}

// Shows a box made by CreateMessageBox, then closes it. The box may have died with its
// parent while it ran; then only its stale list entry is dropped.
int ExecAndClose(QMessageBox* box, const QString& text)
{
    QPointer<QMessageBox> guard(box);
    const int result = RunMessageBox(box, text);
    if (guard) {
        CloseMessageBox(guard.data());
    } else {
        QMutexLocker locker(&g_listLock);
        PruneDeadEntriesLocked();
    }
    return result;
}

} // namespace

QWidget* OpenDialogEntry::Widget() const
{
    return mainWindow ? g_mainWindow.data() : widget.data();
}

bool OpenDialogEntry::IsDead() const
{
    return !mainWindow && hadWidget && widget.isNull();
}

void SetMainWindowWidget(QWidget* window)
{
    QMutexLocker locker(&g_listLock);
    g_mainWindow = window;
}

QWidget* MainWindowWidget()
{
    QMutexLocker locker(&g_listLock);
    return g_mainWindow.data();
}

bool IsDialogTestMode()
{
    return qEnvironmentVariableIsSet("TELARIX_DIALOG_TEST");
}

void PushDialogTestAnswer(QMessageBox::StandardButton answer)
{
    g_testAnswers.push_back(answer);
}

QMessageBox* CreateMessageBox(const QString& title, const QString& text, QWidget* parent, bool modal,
                              QMessageBox::Icon icon, QMessageBox::StandardButtons buttons, bool owned)
{
    if (!parent)
        parent = TopDialogParent();
    auto* box = new QMessageBox(icon, title, text, buttons, parent,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    box->setWindowIcon(QIcon(QString::fromLatin1(kLogoResource)));
    if (!IsDialogTestMode()) {
        box->setVisible(true);
        box->setFocus(Qt::OtherFocusReason);
    }
    RegisterOpenDialog(box, text, owned);
    return box;
}

void ShowErrorDialog(const QString& text, QWidget* parent, bool modal)
{
    LogMessage(QStringLiteral("Gui: Error Dialog: %1").arg(text), LogMinimum);
    QMessageBox* box = CreateMessageBox(QString::fromLatin1(kBoxTitle), text, parent, modal,
                                        QMessageBox::Critical, QMessageBox::Ok, true);
    ExecAndClose(box, text);
}

bool ShowErrorDialogOnce(const QString& text, QWidget* parent, bool keepForever, bool modal)
{
    if (g_shownErrors.contains(text))
        return false;
    g_shownErrors.append(text);
    ShowErrorDialog(text, parent, modal);
    if (!keepForever)
        g_shownErrors.removeOne(text);
    return true;
}

int ShowConfirmDialog(const QString& text, QWidget* parent, bool modal, QMessageBox::StandardButtons buttons)
{
    LogMessage(QStringLiteral("Gui: Confirm Dialog: %1").arg(text), LogAll);
    QMessageBox* box = CreateMessageBox(QString::fromLatin1(kBoxTitle), text, parent, modal,
                                        QMessageBox::Question, buttons, true);
    return ExecAndClose(box, text);
}

int ShowMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent,
                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    LogMessage(QStringLiteral("Gui: Confirm Dialog: %1").arg(text), LogAll);
    QMessageBox* box = CreateMessageBox(title, text, parent, true, icon, buttons, true);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    return ExecAndClose(box, text);
}

bool AskYesNo(const QString& text, QWidget* parent, bool modal)
{
    return ShowConfirmDialog(text, parent, modal, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ShowInfoDialog(const QString& title, const QString& text, QWidget* parent, bool modal)
{
    LogMessage(QStringLiteral("Gui: Info Dialog: %1").arg(text), LogAll);
    QMessageBox* box = CreateMessageBox(title, text, parent, modal, QMessageBox::Information, QMessageBox::Ok, true);
    ExecAndClose(box, text);
}

void ShowInfoMessage(const QString& text, QWidget* parent, bool modal)
{
    ShowInfoDialog(QString::fromLatin1(kBoxTitle), text, parent, modal);
}

namespace {

QString LogPrefix(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical: return QStringLiteral("Gui: Error Dialog: %1");
    case QMessageBox::Question: return QStringLiteral("Gui: Confirm Dialog: %1");
    default: return QStringLiteral("Gui: Info Dialog: %1");
    }
}

int AnswerWithoutButton(QMessageBox::StandardButtons buttons)
{
    if (buttons.testFlag(QMessageBox::No))
        return QMessageBox::No;
    if (buttons.testFlag(QMessageBox::Cancel))
        return QMessageBox::Cancel;
    return QMessageBox::Ok;
}

} // namespace

bool IsNetworkBoxOpen(const QString& kind)
{
    return NetworkBox(kind) != nullptr;
}

QMessageBox* NetworkBox(const QString& kind)
{
    const auto it = g_networkBoxes.constFind(kind);
    return it == g_networkBoxes.constEnd() ? nullptr : it->box.data();
}

namespace {

bool IsHoldMode()
{
    return qEnvironmentVariable("TELARIX_DIALOG_TEST") == QLatin1String("hold");
}

void AskNextRequest(const QString& kind);

bool OpenNetworkBoxFor(const QString& kind, const QString& sender, const QStringList& about, QMessageBox::Icon icon,
                       const QString& title, const QString& text, QWidget* parent,
                       QMessageBox::StandardButtons buttons, NetworkBoxAnswer answered)
{
    NetworkBoxSlot& slot = g_networkBoxes[kind];
    if (slot.box) {
        if (!slot.droppedLogged) {
            slot.droppedLogged = true;
            LogMessage(QStringLiteral("Gui: Dialog Already Open, Further Requests Dropped: %1").arg(kind), LogMinimum);
        }
        return false;
    }
    slot.droppedLogged = false;
    slot.sender = sender;
    slot.about = about;
    if (!sender.isEmpty() && !slot.about.contains(sender))
        slot.about.append(sender);
    LogMessage(LogPrefix(icon).arg(text), icon == QMessageBox::Critical ? LogMinimum : LogAll);
    QMessageBox* box = CreateMessageBox(title, text, parent, true, icon, buttons, true);
    if (IsDialogTestMode() && !IsHoldMode()) {
        const int answer = RunMessageBox(box, text);
        CloseMessageBox(box);
        slot.sender.clear();
        slot.about.clear();
        if (answered)
            answered(answer);
        AskNextRequest(kind);
        return true;
    }
    slot.box = box;
    if (IsDialogTestMode()) {
        // Held: shown and left for whoever is at the screen (a test's key presses), never
        // answered by the program itself.
        LogMessage(QStringLiteral("Gui: Test Dialog: %1 -> held").arg(text), LogMinimum);
        box->setVisible(true);
    }
    QObject::connect(box, &QDialog::finished, box, [box, kind, buttons, answered = std::move(answered)](int) {
        QAbstractButton* clicked = box->clickedButton();
        const int answer = clicked ? int(box->standardButton(clicked)) : AnswerWithoutButton(buttons);
        // Listed no more before the answer runs: the answer may open the next box of its kind.
        g_networkBoxes.remove(kind);
        UnregisterOpenDialog(box);
        box->deleteLater();
        if (box->property(kWithdrawnProperty).toBool())
            LogMessage(QStringLiteral("Gui: Dialog Closed Unanswered, Its Participant Left: %1").arg(kind), LogMinimum);
        else if (answered)
            answered(answer == QMessageBox::NoButton ? AnswerWithoutButton(buttons) : answer);
        AskNextRequest(kind);
    });
    // A box that goes without an answer (closed with its parent) still lets the next request
    // be asked, once the event loop is back.
    QObject::connect(box, &QObject::destroyed, [kind] {
        QTimer::singleShot(0, [kind] {
            if (!IsNetworkBoxOpen(kind))
                AskNextRequest(kind);
        });
    });
    return true;
}

void AskNextRequest(const QString& kind)
{
    if (IsNetworkBoxOpen(kind))
        return;
    const auto it = g_pendingRequests.find(kind);
    if (it == g_pendingRequests.end())
        return;
    while (!it->empty()) {
        PendingRequest next = std::move(it->front());
        it->pop_front();
        // The window the question belonged to is gone: so is the question.
        if (next.hadParent && !next.parent)
            continue;
        if (it->empty())
            g_pendingRequests.erase(it);
        OpenNetworkBoxFor(kind, next.sender, {}, QMessageBox::Question, QString::fromLatin1(kBoxTitle), next.text,
                          next.parent.data(), QMessageBox::Yes | QMessageBox::No, std::move(next.answered));
        return;
    }
    g_pendingRequests.erase(it);
}

} // namespace

bool OpenNetworkBox(const QString& kind, QMessageBox::Icon icon, const QString& text, QWidget* parent,
                    QMessageBox::StandardButtons buttons, NetworkBoxAnswer answered)
{
    return OpenNetworkBoxFor(kind, QString(), {}, icon, QString::fromLatin1(kBoxTitle), text, parent, buttons,
                             std::move(answered));
}

bool OpenNetworkBoxAbout(const QString& kind, const QStringList& about, QMessageBox::Icon icon, const QString& text,
                         QWidget* parent, QMessageBox::StandardButtons buttons, NetworkBoxAnswer answered)
{
    return OpenNetworkBoxFor(kind, QString(), about, icon, QString::fromLatin1(kBoxTitle), text, parent, buttons,
                             std::move(answered));
}

bool OpenTitledNetworkBox(const QString& kind, QMessageBox::Icon icon, const QString& title, const QString& text,
                          QWidget* parent, QMessageBox::StandardButtons buttons, NetworkBoxAnswer answered)
{
    return OpenNetworkBoxFor(kind, QString(), {}, icon, title, text, parent, buttons, std::move(answered));
}

bool AskNetworkRequest(const QString& kind, const QString& sender, const QString& text, QWidget* parent,
                       NetworkBoxAnswer answered)
{
    const NetworkBoxSlot* open = nullptr;
    if (const auto it = g_networkBoxes.constFind(kind); it != g_networkBoxes.constEnd() && it->box)
        open = &*it;
    if (!open) {
        return OpenNetworkBoxFor(kind, sender, {}, QMessageBox::Question, QString::fromLatin1(kBoxTitle), text, parent,
                                 QMessageBox::Yes | QMessageBox::No, std::move(answered));
    }
    // The open box already asks about this sender.
    if (open->sender == sender)
        return false;
    std::deque<PendingRequest>& queue = g_pendingRequests[kind];
    for (PendingRequest& pending : queue) {
        if (pending.sender != sender)
            continue;
        // Asking again keeps the place in the queue: a sender who repeats a request never
        // gets ahead of those who asked before.
        pending.text = text;
        pending.parent = parent;
        pending.hadParent = parent != nullptr;
        pending.answered = std::move(answered);
        return false;
    }
    PendingRequest pending;
    pending.sender = sender;
    pending.text = text;
    pending.parent = parent;
    pending.hadParent = parent != nullptr;
    pending.answered = std::move(answered);
    queue.push_back(std::move(pending));
    LogMessage(QStringLiteral("Gui: Request Waits For The Open Dialog: %1 (%2 waiting)").arg(kind).arg(queue.size()),
               LogAll);
    return false;
}

void DropNetworkRequest(const QString& kind, const QString& sender)
{
    const auto it = g_pendingRequests.find(kind);
    if (it == g_pendingRequests.end())
        return;
    std::erase_if(*it, [&](const PendingRequest& pending) { return pending.sender == sender; });
    if (it->empty())
        g_pendingRequests.erase(it);
}

void DropNetworkRequests(const QString& sender)
{
    for (const QString& kind : g_pendingRequests.keys())
        DropNetworkRequest(kind, sender);
    if (sender.isEmpty())
        return;
    // A question about someone who is gone has no answer any more: Yes would give a right to a
    // call id nobody holds. Closing a box runs its finished handler, which edits the list.
    QList<QPointer<QMessageBox>> gone;
    for (const NetworkBoxSlot& slot : std::as_const(g_networkBoxes)) {
        if (slot.box && slot.about.contains(sender))
            gone.append(slot.box);
    }
    for (const QPointer<QMessageBox>& box : std::as_const(gone)) {
        if (!box)
            continue;
        box->setProperty(kWithdrawnProperty, true);
        box->done(QMessageBox::NoButton);
    }
}

void ClearNetworkRequests()
{
    g_pendingRequests.clear();
}

int PendingNetworkRequests(const QString& kind)
{
    const auto it = g_pendingRequests.constFind(kind);
    return it == g_pendingRequests.constEnd() ? 0 : int(it->size());
}

void RegisterOpenDialog(QWidget* widget, const QString& name, bool owned)
{
    auto entry = std::make_unique<OpenDialogEntry>();
    entry->widget = widget;
    entry->name = name;
    entry->owned = owned;
    entry->hadWidget = widget != nullptr;
    QMutexLocker locker(&g_listLock);
    g_openDialogs.push_back(std::move(entry));
}

QWidget* TopDialogParent()
{
    QMutexLocker locker(&g_listLock);
    PruneDeadEntriesLocked();
    if (g_openDialogs.empty()) {
        // Appended here rather than through RegisterOpenDialog: the lock is not recursive.
        auto entry = std::make_unique<OpenDialogEntry>();
        entry->name = QString::fromLatin1(kMainWindowEntryName);
        entry->mainWindow = true;
        g_openDialogs.push_back(std::move(entry));
    }
    return g_openDialogs.back()->Widget();
}

std::unique_ptr<OpenDialogEntry> UnregisterOpenDialog(QWidget* widget)
{
    QMutexLocker locker(&g_listLock);
    PruneDeadEntriesLocked();
    for (auto it = g_openDialogs.rbegin(); it != g_openDialogs.rend(); ++it) {
        if ((*it)->mainWindow || (*it)->widget.data() != widget)
            continue;
        std::unique_ptr<OpenDialogEntry> entry = std::move(*it);
        g_openDialogs.erase(std::next(it).base());
        return entry;
    }
    return nullptr;
}

void CloseMessageBox(QWidget* widget)
{
    if (!widget)
        return;
    std::unique_ptr<OpenDialogEntry> entry = UnregisterOpenDialog(widget);
    if (entry && entry->owned && entry->widget)
        delete entry->widget.data();
}

int OpenDialogCount()
{
    QMutexLocker locker(&g_listLock);
    PruneDeadEntriesLocked();
    return static_cast<int>(g_openDialogs.size());
}

QString StandardButtonText(QMessageBox::StandardButton which)
{
    switch (which) {
    case QMessageBox::Ok: return QCoreApplication::translate("Zb", "OK");
    case QMessageBox::Save: return QCoreApplication::translate("Zb", "Save");
    case QMessageBox::SaveAll: return QCoreApplication::translate("Zb", "Save All");
    case QMessageBox::Open: return QCoreApplication::translate("Zb", "Open");
    case QMessageBox::Yes: return QCoreApplication::translate("Zb", "Yes");
    case QMessageBox::YesToAll: return QCoreApplication::translate("Zb", "Yes To All");
    case QMessageBox::No: return QCoreApplication::translate("Zb", "No");
    case QMessageBox::NoToAll: return QCoreApplication::translate("Zb", "No To All");
    case QMessageBox::Abort: return QCoreApplication::translate("Zb", "Abort");
    case QMessageBox::Retry: return QCoreApplication::translate("Zb", "Retry");
    case QMessageBox::Ignore: return QCoreApplication::translate("Zb", "Ignore");
    case QMessageBox::Close: return QCoreApplication::translate("Zb", "Close");
    case QMessageBox::Discard: return QCoreApplication::translate("Zb", "Discard");
    case QMessageBox::Help: return QCoreApplication::translate("Zb", "Help");
    case QMessageBox::Apply: return QCoreApplication::translate("Zb", "Apply");
    case QMessageBox::Reset: return QCoreApplication::translate("Zb", "Reset");
    case QMessageBox::RestoreDefaults: return QCoreApplication::translate("Zb", "Restore Defaults");
    default: return QCoreApplication::translate("Zb", "Cancel");
    }
}

void SetStandardButtonText(QAbstractButton* button, QMessageBox::StandardButton which)
{
    if (button)
        button->setText(StandardButtonText(which));
}

void SetDialogButtonText(QDialogButtonBox* box, QMessageBox::StandardButton which)
{
    if (!box)
        return;
    SetStandardButtonText(box->button(static_cast<QDialogButtonBox::StandardButton>(which)), which);
}
