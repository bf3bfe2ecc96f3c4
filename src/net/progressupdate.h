#pragma once

// What a file transfer reports to the window that shows its progress.
//
// The receiver is not owned by the transfer and must outlive it. Every call comes on the GUI
// thread, from inside the transfer's connection.

#include <QString>
#include <QtGlobal>

class IProgressUpdate
{
public:
    virtual ~IProgressUpdate() = default;

    // A transfer of `total` bytes starts between the two named places: at the start of an upload
    // (local file, remote path) and when a download's length arrives (local file, remote path).
    virtual void ProgressStart(qint64 total, const QString& from, const QString& to) = 0;
    // The expected number of bytes is now known (each time a reply's Content-Length is read).
    virtual void ProgressTotal(qint64 total) = 0;
    // The transfer has ended: 0 or less is success (or an end before anything was sent), above 0
    // a failure. Connections pass 1 on every socket error other than the peer's close.
    virtual void ProgressDone(int result) = 0;
    // That many more bytes have been moved. False asks for the transfer to be cancelled.
    virtual bool ProgressAdd(qint64 bytes) = 0;
    // A status text: the reply text of a finished transfer.
    virtual void ProgressMessage(const QString& text) = 0;
};
