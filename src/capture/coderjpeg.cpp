/*
 * Routes libjpeg's error callbacks to the coder object. A fatal error reaches ErrorExit, which
 * finds the coder through client_data, records the failure in both error codes and jumps to
 * m_jmpBuffer. The remaining callbacks print nothing. A derived coder must therefore have called
 * setjmp on that buffer before it calls into the library.
 */
#include "capture/coderjpeg.h"

#include <cstring>

namespace ZB {

JpegCoder::JpegCoder(zbuint32 size)
    : BaseCoder(size)
{
    std::memset(&m_errorMgr, 0, sizeof(m_errorMgr));
    jpeg_std_error(&m_errorMgr);
    // Must follow jpeg_std_error, which fills these same pointers with the library's defaults.
    m_errorMgr.error_exit = &JpegCoder::ErrorExit;
    m_errorMgr.emit_message = &JpegCoder::EmitMessage;
    m_errorMgr.output_message = &JpegCoder::OutputMessage;
    m_errorMgr.format_message = &JpegCoder::FormatMessage;
    m_errorMgr.reset_error_mgr = &JpegCoder::ResetErrorManager;
    std::memset(&m_jmpBuffer, 0, sizeof(m_jmpBuffer));
}

JpegCoder::~JpegCoder() = default;

HRESULT JpegCoder::Reset()
{
    m_jpegError = S_OK;
    m_error = S_OK;
    m_nLength = 0;
    return S_OK;
}

jpeg_error_mgr *JpegCoder::InitErrorManager()
{
    m_errorMgr.error_exit = &JpegCoder::ErrorExit;
    m_errorMgr.emit_message = &JpegCoder::EmitMessage;
    m_errorMgr.output_message = &JpegCoder::OutputMessage;
    m_errorMgr.format_message = &JpegCoder::FormatMessage;
    m_errorMgr.reset_error_mgr = &JpegCoder::ResetErrorManager;
    return &m_errorMgr;
}

JpegCoder *JpegCoder::FromInfo(j_common_ptr info)
{
    return info ? static_cast<JpegCoder *>(info->client_data) : nullptr;
}

void JpegCoder::ErrorExit(j_common_ptr info)
{
    // libjpeg requires error_exit not to return; jump back to the coder's guard instead of
    // letting the library call exit().
    JpegCoder *coder = FromInfo(info);
    coder->SetError(E_ABORT);
    coder->m_jpegError = E_ABORT;
    std::longjmp(coder->m_jmpBuffer, 1);
}

// Warnings are neither printed nor counted in num_warnings.
void JpegCoder::EmitMessage(j_common_ptr, int)
{
}

void JpegCoder::OutputMessage(j_common_ptr)
{
}

void JpegCoder::FormatMessage(j_common_ptr, char *buffer)
{
    if (buffer)
        buffer[0] = '\0';
}

// Leaves num_warnings and msg_code as they are, where the library's default would clear them.
void JpegCoder::ResetErrorManager(j_common_ptr)
{
}

} // namespace ZB
