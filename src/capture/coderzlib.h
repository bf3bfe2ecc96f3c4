#pragma once

// Base of the zlib coders (the capture side's deflate encoder, the viewer's inflate decoder):
// a coder holding one z_stream. The derived coder initialises the stream and sets
// m_bInitialized; it ends the stream in its destructor.

#include "capture/coderbase.h"

#include <zlib.h>

namespace ZB {

class ZlibCoder : public BaseCoder
{
public:
    // The stream allocates through malloc/free with this coder as opaque pointer; it is not
    // initialised here.
    explicit ZlibCoder(zbuint32 size = 0);
    ~ZlibCoder() override;

    // Error 0 and used length 0; S_OK.
    HRESULT Reset() override;

    z_stream *GetStream() { return &m_stream; }

protected:
    static voidpf ZlibAlloc(voidpf opaque, uInt items, uInt size);
    static void ZlibFree(voidpf opaque, voidpf address);

    z_stream m_stream;
};

} // namespace ZB
