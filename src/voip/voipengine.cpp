/*
 * Holds the part of a voice engine that knows no protocol: the device each of three roles uses,
 * the account texts and the one sound effect playing. Lookups by name search m_devices, calling
 * the derived engine's RescanDevices first while the table is empty, and record name and index in
 * the role's AudioRoleState; ApplyAudioDevices, also derived, is a separate step. InitializeBase
 * starts the ringer thread; ShutdownBase stops it and empties the table. From the selection
 * methods, kSOk means changed, kSFalse unchanged and a negative value failure.
 */
#include "voip/voipengine.h"

#include "foundation/log.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

#include <QMetaType>
#include <QMutexLocker>
#include <QTimer>

#include <cstring>

// Outside any namespace, as Q_INIT_RESOURCE requires: the sounds live in this static library.
static void InitVoipSounds()
{
    Q_INIT_RESOURCE(voipsounds);
}

QVariant VoipPref(const QString& key, const QVariant& def, bool committed)
{
    // For a registered key `def` is ignored; `committed` matters on this path only.
    if (Pref::Find(key))
        return Pref::GetValue(key, committed);
    return SettingsGetValue(key, def, false);
}

// ---- voip

voip::voip() : m_ringerThread(this)
{
    InitVoipSounds();
    // Queued connections copy their arguments into an event by registered type name, so these
    // enums must be known to Qt before a queued call carries them.
    qRegisterMetaType<ESpeed>("ESpeed");
    qRegisterMetaType<ETone>("ETone");
    qRegisterMetaType<voip::ECallState>("voip::ECallState");
    const QStringList addresses = LocalIPv4Addresses();
    if (!addresses.isEmpty())
        m_localAddress = addresses.first();
}

voip::~voip()
{
    // The derived part is already gone here, so virtual calls inside ShutdownBase reach this
    // class's versions, and its StopEffect does nothing. An engine that must stop a playing effect
    // has to call ShutdownBase itself, earlier.
    ShutdownBase();
}

int voip::EnsureInitialized()
{
    return Initialize();
}

int voip::InitializeBase()
{
    m_mic.preferredName = VoipPref(QStringLiteral("pref_voiceInputdevice"), QString()).toString();
    m_speaker.preferredName = VoipPref(QStringLiteral("pref_voiceOutputdevice"), QString()).toString();
    m_ringer.preferredName = VoipPref(QStringLiteral("pref_voiceRingdevice"), QString()).toString();
    m_directSound = VoipPref(QStringLiteral("pref_audioDirectSound"), true).toBool();
    // A repeated initialisation keeps the running thread; after ShutdownBase it has finished and
    // is started again.
    if (!m_ringerThread.isRunning())
        m_ringerThread.start(QThread::InheritPriority);
    // Runs before m_initialized is set, so on a first start the override still sees
    // IsInitialized() as false.
    SlotVoipSetSourcePort(VoipPref(QStringLiteral("pref_voipPort"), 0, false).toInt());
    m_initialized = true;
    return kSOk;
}

int voip::ShutdownBase()
{
    StopSoundFile();
    m_ringerThread.quit();
    // Blocks until the ringer thread has ended, which relies on quit() having told its event loop
    // to leave; returns at once if the thread was never started.
    m_ringerThread.wait();
    {
        QMutexLocker locker(&m_deviceLock);
        m_devices.clear();
        // The selected names and indexes survive a shutdown; only the record of what was applied
        // is dropped.
        m_mic.appliedIndex = -1;
        m_speaker.appliedIndex = -1;
        m_ringer.appliedIndex = -1;
    }
    m_initialized = false;
    return kSOk;
}

int voip::StoreAccount(bool outgoingOnly, const QString& userIn, const QString& passwordIn,
                       const QString& displayNameIn, const QString& callerIdIn, const QString& localAddressIn,
                       const QString& serverAddressIn)
{
    // A non-empty custom setting beats the argument. This happens before the comparison below, so
    // changing an overridden argument alone still yields kSFalse.
    auto overridden = [](const char* key, const QString& given) {
        const QString value = SettingsGetText(QString::fromLatin1(key), QString(), false);
        return value.isEmpty() ? given : value;
    };
    const QString user = overridden("custom_voipUser", userIn);
    const QString password = overridden("custom_voipPassword", passwordIn);
    const QString displayName = overridden("custom_voipDisplay", displayNameIn);
    const QString callerId = overridden("custom_voipCallerid", callerIdIn);
    const QString localAddress = overridden("custom_voipLocalAddress", localAddressIn);
    const QString serverAddress = overridden("custom_voipServerAddress", serverAddressIn);
    // Both addresses compare without regard to case: a change of case alone returns kSFalse and
    // keeps the old spelling.
    if (outgoingOnly == m_outgoingOnly && user == m_user && password == m_password && displayName == m_displayName
        && callerId == m_callerId && localAddress.compare(m_localAddress, Qt::CaseInsensitive) == 0
        && serverAddress.compare(m_serverAddress, Qt::CaseInsensitive) == 0)
        return kSFalse;
    m_outgoingOnly = outgoingOnly;
    m_user = user;
    m_password = password;
    m_displayName = displayName;
    m_callerId = callerId;
    m_localAddress = localAddress;
    m_serverAddress = serverAddress;
    return kSOk;
}

int voip::SetDebugLogFlag(bool on)
{
    if (on == m_libraryLogging)
        return kSFalse;
    m_libraryLogging = on;
    return kSOk;
}

void voip::EmitDevicesChanged()
{
    Q_EMIT SignalVoipDevicesChanged(m_mic.selectedName, m_speaker.selectedName, m_ringer.selectedName);
}

int voip::SetRoleDevice(AudioRoleState& role, const QString& name, int index)
{
    // Both must match, since a rescan can move a device: the same name going from index 2 to 3
    // counts as a change and is signalled.
    if (index == role.selectedIndex && name.compare(role.selectedName, Qt::CaseInsensitive) == 0)
        return kSFalse;
    role.selectedName = name;
    role.selectedIndex = index;
    EmitDevicesChanged();
    return kSOk;
}

int voip::SetMicDevice(const QString& name, int index)
{
    return SetRoleDevice(m_mic, name, index);
}

int voip::SetSpeakerDevice(const QString& name, int index)
{
    return SetRoleDevice(m_speaker, name, index);
}

int voip::SetRingerDevice(const QString& name, int index)
{
    return SetRoleDevice(m_ringer, name, index);
}

int voip::DeviceCount()
{
    QMutexLocker locker(&m_deviceLock);
    return int(m_devices.size());
}

int voip::EnsureDeviceTable()
{
    // DeviceCount gives the lock back before the rescan starts. A scan that found no device leaves
    // the table empty, so the next lookup scans again.
    if (DeviceCount() == 0)
        return RescanDevices(true);
    return kSFalse;
}

int voip::FindDevice(int capabilities, const QString& name, bool approximate, QString& found)
{
    // Must come before the lock: m_deviceLock is not recursive, and ReplaceDeviceTable takes it.
    EnsureDeviceTable();
    QMutexLocker locker(&m_deviceLock);
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const AudioDeviceEntry& row = m_devices[i];
        // Every wanted bit must be set: a device with capabilities 3 passes for CapInput, as 3 & 1
        // is 1. The whole table is tried for an exact name before any approximate match.
        if ((row.capabilities & capabilities) == capabilities && row.name == name) {
            found = row.name;
            return int(i);
        }
    }
    if (approximate) {
        for (size_t i = 0; i < m_devices.size(); ++i) {
            const AudioDeviceEntry& row = m_devices[i];
            if ((row.capabilities & capabilities) != capabilities)
                continue;
            // Either name may be the start of the other: "USB" finds "USB Audio", and "usb audio
            // 2" finds it too. An empty name matches the first device with the capabilities.
            if (name.startsWith(row.name, Qt::CaseInsensitive) || row.name.startsWith(name, Qt::CaseInsensitive)) {
                found = row.name;
                return int(i);
            }
        }
    }
    return -1;
}

int voip::FirstDevice(int capabilities, QString& found)
{
    // Unlike FindDevice, which leaves `found` alone on failure, this one empties it.
    found.clear();
    EnsureDeviceTable();
    QMutexLocker locker(&m_deviceLock);
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if ((m_devices[i].capabilities & capabilities) == capabilities) {
            found = m_devices[i].name;
            return int(i);
        }
    }
    return -1;
}

int voip::SelectRoleByName(int role, const QString& name, bool approximate)
{
    // Role 0 is the microphone, 1 the speaker, any other the ringer, which shares the speaker's
    // output devices.
    const int capabilities = role == 0 ? CapInput : CapOutput;
    AudioRoleState& state = role == 0 ? m_mic : role == 1 ? m_speaker : m_ringer;
    QString found;
    int index = FindDevice(capabilities, name, false, found);
    if (index < 0 && !approximate)
        return kEFail;
    // With `approximate` the choice widens step by step: exact name, shared beginning, then the
    // first capable device. It therefore fails only when no device has the capability, and a
    // failure leaves the role unchanged.
    if (index < 0)
        index = FindDevice(capabilities, name, true, found);
    if (index < 0)
        index = FirstDevice(capabilities, found);
    if (index < 0)
        return kEFail;
    return SetRoleDevice(state, found, index);
}

int voip::SelectMicByName(const QString& name, bool approximate)
{
    return SelectRoleByName(0, name, approximate);
}

int voip::SelectSpeakerByName(const QString& name, bool approximate)
{
    return SelectRoleByName(1, name, approximate);
}

int voip::SelectRingerByName(const QString& name, bool approximate)
{
    return SelectRoleByName(2, name, approximate);
}

bool voip::SelectDevices(const QString& mic, const QString& speaker, const QString& ringer, bool approximate)
{
    const int a = SelectMicByName(mic, approximate);
    const int b = SelectSpeakerByName(speaker, approximate);
    const int c = SelectRingerByName(ringer, approximate);
    // Applied even when no selection changed; the result below tells only whether at least one
    // did.
    ApplyAudioDevices(false);
    return a == kSOk || b == kSOk || c == kSOk;
}

QStringList voip::DeviceNames(int capabilities)
{
    // Takes the table as it stands, without a scan. Positions in this list are not device indexes:
    // in a table of output, input, input, microphone position 1 is device 2.
    QStringList names;
    QMutexLocker locker(&m_deviceLock);
    for (const AudioDeviceEntry& row : m_devices) {
        if ((row.capabilities & capabilities) == capabilities)
            names << row.name;
    }
    return names;
}

int voip::GetMicListIndex()
{
    // A name not in the list gives -1, raised to 0, so 0 can also mean no match or an empty list.
    return qMax(0, int(GetMicDeviceNames().indexOf(m_mic.selectedName)));
}

int voip::GetSpeakerListIndex()
{
    return qMax(0, int(GetSpeakerDeviceNames().indexOf(m_speaker.selectedName)));
}

int voip::SelectMicByListIndex(int position)
{
    const QStringList names = GetMicDeviceNames();
    if (names.isEmpty())
        return kEFail;
    if (position < 0 || position >= names.size())
        position = 0;
    // Goes by name because a list position is no device index; of two inputs with the same name,
    // the first is chosen.
    return SelectMicByName(names[position], false);
}

int voip::SelectSpeakerByListIndex(int position)
{
    const QStringList names = GetSpeakerDeviceNames();
    if (names.isEmpty())
        return kEFail;
    if (position < 0 || position >= names.size())
        position = 0;
    return SelectSpeakerByName(names[position], false);
}

int voip::SetPreferredDeviceNames(const QString& mic, const QString& speaker, const QString& ringer)
{
    // An empty name keeps the role's earlier preference, so one role can be changed alone.
    if (!mic.isEmpty())
        m_mic.preferredName = mic;
    if (!speaker.isEmpty())
        m_speaker.preferredName = speaker;
    if (!ringer.isEmpty())
        m_ringer.preferredName = ringer;
    return mic.isEmpty() && speaker.isEmpty() && ringer.isEmpty() ? kSFalse : kSOk;
}

int voip::GetPreferredDeviceNames(QString& mic, QString& speaker, QString& ringer) const
{
    mic = m_mic.preferredName;
    speaker = m_speaker.preferredName;
    ringer = m_ringer.preferredName;
    return mic.isEmpty() && speaker.isEmpty() && ringer.isEmpty() ? kSFalse : kSOk;
}

int voip::RefreshAudioDeviceInfo(bool refresh)
{
    // The voice library's device list is the only one: nothing here asks the sound server,
    // which may hang, on the GUI thread.
    return refresh ? kSOk : kSFalse;
}

void voip::ReplaceDeviceTable(std::vector<AudioDeviceEntry> rows, int input, int output, int ring)
{
    QMutexLocker locker(&m_deviceLock);
    m_devices = std::move(rows);
    // An empty table forces -1 whatever indexes were passed. The selected names are left as they
    // are.
    const bool any = !m_devices.empty();
    m_mic.selectedIndex = any ? input : -1;
    m_speaker.selectedIndex = any ? output : -1;
    m_ringer.selectedIndex = any ? ring : -1;
}

void voip::ScheduleDeviceUpdate()
{
    // Each call starts its own timer, so repeated calls cause repeated rescans. With `this` as
    // context, a pending one is dropped when the engine is destroyed.
    QTimer::singleShot(1000, this, &voip::SlotVoipUpdateDevices);
}

void voip::SlotVoipUpdateDevices()
{
    // The engine may have been shut down during the second's delay.
    if (m_initialized)
        RescanDevices(true);
}

void voip::SlotVoipSetDevices(int iMic, int iSpeaker, int iRinger)
{
    if (!m_initialized)
        return;
    // defaultIndex itself starts at -1, so a negative argument can still leave the role without a
    // device.
    m_mic.selectedIndex = iMic >= 0 ? iMic : m_mic.defaultIndex;
    m_speaker.selectedIndex = iSpeaker >= 0 ? iSpeaker : m_speaker.defaultIndex;
    m_ringer.selectedIndex = iRinger >= 0 ? iRinger : m_ringer.defaultIndex;
    ApplyAudioDevices(false);
    EmitDevicesChanged();
}

int voip::SetRingerOn(bool on)
{
    const int result = EnsureInitialized();
    // Only negative results are failures: kEFail is -2147467259 as an int, while kSFalse (1) goes
    // on.
    if (result < 0)
        return result;
    // Stays set even when applying the devices fails.
    m_ringerOn = on;
    return ApplyAudioDevices(true);
}

int voip::GetRingerOn(bool* on)
{
    if (on)
        *on = m_ringerOn;
    return m_ringerOn ? kSOk : kSFalse;
}

int voip::PlaySoundFile(const QString& resource, int volumePercent, bool onSpeaker, int* out)
{
    if (out)
        *out = 0;
    qint64 count = 0;
    const qint16* samples = LoadSoundSamples(resource, count, volumePercent);
    if (!samples || count <= 0) {
        // The release is paired with the load on this failing path as well.
        ReleaseSoundSamples(resource);
        return kEFail;
    }
    // Stopped only after the new samples have loaded, so an unreadable resource leaves the current
    // effect playing. If PlayEffect then fails, the old effect is already gone and m_effectId
    // stays -1.
    StopSoundFile();
    // The effect's samples are copied by the voice library's sound table.
    const int id = PlayEffect(samples, count, !onSpeaker);
    ReleaseSoundSamples(resource);
    if (id < 0) {
        LogMessage(QStringLiteral("VoIP: No sound output for '%1'").arg(resource), LogMore);
        return kEFail;
    }
    m_effectId = id;
    return kSOk;
}

int voip::StopSoundFile()
{
    // 0 is a valid id. Resetting to -1 afterwards keeps a second call from stopping the same id
    // again.
    if (m_effectId >= 0)
        StopEffect(m_effectId);
    m_effectId = -1;
    return kSOk;
}
