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

// The other types the program's queued signals carry. The fixed-width types above are real
// fixed-width types on this 64-bit platform (zbint32 is a 32-bit int, not a 64-bit long), so a
// value copied by a queued connection keeps its width.
//
// The shared enumerations below are declared here, opaquely, so that every queued signal and
// this registration see one and the same type. The module that owns an enumeration's values
// completes the declaration with the same underlying type, e.g. `enum EKn4Result : int { ... };`.

// Result of trying to join a session (0 success, 700-713, 800-811, 900, 901).
enum EKn4Result : int;
// Network speed class of a call, 0 to 2.
enum ESpeed : int;
// The preferred network speed setting.
enum EPrefSpeed : int;
// Remote mouse-cursor kind, mouse-event kind, key-event kind and key modifier flags of the
// sharing library.
enum ETlMouseCursor : int;
enum ETlMouseEvent : int;
enum ETlKeyEvent : int;
enum ETlKeyFlag : int;

// Registers, in this order: zbint8, zbuint8, zbint16, zbuint16, zbint32, zbuint32, zbint64,
// zbuint64, zbhandle, zbuid, ETerminalType, ETlMouseCursor, ETlMouseEvent, ETlKeyEvent,
// ETlKeyFlag, EKn4Result, EPrefSpeed, ESpeed, EHelpPanel, ETone and QAudio::State.
// The integer aliases (and ETerminalType, which the sharing library defines as an int) become
// typedefs of Qt's built-in integer meta-types; the rest are meta-types of their own, copied
// by value. Called once by the application object before any queued connection is made;
// calling it again changes nothing. Any thread, though the GUI thread is the one that does.
void RegisterSignalTypes();
