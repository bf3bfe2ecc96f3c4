#pragma once

// The phone dock of the main window. Its contents (number field, call buttons, dial pad,
// sliders) belong to the main window's form; the dock adds its name and keyboard input: a
// digit, '*' or '#' typed while the dock has the focus presses that key on the dial pad.
// GUI thread only.

#include "foundation/zbdockwidget.h"

class QKeyEvent;

class PhoneDockWidget : public ZbDockWidget
{
    Q_OBJECT
public:
    explicit PhoneDockWidget(QWidget* parent = nullptr);

    // A dial key presses the pad and answers true; anything else answers false.
    bool HandleDialKey(QKeyEvent* event);

Q_SIGNALS:
    // A key of the dial pad to press (the main window's PressDialPadKey).
    void SignalPressDialPadKey(QChar key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    virtual void PressKey(QChar key);
};
