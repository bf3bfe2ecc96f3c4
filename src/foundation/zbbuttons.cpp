/*
 * Turns mouse, keyboard and screen reader input on two kinds of Qt button into two signals: a
 * click, or a request for the menu at a global point. A mouse press is first tested with
 * InMenuArea: inside, the menu is asked for and Qt's handler is skipped; elsewhere a left press
 * starts the hold timer, and the release reports the click. Keys go through shared helpers that
 * remember the pressed key in m_keyDown until its release. The tool button also looks at which of
 * its signals have listeners, and its accessible interface uses the same Click and AskForMenu as
 * its keys.
 */
#include "foundation/zbbuttons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

ZbHoldTimer::ZbHoldTimer(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // Single shot, so one hold gives at most one Expired.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ZbHoldTimer::Expired);
}

void ZbHoldTimer::Start(int ms)
{
    m_timer->start(ms);
}

void ZbHoldTimer::Stop()
{
    m_timer->stop();
}

bool ZbHoldTimer::IsActive() const
{
    return m_timer->isActive();
}

namespace {

bool IsAlternative(const QMouseEvent* event)
{
    // In a release event button() is the button that came up: plain left gives false, Shift with
    // left or a plain right button gives true.
    return event->modifiers().testFlag(Qt::ShiftModifier) || event->button() != Qt::LeftButton;
}

bool IsClickKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

bool IsMenuKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers().testFlag(Qt::ShiftModifier));
}

// Where a menu asked for from the keyboard opens: below the button, as a button's own menu does.
QPoint BelowButton(const QWidget* button)
{
    return button->mapToGlobal(QPoint(0, button->height()));
}

// A click key pressed: the button goes down until the key comes up (auto-repeat changes
// nothing). True when the event was a click key.
bool PressFromKey(QAbstractButton* button, QKeyEvent* event, int& keyDown)
{
    if (!IsClickKey(event))
        return false;
    // Only the first click key counts: with Space held, pressing Enter leaves keyDown at Space.
    // Repeats and further keys are still accepted below, so Qt's handler does not act on them a
    // second time.
    if (!event->isAutoRepeat() && button->isEnabled() && !keyDown) {
        keyDown = event->key();
        button->setDown(true);
    }
    event->accept();
    return true;
}

// The click key released: true when this release ends a key press of the button (it is up
// again and the click goes on), false for any other key.
bool ReleaseFromKey(QAbstractButton* button, QKeyEvent* event, int& keyDown)
{
    if (!IsClickKey(event))
        return false;
    event->accept();
    // Some platforms report a held key as pairs of release and press, so a release marked as a
    // repeat must not end the press. With Space held, the release of Enter fails the second test
    // and Space still clicks later.
    if (event->isAutoRepeat() || event->key() != keyDown)
        return false;
    // Cleared before the enabled test, so a button disabled while the key was down comes up again
    // but clicks nothing.
    keyDown = 0;
    button->setDown(false);
    return button->isEnabled();
}

// A screen reader's view of a tool button: Qt's own offers a menu only for a QMenu set on the
// button, and ours builds its menus when asked, so the reader had the press alone (and on a
// button that is only a menu, nothing that opened it).
class ZbToolButtonAccessible : public QAccessibleWidget
{
public:
    explicit ZbToolButtonAccessible(ZbToolButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button offers neither of its own actions; those of Qt's base class are
        // appended either way.
        if (Button()->isEnabled()) {
            names << pressAction();
            if (Button()->HasMenu())
                names << showMenuAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            Button()->Click(false);
        else if (action == showMenuAction())
            Button()->AskForMenu();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        // Named as the desktop names keys, in the language of Qt's own texts.
        const auto named = [](QKeyCombination key) { return QKeySequence(key).toString(QKeySequence::NativeText); };
        if (action == pressAction())
            return {named(Qt::Key_Space)};
        if (action == showMenuAction())
            return {named(Qt::Key_Menu), named(Qt::SHIFT | Qt::Key_F10)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    // The cast holds because ToolButtonFactory creates this interface only after its qobject_cast
    // has succeeded.
    ZbToolButton* Button() const { return static_cast<ZbToolButton*>(widget()); }
};

QAccessibleInterface* ToolButtonFactory(const QString& className, QObject* object)
{
    // Qt asks with the object's class name and then with those of its base classes, so a subclass
    // of ZbToolButton is served here too. Null lets Qt go on looking. The name is compared as text
    // and must follow a renaming of the class.
    if (className != QLatin1String("ZbToolButton") || !object)
        return nullptr;
    auto* button = qobject_cast<ZbToolButton*>(object);
    return button ? new ZbToolButtonAccessible(button) : nullptr;
}

} // namespace

// ---- ZbPushButton

ZbPushButton::ZbPushButton(QWidget* parent, int width, int height, const QIcon& icon, bool menuEnabled,
                           bool emitTriggered, const QString& text)
    : QPushButton(icon, text, parent)
    , m_width(width)
    , m_height(height)
    , m_menuEnabled(menuEnabled)
    , m_emitTriggered(emitTriggered)
{
    setStyleSheet(styleSheet()
                  + QStringLiteral("text-align: left; padding-left: 12px; margin: 0px; padding-top: 0px; "
                                   "padding-bottom: 0px;"));
    setBaseSize(width, height);
    setFixedSize(width, height);
    // Without tracking, Qt sends move events only while a mouse button is down, and the arrow
    // would not light up under the pointer.
    setMouseTracking(true);
    SetHoldTimer(new ZbHoldTimer);
}

void ZbPushButton::SetHoldTimer(ZbHoldTimer* timer)
{
    // The old timer takes its connection with it, so only the new one can ask for the menu. The
    // new timer must not be null, nor be the one already installed, which is deleted here.
    delete m_holdTimer;
    m_holdTimer = timer;
    m_holdTimer->setParent(this);
    connect(m_holdTimer, &ZbHoldTimer::Expired, this, &ZbPushButton::SlotClickTimeout);
}

void ZbPushButton::SetMenuEnabled(bool enabled)
{
    m_menuEnabled = enabled;
    update();
}

bool ZbPushButton::InMenuArea(const QPoint& p) const
{
    if (!m_menuEnabled || !isEnabled())
        return false;
    // The area is a strip along the right edge over the full height, since p.y() is not looked at:
    // on a button 200 wide, x from 180 to 200.
    return p.x() >= width() - 20 && p.x() <= width();
}

void ZbPushButton::SlotClickTimeout()
{
    // Uses the point stored at the press. m_menuEnabled is not consulted, so a hold asks for the
    // menu on a button without the arrow too.
    Q_EMIT SignalMenuSelected(this, m_menuPoint);
}

void ZbPushButton::mousePressEvent(QMouseEvent* event)
{
    // Taken for every mouse button. Qt's handler is skipped, so the button does not go down and no
    // hold starts.
    if (InMenuArea(event->position().toPoint())) {
        Q_EMIT SignalMenuSelected(this, event->globalPosition().toPoint());
        event->ignore();
        return;
    }
    // A press while a hold is already counting keeps the first deadline and point. The point lies
    // just inside the lower left corner, (2, 28) for a height of 30, and is stored because Expired
    // carries no position.
    if (event->button() == Qt::LeftButton && !m_holdTimer->IsActive()) {
        m_menuPoint = mapToGlobal(QPoint(2, height() - 2));
        m_holdTimer->Start(kHoldMs);
    }
    QPushButton::mousePressEvent(event);
}

void ZbPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool alt = IsAlternative(event);
    // Stopped before the area test, so a press that slides into the menu strip before coming up
    // ends the hold as well.
    m_holdTimer->Stop();
    if (InMenuArea(event->position().toPoint())) {
        event->ignore();
        return;
    }
    // Qt's handler comes first, so its clicked() is emitted before SignalTriggered.
    QPushButton::mouseReleaseEvent(event);
    if (m_emitTriggered)
        Q_EMIT SignalTriggered(alt);
}

void ZbPushButton::mouseMoveEvent(QMouseEvent* event)
{
    const bool hover = InMenuArea(event->position().toPoint());
    QPushButton::mouseMoveEvent(event);
    // Repaints only when the pointer enters or leaves the area, not on each move.
    if (hover != m_menuHover) {
        m_menuHover = hover;
        update();
    }
}

void ZbPushButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
}

void ZbPushButton::leaveEvent(QEvent* event)
{
    // No move event need follow once the pointer is outside, so the highlight is cleared here.
    if (m_menuHover) {
        m_menuHover = false;
        update();
    }
    QPushButton::leaveEvent(event);
}

void ZbPushButton::keyPressEvent(QKeyEvent* event)
{
    if (IsMenuKey(event) && m_menuEnabled && isEnabled()) {
        event->accept();
        Q_EMIT SignalMenuSelected(this, BelowButton(this));
        return;
    }
    if (!PressFromKey(this, event, m_keyDown))
        QPushButton::keyPressEvent(event);
}

void ZbPushButton::keyReleaseEvent(QKeyEvent* event)
{
    if (!IsClickKey(event)) {
        QPushButton::keyReleaseEvent(event);
        return;
    }
    if (!ReleaseFromKey(this, event, m_keyDown))
        return;
    // click() emits Qt's clicked() ahead of SignalTriggered, the same order as for the mouse.
    // Shift counts as it stands at the release, not at the press.
    click();
    if (m_emitTriggered)
        Q_EMIT SignalTriggered(event->modifiers().testFlag(Qt::ShiftModifier));
}

void ZbPushButton::focusOutEvent(QFocusEvent* event)
{
    // A key that pressed the button and lost the focus before its release clicks nothing.
    if (m_keyDown) {
        // With m_keyDown back at 0, the late release matches no key in ReleaseFromKey.
        m_keyDown = 0;
        setDown(false);
    }
    QPushButton::focusOutEvent(event);
}

bool ZbPushButton::hitButton(const QPoint& p) const
{
    // Leaves a rim that does not click: on a 100 by 30 button only x from 5 to 95 and y from 7 to
    // 30 go on to Qt's own test.
    if (p.y() <= 6 || p.y() > height() || p.x() <= 4 || p.x() >= width() - 4)
        return false;
    return QPushButton::hitButton(p);
}

void ZbPushButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!m_menuEnabled)
        return;
    QPainter painter(this);
    const int s = m_arrowSize;
    // Points down. With s = 8 the depth is 8 * 707 / 1000 = 5 in whole numbers, giving the corners
    // (0, 0), (8, 0) and (4, 5).
    QPolygon triangle({QPoint(0, 0), QPoint(s, 0), QPoint(s / 2, s * 707 / 1000)});
    triangle.translate(width() - 19, height() - 19);
    painter.setPen(QColor(77, 77, 77));
    // Enabled is tested here as well, because m_menuHover can still be set from before the button
    // was disabled.
    painter.setBrush(!isEnabled() || !m_menuHover ? QColor(194, 190, 190) : QColor(255, 18, 18));
    painter.drawPolygon(triangle, Qt::OddEvenFill);
}

// ---- ZbToolButton

ZbToolButton::ZbToolButton(QWidget* parent, const QSize& iconSize, const QIcon& icon, bool menuEnabled)
    : QToolButton(parent)
    , m_iconWidth(iconSize.width())
    , m_iconHeight(iconSize.height())
    , m_menuEnabled(menuEnabled)
    , m_icon(icon)
{
    // Both states are rendered once and kept, so painting only picks one of them.
    m_activePixmap = m_icon.pixmap(iconSize, QIcon::Active, QIcon::Off);
    m_disabledPixmap = m_icon.pixmap(iconSize, QIcon::Disabled, QIcon::Off);
    // Leaves 6 pixels over in each direction: a 16 by 16 icon makes a 22 by 22 button.
    setBaseSize(m_iconWidth + 6, m_iconHeight + 6);
    setFixedSize(m_iconWidth + 6, m_iconHeight + 6);
    setMouseTracking(true);
    SetHoldTimer(new ZbHoldTimer);
    // A static local runs its initialiser once, so the first tool button installs the factory for
    // all later ones.
    static const bool readable = [] {
        QAccessible::installFactory(ToolButtonFactory);
        return true;
    }();
    Q_UNUSED(readable);
}

void ZbToolButton::SetHoldTimer(ZbHoldTimer* timer)
{
    // Same rule as for the push button: the new timer must be non-null and not the current one.
    delete m_holdTimer;
    m_holdTimer = timer;
    m_holdTimer->setParent(this);
    connect(m_holdTimer, &ZbHoldTimer::Expired, this, &ZbToolButton::SlotClickTimeout);
}

void ZbToolButton::SetMenuEnabled(bool enabled)
{
    m_menuEnabled = enabled;
    update();
}

void ZbToolButton::SetMenuAlert(bool alert)
{
    m_menuAlert = alert;
    update();
}

void ZbToolButton::SetButtonIcon(const QIcon& icon)
{
    m_icon = icon;
    const QSize size(m_iconWidth, m_iconHeight);
    // Both kept pixmaps must be renewed with the icon, or painting would go on showing the old
    // one. The size stays that of the constructor, so the button keeps its fixed size.
    m_activePixmap = m_icon.pixmap(size, QIcon::Active, QIcon::Off);
    m_disabledPixmap = m_icon.pixmap(size, QIcon::Disabled, QIcon::Off);
    update();
}

bool ZbToolButton::InMenuArea(const QPoint& p) const
{
    // A button whose only listener wants the menu is a menu button all over.
    if (receivers(SIGNAL(SignalTriggered(bool))) == 0 && receivers(SIGNAL(SignalMenuSelected(QToolButton*, QPoint))) > 0)
        return true;
    if (!m_menuEnabled)
        return false;
    // Otherwise only the lower right corner counts: on a 22 by 22 button, x and y both from 12 to
    // 22.
    return p.x() >= width() - m_menuAreaSize && p.x() <= width() && p.y() >= height() - m_menuAreaSize
           && p.y() <= height();
}

bool ZbToolButton::HasMenu() const
{
    // The listener test of InMenuArea without a point, for keys and screen readers. SIGNAL()
    // signatures are matched as text at run time, so they must follow any change to the signals;
    // an unknown one counts no receivers.
    return m_menuEnabled
        || (receivers(SIGNAL(SignalTriggered(bool))) == 0
            && receivers(SIGNAL(SignalMenuSelected(QToolButton*, QPoint))) > 0);
}

void ZbToolButton::SlotClickTimeout()
{
    // Tested here because mousePressEvent starts the hold whether or not the menu is enabled, and
    // it may be disabled while the hold runs.
    if (m_menuEnabled)
        Q_EMIT SignalMenuSelected(this, m_menuPoint);
}

void ZbToolButton::mousePressEvent(QMouseEvent* event)
{
    // On a button with only a menu listener this holds for the whole face, so its presses start no
    // hold.
    if (InMenuArea(event->position().toPoint())) {
        Q_EMIT SignalMenuSelected(this, event->globalPosition().toPoint());
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton && !m_holdTimer->IsActive()) {
        m_menuPoint = mapToGlobal(QPoint(2, height() - 2));
        m_holdTimer->Start(kHoldMs);
    }
    QToolButton::mousePressEvent(event);
}

void ZbToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool alt = IsAlternative(event);
    // A Shift-click leaves the hold running, so the menu still follows the press.
    if (!alt)
        m_holdTimer->Stop();
    const QPoint p = event->position().toPoint();
    if (InMenuArea(p)) {
        event->ignore();
        return;
    }
    QToolButton::mouseReleaseEvent(event);
    // A release outside the button is no click, so a press can be abandoned by dragging away.
    if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height())
        Q_EMIT SignalTriggered(alt);
}

void ZbToolButton::mouseMoveEvent(QMouseEvent* event)
{
    const bool hover = InMenuArea(event->position().toPoint());
    QToolButton::mouseMoveEvent(event);
    if (hover != m_menuHover) {
        m_menuHover = hover;
        update();
    }
}

void ZbToolButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
}

void ZbToolButton::leaveEvent(QEvent* event)
{
    if (m_menuHover) {
        m_menuHover = false;
        update();
    }
    QToolButton::leaveEvent(event);
}

void ZbToolButton::keyPressEvent(QKeyEvent* event)
{
    if (IsMenuKey(event) && HasMenu() && isEnabled()) {
        event->accept();
        AskForMenu();
        return;
    }
    if (!PressFromKey(this, event, m_keyDown))
        QToolButton::keyPressEvent(event);
}

void ZbToolButton::keyReleaseEvent(QKeyEvent* event)
{
    if (!IsClickKey(event)) {
        QToolButton::keyReleaseEvent(event);
        return;
    }
    if (!ReleaseFromKey(this, event, m_keyDown))
        return;
    Click(event->modifiers().testFlag(Qt::ShiftModifier));
}

void ZbToolButton::Click(bool alternative)
{
    // Needed for direct callers; the key path has already checked this in ReleaseFromKey.
    if (!isEnabled())
        return;
    // A button whose only listener wants the menu opens it, as a click on it does.
    if (receivers(SIGNAL(SignalTriggered(bool))) == 0 && HasMenu()) {
        AskForMenu();
        return;
    }
    Q_EMIT SignalTriggered(alternative);
}

void ZbToolButton::AskForMenu()
{
    if (isEnabled() && HasMenu())
        Q_EMIT SignalMenuSelected(this, BelowButton(this));
}

void ZbToolButton::focusOutEvent(QFocusEvent* event)
{
    if (m_keyDown) {
        // As in the push button, the release that comes after the focus is lost then clicks
        // nothing.
        m_keyDown = 0;
        setDown(false);
    }
    QToolButton::focusOutEvent(event);
}

void ZbToolButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    // Centred, then one pixel up and left: a 16 pixel icon on a 22 pixel button starts at (22 -
    // 16) / 2 - 1 = 2.
    const QRect iconRect((width() - m_iconWidth) / 2 - 1, (height() - m_iconHeight) / 2 - 1, m_iconWidth, m_iconHeight);
    painter.drawPixmap(iconRect, isEnabled() ? m_activePixmap : m_disabledPixmap);
    if (!m_menuEnabled)
        return;
    const int s = m_arrowSize;
    // A right-angled triangle filling the lower right: with s = 7 its corners are (0, 7), (7, 7)
    // and (7, 0).
    QPolygon triangle({QPoint(0, s), QPoint(s, s), QPoint(s, 0)});
    triangle.translate(width() - 9, height() - 10);
    QColor brush;
    QColor pen(51, 51, 51);
    // An alert shows in red shades whether or not the button is enabled, but the outline turns red
    // only while it is enabled.
    if (!m_menuAlert) {
        brush = isEnabled() && m_menuHover ? QColor(51, 51, 51) : QColor(204, 204, 204);
    } else if (!isEnabled()) {
        brush = QColor(255, 204, 204);
    } else {
        brush = m_menuHover ? QColor(255, 0, 0) : QColor(255, 153, 153);
        pen = QColor(255, 0, 0);
    }
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.drawPolygon(triangle, Qt::OddEvenFill);
    // Frames the arrow with a 10 by 10 square, from (10, 9) to (20, 19) on a 22 by 22 button.
    if (m_menuHover) {
        QPolygon square({QPoint(0, 10), QPoint(10, 10), QPoint(10, 0), QPoint(0, 0)});
        square.translate(width() - 12, height() - 13);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QColor(153, 153, 153));
        painter.drawPolygon(square);
    }
}
