#include "viewer/outline.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace ZB {

Overlay::Overlay(QWidget *parent)
    : QWidget(parent)
{
}

Overlay::~Overlay() = default;

HRESULT Overlay::UpdateOutline()
{
    QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect();

    setWindowOpacity(1.0);
    setGeometry(screenRect);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    QRect outer = frameGeometry();
    outer.translate(-pos());
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    setMask(QRegion(outer).subtracted(QRegion(inner)));
    return S_OK;
}

void Overlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.setPen(QPen(Qt::red));
    // An outlined rectangle covers one pixel more than its size, so width - 1 by height - 1
    // reaches the last column and row: the ring's outer pixels on the right and bottom too.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

} // namespace ZB
