// TelarixClient: the result codes of joining a session and their messages.

#include "session/telarixclient.h"

namespace {
// "KN4" is the product's short name and stays untranslated.
const char* const kShortName = "KN4";

// Joins a complaint and its advice, each closed with a full stop on its own line. The parts must
// come without a final stop; "Data Server Connection Error" and "Please try again" give two
// properly ended sentences.
QString TwoParts(const QString& first, const QString& second)
{
    return QStringLiteral("%1.\n%2.").arg(first, second);
}
} // namespace

// Zero gives an empty string, so a successful result has no text to show. A code without a case of
// its own falls to the default, which prints its number.
QString TelarixClient::ResultText(EKn4Result value)
{
    const QString again = tr("Please try again");
    switch (value) {
    case 0: return QString();
    case 700: return TwoParts(tr("Data Call Timeout"), again);
    case 701: return tr("Invalid Access Code.");
    case 702: return tr("%1 not logged in.").arg(QLatin1String(kShortName));
    case 703: return tr("%1 already logged in from another location.").arg(QLatin1String(kShortName));
    case 704: return tr("%1 already logged in from same location.").arg(QLatin1String(kShortName));
    case 705: return tr("Invalid Account.");
    case 706: return TwoParts(tr("Data Server Connection Error"), again);
    case 707: return TwoParts(tr("Access Denied to Session (Invalid One-Time-Password)"), again);
    case 709: return TwoParts(tr("Too Many Concurrent Sessions"), tr("Please try again later or Upgrade your Account"));
    case 710: return tr("Invalid Session.");
    case 711: return tr("File not found or you are not the owner of file.");
    case 712: return tr("Data Service Parameter Error.  Please Update your Software.");
    case 713: return tr("Access not allowed outside scheduled times.");
    case 800: return tr("DNS Address Resolution Error.");
    case 801: return tr("Data Call Rejected.");
    case 802: return tr("Invalid Data Session.");
    case 803: return tr("Data Server Full.");
    case 804: return tr("Data Session Full.");
    case 805: return tr("Data Session Locked.");
    case 806: return tr("Password Required.");
    case 807: return tr("Invalid Password.");
    case 808: return tr("Unreachable Top Provider.");
    case 809: return tr("Invalid Certificate.");
    case 810: return tr("Missing SSL Library.");
    case 811: return TwoParts(tr("Data Call Error"), again);
    case 901: return tr("Software Update Required.");
    // For example, 708 has no case and reads "Unknown Error (708).", with the advice to try again
    // on the next line.
    default: return QStringLiteral("%1 (%2).\n%3.").arg(tr("Unknown Error")).arg(int(value)).arg(again);
    }
}

// The reason replaces the text only for the unknown error, and is added on a second line for a
// certificate failure. For other codes it is dropped in favour of the fixed message.
QString TelarixClient::FailureText(EKn4Result value, const QString& reason)
{
    if (reason.isEmpty())
        return ResultText(value);
    if (value == Kn4UnknownError)
        return reason;
    if (value == Kn4InvalidCertificate)
        return ResultText(value) + QLatin1Char('\n') + reason;
    return ResultText(value);
}

EKn4Result TelarixClient::MapDataServerStatus(int status)
{
    // Statuses 100 to 110 land on the codes 800 to 810 that ResultText knows: 103 becomes 803, the
    // full data server.
    if (status >= 100 && status <= 110)
        return EKn4Result(700 + status);
    if (status == 200)
        return Kn4DataCallError;
    return Kn4UnknownError;
}
