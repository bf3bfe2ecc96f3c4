/*
 * Lets a test see afterwards what was asked of the two doubles. Every callback answers S_OK, and
 * only local bitmaps and desktop-picture calls leave a trace, in plain counters without locks, so
 * calls and reads belong on one thread.
 */
#pragma once

// Doubles shared by the grabber tests: a report sink that keeps what it is given, and a
// desktop-picture object that counts its calls.

#include "capture/captureinterfaces.h"
#include "capture/desktoppicture.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QImage>

#include <utility>

namespace grabbertest {

class RecordingSink : public ZB::ICaptureEvent
{
public:
    HRESULT OnRebootRequired(const QString &) override { return S_OK; }
    HRESULT OnDriverDisabled(const QString &) override { return S_OK; }
    HRESULT OnDriverNotFound(const QString &) override { return S_OK; }
    HRESULT OnUsingDriver(bool) override { return S_OK; }
    HRESULT OnLocalBitmap(const QImage &image) override
    {
        ++bitmaps;
        // A deep copy, so the picture stays readable even if the caller's image wraps memory that
        // it reuses.
        last = image.copy();
        return S_OK;
    }
    HRESULT OnDisplayChanged(const ZB::DisplayContext *) override { return S_OK; }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnTile(ZB::ITile *) override { return S_OK; }

    int bitmaps = 0;
    QImage last;
};

// Kept apart from the double, so the counts can still be read once that object is gone.
struct PictureCalls {
    int plain = 0;
    int restore = 0;
};

class CountingDesktopImage : public ZB::ZbMacDesktopImage
{
public:
    explicit CountingDesktopImage(PictureCalls *calls) : m_calls(calls) {}
    HRESULT RestoreDesktopImage() override
    {
        ++m_calls->restore;
        return S_OK;
    }
    HRESULT SetPlainDesktopImage() override
    {
        ++m_calls->plain;
        return S_OK;
    }

private:
    // Borrowed, never null-checked or deleted: it must outlive this object.
    PictureCalls *m_calls;
};

using telarix::test::ScopedEnv;

} // namespace grabbertest
