/*
 * Declares the widget tree of the preferences dialog as a plain holder of pointers, apart from the
 * dialog's own logic. One call to setupUi fills the pointers; until then each is null. After that,
 * code reaches a widget either through its member here or through its object name, so the two
 * spellings have to stay in step. A change of language goes through retranslateUi, which works on
 * the widgets already built and therefore has to come after setupUi.
 */
#pragma once

// The preferences dialog's form "SetupClass": four tabs (General, Account Setup, Audio Setup,
// Network Setup) with the widgets the preferences are bound to by object name. The rows of the
// combo boxes are stored as numbers, so their order is part of the settings format.

#include <QtCore/QCoreApplication>

// Pointers need no more than these forward declarations, which keeps the widget headers out of
// code that includes this one; a source file that calls into a widget must include its header
// itself. They stand outside namespace Ui on purpose: inside it they would declare new, unrelated
// types such as Ui::QCheckBox.
class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
class ZbComboBox;

namespace Ui {

// Not a QObject and not a widget. It has no destructor that deletes anything: the widgets belong
// to the dialog through Qt's parent chain, so the pointers dangle once the dialog is destroyed,
// and a copy of this object would merely point at the same widgets.
class SetupClass
{
    // Gives the class a static tr() without making it a QObject. The argument is the literal
    // context under which translations are looked up, so changing it would leave the texts
    // untranslated until the catalogues follow. The macro ends in a private section, hence the
    // access label after it.
    Q_DECLARE_TR_FUNCTIONS(SetupClass)

public:
    QVBoxLayout* vboxLayout = nullptr;
    // Holds the pages, which scroll where the screen is too small for them.
    QScrollArea* scrollPages = nullptr;
    // A caller that wants a page other than the account one in front has to select it after
    // setupUi returns.
    QTabWidget* setupTabWidget = nullptr;
    QHBoxLayout* layoutButtons = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // General
    QWidget* tabGeneral = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QGridLayout* groupOptions = nullptr;
    QLabel* lblCheckForUpdates = nullptr;
    // Refilling loses the user's choice here as in the other combo boxes: with row 2 selected,
    // retranslateUi leaves row 0. Code that retranslates an open dialog must keep the index and
    // set it again afterwards.
    QComboBox* cmbUpdateLevel = nullptr;
    QLabel* lblLogDetails = nullptr;
    QComboBox* cmbLogLevel = nullptr;
    QLabel* lblErrorReporting = nullptr;
    QComboBox* cmbWatchdog = nullptr;
    QLabel* lblCalleridUrl = nullptr;
    QLineEdit* editCalleridUrl = nullptr;
    QLabel* lblQuickAccess = nullptr;
    QLineEdit* editQuickAccess = nullptr;
    QGroupBox* groupStartup = nullptr;
    QGridLayout* gridStartup = nullptr;
    QCheckBox* chkLinkStart = nullptr;
    QCheckBox* chkStartMinimized = nullptr;
    QGroupBox* groupShutdown = nullptr;
    QGridLayout* gridShutdown = nullptr;
    // Qt makes radio buttons exclude one another only among children of the same parent widget, so
    // this one and radioCloseHide must share theirs.
    QRadioButton* radioCloseExit = nullptr;
    QRadioButton* radioCloseHide = nullptr;
    QCheckBox* chkExitAsk = nullptr;
    QGroupBox* groupShortcuts = nullptr;
    QGridLayout* gridLayout = nullptr;
    QCheckBox* chkLinkDesktop = nullptr;
    QCheckBox* chkLinkPrograms = nullptr;
    QGroupBox* groupMisc = nullptr;
    QGridLayout* gridLayout1 = nullptr;
    QCheckBox* chkAutoShare = nullptr;
    QCheckBox* chkPrivateChatWithPublicChat = nullptr;
    QCheckBox* chkAutoAnswer = nullptr;
    QCheckBox* chkUseGdiCapture = nullptr;
    QCheckBox* chkScaling = nullptr;
    QCheckBox* chkEncrypt = nullptr;
    QPushButton* btnForgetScreen = nullptr;

    // Account Setup
    QWidget* tabAccount = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    QWidget* widgetProfiles = nullptr;
    QWidget* layoutWidget = nullptr;
    QHBoxLayout* layoutProfiles = nullptr;
    QLabel* label = nullptr;
    QComboBox* selectProfile = nullptr;
    QPushButton* btnProfileDuplicate = nullptr;
    QPushButton* btnProfileAdd = nullptr;
    QPushButton* btnProfileRemove = nullptr;
    QPushButton* btnProfileRevert = nullptr;
    QWidget* widgetProfileCheckbox = nullptr;
    // Its prefix differs from the chk of the other check boxes; name-based slots and bindings have
    // to use this exact spelling.
    QCheckBox* cbEnableProfiles = nullptr;
    QGroupBox* groupboxLoginDetails = nullptr;
    QVBoxLayout* vboxLayout3 = nullptr;
    QGridLayout* layoutLoginDetails = nullptr;
    QLabel* lblUserName = nullptr;
    QLineEdit* editUserName = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* editPassword = nullptr;
    QLabel* lblAccountType = nullptr;
    // A label, so the user can read the value but not edit it, unlike the fields around it.
    QLabel* txtAccountType = nullptr;
    QLabel* lblAuthenticationServer = nullptr;
    QLineEdit* editAuthenticationServer = nullptr;
    QHBoxLayout* layoutAdvancedAccount = nullptr;
    QPushButton* btnAdvancedAccount = nullptr;
    QPushButton* btnValidateAccount = nullptr;
    QPushButton* btnClearAccount = nullptr;
    QGroupBox* groupboxAccountInfo = nullptr;
    QVBoxLayout* vboxLayout4 = nullptr;
    QGridLayout* layoutAccountInfo = nullptr;
    QLabel* lblFirstname = nullptr;
    QLineEdit* editFirstname = nullptr;
    QLabel* lblLastName = nullptr;
    QLineEdit* editLastname = nullptr;
    QLabel* lblAlias = nullptr;
    QLineEdit* editAlias = nullptr;
    QLabel* lblCompany = nullptr;
    QLineEdit* editCompany = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* editTitle = nullptr;
    QLabel* lblPhone = nullptr;
    QLineEdit* editPhone = nullptr;
    QLabel* lblLocation = nullptr;
    QLineEdit* editLocation = nullptr;
    QHBoxLayout* layoutInComingCalls = nullptr;
    QPushButton* btnManageOnline = nullptr;
    QCheckBox* chkInComingCalls = nullptr;

    // Audio Setup
    QWidget* tabAudio = nullptr;
    QVBoxLayout* vboxLayout5 = nullptr;
    // A layout, not a widget: it cannot be hidden or disabled as a whole, so that has to be done
    // on the widgets inside it. The same holds for boxRing, while groupAdvancedAudio can be
    // switched in one call.
    QVBoxLayout* boxAudioDevices = nullptr;
    QHBoxLayout* boxDevices = nullptr;
    QToolButton* btnSpeakerPhone = nullptr;
    QGridLayout* gridDevices = nullptr;
    QLabel* lblInput = nullptr;
    QComboBox* cmbMic = nullptr;
    QLabel* lblOutput = nullptr;
    QComboBox* cmbSpeaker = nullptr;
    QLabel* lblInputSP = nullptr;
    QComboBox* cmbMicSP = nullptr;
    QLabel* lblOutputSP = nullptr;
    QComboBox* cmbSpeakerSP = nullptr;
    QVBoxLayout* boxRing = nullptr;
    QGridLayout* layoutRing = nullptr;
    QLabel* lblRingOnInComingCall = nullptr;
    QComboBox* cmbRinger = nullptr;
    QLabel* lblRingSpeaker = nullptr;
    QCheckBox* chkRingSpeaker = nullptr;
    QGroupBox* groupAdvancedAudio = nullptr;
    QGridLayout* gridLayout2 = nullptr;
    QCheckBox* chkAudioAgc = nullptr;
    QCheckBox* chkAudioDenoize = nullptr;
    QCheckBox* chkDirectSound = nullptr;
    QCheckBox* chkAudioBoost = nullptr;
    QGroupBox* groupBuffers = nullptr;
    QGridLayout* gridLayout3 = nullptr;
    QLabel* lblInlatency = nullptr;
    QSlider* sliderInlatency = nullptr;
    QLabel* lblOutlatency = nullptr;
    QSlider* sliderOutlatency = nullptr;
    QHBoxLayout* layoutAudioButtons = nullptr;
    QPushButton* btnAudioControlPanel = nullptr;
    QPushButton* btnSystemInfo = nullptr;

    // Network Setup
    QWidget* tabNetwork = nullptr;
    QVBoxLayout* vboxLayout6 = nullptr;
    QGroupBox* groupProxy = nullptr;
    QGridLayout* gridLayout4 = nullptr;
    QLabel* lblConnectionType = nullptr;
    QHBoxLayout* layoutProxyConnectionType = nullptr;
    QComboBox* cmbProxyType = nullptr;
    QPushButton* btnTestNetwork = nullptr;
    QLabel* lblProxyHttpAddress = nullptr;
    QHBoxLayout* layoutProxyHttp = nullptr;
    QLineEdit* editProxyHttpAddress = nullptr;
    QLabel* lblHttpColon = nullptr;
    // A line edit yields text, so whoever reads a port must convert it and handle empty input:
    // QString::toInt returns 0 for an empty string.
    QLineEdit* editProxyHttpPort = nullptr;
    QLabel* lblProxyHttpsAddress = nullptr;
    QHBoxLayout* layoutProxyHttps = nullptr;
    QLineEdit* editProxyHttpsAddress = nullptr;
    QLabel* lblHttpsColon = nullptr;
    QLineEdit* editProxyHttpsPort = nullptr;
    QGroupBox* groupSourcePort = nullptr;
    QGridLayout* gridLayout5 = nullptr;
    QRadioButton* radioUdpPortRandom = nullptr;
    QRadioButton* radioUdpPortDefault = nullptr;
    QHBoxLayout* layoutSpecificPort = nullptr;
    // Sits in a nested layout beside its edit field. Layouts are never parents of widgets, so the
    // nesting alone does not take it out of the exclusive group with the other two port choices.
    QRadioButton* radioUdpPortSpecific = nullptr;
    QLineEdit* editUdpPort = nullptr;
    QGroupBox* groupInternet = nullptr;
    QGridLayout* gridLayout6 = nullptr;
    QLabel* lblNetSpeed = nullptr;
    QComboBox* cmbNetSpeed = nullptr;
    QLabel* lblDataServer = nullptr;
    // Rows beyond the first have to be added by other code after setupUi, and again after each
    // retranslateUi: a list of "Automatic" and three servers shrinks to one row, and a remembered
    // index of 3 then points at nothing.
    ZbComboBox* cmbDataServer = nullptr;
    QCheckBox* chkDataServerForce = nullptr;

    // Builds every widget with `dialog` as the root, names the dialog "SetupClass" when it has
    // no name yet, applies the texts, shows the "Account Setup" tab and connects the dialog's
    // on_<object>_<signal> slots by name.
    void setupUi(QDialog* dialog);
    // Applies the translated texts (context "SetupClass") and refills every combo box with its
    // rows, which selects row 0; cmbDataServer gets "Automatic" alone.
    void retranslateUi(QDialog* dialog);

private:
    // The page builders receive no dialog, so they depend on members that must be set before they
    // run.
    void setupGeneral();
    void setupAccount();
    void setupAudio();
    void setupNetwork();
    // Both widgets of a tab-order pair must exist and be in the same window, so this belongs after
    // the pages are built. The name hides QWidget's static function of the same name, which needs
    // its class prefix if called in here.
    void setTabOrder(QDialog* dialog);
    // A label's mnemonic moves the focus to its buddy, so labels and fields must both exist by
    // this point.
    void setBuddies();
};

} // namespace Ui
