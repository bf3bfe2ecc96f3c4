// The main window's side of the shared whiteboard: it creates the one whiteboard window, turns
// the data session and the session's "ZBWB" right into call-state reports for it, and relays
// whiteboard packets between the window and the session's whiteboard channel, telling the
// window whether the sender of a packet holds the right.

#include "app/kn4.h"

#include "app/zbstate.h"
#include "session/telarixclient.h"
#include "whiteboard/window/sharedwhiteboard.h"

#include <QMetaObject>
#include <QUuid>

namespace {

// The four-byte media code of the whiteboard presenter right, "ZBWB".
constexpr zbuint32 kWhiteboardRight = 0x5A425742;

bool sameCall(const QString& a, const QString& b)
{
    return !a.isEmpty() && QUuid::fromString(a) == QUuid::fromString(b);
}

} // namespace

void kn4::CreateAnnotationAndWhiteboard()
{
    CreateAnnotationTools();
    if (m_whiteboard)
        return;
    m_whiteboard = new ZB::SharedWhiteBoard(this, false, GetVersionText());
    m_whiteboard->connectToSession(this);
    // The window is top-level (no Qt parent) and lives as long as the main window.
    ZB::SharedWhiteBoard* whiteboard = m_whiteboard;
    connect(this, &QObject::destroyed, [whiteboard] { delete whiteboard; });
}

void kn4::WhiteboardDataSessionChanged(bool connected)
{
    if (!connected)
        m_whiteboardPresenterGuid.clear();
    if (connected)
        Q_EMIT SignalWhiteboardCallState(true, m_iAmModerator, false, false);
    else
        Q_EMIT SignalWhiteboardCallState(false, false, false, false);
}

void kn4::WhiteboardMediaGranted(const QString& callGuid, zbuint32 fourCC, bool granted)
{
    if (fourCC != kWhiteboardRight)
        return;
    if (granted)
        m_whiteboardPresenterGuid = callGuid;
    else if (sameCall(m_whiteboardPresenterGuid, callGuid))
        m_whiteboardPresenterGuid.clear();
    const bool mine = m_session && sameCall(callGuid, m_session->ownCallGuid());
    if (mine)
        Q_EMIT SignalWhiteboardRequestPresenterResponse(granted);
    Q_EMIT SignalWhiteboardCallState(m_dataConnected, m_iAmModerator, granted, mine && granted);
}

void kn4::SlotWhiteboardRequestPresenter(bool requested)
{
    if (!m_session)
        return;
    if (requested && IsPresenting())
        Q_EMIT SignalTLStopPresentation();
    if (m_iAmModerator)
        m_session->GrantMedia(m_session->ownCallGuid(), kWhiteboardRight, requested);
    else
        m_session->RequestMedia(kWhiteboardRight, requested);
}

void kn4::SlotWhiteboardPacketSend(const QByteArray& buf, bool bHelloPacket)
{
    if (buf.isEmpty() || !m_session)
        return;
    // To every participant (a null call id), as one unit of the whiteboard channel.
    QMetaObject::invokeMethod(m_session, "SlotSendWhiteboardData", Qt::QueuedConnection,
                              Q_ARG(QUuid, QUuid()), Q_ARG(QByteArray, buf),
                              Q_ARG(bool, bHelloPacket));
}

void kn4::SlotTLWhiteboardDataReceived(const QString& callGuid, const QByteArray& buf, bool)
{
    if (buf.isEmpty() || !m_whiteboard)
        return;
    // Only the holder of the right may change what the others see; what anyone may send (the
    // hello, pointers) passes from every sender.
    m_whiteboard->SlotWhiteboardPacketReceivedFrom(buf,
                                                   sameCall(callGuid, m_whiteboardPresenterGuid));
}
