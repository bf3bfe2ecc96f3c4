#pragma once

// The decompression side of the JPEG coder: decodes one tile's JPEG image from memory, one
// scanline at a time, into the frame's pixel format.

#include "capture/coderjpeg.h"

namespace ZB {

class JpegDecoder : public JpegCoder
{
public:
    JpegDecoder();
    ~JpegDecoder() override;

    // Scanline buffer emptied, JPEG error code 0, error 0, used length 0; S_OK.
    HRESULT Reset() override;

    // Decodes the JPEG image in src/len, which must be exactly width x height, into dst as rows
    // of rowBytes at depth 16, 24 or 32 (frame pixel format: blue, green, red order; 16 bits a
    // big-endian word with blue in bits 10-14, green 5-9, red 0-4). dst must hold height x
    // rowBytes bytes. *written = height x rowBytes on success.
    // E_INVALIDARG for missing arguments or another depth; E_ABORT for any library error, data
    // that runs out, or an image of another size (refused before it is decompressed).
    HRESULT DecodeImage(const uchar *src, zbuint32 len, int width, int height, int depth, uchar *dst,
                        zbuint32 rowBytes, zbuint32 *written);

private:
    static void SourceInit(j_decompress_ptr info);
    static boolean SourceFill(j_decompress_ptr info);
    static void SourceSkip(j_decompress_ptr info, long count);
    static void SourceTerm(j_decompress_ptr info);
    static JpegDecoder *FromDecompress(j_decompress_ptr info);
    // Points the source at a lone end-of-image marker, so the library reads nothing outside the
    // tile's bytes after an error.
    void ServeEnd();

    CoderBuffer m_scanline;
    jpeg_decompress_struct m_decompress;
    jpeg_source_mgr m_source;
};

} // namespace ZB
