#pragma once

// Result codes of the HTTP client beyond the basic set in foundation/zbtypes.h.

#include "foundation/zbtypes.h"

namespace net {

// An argument out of range: a null receiver, a read of no bytes, a null buffer.
inline constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);

} // namespace net
