/*
 * Shows a rich-text hint at an anchor widget and removes it by itself. The constructor sizes the
 * label, moves it into the screen's free area, starts the closing timer and makes the label an
 * event filter of the application; the filter closes it early and lets each event pass on. Closing
 * deletes the object, so it must be created with new.
 */
#include "app/helpbubble.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

HelpBubble::HelpBubble(const QString& text, QWidget* anchor, int showMs)
    : QLabel(anchor->window(), Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setPalette(QToolTip::palette());
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(6);
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setText(text);
    const QScreen* screen = anchor->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    setMaximumWidth(qMax(200, qMin(area.width() / 3, 480)));
    adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(0, 0));
    // The inner qMax keeps the upper bound from falling below the lower. With an area from 0 to
    // 1919, a width of 300 and an anchor at 1800, x becomes 1619.
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - height())));
    move(at);
    QTimer::singleShot(showMs, this, &QWidget::close);
    qApp->installEventFilter(this);
}

bool HelpBubble::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        close();
        break;
    case QEvent::Show: {
        // A box that comes to ask the user something is not covered: the hint goes.
        const auto* window = qobject_cast<QWidget*>(watched);
        if (window && window != this && window->isWindow() && window->windowModality() != Qt::NonModal)
            close();
        break;
    }
    default:
        break;
    }
    return false;
}
