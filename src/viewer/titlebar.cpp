/*
 * Builds the bar with its four buttons and turns mouse input, clicks and menu choices into moves,
 * resizes, minimising or closing of the frame. "Maximised" is the bar's own flag, m_maximized, and
 * means that the frame was resized to its maximum size; it is not the window system's state. The
 * restore button, the drag code and the frame's resize signal all read and change this flag, and
 * each change also updates the button's picture. Menu choices end in the same button clicks. The
 * frame may be null, and the handlers then leave it alone.
 */
#include "viewer/titlebar.h"

#include "foundation/accessibility.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>

namespace ZB {

titlebar::titlebar(QWidget *frame, int spareValue, int buttonHeight)
    : QWidget(frame)
    , m_frame(frame)
    , m_savedSize(frame ? frame->size() : QSize())
    , m_spareValue(spareValue)
    , m_buttonHeight(buttonHeight)
    , m_logo(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png"))
{
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Highlight);
    setCursor(Qt::ArrowCursor);
    setFixedHeight(buttonHeight + 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_pixMinimize = style()->standardPixmap(QStyle::SP_TitleBarMinButton);
    m_pixMaximize = style()->standardPixmap(QStyle::SP_TitleBarMaxButton);
    m_pixNormal = style()->standardPixmap(QStyle::SP_TitleBarNormalButton);
    m_pixClose = style()->standardPixmap(QStyle::SP_TitleBarCloseButton);

    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(1);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // The order of the calls below is the order on screen. The menu button takes index 0, which is
    // why GetLayout reports 1 as the place for the owner's widgets.
    auto makeButton = [this](const QIcon &icon) {
        auto *button = new QToolButton(this);
        button->setIcon(icon);
        button->setFixedHeight(m_buttonHeight);
        m_layout->addWidget(button);
        return button;
    };
    m_btnMenu = makeButton(m_logo);
    m_btnMinimize = makeButton(QIcon(m_pixMinimize));
    m_btnRestore = makeButton(QIcon(m_pixMaximize));
    m_btnClose = makeButton(QIcon(m_pixClose));
    // Pictures only, like a window manager's: named for a screen reader by what they do.
    SetToolTipAndName(m_btnMenu, tr("Menu"));
    SetToolTipAndName(m_btnMinimize, tr("Minimize"));
    ShowRestoreButtonFor(false);
    SetToolTipAndName(m_btnClose, tr("Close"));

    connect(m_btnMenu, &QToolButton::clicked, this, &titlebar::SlotBtnMenu);
    connect(m_btnMinimize, &QToolButton::clicked, this, &titlebar::SlotBtnMinimize);
    connect(m_btnRestore, &QToolButton::clicked, this, &titlebar::SlotBtnRestore);
    if (m_frame) {
        connect(m_btnClose, &QToolButton::clicked, m_frame, &QWidget::close);
        // The frame's resize signal is connected by name: the frame declares it, the bar needs
        // only its shape.
        if (m_frame->metaObject()->indexOfSignal("SignalResized(QSize,QSize)") >= 0)
            connect(m_frame, SIGNAL(SignalResized(QSize, QSize)), this, SLOT(SlotParentResized(QSize, QSize)));
    }
}

void titlebar::SetTitle(const QString &text)
{
    m_title = text;
    setWindowTitle(text);
}

void titlebar::SetInfo(const QString &text)
{
    m_info = text;
    setToolTip(text);
}

void titlebar::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    setBackgroundRole(active ? QPalette::Highlight : QPalette::Dark);
}

// The spacer goes just before the minimise button and pushes the last three buttons to the right.
// The index is looked up each time, because the owner may have inserted widgets in front of it.
void titlebar::SetStretch(bool on)
{
    if (on == m_stretchOn)
        return;
    if (on) {
        const int index = m_layout->indexOf(m_btnMinimize);
        if (index < 0)
            return;
        m_stretch = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_layout->insertItem(index, m_stretch);
        m_stretchOn = true;
    } else {
        if (m_stretch) {
            // removeItem only takes the spacer out of the layout and hands it back to the caller,
            // so it has to be deleted here.
            m_layout->removeItem(m_stretch);
            delete m_stretch;
            m_stretch = nullptr;
        }
        m_stretchOn = false;
    }
}

QHBoxLayout *titlebar::GetLayout(int *index)
{
    if (index)
        *index = 1;
    return m_layout;
}

void titlebar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_frame) {
        m_dragging = true;
        // The press is kept relative to the frame's corner, so a move needs only a subtraction.
        // With the frame at (100, 50) and a press at (130, 60), the point is (30, 10); dragging to
        // (200, 90) puts the corner at (170, 80).
        m_pressPoint = m_frame->mapFromGlobal(event->globalPosition().toPoint());
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void titlebar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setCursor(Qt::ArrowCursor);
    }
    QWidget::mouseReleaseEvent(event);
}

void titlebar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_doubleClickRestores)
        SlotBtnRestore();
    QWidget::mouseDoubleClickEvent(event);
}

void titlebar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !m_frame) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    if (m_maximized) {
        // The first move of a maximised frame only leaves the maximised state.
        m_pressPoint = m_frame->mapFromGlobal(global);
        m_maximized = false;
        m_frame->setWindowState(m_frame->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        m_frame->setGeometry(m_frame->geometry());
        ShowRestoreButtonFor(false);
        return;
    }
    // The drag branch ends without calling QWidget::mouseMoveEvent. That would ignore the event
    // and pass it on to the frame, whose own handler resizes by the edges.
    QPoint corner = global - m_pressPoint;
    // A null rectangle has right = left - 1 and fails this test, so the frame then moves without
    // limits.
    if (m_bounds.left() <= m_bounds.right() && m_bounds.top() <= m_bounds.bottom()) {
        // 20 pixels of the frame always stay reachable inside the bounds.
        if (corner.x() <= m_bounds.left())
            corner.setX(m_bounds.left());
        else if (corner.x() > m_bounds.right() - 20)
            corner.setX(m_bounds.right() - 20);
        if (corner.y() <= m_bounds.top())
            corner.setY(m_bounds.top());
        else if (corner.y() > m_bounds.bottom() - 20)
            corner.setY(m_bounds.bottom() - 20);
    }
    m_frame->move(corner);
}

void titlebar::leaveEvent(QEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        setCursor(Qt::ArrowCursor);
    }
    QWidget::leaveEvent(event);
}

void titlebar::ShowRestoreButtonFor(bool maximized)
{
    m_btnRestore->setIcon(QIcon(maximized ? m_pixNormal : m_pixMaximize));
    SetToolTipAndName(m_btnRestore, maximized ? tr("Restore") : tr("Maximize"));
}

// The flag is set before each resize, because the frame's resize signal may reach
// SlotParentResized during the call. On restoring, that slot then finds the flag already cleared
// and does nothing.
void titlebar::SlotBtnRestore()
{
    if (!m_frame)
        return;
    if (!m_maximized) {
        m_savedSize = m_frame->size();
        m_maximized = true;
        m_frame->resize(m_frame->maximumSize());
        ShowRestoreButtonFor(true);
    } else {
        m_maximized = false;
        m_frame->resize(m_savedSize);
        ShowRestoreButtonFor(false);
    }
}

// Any resize that leaves one side below the maximum ends the maximised state: with a maximum of
// 1024x768, a new size of 1024x700 does. The size saved for restoring is not touched.
void titlebar::SlotParentResized(QSize sizeOld, QSize sizeNew)
{
    if (!m_maximized || !m_frame)
        return;
    const QSize maximum = m_frame->maximumSize();
    if (sizeNew.width() < maximum.width() || sizeNew.height() < maximum.height()) {
        m_maximized = false;
        ShowRestoreButtonFor(false);
    }
}

void titlebar::SlotBtnMinimize()
{
    if (m_frame)
        m_frame->showMinimized();
}

// Without a listener for SignalAddMenuAction, title and info fill the top of the menu; with one,
// the listener fills it instead. The three fixed entries carry an untranslated tag as data, so
// that ExecuteMenuChoice does not depend on the translated text.
QMenu *titlebar::BuildMenu()
{
    auto *menu = new QMenu(this);
    if (!isSignalConnected(QMetaMethod::fromSignal(&titlebar::SignalAddMenuAction))) {
        bool added = false;
        if (!m_title.isEmpty()) {
            menu->addAction(m_title);
            added = true;
        }
        if (!m_info.isEmpty()) {
            menu->addAction(m_info);
            added = true;
        }
        if (added)
            menu->addSeparator();
    } else {
        Q_EMIT SignalAddMenuAction(menu);
    }
    menu->addAction(tr("Minimize"))->setData(QStringLiteral("minimize"));
    menu->addAction(m_maximized ? tr("Restore") : tr("Maximize"))->setData(QStringLiteral("restore"));
    menu->addAction(tr("Close"))->setData(QStringLiteral("close"));
    return menu;
}

// A null choice means the menu was dismissed. An entry without one of the three tags goes to the
// owner by signal, so the owner must not use those tags for its own entries.
void titlebar::ExecuteMenuChoice(QMenu *menu, QAction *chosen)
{
    if (!chosen)
        return;
    const QString tag = chosen->data().toString();
    if (tag == QLatin1String("minimize"))
        m_btnMinimize->click();
    else if (tag == QLatin1String("restore"))
        m_btnRestore->click();
    else if (tag == QLatin1String("close"))
        m_btnClose->click();
    else if (isSignalConnected(QMetaMethod::fromSignal(&titlebar::SignalExecuteMenuAction)))
        Q_EMIT SignalExecuteMenuAction(chosen);
}

void titlebar::SlotBtnMenu()
{
    QMenu *menu = BuildMenu();
    // Opens just below the button and waits in its own event loop. The chosen action may belong to
    // the menu, so the menu is deleted only after the choice is carried out.
    QAction *chosen = menu->exec(m_btnMenu->mapToGlobal(QPoint(0, m_buttonHeight)));
    ExecuteMenuChoice(menu, chosen);
    menu->deleteLater();
}

} // namespace ZB
