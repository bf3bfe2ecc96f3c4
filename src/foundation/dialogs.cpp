#include "foundation/dialogs.h"

#include "foundation/log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>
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

QMessageBox::StandardButton ButtonNamed(const QString& name)
{
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (ButtonName(bit) == name)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}

const QLatin1String kHeldAnswer("held");

// The answer a program under test was told for a box with this text (TELARIX_DIALOG_ANSWERS):
// a button's name, kHeldAnswer, or empty when it was told none. Only test builds are told
// (CMake option TELARIX_TEST_HOOKS).
QString ToldAnswer(const QString& text)
{
#if !TELARIX_TEST_HOOKS
    Q_UNUSED(text);
    return {};
#else
    const QString told = qEnvironmentVariable("TELARIX_DIALOG_ANSWERS");
    const QLatin1String arrow(" -> ");
    for (const QString& line : told.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype at = line.lastIndexOf(arrow);
        if (at > 0 && text.startsWith(line.left(at)))
            return line.mid(at + arrow.size()).trimmed();
    }
    return {};
#endif
}

void LogHeldAnswer(const QString& text, int answer)
{
    LogMessage(QStringLiteral("Gui: Test Dialog Answered: %1 -> %2").arg(text, ButtonName(answer)), LogMinimum);
}

// Runs the box modally and returns the standard button that closed it; in test mode answers
// without showing it, unless the test said the box is for the person at the screen.
int RunMessageBox(QMessageBox* box, const QString& text)
{
    if (IsDialogTestMode()) {
        QMessageBox::StandardButton answer = DefaultAnswer(box);
        if (!g_testAnswers.empty()) {
            answer = g_testAnswers.front();
            g_testAnswers.pop_front();
        } else if (const QString told = ToldAnswer(text); told == kHeldAnswer) {
            LogMessage(QStringLiteral("Gui: Test Dialog: %1 -> %2").arg(text, told), LogMinimum);
            QPointer<QMessageBox> guard(box);
            const int got = box->exec();
            QAbstractButton* clicked = guard ? guard->clickedButton() : nullptr;
            LogHeldAnswer(text, clicked ? int(guard->standardButton(clicked)) : got);
            return got;
        } else if (!told.isEmpty() && ButtonNamed(told) != QMessageBox::NoButton) {
            answer = ButtonNamed(told);
        }
        LogMessage(QStringLiteral("Gui: Test Dialog: %1 -> %2").arg(text, ButtonName(answer)), LogMinimum);
        return answer;
    }
    return box->exec();
}

void ShowHeldBackBox(QMessageBox* box);

// Shows a box made by CreateMessageBox, then closes it. The box may have died with its
// parent while it ran; then only its stale list entry is dropped.
int ExecAndClose(QMessageBox* box, const QString& text)
{
    QPointer<QMessageBox> guard(box);
    ShowHeldBackBox(box);
    if (!guard)
        return QMessageBox::NoButton;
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

bool IsHeldForTest(const QString& text)
{
    return IsDialogTestMode() && ToldAnswer(text) == kHeldAnswer;
}

void PushDialogTestAnswer(QMessageBox::StandardButton answer)
{
    g_testAnswers.push_back(answer);
}

namespace {

// The width a box may take: Qt's own limit for message boxes (the whole width of a small
// screen, else the width less 480 pixels, 1000 at most).
int BoxWidthLimit(const QMessageBox* box)
{
    const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const int width = screen->availableGeometry().width();
    return width <= 1024 ? width : std::min(width - 480, 1000);
}

// Qt wraps a box's text at half the screen's width (500 pixels at most), which breaks a line a
// little longer than that in two, often inside an address or a file name. When every line of the
// text fits in the widest box the screen allows, none is broken; a longer text wraps as before.
void KeepLinesWhole(QMessageBox* box, const QString& text)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // What the box needs beside the text: its margins, the icon and the space between them.
    int beside = 0;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins margins = grid->contentsMargins();
        beside = margins.left() + margins.right() + std::max(grid->horizontalSpacing(), 0);
    }
    if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        beside += icon->sizeHint().width();
    // A few pixels for the rounding of the label's own layout.
    constexpr int kSlack = 4;
    const int room = BoxWidthLimit(box) - beside - kSlack;
    if (widest + kSlack <= room && widest + kSlack > label->minimumWidth())
        label->setMinimumWidth(widest + kSlack);
}

QMessageBox* NewMessageBox(const QString& title, const QString& text, QWidget* parent, bool modal,
                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(icon, title, text, buttons, parent,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    KeepLinesWhole(box, text);
    box->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    box->setWindowIcon(QIcon(QString::fromLatin1(kLogoResource)));
    return box;
}

void ShowBox(QMessageBox* box)
{
    box->setVisible(true);
    box->setFocus(Qt::OtherFocusReason);
}

// A box the network opened that is on the screen and waits for its answer, or null.
QMessageBox* ShownNetworkBox()
{
    for (const NetworkBoxSlot& slot : std::as_const(g_networkBoxes)) {
        if (slot.box && slot.box->isVisible())
            return slot.box;
    }
    return nullptr;
}

// Set on a box of the program's own made while a network box was on the screen: it is shown
// when that box has been answered (ShowHeldBackBox), not beside or under it.
constexpr char kHeldBackProperty[] = "telarixHeldBack";
constexpr char kHeldBackOwnedProperty[] = "telarixHeldBackOwned";
constexpr char kHeldBackOwnParentProperty[] = "telarixHeldBackOwnParent";

struct BoxKeys
{
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    // Texts of our own for some of the buttons, instead of the standard buttons' names.
    QList<BoxButton> texts;
};

void SetKeyAnswers(QMessageBox* box, QMessageBox::StandardButton defaultButton,
                   QMessageBox::StandardButton escapeButton)
{
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    if (escapeButton != QMessageBox::NoButton)
        box->setEscapeButton(escapeButton);
}

// The box's buttons as shown, in the order of the standard-button values (test-mode log).
QString ButtonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(bit)))
            texts << QLatin1Char('"') + button->text() + QLatin1Char('"');
    }
    return texts.join(QLatin1Char(' '));
}

// CreateMessageBox with the keys' answers and button texts set before the box is first shown:
// QMessageBox settles which button Escape presses as it is shown, and a box shown before its
// escape button is set ignores Escape unless it has a Cancel or No button.
QMessageBox* MakeBox(const QString& title, const QString& text, QWidget* parent, bool modal,
                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons, bool owned, const BoxKeys& keys)
{
    const bool ownParent = parent != nullptr;
    // Not parented on the network box it waits for: that box goes before this one is shown.
    const bool holdBack = !IsDialogTestMode() && ShownNetworkBox();
    if (!parent)
        parent = holdBack ? MainWindowWidget() : TopDialogParent();
    QMessageBox* box = NewMessageBox(title, text, parent, modal, icon, buttons);
    for (const BoxButton& named : keys.texts) {
        if (QAbstractButton* button = box->button(named.which))
            button->setText(named.text);
    }
    SetKeyAnswers(box, keys.defaultButton, keys.escapeButton);
    if (IsDialogTestMode() && !keys.texts.isEmpty())
        LogMessage(QStringLiteral("Gui: Box Buttons: %1 for: %2").arg(ButtonTexts(box), text), LogMinimum);
    if (holdBack) {
        box->setProperty(kHeldBackProperty, true);
        box->setProperty(kHeldBackOwnedProperty, owned);
        box->setProperty(kHeldBackOwnParentProperty, ownParent);
        return box;
    }
    if (!IsDialogTestMode())
        ShowBox(box);
    RegisterOpenDialog(box, text, owned);
    return box;
}

// A box held back by MakeBox waits here until no network box is on the screen, then stands
// over the newest open dialog (unless it was made for a window of its own) and is listed.
void ShowHeldBackBox(QMessageBox* box)
{
    if (!box->property(kHeldBackProperty).toBool())
        return;
    QPointer<QMessageBox> guard(box);
    while (guard) {
        QMessageBox* shown = ShownNetworkBox();
        if (!shown)
            break;
        QEventLoop loop;
        QObject::connect(shown, &QDialog::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QObject::connect(shown, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!guard)
        return;
    box->setProperty(kHeldBackProperty, QVariant());
    if (!box->property(kHeldBackOwnParentProperty).toBool()) {
        QWidget* top = TopDialogParent();
        if (top != box->parentWidget())
            box->setParent(top, box->windowFlags());
    }
    ShowBox(box);
    RegisterOpenDialog(box, box->text(), box->property(kHeldBackOwnedProperty).toBool());
}

} // namespace

QMessageBox* CreateMessageBox(const QString& title, const QString& text, QWidget* parent, bool modal,
                              QMessageBox::Icon icon, QMessageBox::StandardButtons buttons, bool owned)
{
    return MakeBox(title, text, parent, modal, icon, buttons, owned, BoxKeys());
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

int ShowConfirmDialog(const QString& text, QWidget* parent, bool modal, QMessageBox::StandardButtons buttons,
                      QMessageBox::StandardButton defaultButton, QMessageBox::StandardButton escapeButton)
{
    LogMessage(QStringLiteral("Gui: Confirm Dialog: %1").arg(text), LogAll);
    QMessageBox* box = MakeBox(QString::fromLatin1(kBoxTitle), text, parent, modal, QMessageBox::Question, buttons,
                               true, BoxKeys{defaultButton, escapeButton, {}});
    return ExecAndClose(box, text);
}

int AskWithButtons(const QString& text, const QList<BoxButton>& buttons, QMessageBox::StandardButton defaultButton,
                   QMessageBox::StandardButton escapeButton, QWidget* parent)
{
    LogMessage(QStringLiteral("Gui: Confirm Dialog: %1").arg(text), LogAll);
    QMessageBox::StandardButtons present;
    for (const BoxButton& button : buttons)
        present |= button.which;
    QMessageBox* box = MakeBox(QString::fromLatin1(kBoxTitle), text, parent, true, QMessageBox::Question, present,
                               true, BoxKeys{defaultButton, escapeButton, buttons});
    return ExecAndClose(box, text);
}

int ShowMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent,
                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                   QMessageBox::StandardButton escapeButton)
{
    LogMessage(QStringLiteral("Gui: Confirm Dialog: %1").arg(text), LogAll);
    QMessageBox* box =
        MakeBox(title, text, parent, true, icon, buttons, true, BoxKeys{defaultButton, escapeButton, {}});
    return ExecAndClose(box, text);
}

bool AskYesNo(const QString& text, EnterAnswers enter, QWidget* parent, bool modal)
{
    const QMessageBox::StandardButton onEnter = enter == EnterAnswers::No ? QMessageBox::No : QMessageBox::Yes;
    return ShowConfirmDialog(text, parent, modal, QMessageBox::Yes | QMessageBox::No, onEnter, QMessageBox::No)
        == QMessageBox::Yes;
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

void AnswerNoToEnterOfAQuestion(QMessageBox* box, QMessageBox::StandardButtons buttons)
{
    if (buttons.testFlag(QMessageBox::Yes) && buttons.testFlag(QMessageBox::No))
        SetKeyAnswers(box, QMessageBox::No, QMessageBox::No);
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

QWidget* BoxWaitingForAnAnswer()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (const NetworkBoxSlot& slot : std::as_const(g_networkBoxes)) {
        if (slot.box)
            return slot.box;
    }
    return nullptr;
}

namespace {

// Asks WhenNoBoxWaits again once the box it watches is hidden or destroyed.
class BoxGoneWatch : public QObject
{
public:
    BoxGoneWatch(QWidget* box, QObject* context, std::function<void()> action)
        : QObject(box), m_context(context), m_action(std::move(action))
    {
        box->installEventFilter(this);
    }
    ~BoxGoneWatch() override { AskAgain(); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            deleteLater();
        return false;
    }

private:
    void AskAgain()
    {
        if (!m_context || !m_action)
            return;
        // Once the event loop is back: the box that went may still be listed as open.
        QTimer::singleShot(0, m_context.data(), [context = m_context, action = std::move(m_action)] {
            if (context)
                WhenNoBoxWaits(context.data(), action);
        });
    }

    QPointer<QObject> m_context;
    std::function<void()> m_action;
};

} // namespace

void WhenNoBoxWaits(QObject* context, std::function<void()> action)
{
    if (!context || !action)
        return;
    QWidget* waiting = BoxWaitingForAnAnswer();
    if (!waiting) {
        action();
        return;
    }
    new BoxGoneWatch(waiting, context, std::move(action));
}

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

// The boxes the network opens, made but not yet shown.
QList<QPointer<QMessageBox>> g_waitingBoxes;

// The window that asks the user something and holds a network box back: an application-modal
// prompt or box of the program's own, other than the network boxes (each kind of those stands
// beside the others) and other than the window the box was opened for.
QWidget* WindowInTheWay(QMessageBox* box, bool ownParent)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == box)
        return nullptr;
    for (const NetworkBoxSlot& slot : std::as_const(g_networkBoxes)) {
        if (slot.box == modal)
            return nullptr;
    }
    if (ownParent && box->parentWidget() && box->parentWidget()->window() == modal)
        return nullptr;
    return modal;
}

void ShowWaitingBoxes();

// Tells ShowWaitingBoxes, once the event loop is back, that a window that held boxes back has
// been hidden or destroyed.
class WindowInTheWayWatch : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            watched->setProperty(kWatchedProperty, QVariant());
            deleteLater();
            AskAgain();
        }
        return false;
    }
    static void AskAgain()
    {
        QTimer::singleShot(0, [] { ShowWaitingBoxes(); });
    }
    static constexpr char kWatchedProperty[] = "telarixHoldsBoxesBack";
};

void WatchWindowInTheWay(QWidget* window)
{
    if (window->property(WindowInTheWayWatch::kWatchedProperty).toBool())
        return;
    window->setProperty(WindowInTheWayWatch::kWatchedProperty, true);
    window->installEventFilter(new WindowInTheWayWatch(window));
    QObject::connect(window, &QObject::destroyed, [] { WindowInTheWayWatch::AskAgain(); });
}

// Shows the network boxes that wait, oldest first, while nothing stands in their way. A
// prompt that opens as the program starts (the join prompt) or a box the program waits on runs
// its own loop, and a box opened meanwhile would stand beside it, behind it or over it with both
// waiting for an answer; it is shown when that window has closed.
void ShowWaitingBoxes()
{
    g_waitingBoxes.removeIf([](const QPointer<QMessageBox>& box) { return box.isNull(); });
    while (!g_waitingBoxes.isEmpty()) {
        QMessageBox* box = g_waitingBoxes.front();
        const bool ownParent = box->property("telarixOwnParent").toBool();
        QWidget* inTheWay = WindowInTheWay(box, ownParent);
        if (inTheWay) {
            // Asked again once that window is gone or hidden.
            WatchWindowInTheWay(inTheWay);
            return;
        }
        g_waitingBoxes.pop_front();
        // A box opened for no window in particular stands over the newest open dialog, as
        // every box does, as that is now.
        if (!ownParent) {
            QWidget* top = TopDialogParent();
            if (top && top != box->parentWidget())
                box->setParent(top, box->windowFlags());
        }
        ShowBox(box);
        RegisterOpenDialog(box, box->text(), true);
    }
}

void ShowNetworkBoxInTurn(QMessageBox* box, bool ownParent)
{
    box->setProperty("telarixOwnParent", ownParent);
    g_waitingBoxes.append(box);
    ShowWaitingBoxes();
}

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
    const bool held = IsDialogTestMode() && (IsHoldMode() || ToldAnswer(text) == kHeldAnswer);
    if (IsDialogTestMode() && !held) {
        QMessageBox* box = CreateMessageBox(title, text, parent, true, icon, buttons, true);
        AnswerNoToEnterOfAQuestion(box, buttons);
        const int answer = RunMessageBox(box, text);
        CloseMessageBox(box);
        slot.sender.clear();
        slot.about.clear();
        if (answered)
            answered(answer);
        AskNextRequest(kind);
        return true;
    }
    // Made now, so that the kind counts as open, but shown (and listed among the open dialogs)
    // only when no prompt or box of the program's own waits for an answer.
    QMessageBox* box = NewMessageBox(title, text, parent ? parent : MainWindowWidget(), true, icon, buttons);
    AnswerNoToEnterOfAQuestion(box, buttons);
    slot.box = box;
    if (held) {
        // Held: shown and left for whoever is at the screen (a test's key presses), never
        // answered by the program itself.
        LogMessage(QStringLiteral("Gui: Test Dialog: %1 -> held").arg(text), LogMinimum);
    }
    ShowNetworkBoxInTurn(box, parent != nullptr);
    QObject::connect(box, &QDialog::finished, box, [box, kind, buttons, held, answered = std::move(answered)](int) {
        QAbstractButton* clicked = box->clickedButton();
        const int answer = clicked ? int(box->standardButton(clicked)) : AnswerWithoutButton(buttons);
        if (held)
            LogHeldAnswer(box->text(), answer);
        // Listed no more before the answer runs: the answer may open the next box of its kind.
        // A box closed while it still waited its turn is never shown.
        g_waitingBoxes.removeAll(box);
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
