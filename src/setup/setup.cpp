// The dialog's frame: construction, the first-run values, the declared preferences, the
// start-up set-up and the converters between stored values and widgets.

#include "setup/setup.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "capture/captureconfig.h"
#include "capture/grabberportal.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "setup/setupinternal.h"
#include "foundation/utils.h"
#include "platform/displayserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include "foundation/zblineedit.h"
#include "net/proxycredentials.h"
#include "net/zbproxy.h"

namespace {

// These file-level values are shared by the dialog and the accessor functions below. The pointers
// are borrowed: the setters only store what they are given, nothing here deletes it, and null is
// an ordinary value, so a user of the phone, session or window has to check for it first.
Setup* g_setup = nullptr;
ISetupPhone* g_phone = nullptr;
ISetupSession* g_session = nullptr;
ISetupWindow* g_window = nullptr;
// Loaded from pref_enableSip when a dialog is constructed and false until then. SetupSipFlag hands
// out a reference to it, so code outside this file can change it.
bool g_sipEnabled = false;
CAccountInfo g_account;
// The process's one prompter for proxy credentials, made with the first dialog and kept for the
// rest of the run so the proxy entries made later keep listening to it.
QPointer<ProxyCredentialPrompter> g_prompter;

// Read back from the store when absent: a proxy setting never configured is stored as -1.
constexpr int kProxyConfigAbsent = 999;
// New proxy credentials are tried by a network test this long after they were given.
constexpr int kNewCredentialsDelayMs = 10;

// Built-in addresses of the service's other endpoints.
constexpr char kDefaultVoipServer[] = "voip.telarix.example";
constexpr char kDefaultCrashEmail[] = "crash@telarix.example";
constexpr char kDefaultCalleridLookupUrl[] = "http://tools.telarix.example/?number=%1";

// Digits of a port (1-65535) only: QIntValidator lets a number above its top through as
// "intermediate" while it has no more digits than the top.
class PortValidator : public QIntValidator
{
public:
    explicit PortValidator(QObject* parent) : QIntValidator(1, 65535, parent) {}
    State validate(QString& input, int& pos) const override
    {
        // The base class answers first and this override only tightens its result. Typing 70000
        // gives Intermediate, since it has five digits like 65535, and the comparison turns that
        // into Invalid so the last digit is refused. An emptied field converts to 0, stays
        // Intermediate and can therefore still be edited.
        const State state = QIntValidator::validate(input, pos);
        if (state == Intermediate && input.toLongLong() > top())
            return Invalid;
        return state;
    }
};

} // namespace

Setup* Setup::Instance()
{
    return g_setup;
}

void Setup::SetInstance(Setup* dialog)
{
    g_setup = dialog;
}

void Setup::SetPhone(ISetupPhone* phone)
{
    g_phone = phone;
}

void Setup::SetSession(ISetupSession* session)
{
    g_session = session;
}

void Setup::SetWindow(ISetupWindow* window)
{
    g_window = window;
}

// May be null while no window is connected; the caller checks.
ISetupWindow* SetupWindow()
{
    return g_window;
}

// Returns the one shared record by reference, not a copy, so a change made through it is seen by
// each later reader. It holds default values until the constructor fills it from the settings.
CAccountInfo& Setup::CurrentAccount()
{
    return g_account;
}

void Setup::ReadAccountFromSettings(CAccountInfo& account)
{
    OrvSetup::ReadAccount(account);
}

ISetupPhone* SetupPhone()
{
    return g_phone;
}

ISetupSession* SetupSession()
{
    return g_session;
}

// A writable reference to the in-memory flag alone: assigning through it does not store
// pref_enableSip.
bool& SetupSipFlag()
{
    return g_sipEnabled;
}

// The order matters. The form must exist before widgets are bound or connected, row 0 must be in
// the maps before the location converter can look it up, and the keys must be declared before
// converters are attached and values read through Pref. The voice engine, device lists and proxy
// mode are left to Initialize.
Setup::Setup(QWidget* parent)
    : QDialog(parent)
{
    // May be null; the uses of it in this file check before calling.
    m_orv = Orv::Instance();
    m_automaticServer.id = 0;
    // The name is what gets stored and compared, so it stays untranslated; only the display name
    // follows the language. Translating it as well would tie the stored pref_location to the
    // language in use when it was saved.
    m_automaticServer.name = QStringLiteral("Automatic");
    m_automaticServer.displayName = tr("Automatic");

    // The last measured upload speed, bytes per second.
    m_uploadSpeed = SettingsGetValue(Key("pref_networkUploadSpeed"), 0, false).toLongLong();

    setModal(false);
    ui.setupUi(this);
    QFont dialogFont = font();
    dialogFont.setPointSize(11);
    setFont(dialogFont);
    // The height the pages need where the screen has it; on a smaller screen the pages scroll.
    resize(width(), 570);

    // The two maps share their row numbers: m_rowNames serves the search from a stored name to a
    // row, m_rowServers the step from a row to its server. ConvertLocation relies on both holding
    // the same rows.
    m_rowServers.insert(0, m_automaticServer);
    m_rowNames.insert(0, m_automaticServer.name);

    ReadAccountFromSettings(g_account);
    ui.btnManageOnline->setVisible(g_account.sal);

    if (SettingsGetInt(Key("pref_proxyConfig"), kProxyConfigAbsent, false) == kProxyConfigAbsent)
        SettingsSetValue(Key("pref_proxyConfig"), QStringLiteral("-1"));

    SetButtonTexts();
    MakeConnections();
    SetupProxyPrompter();

    // Hidden rather than deleted, because some of these widgets are still used further on:
    // btnSystemInfo is connected to a slot and chkAudioBoost is bound to pref_audioBoost.
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui.chkAudioBoost, ui.chkDirectSound, ui.btnSystemInfo,
                                                          ui.groupStartup, ui.groupShortcuts, ui.groupShutdown})
        hidden->hide();
    m_desktopLimits = new QLabel(ui.tabGeneral);
    m_desktopLimits->setObjectName(QStringLiteral("lblDesktopLimits"));
    m_desktopLimits->setWordWrap(true);
    m_desktopLimits->setTextFormat(Qt::PlainText);
    // Inserting at count - 1 puts the label just before the layout's last item; with five items it
    // becomes index 4 and the former last item moves to 5.
    ui.vboxLayout1->insertWidget(ui.vboxLayout1->count() - 1, m_desktopLimits);
    UpdateDesktopLimits();

    // The box chooses between the two X11 grabbers: clear (the default) keeps the shared-memory
    // grab (XShm), checked switches to the plain XGetImage read-back. The key keeps its name so
    // stored choices stay valid. Both grabbers exist on every X server, so the box is never
    // forced off as it was where one of the two capture paths had gone from the system.
    ui.chkUseGdiCapture->setText(tr("Use Plain X11 Capture (XGetImage)"));

    // A Wayland desktop's sharing dialog is skipped while the screen chosen last is remembered;
    // forgetting it brings the dialog back at the next share.
    ui.btnForgetScreen->setText(tr("Forget the screen chosen for sharing"));
    ui.btnForgetScreen->setAccessibleName(ui.btnForgetScreen->text());
    // The store is synced at once so that the removal does not wait for a later flush. The button
    // is then disabled, as there is nothing left to forget.
    connect(ui.btnForgetScreen, &QPushButton::clicked, this, [this] {
        ZB::CaptureSettingsStore store;
        store.remove(QLatin1String(ZB::CapturePortal::RestoreTokenKey()));
        store.sync();
        LogMessage(QStringLiteral("Setup: the screen chosen for sharing is forgotten"), LogMinimum);
        ui.btnForgetScreen->setEnabled(false);
    });
    // An absent key reads as an empty string, so a missing token and an empty one both leave the
    // button disabled.
    ui.btnForgetScreen->setEnabled(
        !ZB::CaptureSettingsStore().value(QLatin1String(ZB::CapturePortal::RestoreTokenKey()), QString()).toString().isEmpty());

    // A port typed by hand must be a port: the proxy ports would otherwise wrap to another one.
    for (QLineEdit* port : {ui.editUdpPort, ui.editProxyHttpPort, ui.editProxyHttpsPort})
        port->setValidator(new PortValidator(port));

    // Run before the declarations, so that the identifier and key exist in the store and have been
    // handed to the API client by the time the rest of the set-up continues.
    WriteFirstRunValues();
    DeclarePreferences();
    // Row 0 ("Automatic") stands for every location not among the servers shown.
    if (Pref* location = Pref::SetCallbackFor(Key("pref_location"), new TCallback<Setup>(this, &Setup::ConvertLocation)))
        location->RefreshWidget();

    // Rebuilds the chosen server from the three keys that ConvertLocation writes together, so the
    // API client starts with the location of the previous run.
    CServer server;
    server.id = Pref::GetInt(Key("pref_locationId"), false);
    server.name = Pref::GetText(Key("pref_location"), false);
    server.displayName = Pref::GetText(Key("pref_locationDesc"), false);
    g_sipEnabled = SettingsGetBool(Key("pref_enableSip"), false, false);
    InitAccountProfiles();
    if (m_orv)
        m_orv->SetDataServer(server);

    // The handler captures this dialog, so it must not outlive it; the destructor clears it.
    OrvSetup::SetWebServerUrlHandler([this](const QString& text) { return SetWebServerUrl(text); });
}

// Undoes what the constructor and Initialize left in longer-lived places: the address handler, the
// converters in the preference registry and the instance pointer. Qt drops the signal connections
// by itself when the object goes.
Setup::~Setup()
{
    Unlist();
    OrvSetup::SetWebServerUrlHandler(nullptr);
    // The converters point here; the registry outlives the dialog, so they go now.
    for (const char* key : {"pref_voipPort", "pref_voiceInputdevice", "pref_voiceOutputdevice",
                            "pref_voiceInputdeviceSP", "pref_voiceOutputdeviceSP", "pref_voiceRingdevice",
                            "pref_location"}) {
        // TCallback keeps a plain pointer to the dialog, so a converter left behind would call
        // into a destroyed object. The list covers pref_location from the constructor and the six
        // keys from Initialize; a key that gains a converter made for this dialog must be added to
        // it.
        if (Pref* pref = Pref::Find(Key(key)))
            pref->SetCallback(nullptr);
    }
    // Cleared only when it still points here, so that destroying one dialog does not unregister
    // another that has been set since.
    if (g_setup == this)
        g_setup = nullptr;
}

void Setup::MakeConnections()
{
    connect(ui.cbEnableProfiles, &QCheckBox::clicked, this, &Setup::SlotEnableMultipleProfiles);
    connect(ui.buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &Setup::SlotApply);
    connect(ui.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &Setup::SlotOk);
    connect(ui.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &Setup::SlotCancel);
    connect(ui.btnSystemInfo, &QPushButton::clicked, this, &Setup::SlotSystemInfo);
    connect(ui.btnAudioControlPanel, &QPushButton::clicked, this, &Setup::SlotAudioControlPanel);
    connect(ui.btnAdvancedAccount, &QPushButton::clicked, this, &Setup::SlotAdvancedAccount);
    connect(ui.btnManageOnline, &QPushButton::clicked, this, &Setup::SlotManageOnline);
    connect(ui.btnValidateAccount, &QPushButton::clicked, this, &Setup::SlotValidateAccount);
    connect(ui.btnTestNetwork, &QPushButton::clicked, this, &Setup::SlotTestNetwork);
    connect(ui.btnClearAccount, &QPushButton::clicked, this, &Setup::SlotClearAccount);
    // The phone has to be set before the dialog is constructed for these connections to exist,
    // since SetPhone only stores the pointer and connects nothing.
    if (g_phone) {
        if (QObject* notifier = g_phone->Notifier()) {
            // The notifier is known here only as a QObject, so the signals are matched by their
            // text at run time. A changed signature on either side still compiles and shows up
            // only as a warning and a signal that never arrives.
            connect(notifier, SIGNAL(SignalVoipDevicesChanged(QString,QString,QString)), this,
                    SLOT(SlotVoipDevicesChanged(QString,QString,QString)));
            connect(notifier, SIGNAL(SignalVoipDeviceListsChanged()), this, SLOT(SlotVoipDeviceListsChanged()));
        }
    }
    if (m_orv)
        connect(m_orv, &Orv::SignalOrvGetClosestServers, this, &Setup::SlotOrvGetClosestServers);
}

void Setup::SetupProxyPrompter()
{
    // The prompter is a child of the application, not of the dialog, so it survives this dialog. A
    // later dialog finds it here and adds only its own connections, which end with that dialog.
    if (!g_prompter) {
        g_prompter = new ProxyCredentialPrompter(QCoreApplication::instance());
        ProxyCredentialPrompter::SetProcessPrompter(g_prompter);
    }
    connect(g_prompter, &ProxyCredentialPrompter::SignalPromptRequested, this, &Setup::SlotPromptForCredentials);
    // Passes the credentials on immediately to listeners of the dialog, while the connection below
    // drops the arguments and only schedules the dialog's own reaction.
    connect(g_prompter, &ProxyCredentialPrompter::SignalPromptHasNewCredentials, this,
            &Setup::SignalPromptHasNewCredentials);
    // The timer lets the prompter's signal finish being delivered before the slot runs. Passing
    // this as the context cancels the pending call if the dialog is destroyed within the delay.
    connect(g_prompter, &ProxyCredentialPrompter::SignalPromptHasNewCredentials, this,
            [this] { QTimer::singleShot(kNewCredentialsDelayMs, this, &Setup::SlotHasNewCredentials); });
    connect(g_prompter, &ProxyCredentialPrompter::SignalStoredCredentialsArrived, this,
            [this] { QTimer::singleShot(kNewCredentialsDelayMs, this, &Setup::SlotHasNewCredentials); });
    connect(g_prompter, &ProxyCredentialPrompter::SignalPromptCancelled, this, &Setup::SlotCredentialPromptCancelled);
}

// Creates the identifier and the key only where they are missing, so an installation keeps the
// same pair from run to run, and then hands both to the API client each time a dialog is made.
void Setup::WriteFirstRunValues()
{
    // The installation identifier: a braced UUID, stored scrambled, made once.
    if (SettingsGetScrambledText(Key("pref_loginGuid"), QString()).isEmpty())
        SettingsSetScrambledText(Key("pref_loginGuid"), QUuid::createUuid().toString(QUuid::WithBraces));
    // The installation key travels with every request, so it comes from the system's
    // cryptographic source rather than a time-seeded generator; 0 stands for "not made yet".
    if (SettingsGetInt(Key("pref_loginKey"), 0, false) == 0) {
        // bounded() yields 0 to 2147483646, so adding 1 gives 1 to 2147483647. The result can
        // never be the 0 that means "not made yet", and it fits the signed int through which it is
        // read back below.
        const quint64 key = 1 + QRandomGenerator::system()->bounded(quint32(0x7FFFFFFF));
        SettingsSetValue(Key("pref_loginKey"), QVariant::fromValue<quint64>(key));
    }
    if (m_orv) {
        // Both values are read back from the store, so a freshly made pair and one from an earlier
        // run take the same path.
        m_orv->SetLoginKey(SettingsGetInt(Key("pref_loginKey"), -1, false));
        m_orv->SetLoginGuid(SettingsGetScrambledText(Key("pref_loginGuid"), QString()));
    }
}

// Needs the finished form, because widget pointers go into the registry. The helpers differ in two
// ways: whether the value is stored scrambled, and whether a widget shows it. The group sorts
// bound keys into general, account and proxy settings; a key declared without a group counts as
// general.
void Setup::DeclarePreferences()
{
    auto value = [](const char* key, const QVariant& def) { Pref::RegisterValue(Key(key), def); };
    auto scrambled = [](const char* key, const QVariant& def) { Pref::RegisterScrambled(Key(key), def); };
    auto widget = [](const char* key, const QVariant& def, QObject* w, int group = Pref::GroupGeneral) {
        Pref::RegisterWidget(Key(key), def, w, group);
    };
    auto scrambledWidget = [](const char* key, const QVariant& def, QObject* w, int group) {
        Pref::RegisterScrambledWidget(Key(key), def, w, group);
    };
    const QString empty;

    scrambled("pref_acctEMail", empty);
    value("pref_voipServerAddress", QString::fromLatin1(kDefaultVoipServer));
    scrambled("pref_voipCallerid", empty);
    value("custom_debug", false);
    value("custom_debug_console", false);
    value("custom_debug_to_log", false);
    value("pref_crashReport", 1);
    value("pref_crashEmail", QString::fromLatin1(kDefaultCrashEmail));
    value("pref_crashFile", 1);
    value("pref_dockPostition", 5);
    value("custom_configVoipDll2", QStringLiteral("iaxclient"));
    value("custom_colorTolerance", 0);
    value("pref_useHighQuality", true);
    value("pref_useGoodQuality", true);
    value("pref_useMediumQuality", true);
    value("pref_useLowQuality", true);
    widget("pref_miscUpdateLevel", 1, ui.cmbUpdateLevel);
    widget("pref_miscLogLevel", 0, ui.cmbLogLevel);
    widget("pref_watchdog", 0, ui.cmbWatchdog);
    widget("pref_calleridLookupUrl", QString::fromLatin1(kDefaultCalleridLookupUrl), ui.editCalleridUrl);
    widget("pref_quickAccessUrl", empty, ui.editQuickAccess);
    widget("pref_startMinimized", false, ui.chkStartMinimized);
    value("pref_closeOption", 1);
    widget("pref_closeAsk", true, ui.chkExitAsk);
    widget("pref_autoShare", true, ui.chkAutoShare);
    widget("pref_scale", false, ui.chkScaling);
    widget("pref_encryption", false, ui.chkEncrypt);
    widget("pref_autoAnswer", false, ui.chkAutoAnswer);
    widget("pref_privChatMix", true, ui.chkPrivateChatWithPublicChat);
    widget("pref_useGdiCapture2", false, ui.chkUseGdiCapture);

    // The effective address goes into the store before its key is declared, so the declaration
    // below shows it in the server field.
    Pref::SetValue(Key("custom_webserver_url"), GetWebServerAddress(), false, -1, false);

    scrambledWidget("pref_acctUsername", empty, ui.editUserName, Pref::GroupAccount);
    scrambledWidget("pref_acctPassword", empty, ui.editPassword, Pref::GroupAccount);
    widget("custom_webserver_url", QString::fromLatin1(OrvSetup::kDefaultWebServerUrl), ui.editAuthenticationServer,
           Pref::GroupAccount);
    scrambledWidget("pref_acctFirstname", empty, ui.editFirstname, Pref::GroupAccount);
    scrambledWidget("pref_acctLastname", empty, ui.editLastname, Pref::GroupAccount);
    scrambledWidget("pref_acctAlias", DefaultAlias(), ui.editAlias, Pref::GroupAccount);
    scrambledWidget("pref_acctCompany", empty, ui.editCompany, Pref::GroupAccount);
    scrambledWidget("pref_acctTitle", empty, ui.editTitle, Pref::GroupAccount);
    scrambledWidget("pref_acctPhone", empty, ui.editPhone, Pref::GroupAccount);
    scrambledWidget("pref_locationDescription", empty, ui.editLocation, Pref::GroupAccount);
    widget("pref_voipRegister", true, ui.chkInComingCalls);
    widget("pref_voiceInputdevice", empty, ui.cmbMic);
    widget("pref_voiceInputdeviceSP", empty, ui.cmbMicSP);
    widget("pref_voiceOutputdevice", empty, ui.cmbSpeaker);
    widget("pref_voiceOutputdeviceSP", empty, ui.cmbSpeakerSP);
    widget("pref_voiceRingdevice", empty, ui.cmbRinger);
    widget("pref_voiceRingPcSpeaker", true, ui.chkRingSpeaker);
    widget("pref_audioAgc", false, ui.chkAudioAgc);
    value("pref_audioDirectSound", true);
    widget("pref_audioDenoize", true, ui.chkAudioDenoize);
    widget("pref_audioBoost", false, ui.chkAudioBoost);
    widget("pref_proxyConfig", 0, ui.cmbProxyType, Pref::GroupProxy);
    widget("pref_proxyHttpAddress", empty, ui.editProxyHttpAddress, Pref::GroupProxy);
    widget("pref_proxyHttpPort", 0, ui.editProxyHttpPort, Pref::GroupProxy);
    widget("pref_proxyHttpsAddress", empty, ui.editProxyHttpsAddress, Pref::GroupProxy);
    widget("pref_proxyHttpsPort", 0, ui.editProxyHttpsPort, Pref::GroupProxy);
    widget("pref_voipPort", 0, ui.editUdpPort);
    widget("pref_networkSpeedIndex", 0, ui.cmbNetSpeed);
    // Only the location's name is bound to the combo box. Its id and description have no widget of
    // their own and are written by ConvertLocation when a row is chosen.
    widget("pref_location", empty, ui.cmbDataServer);
    scrambled("pref_locationId", 0);
    value("pref_locationDesc", empty);
    widget("pref_locationForce", false, ui.chkDataServerForce);
}

// Runs after the constructor, since it attaches converters to keys declared there. The phone is
// reinitialised before its devices are asked for, and the device lists are complete before the
// combo boxes are filled from them.
void Setup::Initialize()
{
    // Forced, because the stored value usually equals the current one and an unforced call would
    // return without doing anything.
    SetSipEnabled(SettingsGetBool(Key("pref_enableSip"), false, false), true);
    QStringList mics;
    QStringList speakers;
    QStringList ringers;
    // Without a phone the three lists stay empty and the device boxes are filled with no entries.
    if (g_phone) {
        g_phone->ReInitializeVoIP();
        mics = g_phone->GetMicDevices();
        speakers = g_phone->GetSpeakerDevices();
        ringers = g_phone->GetRingerDevices();
    }
    // The first device of a list counts as the default; value(0) gives an empty string for an
    // empty list, where indexing would be out of bounds.
    m_defaultMic = mics.value(0);
    m_defaultSpeaker = speakers.value(0);
    ShowSpeakerPhoneDevices(false);

    // The converter goes in before the refresh, so that the stored port is shown through
    // ConvertUdpPort as one of the three radio buttons.
    Pref::SetCallbackFor(Key("pref_voipPort"), new TCallback<Setup>(this, &Setup::ConvertUdpPort));
    if (Pref* port = Pref::Find(Key("pref_voipPort")))
        port->RefreshWidget();
    const struct
    {
        const char* key;
        // A reference to one of the local lists above, so the table must not be used beyond this
        // function. The speakerphone keys share the lists of the ordinary microphone and speaker
        // keys.
        const QStringList& devices;
    } deviceKeys[] = {{"pref_voiceInputdevice", mics},
                      {"pref_voiceInputdeviceSP", mics},
                      {"pref_voiceOutputdevice", speakers},
                      {"pref_voiceOutputdeviceSP", speakers},
                      {"pref_voiceRingdevice", ringers}};
    for (const auto& device : deviceKeys) {
        // Each key gets a converter object of its own because the registry owns and destroys them;
        // sharing one object between keys would have it destroyed more than once.
        if (Pref* pref = Pref::SetCallbackFor(Key(device.key), new TCallback<Setup>(this, &Setup::ConvertDeviceName)))
            pref->SetComboItems(device.devices);
    }
    SetClosedOptionButtons();

    auto widget = [](const char* key, const QVariant& def, QObject* w) {
        return Pref::RegisterWidget(Key(key), def, w, Pref::GroupGeneral);
    };
    // The skin can switch on the default for two of the three links below. For an account without
    // the host flag and a skin with bAutoShareLinks set, chkLinkStart defaults to off while
    // chkLinkDesktop and chkLinkPrograms default to on.
    const bool thirdFlag = Skin::Instance() && Skin::Instance()->Current().bAutoShareLinks;
    widget("pref_link_autoStart", g_account.host, ui.chkLinkStart);
    widget("pref_link_autoDesktop2", g_account.host || thirdFlag, ui.chkLinkDesktop);
    widget("pref_link_autoPrograms", g_account.host || thirdFlag, ui.chkLinkPrograms);

    // Here -1 is the constructor's "never configured" marker. It is replaced by 0 after loading,
    // so the next start takes the other branch with a real mode.
    const int proxyMode = Pref::GetInt(Key("pref_proxyConfig"), true);
    if (proxyMode == -1) {
        SetBusyCursor(true);
        ZbProxyList::LoadSettings(ZbProxyList::ModeNone);
        Pref::SetValue(Key("pref_proxyConfig"), 0, false, -1, false);
        SetBusyCursor(false);
    } else {
        ZbProxyList::LoadSettings(proxyMode);
    }
    // Called directly because a combo box signals only when its index changes; a mode equal to the
    // index already shown would otherwise leave the dependent controls as they were.
    on_cmbProxyType_currentIndexChanged(Pref::GetInt(Key("pref_proxyConfig"), false));

    const QString server =
        SettingsGetText(Key("custom_webserver_url"), QString::fromLatin1(OrvSetup::kDefaultWebServerUrl), false);
    m_serverFieldTooltip = tr("Do not change the Authentication Server unless directed to by your service provider.");
    ui.editAuthenticationServer->setToolTip(m_serverFieldTooltip);
    ui.editAuthenticationServer->setText(server);
    ui.editAuthenticationServer->setEnabled(false);
    SlotSslAvailable(m_sslAvailable);

    ui.lblInlatency->hide();
    ui.sliderInlatency->hide();
    // Saving stores the value at once, before the label below reads the key from the settings.
    // With nothing stored before, the label shows a 300ms buffer.
    if (Pref* latency = widget("pref_audioOutlatency", 300, ui.sliderOutlatency))
        latency->Save();
    ui.lblOutlatency->setText(
        tr("Audio Output (%1ms jitter buffer)").arg(SettingsGetInt(Key("pref_audioOutlatency"), 300, false)));
}

// A stored 1 selects exit; any other value selects hide.
void Setup::SetClosedOptionButtons()
{
    // Both buttons are blocked because checking one radio button also unchecks its partner, and
    // both toggles have slots. Showing the stored choice must not be taken for a new one.
    const QSignalBlocker exitBlocker(ui.radioCloseExit);
    const QSignalBlocker hideBlocker(ui.radioCloseHide);
    if (Pref::GetInt(Key("pref_closeOption"), true) == 1)
        ui.radioCloseExit->setChecked(true);
    else
        ui.radioCloseHide->setChecked(true);
}

// Works out two values: the result for the registry and the number for the voice engine, where -1
// means the default port and 0 a random one. Towards the widgets, 0 or unreadable text selects
// Random, 4569 or -1 selects Default with engine -1 and result 4569, and 5000 selects Specific
// with 5000 for both.
QVariant Setup::ConvertUdpPort(const QString&, const QVariant& current, const QVariant& value, const QVariant&,
                               bool toWidget)
{
    bool ok = false;
    int port = value.toInt(&ok);
    int engine = 0;
    QVariant result;
    if (toWidget) {
        if (!ok)
            port = 0;
        QRadioButton* choice = ui.radioUdpPortSpecific;
        if (port == 0) {
            choice = ui.radioUdpPortRandom;
            engine = 0;
            result = 0;
        } else if (port == kDefaultUdpPort || port == -1) {
            choice = ui.radioUdpPortDefault;
            engine = -1;
            result = kDefaultUdpPort;
        } else {
            engine = port;
            result = port;
        }
        {
            // Checking a button here only shows the value; its slot would write it back.
            const QSignalBlocker random(ui.radioUdpPortRandom);
            const QSignalBlocker def(ui.radioUdpPortDefault);
            const QSignalBlocker specific(ui.radioUdpPortSpecific);
            choice->setChecked(true);
        }
        // The number can be edited only while Specific is the choice.
        ui.editUdpPort->setEnabled(choice == ui.radioUdpPortSpecific);
    } else {
        // A specific port must be a UDP port; anything else in the field keeps the committed
        // choice instead of silently becoming "random".
        if (ui.radioUdpPortSpecific->isChecked() && (!ok || port < 1 || port > 65535))
            port = current.toInt();
        // By now an unusable specific port has been replaced: 70000 typed over a committed 5000
        // continues as 5000. A 4569 typed as a specific port is treated like the default choice,
        // so it reaches the engine as -1.
        if (port == -1 || port == kDefaultUdpPort) {
            engine = -1;
            result = kDefaultUdpPort;
        } else {
            engine = port;
            result = port;
        }
    }
    // Done in both directions, so merely showing the setting also sends its port to the engine.
    if (g_phone)
        g_phone->SetSourcePort(engine);
    return result;
}

// Towards the widget an empty name becomes the number 0, meaning the first row, while any other
// name is passed on as text. On the way back the value is ignored and the text in altValue is
// stored, so a choice does not depend on the order in which devices are listed.
QVariant Setup::ConvertDeviceName(const QString&, const QVariant&, const QVariant& value, const QVariant& altValue,
                                  bool toWidget)
{
    if (toWidget)
        return value.toString().isEmpty() ? QVariant(0) : value;
    return altValue.toString();
}

// Towards the widget this searches the row names and returns the row, or 0 for a name not listed.
// The map is ordered by row, so the lowest row wins if a name occurs twice. Towards the store it
// does more than convert: it also writes the related keys and switches the API client to the
// chosen server.
QVariant Setup::ConvertLocation(const QString&, const QVariant&, const QVariant& value, const QVariant&,
                                bool toWidget)
{
    if (toWidget) {
        const QString name = value.toString();
        for (auto it = m_rowNames.constBegin(); it != m_rowNames.constEnd(); ++it) {
            if (it.value() == name)
                return it.key();
        }
        return 0;
    }
    // A value that is not a number converts to 0 and so selects the automatic server. A row
    // without a server returns an invalid value before anything is written.
    const auto it = m_rowServers.constFind(value.toInt());
    if (it == m_rowServers.constEnd())
        return QVariant();
    // Id, name and description are written together so that they keep describing one server; the
    // constructor reads all three back at the next start.
    Pref::SetValue(Key("pref_locationId"), it->id, false, -1, false);
    Pref::SetValue(Key("pref_location"), it->name, false, -1, false);
    Pref::SetValue(Key("pref_locationDesc"), it->displayName, false, -1, false);
    if (m_orv)
        m_orv->SetDataServer(*it);
    return it->name;
}

void Setup::UpdateDesktopLimits()
{
    if (!m_desktopLimits)
        return;
    // A bit mask in which a set bit means the feature is missing. Both bits set gives one combined
    // sentence, a single bit its own, and neither leaves the text empty.
    const unsigned missing = platform::MissingDesktopFeatures();
    const bool hotKeys = missing & platform::DesktopGlobalHotKeys;
    const bool idle = missing & platform::DesktopIdleTime;
    QString text;
    if (hotKeys && idle)
        text = tr("Not available on this desktop: global hot keys (they work only while a window of this program has "
                  "the keyboard) and idle detection.");
    else if (hotKeys)
        text = tr("Not available on this desktop: global hot keys (they work only while a window of this program has "
                  "the keyboard).");
    else if (idle)
        text = tr("Not available on this desktop: idle detection.");
    m_desktopLimits->setText(text);
    // The accessible name is kept equal to the text, so assistive tools do not announce an
    // outdated message after a change.
    m_desktopLimits->setAccessibleName(text);
    m_desktopLimits->setVisible(!text.isEmpty());
}

void Setup::showEvent(QShowEvent* event)
{
    // Updated before the base class handles the event, so the label already has its final text and
    // visibility at that point.
    UpdateDesktopLimits();
    QDialog::showEvent(event);
}
