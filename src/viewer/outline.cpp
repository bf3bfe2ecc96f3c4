#include "viewer/outline.h"

#include "capture/ownwindows.h"
#include "foundation/log.h"
#include "platform/displayserver.h"
#include "platform/screengeometry.h"
#include "platform/x11extensions.h"
#include "platform/x11layoutwatcher.h"
#include "platform/x11windowhints.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>

namespace ZB {

namespace {

constexpr int kRingWidth = 2; // logical pixels

class OutlineWindow : public QWidget
{
public:
    OutlineWindow()
        // Past the window manager (override-redirect): a compositor reads the hints against its
        // shadow from the root's child, which a frame would be otherwise; nor does any window
        // manager stack other windows over it.
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                               | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QCoreApplication::translate("ZB::Overlay", "Sharing outline"));
        setAccessibleName(windowTitle());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // All of the window red (the mask, if any, leaves the ring of it), to its last device
        // pixel on the right and at the bottom also where a logical pixel is several wide.
        QPainter painter(this);
        painter.fillRect(rect(), Qt::red);
    }
};

} // namespace

Overlay::Form Overlay::FormFor(bool waylandSession, bool x11, bool shapeExtension)
{
    if (waylandSession)
        return Form::None;
    if (x11 && !shapeExtension)
        return Form::Edges;
    return Form::Ring;
}

Overlay::Overlay(QObject *parent)
    : Overlay(FormFor(platform::IsWaylandSession(), QGuiApplication::platformName() == QLatin1String("xcb"),
                      platform::X11HasShapeExtension()),
              parent)
{
}

Overlay::Overlay(Form form, QObject *parent)
    : QObject(parent), m_form(form)
{
    const int count = form == Form::Ring ? 1 : form == Form::Edges ? 4 : 0;
    for (int i = 0; i < count; ++i)
        m_windows.emplace_back(new OutlineWindow());
    if (form == Form::None)
        LogMessage(QStringLiteral("Presentation: no outline window on a Wayland session; the desktop's own sharing "
                                  "indicator stands for it"),
                   LogMinimum);
    else if (form == Form::Edges)
        LogMessage(QStringLiteral("Presentation: the X server has no SHAPE extension; the outline is four edge windows"),
                   LogMinimum);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()); app && count > 0) {
        connect(app, &QGuiApplication::primaryScreenChanged, this, &Overlay::Refit);
        connect(app, &QGuiApplication::screenRemoved, this, &Overlay::Refit);
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            WatchScreen(screen);
            Refit();
        });
        for (QScreen *screen : QGuiApplication::screens())
            WatchScreen(screen);
    }
}

Overlay::~Overlay()
{
    if (m_wanted)
        SetOutlineWindows({});
    for (QPointer<QWidget> &window : m_windows)
        delete window.data();
}

void Overlay::WatchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Overlay::Refit);
}

void Overlay::Refit()
{
    // Qt reports one change of the layout as several signals (a screen removed, the primary
    // changed, geometries changed): fitted once, when they are all in.
    if (!m_wanted || m_refitQueued)
        return;
    m_refitQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refitQueued = false;
        if (!m_wanted)
            return;
        UpdateOutline();
        const QRect device = platform::PrimaryMonitor().device;
        LogMessage(QStringLiteral("Presentation: the outline follows the monitors, now round %1x%2+%3+%4")
                       .arg(device.width())
                       .arg(device.height())
                       .arg(device.x())
                       .arg(device.y()),
                   LogMinimum);
    });
}

std::vector<QRect> Overlay::WindowRects(Form form, const QRect &monitor)
{
    switch (form) {
    case Form::None:
        return {};
    case Form::Ring:
        return {monitor};
    case Form::Edges: {
        const int w = kRingWidth;
        const int inner = qMax(0, monitor.height() - 2 * w);
        return {QRect(monitor.left(), monitor.top(), monitor.width(), w),
                QRect(monitor.left(), monitor.bottom() - w + 1, monitor.width(), w),
                QRect(monitor.left(), monitor.top() + w, w, inner),
                QRect(monitor.right() - w + 1, monitor.top() + w, w, inner)};
    }
    }
    return {};
}

HRESULT Overlay::UpdateOutline()
{
    if (m_windows.empty())
        return S_OK;
    // Round what the screen grab takes: the primary monitor, placed through the Qt screen that
    // shows it (a window's logical geometry is that screen's).
    const platform::SharedMonitor monitor = platform::PrimaryMonitor();
    const std::vector<QRect> rects = WindowRects(m_form, platform::CoveringRect(monitor));
    for (size_t i = 0; i < m_windows.size() && i < rects.size(); ++i) {
        QWidget *window = m_windows[i];
        if (!window)
            continue;
        if (monitor.screen)
            window->setScreen(monitor.screen);
        window->setGeometry(rects[i]);
        if (m_form == Form::Ring) {
            const QRect outer(QPoint(0, 0), rects[i].size());
            window->setMask(QRegion(outer).subtracted(QRegion(outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth))));
        }
    }
    return S_OK;
}

void Overlay::Show()
{
    m_wanted = true;
    if (!m_windows.empty() && !m_layout) {
        m_layout = std::make_unique<platform::X11LayoutWatcher>();
        connect(m_layout.get(), &platform::X11LayoutWatcher::SignalLayoutChanged, this, &Overlay::Refit);
    }
    UpdateOutline();
    // Listed before they are mapped, so that no grab holds them: their place is painted with what
    // surrounds it, HideMe on or off.
    std::vector<unsigned long> ids;
    for (QPointer<QWidget> &window : m_windows) {
        if (window)
            ids.push_back(window->winId());
    }
    SetOutlineWindows(ids);
    for (QPointer<QWidget> &window : m_windows) {
        if (!window)
            continue;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            platform::SetNoCompositorEffects(window->winId());
        window->show();
        window->raise();
    }
}

void Overlay::Hide()
{
    m_wanted = false;
    m_layout.reset();
    for (QPointer<QWidget> &window : m_windows) {
        if (window)
            window->hide();
    }
    SetOutlineWindows({});
}

bool Overlay::IsShown() const
{
    for (const QPointer<QWidget> &window : m_windows) {
        if (window && window->isVisible())
            return true;
    }
    return false;
}

QList<QWidget *> Overlay::Windows() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &window : m_windows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

} // namespace ZB
