#include "foundation/zbmac.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST(ZbMac, UrlBecomesADialString)
{
    ZbMac &mac = ZbMac::Instance();
    QList<std::pair<QString, bool>> parsed;
    mac.SetDialStringParser([&parsed](const QString &text, bool prefix) {
        parsed.append({text, prefix});
        return QStringLiteral("<%1>").arg(text);
    });
    QSignalSpy spy(&mac, &ZbMac::SignalBrowserDial);
    mac.HandleGetUrl("telarix:123456789");
    ASSERT_EQ(1, spy.size());
    EXPECT_EQ("telarix:<telarix:123456789>", spy[0][0].toString());
    EXPECT_EQ((std::pair<QString, bool>(QStringLiteral("telarix:123456789"), false)), parsed.value(0));

    // A longer URL is cut to its first 255 bytes; a character split by the cut is not kept whole.
    const QByteArray longUrl = "telarix:" + QByteArray(246, '7') + "\xc3\xa9" + "tail";
    ASSERT_EQ(256, longUrl.indexOf("tail"));
    mac.HandleGetUrl(longUrl);
    ASSERT_EQ(2, spy.size());
    const QString cut = parsed.value(1).first;
    EXPECT_EQ(QStringLiteral("telarix:") + QString(246, '7') + QChar(QChar::ReplacementCharacter), cut);
    mac.SetDialStringParser(nullptr);
}

TEST(ZbMac, HandOversAreCutAsLinksAre)
{
    EXPECT_EQ(QStringLiteral("qxel"), ZbMac::CutUrl(QStringLiteral("qxel")));
    const QString longText = QStringLiteral("telarix:") + QString(70000, QLatin1Char('1'));
    EXPECT_EQ(longText.left(ZbMac::kMaxUrlBytes), ZbMac::CutUrl(longText));
    ZbMac &mac = ZbMac::Instance();
    mac.SetDialStringParser([](const QString &text, bool) { return QString::number(text.size()); });
    EXPECT_EQ(QStringLiteral("telarix:255"), mac.DialFromUrl(longText.toUtf8()));
    mac.SetDialStringParser(nullptr);
}

TEST(ZbMac, WithoutAParserTheSchemeIsRemoved)
{
    ZbMac &mac = ZbMac::Instance();
    mac.SetDialStringParser(nullptr);
    QSignalSpy spy(&mac, &ZbMac::SignalBrowserDial);
    mac.HandleGetUrl("TELARIX://555|v-");
    ASSERT_EQ(1, spy.size());
    EXPECT_EQ("telarix:555|v-", spy[0][0].toString());
}

TEST(ZbMac, UrlFromArguments)
{
    EXPECT_EQ("telarix:42", ZbMac::UrlFromArguments({"telarix", "-x", "telarix:42", "telarix:43"}));
    EXPECT_EQ("", ZbMac::UrlFromArguments({"telarix:0", "-x"})); // the program itself is no URL
    EXPECT_EQ("", ZbMac::UrlFromArguments({"telarix", "http://x"}));
}

TEST(ZbMac, InstalledHandlerRunsTheProgramWithTheUrl)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("PATH", "/nonexistent"); // no xdg-mime: nothing outside the folder is touched
    const QString odd = QStringLiteral("/opt/tel arix/\"$x`\\%/telarix");
    ASSERT_TRUE(ZbMac::InstallUrlHandler(odd));
    // One desktop entry for the program, the one the install script writes.
    QFile file(data.filePath(QStringLiteral("applications/telarix.desktop")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QFile shipped(telarix::test::sourceDir() + QStringLiteral("/data/telarix.desktop"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    for (const QString &line : QString::fromUtf8(shipped.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("Exec=")))
            EXPECT_TRUE(text.contains(line + QLatin1Char('\n'))) << qPrintable(line);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/telarix;\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/tel arix/\\\\\"\\\\$x\\\\`\\\\\\\\%%/telarix\" %u\n")))
        << qPrintable(text);
    qputenv("PATH", oldPath);
    if (oldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

} // namespace
