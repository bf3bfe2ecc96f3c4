// The telarix program: start-up, the single-instance decision, the event loop and shut-down.

#include "api/orv.h"
#include "app/kn4.h"
#include "app/kn4setup.h"
#include "app/kn4tools.h"
#include "app/knapp.h"
#include "app/phonelink.h"
#include "app/stallwatch.h"
#include "app/terminationnotifier.h"
#include "foundation/zbstateengine.h"
#include "app/zbstate.h"
#include "capture/capturethread.h"
#include "capture/desktoppicture.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/tlsprepare.h"
#include "foundation/windowfit.h"
#include "foundation/zbmac.h"
#include "net/zbproxy.h"
#include "platform/displayserver.h"

#include <QCloseEvent>
#include <QDeadlineTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr int kHandOverTimeoutMs = 5000;

// In the message-box test mode every kept log line also goes to stderr, so a test that runs
// the program sees its boxes (and its other level-0 lines) without a log window.
void EchoLogInTestMode()
{
    if (!IsDialogTestMode())
        return;
    ProgramLog *log = ProgramLog::Instance();
    log->Open(false, LogMinimum);
    QObject::connect(
        log, &ProgramLog::SignalAddMessage, log,
        [](const QString &line) {
            const QByteArray bytes = line.toUtf8();
            std::fprintf(stderr, "%s\n", bytes.constData());
            std::fflush(stderr);
        },
        Qt::DirectConnection);
}

} // namespace

int main(int argc, char **argv)
{
    // The argument list, before Qt takes its own options out of argv.
    const QStringList arguments = ZbState::ArgumentList(argc, argv);
    EchoLogInTestMode();

    // The settings store, the edition table, the state engine and the web-service client: the
    // start options and the start file write settings and may need any of them.
    SettingsInit();
    auto *skin = new Skin();
    // Its thread starts with the main window.
    auto *engine = new ZbStateEngine();
    auto *orv = new Orv();

    // The web-service client and the state engine go while an application object still exists:
    // under Qt 6 a thread that enters its event loop after the application object is gone
    // warns ("QEventLoop: Cannot be used without QApplication"), and network objects belong to
    // the application's event dispatcher.
    const auto releaseNetworkAndEngine = [&]() {
        delete orv;
        orv = nullptr;
        engine->quit();
        engine->wait();
        delete engine;
        engine = nullptr;
    };
    // What outlives the application object: the edition table and the settings store.
    const auto releaseCore = [&]() {
        delete skin;
        skin = nullptr;
        SettingsClose();
    };

    // Start options and the bundle's start file; options that say stop end the run here.
    ZbMac::Instance().SetDialStringParser(
        [](const QString &text, bool prefix) { return ZbState::ParseDialString(text, prefix, ZbState::DialOrigin::Link); });
    if (!ZbState::ProcessCommandLine(arguments)) {
        releaseNetworkAndEngine();
        releaseCore();
        return ZbState::StopExitCode();
    }

    const bool runAsAdmin = ZbState::RunAsAdmin();
    const bool runAsUser = ZbState::RunAsUser();

    // Chosen before Qt picks its platform with the application object.
    const QString throughXWayland = platform::PreferXWayland();
    // The application object: translations, the single-instance channel and the event filter.
    std::optional<knApp> app;
    app.emplace(argc, argv);
    // Every window fits the screen it opens on. Boxes and prompts may come before the main
    // window is first shown (the join prompt, a failed network test): they stand in the middle
    // of the screen, not over its empty place.
    PlaceWindowsInView(&*app);
    // The keyring is reached through the application's event dispatcher: the store opened
    // above found none and kept passwords in the file. Now that one exists, open the store
    // again so passwords go to the keyring, and take the account's password from there.
    SecretStoreReset();
    SettingsOpen(SettingsApplicationName());
    orv->LoadAccountFromSettings();
    app->setApplicationName(QStringLiteral("telarix"));

    // A link's questions need the application object, and its answers may switch the settings
    // store: the link is taken apart now, before the account is read.
    ZbState::ApplyPendingLink();
    // The account of the settings store the link may have switched to.
    orv->LoadAccountFromSettings();
    // A keyring that is slow to answer (loading, or asking for its own password) hands the
    // account's password over later; the start goes on meanwhile, and the account is read again
    // once it has answered, unless a sign-in has replaced it by then.
    if (SettingsSecretsPending()) {
        SettingsWhenSecretsKnown(orv, [orv] {
            if (!orv->GetAccount().validated)
                orv->LoadAccountFromSettings();
        });
    }
    // The installation's identifier goes with every request to the web service; the preferences
    // make it on the first run, and a stored one is handed over at once.
    const QString installation = SettingsGetScrambledText(QStringLiteral("pref_loginGuid"), QString());
    if (!installation.isEmpty()) {
        orv->SetLoginGuid(installation);
        orv->SetLoginKey(SettingsGetInt(QStringLiteral("pref_loginKey"), -1, false));
    }
    // The web-service requests carry the interface language.
    orv->SetLanguageProvider(&knApp::CurrentLanguage);
    auto *proxies = new ZbProxyList();

    // Hand the dial string to a running instance, unless restarted by the program itself.
    const QString handOver = ZbState::HandOverText() == QLatin1String("qxel") ? QString() : ZbState::HandOverText();
    bool restarted = false;
    if (runAsAdmin || runAsUser) {
        ZbState::SetFirstInstance(true);
        restarted = true;
    } else {
        const auto handed = app->handOver(handOver.isEmpty() ? QStringLiteral("qxel") : handOver, kHandOverTimeoutMs);
        if (handed == platform::SingleInstance::HandOver::Refused) {
            // Another instance runs but did not take this start's text: starting a second one
            // beside it would share its settings and its single-instance files.
            LogMessage(QStringLiteral("App: the running instance did not take the hand-over"), LogMinimum);
            ZbState::ShowMessage(QObject::tr("Telarix is already running but did not answer. Please try again."));
            delete proxies;
            releaseNetworkAndEngine();
            app.reset();
            releaseCore();
            return 1;
        }
        ZbState::SetFirstInstance(handed != platform::SingleInstance::HandOver::Delivered);
    }

    // A later instance ends here, unless it was asked to run beside the first one.
    if (!ZbState::IsFirstInstance()) {
        if (SettingsGetBool(QStringLiteral("custom_singleInstanceRunning"), true, false) || !handOver.isEmpty()) {
            delete proxies;
            app.reset();
            return 0;
        }
    }

    // Claims the lock and listens for later instances when nobody else holds it.
    (void)app->isRunning();

    // A run that ended while sharing (a crash) may have left the desktop picture plain; it goes
    // back now. gsettings can take seconds, so it runs beside the GUI thread.
    std::thread desktopPicture([] { ZB::RestoreSavedDesktopPicture(); });
    // The first connection of the run would otherwise load the TLS backend and parse the trusted
    // authorities on the GUI thread, seconds on a busy machine; done here, beside it, a connection
    // finds them ready.
    std::thread tlsSetUp([] { PrepareTls(SettingsGetText(QStringLiteral("custom_trustedCaFile"), QString(), false)); });

    // The one phone controller of the run, before the main window that talks to it.
    auto phone = std::make_unique<PhoneLink>(engine);

    // The main window takes the hand-overs, the hot keys and the close request from here on;
    // its constructor starts the state engine's thread.
    auto window = std::make_unique<kn4>(&*app);
    window->SetPhone(phone->Port());
    window->Initialize(handOver, arguments, restarted);
    InstallPreferencesDialog(window.get());
    InstallTools(window.get());
    phone->LogPort();
    // The store's first writes came long before a box could be shown; a file that could not be
    // written then is told now, over the main window, and later failures as they happen.
    SettingsTellFailures();

    // A termination signal is the desktop's quit request: the main window's exit action
    // answers it as it answers the platform's close request.
    std::optional<TerminationNotifier> termination;
    termination.emplace();
    QObject::connect(&*termination, &TerminationNotifier::SignalTerminate, &*app, [&app](int) {
        QCloseEvent close;
        QCoreApplication::sendEvent(&*app, &close);
    });

    // The program lives on in the tray with every window closed, until the exit action quits it.
    QApplication::setQuitOnLastWindowClosed(false);
    StartStallWatch(&*app);
    // The direction the whole layout took, once every translator is in place.
    // What the screen's parts take on this desktop: on a Wayland session the X display (if any)
    // is XWayland's, whose root window holds X clients only.
    LogMessage(QStringLiteral("App: display: %1").arg(platform::DisplayServerDescription(platform::CurrentDisplayServer())),
               LogMinimum);
    if (!throughXWayland.isEmpty())
        LogMessage(QStringLiteral("App: %1").arg(throughXWayland), LogMinimum);
    LogMessage(QStringLiteral("App: running, laid out %1")
                   .arg(QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("right to left")
                                                                              : QStringLiteral("left to right")),
               LogMinimum);
    const int exitCode = app->exec();

    // Shut-down.
    desktopPicture.join();
    tlsSetUp.join();
    termination.reset();
    window.reset();
    phone.reset();
    delete proxies;
    proxies = nullptr;
    releaseNetworkAndEngine();
    // A capture thread the closing window let go while it still ended its frame ends before the
    // application's screens and display connection do.
    ZB::CaptureThread::JoinEnding(QDeadlineTimer(10000));
    app.reset();
    releaseCore();
    return exitCode;
}
