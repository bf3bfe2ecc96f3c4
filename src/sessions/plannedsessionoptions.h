#pragma once

// The conference option letters of a planned session (`vf`) and the moderator PIN rule.
//
// The service's voice bridge reads the letters: always "Mw", then "c" (tell guests how many
// are present) or "1", then "m" (mute guests on entry), "q" (silence chimes and notices) and
// "x" (disconnect everyone when the last moderator leaves). Reading them back is a
// case-sensitive search per letter, so the fixed "M" never counts as "m".

#include <QRegularExpression>
#include <QString>

struct ConferenceOptions
{
    bool count = false;      // "c"; silence forces it off
    bool muteOnEntry = false; // "m"
    bool silence = false;    // "q"
    bool disconnect = false; // "x"
};

QString EncodeConferenceOptions(const ConferenceOptions& options);
ConferenceOptions DecodeConferenceOptions(const QString& letters);

// The moderator PIN field accepts digits only, the first one 1 to 9, 4 to 10 in all; the
// editor then asks for exactly 4.
QRegularExpression ModeratorPinPattern();
