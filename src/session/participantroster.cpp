/*
 * Keeps one record per conference participant reachable through four lookup maps, and holds the
 * table rows, the participant counts and the presenter and controller marks in step with those
 * records. A change touches the record first, then the index or counter that depends on it; rows
 * and signals follow outside the map lock, because receivers may call back and the lock is not
 * recursive. A table row leads back to its record through its display name, so display names are
 * made unique, and a rename changes index and row text together. A view is attached before rows
 * are added, since attaching empties the model. A connection change empties indexes, rows and
 * counts for the next session.
 */
#include "session/participantroster.h"

#include "session/zblistmodel.h"
#include "api/orv.h"
#include "foundation/log.h"
#include "foundation/settings.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QSet>
#include <QStandardItem>

#include <algorithm>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// does not work inside a namespace.
static void InitRosterResources()
{
    Q_INIT_RESOURCE(rosterresources);
}

namespace {

// Set by the constructor, so a second roster replaces the first here; the destructor clears it
// only if it still points to the roster being destroyed.
ParticipantListDockWidget* s_roster = nullptr;

// The order in which a status string's positions are applied: rights before the states that
// depend on them. Position 12 (player) and position 11 (recorder) are never taken from a peer:
// they say which terminal a record is, and only the terminal type of the enter event says that.
constexpr int kStatusOrder[] = {4, 6, 10, 3, 5, 9, 1, 0, 2, 7, 8, 13, 14, 15};

QString LogGuid(const QUuid& guid)
{
    return guid.toString(QUuid::WithBraces).toUpper();
}

} // namespace

ParticipantListDockWidget* ParticipantListDockWidget::Instance()
{
    return s_roster;
}

ParticipantListDockWidget::ParticipantListDockWidget(QWidget* parent, Orv* orv)
    : ZbDockWidget(parent, QStringLiteral("plist"))
    , m_orv(orv)
{
    InitRosterResources();
    // Without an Orv the lookup function stays empty and the account info keeps its default,
    // unless SetCallerLookup supplies a function later.
    if (m_orv) {
        m_accountInfo = m_orv->GetAccount();
        m_callerLookup = [orv = m_orv](const QString& number, bool quick, const QVariant& key, QObject* callback) {
            return orv->Four11Lookup(number, quick, key, callback);
        };
    }
    m_model = new ZbListModel(1, Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    m_title = tr("Participant List");
    setWindowTitle(m_title);
    m_showRoles = SettingsGetBool(QStringLiteral("debug_role"), false, false);
    s_roster = this;
    // Queued, so the slot runs from the event loop after the dock has finished switching between
    // docked and floating.
    connect(this, &QDockWidget::topLevelChanged, this, &ParticipantListDockWidget::SlotDockFloat,
            Qt::QueuedConnection);
    if (m_orv)
        connect(m_orv, &Orv::SignalOrvAccountInfo, this, &ParticipantListDockWidget::SlotOrvAccountInfo,
                Qt::QueuedConnection);
}

ParticipantListDockWidget::~ParticipantListDockWidget()
{
    if (s_roster == this)
        s_roster = nullptr;
    m_ownParticipant = nullptr;
    // The two terminals are in none of the four maps, so the sweep below would not find them.
    delete m_recorderParticipant;
    m_recorderParticipant = nullptr;
    delete m_playerParticipant;
    m_playerParticipant = nullptr;
    // One record can sit in up to four maps; collecting the pointers in a set makes sure it is
    // deleted once.
    QSet<CParticipant*> records;
    {
        QWriteLocker lock(&m_rosterLock);
        for (auto* map : {&m_byDisplayName, &m_byChannel, &m_byCallGuid, &m_byClientGuid}) {
            for (CParticipant* p : std::as_const(*map))
                records.insert(p);
            map->clear();
        }
    }
    m_rowItems.clear();
    qDeleteAll(records);
    delete m_model;
    m_model = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Indexes

HRESULT ParticipantListDockWidget::FindIn(Index index, const QString& key, CParticipant** out)
{
    // A missing key yields null from QMap::value, which becomes E_FAIL. With a null out the call
    // is a plain existence test, as MakeUniqueName uses it.
    CParticipant* found = nullptr;
    {
        QWriteLocker lock(&m_rosterLock);
        switch (index) {
        case Index::Name: found = m_byDisplayName.value(key); break;
        case Index::Channel: found = m_byChannel.value(key); break;
        case Index::Call: found = m_byCallGuid.value(key); break;
        case Index::Client: found = m_byClientGuid.value(key); break;
        }
    }
    if (out)
        *out = found;
    return found ? S_OK : E_FAIL;
}

void ParticipantListDockWidget::IndexInsert(Index index, const QString& key, CParticipant* participant)
{
    // A record lacking, say, a voice channel is simply not in that index. Without this check all
    // such records would compete for the empty key.
    if (key.isEmpty())
        return;
    // An insert under a key already in use replaces the entry: the newest record wins, and
    // IndexRemove later respects that.
    QWriteLocker lock(&m_rosterLock);
    switch (index) {
    case Index::Name: m_byDisplayName.insert(key, participant); break;
    case Index::Channel: m_byChannel.insert(key, participant); break;
    case Index::Call: m_byCallGuid.insert(key, participant); break;
    case Index::Client: m_byClientGuid.insert(key, participant); break;
    }
}

void ParticipantListDockWidget::IndexRemove(Index index, const QString& key, CParticipant* participant)
{
    if (key.isEmpty())
        return;
    QWriteLocker lock(&m_rosterLock);
    QMap<QString, CParticipant*>* map = nullptr;
    switch (index) {
    case Index::Name: map = &m_byDisplayName; break;
    case Index::Channel: map = &m_byChannel; break;
    case Index::Call: map = &m_byCallGuid; break;
    case Index::Client: map = &m_byClientGuid; break;
    }
    // A key that meanwhile names another record stays with that record.
    const auto it = map->find(key);
    if (it != map->end() && it.value() == participant) {
        map->erase(it);
        // Only display names carry a "(n)" suffix. FreeNameSuffix runs under the lock here, so it
        // must not call anything that takes the lock.
        if (index == Index::Name)
            FreeNameSuffix(key);
    }
}

void ParticipantListDockWidget::FreeNameSuffix(const QString& displayName)
{
    // "name (n)" is free again: the search for name's next free number starts no later.
    if (!displayName.endsWith(QLatin1Char(')')))
        return;
    // For "Ann (2)" open is 3, the digits start at 5 and their length is 7 - 3 - 3 = 1, giving n =
    // 2 for the base name "Ann".
    const int open = displayName.lastIndexOf(QLatin1String(" ("));
    // Rejects both a text without " (" (-1) and one with nothing in front of it (0).
    if (open <= 0)
        return;
    bool ok = false;
    const int n = QStringView(displayName).mid(open + 2, displayName.size() - open - 3).toInt(&ok);
    // A name such as "Ann (guest)" ends in a bracket too but holds no number, so it leaves the
    // hints alone.
    if (!ok || n < 1)
        return;
    // Uses find rather than operator[], so a base name that never collided gets no entry. The hint
    // is only ever lowered here: 4 becomes 2 when "Ann (2)" goes, while a hint of 2 stays when
    // "Ann (3)" goes.
    const auto hint = m_nameSuffixHint.find(displayName.left(open));
    if (hint != m_nameSuffixHint.end() && n < *hint)
        *hint = n;
}

bool ParticipantListDockWidget::RosterFull(bool local)
{
    // The own entry always has its place; everybody else's records are bounded so that a
    // flood of enters cannot grow the roster, the list and the chat selector without end.
    if (local || m_rowItems.size() < kMaxRosterRows)
        return false;
    if (!m_rosterFullLogged)
        LogMessage(QStringLiteral("Data: roster full (%1 entries), further participants are not listed").arg(kMaxRosterRows),
                   LogMinimum);
    // Keeps a flood of enters from flooding the log as well; SlotConnectedCall resets it for the
    // next session.
    m_rosterFullLogged = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// View and model

void ParticipantListDockWidget::SetModelColumns()
{
    if (!m_model)
        return;
    m_model->removeRows(0, m_model->rowCount());
    m_model->clear();
    // Has to follow clear(), which also drops the column count.
    m_model->setColumnCount(5);
    // The stored items belonged to the rows just removed and are deleted with them; keeping the
    // pointers would leave them dangling.
    m_rowItems.clear();
    if (m_view)
        m_view->setColumnHidden(4, true);
}

void ParticipantListDockWidget::AttachTableView(QTableView* view)
{
    // Passing null only makes the roster forget the view; the model and its rows stay.
    m_view = view;
    if (!view)
        return;
    view->setModel(m_model);
    // Comes after setModel, because hiding column 4 needs the header sections that the model
    // brings. It also empties the model, and rows of records that already exist are not rebuilt
    // here.
    SetModelColumns();
    view->setIconSize(QSize(12, 12));
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
}

void ParticipantListDockWidget::changeEvent(QEvent* event)
{
    ZbDockWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The window's form has set the bare title already; the counts go back after it.
    m_title = tr("Participant List");
    if (m_countsShown)
        UpdateCountsText();
    else
        setWindowTitle(m_title);
}

void ParticipantListDockWidget::resizeEvent(QResizeEvent* event)
{
    ZbDockWidget::resizeEvent(event);
    if (m_view) {
        m_view->setColumnWidth(0, 20);
        // Column 1, the name, takes the view's width less 30 pixels: in a view 300 wide it gets
        // 270, next to the 20 of column 0.
        m_view->setColumnWidth(1, m_view->width() - 30);
        m_view->resizeColumnToContents(2);
        m_view->resizeColumnToContents(3);
        m_view->setColumnHidden(4, true);
    }
    event->accept();
}

void ParticipantListDockWidget::SlotDockFloat(bool bFloat)
{
    // The hook is set by AttachView only; after a plain AttachTableView it is empty, and calling
    // an empty std::function would throw.
    if (m_view && m_dockFloatHook)
        m_dockFloatHook(bFloat);
}

void ParticipantListDockWidget::SlotOrvAccountInfo(const CAccountInfo& rAccountInfo)
{
    m_accountInfo = rAccountInfo;
}

bool ParticipantListDockWidget::FindParticipantCell(CParticipant* participant, QModelIndex* cell, int column)
{
    QStandardItem* item = m_rowItems.value(participant);
    if (!item || !m_model)
        return false;
    // The item is stored for column 1 but asked for its row now, so the answer stays right after
    // rows above it were removed or the order changed. A column out of range gives an invalid
    // index and thus false.
    const QModelIndex found = m_model->index(item->row(), column);
    if (cell)
        *cell = found;
    return found.isValid();
}

// ---------------------------------------------------------------------------------------------
// IParticipantList

HRESULT ParticipantListDockWidget::GetCount(int* count)
{
    // Counts the rows shown, not the records: the playback and recording terminals or chat targets
    // may exist without being indexed the same way.
    if (!m_model) {
        *count = 0;
        return E_FAIL;
    }
    *count = m_model->rowCount();
    return S_OK;
}

HRESULT ParticipantListDockWidget::GetParticipant(int row, CParticipant** participant)
{
    *participant = nullptr;
    if (!m_model)
        return E_FAIL;
    // The row's text is the key of the name index, which works because display names are unique. A
    // row out of range gives an empty text, and FindByName answers that with E_FAIL.
    const QString name = m_model->index(row, 1).data(Qt::DisplayRole).toString();
    return FindByName(name, participant);
}

// ---------------------------------------------------------------------------------------------
// Lookups

HRESULT ParticipantListDockWidget::FindByCall(const QString& callGuid, CParticipant** out)
{
    if (out)
        *out = nullptr;
    if (callGuid.isEmpty())
        return E_FAIL;
    // The terminals are tried first because no index holds them. S_FALSE still passes SUCCEEDED,
    // so callers such as SetParticipantFlagByCall act on a terminal like on any other record.
    for (CParticipant* terminal : {m_playerParticipant, m_recorderParticipant}) {
        if (IsTerminalCall(terminal, callGuid) == S_OK) {
            if (out)
                *out = terminal;
            return S_FALSE;
        }
    }
    return FindIn(Index::Call, NormalizeGuidText(callGuid), out);
}

HRESULT ParticipantListDockWidget::FindByClient(const QString& clientGuid, CParticipant** out)
{
    if (out)
        *out = nullptr;
    if (clientGuid.isEmpty())
        return E_FAIL;
    return FindIn(Index::Client, NormalizeGuidText(clientGuid), out);
}

HRESULT ParticipantListDockWidget::FindByChannel(const QString& channel, CParticipant** out)
{
    if (out)
        *out = nullptr;
    if (channel.isEmpty())
        return E_FAIL;
    // Upper-cased like the key that DeleteParticipant removes, so letter case does not matter for
    // channels. FindByName compares exactly.
    return FindIn(Index::Channel, channel.toUpper(), out);
}

HRESULT ParticipantListDockWidget::FindByName(const QString& displayName, CParticipant** out)
{
    if (out)
        *out = nullptr;
    if (displayName.isEmpty())
        return E_FAIL;
    return FindIn(Index::Name, displayName, out);
}

// ---------------------------------------------------------------------------------------------
// Names

HRESULT ParticipantListDockWidget::MakeUniqueName(const QString& name, QString* displayName)
{
    displayName->clear();
    // The service's own members join calls as "brimlet..." and "serverlink..."; they are no
    // participants.
    if (name.isEmpty() || name.startsWith(QLatin1String("brimlet"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("serverlink"), Qt::CaseInsensitive))
        return E_FAIL;
    // The name is only checked here, not reserved: the caller has to index it before asking for
    // the next one, or two records could get the same name.
    if (FAILED(FindByName(name, nullptr))) {
        *displayName = name;
        return S_OK;
    }
    // Every number below the hint is taken, so the search starts there: a thousand enters with
    // one name cost one probe each, not a walk over all earlier ones.
    int& hint = m_nameSuffixHint[name];
    // A first collision creates the hint as 0, hence the lower bound of 1. With "Ann" taken, the
    // first call returns "Ann (1)" and sets the hint to 2, so the next starts at "Ann (2)".
    int n = qMax(hint, 1);
    QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    // Still needed despite the hint, because someone may have joined under the literal name "Ann
    // (2)".
    while (SUCCEEDED(FindByName(candidate, nullptr)))
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(++n);
    hint = n + 1;
    *displayName = candidate;
    return S_OK;
}

HRESULT ParticipantListDockWidget::RenameParticipant(CParticipant* participant, const QString& newName)
{
    if (!participant || !m_model)
        return E_FAIL;
    // A new name that differs only in letter case counts as unchanged and leaves the record as it
    // is.
    if (newName.compare(participant->name, Qt::CaseInsensitive) == 0)
        return S_FALSE;
    participant->name = newName.trimmed();
    QString displayName;
    // For an empty name or one of the service's own, the record keeps its old display name, index
    // key and row text, and no update is signalled.
    if (FAILED(MakeUniqueName(newName, &displayName)))
        return S_OK;
    const QString oldDisplayName = participant->displayName;
    if (m_logDetails)
        LogMessage(QStringLiteral("VoIP: Participant Rename: '%1' to '%2'").arg(oldDisplayName, displayName),
                   LogMinimum);
    participant->displayName = displayName;
    // Needs the saved old name, since the record already carries the new one. Removing it also
    // releases its number for later namesakes.
    IndexRemove(Index::Name, oldDisplayName, participant);
    IndexInsert(Index::Name, displayName, participant);
    // The row text must match the new index key, or GetParticipant would no longer find the record
    // from its row.
    if (QStandardItem* item = m_rowItems.value(participant))
        item->setText(displayName);
    // Whoever shows the record by its name (the chat selector and its chosen target) follows.
    Q_EMIT SignalParticipantUpdate(participant);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Flags and status strings

HRESULT ParticipantListDockWidget::SetParticipantFlag(CParticipant* participant, int index, bool value)
{
    if (!participant)
        return E_FAIL;
    const HRESULT hr = participant->SetFlag(index, value);
    // Leaves before counters, signals and marks are touched, so the counts move only when SetFlag
    // reports S_OK.
    if (hr != S_OK)
        return hr;
    // DeleteParticipant subtracts by the record's onVoice and inData, so these flags have to
    // change through this method for the counts to stay balanced.
    if (index == eFlagOnVoice || index == eFlagInData) {
        (index == eFlagOnVoice ? m_voiceCount : m_dataCount) += value ? 1 : -1;
        UpdateCountsText();
    }
    Q_EMIT SignalParticipantUpdate(participant);
    RefreshRow(participant, index);
    if ((index == eFlagPresenter || index == eFlagController) && value) {
        // One presenter and one controller at a time: the previous holder loses the flag.
        QString& holder = index == eFlagPresenter ? m_presenterCall : m_controllerCall;
        // A copy, because holder refers to the member that the next line overwrites.
        const QString previous = holder;
        // Stored before the previous holder is cleared. That nested call passes false and so does
        // not enter this block again, which ends the recursion after one level. Clearing a flag
        // leaves the stored GUID in place.
        holder = GuidText(participant->callGuid);
        CParticipant* other = nullptr;
        if (!previous.isEmpty() && SUCCEEDED(FindByCall(previous, &other)) && other != participant)
            SetParticipantFlag(other, index, false);
    }
    Q_EMIT SignalUpdateActionsWidget(false);
    // Runs in the nested call too, so the main window also hears when the local user loses a mark
    // to somebody else.
    if (participant == m_ownParticipant && m_mainWindow)
        m_mainWindow->SendMyStatus(QString());
    return S_OK;
}

HRESULT ParticipantListDockWidget::SetParticipantFlagByCall(const QString& callGuid, int index, bool value)
{
    if (callGuid.isEmpty())
        return E_UNEXPECTED;
    CParticipant* participant = nullptr;
    const HRESULT hr = FindByCall(callGuid, &participant);
    if (FAILED(hr))
        return hr;
    return SetParticipantFlag(participant, index, value);
}

HRESULT ParticipantListDockWidget::ApplyStatusString(const QString& callGuid, const QString& status)
{
    CParticipant* participant = nullptr;
    const HRESULT hr = FindByCall(callGuid, &participant);
    if (FAILED(hr))
        return hr;
    for (int position : kStatusOrder) {
        // A short string leaves the later flags untouched. "0001" sets position 3 first, then
        // clears 1, 0 and 2, and changes nothing from position 4 on.
        if (position >= status.size())
            continue;
        // Any character other than '1' clears the flag.
        const bool value = status.at(position) == QLatin1Char('1');
        // Who presents and who controls is what the session's grants said: a peer's own
        // string may show its mark while nobody else holds it, never take it from the holder.
        if (value && (position == eFlagPresenter || position == eFlagController)
            && HoldsMarkOtherThan(position, participant))
            continue;
        SetParticipantFlag(participant, position, value);
    }
    return S_OK;
}

bool ParticipantListDockWidget::HoldsMarkOtherThan(int index, const CParticipant* participant)
{
    // The stored GUID may outlive the mark, since clearing the flag or deleting the record does
    // not reset it. Hence the record must still be found and still carry the flag.
    const QString& holder = index == eFlagPresenter ? m_presenterCall : m_controllerCall;
    CParticipant* other = nullptr;
    return !holder.isEmpty() && SUCCEEDED(FindByCall(holder, &other)) && other && other != participant
        && other->Flag(index);
}

HRESULT ParticipantListDockWidget::SlotParticipantStatus(const QString& strCallGuid, const QString& strStatus)
{
    return ApplyStatusString(strCallGuid, strStatus);
}

// ---------------------------------------------------------------------------------------------
// Removal, re-announcement, reset

HRESULT ParticipantListDockWidget::RemoveParticipant(CParticipant* participant)
{
    if (!participant)
        return E_FAIL;
    // Sent while the record is still indexed and readable. Receivers must let go of the pointer
    // before returning; a queued connection would deliver it after the deletion.
    Q_EMIT SignalParticipantLeave(participant);
    return DeleteParticipant(participant);
}

HRESULT ParticipantListDockWidget::DeleteParticipant(CParticipant* participant)
{
    if (!participant || !m_model)
        return E_FAIL;
    // The row goes first and outside the lock: removing it runs the view's slots.
    if (QStandardItem* item = m_rowItems.take(participant))
        m_model->removeRow(item->row());
    // The keys are rebuilt from the record's current fields, so whoever changes such a field must
    // re-index it, as RenameParticipant does; otherwise the old key would keep pointing to the
    // deleted record.
    IndexRemove(Index::Name, participant->displayName, participant);
    IndexRemove(Index::Channel, participant->channel.toUpper(), participant);
    IndexRemove(Index::Call, GuidText(participant->callGuid), participant);
    IndexRemove(Index::Client, GuidText(participant->clientGuid), participant);
    if (m_ownParticipant == participant)
        m_ownParticipant = nullptr;
    if (m_recorderParticipant == participant)
        m_recorderParticipant = nullptr;
    if (m_playerParticipant == participant)
        m_playerParticipant = nullptr;
    // Read before the delete below; the counts text is refreshed once after both.
    if (participant->inData)
        --m_dataCount;
    if (participant->onVoice)
        --m_voiceCount;
    UpdateCountsText();
    delete participant;
    return S_OK;
}

void ParticipantListDockWidget::ReannounceParticipants()
{
    // Copied under the lock, announced without it: the chat dock's slots look records up.
    QList<QPair<QString, CParticipant*>> records;
    {
        QReadLocker lock(&m_rosterLock);
        for (auto it = m_byCallGuid.cbegin(); it != m_byCallGuid.cend(); ++it)
            records.append({it.key(), it.value()});
    }
    // A receiver may remove records meanwhile; only records still indexed are announced.
    auto stillThere = [this](const QString& key, CParticipant* p) {
        // Compares the pointer without dereferencing it, so the test works even when the record
        // has been deleted meanwhile.
        QReadLocker lock(&m_rosterLock);
        return m_byCallGuid.value(key) == p;
    };
    for (const auto& [key, p] : records) {
        if (stillThere(key, p))
            Q_EMIT SignalParticipantLeave(p);
    }
    const QStringList pseudo{kPublicChatGuid, kAllModeratorsGuid};
    // The outer loop runs over the two GUIDs, so Public Chat enters before All Moderators whatever
    // their order in the map.
    for (const QString& guid : pseudo) {
        for (const auto& [key, p] : records) {
            if (key == guid && stillThere(key, p))
                Q_EMIT SignalParticipantEnter(p);
        }
    }
    // The rest follow in key order. Records added during the announcements are not in the copy and
    // are not announced here.
    for (const auto& [key, p] : records) {
        if (!pseudo.contains(key) && stillThere(key, p))
            Q_EMIT SignalParticipantEnter(p);
    }
}

// The argument is ignored: the reset is the same whether a call begins or ends.
void ParticipantListDockWidget::SlotConnectedCall(bool)
{
    m_totalCount = 0;
    m_dataCount = 0;
    m_voiceCount = 0;
    // Drops the rows and m_rowItems before any record is deleted, so that no row outlives its
    // record.
    SetModelColumns();
    m_ownParticipant = nullptr;
    // With all names gone, numbering starts again at 1.
    m_nameSuffixHint.clear();
    m_rosterFullLogged = false;
    auto logLeave = [this](const CParticipant* p) {
        if (m_logDetails)
            LogMessage(QStringLiteral("Data: Participant Leave: %1 (%2:%3)")
                           .arg(p->displayName, LogGuid(p->callGuid), LogGuid(p->clientGuid)),
                       LogMinimum);
    };
    // Loops over the addresses of the members, so that each pointer can be set to null after its
    // record is deleted.
    for (CParticipant** terminal : {&m_recorderParticipant, &m_playerParticipant}) {
        if (*terminal) {
            logLeave(*terminal);
            delete *terminal;
            *terminal = nullptr;
        }
    }
    // This list serves the leave log only, and so covers records with a call GUID; the set
    // collects what has to be deleted, each record once.
    QList<CParticipant*> byCall;
    QSet<CParticipant*> records;
    {
        QWriteLocker lock(&m_rosterLock);
        byCall = m_byCallGuid.values();
        for (auto* map : {&m_byDisplayName, &m_byChannel, &m_byCallGuid, &m_byClientGuid}) {
            for (CParticipant* p : std::as_const(*map))
                records.insert(p);
            map->clear();
        }
    }
    for (const CParticipant* p : std::as_const(byCall))
        logLeave(p);
    // No SignalParticipantLeave is emitted during the reset, so whoever keeps record pointers has
    // to drop them on the connection change itself.
    qDeleteAll(records);
}
