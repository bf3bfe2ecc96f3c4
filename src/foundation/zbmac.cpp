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

void ZbMac::HandleGetUrl(const QByteArray &url)
{
    const QString text = QString::fromUtf8(url.left(kMaxUrlBytes));
    const QString dial = m_parser ? m_parser(text, false) : StripScheme(text, false);
    Q_EMIT SignalBrowserDial(kScheme + QLatin1Char(':') + dial);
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
    // Inside double quotes the desktop entry format wants ", `, $ and \ escaped with a
    // backslash, and the value's own escaping doubles every backslash again; % is a field code.
    QString quoted;
    for (const QChar c : executable) {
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
    QSaveFile file(folder + QLatin1Char('/') + UrlHandlerFileName());
    if (!file.open(QIODevice::WriteOnly)) {
        LogMessage(QStringLiteral("Gui: cannot write the URL handler %1").arg(file.fileName()), LogMinimum);
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Telarix\n"
                                         "Exec=%1\n"
                                         "MimeType=x-scheme-handler/telarix;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(DesktopExecLine(executable));
    file.write(entry.toUtf8());
    if (!file.commit()) {
        LogMessage(QStringLiteral("Gui: cannot write the URL handler %1").arg(file.fileName()), LogMinimum);
        return false;
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess process;
        process.start(xdgMime, {QStringLiteral("default"), UrlHandlerFileName(), QStringLiteral("x-scheme-handler/telarix")});
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            process.kill();
            LogMessage(QStringLiteral("Gui: xdg-mime did not take the telarix: URL handler"), LogMore);
        }
    }
    return true;
}
