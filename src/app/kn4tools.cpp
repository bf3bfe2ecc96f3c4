// The main window's tools: the file manager, the updater with its dialog and the upload speed
// test of the preferences dialog.

#include "app/kn4tools.h"

#include "api/orv.h"
#include "app/kn4.h"
#include "app/zbstate.h"
#include "app/zbsystemtray.h"
#include "foundation/skin.h"
#include "setup/setup.h"
#include "tools/filemanager.h"
#include "tools/speedtest.h"
#include "tools/updater.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {
// The menu's check runs this long after start when the "upgrade" start option was given.
constexpr int kUpgradeCheckDelayMs = 10;
} // namespace

void InstallTools(kn4* window)
{
    if (!window || ZbUpdater::Instance())
        return;
    ZbUpdater::Hooks hooks;
    hooks.version = &kn4::GetVersion;
    hooks.skin = [] { return Skin::CurrentSkinName(); };
    hooks.busy = [window] { return window->IsConnected(); };
    hooks.confirmExit = [window] { return window->ConfirmExit(); };
    hooks.upgradeOption = &ZbState::UpgradeRequested;
    hooks.openPage = [](const QString& page) { QDesktopServices::openUrl(QUrl(page)); };
    hooks.downloadPage = [] {
        const Orv* orv = Orv::Instance();
        return orv ? orv->WebServerUrl().toString(QUrl::StripTrailingSlash) + QStringLiteral("/download") : QString();
    };
    // An update found by an automatic check is announced in the tray and downloaded at once.
    hooks.trayMessage = [window](const QString& title, const QString& text) {
        if (ZbSystemTray* tray = window->Tray())
            tray->ShowNewUpdateMessage(title, text);
        if (ZbUpdater* updater = ZbUpdater::Instance())
            updater->AnnounceUpdate();
    };
    auto* updater = new ZbUpdater(Orv::Instance(), std::move(hooks));
    QObject::connect(window, &QObject::destroyed, updater, [updater] { delete updater; });
    updater->ShowWhatsNew();
    updater->CreateCheckTimer();
    window->SetUpdateRequiredCheck([updater] { return updater->CheckRequiredUpdate(); });
    if (ZbState::UpgradeRequested())
        QTimer::singleShot(kUpgradeCheckDelayMs, window, &kn4::SlotActionCheckForUpdate);

    if (Setup* setup = Setup::Instance()) {
        auto* speedTest = new ZbSpeedTest(setup, Orv::Instance());
        setup->SetSpeedTest(speedTest);
        QObject::connect(speedTest, &ZbSpeedTest::SignalUploadSpeed, setup, &Setup::SlotUploadSpeed,
                         Qt::QueuedConnection);
        QObject::connect(setup, &QObject::destroyed, speedTest, [speedTest] { delete speedTest; });
    }
}

void kn4::SlotActionCheckForUpdate()
{
    if (ZbUpdater* updater = ZbUpdater::Instance())
        updater->CheckForUpdateNow(true);
}

void kn4::SlotActionWhatsNew()
{
    if (ZbUpdater* updater = ZbUpdater::Instance())
        updater->ShowWhatsNewText();
}

void kn4::SlotActionFiles()
{
    // Made on first use and kept for the run; every opening starts with empty tables.
    static QPointer<DialogFiles> files;
    if (!files)
        files = new DialogFiles(nullptr, this);
    files->OpenFileManager();
}

void kn4::SlotOrvDownloadFile(bool, const CProgressInfo&)
{
}
