#include "capture/ownwindows.h"

#include "capture/captureconfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace ZB {

namespace {

QMutex g_lock; // guards g_windows and g_outline
std::vector<zbuint32> g_windows;
std::vector<unsigned long> g_outline;
QPointer<OwnWindowTracker> g_tracker;

} // namespace

std::vector<zbuint32> OwnWindows()
{
    QMutexLocker locker(&g_lock);
    return g_windows;
}

void SetOwnWindows(std::vector<zbuint32> windows)
{
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    QMutexLocker locker(&g_lock);
    g_windows = std::move(windows);
}

std::vector<unsigned long> OutlineWindows()
{
    QMutexLocker locker(&g_lock);
    return g_outline;
}

void SetOutlineWindows(std::vector<unsigned long> windows)
{
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    QMutexLocker locker(&g_lock);
    g_outline = std::move(windows);
}

void OwnWindowTracker::Install()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || g_tracker || QThread::currentThread() != app->thread())
        return;
    g_tracker = new OwnWindowTracker(app);
    app->installEventFilter(g_tracker);
    Update();
}

void OwnWindowTracker::Uninstall()
{
    delete g_tracker.data();
    SetOwnWindows({});
}

void OwnWindowTracker::Update()
{
    std::vector<zbuint32> ids;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Asking a window without a native one for its id would make one.
        if (window && window->handle())
            ids.push_back(zbuint32(window->winId()));
    }
    SetOwnWindows(std::move(ids));
}

bool OwnWindowTracker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::PlatformSurface:
    case QEvent::Show:
    case QEvent::ParentChange:
        // The native window exists when its surface is made, before it is mapped: the list holds
        // it before the X server can show it. Reparented windows may have become top-level ones.
        if (watched->isWindowType()) {
            Update();
            // Once a window's native one went, it leaves the list after the event.
            if (!m_pending) {
                m_pending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_pending = false;
                        Update();
                    },
                    Qt::QueuedConnection);
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

std::vector<unsigned long> WindowsToHide(CaptureConfig *config, bool *ownHidden)
{
    std::vector<unsigned long> out;
    if (ownHidden)
        *ownHidden = false;
    if (!config)
        return out;
    CaptureConfig::IdSet hidden;
    config->GetHiddenWindows(&hidden);
    if (config->IsHiddenApplication(config->GetOwnApplicationId()) == S_OK) {
        if (ownHidden)
            *ownHidden = true;
        for (zbuint32 id : OwnWindows())
            hidden.insert(id);
    }
    CaptureConfig::IdSet shared;
    config->GetSharedWindows(&shared);
    // The outline stands round the shared picture for the presenter alone: painted green it
    // would show viewers a ring of its own.
    const std::vector<unsigned long> outline = OutlineWindows();
    for (zbuint32 id : hidden) {
        if (id && !shared.count(id) && !std::binary_search(outline.begin(), outline.end(), (unsigned long)id))
            out.push_back(id);
    }
    return out;
}

} // namespace ZB
