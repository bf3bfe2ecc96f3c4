// The Audio tab against real device lists: PortAudio's ALSA host API enumerating null devices
// that the test defines in an ALSA configuration of its own.

#include "setup_testsupport.h"

#include <portaudio.h>

#include <QTemporaryDir>

using namespace setuptest;

namespace {

// A phone whose device lists come from PortAudio; it records what it is handed.
class PortAudioPhone : public FakePhone
{
public:
    PortAudioPhone()
    {
        // If PortAudio cannot start, both lists stay empty and the device test skips itself.
        if (Pa_Initialize() != paNoError)
            return;
        // Remembered because Pa_Terminate may only answer a Pa_Initialize that succeeded.
        m_open = true;
        // Pa_GetDeviceCount returns a negative error code on failure, in which case the loop body
        // never runs.
        for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            // The prefix keeps the machine's real devices out, so the rows the test expects depend
            // only on the null devices it defined.
            if (!info || !QByteArray(info->name).startsWith("telarix_null"))
                continue;
            if (info->maxInputChannels > 0)
                m_mics << QString::fromUtf8(info->name);
            // Not an else: a device with both directions goes into both lists.
            if (info->maxOutputChannels > 0)
                m_speakers << QString::fromUtf8(info->name);
        }
    }
    ~PortAudioPhone() override
    {
        if (m_open)
            Pa_Terminate();
    }
    QStringList GetMicDevices() override { return m_mics; }
    QStringList GetSpeakerDevices() override { return m_speakers; }
    // Ringers share the speakers' list, which is why the test compares the ringer box with
    // GetSpeakerDevices.
    QStringList GetRingerDevices() override { return m_speakers; }
    void GetDeviceNames(QString& mic, QString& speaker, QString& ringer) override
    {
        mic = m_mic;
        speaker = m_speaker;
        ringer = m_ringer;
    }
    void SetDeviceNames(const QString& mic, const QString& speaker, const QString& ringer) override
    {
        m_mic = mic;
        m_speaker = speaker;
        m_ringer = ringer;
        // Counts every call, even one with unchanged names, so that a needless second hand-over
        // shows up.
        ++handedOver;
    }
    int handedOver = 0;

private:
    bool m_open = false;
    QStringList m_mics;
    QStringList m_speakers;
    QString m_mic;
    QString m_speaker;
    QString m_ringer;
};

// Three null PCMs in an ALSA configuration read after the system's own.
class NullDevices
{
public:
    // Must run before Pa_Initialize, since ALSA reads its configuration when the devices are
    // enumerated. The file is complete and closed before the environment points to it.
    NullDevices()
    {
        const QString path = m_dir.filePath(QStringLiteral("asoundrc"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (const char* name : {"telarix_null_a", "telarix_null_b", "telarix_null_c"})
            file.write(QByteArray("pcm.") + name + " { type null }\n");
        file.close();
        m_oldHome = qgetenv("HOME");
        m_oldPath = qgetenv("ALSA_CONFIG_PATH");
        // alsa.conf also pulls in .asoundrc from the home folder; a temporary home keeps the
        // user's own devices out of the lists.
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("ALSA_CONFIG_PATH", QByteArray("/usr/share/alsa/alsa.conf:") + path.toUtf8());
    }
    ~NullDevices()
    {
        qputenv("HOME", m_oldHome);
        // qgetenv gives an empty value for an unset variable too, so empty is put back as unset.
        if (m_oldPath.isEmpty())
            qunsetenv("ALSA_CONFIG_PATH");
        else
            qputenv("ALSA_CONFIG_PATH", m_oldPath);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldPath;
};

} // namespace

TEST(SetupAudio, PortAudioDevicesFillTheListsAndAStaleNameKeepsItsStoredName)
{
    // Declared before the phone for both ends of its life: the variables are set when PortAudio
    // starts, and are restored only after the phone has terminated it.
    NullDevices devices;
    SetupEnvironment env;
    PortAudioPhone phone;
    if (phone.GetMicDevices().size() < 2)
        GTEST_SKIP() << "PortAudio lists no ALSA null devices here";
    ::Setup::SetPhone(&phone);
    // Both names must be in the store before the dialog is made, as its boxes are checked right
    // after MakeSetup.
    SettingsSetValue(QStringLiteral("pref_voiceInputdevice"), QStringLiteral("Unplugged Headset"));
    SettingsSetValue(QStringLiteral("pref_voiceOutputdevice"), phone.GetSpeakerDevices().at(1));
    auto setup = MakeSetup();
    StoreStartValues();
    Ui::SetupClass& ui = setup->Form();

    EXPECT_EQ(ComboTexts(ui.cmbMic), phone.GetMicDevices());
    EXPECT_EQ(ComboTexts(ui.cmbRinger), phone.GetSpeakerDevices());
    // The stale name selects nothing; the present one selects its row; empty ones the first.
    EXPECT_EQ(ui.cmbMic->currentIndex(), -1);
    EXPECT_EQ(ui.cmbSpeaker->currentIndex(), 1);
    EXPECT_EQ(ui.cmbMicSP->currentIndex(), 0);
    EXPECT_TRUE(ui.cmbMicSP->isHidden());
    EXPECT_FALSE(ui.cmbMic->isHidden());
    EXPECT_FALSE(setup->HasSpeakerPhoneDevices());

    // Applying keeps the stored name and hands the devices over once.
    setup->ShowDialog(nullptr);
    ui.buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_voiceInputdevice"), QString(), false),
              QStringLiteral("Unplugged Headset"));
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_voiceOutputdevice"), QString(), false),
              phone.GetSpeakerDevices().at(1));
    QString mic, speaker, ringer;
    phone.GetDeviceNames(mic, speaker, ringer);
    // With no row selected the phone gets an empty microphone name, while the store still holds
    // "Unplugged Headset".
    EXPECT_TRUE(mic.isEmpty());
    EXPECT_EQ(speaker, phone.GetSpeakerDevices().at(1));
    const int handed = phone.handedOver;
    EXPECT_GE(handed, 1);
    // Nothing has changed since Apply, so this call must not reach the phone again.
    setup->ApplyAudioDevices();
    EXPECT_EQ(phone.handedOver, handed);

    // The speakerphone set, once chosen apart, counts as distinct.
    ui.btnSpeakerPhone->setCheckable(true);
    // The first click on the now checkable button checks it, which brings out the speakerphone
    // boxes hidden until here.
    ui.btnSpeakerPhone->click();
    EXPECT_FALSE(ui.cmbMicSP->isHidden());
    // Row 2 differs from row 1, which the headset's speaker box holds.
    ui.cmbSpeakerSP->setCurrentIndex(2);
    EXPECT_TRUE(setup->HasSpeakerPhoneDevices());

    // The engine reports its own choice: the headset keys follow.
    setup->SlotVoipDevicesChanged(phone.GetMicDevices().at(0), phone.GetSpeakerDevices().at(0),
                                  phone.GetSpeakerDevices().at(2));
    // Unlike Apply, a report from the engine does replace the stale stored name.
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_voiceInputdevice"), QString(), false), phone.GetMicDevices().at(0));
    EXPECT_EQ(ui.cmbRinger->currentIndex(), 2);
    // The dialog goes first, then the process-wide pointer returns to the environment's phone: the
    // local phone is destroyed before env, and the pointer would dangle in between.
    setup.reset();
    ::Setup::SetPhone(&env.phone);
}

// Which account shows the voice controls, and when the phone registers for incoming calls.
TEST(SetupAudio, VoiceControlsAndIncomingCallsFollowTheAccountAndTheInstance)
{
    // The inputs of one case, then the two expected results. The controls show when voice is
    // enabled and there is a caller id or at least one queue: "no voice" has both and still hides
    // them. Outgoing only is expected for a locked account, a second instance or a cleared box;
    // any one is enough.
    struct Row
    {
        const char* name;
        bool voipEnabled;
        const char* callerid;
        int queues;
        bool st;
        bool firstInstance;
        bool boxChecked;
        bool visible;
        bool outgoingOnly;
    };
    const Row rows[] = {
        {"caller id", true, "2001", 0, false, true, true, true, false},
        {"queues only", true, "", 2, false, true, true, true, false},
        {"neither", true, "", 0, false, true, true, false, false},
        {"no voice", false, "2001", 1, false, true, true, false, false},
        {"second instance", true, "2001", 0, false, false, true, true, true},
        {"locked account", true, "2001", 0, true, true, true, true, true},
        {"box cleared", true, "2001", 0, false, true, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetupEnvironment env;
        FakeWindow window;
        window.firstInstance = row.firstInstance;
        ::Setup::SetWindow(&window);
        auto setup = MakeSetup();
        Ui::SetupClass& ui = setup->Form();
        setup->ShowDialog(nullptr);
        CAccountInfo& account = ::Setup::CurrentAccount();
        account.voipEnabled = row.voipEnabled;
        account.voipCallerid = QString::fromLatin1(row.callerid);
        account.queueCount = row.queues;
        account.st = row.st;
        ui.chkInComingCalls->setChecked(row.boxChecked);
        // Opening the dialog and setting the box may already have told the phone something;
        // cleared, the list holds just what RefreshVoiceWidgets sends.
        env.phone.outgoingOnly.clear();
        setup->RefreshVoiceWidgets();
        // isHidden reads the widget's own flag, so the check holds even when the Audio tab is not
        // the current page; isVisible would be false there.
        EXPECT_EQ(!ui.cmbRinger->isHidden(), row.visible);
        EXPECT_EQ(!ui.chkInComingCalls->isHidden(), row.visible);
        // Fatal on a mismatch, because the next line reads element 0.
        ASSERT_EQ(env.phone.outgoingOnly.size(), 1u);
        EXPECT_EQ(env.phone.outgoingOnly[0], row.outgoingOnly);
        // The dialog is destroyed while the window it was given still exists.
        setup.reset();
        ::Setup::SetWindow(nullptr);
    }
}

TEST(SetupAudio, DirectSoundSwitchRestartsTheEngineOnlyForAChange)
{
    SetupEnvironment env;
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    setup->ShowDialog(nullptr);
    // The steps below rely on starting from on: the first click must switch it off.
    ASSERT_TRUE(ui.chkDirectSound->isChecked());

    // Off and on again before the switch settles: the stored value is met, nothing restarts.
    ui.chkDirectSound->click();
    EXPECT_FALSE(ui.chkDirectSound->isEnabled());
    EXPECT_EQ(ui.chkDirectSound->text(), QStringLiteral("Disabling Direct Sound..."));
    // setChecked, because click() does nothing on a disabled button.
    ui.chkDirectSound->setChecked(true);
    // The wait runs the event loop, so the delayed switch can settle; the restart count means
    // something only after that.
    QTRY_VERIFY_WITH_TIMEOUT(ui.chkDirectSound->isEnabled(), 60000);
    EXPECT_EQ(ui.chkDirectSound->text(), QStringLiteral("Use Direct Sound"));
    EXPECT_EQ(env.phone.restarts, 0);

    // A real change is stored at once and restarts the engine; the box waits for it to settle.
    ui.chkDirectSound->click();
    QTRY_COMPARE_WITH_TIMEOUT(env.phone.restarts, 1, 60000);
    // The fallback passed is true, so false can only come from the store.
    EXPECT_FALSE(SettingsGetBool(QStringLiteral("pref_audioDirectSound"), true, false));
    // The phone double merely counts the restart request, and the box is still disabled once that
    // request has been made.
    EXPECT_FALSE(ui.chkDirectSound->isEnabled());
}
