#pragma once

// A picture of the screen from the desktop portal (org.freedesktop.portal.Screenshot), for a
// Wayland session, where the X server (XWayland) holds no picture of the desktop.
//
// Asynchronous: Request sends the portal's Screenshot call and returns; the portal answers
// with a Response signal on its Request object (which may come after a dialog of the
// desktop's). The picture's file, named by the answer's uri, is read and then deleted when it
// is a regular file of this user (not a link) that either lies in the temporary folder or came
// into being after the request was sent: GNOME's portal writes every picture into the user's
// Pictures folder, where each annotation would otherwise leave a picture of the whole screen.
// Any other file (older than the request, a link, a document portal's view) is only read.
//
// The first request asks for the picture without a dialog. A desktop may refuse that (GNOME keeps
// a "Deny" in its permission store and refuses every later request silently; KDE answers
// "cancelled"): every later request of this object then asks interactively, so the desktop shows
// its own screenshot dialog and the user can give the picture after all.
//
// GUI thread only.

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

class PortalRequest;
struct PortalResponse;

class PortalScreenshot : public QObject
{
    Q_OBJECT

public:
    explicit PortalScreenshot(QObject *parent = nullptr);
    ~PortalScreenshot() override;

    // Starts one request, answered exactly once by SignalPicture or SignalFailed (never from
    // within this call). False (nothing sent) while a request is under way.
    bool Request(const QString &parentWindow = QString());
    bool IsBusy() const { return m_busy; }

    // Whether a picture file the portal named may be deleted after reading: a regular file of
    // this user under the temporary folder.
    static bool IsOurTemporaryFile(const QString &path);
    // Whether it is a regular file of this user that was made after requestSent (wall time read
    // just before the request went): its birth time, where the file system keeps one, and its
    // last change both no older than that, less a second for file systems that round file times
    // down.
    static bool IsMadeSince(const QString &path, const QDateTime &requestSent);

Q_SIGNALS:
    void SignalPicture(QImage picture);
    // reason: one line for the log (the portal's error, a refusal, an unreadable file). refused:
    // the desktop's portal answered and refused (the user or a permission it keeps), as opposed
    // to no portal or no picture.
    void SignalFailed(QString reason, bool refused);

private:
    void OnAnswer(const PortalResponse &answer);
    void Finish(const QImage &picture, const QString &reason, bool refused = false);

    bool m_busy = false;
    bool m_interactive = false; // a request without a dialog was refused: ask with one
    QDateTime m_sent;
    QPointer<PortalRequest> m_request;
};

} // namespace platform
