// What the roster shows: the five columns of a participant's row, the counts in the dock's
// title and tool tip, the own status string and the texts of the participant information box.
// GUI thread only; the model is touched without the roster's lock.

#include "session/participantroster.h"

#include "session/zblistmodel.h"

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QStandardItem>

namespace {

// Role labels; empty in this program, so the role column shows only the separators.
const QString hostLabel;
const QString guestLabel;
const QString moderatorLabel;
const QString presenterLabel;
const QString remoteSupportLabel;
const QString controllerLabel;

constexpr int kRowHeight = 14;

// Icons by resource path, made once: a row refresh must not build icon engines.
QIcon Icon(const QString& path)
{
    // Filled on the first use of each path and kept from then on. The map is shared without a
    // lock, which holds only while callers stay on the GUI thread.
    static QHash<QString, QIcon> icons;
    auto it = icons.find(path);
    if (it == icons.end())
        it = icons.insert(path, QIcon(path));
    return it.value();
}

// Blue stands for data session and voice bridge together, black for data only, magenta for voice
// only and gray for neither. The test for both must stay first, or a participant in both would
// already match the data-only case.
QBrush PresenceBrush(const CParticipant* p)
{
    if (p->inData && p->onVoice)
        return QBrush(Qt::blue);
    if (p->inData)
        return QBrush(Qt::black);
    if (p->onVoice)
        return QBrush(Qt::magenta);
    return QBrush(Qt::gray);
}

// Bold marks the presenter flag and italic the moderator flag. They are independent, so a
// moderator who is presenter gets both.
QFont NameFont(const CParticipant* p)
{
    QFont font(QStringLiteral("Lucida Grande"), 11);
    font.setWeight(p->presenter ? QFont::Bold : QFont::Normal);
    font.setItalic(p->moderator);
    return font;
}

QString RoleSummary(const CParticipant* p)
{
    // The two-argument arg() fills both places in one pass, so a display name that itself contains
    // "%2" stays as typed. PlainToolTip keeps markup in the name from being rendered.
    return PlainToolTip(QStringLiteral("%1 [%2]").arg(p->displayName, ParticipantListDockWidget::GetRoleText(p)));
}

} // namespace

// Both conditions must hold before the name column gets its role icon and tool tip. The role text
// in column 2 and the sort key in column 4 do not depend on this.
bool ParticipantListDockWidget::RoleDisplayOn() const
{
    return m_showRoles && m_accountInfo.ge;
}

// The first match wins. Off the voice bridge the icon is blank whatever the other flags say, and a
// raised hand hides the mute state until the hand is accepted or lowered.
QString ParticipantListDockWidget::GetMicIconPath(const CParticipant* p)
{
    if (!p->onVoice)
        return QStringLiteral(":/Images/Resources/blank.png");
    if (p->handRaised)
        return QStringLiteral(":/Images/Resources/hand_stop.png");
    if (p->muted)
        return QStringLiteral(":/Images/Resources/microphone2_off.png");
    return QStringLiteral(":/Images/Resources/microphone2.png");
}

// One icon stands for several flags, so the order of the tests is the priority: a host who is also
// presenter shows the scroll, not the magician. The controller flag has no icon of its own and
// falls through to whatever else applies.
QString ParticipantListDockWidget::GetRoleIconPath(const CParticipant* p)
{
    if (p->supportMark)
        return QStringLiteral(":/Images/Resources/support.png");
    if (p->remoteSupport)
        return QStringLiteral(":/Images/Resources/remotecontrol.png");
    if (p->presenting)
        return QStringLiteral(":/Images/Resources/scroll_run.png");
    if (p->presenter)
        return QStringLiteral(":/Images/Resources/scroll.png");
    if (p->host)
        return QStringLiteral(":/Images/Resources/magician.png");
    if (p->moderator)
        return QStringLiteral(":/Images/Resources/moderate.png");
    return QStringLiteral(":/Images/Resources/blank.png");
}

// Presenter, remote support and controller exclude each other in the text, in that order; the host
// or guest part and the moderator part are added independently of them.
QString ParticipantListDockWidget::GetRoleText(const CParticipant* p)
{
    QString text = p->host ? hostLabel : guestLabel;
    if (p->moderator)
        text += QLatin1Char(' ') + moderatorLabel;
    if (p->presenter)
        text += QStringLiteral(" - ") + presenterLabel;
    else if (p->remoteSupport)
        text += QStringLiteral(" - ") + remoteSupportLabel;
    else if (p->controller)
        text += QStringLiteral(" - ") + controllerLabel;
    return text;
}

// Smaller keys come first in ascending order: a host who is also presenter gets 1, a moderator who
// is also controller gets 3, and a participant with none of these flags gets 5. The priority
// differs from GetRoleIconPath, where presenter goes before host.
int ParticipantListDockWidget::GetRoleSortKey(const CParticipant* p)
{
    if (p->host)
        return 1;
    if (p->presenter)
        return 2;
    if (p->controller)
        return 3;
    if (p->moderator)
        return 4;
    return 5;
}

// Appends a row with the mic icon in column 0, the name in 1, the role text in 2, the join time in
// 3 and the sort key in 4. The counts text is refreshed on failure too, so the title follows the
// data and voice counts even when no row could be made.
HRESULT ParticipantListDockWidget::AddParticipantRow(CParticipant* participant)
{
    if (!m_model || !participant) {
        UpdateCountsText();
        return E_FAIL;
    }
    const int row = m_model->rowCount();
    if (!m_model->insertRow(row)) {
        UpdateCountsText();
        return E_FAIL;
    }
    // The items are created only once the row exists. setItem hands each one to the model, which
    // then owns it, so the early returns above leave nothing to delete.
    auto* mic = new QStandardItem;
    mic->setData(Icon(GetMicIconPath(participant)), Qt::DecorationRole);
    auto* name = new QStandardItem(participant->displayName);
    if (RoleDisplayOn()) {
        name->setData(Icon(GetRoleIconPath(participant)), Qt::DecorationRole);
        name->setData(RoleSummary(participant), Qt::ToolTipRole);
    }
    auto* role = new QStandardItem(GetRoleText(participant));
    auto* sortKey = new QStandardItem;
    // Stored as a number, not as text, so that sorting can compare it as a number.
    sortKey->setData(GetRoleSortKey(participant), Qt::DisplayRole);
    auto* joined = new QStandardItem(participant->joinTime.toString(Qt::TextDate));
    m_model->setItem(row, 0, mic);
    m_model->setItem(row, 1, name);
    m_model->setItem(row, 2, role);
    m_model->setItem(row, 4, sortKey);
    m_model->setItem(row, 3, joined);
    // The item belongs to the model, so this entry must not outlive the row.
    m_rowItems.insert(participant, name);
    if (m_view) {
        // Rows before this one already have their height; setting every row again on each
        // insert made a large session quadratic.
        m_view->setRowHeight(row, kRowHeight);
        m_view->setColumnWidth(0, 20);
        // The name gets nearly all the width beside the 20 pixels of the mic column: in a view 300
        // wide it takes 270, which leaves 10 spare.
        m_view->setColumnWidth(1, m_view->width() - 30);
    }
    UpdateCountsText();
    return S_OK;
}

// index is the flag that changed and decides whether the mic icon, the name font and the presence
// colour are set again; role text and sort key are refreshed whatever the flag. The cell is looked
// up anew for each column, since a QModelIndex is not meant to be kept across model changes.
void ParticipantListDockWidget::RefreshRow(CParticipant* participant, int index)
{
    if (!m_model || !HasRow(participant))
        return;
    QModelIndex cell;
    if (RoleDisplayOn() && FindParticipantCell(participant, &cell, 1)) {
        m_model->setData(cell, Icon(GetRoleIconPath(participant)), Qt::DecorationRole);
        m_model->setData(cell, RoleSummary(participant), Qt::ToolTipRole);
    }
    switch (index) {
    case eFlagOnVoice:
    case eFlagMuted:
    case eFlagHandRaised:
    // Accepting a hand clears handRaised, so this flag can change the mic icon although
    // GetMicIconPath does not read it.
    case eFlagHandAccepted:
        if (FindParticipantCell(participant, &cell, 0))
            m_model->setData(cell, Icon(GetMicIconPath(participant)), Qt::DecorationRole);
        break;
    default:
        break;
    }
    switch (index) {
    case eFlagPresenter:
    case eFlagModerator:
    case eFlagController:
    case eFlagHost:
    case eFlagRemoteSupport:
    case eFlagCanPresent:
    case eFlagSupportMark:
        if (FindParticipantCell(participant, &cell, 1))
            m_model->setData(cell, NameFont(participant), Qt::FontRole);
        break;
    default:
        break;
    }
    // PresenceBrush reads these two flags only, so no other change can alter the colour.
    if ((index == eFlagOnVoice || index == eFlagInData) && FindParticipantCell(participant, &cell, 0))
        m_model->setData(cell, PresenceBrush(participant), Qt::ForegroundRole);
    if (FindParticipantCell(participant, &cell, 2))
        m_model->setData(cell, GetRoleText(participant), Qt::DisplayRole);
    if (FindParticipantCell(participant, &cell, 4))
        m_model->setData(cell, GetRoleSortKey(participant), Qt::DisplayRole);
}

// With the title T, 5 rows, 3 in data and 2 on voice, the window title reads "T 5/3/2". The total
// is counted from the model and is 0 without one; the other two are members that are only read
// here.
HRESULT ParticipantListDockWidget::UpdateCountsText()
{
    GetCount(&m_totalCount);
    m_countsShown = true;
    setWindowTitle(QStringLiteral("%1 %2/%3/%4").arg(m_title).arg(m_totalCount).arg(m_dataCount).arg(m_voiceCount));
    setToolTip(tr("%1: %n Total", nullptr, m_totalCount).arg(m_title) + QStringLiteral(", ")
               + tr("%n in Presentation", nullptr, m_dataCount) + QStringLiteral(", ")
               + tr("%n on Voice Bridge", nullptr, m_voiceCount));
    return S_OK;
}

// Writes one character per flag in the order of EParticipantFlag: an own record with only onVoice,
// inData and muted set gives "1110000000000000". Without an own record the text is left empty and
// the result is E_FAIL. Reordering the enum would change the meaning of the positions.
HRESULT ParticipantListDockWidget::BuildStatusString(QString* status)
{
    status->clear();
    if (!m_ownParticipant)
        return E_FAIL;
    for (int i = 0; i < eFlagCount; ++i)
        status->append(m_ownParticipant->Flag(i) ? QLatin1Char('1') : QLatin1Char('0'));
    return S_OK;
}

QString ParticipantListDockWidget::GetClientKindLabel(const CParticipant* p)
{
    switch (p->clientKind) {
    case eClientKindKn4: return tr("KN4 Client");
    case eClientKindJava: return tr("Java Client");
    case eClientKindJavaDeveloper: return tr("Java Developer");
    case eClientKindKestrane: return tr("Kestrane Client");
    case eClientKindPhone: return tr("Phone Call");
    default: return tr("Unknown Client");
    }
}

// Rights that are absent get a line as well, except host and remote support, which appear only
// when held. The last line also ends in a line break, which callers that append text must count
// in.
QString ParticipantListDockWidget::GetRightsText(const CParticipant* p)
{
    QStringList lines;
    if (p->host)
        lines << tr("Host");
    lines << (p->moderator ? tr("Moderator")
                           : p->canModerate ? tr("Not Moderator") : tr("Can Not Moderate"));
    lines << (p->controller ? tr("Controller")
                            : p->canControl ? tr("Can Control") : tr("Can Not Control"));
    if (p->presenter) {
        lines << tr("Presenter %1")
                     .arg(!p->presenting      ? tr("Paused")
                          : p->sharingDesktop ? tr("Sharing Desktop")
                                              : tr("Sharing Application"));
    } else {
        lines << (p->canPresent ? tr("Can Present") : tr("Can Not Present"));
    }
    if (p->remoteSupport)
        lines << tr("RemoteSupport");
    lines << (p->inData ? tr("Can Text Chat") : tr("Can Not Text Chat"));
    // The first match wins, so the two hand states show only while the participant is on voice and
    // muted; an open microphone reads "UnMuted" even if a hand is marked as accepted.
    if (!p->onVoice)
        lines << tr("Can Not Speak");
    else if (!p->muted)
        lines << tr("UnMuted");
    else if (p->handAccepted)
        lines << tr("Hand Raise Accepted");
    else if (p->handRaised)
        lines << tr("Hand Raised");
    else
        lines << tr("Muted");
    QString text;
    for (const QString& line : std::as_const(lines))
        text += line + QLatin1Char('\n');
    return text;
}

// Empty parts are skipped and leave no blank line; with all four empty the result is empty.
QString ParticipantListDockWidget::GetClientInfoText(const CParticipant* p)
{
    QString text;
    for (const QString* part : {&p->clientInfo1, &p->clientInfo2, &p->clientInfo3, &p->clientInfo4}) {
        if (!part->isEmpty())
            text += *part + QLatin1Char('\n');
    }
    return text;
}

// Lists the fields that are not empty. With ":" as separator and ", " as break, an id of 100 and a
// city of Rome give "caller-id:'100', city:Rome"; city, state, zip and country go without quotes.
QString ParticipantListDockWidget::GetCallerInfoText(const CFour11& entry, const QString& labelSeparator,
                                                     const QString& lineBreak)
{
    struct Field
    {
        const char* label;
        const QString* value;
        bool quoted;
    };
    // The table points into entry, so it must not be kept beyond this call. Its order is the order
    // of the output.
    const Field fields[] = {
        {"caller-id", &entry.id, true},   {"caller-name", &entry.cnam, true}, {"number", &entry.number, true},
        {"company", &entry.company, true}, {"first name", &entry.fname, true}, {"last name", &entry.lname, true},
        {"type", &entry.type, true},      {"city", &entry.city, false},       {"state", &entry.state, false},
        {"zip", &entry.zip, false},       {"country", &entry.country, false}, {"show", &entry.show, true},
    };
    QStringList items;
    for (const Field& field : fields) {
        if (field.value->isEmpty())
            continue;
        const QString value = field.quoted ? QLatin1Char('\'') + *field.value + QLatin1Char('\'') : *field.value;
        items << QLatin1String(field.label) + labelSeparator + value;
    }
    return items.join(lineBreak);
}
