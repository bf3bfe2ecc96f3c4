/*
 * Keeps the timer id and dash phase for one item's selection outline. Each call must pass the same
 * owner, because a timer can be killed only through the object that started it.
 */
#include "whiteboard/model/selectionblink.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QObject>

namespace ZB {

namespace {
// Interval of the marching-ants outline.
constexpr int kAnimationMs = 250;
// Above this many selected items the outlines stop after one more tick.
constexpr int kAnimatedSelectionLimit = 8;
} // namespace

void SelectionBlink::selectionChanged(QObject *owner, bool selected)
{
    if (selected) {
        // Without this, a repeated selection would lose the old timer's id and leave two timers
        // ticking.
        if (m_timer != -1)
            owner->killTimer(m_timer);
        m_timer = owner->startTimer(kAnimationMs);
    } else {
        stop(owner);
    }
}

void SelectionBlink::stop(QObject *owner)
{
    if (m_timer != -1) {
        owner->killTimer(m_timer);
        m_timer = -1;
    }
}

void SelectionBlink::tick(QObject *owner, int timerId, const QGraphicsItem *item)
{
    const QGraphicsScene *scene = item->scene();
    // Only the timer ends here; the phase below still flips once, and the outline then keeps that
    // dash offset.
    if (scene && scene->selectedItems().size() > kAnimatedSelectionLimit && item->isSelected() && m_timer != -1) {
        owner->killTimer(timerId);
        m_timer = -1;
    }
    if (m_phase == 0) {
        m_phase = 1;
        m_dashOffset = 0;
    } else {
        m_phase = 0;
        m_dashOffset = 4;
    }
}

} // namespace ZB
