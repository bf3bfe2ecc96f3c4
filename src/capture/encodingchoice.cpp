#include "capture/encodingchoice.h"

#include "capture/displaycontext.h"
#include "core/trace.h"

#include <algorithm>
#include <chrono>

namespace ZB {

namespace {

bool tracing()
{
    return ZBTraceSettings::Instance().IsOn(2);
}

} // namespace

TileEncodingChoice::TileEncodingChoice() = default;

int TileEncodingChoice::StartQuality(int quality)
{
    switch (quality) {
    case 8:
        return 100;
    case 4:
        return 75;
    case 2:
        return 50;
    default:
        return 25;
    }
}

uchar TileEncodingChoice::ChannelMask(int channelBits)
{
    if (channelBits >= 1 && channelBits <= 7)
        return uchar((0xFFu << (8 - channelBits)) & 0xFF);
    return 0xFF;
}

HRESULT TileEncodingChoice::ReserveFrame(zbuint32 maxTileBytes)
{
    const zbuint64 l = maxTileBytes;
    auto reserve = [](CoderBuffer &buffer, zbuint64 size) {
        return size > 0xFFFFFFFFull ? E_OUTOFMEMORY : buffer.Reserve(zbuint32(size));
    };
    HRESULT first = S_OK;
    for (HRESULT hr : {reserve(m_qepEncoder, 5 * l), reserve(m_jpegEncoder, 2 * l), reserve(m_zlibEncoder, 2 * l)})
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    return first;
}

void TileEncodingChoice::FreeBuffers()
{
    m_histogram.Free();
    m_fixedPalette.Free();
    m_zlibEncoder.Free();
    m_qepEncoder.Free();
    m_jpegEncoder.Free();
    m_tileBuffer.Free();
}

void TileEncodingChoice::Record(int type, int quality, HRESULT result, zbuint32 length)
{
    if (m_pAttempts)
        m_pAttempts->push_back(Attempt{type, quality, result, length});
}

HRESULT TileEncodingChoice::EncodeTile(const DisplayContext *frame, int tile, zbuint32 budget,
                                       const TileCodecSettings &settings, int *type, zbuint32 *length,
                                       const uchar **data)
{
    if (!frame || !type || !length || !data)
        return E_POINTER;
    *type = 0;
    *length = 0;
    *data = nullptr;
    const int q0 = StartQuality(settings.quality);
    HRESULT hr;
    if (frame->GetBitsPerPixel() <= 23) {
        hr = TryZlib(tile, budget, type, length, data);
        if (SUCCEEDED(hr))
            return hr;
        return TryJpegLadder(tile, budget, q0, type, length, data);
    }
    if (settings.useQep) {
        const auto started = m_pAttempts ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
        hr = TryQep(tile, budget, settings, type, length, data);
        if (m_pAttempts && !m_pAttempts->empty() && m_pAttempts->back().type == TileTypeQep)
            m_pAttempts->back().seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (SUCCEEDED(hr))
            return hr;
    }
    // A changed tile goes out quickly first; once it has settled it is sent again sharper.
    hr = TryJpegLadder(tile, budget, std::min(q0, kFirstSendQuality), type, length, data);
    if (SUCCEEDED(hr))
        return hr;
    return TryZlib(tile, budget, type, length, data);
}

HRESULT TileEncodingChoice::RefineTile(const DisplayContext *frame, int tile, zbuint32 budget, int sentQuality,
                                       int *type, zbuint32 *length, const uchar **data)
{
    if (!frame || !type || !length || !data)
        return E_POINTER;
    *type = 0;
    *length = 0;
    *data = nullptr;
    // Raw pixels that seldom repeat their neighbours' bytes (a grainy photograph) never deflate
    // into a tile's budget: only JPEG can better such a tile.
    HRESULT hr = BytesSeldomRepeat() ? E_OUTOFMEMORY : TryZlib(tile, budget, type, length, data);
    if (SUCCEEDED(hr))
        return hr;
    // Full colour resolution betters even a JPEG of the same quality.
    m_jpegEncoder.SetFullChroma(true);
    // Each step below 100 costs about a decibel, so the steps are small; below 95 a resend at
    // full colour resolution can come out worse than the first send of a grainy picture: then
    // the tile stays as the viewers have it.
    hr = TryJpegLadder(tile, budget, 100, type, length, data, std::max(sentQuality, 94), 1);
    m_jpegEncoder.SetFullChroma(false);
    return hr;
}

HRESULT TileEncodingChoice::TryZlib(int tile, zbuint32 budget, int *type, zbuint32 *length, const uchar **data)
{
    const zbuint64 bytes = zbuint64(m_tileBuffer.GetStride()) * zbuint32(m_tileBuffer.GetHeight());
    HRESULT hr = m_zlibEncoder.Encode(m_tileBuffer.GetData(), zbuint32(std::min<zbuint64>(bytes, 0xFFFFFFFFu)));
    if (SUCCEEDED(hr) && m_zlibEncoder.GetLength() > budget)
        hr = E_OUTOFMEMORY;
    Record(TileTypeZlib, 0, hr, SUCCEEDED(hr) ? m_zlibEncoder.GetLength() : 0);
    if (FAILED(hr))
        return hr;
    *type = TileTypeZlib;
    *length = m_zlibEncoder.GetLength();
    *data = m_zlibEncoder.GetData();
    if (tracing())
        ZBTrace(2, QStringLiteral("%1 ZLIB: %2 %3").arg(tile).arg(*length).arg(QString()));
    return S_OK;
}

HRESULT TileEncodingChoice::TryJpegLadder(int tile, zbuint32 budget, int q0, int *type, zbuint32 *length,
                                          const uchar **data, int floor, int step)
{
    HRESULT hr = E_UNEXPECTED;
    for (int q = q0; q > floor; q -= step) {
        if (!m_jpegEncoder.GetData()) {
            hr = E_INVALIDARG;
            continue;
        }
        hr = m_jpegEncoder.EncodeTile(&m_tileBuffer, q);
        if (SUCCEEDED(hr)) {
            const zbuint32 n = m_jpegEncoder.GetLength();
            // A JPEG exactly at the budget is refused, unlike zlib and palette outputs.
            if (n < budget) {
                Record(TileTypeJpeg, q, hr, n);
                m_nLastJpegQuality = q;
                *type = TileTypeJpeg;
                *length = n;
                *data = m_jpegEncoder.GetData();
                if (tracing())
                    ZBTrace(2, QStringLiteral("%1 Jpeg%2: %3 %4").arg(tile).arg(q).arg(n).arg(QString()));
                return S_OK;
            }
            if (tracing())
                ZBTrace(2, QStringLiteral("%1 Jpeg%2: FAIL %3 %4").arg(tile).arg(q).arg(n).arg(QString()));
            hr = E_OUTOFMEMORY;
        }
        Record(TileTypeJpeg, q, hr, 0);
    }
    return hr;
}

bool TileEncodingChoice::ManyColours()
{
    const zbuint64 colours = zbuint64(m_histogram.GetCount());
    const zbuint64 pixels = zbuint64(m_tileBuffer.GetWidth()) * zbuint64(std::max(0, m_tileBuffer.GetHeight()));
    return FAILED(m_histogram.GetError()) || (colours > kMaxPaletteColours && 2 * colours > pixels);
}

bool TileEncodingChoice::BytesSeldomRepeat()
{
    const int bytes = m_tileBuffer.GetBitsPerPixel() / 8;
    const int width = m_tileBuffer.GetWidth();
    const int height = m_tileBuffer.GetHeight();
    const int stride = m_tileBuffer.GetStride();
    const uchar *pixels = m_tileBuffer.GetData();
    if (bytes < 2 || width <= 0 || height <= 0 || stride < width * bytes || !pixels)
        return false;
    // Deflate finds matches of three bytes and more: a pixel that shares two neighbouring colour
    // bytes with the pixel to its left or above (the third being the next byte) gives one.
    auto shares = [bytes](const uchar *p, const uchar *q) {
        return (p[0] == q[0] && p[1] == q[1]) || (bytes > 2 && p[1] == q[1] && p[2] == q[2]);
    };
    const zbuint64 pixelCount = zbuint64(width) * zbuint64(height);
    zbuint64 repeats = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = pixels + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const uchar *p = row + std::ptrdiff_t(x) * bytes;
            if ((x > 0 && shares(p, p - bytes)) || (y > 0 && shares(p, p - stride)))
                ++repeats;
        }
        if (2 * repeats >= pixelCount)
            return false;
    }
    return true;
}

int TileEncodingChoice::ReducePalette(int mode)
{
    const int colours = m_histogram.GetCount();
    int m = mode;
    for (;;) {
        int count;
        if (m <= 0) {
            // An exact pass over colours that are already distinct: the histogram itself gathered
            // them through the same exact table in the same order, so every colour keeps its own
            // index and none merges.
            for (int i = 0; i < colours; ++i)
                m_histogram.GetEntry(i).index = zbuint16(i);
            count = colours;
        } else {
            m_reductionPalette.Reset(m);
            // A pass that is not the last can stop as soon as it holds 256 colours: it fails, and
            // the next pass rewrites every entry's index.
            const bool lastPossible = m + 4 > 127;
            for (int i = 0; i < colours; ++i) {
                PaletteEntry &e = m_histogram.GetEntry(i);
                e.index = m_reductionPalette.Add(e.c0, e.c1, e.c2);
                if (!lastPossible && m_reductionPalette.GetCount() > 255)
                    break;
            }
            count = m_reductionPalette.GetCount();
        }
        if (count <= 255 || m + 4 > 127)
            return m;
        m += 4;
    }
}

HRESULT TileEncodingChoice::TryQep(int tile, zbuint32 budget, const TileCodecSettings &settings, int *type,
                                   zbuint32 *length, const uchar **data)
{
    const int bpp = m_tileBuffer.GetBitsPerPixel();
    const int width = m_tileBuffer.GetWidth();
    const int height = m_tileBuffer.GetHeight();
    const int stride = m_tileBuffer.GetStride();
    const uchar *pixels = m_tileBuffer.GetData();
    if (!bpp || width <= 0 || height <= 0 || !stride || !pixels)
        return E_INVALIDARG;
    const uchar mask = ChannelMask(settings.channelBits);

    m_histogram.Reset();
    HRESULT hr = m_histogram.Reserve(zbuint32(width) * zbuint32(height) * 2);
    if (FAILED(hr))
        return hr;
    switch (bpp) {
    case 16:
        hr = m_histogram.Collect16(pixels, width, height, stride, mask);
        break;
    case 24:
        hr = m_histogram.Collect24(pixels, width, height, stride, mask);
        break;
    case 32:
        hr = m_histogram.Collect32(pixels, width, height, stride, mask);
        break;
    default:
        hr = E_NOTIMPL;
        break;
    }
    if (FAILED(hr))
        return hr;
    m_histogram.SetLength(zbuint32(width) * zbuint32(height) * 2);
    // More than 4096 colours (or an exact table without room): some pixels have no index. The
    // palette codec cannot send them; JPEG takes the tile.
    if (FAILED(m_histogram.GetError())) {
        Record(TileTypeQep, settings.paletteType, E_ABORT, 0);
        return E_ABORT;
    }
    // A photograph: merging its colours costs more time and bytes than JPEG for a worse
    // picture, and the tile is sent again sharper once settled.
    if (settings.paletteType < 0 && ManyColours()) {
        Record(TileTypeQep, settings.mode, E_ABORT, 0);
        return E_ABORT;
    }

    int mode = 0;
    const ToleranceLookup *premerged = nullptr;
    if (settings.paletteType < 0) {
        mode = settings.mode;
        if (m_histogram.GetCount() > 255 && mode <= 127) {
            mode = ReducePalette(mode);
            // The last pass ran to the end at this very tolerance: the encoder's own merge would
            // give the same indices again.
            if (mode > 0)
                premerged = &m_reductionPalette;
        }
        m_nLastMode = mode;
    } else {
        const int t = settings.paletteType;
        if (t != m_fixedPalette.GetKind()) {
            m_fixedPalette.Load(t);
            ++m_nFixedLoads;
        }
        const int colours = m_histogram.GetCount();
        for (int i = 0; i < colours; ++i) {
            PaletteEntry &e = m_histogram.GetEntry(i);
            zbuint16 position = 0;
            if (!m_fixedPalette.FindColour(e.c0, e.c1, e.c2, &position)) {
                m_histogram.Reset();
                Record(TileTypeQep, t, E_ABORT, 0);
                return E_ABORT;
            }
            e.index = position;
        }
        m_histogram.SetFlags(m_fixedPalette.GetFlags());
        m_histogram.SetKind(m_fixedPalette.GetKind());
    }

    hr = m_qepEncoder.EncodeTile(&m_tileBuffer, mode, settings.sourceBits, &m_histogram, premerged);
    if (SUCCEEDED(hr) && m_qepEncoder.GetLength() > budget) {
        if (tracing()) {
            const QString what = settings.paletteType < 0 ? QStringLiteral("QEP-t%2").arg(mode)
                                                          : QStringLiteral("QEP-%2").arg(settings.paletteType);
            ZBTrace(2, QStringLiteral("%1 %2: FAIL %3 %4").arg(tile).arg(what).arg(m_qepEncoder.GetLength()).arg(QString()));
        }
        hr = E_OUTOFMEMORY;
    }
    Record(TileTypeQep, settings.paletteType < 0 ? mode : settings.paletteType, hr,
           SUCCEEDED(hr) ? m_qepEncoder.GetLength() : 0);
    if (FAILED(hr))
        return hr;
    *type = TileTypeQep;
    *length = m_qepEncoder.GetLength();
    *data = m_qepEncoder.GetData();
    return S_OK;
}

} // namespace ZB
