#pragma once

// Fixed-width types shared by the sharing library and the application. They are registered
// as metatypes under these names so queued signals can carry them across threads.

#include <QtGlobal>
#include <QMetaType>
#include <QUuid>

using zbint8 = qint8;
using zbuint8 = quint8;
using zbint16 = qint16;
using zbuint16 = quint16;
using zbint32 = qint32;
using zbuint32 = quint32;
using zbint64 = qint64;
using zbuint64 = quint64;
using zbhandle = quintptr;
using zbuid = QUuid;

// Results of library operations and of some application slots. Negative values are failures.
using HRESULT = qint32;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Registers the names above for queued connections; safe to call more than once.
void RegisterZbMetaTypes();
