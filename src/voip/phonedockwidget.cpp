/*
 * Key text is matched against the dial characters and leaves as a signal through the virtual
 * PressKey; other keys go to the base class.
 */
#include "voip/phonedockwidget.h"

#include <QKeyEvent>

PhoneDockWidget::PhoneDockWidget(QWidget* parent) : ZbDockWidget(parent, QStringLiteral("phone"))
{
    // Lets click and Tab give the dock focus; the QWidget default takes none.
    setFocusPolicy(Qt::StrongFocus);
}

void PhoneDockWidget::keyPressEvent(QKeyEvent* event)
{
    // Accepted before the base class runs, so its handler can still ignore a non-dial key.
    event->accept();
    if (!HandleDialKey(event))
        ZbDockWidget::keyPressEvent(event);
}

bool PhoneDockWidget::HandleDialKey(QKeyEvent* event)
{
    const QString text = event->text();
    const bool digit = text >= QLatin1String("0") && text <= QLatin1String("9");
    if (text.isEmpty() || !(digit || text == QLatin1String("#") || text == QLatin1String("*")))
        return false;
    PressKey(text.at(0));
    return true;
}

void PhoneDockWidget::PressKey(QChar key)
{
    Q_EMIT SignalPressDialPadKey(key);
}
