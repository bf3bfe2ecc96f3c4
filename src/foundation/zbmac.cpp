/*
 * Turns a link of the program's own scheme into a dial string and registers the program with the
 * desktop as the handler for such links. UrlFromArguments finds the link; HandleGetUrl passes it
 * through DialFromUrl, which cuts it, parses it or strips its scheme, and puts the scheme back in
 * front, then emits the result. A parser takes part only in links handled after it is set.
 * InstallUrlHandler stands apart and uses no state of the object.
 */
#include "foundation/zbmac.h"

#include "foundation/log.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kScheme = QStringLiteral("telarix");

QString StripScheme(const QString &text, bool)
{
    static const QRegularExpression scheme(QStringLiteral("^telarix:/*"), QRegularExpression::CaseInsensitiveOption);
    return QString(text).remove(scheme);
}

} // namespace

ZbMac::ZbMac()
    : QObject(nullptr)
{
}

ZbMac &ZbMac::Instance()
{
    static ZbMac instance;
    return instance;
}

QString ZbMac::DialFromUrl(const QByteArray &url)
{
    const QString text = CutUrl(QString::fromUtf8(url));
    const QString dial = m_parser ? m_parser(text, false) : StripScheme(text, false);
    return kScheme + QLatin1Char(':') + dial;
}

void ZbMac::HandleGetUrl(const QByteArray &url)
{
    Q_EMIT SignalBrowserDial(DialFromUrl(url));
}

QString ZbMac::CutUrl(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The limit counts bytes, not characters: 200 two-byte letters are 400 bytes, and the cut
    // keeps 127 of them and half of the next, which decodes to the replacement character.
    return bytes.size() <= kMaxUrlBytes ? text : QString::fromUtf8(bytes.left(kMaxUrlBytes));
}

QString ZbMac::UrlFromArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument.startsWith(kScheme + QLatin1Char(':'), Qt::CaseInsensitive))
            return argument;
    }
    return {};
}

QString ZbMac::DesktopExecLine(const QString &executable)
{
    // A plain path goes in as it stands: launchers such as xdg-open's generic one split the
    // key at blanks and do not unquote, so quotes would become part of the program's name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(executable).hasMatch())
        return executable + QStringLiteral(" %u");
    // Any other path is quoted. Inside double quotes the desktop entry format wants ", `, $
    // and \ escaped with a backslash, and the value's own escaping doubles every backslash
    // again; % is a field code.
    QString quoted;
    for (const QChar c : executable) {
        // A $ in the path gains two backslashes: reading the value turns them into one, and
        // unquoting then drops that one. A backslash becomes four for the same two readings.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QStringLiteral("\" %u");
}

bool ZbMac::InstallUrlHandler(const QString &executable)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(folder);
    // The entry is written under a temporary name and takes its real name in commit(), so a
    // failure leaves an existing entry whole.
    QSaveFile file(folder + QLatin1Char('/') + UrlHandlerFileName());
    if (!file.open(QIODevice::WriteOnly)) {
        LogMessage(QStringLiteral("Gui: cannot write the URL handler %1").arg(file.fileName()), LogMinimum);
        return false;
    }
    // The same entry as data/telarix.desktop, with Exec naming this executable.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.4\n"
                                         "Name=Telarix\n"
                                         "GenericName=Web Conferencing\n"
                                         "Comment=Join and host online sessions\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "Categories=Network;VideoConference;\n"
                                         "MimeType=x-scheme-handler/telarix;\n"
                                         "StartupNotify=false\n")
                              .arg(DesktopExecLine(executable));
    // The result needs no check here, as commit() fails after a failed write.
    file.write(entry.toUtf8());
    if (!file.commit()) {
        LogMessage(QStringLiteral("Gui: cannot write the URL handler %1").arg(file.fileName()), LogMinimum);
        return false;
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess process;
        process.start(xdgMime, {QStringLiteral("default"), UrlHandlerFileName(), QStringLiteral("x-scheme-handler/telarix")});
        // A slow or refusing xdg-mime does not change the result, since the entry is already in
        // place; the wait can hold the calling thread for up to ten seconds.
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            process.kill();
            LogMessage(QStringLiteral("Gui: xdg-mime did not take the telarix: URL handler"), LogMore);
        }
    }
    return true;
}
