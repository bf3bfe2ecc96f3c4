/*
 * Decodes one JPEG image held in memory into caller-supplied rows of 16, 24 or 32 bits per pixel
 * through libjpeg-turbo. The constructor installs the source callbacks once; DecodeImage then
 * points that source at the new bytes, checks the header, reads scanlines and destroys the library
 * state before returning. Failures arrive in two ways: a jump back to the setjmp point, or a code
 * left in m_jpegError by a callback, which is why that field is tested after library calls. Both
 * the source and the error field belong to the object, so one decoder handles one image at a time.
 */
#include "viewer/jpegdecoder.h"

#include <cstring>

namespace ZB {

namespace {
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
}

JpegDecoder::JpegDecoder()
{
    std::memset(&m_decompress, 0, sizeof(m_decompress));
    std::memset(&m_source, 0, sizeof(m_source));
    m_source.init_source = &JpegDecoder::SourceInit;
    m_source.fill_input_buffer = &JpegDecoder::SourceFill;
    m_source.skip_input_data = &JpegDecoder::SourceSkip;
    // The library's own restart-marker recovery is used; the other four callbacks are specific to
    // memory input.
    m_source.resync_to_restart = &jpeg_resync_to_restart;
    m_source.term_source = &JpegDecoder::SourceTerm;
}

JpegDecoder::~JpegDecoder() = default;

HRESULT JpegDecoder::Reset()
{
    m_scanline.Reset();
    m_jpegError = S_OK;
    m_error = S_OK;
    m_nLength = 0;
    return S_OK;
}

JpegDecoder *JpegDecoder::FromDecompress(j_decompress_ptr info)
{
    // The downcast holds because DecodeImage stores this object in client_data as a JpegCoder
    // pointer.
    return static_cast<JpegDecoder *>(FromInfo(reinterpret_cast<j_common_ptr>(info)));
}

void JpegDecoder::ServeEnd()
{
    m_source.next_input_byte = kEndOfImage;
    m_source.bytes_in_buffer = sizeof(kEndOfImage);
}

void JpegDecoder::SourceInit(j_decompress_ptr info)
{
    FromDecompress(info)->m_jpegError = S_OK;
}

boolean JpegDecoder::SourceFill(j_decompress_ptr info)
{
    // The whole tile was served at once: being asked for more means the data ran out.
    JpegDecoder *self = FromDecompress(info);
    // TRUE tells the library that bytes are available, so it goes on to the end marker instead of
    // suspending. The failure survives in m_jpegError, where DecodeImage picks it up.
    self->m_jpegError = E_ABORT;
    self->ServeEnd();
    return TRUE;
}

void JpegDecoder::SourceSkip(j_decompress_ptr info, long count)
{
    JpegDecoder *self = FromDecompress(info);
    if (count <= 0)
        return;
    // With 100 bytes left, a skip of 30 leaves 70, while a skip of 120 aborts. Skipping exactly
    // what is left is accepted and leaves an empty buffer, so a later request goes to SourceFill.
    if (size_t(count) <= self->m_source.bytes_in_buffer) {
        self->m_source.next_input_byte += count;
        self->m_source.bytes_in_buffer -= size_t(count);
        return;
    }
    self->m_jpegError = E_ABORT;
    self->ServeEnd();
}

void JpegDecoder::SourceTerm(j_decompress_ptr)
{
}

HRESULT JpegDecoder::DecodeImage(const uchar *src, zbuint32 len, int width, int height, int depth, uchar *dst,
                                 zbuint32 rowBytes, zbuint32 *written)
{
    if (!src || !len || width <= 0 || height <= 0 || !dst || !written)
        return E_INVALIDARG;
    const int pixelBytes = depth / 8;
    // Rows may be padded but not short: 100 pixels at 24 bits need a rowBytes of at least 300. A
    // call refused up to here leaves *written untouched.
    if ((depth != 16 && depth != 24 && depth != 32) || rowBytes < zbuint32(width) * zbuint32(pixelBytes))
        return E_INVALIDARG;
    *written = 0;
    if (FAILED(m_scanline.Reserve(zbuint32(width) * 3)))
        return E_OUTOFMEMORY;

    m_jpegError = S_OK;
    m_pSource = src;
    m_nSourceLength = len;
    jpeg_decompress_struct *info = &m_decompress;
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors through it.
    info->err = InitErrorManager();
    // Everything between here and the destroy runs under the jump guard; no object with a
    // destructor lives in this region.
    if (setjmp(m_jmpBuffer)) {
        jpeg_destroy_decompress(info);
        m_jpegError = E_ABORT;
        return E_ABORT;
    }
    // This call clears the struct, so src can only be attached after it.
    jpeg_create_decompress(info);
    info->client_data = static_cast<JpegCoder *>(this);
    info->src = &m_source;
    m_source.next_input_byte = src;
    m_source.bytes_in_buffer = len;

    bool started = false;
    bool complete = false;
    if (jpeg_read_header(info, TRUE) == JPEG_HEADER_OK && m_jpegError == S_OK) {
        // The tile's size is fixed by the grid; an image of another size would overrun the
        // scanline and tile buffers.
        if (info->image_width != JDIMENSION(width) || info->image_height != JDIMENSION(height)) {
            m_jpegError = E_ABORT;
        } else {
            // libjpeg-turbo writes the frame's blue-first order itself at 24 and 32 bits; 16-bit
            // words are packed from RGB scanlines below.
            info->out_color_space = depth == 24 ? JCS_EXT_BGR : depth == 32 ? JCS_EXT_BGRX : JCS_RGB;
            if (jpeg_start_decompress(info) && m_jpegError == S_OK) {
                started = true;
                // Expected components are 3 for depth 24, 4 for depth 32, and 3 for depth 16,
                // whose RGB scanlines are packed afterwards.
                if (info->output_width != JDIMENSION(width) || info->output_height != JDIMENSION(height)
                    || info->output_components != pixelBytes + (depth == 16 ? 1 : 0))
                    m_jpegError = E_ABORT;
            }
        }
    } else if (m_jpegError == S_OK) {
        m_jpegError = E_ABORT;
    }

    if (started && m_jpegError == S_OK && depth != 16) {
        // Straight into the tile rows, several at a time.
        JSAMPROW rows[16];
        while (info->output_scanline < info->output_height && m_jpegError == S_OK) {
            // The library may deliver fewer rows than requested, so the position is read from it
            // anew on each round. If requests are met in full, 40 rows arrive as 16, 16 and 8.
            const JDIMENSION y = info->output_scanline;
            const JDIMENSION count = qMin<JDIMENSION>(16, info->output_height - y);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = dst + size_t(y + i) * rowBytes;
            const JDIMENSION got = jpeg_read_scanlines(info, rows, count);
            if (got == 0 || m_jpegError != S_OK)
                break;
            // JCS_EXT_BGRX leaves the fourth byte undefined; clearing it gives the frame a fixed
            // value.
            if (depth == 32) {
                for (JDIMENSION i = 0; i < got; ++i)
                    for (int x = 0; x < width; ++x)
                        rows[i][x * 4 + 3] = 0;
            }
        }
    } else if (started && m_jpegError == S_OK) {
        JSAMPROW row = m_scanline.GetData();
        while (info->output_scanline < info->output_height && m_jpegError == S_OK) {
            const JDIMENSION y = info->output_scanline;
            if (jpeg_read_scanlines(info, &row, 1) != 1 || m_jpegError != S_OK)
                break;
            const uchar *s = row;
            uchar *d = dst + size_t(y) * rowBytes;
            // Blue in bits 10-14, green 5-9, red 0-4, high byte first.
            for (int x = 0; x < width; ++x, s += 3, d += 2) {
                // Red 255, green 128, blue 64 become 31, 16 and 8, giving the word 0x221F, stored
                // as 0x22 then 0x1F.
                const unsigned word = unsigned(s[2] >> 3) << 10 | unsigned(s[1] >> 3) << 5 | unsigned(s[0] >> 3);
                d[0] = uchar(word >> 8);
                d[1] = uchar(word);
            }
        }
    }
    if (started) {
        // jpeg_finish_decompress raises an error if scanlines are still unread, so it is called
        // only for a full image.
        complete = info->output_scanline == info->output_height && m_jpegError == S_OK;
        if (complete)
            jpeg_finish_decompress(info);
    }
    jpeg_destroy_decompress(info);
    // Finishing reads on to the end marker and may itself run out of data, hence the second look
    // at m_jpegError.
    if (complete && m_jpegError == S_OK) {
        *written = zbuint32(height) * rowBytes;
        return S_OK;
    }
    return m_jpegError == S_OK ? E_ABORT : m_jpegError;
}

} // namespace ZB
