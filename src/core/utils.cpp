/*
 * Blocks the calling thread for a number of milliseconds and turns four-character codes into
 * readable text.
 */
#include "core/utils.h"

#include <QChar>

#include <chrono>
#include <thread>

void ZBSleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString FourCCToString(zbuint32 code)
{
    // The low byte comes first: 0x34363248 splits into 48 32 36 34 hex and gives 'H264' in quotes.
    const zbuint8 bytes[4] = {zbuint8(code & 0xFF), zbuint8((code >> 8) & 0xFF),
                              zbuint8((code >> 16) & 0xFF), zbuint8((code >> 24) & 0xFF)};
    bool printable = true;
    for (zbuint8 b : bytes) {
        // A single unprintable byte sends the whole code to the hex form.
        if (!QChar::fromLatin1(char(b)).isPrint()) {
            printable = false;
            break;
        }
    }
    if (printable) {
        QString text(QLatin1Char('\''));
        for (zbuint8 b : bytes)
            text.append(QChar::fromLatin1(char(b)));
        text.append(QLatin1Char('\''));
        return text;
    }
    QString text(QStringLiteral("0x"));
    for (zbuint8 b : bytes)
        text.append(QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char(' ')));
    return text;
}
