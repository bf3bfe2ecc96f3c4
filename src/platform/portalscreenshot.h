#pragma once

// A picture of the screen from the desktop portal (org.freedesktop.portal.Screenshot), for a
// Wayland session, where the X server (XWayland) holds no picture of the desktop.
//
// Asynchronous: Request sends the portal's Screenshot call and returns; the portal answers
// with a Response signal on its Request object (which may come after a dialog of the
// desktop's). The picture's file, named by the answer's uri, is read and then deleted when it
// lies in the temporary folder and belongs to this user (a file the portal made for us there);
// any other file (the user's pictures folder, a document portal's view) is only read.
//
// GUI thread only.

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

Q_SIGNALS:
    void SignalPicture(QImage picture);
    // reason: one line for the log (the portal's error, a refusal, an unreadable file).
    void SignalFailed(QString reason);

private:
    void OnAnswer(const PortalResponse &answer);
    void Finish(const QImage &picture, const QString &reason);

    bool m_busy = false;
    QPointer<PortalRequest> m_request;
};

} // namespace platform
