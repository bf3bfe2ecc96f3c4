#pragma once

// The three interfaces that tie the capture side together.
//
//  - ICapture: control interface of a grabber and of the capture engine. The capture thread
//    drives the engine through it; the engine drives its grabber through it.
//  - ICaptureInternal: the grabber's second view, through which the engine grabs frames and
//    the share chooser asks for the lists of applications and windows.
//  - ICaptureEvent: the report sink of the engine and the grabbers (the capture thread object).
//    It has no reference count; holders keep plain pointers and the sink outlives them.
//
// Rectangles are QRect values in screen pixels relative to the top-left pixel of the main
// screen, with inclusive right and bottom edges; an empty one is QRect().

#include "core/baseobject.h"

#include <QRect>
#include <QString>

class QImage;

namespace ZB {

class DisplayContext;
class ITile;
// The list of shareable applications of the share chooser, and the list of monitors; no
// grabber of this system makes either.
class Applications;
class WindowList;

class ICapture : public virtual IBaseObject
{
public:
    virtual HRESULT Open(int tilesAcross, int tilesDown, int width, int height) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT ChooseShare(int window, const QString &title) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT ProcessEvents() = 0;
    virtual HRESULT SetDisplayContext(const DisplayContext *context) = 0;
    virtual HRESULT GetDisplayContext(DisplayContext **context) = 0;
    virtual HRESULT ScheduleCapture(int delayMs) = 0;
    virtual HRESULT Refresh() = 0;

protected:
    ~ICapture() = default;
};

class ICaptureInternal : public virtual IBaseObject
{
public:
    // Grabs the screen; *context receives the grabber's own display context (not counted,
    // valid while the grabber lives) and *dirty the changed rectangle.
    virtual HRESULT Capture(DisplayContext **context, QRect *dirty) = 0;
    virtual HRESULT MakeLocalBitmap() = 0;
    // The caller owns what it receives and deletes it through the list's virtual destructor.
    virtual HRESULT CreateApplications(Applications **applications) = 0;
    virtual HRESULT CreateWindows(WindowList **windows) = 0;

protected:
    ~ICaptureInternal() = default;
};

// A grabber that hears from the system when the screen changed (the X server's damage reports),
// so that the engine reads the screen only after a change. A grabber without it, or whose
// ChangeDescriptor is -1, is polled. Found by dynamic_cast on the grabber; capture thread only.
class ICaptureChanges
{
public:
    // Becomes readable when a change may have been reported; -1 when none will be.
    virtual int ChangeDescriptor() = 0;
    // Reads the reports and clears what was gathered: true when the shared area changed since the
    // last call. Reports that could not be read count as a change.
    virtual bool TakeChanges() = 0;
    // Reads the reports off the descriptor and leaves what was gathered for TakeChanges.
    virtual void SkipReports() = 0;
    // Milliseconds from now until the grabber wants a grab although nothing was reported (the
    // mask of hidden windows releasing the places they left), 0 for at once; -1 for none. Asked
    // whenever the engine starts waiting for a change.
    virtual qint64 NextGrabWantedIn() { return -1; }

protected:
    ~ICaptureChanges() = default;
};

// Every operation is raised in the capture thread; implementers accept calls from there.
class ICaptureEvent
{
public:
    virtual HRESULT OnRebootRequired(const QString &message) = 0;
    virtual HRESULT OnDriverDisabled(const QString &message) = 0;
    virtual HRESULT OnDriverNotFound(const QString &message) = 0;
    virtual HRESULT OnUsingDriver(bool usingDriver) = 0;
    // The image wraps the grabber's buffer for the duration of the call: copy it to keep it.
    virtual HRESULT OnLocalBitmap(const QImage &image) = 0;
    virtual HRESULT OnDisplayChanged(const DisplayContext *frame) = 0;
    virtual HRESULT OnRegionChanged(const QRect *region) = 0;
    virtual HRESULT OnTile(ITile *tile) = 0;

protected:
    ~ICaptureEvent() = default;
};

// Accepts every capture event and does nothing: observers derive from it and override only the
// events they watch.
class CaptureEventIgnorer : public ICaptureEvent
{
public:
    HRESULT OnRebootRequired(const QString &) override { return S_OK; }
    HRESULT OnDriverDisabled(const QString &) override { return S_OK; }
    HRESULT OnDriverNotFound(const QString &) override { return S_OK; }
    HRESULT OnUsingDriver(bool) override { return S_OK; }
    HRESULT OnLocalBitmap(const QImage &) override { return S_OK; }
    HRESULT OnDisplayChanged(const DisplayContext *) override { return S_OK; }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnTile(ITile *) override { return S_OK; }
};

} // namespace ZB
