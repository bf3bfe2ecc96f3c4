/*
 * Fills and reads a three-column table of session records and turns mouse and key input on it into
 * select, join and menu signals. Two stores run side by side: a map from access code to full
 * record, and the rows of the item model, whose hidden column 0 holds the code that leads back
 * into the map. A record is found from a row through that cell, so sorting the rows needs no
 * bookkeeping. Filling replaces both stores with sorting switched off. The menus work on a local
 * copy of the record and pass the chosen action to the dock, its host or the signals.
 */
#include "sessions/plannedsessiontable.h"

#include "api/orv.h"
#include "foundation/utils.h"
#include "api/orvsetup.h"
#include "foundation/skin.h"
#include "foundation/tablefill.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/sessionhost.h"
#include "sessions/sessiontext.h"
#include "foundation/themeicons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QToolTip>

namespace {

constexpr int kRowHeight = 14;
const QSize kIconSize(12, 12);

QFont CellFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Lucida Grande"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(11);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// Only indexes 1 and 8 stand for a flag; another index, or no skin at all, reads as false.
bool EditionFlag(int index)
{
    const Skin* skin = Skin::Instance();
    if (!skin)
        return false;
    const SkinEntry& e = skin->Current();
    return index == 1 ? e.bGuest : index == 8 ? e.bInvite : false;
}

} // namespace

SessionTableView::SessionTableView(QWidget* parent)
    : HoldMenuTableView(parent)
{
    // A queued connection copies its arguments by meta type, so the type has to be registered for
    // the sortIndicatorChanged connection below to deliver.
    qRegisterMetaType<Qt::SortOrder>("Qt::SortOrder");
    // The main window receives the records queued.
    qRegisterMetaType<CPlannedSession>("CPlannedSession");
    qRegisterMetaType<CPlannedSessionVector>("CPlannedSessionVector");
    m_mouseTip = tr("Double-Click to Host the Session,\n Right-Click for more Options\n");
    m_keyboardTip = tr("Press Enter to Host the Session,\n Alt-Enter for more Options\n");
    setIconSize(kIconSize);
    SetSorting(false);
    // Queued, so that the menu's own event loop starts only after the handler that asked for the
    // menu has returned.
    connect(this, SIGNAL(SignalShowMenu(int)), this, SLOT(SlotShowMenu(int)), Qt::QueuedConnection);
    connect(this, SIGNAL(activated(QModelIndex)), this, SLOT(SlotActivated(QModelIndex)), Qt::QueuedConnection);
    connect(horizontalHeader(), SIGNAL(sortIndicatorChanged(int,Qt::SortOrder)), this,
            SLOT(SlotSortIndicatorChanged(int,Qt::SortOrder)), Qt::QueuedConnection);
}

SessionTableView::~SessionTableView() = default;

// Ignores a null model. The order matters: setModel() also gives the model to the header, so the
// separate header model has to be set after it, and column 0 is hidden once the header has its
// final sections.
void SessionTableView::AttachModel(QStandardItemModel* model, bool headerVisible)
{
    if (!model)
        return;
    m_model = model;
    m_model->setColumnCount(3);
    setModel(m_model);
    setIconSize(kIconSize);
    verticalHeader()->hide();
    // The labels live in a model of their own because ClearSessions() calls clear() on the data
    // model, which would drop them too. It is made once and reused when another model is attached.
    if (!m_headerModel)
        m_headerModel = new QStandardItemModel(1, 3, this);
    m_headerModel->setHorizontalHeaderLabels({QStringLiteral("key"), tr("Name"), tr("Number")});
    horizontalHeader()->setModel(m_headerModel);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setVisible(headerVisible);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    hideColumn(0);
    // Every row has the same height, given once rather than row by row (Qt keeps it no lower
    // than the header's minimum for the font).
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // A long name is cut at the column's edge and shown whole in the tool tip.
    if (!qobject_cast<tablefill::ElidedTextTips*>(itemDelegate()))
        setItemDelegate(new tablefill::ElidedTextTips(this));
}

// An unchanged state is skipped unless forced; SetSessions() forces it to get the column width
// below applied again after fitting. With the header hidden, the name column takes at least the
// dock's minimum width.
void SessionTableView::SetHeaderVisible(bool visible, bool force)
{
    if (visible == m_headerVisible && !force)
        return;
    m_headerVisible = visible;
    horizontalHeader()->setVisible(visible);
    if (!visible && m_dock)
        setColumnWidth(1, m_dock->minimumWidth());
}

// Switching sorting on sorts at once by the remembered column and order, whatever column the
// header's indicator stood at.
void SessionTableView::SetSorting(bool on)
{
    m_sortingOn = on;
    setSortingEnabled(on);
    if (on)
        sortByColumn(m_sortColumn, m_sortOrder);
}

// The same column again flips the order, while another column keeps it: from column 1 descending,
// SortBy(2) gives column 2 descending. With sorting off the choice is only remembered for the next
// SetSorting(true).
void SessionTableView::SortBy(int column)
{
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortColumn = column;
    if (m_sortingOn)
        sortByColumn(m_sortColumn, m_sortOrder);
}

// Remembers a click on the header, so that the SetSorting() call at the end of a refill restores
// the user's choice.
void SessionTableView::SlotSortIndicatorChanged(int iColumn, Qt::SortOrder eSortOrder)
{
    m_sortColumn = iColumn;
    m_sortOrder = eSortOrder;
}

// Replaces all records and rows. With a model the result is S_OK, or S_FALSE for an empty list;
// without one the records are still stored, but a non-empty list returns E_FAIL from AddRow(). A
// repeated access code gets a row each time but keeps one record, the last.
HRESULT SessionTableView::SetSessions(const CPlannedSessionVector& sessions)
{
    ClearSessions();
    hideColumn(0);
    // Read before SetSorting(false), which overwrites m_sortingOn.
    const bool sorting = m_sortingOn;
    SetSorting(false);
    setUpdatesEnabled(false);
    HRESULT result = S_FALSE;
    if (m_model) {
        // One block of rows (see tablefill::AppendRows), not one layout change per cell.
        const RowLook look = CurrentRowLook();
        QList<QList<QStandardItem*>> rows;
        rows.reserve(sessions.size());
        for (const CPlannedSession& s : sessions) {
            m_sessions.insert(s.accessCode, s);
            rows.append(MakeRow(s, look));
        }
        tablefill::AppendRows(*m_model, rows);
        if (!sessions.isEmpty())
            result = S_OK;
    } else {
        for (const CPlannedSession& s : sessions)
            result = AddRow(s);
    }
    // Columns are fitted on each fill until one happens while the table is visible. After that the
    // flag stays false and later fills leave the widths as the user set them.
    if (m_autoFitPending) {
        tablefill::FitColumns(*this, {2, 1});
        SetHeaderVisible(m_headerVisible, true);
        m_autoFitPending = !isVisible();
    }
    setUpdatesEnabled(true);
    SetSorting(sorting);
    return result;
}

// Gives, for example, "Weekly" (1234567) with the quotes. Both values go into one arg() call, so a
// "%2" inside a session name is left as text.
QString SessionTableView::Title(const CPlannedSession& s) const
{
    return QStringLiteral("\"%1\" (%2)").arg(s.name, s.accessCode);
}

SessionTableView::RowLook SessionTableView::CurrentRowLook() const
{
    // Made once per fill: a QIcon made from a file name reads the file each time.
    return RowLook{CellFont(), ThemeIcon(QStringLiteral(":/Images/Resources/loudspeaker.png")),
                   ThemeIcon(QStringLiteral(":/Images/Resources/loudspeaker_off.png"))};
}

// The caller owns the new item until a model takes it. The voice type decides the icon: 0 shows
// the crossed loudspeaker, any other value the plain one.
QStandardItem* SessionTableView::MakeNameCell(const CPlannedSession& s, const RowLook& look) const
{
    auto* item = new QStandardItem(s.name);
    item->setFont(look.font);
    item->setIcon(s.voiceType != 0 ? look.voice : look.noVoice);
    item->setToolTip(PlainForRichWidget(m_mouseTip + Title(s)));
    return item;
}

// The access code appears twice: column 0 is the hidden key that the lookups read, column 2 the
// number the user sees. The order of the cells has to match the labels set in AttachModel().
QList<QStandardItem*> SessionTableView::MakeRow(const CPlannedSession& session, const RowLook& look) const
{
    auto* number = new QStandardItem(session.accessCode);
    number->setFont(look.font);
    number->setToolTip(PlainForRichWidget(m_mouseTip + Title(session)));
    return {new QStandardItem(session.accessCode), MakeNameCell(session, look), number};
}

// Stores the record even when there is no model to show it, and then returns E_FAIL. It does not
// look for an existing row with the same code; UpdateRow() is the call for that.
HRESULT SessionTableView::AddRow(const CPlannedSession& session)
{
    m_sessions.insert(session.accessCode, session);
    if (!m_model)
        return E_FAIL;
    tablefill::AppendRows(*m_model, {MakeRow(session, CurrentRowLook())});
    return S_OK;
}

// Walks the rows from the top and returns the first match, or -1 when there is none or no model.
// Sorting moves rows, so the result holds only until the next change.
int SessionTableView::FindRow(const QString& accessCode) const
{
    if (!m_model)
        return -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->data(m_model->index(row, 0)).toString() == accessCode)
            return row;
    }
    return -1;
}

// Replaces only the name cell, since key and number are the access code that found the row. A code
// without a row just stores the record and also returns S_OK.
HRESULT SessionTableView::UpdateRow(const CPlannedSession& session)
{
    const int row = FindRow(session.accessCode);
    m_sessions.insert(session.accessCode, session);
    // A row of 0 or more implies a model, because FindRow() returns -1 without one. setItem()
    // deletes the cell it replaces.
    if (row >= 0)
        m_model->setItem(row, 1, MakeNameCell(session, CurrentRowLook()));
    return S_OK;
}

// The record goes in either case; E_FAIL says only that no row was found to remove.
HRESULT SessionTableView::RemoveSession(const QString& accessCode)
{
    const int row = FindRow(accessCode);
    m_sessions.remove(accessCode);
    if (row < 0)
        return E_FAIL;
    m_model->removeRow(row);
    return S_OK;
}

HRESULT SessionTableView::RemoveSession(const CPlannedSession& session)
{
    return RemoveSession(session.accessCode);
}

// The records are dropped even without a model, though the result is then E_FAIL.
HRESULT SessionTableView::ClearSessions()
{
    m_sessions.clear();
    if (!m_model)
        return E_FAIL;
    tablefill::ClearRows(*m_model);
    m_model->clear();
    // clear() also sets the column count to zero, so the three columns are set up again for the
    // next fill.
    m_model->setColumnCount(3);
    return S_OK;
}

// A null out is allowed and makes this a test for whether the record exists.
HRESULT SessionTableView::GetSession(const QString& accessCode, CPlannedSession* out) const
{
    if (accessCode.isEmpty())
        return E_FAIL;
    const auto it = m_sessions.constFind(accessCode);
    if (it == m_sessions.constEnd())
        return E_FAIL;
    if (out)
        *out = *it;
    return S_OK;
}

// A row past the end needs no check of its own: its index is invalid, the cell reads as an empty
// string and GetSession() refuses that with E_FAIL.
HRESULT SessionTableView::GetSessionAt(int row, CPlannedSession* out) const
{
    if (!m_model || row < 0)
        return E_FAIL;
    return GetSession(m_model->data(m_model->index(row, 0)).toString(), out);
}

HRESULT SessionTableView::GetSessions(QList<CPlannedSession>& out) const
{
    out = m_sessions.values();
    return S_OK;
}

QList<CPlannedSession> SessionTableView::SessionsInRowOrder() const
{
    QList<CPlannedSession> out;
    for (int row = 0; m_model && row < m_model->rowCount(); ++row) {
        CPlannedSession s;
        if (SUCCEEDED(GetSessionAt(row, &s)))
            out.append(s);
    }
    return out;
}

// Reads the visible number cell, so the answer changes with the sort order.
QString SessionTableView::DefaultSessionNumber() const
{
    if (!m_model || m_model->rowCount() == 0)
        return QString();
    return m_model->data(m_model->index(0, 2)).toString();
}

// ---- Mouse and keyboard

void SessionTableView::SelectPressedRow()
{
    const QModelIndex index = indexAt(PressPos());
    CPlannedSession s;
    if (index.isValid() && m_dock && SUCCEEDED(m_dock->GetSessionAt(index.row(), &s)))
        Q_EMIT SignalSelectSession(s);
}

void SessionTableView::RequestMenu(int row)
{
    Q_EMIT SignalShowMenu(row);
}

// The join signal carries a local copy, so the stored record keeps its own voip value. VoIP is
// switched on only when it is available here and the session has VoIP or dial-in: a session with
// dial-in alone joins with voip true, and without local VoIP the value is false.
void SessionTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    StopHold();
    const QModelIndex index = indexAt(event->position().toPoint());
    CPlannedSession s;
    if (index.isValid() && SUCCEEDED(GetSessionAt(index.row(), &s))) {
        s.voip = OrvSetup::IsVoipAvailable() && (s.voip || s.dialInAvailable);
        Q_EMIT SignalJoinSession(s);
    }
    QTableView::mouseDoubleClickEvent(event);
}

void SessionTableView::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10, the other key for a context menu, which Qt turns into none on X11.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        event->accept();
        ShowMenuForCurrentRow();
        return;
    }
    // Cleared on each key that gets this far, so a past Alt+Enter does not linger. SlotActivated()
    // reads the flag later through a queued connection, when the key event and its modifiers are
    // gone.
    m_altAtEnter = false;
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        m_altAtEnter = event->modifiers() & Qt::AltModifier;
    QTableView::keyPressEvent(event);
}

void SessionTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse button opens the menu by itself (on release, or after the press is held); the
    // Menu key opens it for the current row.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QTableView::contextMenuEvent(event);
        return;
    }
    event->accept();
    ShowMenuForCurrentRow();
}

// Opens the menu for a key. The menu runs before this returns, so m_keyMenuAt is set just for that
// time and MenuPosition() falls back to the mouse's press afterwards. A current row scrolled out
// of view has an empty visible part, and its menu opens at the middle of the list.
void SessionTableView::ShowMenuForCurrentRow()
{
    StopHold();
    const QModelIndex current = currentIndex();
    // Over the current row, inside the part of it in view; over the list without one. The last
    // press of the mouse may be anywhere, or nowhere (the screen's corner) when it was never used.
    const QRect row = current.isValid() ? visualRect(current).intersected(viewport()->rect()) : QRect();
    const QRect area = row.isEmpty() ? viewport()->rect() : row;
    m_keyMenuAt = viewport()->mapToGlobal(area.center());
    if (current.isValid())
        RowMenu(current.row(), current.column());
    else
        EmptyAreaMenu();
    m_keyMenuAt.reset();
}

QPoint SessionTableView::MenuPosition() const
{
    return m_keyMenuAt.value_or(PressGlobalPos());
}

void SessionTableView::SlotActivated(QModelIndex index)
{
    if (m_altAtEnter)
        Q_EMIT SignalShowMenu(index.row());
    else
        Q_EMIT SignalJoinSession(index.row());
}

// The base class may pick a current cell when the list gains focus without one. The flag keeps
// currentChanged() from reporting that as a selection and showing a tip.
void SessionTableView::focusInEvent(QFocusEvent* event)
{
    m_focusing = true;
    QTableView::focusInEvent(event);
    m_focusing = false;
}

// Reports moves of the current row that come without a pressed mouse button and not from gaining
// focus, and shows the keyboard hint for them.
void SessionTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    CPlannedSession s;
    if (!IsMouseDown() && !m_focusing && current.isValid() && m_dock
        && SUCCEEDED(m_dock->GetSessionAt(current.row(), &s))) {
        Q_EMIT SignalSelectSession(s);
        // pos() mapped from the parent is the table's own origin, so the tip appears 80 pixels
        // right of and 70 above its top left corner.
        const QPoint at = mapToGlobal(mapFromParent(pos())) + QPoint(80, -70);
        QToolTip::showText(at, PlainForRichWidget(m_keyboardTip + Title(s)), this);
    }
    QTableView::currentChanged(current, previous);
}

void SessionTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    event->accept();
}

// ---- Context menus

QAction* SessionTableView::RunMenu(QMenu& menu)
{
    if (m_menuHook)
        return m_menuHook(menu);
    return menu.exec(MenuPosition());
}

// A row of -1 means the press hit no row. The column comes from the place of the press and decides
// which sort entry RowMenu() offers.
void SessionTableView::SlotShowMenu(int iSession)
{
    StopHold();
    const int column = columnAt(PressPos().x());
    if (iSession != -1)
        RowMenu(iSession, column);
    else
        EmptyAreaMenu();
}

// Selects the row, announces its session and runs the menu. The record is copied before the menu
// opens, so the chosen action applies to that session even if the list is refilled meanwhile. A
// row without a record gets no menu.
void SessionTableView::RowMenu(int row, int column)
{
    selectRow(row);
    CPlannedSession s;
    if (FAILED(GetSessionAt(row, &s)))
        return;
    const CAccountInfo account = Orv::Instance() ? Orv::Instance()->GetAccount() : CAccountInfo();
    const QString title = AsMenuText(Title(s));
    QMenu menu(title, window());
    Q_EMIT SignalSelectSession(s);

    QAction* hostVoip = nullptr;
    QAction* hostNoVoip = nullptr;
    QAction* host = nullptr;
    QAction* edit = nullptr;
    QAction* invite = nullptr;
    QAction* remove = nullptr;
    QAction* join = nullptr;
    QAction* sort = nullptr;
    if (account.host) {
        // With VoIP on for the account and VoIP or dial-in on the session, hosting is offered with
        // and without VoIP; where VoIP is not available here, only the second entry appears.
        // Otherwise there is one plain entry.
        if (account.voipEnabled && (s.voip || s.dialInAvailable)) {
            if (OrvSetup::IsVoipAvailable())
                hostVoip = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/mobilephone1.png")),
                                          tr("&Host %1 (use VoIP for me)").arg(title));
            hostNoVoip = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/magician.png")),
                                        tr("Host %1 (disable &VoIP for me)").arg(title));
        } else {
            host = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/magician.png")), tr("&Host %1").arg(title));
        }
        edit = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/freehand.png")), tr("&Edit Details"));
        edit->setEnabled(s.ce);
        invite = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/businessman_add.png")), tr("&Invite Others"));
        menu.addSeparator();
        remove = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/delete2.png")), tr("&Delete Session"));
        remove->setEnabled(s.cd);
    } else {
        join = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/users1.png")), tr("&Join %1").arg(title));
    }
    // Sorting is offered only over the name or number column; a press beyond the last column gives
    // -1 and no entry.
    if (m_sortingOn && (column == 1 || column == 2)) {
        menu.addSeparator();
        sort = menu.addAction(column == 1 ? tr("&Sort by Name") : tr("&Sort by Number"));
    }

    QAction* chosen = RunMenu(menu);
    // Entries that were not offered are still null, so this return is also what keeps them from
    // matching below.
    if (!chosen)
        return;
    if (chosen == join) {
        s.voip = OrvSetup::IsVoipAvailable();
        Q_EMIT SignalJoinSession(s);
    } else if (chosen == hostVoip) {
        s.voip = true;
        Q_EMIT SignalJoinSession(s);
    } else if (chosen == host || chosen == hostNoVoip) {
        s.voip = false;
        Q_EMIT SignalJoinSession(s);
    } else if (chosen == edit) {
        // The editor writes into this local copy; the table's own record stays as it is until it
        // is stored anew.
        if (m_dock)
            m_dock->EditSession(s, nullptr);
    } else if (chosen == remove) {
        if (m_dock)
            m_dock->RemoveSession(s);
    } else if (chosen == invite) {
        if (m_dock && m_dock->Host())
            m_dock->Host()->ShowInvite(s.accessCode, Title(s));
    } else if (chosen == sort) {
        SortBy(column);
    }
}

// The menu for a place without a row. With an account it offers joining, plus hosting and adding
// for a host account, and inviting when the skin allows it and at least one session is listed.
// Without an account it offers joining alone, and only if the skin's guest flag is set.
void SessionTableView::EmptyAreaMenu()
{
    const Orv* orv = Orv::Instance();
    ISessionHost* host = m_dock ? m_dock->Host() : nullptr;
    // Runs the action 10 ms later, when this method and its menu are finished. The timer is bound
    // to this table and dies with it, and the host is looked up again because it may have been
    // taken away by then.
    const auto later = [this](void (ISessionHost::*action)()) {
        QTimer::singleShot(10, this, [this, action] {
            if (ISessionHost* h = m_dock ? m_dock->Host() : nullptr)
                (h->*action)();
        });
    };
    QMenu menu(window());
    if (orv && orv->HasAccount()) {
        const bool hostAccount = orv->GetAccount().host;
        QAction* hostSession = nullptr;
        QAction* invite = nullptr;
        QAction* add = nullptr;
        if (hostAccount)
            hostSession = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/magician.png")), tr("H&ost a Session"));
        if (EditionFlag(8) && m_dock && m_dock->SessionCount() > 0)
            invite = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/businessman_add.png")), tr("&Invite Others"));
        QAction* join = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/users1.png")), tr("&Join a Session"));
        if (hostAccount)
            add = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/window_new.png")), tr("Add &New Session"));
        QAction* chosen = RunMenu(menu);
        if (!chosen || !host)
            return;
        if (chosen == hostSession)
            later(&ISessionHost::ActionHostSession);
        else if (chosen == invite)
            later(&ISessionHost::ActionInvite);
        else if (chosen == join)
            later(&ISessionHost::ActionJoinSession);
        else if (chosen == add)
            later(&ISessionHost::ActionAddSession);
        return;
    }
    if (!EditionFlag(1))
        return;
    QAction* join = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/users1.png")), tr("&Join a Session"));
    // A dismissed menu returns null, which never equals join.
    if (RunMenu(menu) == join && host)
        later(&ISessionHost::ActionJoinSession);
}
