#pragma once

// Setup: the preferences dialog. It declares every user preference to the registry (key,
// default, bound widget, group, storage), shows them in its four-tab form, and is the one place
// from which the rest of the program reads the service's endpoints and its session, capture
// and network options.
//
// One dialog exists per run: the main window creates it while it initialises itself, calls
// Initialize once, keeps it for the whole run (showing and hiding it many times) and deletes it
// at the end. The class-level getters and setters read the settings store and the registry, so
// they work before the dialog exists; while it is open some of them answer what its widgets
// show before they are applied.
//
// GUI thread only.

#include "api/orvrecords.h"

#include <optional>
#include "foundation/pref.h"
#include "foundation/zbtypes.h"
#include "foundation/progressupdate.h"
#include "setup/setupservices.h"
#include "setup/ui_setup.h"

#include <QDialog>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class Orv;
class ProxyCredentialPrompter;
class QCloseEvent;
class QLabel;
class QShowEvent;
class QMessageBox;

// A converter that calls a member function of the object it was made for. The registry owns
// it; destroying it releases nothing.
template<class T>
class TCallback : public Callback
{
public:
    using Method = QVariant (T::*)(const QString& key, const QVariant& current, const QVariant& value,
                                   const QVariant& altValue, bool toWidget);
    TCallback(T* object, Method method) : m_object(object), m_method(method) {}
    QVariant Invoke(const QString& key, const QVariant& current, const QVariant& value, const QVariant& altValue,
                    bool toWidget) override
    {
        QVariant result(-1);
        if (m_object && m_method)
            result = (m_object->*m_method)(key, current, value, altValue, toWidget);
        return result;
    }

private:
    T* m_object;
    Method m_method;
};

class Setup : public QDialog, public IProgressUpdate
{
    Q_OBJECT
    Q_INTERFACES(IProgressUpdate)

public:
    // The default of pref_voipPort's "Default" choice and the first port offered for "Specific".
    static constexpr int kDefaultUdpPort = 4569;
    static constexpr int kFirstSpecificUdpPort = 4444;

    explicit Setup(QWidget* parent = nullptr);
    ~Setup() override;

    // The one dialog, set by whoever creates it (the main window); null before and after.
    static Setup* Instance();
    static void SetInstance(Setup* dialog);

    // The parts above the dialog (see setupservices.h); null disconnects. Not owned.
    static void SetPhone(ISetupPhone* phone);
    static void SetSession(ISetupSession* session);
    static void SetWindow(ISetupWindow* window);
    void SetSpeedTest(ISetupSpeedTest* speedTest) { m_speedTest = speedTest; }

    // The start-up set-up the main window runs right after construction: the voice engine and
    // its device lists, the keys declared at start, the converters, the close-option buttons,
    // the proxy registry's mode and the locked server field.
    void Initialize();

    // The account record of this process: read from the preferences when the dialog is made,
    // replaced by every validation answer.
    static CAccountInfo& CurrentAccount();
    // Fills `account` from the stored preferences (also what the API client reloads).
    static void ReadAccountFromSettings(CAccountInfo& account);

    // ---- Proxy settings
    // Hands the proxy fields to the proxy registry as a trial and announces them.
    void ApplyProxySettings();
    // Shows in the proxy fields what the proxy registry uses and announces it.
    void RevertProxyWidgets();
    // Drops slashes, backslashes and an http(s): scheme; a ":port" tail becomes `port` (0 when
    // it is not a number).
    static void ParseProxyAddress(QString& address, int& port);

    // ---- Audio devices and incoming calls
    // Refills the five device lists from the phone; 0 when a microphone or a speaker exists.
    int UpdateGuiFromPrefs();
    int ApplyAudioDevices();
    bool HasSpeakerPhoneDevices();
    void ShowSpeakerPhoneDevices(bool speakerphone);
    void RefreshVoiceWidgets();
    void ApplyIncomingCalls();
    int SetAudioOutLatency(int milliseconds);
    int SetAudioInLatency(int milliseconds);

    // ---- Network test and account requests
    // E_FAIL while a test runs; otherwise the result of the nearest-servers request (a request
    // that cannot be sent ends the test as a failed one).
    HRESULT TestNetwork(const QString& context, bool interactive);
    HRESULT TestNetworkFromGui();
    HRESULT TestNetworkAtStartup();
    void RetryTestWithProxyList();
    // byUser: the user asked (the Validate button or action, a profile chosen); otherwise a
    // network test's follow-up, which leaves a name or password the user is still typing in the
    // open dialog to their Ok or Apply instead of clearing it. Without a password while the
    // stored one is still to come from the keyring, the validation waits for it (S_FALSE) and
    // goes on once the keyring has answered; when the person refused the keyring it waits for the
    // user to type the password (S_FALSE), and the account is never cleared for that.
    HRESULT ValidateAccount(const QString& context, bool byUser = false);
    // Clears the account. The Clear Account button also forgets the service address
    // (forgetServer); a validation without credentials (a guest) keeps it.
    void ClearAccount(bool forgetServer);
    void ValidateAccountAtStartup();
    void ApplyConfigCode(const QString& code);
    bool IsNetworkTestRunning() const { return m_networkTestRunning; }
    bool IsCredentialPromptPending() const { return m_credentialPromptPending; }
    bool LastNetworkTestPassed() const { return m_lastNetworkTestPassed; }

    // ---- Account profiles
    void InitAccountProfiles();
    void SelectAccountProfile(int index);
    void SaveCurrentProfile(const QString& userName);
    int FindAccountProfile(const QString& userName);
    void PublishAccountProfiles();
    void StoreAccountProfile(int index, const QVariantMap& profile);
    void SetProfileControlsLocked(bool locked);
    // A profile as the form shows it, password included (from the keyring); empty without one.
    QVariantMap ReadAccountProfile(int index);

    void Retranslate();
    // Makes the window as wide as its widest page in the language shown (the screen allowing),
    // so that no page scrolls sideways or cuts a text; done on each show and language change.
    void FitToPages();
    // The account type of the last validated account, in the language shown.
    void ShowAccountType();

    // ---- Service endpoints (class-level; see api/orvsetup.h for the precedence rules)
    static QString GetWebServerAddress();
    static QUrl GetWebServerUrl();
    static QString GetFileServerDns();
    static QString GetFileServerIp();
    static int GetFileServerPort();
    static QString GetTestServerDns();
    static QString GetTestServerIp();
    static int GetTestServerPort();
    static QUrl GetFileServerUrl();
    static QUrl GetTestServerUrl();
    // 1 when the value is current already (nothing written), else the store's result.
    static int SetFileServerDns(const QString& dns);
    static int SetFileServerIp(const QString& ip);
    static int SetFileServerPort(int port);
    static int SetTestServerDns(const QString& dns);
    static int SetTestServerIp(const QString& ip);
    static int SetTestServerPort(int port);
    // 1 when the text equals the stored custom_webserver_url; otherwise stores it, shows it in
    // the server field and hands the normalised URL to the API client, whose answer it returns
    // (0 changed, 1 already in use); a change re-initialises the network 100 ms later.
    int SetWebServerUrl(const QString& text);

    // ---- Session, capture and network options
    static bool IsVoipAvailable();
    static bool IsSipEnabled();
    // 1 when unchanged and not forced; otherwise stores pref_enableSip and returns 0.
    static int SetSipEnabled(bool enable, bool force);
    static bool IsEncryptionEnabled();
    static bool IsDebugEnabled();
    static void SetDebug(bool on);
    static bool GetScale();
    static void SetScale(bool scale);
    static int GetColorTolerance();
    static bool UseLowQuality();
    static bool UseMediumQuality();
    static bool UseGoodQuality();
    static bool UseHighQuality();
    static bool IsAutoRecord();
    static bool IsShareClipboard();
    static bool IsGdiCaptureOff();
    static bool UseJp2k();
    static bool UseQep2();
    // The last measured upload speed in kbit/s (bytes per second * 8 / 1024); 0 without a dialog.
    static qint64 GetUploadSpeedKbps();
    // The speed class (0 slow, 1 medium, 2 fast) of the live pref_networkSpeedIndex.
    static int GetNetworkSpeed();
    // Index 1, 2, 3 give 0, 1, 2; any other index follows the measured upload speed: never
    // measured 2, up to 55 kbit/s 0, 56 to 127 kbit/s 1, 128 kbit/s and more 2.
    static int SpeedFromIndex(int index, qint64 uploadKbps);
    static int EnableAutoLinks();
    // Desktop integration hooks: nothing to do on this platform; 1.
    static int UpdatePhoneIntegration(bool enable, bool force);
    static int Install();
    static int Uninstall();
    // Sends the user's details to the service; the API client's result.
    int SendMyInfo();

    // ---- Presentation
    // Brings the dialog to the front, re-parented on `parent` when one is given, and lists it
    // among the open dialogs under "Setup".
    void ShowDialog(QWidget* parent);
    void SetButtonTexts();

    // ---- Progress of the upload speed test
    void ProgressStart(qint64 total, const QString& localFile, const QString& remoteName) override;
    void ProgressTotal(qint64 total) override;
    void ProgressDone(int result) override;
    bool ProgressAdd(qint64 bytes) override;
    void ProgressMessage(const QString& text) override;

    // The form, for the main window's wiring and for tests.
    Ui::SetupClass& Form() { return ui; }
    // Whether the dialog is in the list of open dialogs.
    bool IsListedAsOpen() const { return m_listedAsOpen; }

    // The converter of pref_voipPort (also used when the key is shown or read).
    QVariant ConvertUdpPort(const QString& key, const QVariant& current, const QVariant& value, const QVariant& altValue,
                            bool toWidget);
    // The converter of the five audio device keys: the device's name is stored, not its row.
    QVariant ConvertDeviceName(const QString& key, const QVariant& current, const QVariant& value,
                               const QVariant& altValue, bool toWidget);
    // The converter of pref_location: rows of cmbDataServer to servers and back.
    QVariant ConvertLocation(const QString& key, const QVariant& current, const QVariant& value,
                             const QVariant& altValue, bool toWidget);

Q_SIGNALS:
    void SignalAccountProfiles(QList<QString> accounts, int activeIndex, bool bRevert);
    void SignalPromptHasNewCredentials(QString strUserName, QString strPassword);
    void SignalNewProxy();
    void SignalSetupChanged();
    // What the main window's status line says of the keyring while the account waits for it
    // (empty: nothing).
    void SignalKeyringNotice(QString text);

public Q_SLOTS:
    void SlotOrvTestNetwork(bool bSuccess, QString strErrorMessage, QString strContext, bool& bRetry);
    void SlotOrvValidateAccount(int iHttpResponseCode, int iServerResponseCode, CAccountInfo rAccountInfo,
                                QString strData, QString strRefusal);
    void SlotOrvSetMyInfo(bool bResult);
    void SlotOrvGetClosestServers(bool bSuccess, CServerList servers, QString strContext, QString strError,
                                  QString strRefusal);
    void SlotVoipDevicesChanged(QString strMic, QString strSpeaker, QString strRinger);
    void SlotVoipDeviceListsChanged();
    void SlotUploadSpeed(qint64 llBytesPerSecond);
    void accept() override;
    void reject() override;
    void SlotNetworkInit();
    void SpeedTest();
    void SlotValidateAccount();
    void SlotAdvancedAccount();
    void SlotManageOnline();
    void SlotPromptForProxyInfo();
    void SlotPromptForAccountInfo();
    void SlotPromptForCredentials();
    void SlotSslAvailable(bool bSslAvailable);
    void SlotHasNewCredentials();
    void SlotCredentialPromptCancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void SlotProfileAdd();
    void SlotProfileDuplicate();
    void SlotProfileRemove();
    void SlotProfileRevert();
    void SlotProfileIndexChanged(int index);
    void SlotSaveProfile(int index);
    void SlotEnableMultipleProfiles();
    void on_chkDirectSound_clicked(bool bChecked);
    void on_cmbMic_currentIndexChanged(int iValue);
    void on_cmbMicSP_currentIndexChanged(int iValue);
    void on_cmbSpeaker_currentIndexChanged(int iValue);
    void on_cmbSpeakerSP_currentIndexChanged(int iValue);
    void on_cmbRinger_currentIndexChanged(int iValue);
    void on_sliderInlatency_valueChanged(int iValue);
    void on_sliderOutlatency_valueChanged(int iValue);
    void on_editUserName_textChanged(QString strText);
    void on_editPassword_textChanged(QString strText);
    void on_editAuthenticationServer_textChanged(QString strText);
    void on_cmbDataServer_currentIndexChanged(int iValue);
    void on_cmbProxyType_currentIndexChanged(int iValue);
    void on_radioUdpPortSpecific_toggled(bool bValue);
    void on_radioUdpPortDefault_toggled(bool bValue);
    void on_radioUdpPortRandom_toggled(bool bValue);
    void on_radioCloseExit_toggled(bool bValue);
    void on_radioCloseHide_toggled(bool bValue);
    void on_btnSpeakerPhone_clicked();
    void SlotSystemInfo();
    void SlotAudioControlPanel();
    void SlotToggleDirectSound();
    void SlotVoIPReady();
    void SlotTestNetwork();
    void SlotClearAccount();
    void SlotCancel();
    void SlotOk();
    void SlotApply();
    void ApplySettings();

public:
    // Runs SlotNetworkInit `delayMs` later; `gui` marks a network initialisation the user caused.
    void ScheduleNetworkInit(bool gui, int delayMs);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The line of the General page that says what this desktop does not offer (global hot keys,
    // idle detection); hidden while it offers everything. Updated whenever the dialog shows.
    void UpdateDesktopLimits();
    QLabel* m_desktopLimits = nullptr;
    void WriteFirstRunValues();
    void DeclarePreferences();
    void SetClosedOptionButtons();
    void Unlist();
    void MakeConnections();
    void SetupProxyPrompter();
    // Ends a test whose probe will never answer (its request could not be sent).
    void FailNetworkTest(const QString& context, const QString& error);
    void TellAccountUnreachable(const QString& server, const QString& refusal);
    void ValidateControlsFollowFields(const QString& user, const QString& password, bool clearType);
    QWidget* QuestionParent();
    void SetValidateEnabled(bool enabled);
    // Says what the account waits for from the keyring: in the main window's status line and as
    // the password field's placeholder (empty texts: nothing).
    void TellKeyringState(const QString& status, const QString& placeholder);
    // Whether a profile operation must wait for the keyring: the shown password, or the password
    // of profile `target` (-1: none), is still to come. Says so in a box when it must.
    bool ProfileAwaitsKeyring(int target);
    // The address the reply named for the account, when the client follows it; else empty.
    QString AcceptedAccountServer(const CAccountInfo& account) const;
    QString ProfileItemText(int index) const;
    QVariantMap ProfileFromForm(int index) const;

    bool m_networkTestRunning = false;
    // The running test has started its connectivity probe: only from then on is a probe's answer
    // its own (a test restarted with new proxy credentials may still hear the earlier one's).
    bool m_networkTestProbing = false;
    bool m_credentialPromptPending = false;
    // A test that ended while the proxy's prompt was open, unreported: the prompt's answer starts
    // the test again, its cancelling reports this end as it would have been reported.
    bool m_heldTestEnd = false;
    QString m_heldTestContext;
    QString m_heldTestError;
    // Likewise the user's validation that could not reach the service while the prompt was open:
    // new credentials test and then validate again, cancelling tells this failure.
    bool m_heldValidationFailure = false;
    QString m_heldValidationServer;
    QString m_heldValidationRefusal;
    // A validation waiting for the stored password to come from the keyring (the latest asked).
    bool m_validationAwaitsKeyring = false;
    // The account waits for a keyring the person left locked to be unlocked after all.
    bool m_validationAwaitsUnlock = false;
    QString m_awaitingValidationContext;
    bool m_awaitingValidationByUser = false;
    bool m_lastNetworkTestPassed = false;
    // The retry of a failed start-up test through proxy discovery is a trial until it passes.
    bool m_proxyDiscoveryTrial = false;
    QMutex m_testLock;
    QString m_serverFieldTooltip;
    QString m_defaultMic;
    QString m_defaultSpeaker;
    bool m_profileConnections = false;

    int m_editedProfile = -1;
    Orv* m_orv = nullptr;
    Ui::SetupClass ui;
    QString m_fixedAlias;
    CServer m_automaticServer;
    QMap<int, QString> m_rowNames;
    QMap<int, CServer> m_rowServers;
    bool m_serversLoaded = false;
    bool m_accepted = false;
    bool m_listedAsOpen = false;
    std::optional<CAccountInfo> m_shownAccount;
    ISetupSpeedTest* m_speedTest = nullptr;
    qint64 m_uploadSpeed = 0;
    bool m_networkInitPending = false;
    bool m_networkInitGui = false;
    bool m_sslAvailable = true;
};
