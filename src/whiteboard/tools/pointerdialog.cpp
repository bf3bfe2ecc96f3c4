/*
 * Shows the pointer controls and passes each choice to the owner, keeping the lock, pointer mode
 * and name display in members beside the widgets. The owner may be null; the panel then still
 * works but reports nowhere. Defaults are stored only on request and are applied at most once,
 * through the same slots a click uses, so the owner hears of them too. The panel has one fixed
 * size for presenters and one for viewers, starts beside the owner's window and keeps clear of the
 * top of the screen. Closing it normally only hides it and ends pointer mode.
 */
#include "whiteboard/tools/pointerdialog.h"

#include "foundation/settings.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ZB {

namespace {

// These keys are shared by slotWriteDefaultSettings and readDefaultSettings; changing one makes
// values already stored under it unreachable.
const QString kAllowGuests = QStringLiteral("wb_AllowGuestPointers");
const QString kShowNames = QStringLiteral("wb_ShowPointerNames");
const QString kLocked = QStringLiteral("wb_LockedPointers");
const QString kClickToMove = QStringLiteral("wb_PointersClickToMove");
const QString kVisibleToOthers = QStringLiteral("wb_PointersVisibleToOthers");
const QString kPosition = QStringLiteral("wb_PointerDialogPos");

// Sizes of the presenter's and the viewer's panel.
const QSize kPresenterSize(353, 276);
const QSize kViewerSize(253, 76);
// Topmost y the panel may take (below a desktop's top bar).
constexpr int kMinTop = 22;
// The panel's place beside the window.
constexpr int kLeftOfWindow = 20;

// The width limit is the presenter panel's 353 less the layout's two margins of 6, which makes
// 341.
QFrame *frame(QWidget *parent, int height)
{
    auto *f = new QFrame(parent);
    f->setMaximumSize(341, height);
    return f;
}

} // namespace

// Initial values are set before the signals are connected, so building the panel reports no choice
// to the owner; it only asks for the window's position.
PointerDialog::PointerDialog(QWidget *parent, IPointerPanelOwner *owner, bool presenterControls)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_owner(owner)
{
    setWindowTitle(tr("Pointers"));
    setWindowIcon(QIcon(QStringLiteral(":/wb/Resources/zorbeth-new-logo.png")));
    resize(kPresenterSize);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(6, 6, 6, 6);

    QFrame *mine = frame(this, 71);
    auto *mineLayout = new QVBoxLayout(mine);
    auto *myPointer = new QCheckBox(tr("My Pointer"), mine);
    myPointer->setChecked(true);
    // Shown checked and disabled, as a fixed statement rather than a choice; no slot is connected
    // to it.
    myPointer->setEnabled(false);
    m_clickToPoint = new QRadioButton(tr("Click to Point"), mine);
    m_clickToPoint->setChecked(true);
    m_followsMouse = new QRadioButton(tr("Follows Mouse"), mine);
    m_pointerGroup = new QButtonGroup(this);
    m_pointerGroup->addButton(m_clickToPoint);
    m_pointerGroup->addButton(m_followsMouse);
    mineLayout->addWidget(myPointer);
    mineLayout->addWidget(m_clickToPoint);
    mineLayout->addWidget(m_followsMouse);
    layout->addWidget(mine);

    m_guestFrame = frame(this, 111);
    auto *guestLayout = new QVBoxLayout(m_guestFrame);
    m_guestPointers = new QCheckBox(tr("Guest Pointers"), m_guestFrame);
    m_visibleToMe = new QCheckBox(tr("Visible to me"), m_guestFrame);
    m_visibleToMe->setChecked(true);
    m_visibleToMe->setEnabled(false);
    m_visibleToOthers = new QCheckBox(tr("Visible to others"), m_guestFrame);
    m_hideNames = new QRadioButton(tr("Do not display names with Pointer"), m_guestFrame);
    m_hideNames->setChecked(true);
    m_showNames = new QRadioButton(tr("Display names with Pointer"), m_guestFrame);
    m_namesGroup = new QButtonGroup(this);
    m_namesGroup->addButton(m_hideNames);
    m_namesGroup->addButton(m_showNames);
    guestLayout->addWidget(m_guestPointers);
    for (QWidget *w : std::initializer_list<QWidget *>{m_visibleToMe, m_visibleToOthers})
        guestLayout->addWidget(w), w->setContentsMargins(20, 0, 0, 0);
    for (QWidget *w : std::initializer_list<QWidget *>{m_hideNames, m_showNames})
        guestLayout->addWidget(w), w->setContentsMargins(40, 0, 0, 0);
    layout->addWidget(m_guestFrame);

    m_buttonFrame = frame(this, 41);
    auto *buttonLayout = new QHBoxLayout(m_buttonFrame);
    m_lock = new QPushButton(tr("Lock Pointers"), m_buttonFrame);
    m_lock->setIconSize(QSize(18, 18));
    m_clear = new QPushButton(tr("Clear Pointers"), m_buttonFrame);
    buttonLayout->addWidget(m_lock);
    buttonLayout->addWidget(m_clear);
    layout->addWidget(m_buttonFrame);

    m_defaultFrame = frame(this, 41);
    auto *defaultLayout = new QHBoxLayout(m_defaultFrame);
    m_setDefault = new QPushButton(tr("Set as Default"), m_defaultFrame);
    m_restoreDefaults = new QPushButton(tr("Restore Defaults"), m_defaultFrame);
    defaultLayout->addWidget(m_setDefault);
    defaultLayout->addWidget(m_restoreDefaults);
    layout->addWidget(m_defaultFrame);
    showLockIcon();

    // Needs all three optional frames to exist, because it shows or hides them.
    showPresenterControls(presenterControls);

    connect(m_lock, &QPushButton::clicked, this, &PointerDialog::slotLockPointersTriggered);
    // buttonClicked answers to clicks, not to setChecked, while the check boxes' toggled answers
    // to both. Code that checks a radio button itself has to call the slot if the owner is to
    // know.
    connect(m_pointerGroup, &QButtonGroup::buttonClicked, this, &PointerDialog::slotPointerStateChanged);
    connect(m_guestPointers, &QCheckBox::toggled, this, &PointerDialog::slotGuestPointersToggled);
    connect(m_namesGroup, &QButtonGroup::buttonClicked, this, &PointerDialog::slotGuestPointerNamesShown);
    connect(m_visibleToOthers, &QCheckBox::toggled, this, &PointerDialog::slotPointersVisibleToOthers);
    connect(m_clear, &QPushButton::clicked, this, &PointerDialog::slotClearPointers);
    connect(m_setDefault, &QPushButton::clicked, this, &PointerDialog::slotWriteDefaultSettings);
    connect(m_restoreDefaults, &QPushButton::clicked, this, &PointerDialog::slotResetToDefaultSettings);
}

PointerDialog::~PointerDialog() = default;

void PointerDialog::showLockIcon()
{
    ToolIcons::set(m_lock, m_locked ? QStringLiteral("closelock.png") : QStringLiteral("openlock.png"));
}

// Flips the state rather than taking one, so callers must know which state the panel is in.
void PointerDialog::slotLockPointersTriggered()
{
    m_locked = !m_locked;
    showLockIcon();
    if (m_owner)
        m_owner->sendPointersLocked(m_locked);
}

// The mode is 1 for click to point and 0 for following the mouse; setPointerState uses the same
// numbers.
void PointerDialog::slotPointerStateChanged(QAbstractButton *button)
{
    if (button == m_clickToPoint)
        m_pointerState = 1;
    else if (button == m_followsMouse)
        m_pointerState = 0;
    if (m_owner)
        m_owner->setPointerMode(m_pointerState);
}

void PointerDialog::slotGuestPointerNamesShown(QAbstractButton *button)
{
    if (button == m_showNames)
        m_namesShown = true;
    else if (button == m_hideNames)
        m_namesShown = false;
    if (m_owner) {
        m_owner->sendPointerNamesShown(m_namesShown);
        // Asked for after the new setting has been sent, so that the repaint comes with it in
        // place.
        m_owner->repaintCurrentSlide();
    }
}

void PointerDialog::slotGuestPointersToggled(bool b)
{
    if (m_owner)
        m_owner->setGuestPointersAllowed(b);
}

void PointerDialog::slotPointersVisibleToOthers(bool b)
{
    m_pointersVisibleToOthers = b;
    // Switching on sends all the pointers at once; switching off sends nothing and only changes
    // the remembered flag.
    if (b && m_owner)
        m_owner->sendAllPointers();
}

void PointerDialog::slotClearPointers()
{
    if (!m_owner)
        return;
    m_owner->clearPointers(true);
    m_owner->sendClearPointers(true);
}

// The one place in the panel that stores settings: without this button, changes last no longer
// than the panel.
void PointerDialog::slotWriteDefaultSettings()
{
    SettingsSetValue(kAllowGuests, m_guestPointers->isChecked());
    SettingsSetValue(kShowNames, m_namesShown);
    SettingsSetValue(kLocked, m_locked);
    SettingsSetValue(kClickToMove, m_clickToPoint->isChecked());
    SettingsSetValue(kVisibleToOthers, m_visibleToOthers->isChecked());
    // For a window, pos() and move() both count the frame, so the stored point can go back to
    // move() unchanged.
    SettingsSetValue(kPosition, pos());
}

void PointerDialog::slotResetToDefaultSettings()
{
    m_guestPointers->setChecked(false);
    m_visibleToOthers->setChecked(false);
    m_clickToPoint->setChecked(true);
    m_hideNames->setChecked(true);
    // Set directly instead of through the toggling slot, so the result is unlocked whatever the
    // state was; the owner is told in either case.
    m_locked = false;
    showLockIcon();
    if (m_owner)
        m_owner->sendPointersLocked(false);
    fixSize();
    resetPosition();
}

// Applies the stored defaults the first time and does nothing on later calls, so choices made
// since are not overwritten.
void PointerDialog::readDefaultSettings()
{
    if (m_settingsRead)
        return;
    // An invalid QVariant stands for a key that was never stored, and the matching control then
    // keeps its present state.
    auto stored = [](const QString &key) { return SettingsGetValue(key, QVariant(), false); };
    if (const QVariant v = stored(kAllowGuests); v.isValid())
        m_guestPointers->setChecked(v.toBool());
    if (const QVariant v = stored(kShowNames); v.isValid()) {
        QRadioButton *button = v.toBool() ? m_showNames : m_hideNames;
        // Called by hand because checking the button below raises no click signal.
        slotGuestPointerNamesShown(button);
        button->setChecked(true);
    }
    // The slot toggles, so a stored false must not reach it; a stored true turns an unlocked panel
    // into a locked one.
    if (const QVariant v = stored(kLocked); v.isValid() && v.toBool())
        slotLockPointersTriggered();
    if (const QVariant v = stored(kClickToMove); v.isValid()) {
        QRadioButton *button = v.toBool() ? m_clickToPoint : m_followsMouse;
        slotPointerStateChanged(button);
        button->setChecked(true);
    }
    if (const QVariant v = stored(kVisibleToOthers); v.isValid())
        m_visibleToOthers->setChecked(v.toBool());
    // A stored y above the limit is corrected by keepBelowTop: 10 becomes 22.
    if (const QVariant v = stored(kPosition); v.isValid())
        move(v.toPoint());
    // From here on showPresenterControls leaves the panel where it is, even if no position was
    // stored.
    m_settingsRead = true;
}

// Takes over a mode without reporting it back to the owner. A value other than 0 or 1 is
// remembered but leaves the radio buttons as they are.
void PointerDialog::setPointerState(int mode)
{
    if (mode == 0)
        m_followsMouse->setChecked(true);
    else if (mode == 1)
        m_clickToPoint->setChecked(true);
    m_pointerState = mode;
}

// Unlike setPointerState, this runs the slot, so the owner is told and the slide repainted.
void PointerDialog::setPointerNamesShown(bool shown)
{
    QRadioButton *button = shown ? m_showNames : m_hideNames;
    button->setChecked(true);
    slotGuestPointerNamesShown(button);
}

void PointerDialog::fixSize()
{
    setFixedSize(m_presenterControls ? kPresenterSize : kViewerSize);
}

void PointerDialog::showPresenterControls(bool shown)
{
    m_guestFrame->setVisible(shown);
    m_defaultFrame->setVisible(shown);
    m_buttonFrame->setVisible(shown);
    // Must be set before fixSize, which picks the panel's size by it.
    m_presenterControls = shown;
    fixSize();
    if (!m_settingsRead)
        resetPosition();
}

// A window at (100, 50) puts the panel at (80, 50). Without an owner the origin stands in for the
// window.
void PointerDialog::resetPosition()
{
    const QPoint window = m_owner ? m_owner->windowPosition() : QPoint();
    move(window.x() - kLeftOfWindow, window.y());
}

// Its move causes another move event, but y is then 22 and the test fails, so the recursion ends
// there.
void PointerDialog::keepBelowTop()
{
    if (y() < kMinTop)
        move(x(), kMinTop);
}

void PointerDialog::moveEvent(QMoveEvent *event)
{
    keepBelowTop();
    event->accept();
}

void PointerDialog::showEvent(QShowEvent *event)
{
    // Checked again here for a position that was set while the panel was hidden.
    keepBelowTop();
    event->accept();
}

void PointerDialog::closeEvent(QCloseEvent *event)
{
    // Only without an owner, or while the owner itself is closing, does the panel really close.
    if (!m_owner || m_owner->isClosing()) {
        event->accept();
        return;
    }
    hide();
    m_owner->clearPointers(m_owner->isPresenter());
    m_owner->leavePointerMode();
    // Ignoring the event stops QWidget from closing, so the hidden panel keeps its state and can
    // be shown again.
    event->ignore();
}

} // namespace ZB
