#pragma once

#include "foundation/zbtypes.h"

// Rights as the session carries them, and the roster's flag bits, as the main window's files
// read them.

// Hand raise and remote support: the characters H A N D and S U P T from the lowest byte up.
inline constexpr zbuint32 kHandMedia = 0x444E4148;
inline constexpr zbuint32 kSupportMedia = 0x54505553;
// The whiteboard: Z B W B from the highest byte down.
inline constexpr zbuint32 kWhiteboardMedia = 0x5A425742;

// Roster flags, by bit number.
inline constexpr int kFlagInCall = 0;
inline constexpr int kFlagMuted = 2;
inline constexpr int kFlagControl = 5;
inline constexpr int kFlagHandRaised = 7;
inline constexpr int kFlagHandAccepted = 8;
