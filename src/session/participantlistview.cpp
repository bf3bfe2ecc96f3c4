/*
 * Shows participants in a table, opens a menu for one row and carries out the chosen entry. A
 * mouse press stores its position and button and starts a timer; the release or the timeout raises
 * a queued signal that opens the menu from the stored press, while keys go straight to the current
 * row. The session's state is copied once per menu and decides which entries are enabled.
 * Microphone changes go to the roster host, other session actions to the session client, and
 * disconnecting to a stored function. The record is fetched again after the menu closes, before
 * anything acts on it.
 */
#include "session/participantlistview.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/zbelided.h"
#include "session/chathost.h"
#include "session/emoticons.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>

namespace {

// How many characters of a participant's name the menu makes room for.
constexpr int kMenuNameCharacters = 40;

// Gives the path of a picture in the emoticon folder, not the icon itself; BuildMenu makes the
// QIcon from it and takes an empty path as no icon.
QString Icon(const char* name)
{
    return EmoticonFolder() + QLatin1String(name) + QStringLiteral(".png");
}

} // namespace

ParticipantListView::ParticipantListView(QWidget* parent) : QTableView(parent)
{
    InitChatResources();
    m_menuTimer.setSingleShot(true);
    // A press must last a whole double-click interval before the timer opens the menu, so a quick
    // click is not taken for a hold.
    m_menuDelay = QApplication::doubleClickInterval();
    EnableSorting(true);
    // Queued, so that the mouse handler or timer slot that emits the signal has returned before
    // ShowMenu enters the menu's own event loop.
    connect(this, &ParticipantListView::SignalShowMenu, this, &ParticipantListView::SlotShowMenu, Qt::QueuedConnection);
    connect(&m_menuTimer, &QTimer::timeout, this, &ParticipantListView::SlotTimeOut, Qt::QueuedConnection);
    setIconSize(QSize(12, 12));
    // Asks for the Orv instance at each call, not once here, so an instance that appears later is
    // used and a missing one gives E_FAIL.
    m_zap = [](const QString& guid, QObject* callback) {
        Orv* orv = Orv::Instance();
        return orv ? orv->Zap(guid, callback) : E_FAIL;
    };
}

ParticipantListView::~ParticipantListView()
{
    m_menuTimer.stop();
}

// The old client's connections to this view go first, so its later signals cannot overwrite the
// account type, and setting the same client twice does not connect it twice. The type stays 0
// until the new client announces a session, which keeps the entries for type 2 out of the menu.
void ParticipantListView::SetSessionClient(TelarixClient* client)
{
    if (m_client)
        disconnect(m_client, nullptr, this, nullptr);
    m_client = client;
    m_accountType = 0;
    if (client) {
        connect(client, &TelarixClient::SignalActiveSession, this,
                [this](EAccountType type, bool, bool, bool, bool, bool, bool, bool, bool, ESpeed) {
                    m_accountType = int(type);
                });
    }
}

void ParticipantListView::SetDockFloating(bool floating, bool)
{
    m_dockFloating = floating;
}

void ParticipantListView::EnableSorting(bool on)
{
    m_sortingOn = on;
    setSortingEnabled(on);
    // Turning sorting on makes Qt sort by the header's current section; this call puts back the
    // column and order the view remembers.
    if (on)
        sortByColumn(m_sortColumn, m_sortOrder);
}

// Choosing the current column flips the order, and another column starts ascending: from column 1,
// choosing 4 gives 4 ascending, and choosing 4 again gives descending. With sorting off the choice
// is only remembered, for the next EnableSorting(true).
void ParticipantListView::SelectSortColumn(int column)
{
    if (column == m_sortColumn) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    }
    if (m_sortingOn)
        sortByColumn(m_sortColumn, m_sortOrder);
}

HRESULT ParticipantListView::MuteParticipant(CParticipant* participant, bool muted)
{
    return m_host ? m_host->SetParticipantMute(participant, muted) : E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void ParticipantListView::mousePressEvent(QMouseEvent* event)
{
    // The menu opens later, when the pointer may have moved, so the press is what counts: the
    // local position finds the row and the global one places the menu.
    m_pressGlobalPos = event->globalPosition().toPoint();
    m_pressPos = event->position().toPoint();
    m_pressButton = event->button();
    m_menuTimer.stop();
    m_menuTimer.start(m_menuDelay);
    QTableView::mousePressEvent(event);
}

void ParticipantListView::mouseReleaseEvent(QMouseEvent* event)
{
    m_menuTimer.stop();
    QTableView::mouseReleaseEvent(event);
    // In the icon strip any button acts on release; elsewhere the right button must be both the
    // one pressed and the one released. A short left click outside the strip ends here without a
    // menu, because the timer has just been stopped.
    if (InIconStrip() || (m_pressButton == Qt::RightButton && event->button() == Qt::RightButton))
        SlotTimeOut();
}

void ParticipantListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_menuTimer.stop();
    QTableView::mouseDoubleClickEvent(event);
}

void ParticipantListView::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse button opens the menu by itself (on release, or after the press is held); the
    // Menu key and Shift+F10 open it for the current row, as in any list. The mouse's event is
    // taken all the same: passed on, it reached the main window, which opened a menu of its own
    // over the row's.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard)
        ShowMenuForCurrentRow();
}

void ParticipantListView::keyPressEvent(QKeyEvent* event)
{
    // Return does on the current row what a click does on a row: it opens the row's menu. So
    // does Shift+F10, the other key for a context menu, which Qt turns into none on X11.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The keypad modifier was masked out above because Qt sets it for the keypad's Enter, which
    // would otherwise fail the NoModifier test.
    const bool activate =
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    const bool contextKey = event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    // While a cell is being edited, these keys are left to the base class.
    if ((activate || contextKey) && state() != QAbstractItemView::EditingState) {
        event->accept();
        ShowMenuForCurrentRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ParticipantListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    event->accept();
}

void ParticipantListView::SlotTimeOut()
{
    m_menuTimer.stop();
    // Outside the icon strip, other buttons such as the middle one open nothing.
    if (InIconStrip() || m_pressButton == Qt::LeftButton || m_pressButton == Qt::RightButton)
        Q_EMIT SignalShowMenu();
}

// ---------------------------------------------------------------------------------------------
// The menu

ParticipantListView::SessionFacts ParticipantListView::ReadSessionFacts() const
{
    SessionFacts facts;
    // Without a client the defaults of SessionFacts stand.
    if (!m_client)
        return facts;
    facts.moderator = m_client->isModerator();
    facts.presenter = m_client->iAmPresenter();
    facts.host = m_client->isHost();
    facts.hasPresenter = m_client->hasPresenter();
    facts.pointToPoint = m_client->pointToPoint();
    facts.accountType = m_accountType;
    facts.presenterCall = m_client->presenterCall();
    facts.ownCallGuid = m_client->ownCallGuid();
    return facts;
}

void ParticipantListView::SlotShowMenu()
{
    m_menuTimer.stop();
    // rowAt looks only at the height, so a press in any column finds the row. Below the last row
    // it returns -1, which ShowMenu turns away.
    ShowMenu(rowAt(m_pressPos.y()), m_pressGlobalPos, InIconStrip());
}

void ParticipantListView::ShowMenuForCurrentRow()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Where a keyboard opens a list's menu: over the row, inside the part of it in view.
    const QRect row = visualRect(current).intersected(viewport()->rect());
    // A current row scrolled out of view leaves an empty rectangle, and the menu then opens at the
    // viewport's top left corner. The last argument is false, so a key opens the menu and does not
    // toggle the microphone.
    ShowMenu(current.row(), viewport()->mapToGlobal(row.isEmpty() ? QPoint() : row.center()), false);
}

void ParticipantListView::ShowMenu(int row, const QPoint& at, bool iconStrip)
{
    CParticipant* p = nullptr;
    if (row < 0 || !m_participantList || FAILED(m_participantList->GetParticipant(row, &p)) || !p)
        return;
    const SessionFacts facts = ReadSessionFacts();
    // The texts of the GUIDs as they are when the menu opens; the same upper-case form the
    // session client and the roster compare with.
    const QString call = GuidText(p->callGuid);
    const QString client = GuidText(p->clientGuid);
    if (iconStrip) {
        QuickMicToggle(p, facts);
        return;
    }
    QWidget* parent = MainWindowWidget() ? MainWindowWidget() : this;
    QMenu* menu = BuildMenu(p, facts, parent);
    m_openMenu = menu;
    // exec runs an event loop of its own, in which participants may leave and their records go, so
    // p must not be used after it. Dismissing the menu returns null, which becomes Entry::None.
    QAction* chosen = menu->exec(at);
    const Entry entry = chosen ? Entry(chosen->data().toInt()) : Entry::None;
    // Deleted only after the entry was read, since the chosen action belongs to the menu.
    delete menu;
    // The roster may have changed while the menu was open: act only on the same record.
    CParticipant* again = nullptr;
    // After a sort or a departure the row may show someone else; if the call GUID differs from the
    // one noted before the menu opened, the choice is dropped.
    if (entry == Entry::None || FAILED(m_participantList->GetParticipant(row, &again)) || !again
        || GuidText(again->callGuid) != call)
        return;
    RunEntry(entry, again, facts, call, client);
}

// Acts only for a participant on voice, and only if the user is moderator, presenter or host, or
// the row is the user's own. An accepted hand is tested first and leads to muting, which ends the
// turn to speak; a raised hand or a closed microphone is opened, and an open one is closed.
void ParticipantListView::QuickMicToggle(CParticipant* p, const SessionFacts& facts)
{
    if (!(facts.moderator || facts.presenter || facts.host || p->local) || !p->onVoice)
        return;
    if (p->handAccepted)
        MuteParticipant(p, true);
    else if (p->handRaised)
        MuteParticipant(p, false);
    else if (p->muted)
        MuteParticipant(p, false);
    else
        MuteParticipant(p, true);
}

// Changes nothing in the record; the caller owns the returned menu. Each action carries its Entry
// as a number, which ShowMenu reads back after the menu closes.
QMenu* ParticipantListView::BuildMenu(const CParticipant* p, const SessionFacts& facts, QWidget* parent) const
{
    auto* menu = new QMenu(tr("Participant Options"), parent);
    menu->setTitle(tr("Participant Options"));
    const bool own = p->local;
    const bool moderator = facts.moderator;
    auto add = [menu](Entry entry, const QString& text, const QString& icon, bool enabled) {
        QAction* action = icon.isEmpty() ? menu->addAction(text) : menu->addAction(QIcon(icon), text);
        action->setData(int(entry));
        action->setEnabled(enabled);
        return action;
    };

    // The name is the peer's: elided, it cannot make the menu as wide as the screen, and its
    // ampersands are shown as typed rather than taken for the entry's shortcut.
    QString name = ElidedName(p->displayName, QFontMetrics(menu->font()), kMenuNameCharacters);
    // Doubled after eliding, so the cut cannot split a pair and the added characters take no room
    // from the name.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    add(Entry::Name, QStringLiteral("'%1'").arg(name), QString(), true);
    QAction* kind = add(Entry::Info, QStringLiteral("(%1)").arg(ParticipantListDockWidget::GetClientKindLabel(p)),
                        Icon("information"), true);
    QFont italic = kind->font();
    italic.setItalic(true);
    kind->setFont(italic);
    menu->addSeparator();

    const bool speakEnabled = p->onVoice && p->inData && !facts.pointToPoint && (own || moderator);
    // Unlike speakEnabled, this does not ask for inData. A moderator can therefore open the
    // microphone of a muted participant who is only on the voice bridge: the chain below ends at
    // Open Mic, enabled unless the call is point to point.
    const bool micEnabled = p->onVoice && (own || (moderator && !facts.pointToPoint));
    if (p->handAccepted)
        add(Entry::DoneSpeaking, tr("Done Speaking"), Icon("microphone2_off"), speakEnabled);
    else if (p->handRaised)
        add(Entry::AllowToSpeak, tr("Allow to Speak"), Icon("microphone2"), speakEnabled);
    else if (!p->muted)
        add(Entry::CloseMic, tr("Close Mic"), Icon("microphone2_off"), micEnabled);
    else if (p->inData)
        add(Entry::AllowToSpeak, tr("Allow to Speak"), Icon("microphone2"), speakEnabled);
    else
        add(Entry::OpenMic, tr("Open Mic"), Icon("microphone2"), micEnabled);

    // Control is given over what a presenter shows, so there must be a presenter, and the row must
    // be someone else. On the presenter's own row Grant Control appears disabled.
    const bool controlEnabled = (moderator || facts.presenter) && !p->presenter && facts.hasPresenter && p->inData;
    if (p->presenter || !p->controller)
        add(Entry::GrantControl, tr("Grant Control"), Icon("remotecontrol"), controlEnabled);
    else
        add(Entry::RevokeControl, tr("Revoke Control"), Icon("remotecontrol_not"), controlEnabled);

    // A presenter without moderator rights can use this only on the own row. A running remote
    // support blocks it, because StopSupport takes the presentation back itself.
    const bool presenterEnabled = (moderator || (facts.presenter && own)) && p->inData && p->canPresent
        && !p->supportMark;
    if (p->presenter)
        add(Entry::StopPresenting, tr("Stop Presenting"), Icon("scroll_stop"), presenterEnabled);
    else
        add(Entry::MakePresenter, tr("Make Presenter"), Icon("scroll_add"), presenterEnabled);

    // Stopping is possible whenever the mark is set, even without moderator rights; starting needs
    // all the other conditions. The own row gets no entry to start.
    const bool supportEnabled = p->supportMark || (moderator && !own && p->inData && p->canPresent && !p->presenter);
    if (p->supportMark)
        add(Entry::StopSupport, tr("Stop Remote Support"), Icon("support_not"), supportEnabled);
    else if (!own)
        add(Entry::StartSupport, tr("Start Remote Support"), Icon("support"), supportEnabled);

    if (facts.accountType == 2) {
        const bool moderatorEnabled = moderator && !own && p->inData;
        if (p->moderator)
            add(Entry::RevokeModerator, tr("Revoke Moderator Rights"), Icon("moderate_not"), moderatorEnabled);
        else
            add(Entry::GrantModerator, tr("Grant Moderator Rights"), Icon("moderate"), moderatorEnabled);
        menu->addSeparator();
        // Does not ask for inData, so a participant who is only on the phone can be disconnected
        // too.
        add(Entry::Disconnect, tr("Disconnect"), Icon("error"), moderator && !own);
    }
    if (m_sortingOn) {
        menu->addSeparator();
        add(Entry::SortByName, tr("Sort by Name"), QString(), true);
        add(Entry::SortByRole, tr("Sort by Role"), QString(), true);
        add(Entry::SortByArrival, tr("Sort by Arrival"), QString(), true);
    }
    return menu;
}

// Does not test rights again: it relies on BuildMenu having disabled what is not permitted, as a
// disabled action cannot be chosen. p must be the record fetched after the menu closed, while call
// and client are the texts noted before it opened. The session client may be null, so each case
// that uses it tests it.
void ParticipantListView::RunEntry(Entry entry, CParticipant* p, const SessionFacts& facts, const QString& call,
                                   const QString& client)
{
    TelarixClient* tc = m_client.data();
    switch (entry) {
    case Entry::None:
    case Entry::Name:
        break;
    case Entry::Info:
        ShowInfoMessage(InfoText(p), this, false);
        break;
    case Entry::DoneSpeaking:
    case Entry::CloseMic:
        MuteParticipant(p, true);
        break;
    case Entry::AllowToSpeak:
    case Entry::OpenMic:
        MuteParticipant(p, false);
        break;
    case Entry::GrantControl:
    case Entry::RevokeControl:
        if (!tc)
            break;
        // The presenter grants or revokes control directly; anyone else sends the presenter's call
        // a command that names the participant's call.
        if (facts.presenter)
            tc->GrantControl(call, entry == Entry::GrantControl);
        else
            tc->SendClientCommand(facts.hasPresenter ? facts.presenterCall : QString(),
                                  entry == Entry::GrantControl ? QStringLiteral("remotecontrol")
                                                               : QStringLiteral("revokecontrol"),
                                  call);
        break;
    case Entry::MakePresenter:
    case Entry::StopPresenting:
        if (tc)
            tc->SlotGrantPresentation(call, entry == Entry::MakePresenter);
        break;
    case Entry::StartSupport:
        if (tc) {
            // The participant is told the own call GUID first; then clipboard sharing, the support
            // media and the presentation are granted. StopSupport takes back these last three in
            // the same order and sends no command.
            tc->SendClientCommand(call, QStringLiteral("remotesupport"), facts.ownCallGuid);
            tc->SetShareClipboard(true);
            tc->GrantMedia(call, kSupportFourCC, true);
            tc->SlotGrantPresentation(call, true);
        }
        break;
    case Entry::StopSupport:
        if (tc) {
            tc->SetShareClipboard(false);
            tc->GrantMedia(call, kSupportFourCC, false);
            tc->SlotGrantPresentation(call, false);
        }
        break;
    case Entry::GrantModerator:
        // Moderator rights go by the client GUID, while control, presentation and support go by
        // the call GUID.
        if (tc)
            tc->AddModerator(client);
        break;
    case Entry::RevokeModerator:
        if (tc)
            tc->RemoveModerator(client);
        break;
    case Entry::Disconnect:
        // A record without a call GUID is addressed by its channel instead.
        if (m_zap)
            m_zap(p->callGuid.isNull() ? p->channel : call, this);
        break;
    case Entry::SortByName:
        SelectSortColumn(1);
        break;
    case Entry::SortByRole:
        // Column 4 holds the numeric key from GetRoleSortKey, so the sort follows rank and not the
        // role text of column 2.
        SelectSortColumn(4);
        break;
    case Entry::SortByArrival:
        SelectSortColumn(3);
        break;
    }
}

QString ParticipantListView::InfoText(const CParticipant* p)
{
    QString text = QStringLiteral("'") + p->displayName + QStringLiteral("'");
    if (p->local)
        text += QStringLiteral(" (me)");
    text += QLatin1Char('\n');
    if (!p->callerId.isEmpty())
        text += QStringLiteral("Caller-Id: ") + p->callerId + QLatin1Char('\n');
    text += QStringLiteral("= ") + ParticipantListDockWidget::GetClientKindLabel(p) + QStringLiteral(" =\n");
    text += QLatin1Char('\n');
    // GetRightsText already ends in a line break, so the one added here makes a blank line before
    // the client details.
    text += ParticipantListDockWidget::GetRightsText(p) + QLatin1Char('\n');
    text += ParticipantListDockWidget::GetClientInfoText(p);
    return text;
}
