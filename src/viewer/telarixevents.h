/*
 * Declares the callback interface through which the library tells one application object about
 * calls, presentations, participants, messages and the capture driver. It holds no state and has
 * no default behaviour: a sink has to implement each event, even one it ignores. Almost all of
 * them only deliver data; EventGetAppWindow also takes an answer back through its pointer.
 */
#pragma once

// How the sharing library reports to the application. The application implements it once and
// registers it with ITelarix::SetEventSink; whoever registers a sink keeps it alive until it is
// unregistered. Events arrive synchronously on the raising thread: the GUI thread, except
// EventReBootRequired, EventDriverDisabled, EventDriverNotFound, EventUsingDriver and
// EventLocalBitmap, which come from the capture thread. A sink must not block.

#include "core/callinterfaces.h"
#include "foundation/zbtypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUuid>
#include <QWindow>

// Stands in the global namespace, although it uses ZB types.
class ITelarixEvents
{
public:
    virtual void EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp) = 0;
    // Four edges, not a position and a size. They are signed, so an edge may lie at a negative
    // coordinate.
    virtual void EventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom) = 0;
    virtual void EventIncoming(const QUuid &call, const QString &name) = 0;
    virtual void EventResolving() = 0;
    virtual void EventConnecting() = 0;
    virtual void EventConnected(const QUuid &call, bool bEncrypted) = 0;
    virtual void EventDisconnected() = 0;
    virtual void EventConnectionFailed(int eResult) = 0;
    virtual void EventPresentationRequested(const QUuid &call, bool bRequested) = 0;
    virtual void EventControlRequested(const QUuid &call, bool bRequested) = 0;
    virtual void EventMediaRequested(const QUuid &call, zbuint32 ulFourCC, bool bRequested) = 0;
    virtual void EventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop) = 0;
    virtual void EventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized) = 0;
    virtual void EventPresentationGranted(const QUuid &call, bool bGranted) = 0;
    virtual void EventControlGranted(const QUuid &call, bool bGranted) = 0;
    virtual void EventMediaGranted(const QUuid &call, zbuint32 ulFourCC, bool bGranted) = 0;
    virtual void EventRateControl(zbuint32 uSendRate) = 0;
    // Carries both the call and the client id, while EventParticipantLeave brings only the call. A
    // sink that needs the client or the name on leaving has to remember them by call.
    virtual void EventParticipantEnter(const QUuid &call, const QUuid &client, ZB::ETerminalType eTerminalType, const QString &strUserName) = 0;
    virtual void EventParticipantLeave(const QUuid &call) = 0;
    virtual void EventServerCommandReceived(const QString &strCommand, bool bPrivate) = 0;
    virtual void EventChatReceived(const QUuid &call, const QString &strMessage, bool bPrivate) = 0;
    virtual void EventWhiteboardDataReceived(const QUuid &call, const QByteArray &buf, bool bPrivate) = 0;
    virtual void EventClientCommandReceived(const QUuid &call, const QString &strCommand, bool bPrivate) = 0;
    virtual void EventEndOfPresentation() = 0;
    virtual void EventPausePresentation() = 0;
    // The sink writes its window id to *out before returning, since the call is synchronous and
    // the result is void.
    virtual void EventGetAppWindow(WId *out) = 0;
    virtual void EventUnrecognizedMedia() = 0;
    virtual void EventCorruptMedia(const QString &strMessage) = 0;
    virtual void EventReBootRequired(const QString &strMessage) = 0;
    virtual void EventDriverDisabled(const QString &strMessage) = 0;
    virtual void EventDriverNotFound(const QString &strMessage) = 0;
    virtual void EventUsingDriver(bool bUsingDriver) = 0;
    virtual void EventLocalBitmap(const QImage &rLocalBitmap) = 0;
    virtual void EventTryCloseWindow() = 0;
    virtual void EventChatReset() = 0;

protected:
    // Protected and not virtual: nobody can delete a sink through this interface, so ownership
    // stays with the application's concrete class.
    ~ITelarixEvents() = default;
};
