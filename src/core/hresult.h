#pragma once

// Result codes of the sharing library beyond the basic set in foundation/zbtypes.h.
// Callers test the sign only (SUCCEEDED/FAILED); the specific value tells what went wrong.

#include "foundation/zbtypes.h"

// An interface ID that a pooled object (packet, tile) does not answer. Reference-counted library
// objects answer E_NOTIMPL instead, so both values mean "no such interface" to a caller.
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
// A coding step did not complete: a codec stopped before the end of its stream, a buffer was too small.
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
// An object or a pool could not grow.
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// An argument out of range: zero lengths, null buffers given to coders, bad ids.
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
