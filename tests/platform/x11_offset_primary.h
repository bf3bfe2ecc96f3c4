#pragma once

// A private Xvfb whose primary output does not start at the root window's origin: a wide root
// with its one output moved right and down, as when a second monitor sits left of and above the
// primary one. The layout is made through RandR outputs and CRTCs, or as a desktop makes it of
// one wide screen, through RandR 1.5 monitors (`xrandr --setmonitor`). Include this header after
// every Qt and gtest header: Xlib defines macros (None, Bool, Status) that clash with them.

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTest>

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace telarix::x11test {

class OffsetPrimaryDisplay
{
public:
    // A root of rootSize whose primary output covers primary (which must lie inside the root).
    OffsetPrimaryDisplay(const QSize &rootSize, const QRect &primary)
    {
        const QString screen = QStringLiteral("%1x%2x24").arg(rootSize.width()).arg(rootSize.height());
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("+extension"), QStringLiteral("XTEST"),
                                                // The layout must outlive the connection that made
                                                // it: no reset when the last client leaves.
                                                QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(30000)) {
            m_error = QStringLiteral("Xvfb did not start");
            return;
        }
        // Xvfb writes its display number once it accepts connections.
        (void)QTest::qWaitFor([&] { return m_server.canReadLine() || m_server.state() != QProcess::Running; },
                              60000);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty()) {
            m_error = QStringLiteral("Xvfb gave no display number");
            return;
        }
        m_serverName = QStringLiteral(":") + QString::fromLatin1(number);
        if (Move(primary))
            m_name = m_serverName;
    }
    ~OffsetPrimaryDisplay()
    {
        // Ended as a server expects, so that it removes its lock file and socket: a lock left
        // behind by a killed server is one that servers starting later may race to take over.
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }
    OffsetPrimaryDisplay(const OffsetPrimaryDisplay &) = delete;
    OffsetPrimaryDisplay &operator=(const OffsetPrimaryDisplay &) = delete;

    // ":N" once the layout is in place, else empty with the reason in error().
    QString name() const { return m_name; }
    QString error() const { return m_error; }

    // Gives the output the geometry primary (inside the root); false with the reason in error().
    bool Move(const QRect &primary)
    {
        const QString name = m_serverName;
        Display *display = XOpenDisplay(name.toLocal8Bit().constData());
        if (!display) {
            m_error = QStringLiteral("cannot open %1").arg(name);
            return false;
        }
        const Window root = DefaultRootWindow(display);
        XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
        bool ok = resources && resources->noutput > 0;
        if (ok) {
            RROutput output = resources->outputs[0];
            XRROutputInfo *info = XRRGetOutputInfo(display, resources, output);
            ok = info && info->crtc != 0;
            if (ok) {
                // A new mode of the primary output's size (a name the server knows already would be
                // refused); the refresh figures only have to be sane.
                QByteArray modeName = QStringLiteral("primary-%1-%2x%3")
                                          .arg(++m_modes)
                                          .arg(primary.width())
                                          .arg(primary.height())
                                          .toLatin1();
                XRRModeInfo *mode = XRRAllocModeInfo(modeName.data(), int(modeName.size()));
                mode->width = unsigned(primary.width());
                mode->height = unsigned(primary.height());
                mode->hTotal = mode->width + 160;
                mode->vTotal = mode->height + 45;
                mode->dotClock = mode->hTotal * mode->vTotal * 60ul;
                const RRMode id = XRRCreateMode(display, root, mode);
                XRRFreeModeInfo(mode);
                XRRAddOutputMode(display, output, id);
                ok = XRRSetCrtcConfig(display, resources, info->crtc, CurrentTime, primary.x(), primary.y(), id,
                                      RR_Rotate_0, &output, 1) == 0;
                XRRSetOutputPrimary(display, root, output);
                XSync(display, False);
            }
            if (info)
                XRRFreeOutputInfo(info);
        }
        if (resources)
            XRRFreeScreenResources(resources);
        XCloseDisplay(display);
        if (!ok)
            m_error = QStringLiteral("RandR refused to move the output of %1").arg(name);
        return ok;
    }

    struct Monitor
    {
        const char *name;
        QRect rect;
        bool primary;
    };

    // Replaces the monitors set before with these (the first takes the output, so that the
    // server drops the monitor it made of it); false with the reason in error().
    bool SetMonitors(const std::vector<Monitor> &monitors)
    {
        Display *display = XOpenDisplay(m_serverName.toLocal8Bit().constData());
        if (!display) {
            m_error = QStringLiteral("cannot open %1").arg(m_serverName);
            return false;
        }
        const Window root = DefaultRootWindow(display);
        for (Atom name : m_monitors)
            XRRDeleteMonitor(display, root, name);
        m_monitors.clear();
        XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
        const RROutput output = resources && resources->noutput > 0 ? resources->outputs[0] : 0;
        for (size_t i = 0; i < monitors.size(); ++i) {
            XRRMonitorInfo *info = XRRAllocateMonitor(display, i == 0 && output ? 1 : 0);
            info->name = XInternAtom(display, monitors[i].name, False);
            info->primary = monitors[i].primary;
            info->automatic = False;
            info->x = monitors[i].rect.x();
            info->y = monitors[i].rect.y();
            info->width = monitors[i].rect.width();
            info->height = monitors[i].rect.height();
            info->mwidth = info->width * 254 / 960;
            info->mheight = info->height * 254 / 960;
            if (info->noutput)
                info->outputs[0] = output;
            XRRSetMonitor(display, root, info);
            XRRFreeMonitors(info);
            m_monitors.push_back(XInternAtom(display, monitors[i].name, False));
        }
        if (resources)
            XRRFreeScreenResources(resources);
        int count = 0;
        XRRMonitorInfo *set = XRRGetMonitors(display, root, True, &count);
        if (set)
            XRRFreeMonitors(set);
        XCloseDisplay(display);
        if (count != int(monitors.size())) {
            m_error = QStringLiteral("%1 lists %2 monitors, not %3").arg(m_serverName).arg(count).arg(monitors.size());
            return false;
        }
        return true;
    }

private:
    std::vector<Atom> m_monitors;
    QProcess m_server;
    QString m_serverName;
    QString m_name;
    QString m_error;
    int m_modes = 0;
};

} // namespace telarix::x11test
