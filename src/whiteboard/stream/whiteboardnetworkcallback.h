#pragma once

// Applies decoded whiteboard messages to the workbooks of the whiteboard window. Four sources
// use it, each with an instance of its own: the session (the window's long-lived instance), a
// workbook file being opened, pasted clipboard data, and a slide being duplicated.
//
// Ids: a workbook id received from the session is mapped into the received range (XOR
// 0x10000000), so the presenter's workbook 3 lives here as 3 + 0x10000000. Data from a file, the
// clipboard or a slide copy is poured into one target workbook (and, outside file loading, one
// target slide). Commands from the session are rebuilt without the send flag, so nothing
// received is sent back; commands from the other sources are rebuilt with it and published like
// local edits.
//
// Everything received is outside input: slide rectangles must be finite and within the size
// cap, and a message naming something that does not exist is dropped without a trace.
//
// Threads: the whiteboard window's thread, inside the decoding of a packet, file or array.

#include "whiteboard/stream/wbnetworkimpl.h"

#include <QRectF>

namespace ZB {

class IWbBoard;

class WhiteboardNetworkCallback : public IZB_WhiteboardNetworkCallback
{
public:
    // The board is not owned. fromNetwork is true only for the window's session instance.
    WhiteboardNetworkCallback(IWbBoard *board, bool fromNetwork, int targetWorkbookId = -1,
                              int targetSlideId = -1);
    ~WhiteboardNetworkCallback() override;

    void OnCallState(WbCallState state) override;
    void OnHello(const QVariantMap &map) override;
    void OnCommand(short workbookId, short slideId, int itemId, int undoIndex,
                   const QVariantMap &map) override;
    void OnPointer(short workbookId, short slideId, signed char pointerId, bool shown,
                   const QVariantMap &map) override;
    void OnCurrentSlide(short workbookId, short slideId, bool flag) override;
    void OnRemove(short workbookId, short slideId) override;
    void OnUndoIndex(short workbookId, short slideId, int undoIndex, bool flag) override;
    void OnImage(short workbookId, short imageId, const QString &format,
                 const QByteArray &bytes) override;
    void OnInfo(short workbookId, short slideId, const QVariantMap &map) override;
    void OnMap(const QVariantMap &map) override;
    void OnImageReference(short workbookId, short slideId, short imageId, bool add) override;
    void OnBatch(short workbookId, short slideId, bool begin) override;

    int targetWorkbookId() const { return m_targetWorkbookId; }
    int targetSlideId() const { return m_targetSlideId; }

    // The local id of a workbook id received from the session.
    static int mappedId(int workbookId) { return workbookId ^ 0x10000000; }
    // A slide rectangle a peer or file may set: finite, not negative, and no side or corner
    // beyond the largest picture a slide can be rendered to.
    static bool isAcceptableSlideRect(const QRectF &rect);

private:
    // True for the session's instance; other sources' current-slide, removal and undo-index
    // messages are logged and dropped.
    bool addressesTheSession(const char *what) const;
    IWbBoard *m_board;
    bool m_fromNetwork;
    int m_targetWorkbookId;
    int m_targetSlideId;
};

} // namespace ZB
