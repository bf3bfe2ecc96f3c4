/*
 * Keeps one lower-cased option string for the run and answers questions about single letters in
 * it. Set replaces the string; the named queries go through State, which searches a copy taken by
 * Text, so an answer reflects the string at that moment.
 */
#include "foundation/options.h"

#include "foundation/settings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards g_options: start-up sets it while other threads may already ask.
QMutex g_optionsLock;
QString g_options;

} // namespace

void Options::Set(const QString& options)
{
    {
        // The lock must end before State is called: State locks the same mutex again through Text,
        // and a QMutex is not recursive.
        QMutexLocker locker(&g_optionsLock);
        g_options = options.toLower();
    }
    if (State('d') == -1)
        return;
    SettingsSetValue(QStringLiteral("pref_autoShare"), AutoShare());
}

QString Options::Text()
{
    QMutexLocker locker(&g_optionsLock);
    return g_options;
}

QString Options::HelpText()
{
    return tr("  v-\tVoice disabled for this call<br />\r\n"
              "  s\tAuto-accept Support, remote-control and presentation requests<br />\r\n"
              "  m\tMinimize KN4 on startup<br />\r\n"
              "  d/d+\tAuto-share Desktop if you are the host (keeps setting)<br />\r\n"
              "  d-\tDo not auto-share Desktop (keeps setting)<br />\r\n"
              "  r\tReconnect on disconnect even if good disconnect");
}

int Options::State(char letter)
{
    const QString text = Text();
    // The minus form is tested first, so with "vd-d+" State('d') gives 0, State('v') gives 1 by
    // the bare letter and State('r') gives -1.
    const QChar ch = QLatin1Char(letter);
    if (text.contains(QString(ch) + QLatin1Char('-')))
        return 0;
    if (text.contains(QString(ch) + QLatin1Char('+')))
        return 1;
    if (text.contains(ch))
        return 1;
    return -1;
}

bool Options::IsOn(char letter)
{
    return State(letter) == 1;
}

int Options::VoiceState()
{
    return State('v');
}

bool Options::Reconnect()
{
    return IsOn('r');
}

bool Options::AutoAccept()
{
    return IsOn('s');
}

bool Options::CopyLinkOnConnect()
{
    return IsOn('c');
}

bool Options::GuestLink()
{
    return IsOn('n');
}

bool Options::MinimizeOnStart()
{
    return IsOn('m');
}

bool Options::AutoShare()
{
    return IsOn('d');
}
