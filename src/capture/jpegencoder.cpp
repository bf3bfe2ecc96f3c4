#include "capture/jpegencoder.h"

#include <cstring>

namespace ZB {

JpegEncoder::JpegEncoder(zbuint32 size) : JpegCoder(size)
{
    std::memset(&m_cinfo, 0, sizeof m_cinfo);
    std::memset(&m_dest, 0, sizeof m_dest);
    m_dest.self = this;
    m_dest.pub.init_destination = &JpegEncoder::InitDestination;
    m_dest.pub.empty_output_buffer = &JpegEncoder::EmptyOutputBuffer;
    m_dest.pub.term_destination = &JpegEncoder::TermDestination;
    m_cinfo.err = InitErrorManager();
    if (setjmp(m_jmpBuffer)) {
        // Creation ran out of memory: every encoding answers E_ABORT.
        jpeg_destroy_compress(&m_cinfo);
        return;
    }
    jpeg_create_compress(&m_cinfo);
    m_cinfo.client_data = static_cast<JpegCoder *>(this);
    m_bCompressorReady = true;
}

JpegEncoder::~JpegEncoder()
{
    if (m_bCompressorReady)
        jpeg_destroy_compress(&m_cinfo);
}

HRESULT JpegEncoder::Reset()
{
    m_nOutputLength = 0;
    m_rowBuffer.Reset();
    return JpegCoder::Reset();
}

JpegEncoder::Destination *JpegEncoder::DestinationOf(j_compress_ptr info)
{
    return reinterpret_cast<Destination *>(info->dest);
}

void JpegEncoder::InitDestination(j_compress_ptr info)
{
    Destination *d = DestinationOf(info);
    d->self->m_jpegError = S_OK;
    d->pub.next_output_byte = d->start;
    d->pub.free_in_buffer = d->capacity;
}

boolean JpegEncoder::EmptyOutputBuffer(j_compress_ptr info)
{
    // The stream outgrew the room: remember it and let the library go on over the same bytes,
    // so that it can finish cleanly; the result is E_ABORT.
    Destination *d = DestinationOf(info);
    d->self->m_jpegError = E_ABORT;
    d->pub.next_output_byte = d->start;
    d->pub.free_in_buffer = d->capacity;
    return TRUE;
}

void JpegEncoder::TermDestination(j_compress_ptr info)
{
    Destination *d = DestinationOf(info);
    d->self->m_nOutputLength = d->capacity - zbuint32(d->pub.free_in_buffer);
}

void JpegEncoder::ConvertRow(const uchar *s, int bitsPerPixel, int width)
{
    uchar *d = m_rowBuffer.GetData();
    switch (bitsPerPixel) {
    case 32:
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x, s += 3, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
        break;
    case 16:
        for (int x = 0; x < width; ++x, s += 2, d += 3) {
            const unsigned v = (unsigned(s[0]) << 8) | s[1];
            d[0] = uchar((v & 31) << 3);
            d[1] = uchar(((v >> 5) & 31) << 3);
            d[2] = uchar(((v >> 10) & 31) << 3);
        }
        break;
    default:
        break;
    }
}

HRESULT JpegEncoder::EncodeImage(const uchar *pixels, int bitsPerPixel, int width, int height, int stride,
                                 uchar *dst, zbuint32 *length, int quality)
{
    Reset();
    if (!pixels || !bitsPerPixel || width <= 0 || height <= 0 || !stride || !dst || !length || !*length)
        return E_INVALIDARG;
    // Only the frame depths that have a defined sample layout; anything else would compress
    // whatever the row buffer happened to hold.
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return E_NOTIMPL;
    if (!m_bCompressorReady)
        return E_ABORT;
    const HRESULT reserved = m_rowBuffer.Reserve(zbuint32(width) * 3);
    if (FAILED(reserved))
        return reserved;
    m_dest.start = dst;
    m_dest.capacity = *length;
    const HRESULT hr = Compress(pixels, bitsPerPixel, width, height, stride, quality);
    if (SUCCEEDED(hr))
        *length = m_nOutputLength;
    return hr;
}

HRESULT JpegEncoder::Compress(const uchar *pixels, int bitsPerPixel, int width, int height, int stride, int quality)
{
    if (setjmp(m_jmpBuffer)) {
        // A fatal libjpeg error: ErrorExit recorded E_ABORT and jumped here. Abort leaves the
        // object ready for the next tile.
        jpeg_abort_compress(&m_cinfo);
        m_jpegError = E_ABORT;
        return E_ABORT;
    }
    m_cinfo.image_width = JDIMENSION(width);
    m_cinfo.image_height = JDIMENSION(height);
    m_cinfo.input_components = 3;
    m_cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&m_cinfo);
    jpeg_set_quality(&m_cinfo, quality, TRUE);
    // Tables fitted to the tile: the standard ones cost about 400 bytes of a tile's 1 to 3 KB, and
    // any baseline decoder reads fitted tables as well.
    m_cinfo.optimize_coding = TRUE;
    if (m_bFullChroma) {
        m_cinfo.comp_info[0].h_samp_factor = 1;
        m_cinfo.comp_info[0].v_samp_factor = 1;
        // At the top qualities the integer transform's rounding is most of the loss left.
        m_cinfo.dct_method = JDCT_FLOAT;
    }
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo reads blue-first pixels itself, with the same colour conversion as for RGB
    // samples (the stream is byte for byte the same), so 24- and 32-bit rows go in unconverted.
    // The input space is set after the defaults, which would otherwise pick it again.
    const bool direct = bitsPerPixel == 24 || bitsPerPixel == 32;
    if (direct) {
        m_cinfo.in_color_space = bitsPerPixel == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
        m_cinfo.input_components = bitsPerPixel / 8;
    }
#else
    const bool direct = false;
#endif
    m_cinfo.dest = &m_dest.pub;
    jpeg_start_compress(&m_cinfo, TRUE);
    JSAMPROW row[1] = {m_rowBuffer.GetData()};
    for (int y = 0; y < height && m_jpegError >= 0; ++y) {
        if (direct) {
            row[0] = const_cast<uchar *>(pixels + std::ptrdiff_t(y) * stride);
        } else {
            ConvertRow(pixels + std::ptrdiff_t(y) * stride, bitsPerPixel, width);
        }
        jpeg_write_scanlines(&m_cinfo, row, 1);
    }
    if (m_jpegError < 0) {
        // Rows after an overflow are not fed; the library would otherwise refuse to finish.
        jpeg_abort_compress(&m_cinfo);
        return m_jpegError;
    }
    jpeg_finish_compress(&m_cinfo);
    return m_jpegError;
}

HRESULT JpegEncoder::EncodeTile(ICoderTile *tile, int quality)
{
    if (!tile || !m_pData || !m_nCapacity)
        return E_INVALIDARG;
    ICoderBuffer *buffer = tile->GetBuffer();
    if (!buffer)
        return E_INVALIDARG;
    zbuint32 n = m_nCapacity;
    const HRESULT hr = EncodeImage(buffer->GetData(), tile->GetBitsPerPixel(), tile->GetWidth(), tile->GetHeight(),
                                   tile->GetStride(), m_pData, &n, quality);
    if (SUCCEEDED(hr))
        m_nLength = n;
    return hr;
}

} // namespace ZB
