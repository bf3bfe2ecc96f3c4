/*
 * Keeps raised hands as model rows, an icon in column 0 and the display name in column 1, which is
 * the only link back to a participant. GetParticipant resolves that name through the roster, and
 * it, AddHand and RemoveHand fail until SetRoster has supplied one. The auto-accept choice lives
 * in m_autoAccept and the settings, apart from what the box shows, so disabling the box can
 * uncheck it without losing the choice.
 */
#include "session/handraisedock.h"

#include "foundation/settings.h"
#include "session/emoticons.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/zblistmodel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QResizeEvent>

namespace {

const QString kAutoAcceptKey = QStringLiteral("mem_handRaise_autoAccept");

} // namespace

HandRaiseDockWidget::HandRaiseDockWidget(QWidget* parent)
    : ZbDockWidget(parent, QStringLiteral("hand")), m_model(new ZbListModel(2, Qt::ItemIsEnabled))
{
    InitChatResources();
    m_autoAccept = SettingsGetBool(kAutoAcceptKey, true, false);
    // Queued, so the view is told about floating only once the event loop resumes, not in the
    // middle of the dock's own change.
    connect(this, &QDockWidget::topLevelChanged, this, &HandRaiseDockWidget::SlotDockFloat, Qt::QueuedConnection);
}

HandRaiseDockWidget::~HandRaiseDockWidget()
{
    // The view belongs to the form and may be gone already, in which case the QPointer reads null.
    if (m_view && m_view->model() == m_model)
        m_view->setModel(nullptr);
    delete m_model;
}

void HandRaiseDockWidget::SetWidgets(ParticipantListView* view, QAbstractButton* autoAcceptBox)
{
    m_view = view;
    m_autoAcceptBox = autoAcceptBox;
    if (m_view)
        m_view->SetParticipantList(this);
    // The stored choice is shown before the signal is connected, so restoring it does not save it
    // again.
    if (m_autoAcceptBox) {
        if (m_autoAccept)
            m_autoAcceptBox->setChecked(true);
        // A check box reports its state; other buttons report a click as a toggle.
        if (auto* box = qobject_cast<QCheckBox*>(m_autoAcceptBox.data()))
            connect(box, &QCheckBox::stateChanged, this, &HandRaiseDockWidget::SlotAutoAcceptStateChange);
        else
            connect(m_autoAcceptBox, &QAbstractButton::toggled, this,
                    [this](bool on) { SlotAutoAcceptStateChange(on ? Qt::Checked : Qt::Unchecked); });
    }
    if (m_view) {
        m_view->setIconSize(QSize(12, 12));
        m_view->setModel(m_model);
        m_view->horizontalHeader()->hide();
        m_view->verticalHeader()->hide();
        // The style's minimum row height would round 14-pixel rows up.
        m_view->verticalHeader()->setMinimumSectionSize(kRowHeight);
        SizeColumns();
    }
}

void HandRaiseDockWidget::SizeColumns()
{
    if (!m_view)
        return;
    m_view->setColumnWidth(0, 20);
    // A view 200 pixels wide gets 20 for the icon and 170 for the name, leaving 10 spare.
    m_view->setColumnWidth(1, m_view->width() - 30);
}

HRESULT HandRaiseDockWidget::AddHand(CParticipant* participant)
{
    if (!participant || !m_roster)
        return E_FAIL;
    const int n = m_model->rowCount();
    m_model->insertRow(n);
    if (m_view) {
        // Row n was just inserted, so the loop includes it: with two hands already queued, n is 2
        // and rows 0 to 2 are sized.
        for (int row = 0; row <= n; ++row)
            m_view->setRowHeight(row, kRowHeight);
    }
    m_model->setData(m_model->index(n, 1), participant->displayName, Qt::DisplayRole);
    m_model->setData(m_model->index(n, 0), QIcon(EmoticonFolder() + QStringLiteral("hand_stop.png")),
                     Qt::DecorationRole);
    return S_OK;
}

HRESULT HandRaiseDockWidget::RemoveHand(CParticipant* participant)
{
    if (!m_model || !m_roster || !participant)
        return E_FAIL;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->data(m_model->index(row, 1), Qt::DisplayRole).toString() == participant->displayName) {
            // Stopping after one removal leaves a participant who was queued twice with the later
            // row, and avoids going on with shifted row numbers.
            m_model->removeRow(row);
            break;
        }
    }
    return S_OK;
}

HRESULT HandRaiseDockWidget::GetCount(int* count)
{
    if (count)
        *count = 0;
    if (!m_model)
        return E_FAIL;
    if (count)
        *count = m_model->rowCount();
    return S_OK;
}

HRESULT HandRaiseDockWidget::GetParticipant(int row, CParticipant** participant)
{
    if (participant)
        *participant = nullptr;
    if (!m_model || !m_roster || !participant)
        return E_FAIL;
    const QString name = m_model->data(m_model->index(row, 1), Qt::DisplayRole).toString();
    return m_roster->FindByName(name, participant);
}

void HandRaiseDockWidget::SetAutoAcceptEnabled(bool enabled)
{
    if (!m_autoAcceptBox)
        return;
    // Disabled first, so unchecking it does not count as the user's choice.
    m_autoAcceptBox->setEnabled(enabled);
    // With the choice on, disabling shows an unchecked box while m_autoAccept stays true, and
    // enabling checks it again.
    m_autoAcceptBox->setChecked(enabled && m_autoAccept);
}

// Tells what the box shows, not what was chosen: false without a box, and false after
// SetAutoAcceptEnabled(false) even if the choice is on.
bool HandRaiseDockWidget::IsAutoAccept() const
{
    return m_autoAcceptBox && m_autoAcceptBox->isChecked();
}

// On an enabled box a change runs through SlotAutoAcceptStateChange and is saved like a click; on
// a disabled one the stored choice stays.
void HandRaiseDockWidget::SetAutoAcceptChecked(bool checked)
{
    if (m_autoAcceptBox)
        m_autoAcceptBox->setChecked(checked);
}

void HandRaiseDockWidget::SlotDockFloat(bool bFloat)
{
    if (m_view)
        m_view->SetDockFloating(bFloat, false);
}

// The argument is ignored: the queue is emptied for either value.
void HandRaiseDockWidget::SlotConnectedCall(bool)
{
    if (m_model)
        m_model->removeRows(0, m_model->rowCount());
}

void HandRaiseDockWidget::SlotAutoAcceptStateChange(int newstate)
{
    if (!m_autoAcceptBox || !m_autoAcceptBox->isEnabled())
        return;
    if (newstate == Qt::Unchecked || newstate == Qt::Checked)
        m_autoAccept = newstate != Qt::Unchecked;
    SettingsSetValue(kAutoAcceptKey, m_autoAccept);
}

void HandRaiseDockWidget::resizeEvent(QResizeEvent* event)
{
    ZbDockWidget::resizeEvent(event);
    SizeColumns();
    event->accept();
}
