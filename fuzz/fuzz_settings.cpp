// Fuzzes the two settings inputs that can come from outside the program: scrambled values
// (hand-edited or copied settings files) and profile names (from telarix: links).

#include "foundation/settings.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No store is opened; profile checks that look for stored profiles find no file here.
    qputenv("XDG_CONFIG_HOME", "/nonexistent/telarix-fuzz-config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    // Any text decodes without failing, and decoding the encoding gives the trimmed text back.
    const QString decoded = DecodeScrambledText(text);
    (void)DecodeScrambledText(QString::fromLatin1(bytes));
    if (DecodeScrambledText(EncodeScrambledText(text)) != text.trimmed())
        abort();
    if (!decoded.isEmpty() && decoded != decoded.trimmed())
        abort();
    if (ScrambleBytes(ScrambleBytes(bytes)) != bytes)
        abort();

    // A name accepted for a settings file never leaves the settings folder.
    const bool safe = IsSafeProfileName(text);
    if (safe && (text.isEmpty() || text.size() > 100 || text.startsWith(QLatin1Char('.'))
                 || text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))
                 || text.contains(QChar(0))))
        abort();
    const bool allowed = SettingsIsProfileAllowed(text);
    if (allowed != safe)
        abort(); // without stored profiles only safe names pass
    return 0;
}
