/*
 * Builds the widget tree of the preferences dialog in code: four tab pages inside a scroll area,
 * with the button row below them. setupUi drives it: it makes the outer frame, has one method per
 * page fill that page and add it to the tab widget, then sets the tab order, the label buddies and
 * the texts, which need the finished widgets. The dialog's own code reaches the widgets through
 * the members set here (as in ui.editProxyHttpAddress), while Qt's parent-child tree owns them.
 * Object names matter as much as members, because the last step connects the dialog's slots to
 * widgets by name. Nearly all visible text comes from retranslateUi, which can run again for
 * another language.
 */
#include "setup/ui_setup.h"

#include "foundation/accessibility.h"
#include "foundation/zblineedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Takes the object's own type as T and hands the same pointer back, so a member is created, named
// and assigned in one expression without a cast. The name is what connectSlotsByName searches for:
// the slot on_cmbProxyType_currentIndexChanged finds its sender through the string "cmbProxyType".
// A changed string still compiles but leaves such a slot unconnected.
template<class T>
T* named(T* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// Passing the page to the layout's constructor installs the layout on it, so no setLayout call
// follows and the page owns the layout. The margins run left, top, right, bottom: 9 at the top
// against 6 on the other sides.
QVBoxLayout* tabLayout(QWidget* tab, const char* name)
{
    auto* layout = named(new QVBoxLayout(tab), name);
    layout->setSpacing(6);
    layout->setContentsMargins(6, 9, 6, 6);
    return layout;
}

// Like tabLayout, installs the grid on the box through the constructor. The top margin is only 3
// because a group box already starts its contents below the title.
QGridLayout* groupGrid(QGroupBox* group, const char* name)
{
    auto* grid = named(new QGridLayout(group), name);
    grid->setSpacing(6);
    grid->setContentsMargins(6, 3, 6, 6);
    return grid;
}

// The spacer has no parent: the layout that gets it through addItem owns and deletes it, so each
// one made here goes into exactly one layout. The 40 is a preferred width; Expanding lets it take
// the width its neighbours leave and so push them apart.
QSpacerItem* hStretch()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The upright counterpart. Added last on the General, Audio and Network pages, it takes the spare
// height, so the groups above keep their natural height at the top. The Account page ends without
// one, and its own rows share the spare height.
QSpacerItem* vStretch()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Gives the input and the output latency slider the same range, steps and start value, so a limit
// changed here changes for both.
QSlider* latencySlider(QWidget* parent, const char* name)
{
    auto* slider = named(new QSlider(Qt::Horizontal, parent), name);
    // The range has to come before the value. A new slider runs from 0 to 99, so setValue(200)
    // called first would be cut to 99, and setRange would then lift it to 100 instead of 200.
    slider->setRange(100, 2000);
    // An arrow key moves the slider by 50 (200 to 250), a page step by 100 (200 to 300). Dragging
    // can still leave it on values between the steps.
    slider->setSingleStep(50);
    slider->setPageStep(100);
    slider->setValue(200);
    return slider;
}

// Replaces the rows of a combo box with translated texts. The callers pass plain literals marked
// with QT_TR_NOOP, which only flags them for the translation tools; the lookup happens here, at
// each call, in the language then installed.
void fill(QComboBox* box, std::initializer_list<const char*> rows)
{
    // Clearing and refilling would emit currentIndexChanged, to row -1 and then to row 0, and run
    // the slots connected to it. The blocker keeps the box silent until the function returns. The
    // box ends on row 0 without telling anyone, so a caller that wants another row selects it
    // afterwards.
    const QSignalBlocker block(box);
    box->clear();
    for (const char* row : rows)
        box->addItem(Ui::SetupClass::tr(row));
}

} // namespace

namespace Ui {

// Run it once on a dialog, before other code uses the members, since the widget pointers are
// assigned here. The order of the steps matters: the tab widget must exist before the page methods
// add to it, and the pages must be added before the tab order, the buddies and the texts are set.
void SetupClass::setupUi(QDialog* dialog)
{
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SetupClass"));
    dialog->resize(566, 500);
    // The width limit equals the starting width, so the dialog cannot be made wider than 566. In
    // height it can grow from 500 to 600.
    dialog->setMaximumSize(566, 600);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));

    vboxLayout = named(new QVBoxLayout(dialog), "vboxLayout");
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(9, 9, 9, 9);
    // On a screen too small for the pages (a small or scaled one) the pages scroll, and OK,
    // Cancel and Apply stay below them on the screen. The area itself takes no focus.
    scrollPages = named(new QScrollArea(dialog), "scrollPages");
    // Lets the area stretch the tab widget to fill it, and show scroll bars once the space falls
    // below the tab widget's minimum size. Without it the tab widget would keep its own size and
    // not follow the dialog.
    scrollPages->setWidgetResizable(true);
    scrollPages->setFrameShape(QFrame::NoFrame);
    scrollPages->setFocusPolicy(Qt::NoFocus);
    setupTabWidget = named(new QTabWidget(scrollPages), "setupTabWidget");
    // The area takes ownership of the tab widget here and moves it into its viewport.
    scrollPages->setWidget(setupTabWidget);
    vboxLayout->addWidget(scrollPages);

    // The order of these calls fixes the page numbers, as each method appends its page: General 0,
    // Account 1, Audio 2, Network 3.
    setupGeneral();
    setupAccount();
    setupAudio();
    setupNetwork();

    layoutButtons = named(new QHBoxLayout(), "layoutButtons");
    layoutButtons->setSpacing(6);
    layoutButtons->setContentsMargins(0, 0, 0, 0);
    // The stretch comes before the button box and so pushes the buttons to the right edge.
    layoutButtons->addItem(hStretch());
    buttonBox = named(new QDialogButtonBox(dialog), "buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    // Standard buttons bring their own texts and roles from Qt, which is why retranslateUi sets no
    // text for them.
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    layoutButtons->addWidget(buttonBox);
    vboxLayout->addLayout(layoutButtons);

    setTabOrder(dialog);
    setBuddies();
    retranslateUi(dialog);
    // Opens on the Account page, number 1 in the order of the calls above. A page inserted before
    // it would need this number raised.
    setupTabWidget->setCurrentIndex(1);
    // Comes last for two reasons. It searches the dialog's children by object name, so the widgets
    // must already be in the dialog's tree. And the start values set while building (checked
    // boxes, slider positions, the current page) reach no on_..._... slot, because none is
    // connected by name yet.
    QMetaObject::connectSlotsByName(dialog);
}

// Builds the General page. The page starts without a parent and enters the dialog's tree only with
// addTab at the end; its widgets hang from it or from its group boxes meanwhile.
void SetupClass::setupGeneral()
{
    tabGeneral = named(new QWidget(), "tabGeneral");
    vboxLayout1 = tabLayout(tabGeneral, "vboxLayout1");

    // A nested layout made without a parent gets its owner from addLayout below. The widgets name
    // their parent themselves, since a layout places widgets but does not own them.
    groupOptions = named(new QGridLayout(), "groupOptions");
    groupOptions->setSpacing(6);
    groupOptions->setContentsMargins(0, 0, 0, 0);
    lblCheckForUpdates = named(new QLabel(tabGeneral), "lblCheckForUpdates");
    cmbUpdateLevel = named(new QComboBox(tabGeneral), "cmbUpdateLevel");
    lblLogDetails = named(new QLabel(tabGeneral), "lblLogDetails");
    cmbLogLevel = named(new QComboBox(tabGeneral), "cmbLogLevel");
    lblErrorReporting = named(new QLabel(tabGeneral), "lblErrorReporting");
    cmbWatchdog = named(new QComboBox(tabGeneral), "cmbWatchdog");
    lblCalleridUrl = named(new QLabel(tabGeneral), "lblCalleridUrl");
    editCalleridUrl = named(new QLineEdit(tabGeneral), "editCalleridUrl");
    lblQuickAccess = named(new QLabel(tabGeneral), "lblQuickAccess");
    editQuickAccess = named(new QLineEdit(tabGeneral), "editQuickAccess");
    // Pairs each label with its field in the order of the rows on the page. The pointers convert
    // to const QWidget* in the table, so the loop has to cast the const away again for addWidget.
    const QWidget* rows[][2] = {{lblCheckForUpdates, cmbUpdateLevel}, {lblLogDetails, cmbLogLevel},
                                {lblErrorReporting, cmbWatchdog},     {lblCalleridUrl, editCalleridUrl},
                                {lblQuickAccess, editQuickAccess}};
    // The 5 is the number of pairs in the table. A pair added there without raising it would be
    // created but left out of the layout, and a smaller table would be read past its end.
    for (int row = 0; row < 5; ++row) {
        groupOptions->addWidget(const_cast<QWidget*>(rows[row][0]), row, 0);
        groupOptions->addWidget(const_cast<QWidget*>(rows[row][1]), row, 1);
    }
    vboxLayout1->addLayout(groupOptions);

    groupStartup = named(new QGroupBox(tabGeneral), "groupStartup");
    gridStartup = groupGrid(groupStartup, "gridStartup");
    chkLinkStart = named(new QCheckBox(groupStartup), "chkLinkStart");
    chkStartMinimized = named(new QCheckBox(groupStartup), "chkStartMinimized");
    gridStartup->addWidget(chkLinkStart, 0, 0);
    gridStartup->addWidget(chkStartMinimized, 0, 1);
    vboxLayout1->addWidget(groupStartup);

    groupShutdown = named(new QGroupBox(tabGeneral), "groupShutdown");
    gridShutdown = groupGrid(groupShutdown, "gridShutdown");
    // Both radio buttons have groupShutdown as parent, which is what makes them exclusive:
    // checking one unchecks the other. The check box in the same group is independent of them.
    radioCloseExit = named(new QRadioButton(groupShutdown), "radioCloseExit");
    radioCloseHide = named(new QRadioButton(groupShutdown), "radioCloseHide");
    chkExitAsk = named(new QCheckBox(groupShutdown), "chkExitAsk");
    gridShutdown->addWidget(radioCloseExit, 0, 0);
    gridShutdown->addWidget(radioCloseHide, 1, 0);
    gridShutdown->addWidget(chkExitAsk, 1, 1);
    vboxLayout1->addWidget(groupShutdown);

    groupShortcuts = named(new QGroupBox(tabGeneral), "groupShortcuts");
    gridLayout = groupGrid(groupShortcuts, "gridLayout");
    chkLinkDesktop = named(new QCheckBox(groupShortcuts), "chkLinkDesktop");
    chkLinkPrograms = named(new QCheckBox(groupShortcuts), "chkLinkPrograms");
    gridLayout->addWidget(chkLinkDesktop, 0, 0);
    gridLayout->addWidget(chkLinkPrograms, 0, 1);
    vboxLayout1->addWidget(groupShortcuts);

    groupMisc = named(new QGroupBox(tabGeneral), "groupMisc");
    gridLayout1 = groupGrid(groupMisc, "gridLayout1");
    chkAutoShare = named(new QCheckBox(groupMisc), "chkAutoShare");
    chkPrivateChatWithPublicChat = named(new QCheckBox(groupMisc), "chkPrivateChatWithPublicChat");
    chkAutoAnswer = named(new QCheckBox(groupMisc), "chkAutoAnswer");
    chkUseGdiCapture = named(new QCheckBox(groupMisc), "chkUseGdiCapture");
    chkScaling = named(new QCheckBox(groupMisc), "chkScaling");
    chkEncrypt = named(new QCheckBox(groupMisc), "chkEncrypt");
    gridLayout1->addWidget(chkAutoShare, 0, 0);
    gridLayout1->addWidget(chkPrivateChatWithPublicChat, 0, 1);
    gridLayout1->addWidget(chkAutoAnswer, 1, 0);
    gridLayout1->addWidget(chkUseGdiCapture, 1, 1);
    gridLayout1->addWidget(chkScaling, 2, 0);
    gridLayout1->addWidget(chkEncrypt, 2, 1);
    btnForgetScreen = named(new QPushButton(groupMisc), "btnForgetScreen");
    // Spans one row and both columns. The left alignment keeps the button at its natural width
    // instead of stretching it across the group.
    gridLayout1->addWidget(btnForgetScreen, 3, 0, 1, 2, Qt::AlignLeft);
    vboxLayout1->addWidget(groupMisc);
    vboxLayout1->addItem(vStretch());

    // The title stays empty until retranslateUi sets it. addTab also makes the page a child of the
    // tab widget, which from then on deletes it with the dialog.
    setupTabWidget->addTab(tabGeneral, QString());
}

// Builds the Account page: the profile row, the check box for multiple profiles, the login details
// and the account information. These rows are separate widgets in vboxLayout2, so one of them can
// be hidden as a whole and the others close the gap.
void SetupClass::setupAccount()
{
    tabAccount = named(new QWidget(), "tabAccount");
    vboxLayout2 = tabLayout(tabAccount, "vboxLayout2");

    widgetProfiles = named(new QWidget(tabAccount), "widgetProfiles");
    // widgetProfiles has no layout of its own, so it reports no size for the row placed inside it.
    // Without this minimum, the page layout could squeeze the row to no height.
    widgetProfiles->setMinimumHeight(27);
    layoutWidget = named(new QWidget(widgetProfiles), "layoutWidget");
    // Fixed geometry: the row stays 532 by 27 whatever the width of the page, and layoutProfiles
    // shares out those 532 pixels. A taller or wider row needs this rectangle and the minimum
    // height above changed together.
    layoutWidget->setGeometry(QRect(0, 0, 532, 27));
    layoutProfiles = named(new QHBoxLayout(layoutWidget), "layoutProfiles");
    layoutProfiles->setSpacing(6);
    layoutProfiles->setContentsMargins(0, 0, 2, 0);
    label = named(new QLabel(layoutWidget), "label");
    label->setMaximumWidth(400);
    selectProfile = named(new QComboBox(layoutWidget), "selectProfile");
    // An editable box can hold typed text that matches none of its rows, so code reading the
    // profile name must not rely on the current index alone.
    selectProfile->setEditable(true);
    selectProfile->setMaximumWidth(108);
    btnProfileDuplicate = named(new QPushButton(layoutWidget), "btnProfileDuplicate");
    btnProfileAdd = named(new QPushButton(layoutWidget), "btnProfileAdd");
    btnProfileRemove = named(new QPushButton(layoutWidget), "btnProfileRemove");
    btnProfileRevert = named(new QPushButton(layoutWidget), "btnProfileRevert");
    for (QPushButton* button : {btnProfileDuplicate, btnProfileAdd, btnProfileRemove}) {
        button->setAutoDefault(true);
        button->setDefault(true);
    }
    layoutProfiles->addWidget(label);
    layoutProfiles->addWidget(selectProfile);
    layoutProfiles->addItem(hStretch());
    layoutProfiles->addWidget(btnProfileDuplicate);
    layoutProfiles->addWidget(btnProfileAdd);
    layoutProfiles->addWidget(btnProfileRemove);
    layoutProfiles->addWidget(btnProfileRevert);
    vboxLayout2->addWidget(widgetProfiles);

    widgetProfileCheckbox = named(new QWidget(tabAccount), "widgetProfileCheckbox");
    widgetProfileCheckbox->setMinimumHeight(25);
    cbEnableProfiles = named(new QCheckBox(widgetProfileCheckbox), "cbEnableProfiles");
    // In a layout, so that the page makes room for the whole text in every language (a fixed
    // 500 pixels cut the Polish and Portuguese ones).
    auto* layoutProfileCheckbox = new QHBoxLayout(widgetProfileCheckbox);
    layoutProfileCheckbox->setContentsMargins(0, 0, 0, 0);
    layoutProfileCheckbox->addWidget(cbEnableProfiles);
    layoutProfileCheckbox->addItem(hStretch());
    vboxLayout2->addWidget(widgetProfileCheckbox);

    groupboxLoginDetails = named(new QGroupBox(tabAccount), "groupboxLoginDetails");
    // Two layouts lie one above the other in this box, the grid of fields and the row of buttons,
    // so the button row does not have to fit the grid's columns.
    vboxLayout3 = named(new QVBoxLayout(groupboxLoginDetails), "vboxLayout3");
    vboxLayout3->setSpacing(6);
    vboxLayout3->setContentsMargins(6, 3, 6, 6);
    layoutLoginDetails = named(new QGridLayout(), "layoutLoginDetails");
    layoutLoginDetails->setSpacing(6);
    layoutLoginDetails->setContentsMargins(3, 3, 3, 3);
    lblUserName = named(new QLabel(groupboxLoginDetails), "lblUserName");
    // Column 0 is as wide as its widest label, so this gives it at least 150 pixels. The account
    // information box below uses the same margins and the same minimum, which lines up the fields
    // of the two boxes as long as no label text is wider than that.
    lblUserName->setMinimumWidth(150);
    editUserName = named(new QLineEdit(groupboxLoginDetails), "editUserName");
    lblPassword = named(new QLabel(groupboxLoginDetails), "lblPassword");
    editPassword = named(new QLineEdit(groupboxLoginDetails), "editPassword");
    // Hides the characters on the screen only: text() still returns the password as typed.
    editPassword->setEchoMode(QLineEdit::Password);
    lblAccountType = named(new QLabel(groupboxLoginDetails), "lblAccountType");
    txtAccountType = named(new QLabel(groupboxLoginDetails), "txtAccountType");
    txtAccountType->setFrameShape(QFrame::NoFrame);
    txtAccountType->setLineWidth(0);
    txtAccountType->setMargin(1);
    // Set here and not in retranslateUi, so a later change of language leaves the account type
    // then shown in place. The start text therefore keeps the language in force when the dialog
    // was built.
    txtAccountType->setText(tr("No Account"));
    lblAuthenticationServer = named(new QLabel(groupboxLoginDetails), "lblAuthenticationServer");
    editAuthenticationServer = named(new QLineEdit(groupboxLoginDetails), "editAuthenticationServer");
    layoutLoginDetails->addWidget(lblUserName, 0, 0);
    layoutLoginDetails->addWidget(editUserName, 0, 1);
    layoutLoginDetails->addWidget(lblPassword, 1, 0);
    layoutLoginDetails->addWidget(editPassword, 1, 1);
    layoutLoginDetails->addWidget(lblAccountType, 2, 0);
    layoutLoginDetails->addWidget(txtAccountType, 2, 1);
    layoutLoginDetails->addWidget(lblAuthenticationServer, 3, 0);
    layoutLoginDetails->addWidget(editAuthenticationServer, 3, 1);
    vboxLayout3->addLayout(layoutLoginDetails);
    layoutAdvancedAccount = named(new QHBoxLayout(), "layoutAdvancedAccount");
    layoutAdvancedAccount->setSpacing(6);
    layoutAdvancedAccount->setContentsMargins(3, 0, 3, 0);
    btnAdvancedAccount = named(new QPushButton(groupboxLoginDetails), "btnAdvancedAccount");
    btnValidateAccount = named(new QPushButton(groupboxLoginDetails), "btnValidateAccount");
    btnValidateAccount->setAutoDefault(true);
    btnValidateAccount->setDefault(true);
    btnClearAccount = named(new QPushButton(groupboxLoginDetails), "btnClearAccount");
    layoutAdvancedAccount->addWidget(btnAdvancedAccount);
    layoutAdvancedAccount->addItem(hStretch());
    layoutAdvancedAccount->addWidget(btnValidateAccount);
    layoutAdvancedAccount->addWidget(btnClearAccount);
    vboxLayout3->addLayout(layoutAdvancedAccount);
    vboxLayout2->addWidget(groupboxLoginDetails);

    groupboxAccountInfo = named(new QGroupBox(tabAccount), "groupboxAccountInfo");
    vboxLayout4 = named(new QVBoxLayout(groupboxAccountInfo), "vboxLayout4");
    vboxLayout4->setSpacing(6);
    vboxLayout4->setContentsMargins(6, 3, 6, 6);
    layoutAccountInfo = named(new QGridLayout(), "layoutAccountInfo");
    layoutAccountInfo->setSpacing(6);
    layoutAccountInfo->setContentsMargins(3, 3, 3, 3);
    // Holds the addresses of the member pointers, not the pointers themselves, because the widgets
    // do not exist yet when the table is written. The loop creates each widget and stores it in
    // the member through that address.
    struct Row {
        QLabel** label;
        const char* labelName;
        QLineEdit** edit;
        const char* editName;
    };
    // The order of the entries is the order on the page. A new field goes in here, and also into
    // the lists in setTabOrder and setBuddies and into the texts in retranslateUi.
    const Row rows[] = {
        {&lblFirstname, "lblFirstname", &editFirstname, "editFirstname"},
        {&lblLastName, "lblLastName", &editLastname, "editLastname"},
        {&lblAlias, "lblAlias", &editAlias, "editAlias"},
        {&lblCompany, "lblCompany", &editCompany, "editCompany"},
        {&lblTitle, "lblTitle", &editTitle, "editTitle"},
        {&lblPhone, "lblPhone", &editPhone, "editPhone"},
        {&lblLocation, "lblLocation", &editLocation, "editLocation"},
    };
    int row = 1; // row 0 stays empty
    // For the first entry this assigns lblFirstname and editFirstname and places them in grid row
    // 1; the seventh, lblLocation and editLocation, lands in row 7.
    for (const Row& r : rows) {
        *r.label = named(new QLabel(groupboxAccountInfo), r.labelName);
        *r.edit = named(new QLineEdit(groupboxAccountInfo), r.editName);
        layoutAccountInfo->addWidget(*r.label, row, 0);
        layoutAccountInfo->addWidget(*r.edit, row, 1);
        ++row;
    }
    lblFirstname->setMinimumWidth(60);
    // Decides the width of the label column: of the two minimums, 60 and 150, the larger counts
    // for the whole column.
    lblLocation->setMinimumWidth(150);
    vboxLayout4->addLayout(layoutAccountInfo);
    layoutInComingCalls = named(new QHBoxLayout(), "layoutInComingCalls");
    layoutInComingCalls->setSpacing(6);
    layoutInComingCalls->setContentsMargins(0, 0, 0, 0);
    btnManageOnline = named(new QPushButton(groupboxAccountInfo), "btnManageOnline");
    chkInComingCalls = named(new QCheckBox(groupboxAccountInfo), "chkInComingCalls");
    layoutInComingCalls->addWidget(btnManageOnline);
    layoutInComingCalls->addItem(hStretch());
    layoutInComingCalls->addWidget(chkInComingCalls);
    vboxLayout4->addLayout(layoutInComingCalls);
    vboxLayout2->addWidget(groupboxAccountInfo);

    setupTabWidget->addTab(tabAccount, QString());
}

// Builds the Audio page. The device boxes and the ringer box get no rows here, and retranslateUi
// does not fill them either, so a change of language leaves their device names and selection
// alone.
void SetupClass::setupAudio()
{
    tabAudio = named(new QWidget(), "tabAudio");
    vboxLayout5 = tabLayout(tabAudio, "vboxLayout5");

    boxAudioDevices = named(new QVBoxLayout(), "boxAudioDevices");
    boxAudioDevices->setContentsMargins(0, 0, 0, 0);
    boxDevices = named(new QHBoxLayout(), "boxDevices");
    boxDevices->setContentsMargins(0, 0, 0, 0);
    btnSpeakerPhone = named(new QToolButton(tabAudio), "btnSpeakerPhone");
    // Makes the button hold its state, pressed in or not, instead of springing back after a click.
    btnSpeakerPhone->setCheckable(true);
    btnSpeakerPhone->setIcon(QIcon(QStringLiteral(":/Images/Resources/headset.png")));
    btnSpeakerPhone->setIconSize(QSize(24, 24));
    boxDevices->addWidget(btnSpeakerPhone);
    gridDevices = named(new QGridLayout(), "gridDevices");
    gridDevices->setSpacing(6);
    gridDevices->setContentsMargins(0, 0, 0, 0);
    lblInput = named(new QLabel(tabAudio), "lblInput");
    cmbMic = named(new QComboBox(tabAudio), "cmbMic");
    lblOutput = named(new QLabel(tabAudio), "lblOutput");
    cmbSpeaker = named(new QComboBox(tabAudio), "cmbSpeaker");
    lblInputSP = named(new QLabel(tabAudio), "lblInputSP");
    cmbMicSP = named(new QComboBox(tabAudio), "cmbMicSP");
    lblOutputSP = named(new QLabel(tabAudio), "lblOutputSP");
    cmbSpeakerSP = named(new QComboBox(tabAudio), "cmbSpeakerSP");
    // Rows 0 and 1 hold the headphone pair, rows 2 and 3 the speaker pair. Both microphone labels
    // carry the same text, so on the screen the playback labels tell the pairs apart.
    gridDevices->addWidget(lblInput, 0, 0);
    gridDevices->addWidget(cmbMic, 0, 1);
    gridDevices->addWidget(lblOutput, 1, 0);
    gridDevices->addWidget(cmbSpeaker, 1, 1);
    gridDevices->addWidget(lblInputSP, 2, 0);
    gridDevices->addWidget(cmbMicSP, 2, 1);
    gridDevices->addWidget(lblOutputSP, 3, 0);
    gridDevices->addWidget(cmbSpeakerSP, 3, 1);
    boxDevices->addLayout(gridDevices);
    boxAudioDevices->addLayout(boxDevices);
    boxRing = named(new QVBoxLayout(), "boxRing");
    boxRing->setContentsMargins(0, 0, 0, 0);
    layoutRing = named(new QGridLayout(), "layoutRing");
    layoutRing->setSpacing(6);
    layoutRing->setContentsMargins(0, 0, 0, 0);
    lblRingOnInComingCall = named(new QLabel(tabAudio), "lblRingOnInComingCall");
    cmbRinger = named(new QComboBox(tabAudio), "cmbRinger");
    lblRingSpeaker = named(new QLabel(tabAudio), "lblRingSpeaker");
    chkRingSpeaker = named(new QCheckBox(tabAudio), "chkRingSpeaker");
    // A start value. It is set before connectSlotsByName runs, so no slot connected by name sees
    // it as a change by the user.
    chkRingSpeaker->setChecked(true);
    layoutRing->addWidget(lblRingOnInComingCall, 0, 0);
    layoutRing->addWidget(cmbRinger, 0, 1);
    layoutRing->addWidget(lblRingSpeaker, 1, 0);
    layoutRing->addWidget(chkRingSpeaker, 1, 1);
    boxRing->addLayout(layoutRing);
    boxAudioDevices->addLayout(boxRing);
    vboxLayout5->addLayout(boxAudioDevices);

    groupAdvancedAudio = named(new QGroupBox(tabAudio), "groupAdvancedAudio");
    gridLayout2 = groupGrid(groupAdvancedAudio, "gridLayout2");
    chkAudioAgc = named(new QCheckBox(groupAdvancedAudio), "chkAudioAgc");
    chkAudioDenoize = named(new QCheckBox(groupAdvancedAudio), "chkAudioDenoize");
    chkDirectSound = named(new QCheckBox(groupAdvancedAudio), "chkDirectSound");
    chkDirectSound->setChecked(true);
    chkAudioBoost = named(new QCheckBox(groupAdvancedAudio), "chkAudioBoost");
    gridLayout2->addWidget(chkAudioAgc, 0, 0);
    gridLayout2->addWidget(chkAudioDenoize, 0, 1);
    gridLayout2->addWidget(chkDirectSound, 1, 0);
    gridLayout2->addWidget(chkAudioBoost, 1, 1);
    vboxLayout5->addWidget(groupAdvancedAudio);

    groupBuffers = named(new QGroupBox(tabAudio), "groupBuffers");
    gridLayout3 = groupGrid(groupBuffers, "gridLayout3");
    lblInlatency = named(new QLabel(groupBuffers), "lblInlatency");
    sliderInlatency = latencySlider(groupBuffers, "sliderInlatency");
    lblOutlatency = named(new QLabel(groupBuffers), "lblOutlatency");
    sliderOutlatency = latencySlider(groupBuffers, "sliderOutlatency");
    gridLayout3->addWidget(lblInlatency, 0, 0);
    gridLayout3->addWidget(sliderInlatency, 0, 2);
    gridLayout3->addWidget(lblOutlatency, 1, 0);
    // One stretch is enough for both rows: it widens column 1, and a grid column has the same
    // width in every row, so the input slider in row 0 moves to the right along with the output
    // slider.
    gridLayout3->addItem(hStretch(), 1, 1);
    gridLayout3->addWidget(sliderOutlatency, 1, 2);
    vboxLayout5->addWidget(groupBuffers);

    layoutAudioButtons = named(new QHBoxLayout(), "layoutAudioButtons");
    layoutAudioButtons->setContentsMargins(0, 0, 0, 0);
    layoutAudioButtons->addItem(hStretch());
    btnAudioControlPanel = named(new QPushButton(tabAudio), "btnAudioControlPanel");
    btnSystemInfo = named(new QPushButton(tabAudio), "btnSystemInfo");
    layoutAudioButtons->addWidget(btnAudioControlPanel);
    layoutAudioButtons->addWidget(btnSystemInfo);
    vboxLayout5->addLayout(layoutAudioButtons);
    vboxLayout5->addItem(vStretch());

    setupTabWidget->addTab(tabAudio, QString());
}

// Builds the Network page: the proxy settings, the voice port and the connection speed with the
// nearest location. The four proxy address and port fields start enabled;
// on_cmbProxyType_currentIndexChanged switches them when the proxy type changes.
void SetupClass::setupNetwork()
{
    tabNetwork = named(new QWidget(), "tabNetwork");
    vboxLayout6 = tabLayout(tabNetwork, "vboxLayout6");

    groupProxy = named(new QGroupBox(tabNetwork), "groupProxy");
    gridLayout4 = groupGrid(groupProxy, "gridLayout4");
    lblConnectionType = named(new QLabel(groupProxy), "lblConnectionType");
    layoutProxyConnectionType = named(new QHBoxLayout(), "layoutProxyConnectionType");
    layoutProxyConnectionType->setContentsMargins(0, 0, 0, 0);
    cmbProxyType = named(new QComboBox(groupProxy), "cmbProxyType");
    btnTestNetwork = named(new QPushButton(groupProxy), "btnTestNetwork");
    layoutProxyConnectionType->addWidget(cmbProxyType);
    // Keeps the type box at the left and the Test button at the right end of the same grid cell.
    layoutProxyConnectionType->addItem(hStretch());
    layoutProxyConnectionType->addWidget(btnTestNetwork);
    gridLayout4->addWidget(lblConnectionType, 0, 0);
    gridLayout4->addLayout(layoutProxyConnectionType, 0, 1);
    lblProxyHttpAddress = named(new QLabel(groupProxy), "lblProxyHttpAddress");
    layoutProxyHttp = named(new QHBoxLayout(), "layoutProxyHttp");
    layoutProxyHttp->setContentsMargins(0, 0, 0, 0);
    editProxyHttpAddress = named(new QLineEdit(groupProxy), "editProxyHttpAddress");
    lblHttpColon = named(new QLabel(groupProxy), "lblHttpColon");
    editProxyHttpPort = named(new QLineEdit(groupProxy), "editProxyHttpPort");
    // A width of 50 leaves the rest of the line to the address field. It limits the display, not
    // the input: longer text can be typed and scrolls in the field.
    editProxyHttpPort->setFixedWidth(50);
    layoutProxyHttp->addWidget(editProxyHttpAddress);
    layoutProxyHttp->addWidget(lblHttpColon);
    layoutProxyHttp->addWidget(editProxyHttpPort);
    gridLayout4->addWidget(lblProxyHttpAddress, 1, 0);
    gridLayout4->addLayout(layoutProxyHttp, 1, 1);
    lblProxyHttpsAddress = named(new QLabel(groupProxy), "lblProxyHttpsAddress");
    layoutProxyHttps = named(new QHBoxLayout(), "layoutProxyHttps");
    layoutProxyHttps->setContentsMargins(0, 0, 0, 0);
    editProxyHttpsAddress = named(new QLineEdit(groupProxy), "editProxyHttpsAddress");
    lblHttpsColon = named(new QLabel(groupProxy), "lblHttpsColon");
    editProxyHttpsPort = named(new QLineEdit(groupProxy), "editProxyHttpsPort");
    editProxyHttpsPort->setFixedWidth(50);
    layoutProxyHttps->addWidget(editProxyHttpsAddress);
    layoutProxyHttps->addWidget(lblHttpsColon);
    layoutProxyHttps->addWidget(editProxyHttpsPort);
    gridLayout4->addWidget(lblProxyHttpsAddress, 2, 0);
    gridLayout4->addLayout(layoutProxyHttps, 2, 1);
    vboxLayout6->addWidget(groupProxy);

    groupSourcePort = named(new QGroupBox(tabNetwork), "groupSourcePort");
    gridLayout5 = groupGrid(groupSourcePort, "gridLayout5");
    // The three port buttons exclude each other because they share the parent groupSourcePort.
    // That radioUdpPortSpecific sits in a nested layout makes no difference, as exclusivity
    // follows the parent widget and not the layout.
    radioUdpPortRandom = named(new QRadioButton(groupSourcePort), "radioUdpPortRandom");
    radioUdpPortRandom->setChecked(true);
    radioUdpPortDefault = named(new QRadioButton(groupSourcePort), "radioUdpPortDefault");
    layoutSpecificPort = named(new QHBoxLayout(), "layoutSpecificPort");
    layoutSpecificPort->setSpacing(0);
    layoutSpecificPort->setContentsMargins(0, 0, 0, 0);
    radioUdpPortSpecific = named(new QRadioButton(groupSourcePort), "radioUdpPortSpecific");
    editUdpPort = named(new QLineEdit(groupSourcePort), "editUdpPort");
    // Matches the start state: the random port is checked, so the number field is closed to input.
    // A change of either start value has to keep the two in step.
    editUdpPort->setEnabled(false);
    layoutSpecificPort->addWidget(radioUdpPortSpecific);
    layoutSpecificPort->addItem(hStretch());
    layoutSpecificPort->addWidget(editUdpPort);
    gridLayout5->addWidget(radioUdpPortRandom, 0, 0);
    gridLayout5->addWidget(radioUdpPortDefault, 1, 0);
    gridLayout5->addLayout(layoutSpecificPort, 2, 0);
    vboxLayout6->addWidget(groupSourcePort);

    groupInternet = named(new QGroupBox(tabNetwork), "groupInternet");
    gridLayout6 = groupGrid(groupInternet, "gridLayout6");
    lblNetSpeed = named(new QLabel(groupInternet), "lblNetSpeed");
    cmbNetSpeed = named(new QComboBox(groupInternet), "cmbNetSpeed");
    // With this policy the box asks for a width based on its minimum contents length, not on its
    // longest row. A long speed or location name, or a long translation, thus cannot widen a page
    // whose dialog is limited to 566 pixels.
    cmbNetSpeed->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblDataServer = named(new QLabel(groupInternet), "lblDataServer");
    cmbDataServer = named(new ZbComboBox(groupInternet), "cmbDataServer");
    cmbDataServer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chkDataServerForce = named(new QCheckBox(groupInternet), "chkDataServerForce");
    gridLayout6->addWidget(lblNetSpeed, 0, 0);
    gridLayout6->addWidget(cmbNetSpeed, 0, 1);
    gridLayout6->addWidget(lblDataServer, 1, 0);
    gridLayout6->addWidget(cmbDataServer, 1, 1);
    gridLayout6->addWidget(chkDataServerForce, 2, 1);
    vboxLayout6->addWidget(groupInternet);
    vboxLayout6->addItem(vStretch());

    setupTabWidget->addTab(tabNetwork, QString());
}

// Chains the focus order over the four pages. Qt accepts a pair only when both widgets are in the
// same window, so this has to run after the pages were added to the tab widget. A widget left out
// of the list keeps whatever place its creation gave it.
void SetupClass::setTabOrder(QDialog* dialog)
{
    // Page by page as each is laid out, top to bottom and left to right, and the dialog's
    // buttons last: Tab leaves the last field of the page shown for OK, Apply and Cancel. The
    // other pages' fields are hidden, and Tab passes them by.
    const QWidget* order[] = {
        setupTabWidget, cmbUpdateLevel, cmbLogLevel, cmbWatchdog, editCalleridUrl, editQuickAccess, chkLinkStart,
        chkStartMinimized, radioCloseExit, radioCloseHide, chkExitAsk, chkLinkDesktop, chkLinkPrograms, chkAutoShare,
        chkPrivateChatWithPublicChat, chkAutoAnswer, chkUseGdiCapture, chkScaling, chkEncrypt, btnForgetScreen,
        selectProfile,
        btnProfileDuplicate, btnProfileAdd, btnProfileRemove, btnProfileRevert, cbEnableProfiles, editUserName,
        editPassword, editAuthenticationServer, btnAdvancedAccount, btnValidateAccount, btnClearAccount, editFirstname,
        editLastname, editAlias, editCompany, editTitle, editPhone, editLocation, btnManageOnline, chkInComingCalls,
        btnSpeakerPhone, cmbMic, cmbSpeaker, cmbMicSP, cmbSpeakerSP, cmbRinger, chkRingSpeaker, chkAudioAgc,
        chkAudioDenoize, chkDirectSound, chkAudioBoost, sliderInlatency, sliderOutlatency, btnAudioControlPanel,
        btnSystemInfo, cmbProxyType, btnTestNetwork, editProxyHttpAddress, editProxyHttpPort, editProxyHttpsAddress,
        editProxyHttpsPort, radioUdpPortRandom, radioUdpPortDefault, radioUdpPortSpecific, editUdpPort, cmbNetSpeed,
        cmbDataServer, chkDataServerForce, buttonBox};
    // Starts at 1 because each call links a widget to the one before it: first setupTabWidget to
    // cmbUpdateLevel, then cmbUpdateLevel to cmbLogLevel, up to buttonBox. The calls must go front
    // to back, since each puts the second widget right behind the first. QWidget:: is required, as
    // the plain name would find this class's own method with one parameter.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    Q_UNUSED(dialog);
}

// Must run after the page methods, because the table copies the pointers as they are at that
// moment. The three port fields have no entry; retranslateUi gives them an accessible name
// instead.
void SetupClass::setBuddies()
{
    // A label names the field beside it for a screen reader (and its mnemonic, where it has one,
    // reaches that field); without one each field was read by its group box's title.
    const std::pair<QLabel*, QWidget*> pairs[] = {
        {lblCheckForUpdates, cmbUpdateLevel},
        {lblLogDetails, cmbLogLevel},
        {lblErrorReporting, cmbWatchdog},
        {lblCalleridUrl, editCalleridUrl},
        {lblQuickAccess, editQuickAccess},
        {label, selectProfile},
        {lblUserName, editUserName},
        {lblPassword, editPassword},
        {lblAccountType, txtAccountType},
        {lblAuthenticationServer, editAuthenticationServer},
        {lblFirstname, editFirstname},
        {lblLastName, editLastname},
        {lblAlias, editAlias},
        {lblCompany, editCompany},
        {lblTitle, editTitle},
        {lblPhone, editPhone},
        {lblLocation, editLocation},
        {lblInput, cmbMic},
        {lblOutput, cmbSpeaker},
        {lblInputSP, cmbMicSP},
        {lblOutputSP, cmbSpeakerSP},
        {lblRingOnInComingCall, cmbRinger},
        {lblRingSpeaker, chkRingSpeaker},
        {lblInlatency, sliderInlatency},
        {lblOutlatency, sliderOutlatency},
        {lblConnectionType, cmbProxyType},
        {lblProxyHttpAddress, editProxyHttpAddress},
        {lblProxyHttpsAddress, editProxyHttpsAddress},
        {lblNetSpeed, cmbNetSpeed},
        {lblDataServer, cmbDataServer},
    };
    // setBuddy only records the link. It changes no ownership and no layout, and clicking the
    // label does not act on the field.
    for (const auto& [lbl, field] : pairs)
        lbl->setBuddy(field);
}

// Sets the texts, and may run again on the finished dialog. Typed text and check marks survive,
// but the boxes passed to fill go back to their first row, so a caller repeating this has to
// select their rows again. The pages must have been added before, because their titles are set
// through their place in the tab widget.
void SetupClass::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(tr("Preferences"));

    // General
    lblCheckForUpdates->setText(tr("Check for Updates"));
    // The row number is what remains of a choice once the texts are translated, so the order is
    // part of the meaning: 0 no check, 1 stable releases, 2 development releases. The other lists
    // filled here follow the same rule.
    fill(cmbUpdateLevel, {QT_TR_NOOP("Do Not Automatically Check for New Releases"),
                          QT_TR_NOOP("Automatically Check for New Stable Releases"),
                          QT_TR_NOOP("Automatically Check for New Development Releases")});
    lblLogDetails->setText(tr("Log Details"));
    fill(cmbLogLevel, {QT_TR_NOOP("Minimum"), QT_TR_NOOP("More"), QT_TR_NOOP("Most"), QT_TR_NOOP("All")});
    lblErrorReporting->setText(tr("Error Reporting"));
    // Row 0 is off and row 1 is on, so the row number can be read as a yes or no.
    fill(cmbWatchdog, {QT_TR_NOOP("Disable Crash Dump Collection and Watchdog"),
                       QT_TR_NOOP("Enable Crash Dump Collection and Watchdog")});
    lblCalleridUrl->setText(tr("CallerID Lookup URL"));
    lblQuickAccess->setText(tr("Quick Access URL (ALT PAUSE)"));
    // The spaces around the title belong to the source text that tr looks up. Changing them here
    // without the translation files would make the title fall back to English.
    groupStartup->setTitle(tr("    Startup Options    "));
    chkLinkStart->setText(tr("Start Application Automatically"));
    chkStartMinimized->setText(tr("Start Minimized"));
    groupShutdown->setTitle(tr("    Shutdown Options    "));
    radioCloseExit->setText(tr("Exit button Closes KN4 and its Tray Icon"));
    radioCloseHide->setText(tr("Exit button Hides KN4"));
    chkExitAsk->setText(tr("Always Ask "));
    groupShortcuts->setTitle(tr("    Add Shortcuts ...    "));
    chkLinkDesktop->setText(tr("My Desktop"));
    chkLinkPrograms->setText(tr("My Programs Menu"));
    groupMisc->setTitle(tr("    Miscellaneous    "));
    chkAutoShare->setText(tr("Auto-Share When Hosting"));
    chkPrivateChatWithPublicChat->setText(tr("Show Private Chat With Public Chat"));
    chkAutoAnswer->setText(tr("Auto-Answer Incoming Calls"));
    chkUseGdiCapture->setText(tr("Use GDI Capture"));
    chkScaling->setText(tr("Viewer Scaling"));
    chkEncrypt->setText(tr("Require Encryption"));
    // indexOf finds the page by its pointer, so the title stays right if the pages change order.
    // For a page not yet added it gives -1, and the text would go nowhere.
    setupTabWidget->setTabText(setupTabWidget->indexOf(tabGeneral), tr("General"));

    // Account Setup
    label->setText(tr("Profile Name"));
    btnProfileDuplicate->setText(tr("Duplicate"));
    btnProfileAdd->setText(tr("New"));
    btnProfileRemove->setText(tr("Remove"));
    btnProfileRevert->setText(tr("Revert Profile"));
    cbEnableProfiles->setText(tr("Manage Multiple Login Profiles (Requires Uninstall to Disable)"));
    groupboxLoginDetails->setTitle(tr("    Login Details    "));
    lblUserName->setText(tr("User Name"));
    editUserName->setToolTip(tr("Your User Name might be your Email Address."));
    lblPassword->setText(tr("Password"));
    lblAccountType->setText(tr("Account Type (read only)"));
    lblAuthenticationServer->setText(tr("Authentication Server"));
    btnAdvancedAccount->setText(tr("Advanced Settings"));
    btnValidateAccount->setText(tr(" Validate Account "));
    btnClearAccount->setText(tr("Clear Account"));
    groupboxAccountInfo->setTitle(tr("    Account Information    "));
    lblFirstname->setText(tr("First Name"));
    lblLastName->setText(tr("Last Name"));
    lblAlias->setText(tr("My Display Name"));
    lblCompany->setText(tr("Company"));
    lblTitle->setText(tr("Title"));
    lblPhone->setText(tr("Phone"));
    lblLocation->setText(tr("Name of This Location or PC"));
    btnManageOnline->setText(tr("Manage Online..."));
    chkInComingCalls->setText(tr("Receive InComing Calls at This Location or PC"));
    setupTabWidget->setTabText(setupTabWidget->indexOf(tabAccount), tr("Account Setup"));

    // Audio Setup
    btnSpeakerPhone->setText(QString());
    // The button shows an icon and its text is empty, so these words are what describes it to the
    // user.
    SetToolTipAndName(btnSpeakerPhone, tr("Speaker Phone"));
    lblInput->setText(tr("Recording / Microphone"));
    lblOutput->setText(tr("Playback / Headphones"));
    lblInputSP->setText(tr("Recording / Microphone"));
    lblOutputSP->setText(tr("Playback / Speakers"));
    lblRingOnInComingCall->setText(tr("Ring On InComing Call"));
    lblRingSpeaker->setText(tr("Ring PC Speaker Too"));
    chkRingSpeaker->setText(tr("(On InComing Cal)"));
    groupAdvancedAudio->setTitle(tr("    Advanced Features    "));
    chkAudioAgc->setText(tr("Automatic Gain Control (AGC)"));
    chkAudioDenoize->setText(tr("Remove Noise (Denoize)"));
    chkDirectSound->setText(tr("Use Direct Sound"));
    chkAudioBoost->setText(tr("Microphone Boost"));
    groupBuffers->setTitle(tr("    Buffer Size Real-Time Sliders    "));
    lblInlatency->setText(tr("Input"));
    lblOutlatency->setText(tr("Output"));
    btnAudioControlPanel->setText(tr("Audio Control Panel"));
    btnSystemInfo->setText(tr("System Info"));
    setupTabWidget->setTabText(setupTabWidget->indexOf(tabAudio), tr("Audio Setup"));

    // Network Setup
    groupProxy->setTitle(tr("    Network Proxy Settings    "));
    lblConnectionType->setText(tr("Connection Type"));
    // on_cmbProxyType_currentIndexChanged compares the row number with ZbProxyList::ModeManual to
    // decide whether the address and port fields are enabled. The rows must therefore stay in the
    // order of those mode numbers; moving one would enable the fields for the wrong entry.
    fill(cmbProxyType, {QT_TR_NOOP("No Proxies"), QT_TR_NOOP("Auto Discover Proxies"), QT_TR_NOOP("Specify Web Proxies")});
    btnTestNetwork->setText(tr("Test"));
    lblProxyHttpAddress->setText(tr("HTTP Proxy"));
    lblHttpColon->setText(tr(":"));
    lblProxyHttpsAddress->setText(tr("HTTPS Proxy"));
    lblHttpsColon->setText(tr(":"));
    // The port fields stand after their address, with no label of their own.
    editProxyHttpPort->setAccessibleName(tr("HTTP Proxy Port"));
    editProxyHttpsPort->setAccessibleName(tr("HTTPS Proxy Port"));
    groupSourcePort->setTitle(tr("    Voice UDP Port Number (Requires Application Restart)    "));
    radioUdpPortRandom->setText(tr("Random (Recommended)"));
    // The number repeats the default port that ISetupPhone::SetSourcePort uses for -1. It is plain
    // text here, so a change of that default has to be made in this string too.
    radioUdpPortDefault->setText(tr("Default (4569)"));
    radioUdpPortSpecific->setText(tr("Specific"));
    // Named for the same reason as the proxy ports: the radio button in front of the field is a
    // control of its own and not a label that could have the field as its buddy.
    editUdpPort->setAccessibleName(tr("Specific Port Number"));
    groupInternet->setTitle(tr("    Internet Information    "));
    lblNetSpeed->setText(tr("Internet Speed"));
    // Automatic takes row 0, so the named speeds begin at row 1. These rows are not the numbers of
    // ISetupPhone::SetPreferredSpeed, which begin at 0 for slow.
    fill(cmbNetSpeed, {QT_TR_NOOP("Automatic"), QT_TR_NOOP("56K Dialup Modem"), QT_TR_NOOP("Low Speed DSL/Cable Modem"),
                       QT_TR_NOOP("High Speed DSL/Cable Modem")});
    lblDataServer->setText(tr("Nearest Location"));
    // Leaves just this one row. Locations added to the box later are dropped when the texts are
    // set again and have to be added once more.
    fill(cmbDataServer, {QT_TR_NOOP("Automatic")});
    chkDataServerForce->setText(tr("Fail call if specified server is unavailable."));
    setupTabWidget->setTabText(setupTabWidget->indexOf(tabNetwork), tr("Network Setup"));
}

} // namespace Ui
