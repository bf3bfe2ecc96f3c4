#pragma once

// The types that the application's queued signals carry, and their registration with Qt's
// meta-type system under the exact names the signal signatures use.
//
// The fixed-width integers, the handle and the identifier come from foundation/zbtypes.h: real
// fixed-width types on this 64-bit platform (zbint32 is a 32-bit int, not a 64-bit long), so
// a value copied by a queued connection keeps its width.
//
// The shared enumerations below are declared here, opaquely, so that every queued signal and
// this registration see one and the same type. The module that owns an enumeration's values
// completes the declaration with the same underlying type, e.g. `enum EKn4Result : int { ... };`.

#include "foundation/zbtypes.h"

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
