// The session, capture and network options other parts of the program read through the
// dialog, the radio buttons of the close option and the voice UDP port, the SSL switch of the
// encryption option, the speed class and the upload speed measurement.

#include "setup/setup.h"

#include "api/orv.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "setup/setupinternal.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

// These options are read from the settings store on each call, not from the dialog's widgets, so
// an edit that has not been saved yet does not show here.
bool StoredBool(const char* key, bool def)
{
    return SettingsGetBool(Key(key), def, false);
}

} // namespace

bool Setup::IsVoipAvailable()
{
    return true;
}

// The answer is the process-wide flag, not the stored key, so it costs no access to the store.
// SetSipEnabled keeps the two in step, and a change should go through it.
bool Setup::IsSipEnabled()
{
    return SetupSipFlag();
}

// Returns S_FALSE and writes nothing when the flag already has the wanted value. With force the
// key is written even then, which matters when the store may not hold the flag's value yet.
int Setup::SetSipEnabled(bool enable, bool force)
{
    if (!force && enable == SetupSipFlag())
        return S_FALSE;
    SetupSipFlag() = enable;
    SettingsSetValue(Key("pref_enableSip"), enable);
    return S_OK;
}

bool Setup::IsEncryptionEnabled()
{
    return Pref::GetBool(Key("pref_encryption"), false);
}

bool Setup::IsDebugEnabled()
{
    return Pref::GetBool(Key("custom_debug"), true);
}

void Setup::SetDebug(bool on)
{
    Pref::SetValue(Key("custom_debug"), on, true, -1, false);
    Pref::SetValue(Key("custom_debug_to_log"), on, true, -1, false);
    // With no phone present only the two keys change.
    if (ISetupPhone* phone = SetupPhone())
        phone->SetVoipDebug(on);
}

bool Setup::GetScale()
{
    return StoredBool("pref_scale", false);
}

void Setup::SetScale(bool scale)
{
    SettingsSetValue(Key("pref_scale"), scale);
}

int Setup::GetColorTolerance()
{
    return SettingsGetInt(Key("custom_colorTolerance"), 0, false);
}

bool Setup::UseLowQuality()
{
    return StoredBool("pref_useLowQuality", true);
}

bool Setup::UseMediumQuality()
{
    return StoredBool("pref_useMediumQuality", true);
}

bool Setup::UseGoodQuality()
{
    return StoredBool("pref_useGoodQuality", true);
}

bool Setup::UseHighQuality()
{
    return StoredBool("pref_useHighQuality", true);
}

bool Setup::IsAutoRecord()
{
    return StoredBool("pref_autoRecord", false);
}

bool Setup::IsShareClipboard()
{
    return StoredBool("pref_shareClipboard", true);
}

// The stored key has the opposite sense: a true pref_useGdiCapture2 makes this false.
// ApplySettings hands the result to the session's SetUseDriver.
bool Setup::IsGdiCaptureOff()
{
    return !Pref::GetBool(Key("pref_useGdiCapture2"), false);
}

bool Setup::UseJp2k()
{
    return StoredBool("pref_useJp2k", false);
}

bool Setup::UseQep2()
{
    return StoredBool("pref_useQep2", true);
}

// m_uploadSpeed is in bytes per second, so 16000 gives 16000 * 8 / 1024 = 125. The division drops
// the fraction, and anything below 128 bytes per second comes out as 0, which SpeedFromIndex takes
// for no measurement.
qint64 Setup::GetUploadSpeedKbps()
{
    const Setup* dialog = Instance();
    return dialog ? dialog->m_uploadSpeed * 8 / 1024 : 0;
}

// Indexes 1 to 3 are the user's fixed choice and give classes 0 to 2. Any other index lets the
// measured speed decide: 55 gives 0, 56 and 127 give 1, 128 gives 2.
int Setup::SpeedFromIndex(int index, qint64 uploadKbps)
{
    switch (index) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        break;
    }
    // This has to come before the test for 55, or a line not measured yet would fall into the
    // slowest class.
    if (uploadKbps == 0)
        return 2;
    if (uploadKbps <= 55)
        return 0;
    if (uploadKbps < 128)
        return 1;
    return 2;
}

int Setup::GetNetworkSpeed()
{
    return SpeedFromIndex(Pref::GetInt(Key("pref_networkSpeedIndex"), false), GetUploadSpeedKbps());
}

int Setup::EnableAutoLinks()
{
    Pref::SetValue(Key("pref_link_autoDesktop2"), true, true, -1, false);
    Pref::SetValue(Key("pref_link_autoPrograms"), true, true, -1, false);
    Install();
    return S_FALSE;
}

int Setup::UpdatePhoneIntegration(bool, bool)
{
    return S_FALSE;
}

int Setup::Install()
{
    return S_FALSE;
}

int Setup::Uninstall()
{
    return S_FALSE;
}

// Sends the account's details, the upload speed and the location to the service. The alias is
// cleaned and written back to its key even when there is no Orv instance; the result is then
// E_FAIL. A fixed alias takes the place of the stored one, in the key too.
int Setup::SendMyInfo()
{
    QString alias = m_fixedAlias.isEmpty() ? Pref::GetText(Key("pref_acctAlias"), true) : m_fixedAlias;
    // An alias of A&B#1 becomes AB1; characters not listed here, such as the closing angle
    // bracket, stay.
    for (QChar c : {QLatin1Char('<'), QLatin1Char('#'), QLatin1Char('&'), QLatin1Char('\''), QLatin1Char('"')})
        alias.remove(c);
    auto live = [](const char* key) { return Pref::GetText(Key(key), false); };
    const int locationId = Pref::GetInt(Key("pref_locationId"), false);
    const bool forceLocation = Pref::GetBool(Key("pref_locationForce"), false);
    int result = E_FAIL;
    if (Orv* orv = Orv::Instance())
        result = orv->SetMyInfo(live("pref_acctFirstname"), live("pref_acctLastname"), alias, live("pref_acctCompany"),
                                live("pref_acctPhone"), live("pref_acctTitle"), m_uploadSpeed, true, true, true,
                                locationId, forceLocation, this);
    Pref::SetValue(Key("pref_acctAlias"), alias, true, -1, false);
    // The phone gets its speed class here, so a new measurement reaches it through
    // SlotUploadSpeed's call of this method.
    if (ISetupPhone* phone = SetupPhone())
        phone->SetPreferredSpeed(GetNetworkSpeed());
    return result;
}

void Setup::SpeedTest()
{
    if (m_speedTest)
        m_speedTest->RunSpeedTest(m_orv ? m_orv->GetNatIp() : QString(), false);
}

// Only a changed speed is stored and sent, while the log line is written each time. The member is
// set first because SendMyInfo reads it, both directly and through GetNetworkSpeed.
void Setup::SlotUploadSpeed(qint64 llBytesPerSecond)
{
    if (llBytesPerSecond != m_uploadSpeed) {
        m_uploadSpeed = llBytesPerSecond;
        SettingsSetValue(Key("pref_networkUploadSpeed"), QVariant::fromValue<qint64>(llBytesPerSecond));
        SendMyInfo();
    }
    LogMessage(QStringLiteral("Setup: Network Upload Speed Detected at approx %1 kbps").arg(GetUploadSpeedKbps()),
               LogMinimum);
}

void Setup::SlotOrvSetMyInfo(bool)
{
    RefreshLogWindowSoon();
}

void Setup::ProgressStart(qint64, const QString&, const QString&)
{
}

void Setup::ProgressTotal(qint64)
{
}

void Setup::ProgressDone(int)
{
}

// Answers whether the measurement may go on; the amount transferred plays no part. A data
// connection still being made counts as busy, just like one already up.
bool Setup::ProgressAdd(qint64)
{
    // A measurement upload would starve a live session's data or voice.
    if (ISetupSession* session = SetupSession()) {
        const SetupSessionState s = session->SessionState();
        if (s.hasData && (s.dataConnecting || s.dataConnected))
            return false;
        if (s.hasVoice && s.voiceStarted)
            return false;
    }
    if (ISetupPhone* phone = SetupPhone(); phone && phone->IsCallConnected(-1))
        return false;
    return true;
}

void Setup::ProgressMessage(const QString&)
{
}

void Setup::SlotSslAvailable(bool bSslAvailable)
{
    m_sslAvailable = bSslAvailable;
    // click() has no effect on a disabled button, so the box must be unticked before it is
    // disabled below. Unlike setChecked(), it also emits clicked, as if the user had done it.
    if (!bSslAvailable && ui.chkEncrypt->isChecked())
        ui.chkEncrypt->click();
    ui.chkEncrypt->setEnabled(bSslAvailable);
}

void Setup::on_radioCloseHide_toggled(bool bValue)
{
    // toggled also arrives for the button being switched off. Only the one switched on writes, or
    // the pair would overwrite each other's value.
    if (bValue)
        Pref::SetValue(Key("pref_closeOption"), 0, false, -1, false);
}

void Setup::on_radioCloseExit_toggled(bool bValue)
{
    if (bValue)
        Pref::SetValue(Key("pref_closeOption"), 1, false, -1, false);
}

void Setup::on_radioUdpPortRandom_toggled(bool bValue)
{
    // The three port buttons share one key: 0 for a random port, -1 for the default, and otherwise
    // the port itself.
    if (bValue)
        Pref::SetValue(Key("pref_voipPort"), 0, false, -1, false);
}

void Setup::on_radioUdpPortDefault_toggled(bool bValue)
{
    if (bValue)
        Pref::SetValue(Key("pref_voipPort"), -1, false, -1, false);
}

void Setup::on_radioUdpPortSpecific_toggled(bool bValue)
{
    if (bValue)
        Pref::SetValue(Key("pref_voipPort"), kFirstSpecificUdpPort, false, -1, false);
}
