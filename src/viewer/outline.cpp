#include "viewer/outline.h"

#include "platform/screengeometry.h"

#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace ZB {

Overlay::Overlay(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

Overlay::~Overlay() = default;

HRESULT Overlay::UpdateOutline()
{
    // Round what the screen grab takes: the primary monitor, placed through the Qt screen that
    // shows it (a window's logical geometry is that screen's).
    const platform::SharedMonitor monitor = platform::PrimaryMonitor();
    if (monitor.screen)
        setScreen(monitor.screen);
    setWindowOpacity(1.0);
    setGeometry(monitor.logical);

    const QRect outer(QPoint(0, 0), monitor.logical.size());
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    setMask(QRegion(outer).subtracted(QRegion(inner)));
    return S_OK;
}

void Overlay::paintEvent(QPaintEvent *)
{
    // The mask leaves the ring of the window: all of it red, to its last device pixel on the
    // right and at the bottom also where a logical pixel is several device pixels wide.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::red);
}

} // namespace ZB
