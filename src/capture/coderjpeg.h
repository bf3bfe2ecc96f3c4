#pragma once

// Base of the JPEG coders over libjpeg (62 API). libjpeg reports fatal errors through
// error_exit, which must not return; ours records E_ABORT and longjmps back into the coder.
//
// Contract for derived coders: set the libjpeg object's client_data to the JpegCoder (as a
// JpegCoder*), install the error manager with InitErrorManager, and guard every region of libjpeg
// calls with `if (setjmp(m_jmpBuffer)) { ...the call failed, GetJpegError() is E_ABORT... }`.
// Keep objects with destructors out of such regions (longjmp skips them).

#include "capture/coderbase.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace ZB {

class JpegCoder : public BaseCoder
{
public:
    explicit JpegCoder(zbuint32 size = 0);
    ~JpegCoder() override;

    // JPEG error code 0, error 0, used length 0; S_OK.
    HRESULT Reset() override;

    HRESULT GetJpegError() const { return m_jpegError; }
    void SetJpegError(HRESULT code) { m_jpegError = code; }

    // Points the object's err at this coder's error manager (own operations, no output).
    jpeg_error_mgr *InitErrorManager();

    // The coder behind a libjpeg object whose client_data was set by the coder.
    static JpegCoder *FromInfo(j_common_ptr info);

protected:
    static void ErrorExit(j_common_ptr info);
    static void EmitMessage(j_common_ptr info, int level);
    static void OutputMessage(j_common_ptr info);
    static void FormatMessage(j_common_ptr info, char *buffer);
    static void ResetErrorManager(j_common_ptr info);

    jpeg_error_mgr m_errorMgr;
    HRESULT m_jpegError = S_OK;
    // The bytes being decoded, kept so the source can be served again from its start.
    const uchar *m_pSource = nullptr;
    zbuint32 m_nSourceLength = 0;
    std::jmp_buf m_jmpBuffer;
};

} // namespace ZB
