// Dial strings: "[telarix:][//]<number>[(:|?)<options>]", with the account-profile form
// "user-<alias>-<role>-<edition>" and the address form "a.b.c.d" as special numbers.

#include "app/zbstate.h"

#include "api/orvsetup.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/utils.h"

namespace {

const QString kScheme = QStringLiteral("telarix:");

// One "%d" of sscanf: white space, an optional sign, at least one digit. The value wraps
// modulo 2^32 instead of overflowing.
bool ScanInt(const QString &text, int &pos, quint32 &value)
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    const int start = pos;
    quint32 v = 0;
    while (pos < text.size() && text.at(pos) >= QLatin1Char('0') && text.at(pos) <= QLatin1Char('9')) {
        v = v * 10u + quint32(text.at(pos).unicode() - '0');
        ++pos;
    }
    if (pos == start)
        return false;
    value = negative ? 0u - v : v;
    return true;
}

// Removes every "x", "x+" and "x-" of one letter from an option text.
QString WithoutLetter(const QString &options, QChar letter)
{
    QString out;
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).toLower() == letter) {
            if (i + 1 < options.size() && (options.at(i + 1) == QLatin1Char('+') || options.at(i + 1) == QLatin1Char('-')))
                ++i;
            continue;
        }
        out += options.at(i);
    }
    return out;
}

// Whether an option text turns the letter on ("x" or "x+" without an "x-", which wins).
bool TurnsOn(const QString &options, QChar letter)
{
    const QString lower = options.toLower();
    return lower.contains(letter) && !lower.contains(QString(letter) + QLatin1Char('-'));
}

} // namespace

QString ZbState::ConfirmedLinkOptions(QString options)
{
    // Letters that change a lasting preference, give peers control or hide the program are
    // taken from a web page's link only when the user agrees.
    struct Guarded
    {
        QChar letter;
        bool anyForm; // "d-" changes the stored preference too
        QString question;
        const char *refused;
    };
    const Guarded guarded[] = {
        {QLatin1Char('d'), true,
         tr("A link asks to change whether your desktop is shared automatically when you host a session. "
            "Allow this change?"),
         "App: a link's automatic sharing option was refused"},
        {QLatin1Char('s'), false,
         tr("A link asks to accept support, remote-control and presentation requests in its session "
            "automatically, without asking you. Allow this?"),
         "App: a link's automatic acceptance option was refused"},
        {QLatin1Char('m'), false, tr("A link asks to start the program minimised. Allow this?"),
         "App: a link's minimise option was refused"},
    };
    for (const Guarded &g : guarded) {
        const bool asks = g.anyForm ? options.contains(g.letter, Qt::CaseInsensitive) : TurnsOn(options, g.letter);
        if (asks && !ConfirmLink(g.question)) {
            LogMessage(QString::fromLatin1(g.refused), LogMinimum);
            options = WithoutLetter(options, g.letter);
        }
    }
    return options;
}

bool ZbState::AddressToNumber(const QString &number, QString &out)
{
    quint32 parts[4] = {};
    int pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= number.size() || number.at(pos) != QLatin1Char('.'))
                return false;
            ++pos;
        }
        if (!ScanInt(number, pos, parts[i]))
            return false;
    }
    const quint32 value = parts[0] * 16777216u + parts[1] * 65536u + parts[2] * 256u + parts[3];
    out = QString::number(value);
    return true;
}

bool ZbState::IsNumberWithOptions(const QString &text)
{
    qsizetype separator = -1;
    for (qsizetype i = 0; i < text.size() && separator < 0; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(':') || c == QLatin1Char('|') || c == QLatin1Char('?'))
            separator = i;
    }
    if (separator <= 0 || separator + 1 >= text.size())
        return false;
    bool digit = false;
    for (const QChar c : text.left(separator).trimmed()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (!QStringLiteral(" +-.()").contains(c))
            return false;
    }
    if (!digit)
        return false;
    for (const QChar c : text.mid(separator + 1)) {
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        if (!letter && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

QString ZbState::ParseDialString(const QString &dial, bool prefix, DialOrigin origin)
{
    s_dialString.clear();
    const bool link = origin == DialOrigin::Link;

    // A link handed on by a browser or another start may carry the scheme twice
    // ("telarix:telarix:...", "telarix://telarix:..."); every copy is the one scheme, never a
    // number followed by option letters.
    QString rest = dial;
    rest.remove(QLatin1Char('/'));
    while (rest.startsWith(kScheme, Qt::CaseInsensitive))
        rest.remove(0, kScheme.size());

    // An option command is one word with its own separators ("c=dataip|10.0.0.5"); it is not
    // split into a number and options. The main window carries it out only after the user
    // agrees when it came from a link or another start.
    if (rest.startsWith(QLatin1String("c="), Qt::CaseInsensitive) || rest.startsWith(QLatin1String("c:"), Qt::CaseInsensitive)) {
        s_dialString = prefix ? kScheme + rest : rest;
        return s_dialString;
    }

    QString number = rest;
    int separator = -1;
    for (int i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == QLatin1Char(':') || c == QLatin1Char('|') || c == QLatin1Char('?')) {
            separator = i;
            break;
        }
    }
    if (separator >= 0) {
        number = rest.left(separator);
        QString options = rest.mid(separator + 1);
        if (link)
            options = ConfirmedLinkOptions(options);
        Options::Set(options);
    }
    if (number.isEmpty())
        return s_dialString;

    if (number.startsWith(QLatin1String("user-"), Qt::CaseInsensitive)) {
        const QStringList parts = number.split(QLatin1Char('-'));
        QString alias = parts.value(1).trimmed();
        if (alias.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
            alias.clear();
        if (link && !ConfirmLink(alias.isEmpty()
                                     ? tr("A link asks to switch to the default account profile. Switch now?")
                                     : tr("A link asks to switch to the account profile \"%1\". Switch now?").arg(alias))) {
            LogMessage(QStringLiteral("App: a link's account profile switch was refused"), LogMinimum);
            return s_dialString;
        }
        if (!alias.isEmpty()) {
            if (SUCCEEDED(SettingsOpen(QStringLiteral("Telarix-%1").arg(alias))))
                SetUserAlias(alias);
        } else {
            SettingsOpen(QStringLiteral("Telarix"));
        }
        SettingsSetValue(QStringLiteral("file__module"), QStringLiteral("kn4"));
        if (parts.size() > 2)
            SettingsSetValue(QStringLiteral("file__host"),
                             parts.at(2).trimmed().compare(QLatin1String("host"), Qt::CaseInsensitive) == 0);
        if (parts.size() > 3) {
            const QString edition = parts.at(3).trimmed().toLower();
            SettingsSetValue(QStringLiteral("file__skin"), edition.isEmpty() ? QStringLiteral("kn") : edition);
        }
        if (Skin *skin = Skin::Instance()) {
            skin->SetSkin(SettingsGetText(QStringLiteral("file__skin"), QStringLiteral("kn"), false));
            const QString webHost = skin->Current().webHost;
            // The edition's host becomes the profile's service only where the profile names
            // none of its own; where that moves the profile to another service, a link must say
            // so and the user agree, or the profile keeps the service it had.
            const QUrl now = OrvSetup::GetWebServerUrl();
            const QUrl then = NormalizeUrl(OrvSetup::GetWebServerAddressWithStartFileHost(webHost));
            if (then == now || !link
                || ConfirmLink(tr("The link's account profile then uses the service at %1 instead of %2. "
                                  "Use the service at %1?")
                                   .arg(OrvSetup::WebServerAddressText(then), OrvSetup::WebServerAddressText(now)))) {
                SettingsSetValue(QStringLiteral("file__orv"), webHost);
            } else {
                LogMessage(QStringLiteral("App: a link's change of the service address was refused"), LogMinimum);
            }
        }
        return s_dialString;
    }

    QString address;
    if (AddressToNumber(number, address))
        number = address;

    s_dialString = prefix ? kScheme + number : number;
    return s_dialString;
}
