// Action refresh: the number field, the dial buttons, the menu actions, the docks and the column
// of action buttons follow the connection state, the roles, the account and the edition. The
// two refresh routines keep no state of their own beyond the widgets they set, so calling them
// again is always safe.

#include "app/kn4.h"

#include "api/orv.h"
#include "app/knapp.h"
#include "app/phoneport.h"
#include "app/themeicons.h"
#include "app/zbstate.h"
#include "foundation/log.h"
#include "foundation/skin.h"
#include "foundation/zbactionswidget.h"
#include "foundation/zbbuttons.h"
#include "foundation/zblineedit.h"
#include "foundation/zbtextbrowser.h"
#include "foundation/zbstateengine.h"
#include "session/handraisedock.h"
#include "session/participant.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"

#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kActionButtonHeight = 34;
constexpr int kColumnWidth = 180;
constexpr int kRowHeight = 24;
constexpr int kSmallColumnExtra = 12;
const QString kImages = QStringLiteral(":/Images/Resources/");

} // namespace

// Turns a position in the skin's list of edition switches into a yes or no. Without a skin, or
// with an index outside 0 to 9, the answer is false, so a feature is off whenever its edition
// cannot be read.
bool kn4::EditionFlag(int index) const
{
    const Skin* skin = Skin::Instance();
    if (!skin)
        return false;
    const SkinEntry& e = skin->Current();
    // The order here is the meaning of the index: EditionFlag(8) reads bInvite and EditionFlag(9)
    // bWhiteboard. Callers pass bare numbers, so a new flag belongs at the end; one inserted
    // earlier would silently shift what they test.
    const bool flags[] = {e.bHost,       e.bGuest, e.bAutoShareLinks, e.bTextChat, e.bFlag4,
                          e.bAddSession, e.bFlag6, e.bFlag7,          e.bInvite,   e.bWhiteboard};
    // The range tests come first, so flags[index] is not read for a negative index or for 10 and
    // above.
    return index >= 0 && index < int(std::size(flags)) && flags[index];
}

// Fills the string table from which the action buttons take their labels. Buttons that already
// exist are not touched here: most get their text only in CreateActionButtons, so a change of
// language reaches them through a refresh with recreate set.
void kn4::LoadTranslatedTexts()
{
    const QString alias = ZbState::UserAlias();
    // A user alias replaces the whole title; the version appears only when the alias is empty.
    window()->setWindowTitle(alias.isEmpty() ? tr("KN %1").arg(GetVersion()) : alias);
    m_text.hangUpQuestion = tr("Do you want to hang up the current call to dial another call?");
    m_text.addSession = tr("Add &New Session");
    m_text.hostSession = tr("H&ost a Session");
    m_text.joinSession = tr("&Join a Session");
    m_text.accountSettings = tr("Account Settings");
    m_text.networkSettings = tr("Network Settings");
    m_text.audioWizard = tr("Audio Tuning &Wizard");
    m_text.invite = tr("&Invite Others");
    m_text.lock = tr("&Lock Session");
    m_text.unlock = tr("Un&lock Session");
    m_text.updating = tr("Updating...");
    m_text.raiseHand = tr("Raise &Hand");
    m_text.lowerHand = tr("Lower &Hand");
    m_text.muteMic = tr("Mute My &Mic");
    m_text.unmuteMic = tr("Unmute My &Mic");
    m_text.muteAll = tr("Mute E&veryone");
    m_text.unmuteAll = tr("&Unmute Everyone");
    m_text.disconnect = tr("&Disconnect");
    m_text.disconnectMyself = tr("&Disconnect Myself");
    m_text.disconnectAll = tr("Disconnect &Everyone");
    m_text.exitApplication = tr("E&xit Application");
    m_text.viewPresentation = tr("View P&resentation");
    m_text.hidePresentation = tr("Hide P&resentation");
    m_text.startPresenting = tr("&Start Presenting");
    m_text.stopPresenting = tr("&Stop Presenting");
    m_text.presentationSettings = tr("Presentation Settin&gs");
    m_text.pausePresentation = tr("Pause &Presentation");
    m_text.resumePresentation = tr("Resume &Presentation");
}

// The broad refresh: it reads the connection and the account once, sets the dial field, the docks
// and the menu actions from them, then passes recreate on to SlotUpdateActionsWidget, which picks
// the column's buttons.
void kn4::UpdateGUI(bool recreate)
{
    // Taken before handList is worked out below, which depends on it. SlotUpdateActionsWidget
    // reads the role again because it is also called without this routine.
    m_iAmModerator = m_session && m_session->isModerator();
    ui.toolBar->setVisible(true);

    ZbStateEngine* engine = ZbStateEngine::Instance();
    // The engine counts its channels by number: 0 is voice and 1 is data. Without an engine both
    // count as disconnected.
    const bool voice = engine && engine->IsConnected(0);
    const bool data = engine && engine->IsConnected(1);
    const bool either = voice || data;
    // Connecting means that nothing is up yet. With voice up and data still being set up, either
    // is already true and connecting stays false.
    const bool connecting = !either && engine && engine->IsBusy();
    // Without a session a default object stands in, so its fields can be read below without a null
    // test.
    const CActiveSession session = m_session ? m_session->activeSession() : CActiveSession();

    const bool participantList = either && m_mayListParticipants;
    // The list of raised hands needs both channels and a moderator. It is dropped while unmuteSelf
    // is set, much as the raise-hand button in SlotUpdateActionsWidget is offered only to those
    // who cannot unmute themselves.
    const bool handList = data && m_iAmModerator && m_sessionOpensAll && voice && !m_pointToPoint
        && !session.unmuteSelf && !session.rec;
    const bool voicemail = m_account.validated && m_account.voipEnabled && m_account.st;
    const bool busy = either || connecting;

    UpdateSpeakerPhoneAction();
    if (m_annotateButton)
        m_annotateButton->SetMenuEnabled(m_account.validated && (EditionFlag(9) || m_account.st));
    if (m_voicemailButtonAction) {
        m_voicemailButtonAction->setVisible(voicemail);
        // Visibility follows the account alone, while use also needs an idle line: during a call
        // the button stays in place but greyed.
        m_voicemailButtonAction->setEnabled(voicemail && !either);
    }
    if (m_voicemailButton) {
        m_voicemailButton->setVisible(voicemail);
        m_voicemailButton->setEnabled(voicemail && !either);
    }
    // busy covers a connection attempt as well as a call, so the number cannot change under a
    // running attempt, and Disconnect is already live to end it. Exactly one of Dial and
    // Disconnect is enabled at a time.
    ui.editNumber->setReadOnly(busy);
    ui.btnDial->setEnabled(!busy);
    ui.btnDisconnect->setEnabled(busy);
    ui.actionStartPresentation->setVisible(data);
    ui.actionStartPresentation->setEnabled(data);
    ui.dockParticipants->setVisible(participantList);
    ui.actionPList->setVisible(participantList);
    ui.actionPList->setEnabled(participantList);
    ui.dockHandRaise->setVisible(handList);
    ui.actionHandList->setVisible(handList);
    ui.actionHandList->setEnabled(handList);

    SlotShowHandRaiseList(handList);
    SlotUpdateActionsWidget(recreate);
    SlotDestroyLocalBitmapDialog();
    SlotRecordState();
}

// Builds one hidden button and appends it to m_actionButtons, the list that ShowActionButtons
// walks and DestroyActionButtons deletes from. A null clickedSlot or menuSlot leaves that signal
// unconnected, and a non-null menuSlot also tells the button that it has a menu.
ZbPushButton* kn4::CreateActionButton(const QString& text, const char* clickedSlot, const QString& shortcut,
                                      const QString& iconPath, const char* menuSlot)
{
    const int width = ui.dockSessions ? ui.dockSessions->minimumWidth() : kColumnWidth;
    auto* button = new ZbPushButton(m_actionsWidget, width, kActionButtonHeight, ThemeIcon(iconPath), menuSlot != nullptr,
                                    false, text);
    // An empty string means that no shortcut is set here, as for the account and network settings.
    if (!shortcut.isEmpty())
        button->setShortcut(QKeySequence(shortcut));
    // The slots arrive as SLOT() strings, so Qt checks the names and signatures only at run time:
    // a misspelt slot compiles and leaves a dead button with a warning in the output.
    if (clickedSlot)
        connect(button, SIGNAL(clicked()), this, clickedSlot);
    if (menuSlot)
        connect(button, SIGNAL(SignalMenuSelected(QPushButton*,QPoint)), this, menuSlot);
    // Nothing shows until ShowActionButtons finds the button in the wanted list.
    button->hide();
    m_actionButtons.push_back(button);
    return button;
}

// Makes the column show exactly the wanted buttons. When the set is the one already shown it only
// repaints, which spares the log line and the new layout on the frequent refreshes where nothing
// changed.
void kn4::ShowActionButtons(const std::vector<ZbPushButton*>& wanted)
{
    // This compares order as well as content. m_shownActionButtons is filled in creation order, so
    // callers must list their buttons in that order too; otherwise the lists never match and every
    // refresh lays the column out again.
    if (wanted == m_shownActionButtons) {
        update();
        return;
    }
    QStringList texts;
    for (ZbPushButton* button : m_actionButtons) {
        if (std::find(wanted.begin(), wanted.end(), button) != wanted.end())
            texts << button->text().remove(QLatin1Char('&'));
    }
    LogMessage(QStringLiteral("Gui: Action Buttons: %1").arg(texts.join(QStringLiteral(", "))), LogMinimum);
    m_shownActionButtons.clear();
    // The height is 24 a button, with 12 more for a column of one or two (or none): two buttons
    // give 48 + 12 = 60, three give 72.
    const int count = int(wanted.size());
    if (m_actionsWidget)
        m_actionsWidget->SetSize(QSize(kColumnWidth, kRowHeight * count + (count <= 2 ? kSmallColumnExtra : 0)));
    // Walks all the buttons in creation order, not the wanted list, so that those no longer wanted
    // are hidden in the same pass and the shown list is rebuilt in a fixed order.
    for (ZbPushButton* button : m_actionButtons) {
        if (std::find(wanted.begin(), wanted.end(), button) != wanted.end()) {
            button->show();
            m_shownActionButtons.push_back(button);
            // Adding a widget that a Qt layout already holds moves it to the end, so after the
            // pass the shown buttons stand in creation order whatever was shown before.
            if (m_actionsWidget)
                m_actionsWidget->Layout()->addWidget(button);
        } else {
            button->hide();
        }
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Title bar and borders count against the screen but not against minimumHeight(). With
        // 1080 pixels available and a frame of 30, the limit is 1050.
        const int overhead = frameGeometry().height() - geometry().height();
        const int limit = screen->availableGeometry().height() - overhead;
        // The minimum is only ever lowered here; a window that already fits keeps its own.
        if (minimumHeight() > limit)
            setMinimumHeight(limit);
    }
    update();
}

// Creates the full set once, whatever the current state needs. The order of the calls is the order
// in the column, and the selection in SlotUpdateActionsWidget has to follow it. The labels are
// read from m_text, so LoadTranslatedTexts must have run before.
void kn4::CreateActionButtons()
{
    m_btnAudioWizard = CreateActionButton(m_text.audioWizard, SLOT(SlotActionAudioWizard()), QStringLiteral("Alt+W"),
                                          kImages + QStringLiteral("headset.png"), nullptr);
    // Alt+G, not Alt+T: the button is live while presenting, when Alt+T must still open the Tools
    // menu; one keystroke does one thing.
    m_btnPresentationSettings = CreateActionButton(m_text.presentationSettings, SLOT(SlotActionChooseApps()),
                                                   QStringLiteral("Alt+G"), kImages + QStringLiteral("scroll_add.png"),
                                                   nullptr);
    m_btnStartPresenting = CreateActionButton(m_text.startPresenting, SLOT(SlotActionStartPresentation()),
                                              QStringLiteral("Alt+S"), kImages + QStringLiteral("scroll_add.png"), nullptr);
    m_btnPausePresentation = CreateActionButton(m_text.pausePresentation, SLOT(SlotActionPausePresentation()),
                                                QStringLiteral("Alt+P"), kImages + QStringLiteral("scroll_pause.png"),
                                                nullptr);
    // Pause and Resume share a slot and Alt+P. A refresh wants only one of them at a time, so the
    // keystroke stays unambiguous.
    m_btnResumePresentation = CreateActionButton(m_text.resumePresentation, SLOT(SlotActionPausePresentation()),
                                                 QStringLiteral("Alt+P"), kImages + QStringLiteral("scroll_run.png"),
                                                 nullptr);
    m_btnViewPresentation = CreateActionButton(m_text.viewPresentation, SLOT(SlotActionViewPresentation()),
                                               QStringLiteral("Alt+R"), kImages + QStringLiteral("console_network.png"),
                                               nullptr);
    m_btnHostSession = CreateActionButton(m_text.hostSession, SLOT(SlotActionHostSession()), QStringLiteral("Alt+O"),
                                          kImages + QStringLiteral("magician.png"), nullptr);
    m_btnInvite = CreateActionButton(m_text.invite, SLOT(SlotActionInvite()), QStringLiteral("Alt+I"),
                                     kImages + QStringLiteral("businessman_add.png"), nullptr);
    m_btnJoinSession = CreateActionButton(m_text.joinSession, SLOT(SlotActionJoinSession()), QStringLiteral("Alt+J"),
                                          kImages + QStringLiteral("users1.png"), nullptr);
    m_btnAddSession = CreateActionButton(m_text.addSession, SLOT(SlotActionAddSession()), QStringLiteral("Alt+N"),
                                         kImages + QStringLiteral("window_new.png"), nullptr);
    m_btnLock = CreateActionButton(m_text.lock, SLOT(SlotActionLock()), QStringLiteral("Alt+L"),
                                   kImages + QStringLiteral("lock_open.png"), nullptr);
    m_btnHandRaise = CreateActionButton(m_text.raiseHand, SLOT(SlotActionHandRaise()), QStringLiteral("Alt+H"),
                                        kImages + QStringLiteral("hand_offer.png"), nullptr);
    // This button and Disconnect Everyone are the two with a menu. The menu of this one is
    // switched off and on by each refresh according to the role.
    m_btnMute = CreateActionButton(m_text.muteMic, SLOT(SlotActionMute()), QStringLiteral("Alt+M"),
                                   kImages + QStringLiteral("microphone2_off.png"), SLOT(SlotMuteMenu(QPushButton*,QPoint)));
    m_btnDisconnect = CreateActionButton(m_text.disconnect, SLOT(SlotActionDisconnect()), QStringLiteral("Alt+D"),
                                         kImages + QStringLiteral("error.png"), nullptr);
    m_btnDisconnectAll = CreateActionButton(m_text.disconnectAll, SLOT(SlotActionDisconnectAll()),
                                            QStringLiteral("Alt+E"), kImages + QStringLiteral("stop.png"),
                                            SLOT(SlotDisconnectMenu(QPushButton*,QPoint)));
    m_btnAccountSettings = CreateActionButton(m_text.accountSettings, SLOT(SlotActionAccountSetup()), QString(),
                                              kImages + QStringLiteral("gears.png"), nullptr);
    m_btnNetworkSettings = CreateActionButton(m_text.networkSettings, SLOT(SlotActionConfigureProxy()), QString(),
                                              kImages + QStringLiteral("client_network.png"), nullptr);
}

// Deletes the buttons through m_actionButtons; the named pointers are second references to the
// same objects and are only cleared. The deletion is immediate, so this must not run from inside a
// signal of one of these buttons.
void kn4::DestroyActionButtons()
{
    // Cleared so that the next ShowActionButtons cannot take the new set for the one already
    // shown: the new buttons are hidden and must go through the full pass.
    m_shownActionButtons.clear();
    for (ZbPushButton* button : m_actionButtons)
        delete button;
    m_actionButtons.clear();
    // A newly added button member belongs in this list as well, or it keeps pointing at a deleted
    // object until the buttons are created again.
    for (ZbPushButton** b : {&m_btnAudioWizard, &m_btnPresentationSettings, &m_btnStartPresenting,
                             &m_btnPausePresentation, &m_btnResumePresentation, &m_btnViewPresentation,
                             &m_btnHostSession, &m_btnInvite, &m_btnJoinSession, &m_btnAddSession, &m_btnLock,
                             &m_btnHandRaise, &m_btnMute, &m_btnDisconnect, &m_btnDisconnectAll,
                             &m_btnAccountSettings, &m_btnNetworkSettings})
        *b = nullptr;
}

// Chooses the column's buttons. It reads the state of session, phone and engine, makes sure that
// the buttons exist, sets the labels and icons that vary, collects the wanted buttons and hands
// them to ShowActionButtons.
void kn4::SlotUpdateActionsWidget(bool bRecreate)
{
    const CActiveSession session = m_session ? m_session->activeSession() : CActiveSession();
    m_iAmModerator = m_session && m_session->isModerator();
    const bool hasPresenter = m_session && m_session->hasPresenter();
    const bool isPresenter = m_session && m_session->iAmPresenter();
    const bool isPresenting = m_session && m_session->iAmPresenting();
    // With no phone the microphone counts as muted, so the button offers to unmute.
    const bool muted = m_phone ? m_phone->IsMicMuted() : true;
    ZbStateEngine* engine = ZbStateEngine::Instance();
    const bool voice = engine && engine->IsConnected(0);
    const bool data = engine && engine->IsConnected(1);
    const bool pointToPoint = m_session && m_session->pointToPoint();
    // True for someone who could start presenting but is not doing so. It brings up the mute or
    // raise-hand button even without a voice connection.
    const bool mayPresent = m_session && m_session->CanPresent() && m_session->connected() && !isPresenting;
    // Both start as false because without a session nothing fills them in.
    bool presentationVisible = false;
    bool presentationMinimized = false;
    if (m_session)
        m_session->GetPresentationVisible(presentationVisible, presentationMinimized);

    // The first refresh creates the buttons, so from here on the m_btn pointers can be used
    // without a test. SlotTuneGUI follows each creation because new buttons do not yet have the
    // column's font.
    if (m_actionButtons.empty()) {
        CreateActionButtons();
        SlotTuneGUI();
    } else if (bRecreate) {
        DestroyActionButtons();
        CreateActionButtons();
        SlotTuneGUI();
    }

    // Icon and label both show what a click will do, not the present state: a live microphone gets
    // the "off" picture and the text for muting.
    m_btnMute->setIcon(ThemeIcon(kImages + (muted ? QStringLiteral("microphone2.png") : QStringLiteral("microphone2_off.png"))));
    m_btnMute->setText(muted ? m_text.unmuteMic : m_text.muteMic);
    // The buttons live on between refreshes, so the menu is switched off first and only the
    // moderator branch below turns it on again. Without this a former moderator would keep it.
    m_btnMute->SetMenuEnabled(false);
    m_btnMute->update();
    // Presenter is the role and presenting the activity: a presenter who has paused still sees the
    // action, but greyed.
    ui.actionShowSending->setVisible(isPresenter);
    ui.actionShowSending->setEnabled(isPresenting);
    if (m_recordingsButton)
        m_recordingsButton->SetMenuEnabled(m_account.host);

    std::vector<ZbPushButton*> wanted;
    const bool connected = voice || data;
    if (!connected) {
        wanted.push_back(m_btnAudioWizard);
        Orv* orv = Orv::Instance();
        if (orv && orv->HasAccount()) {
            CPlannedSessionVector sessions;
            // A failed fetch counts as no planned sessions, which leaves out Host and Invite; both
            // need at least one besides their edition flag.
            const int count = SUCCEEDED(GetPlannedSessions(sessions)) ? int(sessions.size()) : 0;
            if (EditionFlag(0) && count >= 1)
                wanted.push_back(m_btnHostSession);
            if (EditionFlag(8) && count >= 1)
                wanted.push_back(m_btnInvite);
            if (EditionFlag(1))
                wanted.push_back(m_btnJoinSession);
            if (EditionFlag(5) && m_account.host)
                wanted.push_back(m_btnAddSession);
        } else {
            // Without an account the choice shrinks to joining and the settings. Network settings
            // are offered unconditionally, after the audio wizard that every disconnected state
            // shows.
            if (EditionFlag(1))
                wanted.push_back(m_btnJoinSession);
            if (m_account.host)
                wanted.push_back(m_btnAccountSettings);
            wanted.push_back(m_btnNetworkSettings);
        }
    } else {
        if (data) {
            if (isPresenter) {
                // Presentation Settings appears in all three data cases but is enabled only for
                // the presenter. Each branch sets the state itself, since the same button carries
                // over from the previous refresh.
                m_btnPresentationSettings->setEnabled(true);
                wanted.push_back(m_btnPresentationSettings);
                wanted.push_back(isPresenting ? m_btnPausePresentation : m_btnResumePresentation);
                // Which monitor a desktop's portal shares (empty elsewhere).
                m_btnPausePresentation->setToolTip(m_sharedMonitorText);
            } else if (hasPresenter) {
                m_btnPresentationSettings->setEnabled(false);
                wanted.push_back(m_btnPresentationSettings);
                // A minimized presentation counts as hidden, so the button then offers to view it.
                m_btnViewPresentation->setText(presentationVisible && !presentationMinimized ? m_text.hidePresentation
                                                                                              : m_text.viewPresentation);
                wanted.push_back(m_btnViewPresentation);
            } else {
                m_btnPresentationSettings->setEnabled(false);
                wanted.push_back(m_btnPresentationSettings);
                wanted.push_back(m_btnStartPresenting);
            }
        }
        if (m_iAmModerator) {
            if (m_sessionOpensAll) {
                // Inviting is left out while session.rec is set, even when the edition allows it.
                if (EditionFlag(8) && !session.rec)
                    wanted.push_back(m_btnInvite);
                wanted.push_back(m_btnLock);
                if (voice || mayPresent) {
                    m_btnMute->SetMenuEnabled(true);
                    wanted.push_back(m_btnMute);
                }
            } else if (voice || mayPresent) {
                wanted.push_back(m_btnMute);
            }
        } else if (voice || mayPresent) {
            // The mute button goes to those who may use it in either direction or who are still
            // live. With data up and no right to unmute oneself, a live user sees Mute; once
            // muted, the same user sees Raise Hand instead.
            if (!data || CanUnmuteSelf() || !muted) {
                wanted.push_back(m_btnMute);
            } else {
                // The list may not hold the user's own entry yet; that counts as a hand not
                // raised.
                CParticipant* own = ui.dockParticipants->OwnParticipant();
                const bool raised = own && own->handRaised;
                m_btnHandRaise->setText(raised ? m_text.lowerHand : m_text.raiseHand);
                const QIcon hand = ThemeIcon(kImages + (raised ? QStringLiteral("hand_offer.png") : QStringLiteral("hand_stop.png")));
                m_btnHandRaise->setIcon(hand);
                ui.actionHandRaise->setIcon(hand);
                wanted.push_back(m_btnHandRaise);
            }
        }
        // Exactly one disconnect button closes the list. Disconnect Everyone needs a moderator,
        // m_sessionOpensAll and a session that is not point to point.
        wanted.push_back(m_sessionOpensAll && m_iAmModerator && !pointToPoint ? m_btnDisconnectAll : m_btnDisconnect);
    }
    // A refresh while the user types a number (after F1) leaves the dock: hiding it would send
    // the rest of the number to whatever widget takes the focus next.
    if (!connected && ui.dockPhone->isVisible() && !ui.dockPhone->isFloating() && !TypingANumber()) {
        ui.dockPhone->SetSuppressed(true);
        ui.dockPhone->update();
    }
    ShowActionButtons(wanted);
    UpdateGuestPermissions();
    SendMyStatus(QString());
}

// Refreshes without rebuilding: existing buttons are kept, and only a first call creates them.
void kn4::SlotUpdateActionsWidget()
{
    SlotUpdateActionsWidget(false);
}

void kn4::UpdateSpeakerPhoneAction()
{
    // Speakerphone devices are chosen in the preferences; none are known without them.
    ui.actionSpeakerPhone->setVisible(m_speakerPhoneDevices && m_speakerPhoneDevices());
}

// The tests run from the strongest state down: a driver that is installed is reported as loaded
// and not offered again, one that is merely available can be loaded, and anything else, including
// no session, reads as unavailable.
void kn4::UpdatePresenterModuleAction()
{
    if (m_session && m_session->IsDriverInstalled()) {
        ui.actionLoadPresenterModule->setText(tr("Presenter &Module Loaded"));
        ui.actionLoadPresenterModule->setEnabled(false);
    } else if (m_session && m_session->IsDriverAvailable()) {
        ui.actionLoadPresenterModule->setText(tr("Load Presenter &Module"));
        ui.actionLoadPresenterModule->setEnabled(true);
    } else {
        ui.actionLoadPresenterModule->setText(tr("Presenter &Module Unavailable"));
        ui.actionLoadPresenterModule->setEnabled(false);
    }
}

// Sets again the texts that depend on state, from values the window remembers, so they can be
// renewed without any change of state.
void kn4::ApplyStateTexts()
{
    ShowMicMute(m_micMuteShown);
    UpdatePresenterModuleAction();
    // UpdateVoipActions shows the action to host accounts only, always as "Disable".
    if (m_account.host)
        ui.actionEnableVoip->setText(tr("Disable &VoIP"));
    SlotRunningAsAdmin(m_runningAsAdmin);
}

HRESULT kn4::UpdateVoipActions()
{
    ui.actionEnableSip->setEnabled(false);
    if (!m_account.host) {
        ui.actionAudioWizard->setVisible(false);
        ui.actionEnableVoip->setVisible(false);
        DisableVoip(0);
        return E_FAIL;
    }
    ui.actionAudioWizard->setVisible(true);
    ui.actionEnableVoip->setVisible(true);
    ui.actionEnableVoip->setText(tr("Disable &VoIP"));
    ui.actionEnableVoip->setIcon(ThemeIcon(kImages + QStringLiteral("user_headset.png")));
    const bool dataCall = m_session && m_session->hasData() && m_session->connected();
    // The switch is locked during a phone call and during a connected data session; a session that
    // has data but is not connected does not lock it.
    ui.actionEnableVoip->setEnabled(!IsCallConnectedOnPhone() && !dataCall);
    return E_FAIL;
}

// Only modes 1 and 2 turn the registration off; any other value returns before SetRegister.
HRESULT kn4::DisableVoip(int mode)
{
    if (mode != 1 && mode != 2)
        return S_FALSE;
    // The phone-integration hook of this platform does nothing and answers S_FALSE, which ends
    // the routine after registration is turned off.
    const HRESULT hook = S_FALSE;
    SetRegister(false, false);
    return hook;
}

void kn4::SlotActionEnableVoip()
{
    DisableVoip(2);
}

// The argument is not needed, because UpdateGUI asks the engine for the connection state itself.
void kn4::SlotVoipOutRinging(int)
{
    UpdateGUI(false);
}

// Both flags are ignored: the refresh gets the current values from GetPresentationVisible, which
// decides between the View and Hide labels.
void kn4::SlotTLPresentationVisible(bool, bool)
{
    UpdateGUI(false);
}

// Applies a new edition or new account information. EditionFlag reads the skin afresh at each
// call, so the closing UpdateGUI picks the buttons by the new flags while keeping the existing
// button objects.
void kn4::SlotNewSkin()
{
    const bool voicemail = m_account.validated && m_account.voipEnabled && m_account.st;
    UpdateSpeakerPhoneAction();
    ui.actionPhone->setVisible(true);
    if (m_voicemailButtonAction) {
        m_voicemailButtonAction->setVisible(voicemail);
        // This looks at the account only; the UpdateGUI call below narrows it to an idle line, so
        // it has to come after.
        m_voicemailButtonAction->setEnabled(voicemail);
    }
    // The account's information can arrive while the user types a number (the start-up
    // check of the service ends a moment after F1): the dock stays until they are done.
    if (!m_account.host && !ui.dockPhone->isFloating() && !TypingANumber())
        ui.dockPhone->SetSuppressed(true);
    ui.actionHandRaise->setVisible(true);
    UpdateGUI(false);
}

// Only records the change in the log; the presenter module action is set by
// UpdatePresenterModuleAction.
void kn4::SlotUsingDriver(bool bUsingDriver)
{
    LogMessage(bUsingDriver ? QStringLiteral("Capture Driver: Using Driver") : QStringLiteral("Capture Driver: NOT Using Driver"),
               LogMinimum);
}

// Passes the setting straight to the session. Without one it fails and nothing is kept here for
// later, so the caller has to set it again once a session exists. The two setters below work the
// same way.
HRESULT kn4::SetUseQep(bool on)
{
    return m_session ? m_session->SetUseQep(on) : E_FAIL;
}

HRESULT kn4::SetUseJp2k(bool on)
{
    return m_session ? m_session->SetUseJp2k(on) : E_FAIL;
}

HRESULT kn4::SetUseDriver(bool on)
{
    return m_session ? m_session->SetUseDriver(on) : E_FAIL;
}

// Sets the fonts of the column and hides some menu actions. Without a status bar it returns before
// doing either. The action buttons get their font here, so it has to run after
// CreateActionButtons, as both calls in SlotUpdateActionsWidget do.
void kn4::SlotTuneGUI()
{
    if (!ui.statusBar)
        return;
    // The column keeps the width of the platform it was drawn for, where a point was a pixel; at
    // an X screen's 96 dpi the same points are a third larger and the clock, the account's number
    // and the button labels no longer fit, so the sizes are taken as pixels.
    const auto sized = [this](int points) {
        // Starts from a copy of the window's font, so family and weight stay, and fixes the size
        // in pixels: 10 stays 10, where 10 points at 96 dpi would be about 13 pixels.
        QFont f = font();
        f.setPixelSize(points);
        return f;
    };
    const QFont large = sized(11);
    const QFont medium = sized(10);
    const QFont small = sized(9);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.statusBar, ui.editNumber, ui.dockSessions, ui.listSessions,
                                                      ui.listParticipants, ui.listHandRaise, ui.chkAutoAccept,
                                                      ui.cmbChatTo, ui.browserChat, ui.editChatInput})
        if (w)
            w->setFont(large);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.btnDial, ui.btnDisconnect})
        if (w)
            w->setFont(medium);
    // Covers hidden buttons too, so a button shown by a later refresh already has the right font.
    for (ZbPushButton* button : m_actionButtons)
        button->setFont(medium);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.btnMute, ui.btnAccept})
        if (w)
            w->setFont(small);
    // Docking and the system report are kept off the menus.
    for (QAction* a : {ui.actionSystemInfo, ui.actionDockLeft, ui.actionDockRight, ui.actionDockFloat,
                       ui.actionDockFloatOnTop})
        a->setVisible(false);
}
