#pragma once

// The viewer's screen update decoder: turns the records of the screen update stream (display
// format, region, end of presentation, zlib/JPEG/QEP tiles and full frames), arriving in the data
// of KMRP packets one packet at a time, back into tiles for the draw sink and into its own copy of
// the remote screen.
//
// Threads: no lock. Every operation, and every call into the sinks, runs on the thread that
// drains the render queue (the GUI thread); construction and deletion may happen elsewhere.
// Sizes read from the wire are never trusted: geometry outside 8/16/24/32 bits and 1-16384 pixels
// per side, or of more pixels than DisplayContext::kMaxWireArea (logged once per decoder), is
// refused, a region with an edge beyond 16384 is refused (logged once per decoder), tile numbers
// outside the grid are refused and their payload skipped.
//
// A display format sizes the frame and every picture of the draw sink. While formats are held
// (HoldFormatChanges), one takes effect only when the next other record needs it or when
// ApplyPendingFormat is called (the render queue does when it is drained), so a run of formats
// costs one allocation, for the last of them.

#include "capture/coderbase.h"
#include "capture/displaycontext.h"
#include "viewer/idecoder.h"
#include "viewer/jpegdecoder.h"
#include "viewer/qepdecoder.h"
#include "viewer/zlibdecoder.h"

#include <QImage>
#include <QObject>

namespace ZB {

class FullFrameZipDecoder : public QObject, public DebugObject, public IDecoder, public IDecoderError
{
    Q_OBJECT

public:
    // Record types (first byte of a record).
    enum : uchar {
        RecordFullFrame = 0,
        RecordZlibTile = 2,
        RecordJpegTile = 3,
        RecordQepTile = 4,
        RecordDisplayFormat = 10,
        RecordRegion = 11,
        RecordEndOfPresentation = 12,
    };
    // Packet flag: a record starts at the first data byte.
    static constexpr uchar FlagRecordStart = 4;
    // Input buffer: the largest 16-bit tile length, reserved by the rounding rule (65,664 bytes).
    static constexpr zbuint32 InputBufferSize = 65536;

    // Neither sink is owned; either may be null. Ends by calling Initialize.
    FullFrameZipDecoder(IRemoteDrawEvent *draw, IDecoderError *errors, const QString &name);
    ~FullFrameZipDecoder() override;

    // Uninitialize, then the input buffer; S_OK or E_OUTOFMEMORY.
    HRESULT Initialize() override;
    // Frees the frame, tile and input buffers; keeps the coders and the record state. S_FALSE.
    HRESULT Uninitialize() override;
    HRESULT Decode(const uchar *data, zbuint32 length, uchar flags) override;

    // Off (the default): a display format takes effect as it is read. On: see above.
    void HoldFormatChanges(bool on) { m_bHoldFormats = on; }
    // The held display format takes effect: the frame is sized for it and the draw sink told.
    // S_FALSE when none is held.
    HRESULT ApplyPendingFormat();
    bool IsFormatPending() const { return m_bFormatPending; }
    // Frames sized for a new format in the decoder's life; for tests and diagnostics.
    int GetFormatsApplied() const { return m_nFormatsApplied; }

    // Filters in front of the error sink: each kind reaches the sink once in the decoder's life;
    // later calls, and calls without sink, give E_FAIL.
    HRESULT OnUnsupportedData() override;
    HRESULT OnDecodeError(const QString &text) override;

    // The remote screen at the stream's depth (rows packed, top first), or null before a display
    // format; and the geometry it was sized for.
    const uchar *GetFrame() const { return m_context.GetFrame(); }
    zbuint32 GetFrameBytes() const { return m_context.GetFrame() ? m_context.GetOwnedBytes() : 0; }
    int GetFrameWidth() const { return m_nFrameWidth; }
    int GetFrameHeight() const { return m_nFrameHeight; }
    int GetFrameDepth() const { return m_nFrameDepth; }
    const DisplayContext &GetDisplayContext() const { return m_context; }
    zbuint32 GetInputCapacity() { return m_input.GetCapacity(); }

private:
    // Record states. 0, 1 and 3 are the stream's; the other two keep the reader in step after a
    // tile header cut at a packet's end or a tile that was refused.
    enum State { StateIdle = 0, StateFullFrame = 1, StateTileData = 3, StateTileHeader = 4, StateSkip = 5 };

    HRESULT ReadRecords(const uchar *data, zbuint32 length, zbuint32 *consumed);
    HRESULT ReadDisplayFormat(const uchar *data, zbuint32 length);
    HRESULT ReadRegion(const uchar *data, zbuint32 length);
    HRESULT ReadFullFrameHeader(const uchar *data, zbuint32 length, zbuint32 *consumed);
    HRESULT ReadFullFrameData(const uchar *data, zbuint32 length);
    // header points at 5 complete header bytes.
    HRESULT ReadTileHeader(const uchar *header);
    HRESULT DecodeTile();
    HRESULT DecodeZlibTile();
    HRESULT DecodeJpegTile();
    HRESULT DecodeQepTile();
    // Converts the tile buffer into a 32-bit image and hands it to the draw sink.
    HRESULT DeliverTile();
    void ResetTileState();
    void AbandonPartialHeader();

    CoderBuffer m_tileBuffer;
    CoderBuffer m_input;
    zbuint32 m_nExpected = 0;
    zbuint32 m_nGathered = 0;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    int m_nFrameDepth = 0;
    DisplayContext m_context;
    int m_nState = StateIdle;

    int m_nColumn = 0;
    int m_nRow = 0;
    int m_nTileWidth = 0;
    int m_nTileHeight = 0;
    int m_nRowBytes = 0;
    int m_nTileNumber = 0;
    uchar m_bLast = 0;
    uchar m_tileType = RecordZlibTile;

    uchar m_header[5] = {};
    zbuint32 m_nHeaderBytes = 0;
    zbuint32 m_nSkip = 0;

    IRemoteDrawEvent *m_pDraw = nullptr;
    IDecoderError *m_pErrors = nullptr;
    bool m_bUnsupportedReported = false;
    bool m_bDecodeErrorReported = false;
    bool m_bRegionRefusalLogged = false;
    bool m_bFormatRefusalLogged = false;
    bool m_bHoldFormats = false;
    bool m_bFormatPending = false;
    uchar m_pendingFormat[6] = {};
    int m_nFormatsApplied = 0;

    ZlibDecoder m_zlib;
    QepDecoder m_qep;
    JpegDecoder m_jpeg;
    QImage m_image;   // reused while tiles keep their size
};

} // namespace ZB
