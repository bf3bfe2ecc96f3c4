// The docks of the window: the three side docks that share one place, and the participant,
// hand-raise and chat docks.

#include "app/kn4.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantroster.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/recordingdocks.h"

namespace {

// A side dock is in place when it shows docked.
bool InPlace(const ZbDockWidget* dock)
{
    return dock->isVisible() && !dock->isFloating();
}

} // namespace

void kn4::SlotActionSessions(bool)
{
    ZbDockWidget* const order[] = {ui.dockSessions, ui.dockVideos, ui.dockRecordings};
    for (int i = 0; i < 3; ++i) {
        if (!InPlace(order[i]))
            continue;
        // The next two in turn, skipping floating ones; nothing when both float.
        for (int step = 1; step < 3; ++step) {
            ZbDockWidget* next = order[(i + step) % 3];
            if (next->isFloating())
                continue;
            order[i]->hide();
            next->show();
            return;
        }
        return;
    }
    ui.dockSessions->setFloating(false);
    ui.dockSessions->show();
}

// Shows one of the side docks in the shared place, hiding the docked others.
static void ShowSideDock(ZbDockWidget* dock, ZbDockWidget* other1, ZbDockWidget* other2)
{
    if (dock->isVisible() || dock->isFloating())
        return;
    for (ZbDockWidget* other : {other1, other2})
        if (!other->isFloating())
            other->hide();
    dock->show();
}

void kn4::SlotActionShowSessions()
{
    ui.dockSessions->SetSuppressed(false);
    ShowSideDock(ui.dockSessions, ui.dockVideos, ui.dockRecordings);
}

void kn4::SlotActionShowVideos()
{
    ShowSideDock(ui.dockVideos, ui.dockSessions, ui.dockRecordings);
}

void kn4::SlotActionShowRecordings()
{
    ShowSideDock(ui.dockRecordings, ui.dockSessions, ui.dockVideos);
}

void kn4::SlotActionPList()
{
    ui.dockParticipants->setVisible(!(ui.dockParticipants->isVisible() || !m_mayListParticipants));
}

void kn4::SlotActionHandList()
{
    ui.dockHandRaise->setVisible(!(ui.dockHandRaise->isVisible() || !m_handListAvailable));
}

void kn4::SlotActionTextChat()
{
    ui.dockChat->setVisible(!(ui.dockChat->isVisible() || !EditionFlag(3)));
}
