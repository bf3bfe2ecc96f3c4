/*
 * Reads and writes whole files, picks logged requests of the fake service by command and decodes
 * their parameters, searches captured log messages, and installs an upload reporter for a scope.
 * Lines returned by QueriesFor can go straight into QueryValue.
 */
#pragma once

// Shared pieces of the support-tool tests: the web-service test environment of the API tests,
// a store folder for the fake's uploads, and small file helpers.

#include "api/api_testsupport.h"
#include "api/logwindowservices.h"
#include "foundation/logcapture.h"
#include "foundation/utils.h"
#include "foundation/zbprogressbar.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace toolstest {

using apitest::kWaitMs;

// The destructor sets null rather than restoring an earlier reporter, so nested scopes would leave
// the outer one without its reporter.
class ReporterScope
{
public:
    explicit ReporterScope(IUploadOutcomeReporter* reporter) { ZbProgressBar::SetUploadReporter(reporter); }
    ~ReporterScope() { ZbProgressBar::SetUploadReporter(nullptr); }
};

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT_TRUE returns from this function only, which must therefore return void; the
    // calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The values of one logged query, decoded.
inline QString QueryValue(const QString& line, const QString& key)
{
    // Without a space indexOf gives -1, so mid(0) keeps the whole line. From "q a=1&b=x%20y", key
    // b yields "x y".
    const QString query = line.mid(line.indexOf(QLatin1Char(' ')) + 1);
    for (const QString& item : query.split(QLatin1Char('&')))
        if (item.startsWith(key + QLatin1Char('=')))
            return QUrl::fromPercentEncoding(item.mid(key.size() + 1).toUtf8());
    return QString();
}

inline QStringList QueriesFor(const apitest::FakeApi& fake, const QString& word)
{
    QStringList out;
    // The closing & stops a word from matching longer commands that begin with it, so another
    // parameter must follow the command.
    for (const QString& line : fake.queries())
        if (line.contains(QStringLiteral("command=") + word + QLatin1Char('&')))
            out << line;
    return out;
}

inline bool Logged(telarix::test::LogCapture& log, const QString& text)
{
    for (const QString& line : log.Messages())
        if (line.contains(text))
            return true;
    return false;
}

} // namespace toolstest
