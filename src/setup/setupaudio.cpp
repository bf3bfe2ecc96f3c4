// The Audio tab: the device lists of the headset and speakerphone sets and the ringer, the
// names handed to the phone controller and the engine's own device changes, the voice controls
// shown for the account, incoming calls, latency, and the Direct Sound switch.

#include "setup/setup.h"

#include "foundation/scriptrunner.h"
#include "foundation/settings.h"
#include "foundation/zbmac.h"
#include "setup/setupinternal.h"
#include "foundation/themeicons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace {

// The first hand-over of a run always reaches the phone controller.
bool g_devicesApplied = false;

// The switch settles this long after the engine was asked to restart.
constexpr int kDirectSoundSwitchMs = 10;
constexpr int kDirectSoundSettleMs = 5000;

} // namespace

// Fills the five device combo boxes from the phone controller's lists and returns 0 if a
// microphone or a speaker was found, 1 if neither was. Ringers do not affect the result. Without a
// phone controller the three lists are empty, so the boxes receive empty lists and the result is
// 1.
int Setup::UpdateGuiFromPrefs()
{
    ISetupPhone* phone = SetupPhone();
    const QStringList mics = phone ? phone->GetMicDevices() : QStringList();
    const QStringList speakers = phone ? phone->GetSpeakerDevices() : QStringList();
    const QStringList ringers = phone ? phone->GetRingerDevices() : QStringList();
    int result = 1;
    if (!mics.isEmpty()) {
        // The first entry counts as the default device. HasSpeakerPhoneDevices compares against
        // it, and an empty list leaves the previous default in place.
        m_defaultMic = mics.first();
        result = 0;
    }
    if (!speakers.isEmpty()) {
        m_defaultSpeaker = speakers.first();
        result = 0;
    }
    const struct
    {
        const char* key;
        // A reference, not a copy: the lists are locals of this method and outlive the table.
        const QStringList& devices;
    } lists[] = {{"pref_voiceInputdevice", mics},
                 {"pref_voiceInputdeviceSP", mics},
                 {"pref_voiceOutputdevice", speakers},
                 {"pref_voiceOutputdeviceSP", speakers},
                 {"pref_voiceRingdevice", ringers}};
    for (const auto& list : lists) {
        if (Pref* pref = Pref::Find(Key(list.key)))
            pref->SetComboItems(list.devices);
    }
    return result;
}

void Setup::SlotVoipDeviceListsChanged()
{
    UpdateGuiFromPrefs();
}

// Stores the engine's device choice in the set now in use. With the speakerphone checked, the
// microphone goes to pref_voiceInputdeviceSP and the headset's own choice stays untouched; the
// ringer is shared by both sets.
void Setup::SlotVoipDevicesChanged(QString strMic, QString strSpeaker, QString strRinger)
{
    const bool speakerphone = SetupWindow() && SetupWindow()->IsSpeakerPhoneChecked();
    Pref::SetValue(Key(speakerphone ? "pref_voiceInputdeviceSP" : "pref_voiceInputdevice"), strMic, true, -1, false);
    Pref::SetValue(Key(speakerphone ? "pref_voiceOutputdeviceSP" : "pref_voiceOutputdevice"), strSpeaker, true, -1,
                   false);
    Pref::SetValue(Key("pref_voiceRingdevice"), strRinger, true, -1, false);
}

int Setup::ApplyAudioDevices()
{
    const bool speakerphone = SetupWindow() && SetupWindow()->IsSpeakerPhoneChecked();
    const QString mic = (speakerphone ? ui.cmbMicSP : ui.cmbMic)->currentText();
    const QString speaker = (speakerphone ? ui.cmbSpeakerSP : ui.cmbSpeaker)->currentText();
    const QString ringer = ui.cmbRinger->currentText();
    ISetupPhone* phone = SetupPhone();
    // Leaving here keeps g_devicesApplied false, so the first call that finds a phone controller
    // still hands the names over.
    if (!phone)
        return 0;
    QString usedMic;
    QString usedSpeaker;
    QString usedRinger;
    phone->GetDeviceNames(usedMic, usedSpeaker, usedRinger);
    // After the first hand-over, devices are selected again only if at least one of the three
    // names differs from what the controller reports. Repeated calls, such as those from
    // RefreshVoiceWidgets, therefore leave unchanged devices alone.
    if (!g_devicesApplied || mic != usedMic || speaker != usedSpeaker || ringer != usedRinger) {
        phone->SetDeviceNames(mic, speaker, ringer);
        phone->SelectDevices();
        g_devicesApplied = true;
    }
    return 0;
}

// Tells whether the speakerphone set is a choice of its own. It relies on the defaults recorded by
// UpdateGuiFromPrefs.
bool Setup::HasSpeakerPhoneDevices()
{
    const QString micSP = ui.cmbMicSP->currentText();
    const QString speakerSP = ui.cmbSpeakerSP->currentText();
    if (micSP == m_defaultMic && speakerSP == m_defaultSpeaker
        && !SettingsGetBool(Key("mem_speakerphone_set"), false, false))
        return false;
    // One differing device is enough: headset A and B against speakerphone A and C gives true.
    return !(micSP == ui.cmbMic->currentText() && speakerSP == ui.cmbSpeaker->currentText());
}

void Setup::ShowSpeakerPhoneDevices(bool speakerphone)
{
    for (QWidget* w : {static_cast<QWidget*>(ui.cmbMic), static_cast<QWidget*>(ui.cmbSpeaker),
                       static_cast<QWidget*>(ui.lblInput), static_cast<QWidget*>(ui.lblOutput)})
        w->setVisible(!speakerphone);
    for (QWidget* w : {static_cast<QWidget*>(ui.cmbMicSP), static_cast<QWidget*>(ui.cmbSpeakerSP),
                       static_cast<QWidget*>(ui.lblInputSP), static_cast<QWidget*>(ui.lblOutputSP)})
        w->setVisible(speakerphone);
}

void Setup::on_btnSpeakerPhone_clicked()
{
    // From now on a speakerphone set that equals the defaults counts as chosen in
    // HasSpeakerPhoneDevices, provided it differs from the headset set.
    SettingsSetValue(Key("mem_speakerphone_set"), true);
    const bool speakerphone = ui.btnSpeakerPhone->isChecked();
    ui.btnSpeakerPhone->setIcon(ThemeIcon(speakerphone ? QStringLiteral(":/Images/Resources/telephone.png")
                                                   : QStringLiteral(":/Images/Resources/headset.png")));
    ShowSpeakerPhoneDevices(speakerphone);
}

void Setup::RefreshVoiceWidgets()
{
    const CAccountInfo& account = CurrentAccount();
    // A caller ID or a queue is enough: an empty caller ID with a queueCount of 2 still shows the
    // controls, if voice is enabled and available. CurrentAccount must already hold the new
    // account when this runs.
    const bool visible =
        account.voipEnabled && IsVoipAvailable() && (!account.voipCallerid.isEmpty() || account.queueCount > 0);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.lblRingOnInComingCall, ui.cmbRinger, ui.lblRingSpeaker,
                                                      ui.chkRingSpeaker, ui.chkAutoAnswer, ui.editCalleridUrl,
                                                      ui.lblCalleridUrl, ui.editQuickAccess, ui.lblQuickAccess,
                                                      ui.chkInComingCalls})
        w->setVisible(visible);
    ApplyIncomingCalls();
    ApplyAudioDevices();
}

void Setup::ApplyIncomingCalls()
{
    ISetupPhone* phone = SetupPhone();
    if (!phone)
        return;
    ISetupWindow* window = SetupWindow();
    // Without a window this counts as the first instance. The controller takes the opposite sense,
    // so one failed condition makes it outgoing only.
    const bool incoming = ui.chkInComingCalls->isChecked() && Pref::GetBool(Key("pref_voipRegister"), true)
        && (!window || window->IsFirstInstance()) && !CurrentAccount().st;
    phone->SetOutgoingOnly(!incoming);
}

int Setup::SetAudioOutLatency(int milliseconds)
{
    return Pref::SetValue(Key("pref_audioOutlatency"), milliseconds, true, -1, false);
}

int Setup::SetAudioInLatency(int milliseconds)
{
    return Pref::SetValue(Key("pref_audioInlatency"), milliseconds, true, -1, false);
}

void Setup::SlotSystemInfo()
{
    ZbMac::ShowSystemInfo();
}

void Setup::SlotAudioControlPanel()
{
    ZB::ShowAudioControlPanel();
}

// A changed selection takes effect when the dialog is applied.
void Setup::on_cmbMic_currentIndexChanged(int) {}
void Setup::on_cmbMicSP_currentIndexChanged(int) {}
void Setup::on_cmbSpeaker_currentIndexChanged(int) {}
void Setup::on_cmbSpeakerSP_currentIndexChanged(int) {}
void Setup::on_cmbRinger_currentIndexChanged(int) {}
void Setup::on_sliderInlatency_valueChanged(int) {}

void Setup::on_sliderOutlatency_valueChanged(int iValue)
{
    ui.lblOutlatency->setText(tr("Audio Output (%1ms jitter buffer)").arg(iValue));
    // The new value reaches the controller at once while the slider moves; nothing is stored here.
    if (ISetupPhone* phone = SetupPhone())
        phone->SetOutputLatency(iValue);
}

void Setup::on_chkDirectSound_clicked(bool bChecked)
{
    ui.chkDirectSound->setEnabled(false);
    ui.chkDirectSound->setText(bChecked ? tr("Enabling Direct Sound...") : tr("Disabling Direct Sound..."));
    // Returning to the event loop first lets the disabled box and its new text be painted before
    // the switch begins. The disabled box also takes no second click meanwhile.
    QTimer::singleShot(kDirectSoundSwitchMs, this, &Setup::SlotToggleDirectSound);
}

void Setup::SlotToggleDirectSound()
{
    const bool checked = ui.chkDirectSound->isChecked();
    // The box already matches the stored preference, for example after being turned back, so no
    // restart is needed and the box is released at once.
    if (checked == Pref::GetBool(Key("pref_audioDirectSound"), true)) {
        SlotVoIPReady();
        return;
    }
    // Stored before the restart is requested, so the preference already holds the new choice by
    // then.
    Pref::SetValue(Key("pref_audioDirectSound"), checked, true, -1, false);
    if (ISetupPhone* phone = SetupPhone()) {
        phone->RequestVoipRestart();
        phone->RescanDevices(true);
    }
    // Runs with or without a phone controller, so the box does not stay disabled. From click to
    // release takes about 10 + 5000 ms.
    QTimer::singleShot(kDirectSoundSettleMs, this, &Setup::SlotVoIPReady);
}

void Setup::SlotVoIPReady()
{
    ui.chkDirectSound->setEnabled(true);
    ui.chkDirectSound->setText(tr("Use Direct Sound"));
}
