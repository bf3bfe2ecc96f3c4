#pragma once

// The choice of codec for each changed tile, within the frame's byte budget. Frames of 24 bits
// per pixel or more try the palette codec first (when enabled) unless the tile is photographic
// (more colours than a palette holds and than half its pixels), then JPEG at a falling quality (at most kFirstSendQuality), then
// zlib; shallower frames try zlib, then JPEG. The capture engine owns one instance, reserves
// its buffers once per frame and asks for each tile after loading it into the tile buffer.
// Used only in the capture thread.

#include "capture/jpegencoder.h"
#include "capture/paletteimage.h"
#include "capture/qepencoder.h"
#include "capture/tilebuffer.h"
#include "capture/zlibencoder.h"

#include <vector>

namespace ZB {

class DisplayContext;

// The codec settings of the capture configuration, read by the engine for every tile.
struct TileCodecSettings
{
    bool useQep = false;
    int quality = 4;        // 8 High, 4 Good, 2 Medium, 1 Low
    int paletteType = -1;   // -1 adaptive, else a fixed colour set (0 cube, 3 greys)
    int sourceBits = 24;    // palette entries: 16 -> 2 bytes, 24 -> 3 bytes
    int channelBits = 8;    // bits kept per colour component before gathering
    int mode = 0;           // tolerance of the adaptive palette
};

// Tile record types of the screen update stream.
enum TileType : int { TileTypeZlib = 2, TileTypeJpeg = 3, TileTypeQep = 4 };

class TileEncodingChoice
{
public:
    // One codec call that EncodeTile made, for measurements.
    struct Attempt
    {
        int type;          // TileType of the codec
        int quality;       // JPEG quality, or the palette tolerance / fixed type
        HRESULT result;    // the codec's result, E_OUTOFMEMORY for an output over the budget
        zbuint32 length;   // bytes produced (0 on failure)
        double seconds = 0; // palette-codec attempts only: the whole attempt, colour gathering included
    };

    TileEncodingChoice();

    // Before a frame's tiles, L = the frame's largest tile in bytes: 5 x L for the palette codec's
    // output, 2 x L each for JPEG and zlib. A failed reservation leaves that buffer without bytes
    // and its codec fails; the result is the first failure, S_OK otherwise.
    HRESULT ReserveFrame(zbuint32 maxTileBytes);
    // Frees every buffer (the engine's Close).
    void FreeBuffers();

    // Encodes the tile held in GetTileBuffer() (tile = its number, for traces). On success *type is
    // TileTypeZlib/Jpeg/Qep, *length the payload's size (<= budget; JPEG < budget) and *data
    // points into that codec's output, valid until that codec runs again. On failure the last
    // attempt's result: E_OUTOFMEMORY when it did not fit, else the codec's failure. E_POINTER for
    // null arguments.
    HRESULT EncodeTile(const DisplayContext *frame, int tile, zbuint32 budget, const TileCodecSettings &settings,
                       int *type, zbuint32 *length, const uchar **data);

    // A tile sent lossy at sentQuality, sent again as well as the budget allows: zlib (exact)
    // when it fits (not tried where the bytes seldom repeat), else JPEG with colour at full
    // resolution at the first quality from 100 down to 95 that fits and is above sentQuality.
    // Results as EncodeTile; E_OUTOFMEMORY when nothing better fits.
    HRESULT RefineTile(const DisplayContext *frame, int tile, zbuint32 budget, int sentQuality, int *type,
                       zbuint32 *length, const uchar **data);
    // The quality of the last JPEG that fitted.
    int GetLastJpegQuality() const { return m_nLastJpegQuality; }

    // The palette-codec attempt alone, as EncodeTile makes it for deep frames with UseQep set
    // (same results); for measurements and tests.
    HRESULT EncodePalette(int tile, zbuint32 budget, const TileCodecSettings &settings, int *type, zbuint32 *length,
                          const uchar **data)
    {
        return TryQep(tile, budget, settings, type, length, data);
    }

    // The highest JPEG quality of a tile's first send: on photographs about 40 dB for an eighth
    // of quality 100's bytes (85 costs a quarter more for half a decibel); the settled tile is
    // sent again from 100.
    static constexpr int kFirstSendQuality = 70;
    // An adaptive palette of more colours would have to merge them; where the colours also
    // outnumber half the pixels the tile goes to JPEG instead.
    static constexpr int kMaxPaletteColours = 255;

    // JPEG start quality of a quality level: 8 -> 100, 4 -> 75, 2 -> 50, else 25.
    static int StartQuality(int quality);
    // Channel mask: 0xFF, or the top channelBits bits for 1 to 7.
    static uchar ChannelMask(int channelBits);

    TileBuffer &GetTileBuffer() { return m_tileBuffer; }
    Histogram &GetHistogram() { return m_histogram; }
    FixedPalette &GetFixedPalette() { return m_fixedPalette; }
    ZlibEncoder &GetZlibEncoder() { return m_zlibEncoder; }
    JpegEncoder &GetJpegEncoder() { return m_jpegEncoder; }
    QepEncoder &GetQepEncoder() { return m_qepEncoder; }
    // Tolerance the last palette reduction settled on, and how many fixed-set loads happened.
    int GetLastMode() const { return m_nLastMode; }
    int GetFixedPaletteLoads() const { return m_nFixedLoads; }

    // Records every codec call into log (null: stop recording). The log is not owned.
    void SetAttemptLog(std::vector<Attempt> *log) { m_pAttempts = log; }

private:
    HRESULT TryZlib(int tile, zbuint32 budget, int *type, zbuint32 *length, const uchar **data);
    // Qualities from q0 down in steps of step, while above floor.
    HRESULT TryJpegLadder(int tile, zbuint32 budget, int q0, int *type, zbuint32 *length, const uchar **data,
                          int floor = 9, int step = 10);
    HRESULT TryQep(int tile, zbuint32 budget, const TileCodecSettings &settings, int *type, zbuint32 *length,
                   const uchar **data);
    // Merges the histogram's colours with tolerances from mode upwards in steps of 4 until at most
    // 255 remain or the next step would pass 127; returns the tolerance settled on.
    int ReducePalette(int mode);
    // The histogram just gathered holds more colours than a palette and than half the tile's
    // pixels (or more than it can count): a photograph.
    bool ManyColours();
    // Fewer than half the tile's pixels share two neighbouring colour bytes with the pixel to
    // their left or above: its raw bytes hardly deflate.
    bool BytesSeldomRepeat();
    void Record(int type, int quality, HRESULT result, zbuint32 length);

    TileBuffer m_tileBuffer{0};
    ZlibEncoder m_zlibEncoder{32767};
    QepEncoder m_qepEncoder{32767};
    JpegEncoder m_jpegEncoder{32767};
    Histogram m_histogram{0};
    ToleranceLookup m_reductionPalette;
    FixedPalette m_fixedPalette{0};
    int m_nLastMode = 0;
    int m_nLastJpegQuality = 0;
    int m_nFixedLoads = 0;
    std::vector<Attempt> *m_pAttempts = nullptr;
};

} // namespace ZB
