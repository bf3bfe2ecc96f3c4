/*
 * Tests the way of a telarix: link from program arguments or the desktop to a dial signal, and the
 * desktop entry that makes the desktop pass such links on. A URL is cut to a byte limit, handed to
 * an optional parser and emitted with the scheme in front. ZbMac::Instance() is shared by the
 * tests, so those that set a parser remove it before they end. The two handler tests change
 * XDG_DATA_HOME and PATH for the whole process while they install, and then put the old values
 * back.
 */
#include "foundation/zbmac.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST(ZbMac, UrlBecomesADialString)
{
    ZbMac &mac = ZbMac::Instance();
    QList<std::pair<QString, bool>> parsed;
    // The parser receives the whole URL, scheme included, and the signal carries "telarix:" plus
    // whatever it returns. It holds a reference to the local list, so it must be removed before
    // this test returns.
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
    // The scheme's 8 bytes and 246 digits make 254, and the two-byte character fills offsets 254
    // and 255. A cut after 255 bytes therefore keeps only its first byte, which decodes to one
    // replacement character.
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
    // The parser returns the length of the text it was given, so 255 shows that the 70008
    // characters were cut before parsing, not after.
    EXPECT_EQ(QStringLiteral("telarix:255"), mac.DialFromUrl(longText.toUtf8()));
    mac.SetDialStringParser(nullptr);
}

TEST(ZbMac, WithoutAParserTheSchemeIsRemoved)
{
    ZbMac &mac = ZbMac::Instance();
    mac.SetDialStringParser(nullptr);
    QSignalSpy spy(&mac, &ZbMac::SignalBrowserDial);
    // The scheme is matched whatever its case, and the slashes after it go too. The rest,
    // "555|v-", passes through unchanged.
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

TEST(ZbMac, DesktopExecLineQuotesOnlyWhatNeedsIt)
{
    // Quoting starts when the path holds a character outside the plain set, such as a blank, ";"
    // or "~". Inside the quotes two layers of escaping add up: a quote, dollar or backtick gets a
    // backslash, and the entry file's own string rules double it. So $ becomes \\$ and a single
    // backslash becomes four. A percent sign is doubled because it would otherwise begin a field
    // code like the %u at the end.
    const struct {
        QString path;
        QString line;
    } cases[] = {
        {QStringLiteral("/usr/bin/telarix"), QStringLiteral("/usr/bin/telarix %u")},
        {QStringLiteral("/opt/tel-arix_2.0/+x/telarix"), QStringLiteral("/opt/tel-arix_2.0/+x/telarix %u")},
        {QStringLiteral("/opt/tel arix/telarix"), QStringLiteral("\"/opt/tel arix/telarix\" %u")},
        {QStringLiteral("/opt/a;b&c|d(e)'f'~g/telarix"), QStringLiteral("\"/opt/a;b&c|d(e)'f'~g/telarix\" %u")},
        {QStringLiteral("/opt/\"$x`\\%/telarix"), QStringLiteral("\"/opt/\\\\\"\\\\$x\\\\`\\\\\\\\%%/telarix\" %u")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZbMac::DesktopExecLine(c.path), c.line) << qPrintable(c.path);
}

// xdg-open without a desktop environment reads the Exec key itself, splitting it at blanks.
TEST(ZbMac, GenericXdgOpenRunsTheInstalledHandler)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-utils are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The program path must need no quoting, because a reader that splits at blanks would take the
    // quotes as part of the file name.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/._+-]+$")).match(dir.path()).hasMatch());
    const QString program = dir.filePath(QStringLiteral("telarix"));
    const QString received = dir.filePath(QStringLiteral("received"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > %1\n").arg(received).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("PATH", "/nonexistent");
    const bool installed = ZbMac::InstallUrlHandler(program);
    // The variables are restored before the result is asserted: a failed ASSERT leaves the
    // function at once, and later tests would inherit the unusable PATH.
    qputenv("PATH", oldPath);
    if (oldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    ASSERT_TRUE(installed);
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    // No xdg-mime could be found during the install, so the default handler for the scheme is
    // registered by hand here.
    QFile mimeapps(dir.filePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\nx-scheme-handler/telarix=telarix.desktop\n");
    mimeapps.close();

    // This environment starts empty, so no variable naming the running desktop reaches xdg-open
    // and it takes its generic path. The folders set below keep it away from the user's and the
    // system's own entries.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(oldPath));
    env.insert(QStringLiteral("HOME"), dir.path());
    // xdg-open asks for the scheme's handler only with a display named; none is opened.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("none")));
    QProcess open;
    open.setProcessEnvironment(env);
    open.start(xdgOpen, {QStringLiteral("telarix:123-456-789")});
    ASSERT_TRUE(open.waitForFinished(30000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
    QFile result(received);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("telarix:123-456-789"));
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
    // Each non-empty line of the shipped entry must appear in the installed one, apart from Exec,
    // which depends on the program's path and is checked separately below.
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
