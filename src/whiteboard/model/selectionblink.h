#pragma once

// The marching-ants outline of a selected item, shared by the item classes: while the item is
// selected a 250 ms timer of the item flips the outline's dash offset between 0 and 4, and
// stops after its next tick while more than 8 items of the slide are selected, so a large
// selection does not keep the whole slide repainting.
//
// Threads: the GUI thread only (the timer is the owning item's).

class QGraphicsItem;
class QObject;

namespace ZB {

class SelectionBlink
{
public:
    // From itemChange with ItemSelectedHasChanged while the item is in a slide.
    void selectionChanged(QObject *owner, bool selected);
    // From the owner's timerEvent; the owner then repaints its outline.
    void tick(QObject *owner, int timerId, const QGraphicsItem *item);
    // From the owner's destructor.
    void stop(QObject *owner);

    int dashOffset() const { return m_dashOffset; }
    bool isRunning() const { return m_timer != -1; }

private:
    int m_timer = -1;
    int m_phase = 0;
    int m_dashOffset = 0;
};

} // namespace ZB
