#include "app/kn4setup.h"

#include "app/kn4.h"
#include "app/zbstate.h"
#include "session/telarixclient.h"
#include "setup/setup.h"
#include "tools/updater.h"

#include <QAction>
#include <QPointer>

namespace {

// The network initialisation at start runs this long after the dialog is made.
constexpr int kStartNetworkInitMs = 10;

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

// The session client's state, which decides whether a measurement upload may run, and the
// capture options the dialog pushes when applied.
class SessionForPreferences : public ISetupSession
{
public:
    SetupSessionState SessionState() override
    {
        SetupSessionState state;
        if (TelarixClient* client = kn4::SessionClient()) {
            state.hasData = client->hasData();
            state.dataConnecting = client->dataConnecting();
            state.dataConnected = client->connected();
            state.hasVoice = !client->activeSession().voippin.isEmpty();
            state.voiceStarted = client->voiceStarted();
        }
        return state;
    }
    void SetUseQep(bool on) override
    {
        if (TelarixClient* client = kn4::SessionClient())
            client->SetUseQep(on);
    }
    void SetUseJp2k(bool on) override
    {
        if (TelarixClient* client = kn4::SessionClient())
            client->SetUseJp2k(on);
    }
    void SetUseDriver(bool on) override
    {
        if (TelarixClient* client = kn4::SessionClient())
            client->SetUseDriver(on);
    }
    void SetScaled(bool on) override
    {
        if (TelarixClient* client = kn4::SessionClient())
            client->SetScaled(on);
    }
};

// The main window's side of the preferences dialog: its validate and speakerphone actions and
// whether this is the first running instance.
class WindowForPreferences : public ISetupWindow
{
public:
    explicit WindowForPreferences(kn4* window) : m_window(window) {}
    void SetValidateActionEnabled(bool enabled) override
    {
        if (m_window)
            m_window->Form().actionValidateAccount->setEnabled(enabled);
    }
    bool IsSpeakerPhoneChecked() override { return m_window && m_window->Form().actionSpeakerPhone->isChecked(); }
    void UpdateSpeakerPhoneAction() override
    {
        if (m_window && Setup::Instance())
            m_window->Form().actionSpeakerPhone->setVisible(Setup::Instance()->HasSpeakerPhoneDevices());
    }
    bool IsFirstInstance() override { return ZbState::IsFirstInstance(); }
    bool CheckRequiredUpdate() override
    {
        ZbUpdater* updater = ZbUpdater::Instance();
        return updater && updater->CheckRequiredUpdate();
    }
    void CheckForUpdateNow(bool prompt) override
    {
        if (ZbUpdater* updater = ZbUpdater::Instance())
            updater->CheckForUpdateNow(prompt);
    }

private:
    QPointer<kn4> m_window;
};

} // namespace

void InstallPreferencesDialog(kn4* window)
{
    if (!window || Setup::Instance())
        return;
    static WindowForPreferences windowSide(window);
    Setup::SetWindow(&windowSide);
    auto* setup = new Setup(window);
    Setup::SetInstance(setup);
    setup->Initialize();
    QObject::connect(window, &kn4::SignalPromptForAccountInfo, setup, &Setup::SlotPromptForAccountInfo);
    QObject::connect(setup, SIGNAL(SignalAccountProfiles(QList<QString>,int,bool)), window,
                     SLOT(SlotAccountProfiles(QList<QString>,int,bool)));
    QObject::connect(setup, SIGNAL(SignalSetupChanged()), window, SLOT(SlotSetupChanged()), Qt::QueuedConnection);
    QObject::connect(setup, &Setup::SignalKeyringNotice, window, &kn4::SetKeyringNotice);
    // The first network test of the run, which also commits what the start-up set-up settled
    // (a proxy setting never configured becomes "no proxy").
    setup->ScheduleNetworkInit(false, kStartNetworkInitMs);
    // A "config" dial string the user agreed to, and whether speakerphone devices exist, are the
    // preferences' to answer.
    window->SetConfigCodeHandler([setup](const QString& code) { setup->ApplyConfigCode(code); });
    window->SetSpeakerPhoneDevicesCheck([setup] { return setup->HasSpeakerPhoneDevices(); });
    static SessionForPreferences sessionSide;
    Setup::SetSession(&sessionSide);
    static SessionSetupFromPreferences preferences;
    if (TelarixClient* client = kn4::SessionClient())
        client->SetSetup(&preferences);
}
