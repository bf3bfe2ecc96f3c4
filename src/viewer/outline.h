#pragma once

// The red two-pixel ring along the primary monitor's edges that tells the presenter the desktop
// is being shared, round exactly what the screen grab takes. A monitor-sized, frameless,
// always-on-top window shaped by a mask to the ring, so that everything inside the ring belongs
// to the windows below (on X11 the mask becomes the window's shape, which also limits where it
// takes input). GUI thread.

#include "foundation/zbtypes.h"

#include <QWidget>

namespace ZB {

class Overlay : public QWidget
{
    Q_OBJECT

public:
    explicit Overlay(QWidget *parent = nullptr);
    ~Overlay() override;

    // Fits the overlay to the primary monitor as it is now and cuts it down to the ring.
    // Always S_OK.
    HRESULT UpdateOutline();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ZB
