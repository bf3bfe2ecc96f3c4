/*
 * Test doubles that close the loop around one viewer window. Pictures go in through DecoderFeed:
 * Format announces the display, the decoder answers with its tile grid, EncodeFrame cuts and
 * compresses a picture along that grid, and Feed pushes the records through the decoder, whose
 * callbacks are passed on to the window. Format therefore has to come before EncodeFrame. What the
 * window does is read back from plain lists: library calls in FakeTelarix, events in FakeEvents,
 * outgoing input in TestViewer::sent and received input in its desktop's log. TestPicture supplies
 * repeatable frames, and Psnr measures how close a result came to its source.
 */
#pragma once

// Fakes and helpers of the remote-screen window tests: a recording library (ITelarix) and event
// sink, a window that posts received input to a recording desktop and records what it hands to
// the input manager, and builders of decoded pictures.

#include "test_inputsupport.h"
#include "viewer/fullframezipdecoder.h"
#include "viewer/itelarix.h"
#include "viewer/remotescreenwindow.h"
#include "viewer/telarixevents.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cmath>
#include <memory>
#include <type_traits>

#include <zlib.h>

namespace telarix::test {

// Records every operation as "Name(arg,arg)"; answers S_OK.
class FakeTelarix : public ITelarix
{
public:
    // Operations in the order they were made. Nothing here empties the list, so a test that checks
    // one step has to clear it first or look only at the tail.
    QStringList calls;

    // Not recorded. The out pointer is cleared before the refusal, so a caller that ignores the
    // result finds null rather than an old value.
    HRESULT QueryInterface(const ZB::GUID &, void **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    // No counting takes place: AddRef and Release both answer 1 and Release never deletes. The
    // fake belongs to whoever created it and can live on the stack, but it must outlast its users.
    zbint32 AddRef() override { return 1; }
    zbint32 Release() override { return 1; }

    HRESULT Initialize() override { return Record(QStringLiteral("Initialize"), QString()); }
    HRESULT Uninitialize() override { return Record(QStringLiteral("Uninitialize"), QString()); }
    HRESULT RestartCapture() override { return Record(QStringLiteral("RestartCapture"), QString()); }
    // The sink is logged only as "ptr" and is not kept, so this fake never raises an event; a test
    // has to call the sink itself.
    HRESULT SetEventSink(ITelarixEvents *sink) override { return Record(QStringLiteral("SetEventSink"), Arg(sink)); }
    // As with the other getters, success is answered although nothing is written through the
    // pointer. The caller's variable keeps the value it had, so it must be initialised before the
    // call.
    HRESULT GetInfoText(QString *out) override { return Record(QStringLiteral("GetInfoText"), Arg(out)); }
    HRESULT GetUserName(QString *out) override { return Record(QStringLiteral("GetUserName"), Arg(out)); }
    HRESULT SetUserName(const QString &name) override { return Record(QStringLiteral("SetUserName"), Arg(name)); }
    HRESULT GetPassword(QString *out) override { return Record(QStringLiteral("GetPassword"), Arg(out)); }
    HRESULT SetPassword(const QString &password) override { return Record(QStringLiteral("SetPassword"), Arg(password)); }
    HRESULT GetApplicationName(QString *out) override { return Record(QStringLiteral("GetApplicationName"), Arg(out)); }
    HRESULT SetApplicationName(const QString &name) override { return Record(QStringLiteral("SetApplicationName"), Arg(name)); }
    HRESULT GetViewerTitle(QString *out) override { return Record(QStringLiteral("GetViewerTitle"), Arg(out)); }
    HRESULT SetViewerTitle(const QString &title) override { return Record(QStringLiteral("SetViewerTitle"), Arg(title)); }
    HRESULT GetServer(QString *out) override { return Record(QStringLiteral("GetServer"), Arg(out)); }
    HRESULT SetServer(const QString &host) override { return Record(QStringLiteral("SetServer"), Arg(host)); }
    HRESULT GetPort(zbuint16 *out) override { return Record(QStringLiteral("GetPort"), Arg(out)); }
    HRESULT SetPort(zbuint16 port) override { return Record(QStringLiteral("SetPort"), Arg(port)); }
    HRESULT GetUseSsl(bool *out) override { return Record(QStringLiteral("GetUseSsl"), Arg(out)); }
    HRESULT SetUseSsl(bool bUseSsl) override { return Record(QStringLiteral("SetUseSsl"), Arg(bUseSsl)); }
    HRESULT GetProxy(int *type, QString *host, zbuint16 *port, QString *user, QString *password) override { return Record(QStringLiteral("GetProxy"), Arg(type) + QStringLiteral(",") + Arg(host) + QStringLiteral(",") + Arg(port) + QStringLiteral(",") + Arg(user) + QStringLiteral(",") + Arg(password)); }
    // Arguments are joined without quotes or escapes: type 1, host "h", port 80 and empty
    // credentials give "SetProxy(1,h,80,,)". A comma inside a string cannot be told from a
    // separator.
    HRESULT SetProxy(int type, const QString &host, zbuint16 port, const QString &user, const QString &password) override { return Record(QStringLiteral("SetProxy"), Arg(type) + QStringLiteral(",") + Arg(host) + QStringLiteral(",") + Arg(port) + QStringLiteral(",") + Arg(user) + QStringLiteral(",") + Arg(password)); }
    HRESULT Connect() override { return Record(QStringLiteral("Connect"), QString()); }
    HRESULT EnableListening(bool bEnable) override { return Record(QStringLiteral("EnableListening"), Arg(bEnable)); }
    HRESULT AcceptCall(bool bAccept) override { return Record(QStringLiteral("AcceptCall"), Arg(bAccept)); }
    HRESULT HangUp() override { return Record(QStringLiteral("HangUp"), QString()); }
    HRESULT GetSessionGuid(QUuid *out) override { return Record(QStringLiteral("GetSessionGuid"), Arg(out)); }
    HRESULT SetSessionGuid(const QUuid &session) override { return Record(QStringLiteral("SetSessionGuid"), Arg(session)); }
    HRESULT GetClientGuid(QUuid *out) override { return Record(QStringLiteral("GetClientGuid"), Arg(out)); }
    HRESULT SetClientGuid(const QUuid &client) override { return Record(QStringLiteral("SetClientGuid"), Arg(client)); }
    HRESULT GetConnected(bool *out) override { return Record(QStringLiteral("GetConnected"), Arg(out)); }
    HRESULT GetReady(bool *out) override { return Record(QStringLiteral("GetReady"), Arg(out)); }
    HRESULT GetIAmPresenter(bool *out) override { return Record(QStringLiteral("GetIAmPresenter"), Arg(out)); }
    HRESULT GetIAmPresenting(bool *out) override { return Record(QStringLiteral("GetIAmPresenting"), Arg(out)); }
    HRESULT GetReservedFlag(bool *out) override { return Record(QStringLiteral("GetReservedFlag"), Arg(out)); }
    HRESULT GetIHaveControl(bool *out) override { return Record(QStringLiteral("GetIHaveControl"), Arg(out)); }
    HRESULT GetViewerSize(int *w, int *h) override { return Record(QStringLiteral("GetViewerSize"), Arg(w) + QStringLiteral(",") + Arg(h)); }
    HRESULT SetViewerSize(int w, int h) override { return Record(QStringLiteral("SetViewerSize"), Arg(w) + QStringLiteral(",") + Arg(h)); }
    HRESULT GetPresentationVisible(bool *visible, bool *minimized) override { return Record(QStringLiteral("GetPresentationVisible"), Arg(visible) + QStringLiteral(",") + Arg(minimized)); }
    HRESULT ShowPresentation(bool bShow) override { return Record(QStringLiteral("ShowPresentation"), Arg(bShow)); }
    HRESULT GetBitsPerPixel(zbuint32 *out) override { return Record(QStringLiteral("GetBitsPerPixel"), Arg(out)); }
    HRESULT SetBitsPerPixel(zbuint32 bpp) override { return Record(QStringLiteral("SetBitsPerPixel"), Arg(bpp)); }
    HRESULT GetScaled(bool *out) override { return Record(QStringLiteral("GetScaled"), Arg(out)); }
    HRESULT SetScaled(bool bScaled) override { return Record(QStringLiteral("SetScaled"), Arg(bScaled)); }
    HRESULT GetCanPresent(bool *out) override { return Record(QStringLiteral("GetCanPresent"), Arg(out)); }
    HRESULT GetDriverAvailable(bool *out) override { return Record(QStringLiteral("GetDriverAvailable"), Arg(out)); }
    HRESULT GetDriverInstalled(bool *out) override { return Record(QStringLiteral("GetDriverInstalled"), Arg(out)); }
    HRESULT GetDriverPermitted(bool *out) override { return Record(QStringLiteral("GetDriverPermitted"), Arg(out)); }
    HRESULT GetShareClipboard(bool *out) override { return Record(QStringLiteral("GetShareClipboard"), Arg(out)); }
    HRESULT SetShareClipboard(bool bShare) override { return Record(QStringLiteral("SetShareClipboard"), Arg(bShare)); }
    HRESULT GetAutoRecord(bool *out) override { return Record(QStringLiteral("GetAutoRecord"), Arg(out)); }
    HRESULT SetAutoRecord(bool bAuto) override { return Record(QStringLiteral("SetAutoRecord"), Arg(bAuto)); }
    HRESULT GetAllowRecord(bool *out) override { return Record(QStringLiteral("GetAllowRecord"), Arg(out)); }
    HRESULT SetAllowRecord(bool bAllow) override { return Record(QStringLiteral("SetAllowRecord"), Arg(bAllow)); }
    HRESULT GetFullScreen(bool *out) override { return Record(QStringLiteral("GetFullScreen"), Arg(out)); }
    HRESULT SetFullScreen(bool bFull) override { return Record(QStringLiteral("SetFullScreen"), Arg(bFull)); }
    HRESULT GetDesktopSize(int *w, int *h) override { return Record(QStringLiteral("GetDesktopSize"), Arg(w) + QStringLiteral(",") + Arg(h)); }
    HRESULT ChooseShare() override { return Record(QStringLiteral("ChooseShare"), QString()); }
    HRESULT StartPresentation(bool bAutoShare) override { return Record(QStringLiteral("StartPresentation"), Arg(bAutoShare)); }
    HRESULT StopPresentation() override { return Record(QStringLiteral("StopPresentation"), QString()); }
    HRESULT StartControl() override { return Record(QStringLiteral("StartControl"), QString()); }
    HRESULT StopControl() override { return Record(QStringLiteral("StopControl"), QString()); }
    HRESULT RequestPresentation(bool bRequest) override { return Record(QStringLiteral("RequestPresentation"), Arg(bRequest)); }
    // A QUuid has no text form in Arg, so a grant reads "GrantPresentation(?,1)": the entry shows
    // the decision but not which call it was for.
    HRESULT GrantPresentation(const QUuid &call, bool bGrant) override { return Record(QStringLiteral("GrantPresentation"), Arg(call) + QStringLiteral(",") + Arg(bGrant)); }
    HRESULT RequestControl(bool bRequest) override { return Record(QStringLiteral("RequestControl"), Arg(bRequest)); }
    HRESULT GrantControl(const QUuid &call, bool bGrant) override { return Record(QStringLiteral("GrantControl"), Arg(call) + QStringLiteral(",") + Arg(bGrant)); }
    // The code is logged as a plain decimal number, not as four characters, so expected strings
    // must be built from its numeric value.
    HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest) override { return Record(QStringLiteral("RequestMedia"), Arg(ulFourCC) + QStringLiteral(",") + Arg(bRequest)); }
    HRESULT GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant) override { return Record(QStringLiteral("GrantMedia"), Arg(call) + QStringLiteral(",") + Arg(ulFourCC) + QStringLiteral(",") + Arg(bGrant)); }
    HRESULT SendChat(const QUuid &to, const QString &text) override { return Record(QStringLiteral("SendChat"), Arg(to) + QStringLiteral(",") + Arg(text)); }
    // Both the recipient and the data become "?", as in "SendWhiteboardData(?,?,0)". The entry
    // proves that data was sent and whether it was a hello packet, but not its content.
    HRESULT SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket) override { return Record(QStringLiteral("SendWhiteboardData"), Arg(to) + QStringLiteral(",") + Arg(data) + QStringLiteral(",") + Arg(bHelloPacket)); }
    HRESULT SendCommand(const QUuid &to, const QString &command) override { return Record(QStringLiteral("SendCommand"), Arg(to) + QStringLiteral(",") + Arg(command)); }
    HRESULT SetViewerInfo(const QString &text) override { return Record(QStringLiteral("SetViewerInfo"), Arg(text)); }
    HRESULT GetUseQep(bool *out) override { return Record(QStringLiteral("GetUseQep"), Arg(out)); }
    HRESULT SetUseQep(bool bUse) override { return Record(QStringLiteral("SetUseQep"), Arg(bUse)); }
    HRESULT GetUseJp2k(bool *out) override { return Record(QStringLiteral("GetUseJp2k"), Arg(out)); }
    HRESULT SetUseJp2k(bool bUse) override { return Record(QStringLiteral("SetUseJp2k"), Arg(bUse)); }
    HRESULT GetUseDriver(bool *out) override { return Record(QStringLiteral("GetUseDriver"), Arg(out)); }
    HRESULT SetUseDriver(bool bUse) override { return Record(QStringLiteral("SetUseDriver"), Arg(bUse)); }
    HRESULT GetColorTolerance(zbuint32 *out) override { return Record(QStringLiteral("GetColorTolerance"), Arg(out)); }
    HRESULT SetColorTolerance(zbuint32 value) override { return Record(QStringLiteral("SetColorTolerance"), Arg(value)); }
    HRESULT GetQualityMask(int *out) override { return Record(QStringLiteral("GetQualityMask"), Arg(out)); }
    HRESULT SetQualityMask(int mask) override { return Record(QStringLiteral("SetQualityMask"), Arg(mask)); }
    HRESULT GetQuality(int *out) override { return Record(QStringLiteral("GetQuality"), Arg(out)); }
    HRESULT SetQuality(int quality) override { return Record(QStringLiteral("SetQuality"), Arg(quality)); }
    HRESULT GetHideMe(bool *out) override { return Record(QStringLiteral("GetHideMe"), Arg(out)); }
    HRESULT SetHideMe(bool bHide) override { return Record(QStringLiteral("SetHideMe"), Arg(bHide)); }
    HRESULT RequestRefresh() override { return Record(QStringLiteral("RequestRefresh"), QString()); }
    HRESULT IsApplicationShared(zbuint32 windowId, bool *out) override { return Record(QStringLiteral("IsApplicationShared"), Arg(windowId) + QStringLiteral(",") + Arg(out)); }
    HRESULT SetApplicationShared(zbuint32 windowId, bool bShare) override { return Record(QStringLiteral("SetApplicationShared"), Arg(windowId) + QStringLiteral(",") + Arg(bShare)); }
    HRESULT IsApplicationHidden(zbuint32 windowId, bool *out) override { return Record(QStringLiteral("IsApplicationHidden"), Arg(windowId) + QStringLiteral(",") + Arg(out)); }
    HRESULT SetApplicationHidden(zbuint32 windowId, bool bHide) override { return Record(QStringLiteral("SetApplicationHidden"), Arg(windowId) + QStringLiteral(",") + Arg(bHide)); }
    HRESULT GetFullFrameInterval(int *out) override { return Record(QStringLiteral("GetFullFrameInterval"), Arg(out)); }
    HRESULT SetFullFrameInterval(int n) override { return Record(QStringLiteral("SetFullFrameInterval"), Arg(n)); }
    HRESULT GetPlaybackMode(bool *out) override { return Record(QStringLiteral("GetPlaybackMode"), Arg(out)); }
    HRESULT SetPlaybackMode(bool bPlayback) override { return Record(QStringLiteral("SetPlaybackMode"), Arg(bPlayback)); }
    HRESULT SetPlaybackDuration(qint64 duration) override { return Record(QStringLiteral("SetPlaybackDuration"), Arg(duration)); }
    HRESULT SetDedicatedRecorder(bool b) override { return Record(QStringLiteral("SetDedicatedRecorder"), Arg(b)); }
    HRESULT PlayRecording(bool bPlay) override { return Record(QStringLiteral("PlayRecording"), Arg(bPlay)); }
    HRESULT PausePlayback(bool bPause) override { return Record(QStringLiteral("PausePlayback"), Arg(bPause)); }
    HRESULT PlayFast(bool bFast) override { return Record(QStringLiteral("PlayFast"), Arg(bFast)); }
    HRESULT JumpTo(int position) override { return Record(QStringLiteral("JumpTo"), Arg(position)); }
    HRESULT StepPlayback(bool bForward) override { return Record(QStringLiteral("StepPlayback"), Arg(bForward)); }
    HRESULT RequestDuration() override { return Record(QStringLiteral("RequestDuration"), QString()); }
    HRESULT PlayChat(bool bPlay) override { return Record(QStringLiteral("PlayChat"), Arg(bPlay)); }

private:
    // Turns one argument into log text. The branches are chosen at compile time because not all of
    // them would compile for each type; QString::number, for instance, takes no QUuid. Pointers
    // are never followed, so null is logged as "ptr" too, and types without a branch fall through
    // to "?".
    template <class T> static QString Arg(const T &value)
    {
        if constexpr (std::is_pointer_v<T>)
            return QStringLiteral("ptr");
        else if constexpr (std::is_same_v<T, bool>)
            return value ? QStringLiteral("1") : QStringLiteral("0");
        else if constexpr (std::is_arithmetic_v<T>)
            return QString::number(value);
        else if constexpr (std::is_same_v<T, QString>)
            return value;
        else
            return QStringLiteral("?");
    }
    // The single place where entries are built. SetPort with 80 becomes "SetPort(80)"; an
    // operation without arguments passes an empty string and becomes "Connect()", parentheses
    // included.
    HRESULT Record(const QString &name, const QString &args)
    {
        calls.append(name + QLatin1Char('(') + args + QLatin1Char(')'));
        return S_OK;
    }
};

// Keeps the arguments of presentation visibility events and merely counts the rest. A test can
// thus check the exact sequence of visibility changes and, through the counter, that nothing else
// was raised.
class FakeEvents : public ITelarixEvents
{
public:
    // One pair per event, oldest first: visible, then minimized.
    QList<QPair<bool, bool>> visible;
    // Total of all events other than visibility ones. It does not tell which event arrived, nor
    // with what arguments.
    int others = 0;

    void EventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized) override
    {
        visible.append({bPresentationVisible, bPresentationMinimized});
    }
    void EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp) override { ++others; }
    void EventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom) override { ++others; }
    void EventIncoming(const QUuid &call, const QString &name) override { ++others; }
    void EventResolving() override { ++others; }
    void EventConnecting() override { ++others; }
    void EventConnected(const QUuid &call, bool bEncrypted) override { ++others; }
    void EventDisconnected() override { ++others; }
    void EventConnectionFailed(int eResult) override { ++others; }
    void EventPresentationRequested(const QUuid &call, bool bRequested) override { ++others; }
    void EventControlRequested(const QUuid &call, bool bRequested) override { ++others; }
    void EventMediaRequested(const QUuid &call, zbuint32 ulFourCC, bool bRequested) override { ++others; }
    void EventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop) override { ++others; }
    void EventPresentationGranted(const QUuid &call, bool bGranted) override { ++others; }
    void EventControlGranted(const QUuid &call, bool bGranted) override { ++others; }
    void EventMediaGranted(const QUuid &call, zbuint32 ulFourCC, bool bGranted) override { ++others; }
    void EventRateControl(zbuint32 uSendRate) override { ++others; }
    void EventParticipantEnter(const QUuid &call, const QUuid &client, ZB::ETerminalType eTerminalType, const QString &strUserName) override { ++others; }
    void EventParticipantLeave(const QUuid &call) override { ++others; }
    void EventServerCommandReceived(const QString &strCommand, bool bPrivate) override { ++others; }
    void EventChatReceived(const QUuid &call, const QString &strMessage, bool bPrivate) override { ++others; }
    void EventWhiteboardDataReceived(const QUuid &call, const QByteArray &buf, bool bPrivate) override { ++others; }
    void EventClientCommandReceived(const QUuid &call, const QString &strCommand, bool bPrivate) override { ++others; }
    void EventEndOfPresentation() override { ++others; }
    void EventPausePresentation() override { ++others; }
    // Only counted: no window id is written to out, so the caller keeps whatever value it put
    // there.
    void EventGetAppWindow(WId *out) override { ++others; }
    void EventUnrecognizedMedia() override { ++others; }
    void EventCorruptMedia(const QString &strMessage) override { ++others; }
    void EventReBootRequired(const QString &strMessage) override { ++others; }
    void EventDriverDisabled(const QString &strMessage) override { ++others; }
    void EventDriverNotFound(const QString &strMessage) override { ++others; }
    void EventUsingDriver(bool bUsingDriver) override { ++others; }
    void EventLocalBitmap(const QImage &rLocalBitmap) override { ++others; }
    void EventTryCloseWindow() override { ++others; }
    void EventChatReset() override { ++others; }
};

// Holds the recording desktop so that it is built before the window and outlives it.
struct RecordingDesktopHolder
{
    // Kept in a base class instead of a TestViewer member because C++ builds bases in the order
    // they are listed and destroys them in reverse. A member would be gone before the ZbViewer
    // destructor runs, while the window still holds its address.
    ZB::inputtest::FakeDesktop desktop;
};

// The window with its input-manager calls recorded instead of sent, posting received input to
// a recording desktop (its log: "move x y", "button n down|up", "key <keysym hex> down|up").
class TestViewer : private RecordingDesktopHolder, public ZB::ZbViewer
{
public:
    // The library may be left out by tests that do not look at library calls; ZbViewer then
    // receives a null pointer.
    explicit TestViewer(ITelarix *library = nullptr)
        : ZB::ZbViewer(nullptr, library)
    {
        SetDesktop(&desktop);
        // The lambda reads the field at each call instead of copying its value, so a test moves
        // time forward by assigning to now, for example now += 500 for half a second. No real
        // waiting is needed.
        SetClock([this]() { return now; });
    }

    using RecordingDesktopHolder::desktop;
    // Mouse, key and cursor messages share this one list, so their order relative to each other
    // can be checked as well.
    QStringList sent;
    qint64 now = 0; // the injected clock, in milliseconds

protected:
    // Success is reported so that the window carries on as if the message had gone out. Like the
    // two overrides below, this one is not reached by calls made while the ZbViewer constructor or
    // destructor runs, since virtual calls then resolve to the base class.
    HRESULT InputSendMouse(int event, int x, int y, int data) override
    {
        sent.append(QStringLiteral("mouse %1,%2,%3,%4").arg(event).arg(x).arg(y).arg(data));
        return S_OK;
    }
    HRESULT InputSendKey(int msg, int ascii, int flags, int vk) override
    {
        // The flags are written in hexadecimal without a prefix, the other values in decimal: msg
        // 256, ascii 97, flags 16 and vk 65 give "key 256,97,10,65".
        sent.append(QStringLiteral("key %1,%2,%3,%4").arg(msg).arg(ascii).arg(flags, 0, 16).arg(vk));
        return S_OK;
    }
    HRESULT InputSendCursor(int shape, int x, int y) override
    {
        sent.append(QStringLiteral("cursor %1,%2,%3").arg(shape).arg(x).arg(y));
        return S_OK;
    }
};

// A picture with structure at every scale: gradients, stripes and seeded noise.
inline QImage TestPicture(int width, int height, quint32 seed = 1)
{
    // RGB32 stores four bytes per pixel, which is what lets the loop write through a QRgb pointer
    // and lets EncodeFrame copy the rows byte for byte.
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, and another seed changes only the noise.
    // One number is drawn per pixel, row by row, so an added draw or a changed loop order alters
    // the pictures.
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Runs from 0 at the left edge to 255 at the right: in a picture 5 pixels wide, x = 2
            // gives 510 / 4 = 127. The qMax keeps a picture one pixel wide, or one pixel high on
            // the next line, from dividing by zero.
            const int r = (x * 255) / qMax(1, width - 1);
            const int g = (y * 255) / qMax(1, height - 1);
            // A checkerboard of 16-pixel squares: (0,0) gives 40, (16,0) gives 200 and (16,16)
            // gives 40 again. It supplies hard edges that the gradients lack.
            const int b = ((x / 16 + y / 16) % 2) ? 200 : 40;
            const int noise = int(rng.bounded(16));
            // The noise is 0 to 15. Red moves by -8 to +7 and needs the clamp near both ends of
            // its gradient; blue ends up in 40 to 55 or 200 to 215; green stays free of noise.
            line[x] = qRgb(qBound(0, r + noise - 8, 255), g, qBound(0, b + noise, 255));
        }
    }
    return image;
}

// Feeds picture to the window through the real decoder, as zlib tiles of the decoder's grid.
// Answers the number of tiles delivered.
class DecoderFeed : public ZB::IRemoteDrawEvent
{
public:
    // Registers itself as the decoder's receiver, so decoded output passes through here before it
    // reaches the window. The window is not owned and must outlive the feed.
    explicit DecoderFeed(ZB::ZbViewer *viewer) : m_viewer(viewer), m_decoder(this, nullptr, QStringLiteral("test")) {}

    // Remembers the grid the decoder worked out before passing it on. EncodeFrame relies on these
    // values instead of computing a grid of its own, so the two sides cannot disagree about tile
    // borders.
    HRESULT OnDisplayChanged(const QSize *size, int bpp, int across, int down, int tileWidth, int tileHeight,
                             int lastColumnWidth, int lastRowHeight) override
    {
        m_across = across;
        m_down = down;
        m_tileW = tileWidth;
        m_tileH = tileHeight;
        m_lastW = lastColumnWidth;
        m_lastH = lastRowHeight;
        return m_viewer->OnDisplayChanged(size, bpp, across, down, tileWidth, tileHeight, lastColumnWidth, lastRowHeight);
    }
    HRESULT OnRegionChanged(const QRect *region) override { return m_viewer->OnRegionChanged(region); }
    HRESULT OnEndOfPresentation() override { return m_viewer->OnEndOfPresentation(); }
    // Counted before the window sees the tile, so the count says what the decoder delivered,
    // whatever the window answers. That answer goes back to the decoder unchanged.
    HRESULT OnTile(int n, const QRect *rect, bool last, QImage *image, zbuint32 bytes) override
    {
        ++tiles;
        return m_viewer->OnTile(n, rect, last, image, bytes);
    }

    // Display format record for a 32-bit picture of this size.
    void Format(const QSize &size)
    {
        // Starts as 16 zero bytes; those not assigned below stay zero.
        QByteArray r(16, '\0');
        r[0] = 10;
        r[1] = 32;
        // Width and height each take two bytes, high byte first: 800 is 0x0320 and is stored as
        // 0x03, 0x20. Sizes must fit in 16 bits, since higher bits are dropped.
        r[2] = char(size.width() >> 8);
        r[3] = char(size.width());
        r[4] = char(size.height() >> 8);
        r[5] = char(size.height());
        r[6] = 32;
        r[7] = 32;
        // The whole record goes in as one packet, with the same last argument, 4, that Feed passes
        // for the first packet of a record.
        m_decoder.Decode(reinterpret_cast<const uchar *>(r.constData()), zbuint32(r.size()), 4);
    }

    // Every tile of picture (a 32-bit RGB32 image of the display's size), the last one marked last.
    // Packets of up to 4096 bytes, as the wire carries them.
    QList<QByteArray> EncodeFrame(const QImage &picture, int level = Z_BEST_SPEED) const
    {
        QList<QByteArray> records;
        // Until a grid has arrived through OnDisplayChanged this is zero, and the result is an
        // empty list. The loop is then skipped, so the division by m_across is not reached either.
        const int count = m_across * m_down;
        for (int n = 0; n < count; ++n) {
            // Tiles are numbered row by row: with 4 columns, tile 6 lies in column 2 of row 1.
            const int col = n % m_across, row = n / m_across;
            // The last column and the last row may be smaller than the rest. With 4 columns, a
            // tile width of 32 and a last width of 4, the display is 3 * 32 + 4 = 100 pixels wide.
            const int w = col == m_across - 1 ? m_lastW : m_tileW;
            const int h = row == m_down - 1 ? m_lastH : m_tileH;
            QByteArray raw;
            raw.reserve(w * h * 4);
            // Copies just this tile's part of each row, packed without gaps. The offsets assume
            // four bytes per pixel and a picture covering the whole grid; a smaller one would be
            // read past its end.
            for (int y = 0; y < h; ++y)
                raw.append(reinterpret_cast<const char *>(picture.constScanLine(row * m_tileH + y)) + col * m_tileW * 4, w * 4);
            // On input, size is the room available; compress2 replaces it with the length actually
            // written. compressBound gives the worst case, so the output always fits. Each tile is
            // a separate zlib stream.
            uLongf size = compressBound(uLong(raw.size()));
            QByteArray payload(int(size), '\0');
            compress2(reinterpret_cast<Bytef *>(payload.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
                      uLong(raw.size()), level);
            // Cuts off the unused tail. The length in the header is taken from the payload, so
            // without this it would cover the padding zeros too.
            payload.resize(int(size));
            QByteArray header(5, '\0');
            // The top bit marks the last tile and the lower 15 bits hold the index: the last of 12
            // tiles gives 0x8000 | 11 = 0x800B. Indexes must stay below 32768 or they would run
            // into the marker.
            const int word = (n == count - 1 ? 0x8000 : 0) | n;
            header[0] = 2;
            header[1] = char(word >> 8);
            header[2] = char(word);
            // The compressed length, high byte first: 300 is 0x012C and becomes 0x01, 0x2C. Two
            // bytes hold at most 65535.
            header[3] = char(payload.size() >> 8);
            header[4] = char(payload.size());
            // One list entry is a complete record, header and payload, of whatever length; cutting
            // into packets is left to Feed.
            records.append(header + payload);
        }
        return records;
    }

    // Hands records to the decoder split into packets of at most 4096 bytes.
    void Feed(const QList<QByteArray> &records)
    {
        for (const QByteArray &record : records) {
            // A record of 5000 bytes goes out as 4096 bytes with last argument 4, then 904 bytes
            // with 0. Packets never mix two records, so each record starts a fresh packet.
            for (int at = 0; at < record.size(); at += 4096) {
                const QByteArray part = record.mid(at, 4096);
                m_decoder.Decode(reinterpret_cast<const uchar *>(part.constData()), zbuint32(part.size()), at == 0 ? 4 : 0);
            }
        }
    }

    // Grows over all frames fed and is never reset here; a test that wants the tiles of one frame
    // has to zero it or take a difference.
    int tiles = 0;

private:
    ZB::ZbViewer *m_viewer;
    ZB::FullFrameZipDecoder m_decoder;
    // The decoder's last announced grid, all zero before the first announcement. A new Format call
    // can change it, so records should be encoded after the call they belong to.
    int m_across = 0, m_down = 0, m_tileW = 0, m_tileH = 0, m_lastW = 0, m_lastH = 0;
};

// Peak signal-to-noise ratio of two pictures of one size, over red, green and blue, in dB.
inline double Psnr(const QImage &a, const QImage &b)
{
    // Different sizes score 0 dB, so a minimum-quality check fails cleanly and the loops below
    // never index outside the smaller picture.
    if (a.size() != b.size())
        return 0.0;
    double sum = 0.0;
    // Converting both first makes the QRgb row pointers valid whatever formats came in. Alpha
    // plays no part in the result.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]), dg = qGreen(p[col]) - qGreen(q[col]), db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    // The mean squared error per colour sample, three samples to a pixel.
    const double mse = sum / (3.0 * x.width() * x.height());
    // Identical pictures would divide by zero, so they score a fixed 99 dB. As a scale: if every
    // channel is off by 5, mse is 25, 65025 / 25 = 2601, and the result is about 34.2 dB.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Brings a picture into the four-byte layout that EncodeFrame reads directly.
inline QImage Rgb32(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace telarix::test
