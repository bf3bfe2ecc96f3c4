#pragma once

// The "Hand Raise" dock: the queue of participants who raised their hand, in the order they
// raised it, and the user's choice to accept raised hands automatically. The main window
// decides when a hand goes up or down and what accepting means; this dock only keeps the
// queue. Rows are matched to participants by display name only.
//
// GUI thread only. The view and the check box belong to the main window's form; the model
// is owned here; the roster is not owned.

#include "foundation/zbdockwidget.h"
#include "foundation/zbtypes.h"
#include "session/participant.h"

#include <QPointer>

class ParticipantListDockWidget;
class ParticipantListView;
class QAbstractButton;
class ZbListModel;

class HandRaiseDockWidget : public ZbDockWidget, public IParticipantList
{
    Q_OBJECT
    Q_INTERFACES(IParticipantList)

public:
    static constexpr int kRowHeight = 14;

    explicit HandRaiseDockWidget(QWidget* parent);
    ~HandRaiseDockWidget() override;

    void SetWidgets(ParticipantListView* view, QAbstractButton* autoAcceptBox);
    void SetRoster(ParticipantListDockWidget* roster) { m_roster = roster; }

    // Appends the participant (again, when already queued). E_FAIL without one or a roster.
    HRESULT AddHand(CParticipant* participant);
    // Removes the first row showing the participant's display name; S_OK also when none does.
    HRESULT RemoveHand(CParticipant* participant);
    void SetAutoAcceptEnabled(bool enabled);
    bool IsAutoAccept() const;
    void SetAutoAcceptChecked(bool checked);
    // The user's choice, kept while the box is disabled.
    bool AutoAcceptChoice() const { return m_autoAccept; }
    ZbListModel* Model() const { return m_model; }

    // ---- IParticipantList
    HRESULT GetCount(int* count) override;
    HRESULT GetParticipant(int row, CParticipant** participant) override;

public Q_SLOTS:
    void SlotDockFloat(bool bFloat);
    void SlotConnectedCall(bool bConnected);
    void SlotAutoAcceptStateChange(int newstate);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SizeColumns();

    ParticipantListDockWidget* m_roster = nullptr;
    QPointer<QAbstractButton> m_autoAcceptBox;
    ZbListModel* m_model = nullptr; // owned
    QPointer<ParticipantListView> m_view;
    bool m_autoAccept = true;
};
