#include "app/kn4setup.h"

#include "app/kn4.h"
#include "session/telarixclient.h"
#include "setup/setup.h"

#include <QAction>

namespace {

// The session client's preference getters, answered by the preferences dialog.
class SessionSetupFromPreferences : public ISessionSetup
{
public:
    ESpeed GetNetworkSpeed() override { return ESpeed(Setup::GetNetworkSpeed()); }
    QUrl GetWebServerUrl() override { return Setup::GetWebServerUrl(); }
    bool IsShareClipboard() override { return Setup::IsShareClipboard(); }
    bool IsAutoRecord() override { return Setup::IsAutoRecord(); }
    bool IsGdiCaptureOff() override { return Setup::IsGdiCaptureOff(); }
    bool UseQep2() override { return Setup::UseQep2(); }
    bool UseJp2k() override { return Setup::UseJp2k(); }
    int GetColorTolerance() override { return Setup::GetColorTolerance(); }
    bool UseLowQuality() override { return Setup::UseLowQuality(); }
    bool UseMediumQuality() override { return Setup::UseMediumQuality(); }
    bool UseGoodQuality() override { return Setup::UseGoodQuality(); }
    bool UseHighQuality() override { return Setup::UseHighQuality(); }
};

} // namespace

void InstallPreferencesDialog(kn4* window)
{
    if (!window || Setup::Instance())
        return;
    auto* setup = new Setup(window);
    Setup::SetInstance(setup);
    setup->Initialize();
    QObject::connect(window->Form().actionPreferences, &QAction::triggered, setup,
                     [setup, window] { setup->ShowDialog(window); });
    QObject::connect(window, &kn4::SignalPromptForAccountInfo, setup, &Setup::SlotPromptForAccountInfo);
    QObject::connect(setup, SIGNAL(SignalAccountProfiles(QList<QString>,int,bool)), window,
                     SLOT(SlotAccountProfiles(QList<QString>,int,bool)));
    QObject::connect(setup, SIGNAL(SignalSetupChanged()), window, SLOT(SlotSetupChanged()), Qt::QueuedConnection);
    static SessionSetupFromPreferences preferences;
    if (TelarixClient* client = kn4::SessionClient())
        client->SetSetup(&preferences);
}
