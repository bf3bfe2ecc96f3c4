#pragma once

// What a file transfer reports to the window that shows its progress.
//
// The receiver is not owned by the transfer and must outlive it. Every call comes on the GUI
// thread, from inside the transfer's connection or from the web-service client.
//
// Order of calls: an upload reports ProgressStart (body size) before the body is sent,
// ProgressAdd per chunk written, ProgressTotal when the reply header arrives and ProgressMessage
// with the reply text at the end. A download reports ProgressTotal and then ProgressStart (with
// the content length) when the reply header arrives, ProgressAdd per chunk read and
// ProgressMessage at the end. ProgressDone(1) follows a socket error other than the peer's close.

#include <QObject>
#include <QString>
#include <QtGlobal>

class IProgressUpdate
{
public:
    virtual ~IProgressUpdate() = default;

    // A transfer of `total` bytes starts between the local file and the remote name (the
    // connection passes its request path as the remote name).
    virtual void ProgressStart(qint64 total, const QString& localFile, const QString& remoteName) = 0;
    // The length of the reply body is known (each time a reply's Content-Length is read).
    virtual void ProgressTotal(qint64 total) = 0;
    // The transfer has ended: above 0 a failure (connections pass 1 on a socket error); 0 or
    // less ends it without a failure report (the web-service client passes -1 when a transfer
    // cannot start).
    virtual void ProgressDone(int result) = 0;
    // Why the transfer fails, in a sentence for the user (the server's certificate was refused),
    // told just before the ProgressDone that reports the failure. A receiver that shows the
    // failure adds it to what it says.
    virtual void ProgressFailureReason(const QString& reason) { Q_UNUSED(reason); }
    // That many more bytes have been moved. False asks for the transfer to be cancelled.
    virtual bool ProgressAdd(qint64 bytes) = 0;
    // The status text: the reply text of an upload, "<status>ok</status>" for a download that
    // ended with HTTP status 200, "<error>error</error>" for any other end.
    virtual void ProgressMessage(const QString& text) = 0;
};

// Objects that are also a progress receiver say so to qobject_cast and qt_metacast
// ("IProgressUpdate"), so a transfer handed a QObject can find the receiver in it.
Q_DECLARE_INTERFACE(IProgressUpdate, "telarix.IProgressUpdate")
