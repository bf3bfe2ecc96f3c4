/*
 * Builds the system information report as a list of text lines and wraps it, with the debug
 * switch, in callbacks for the log window. SystemInformationLines asks the settings, the
 * web-service client, the proxy list and the session in turn and feeds the answers to a Report,
 * which does the column layout. The log window's callback takes the report through the main
 * window, which can add call and account details; without a window it calls SystemInformationLines
 * directly with no session and default extras.
 */
#include "app/logwindowhooks.h"

#include "api/orv.h"
#include "app/kn4.h"
#include "app/zbstate.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "net/zbproxy.h"
#include "session/telarixclient.h"
#include "setup/setup.h"

namespace {

constexpr int kRuleWidth = 79;
// The longest label written in this file, such as "Driver Available:", has 17 characters, which
// leaves one space before its value. leftJustified does not cut, so a longer label from the
// current call's items would push its value to the right.
constexpr int kLabelWidth = 18;

// Collects the lines of one report. Finish appends to the same list it returns, so it is called
// once, after the last item.
class Report
{
public:
    void Section(const QString &heading)
    {
        // "- General " has 10 characters and is followed by 69 dashes to reach 79.
        m_lines << QString() << QString(heading).leftJustified(kRuleWidth, QLatin1Char('-'));
    }
    void Item(const QString &label, const QString &value) { m_lines << label.leftJustified(kLabelWidth) + value; }
    // Values must be QString or bool. A bare string literal would choose this overload, since a
    // pointer converts to bool before it converts to QString, and the line would read "true".
    void Item(const QString &label, bool value) { Item(label, value ? QStringLiteral("true") : QStringLiteral("false")); }
    QStringList Finish()
    {
        // One empty line before the rule and three after it keep the report apart from the text
        // that follows.
        m_lines << QString() << QString(kRuleWidth, QLatin1Char('-')) << QString() << QString() << QString();
        return m_lines;
    }

private:
    QStringList m_lines;
};

} // namespace

QStringList SystemInformationLines(TelarixClient *session, const SystemReportExtras &extras)
{
    Report report;
    // Optional parts are left out altogether when their data is empty, so a reader of the report
    // cannot count on a fixed number of lines.
    if (!extras.currentCall.isEmpty()) {
        report.Section(QStringLiteral("- Current Call "));
        for (const auto &[label, value] : extras.currentCall)
            report.Item(label, value);
    }
    report.Section(QStringLiteral("- General "));
    report.Item(QStringLiteral("Location Id:"), SettingsGetScrambledText(QStringLiteral("pref_loginGuid"), QString()));
    if (!extras.account.isEmpty())
        report.Item(QStringLiteral("Account Info:"), extras.account);
    report.Item(QStringLiteral("Version:"), ZbState::VersionText());
    report.Item(QStringLiteral("OS:"), OsVersionText());
    if (!extras.type.isEmpty())
        report.Item(QStringLiteral("Type:"), extras.type);
    report.Item(QStringLiteral("Log Level:"), QString::number(GetLogLevel()));
    report.Item(QStringLiteral("Path:"), ZbState::ExecutablePath());
    report.Item(QStringLiteral("Options:"), Options::Text());

    report.Section(QStringLiteral("- Network "));
    // Without a web-service client the report still works and leaves out the server and public
    // address items.
    const Orv *orv = Orv::Instance();
    if (orv) {
        // The two-argument form of arg fills both places in one pass, so a "%2" inside a display
        // name stays plain text.
        const CServer server = orv->GetDataServer();
        report.Item(QStringLiteral("Pref Server:"), QStringLiteral("%1 (%2)").arg(server.displayName, server.name));
    }
    report.Item(QStringLiteral("File Server:"), Setup::GetFileServerUrl().toString());
    report.Item(QStringLiteral("Web  Server:"), Setup::GetWebServerUrl().toString());
    report.Item(QStringLiteral("Test Server:"), Setup::GetTestServerUrl().toString());
    report.Item(QStringLiteral("Speed Index:"), QString::number(Setup::GetNetworkSpeed()));
    report.Item(QStringLiteral("Upload Speed:"), QString::number(Setup::GetUploadSpeedKbps()) + QStringLiteral(" kbps"));
    if (orv)
        report.Item(QStringLiteral("Public IP:"), orv->GetNatIp());
    report.Item(QStringLiteral("Private IPs:"), LocalIPv4Addresses().join(QLatin1Char(',')));
    report.Item(QStringLiteral("SSL Available:"), extras.sslAvailable);
    int mode = -1;
    // Whatever a failed call left in mode is discarded, so it cannot pass for a real setting.
    if (FAILED(ZbProxyList::GetProxyMode(mode)))
        mode = -1;
    const QString modes[] = {QStringLiteral("No Proxies"), QStringLiteral("Auto Discover Proxies"),
                             QStringLiteral("Specify Web Proxies")};
    // The range check guards the index into the three texts: 1 gives "Auto Discover Proxies",
    // while -1 or 3 gives "Unknown".
    report.Item(QStringLiteral("User Proxy:"), mode >= 0 && mode <= 2 ? modes[mode] : QStringLiteral("Unknown"));
    for (const bool https : {true, false}) {
        ZbProxyInfo *proxy = nullptr;
        // A proxy that cannot be read or is null simply gets no line; the two kinds are
        // independent of each other.
        if (SUCCEEDED(ZbProxyList::GetProxy(https, &proxy)) && proxy)
            report.Item(https ? QStringLiteral("Https Proxy:") : QStringLiteral("Http Proxy:"), proxy->GetDescription());
    }

    report.Section(QStringLiteral("- Audio "));
    // std::pair deduces plain character pointers here, so literals of different lengths still form
    // one list type.
    for (const auto &[label, key] : {std::pair{"Input:", "pref_voiceInputdevice"}, std::pair{"Output:", "pref_voiceOutputdevice"},
                                     std::pair{"InputSP:", "pref_voiceInputdeviceSP"},
                                     std::pair{"OutputSP:", "pref_voiceOutputdeviceSP"}, std::pair{"Ring:", "pref_voiceRingdevice"}})
        report.Item(QString::fromLatin1(label), Pref::GetText(QString::fromLatin1(key), false));
    report.Item(QStringLiteral("DirectSound:"), Pref::GetBool(QStringLiteral("pref_audioDirectSound"), false));
    report.Item(QStringLiteral("Mics:"), extras.mics.join(QStringLiteral("; ")));
    report.Item(QStringLiteral("Speakers:"), extras.speakers.join(QStringLiteral("; ")));
    report.Item(QStringLiteral("Out Latency:"), QString::number(Pref::GetInt(QStringLiteral("pref_audioOutlatency"), true)));

    // The section needs a live session client to ask, so a null one leaves it out.
    if (session) {
        report.Section(QStringLiteral("- Presentation "));
        report.Item(QStringLiteral("Can Present:"), session->CanPresent());
        report.Item(QStringLiteral("Driver Available:"), session->IsDriverAvailable());
        report.Item(QStringLiteral("Driver Permitted:"), session->IsDriverPermitted());
        report.Item(QStringLiteral("Driver Installed:"), session->IsDriverInstalled());
    }
    return report.Finish();
}

LogWindowServices::Hooks MainWindowLogHooks(kn4 *window)
{
    LogWindowServices::Hooks hooks;
    // The log window joins the lines with CR LF, the report's own separator: splitting at it
    // gives back the report's lines unchanged.
    hooks.systemInformation = [window] {
        const QString crlf = QStringLiteral("\r\n");
        // The window pointer is captured as it is and the report is made anew at each call. The
        // null test covers a missing window, not one destroyed later.
        return window ? window->GetSystemInformation(crlf).split(crlf) : SystemInformationLines(nullptr);
    };
    hooks.isDebugEnabled = [] { return Setup::IsDebugEnabled(); };
    // The preferences own both switches and the voice library's logging.
    hooks.setDebug = [](bool on) { Setup::SetDebug(on); };
    return hooks;
}
