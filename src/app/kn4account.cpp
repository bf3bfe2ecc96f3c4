// The account, its planned sessions and recordings, presence, voice queues and languages.

#include "api/orv.h"
#include "foundation/utils.h"
#include "app/dialoginfo.h"
#include "app/dialogtransfer.h"
#include "app/kn4.h"
#include "app/knapp.h"
#include "app/phoneport.h"
#include "app/zbsystemtray.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/logwindow.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/zbbuttons.h"
#include "net/presence.h"
#include "net/zbconnection.h"
#include "session/participantroster.h"
#include "session/telarixclient.h"
#include "sessions/guestjoin.h"
#include "sessions/hostwizard.h"
#include "sessions/recorddialog.h"
#include "setup/setup.h"
#include "tools/aboutdialog.h"
#include "tools/filemanager.h"
#include "tools/invitewizard.h"
#include "tools/supportdialog.h"
#include "tools/updater.h"
#include "tools/updaterdialog.h"
#include "voip/dialogvoiptuner.h"
#include "voip/incomingdialog.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "foundation/themeicons.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

namespace {

// The presence service sits beside the web service's command endpoint.
QString PresenceBase()
{
    // Adds the closing slash only when it is missing: an address ending in "/app" becomes "/app/",
    // and one that already ends in "/" is returned as it is.
    QString base = Setup::GetWebServerAddress();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

// Gives an empty string while there is no Orv instance, so callers can pass the result on without
// a check of their own.
QString LoginGuid()
{
    const Orv* orv = Orv::Instance();
    return orv ? orv->GetLoginGuid() : QString();
}

// The fixed dial string of the own mailbox.
constexpr char kVoicemailNumber[] = "2915";

} // namespace

// Makes the one presence object of this window. A second call returns at once, so neither the
// object nor its connections are doubled, and the connection info with its empty name and password
// cannot overwrite that of an account set later.
void kn4::CreatePresence()
{
    if (m_presence)
        return;
    // Until an account is validated the service hears only that the program runs and stops.
    Presence::SetConnectionInfo(PresenceBase(), QString(), QString(), LoginGuid(), ZbConnection::GetUserAgent());
    // Made only after the connection info above is in place, so the object never starts without a
    // base, a login id and a user agent.
    m_presence = new Presence(nullptr, this);
    m_presence->ConnectWindow(this);
}

void kn4::SlotNewLoginLocation(const QString&)
{
    // Another login of the same account changes nothing on this one.
}

void kn4::SlotQueueInfo(const QString& xml)
{
    if (Orv* orv = Orv::Instance())
        orv->UpdateVoiceQueues(xml);
}

// Brings the whole window in line with the account just reported. It can run many times, with a
// validated account or not, so each state is set both ways: what a validated account switches on,
// a later report without validation switches off again.
void kn4::SlotOrvAccountInfo(const CAccountInfo& account)
{
    // Static, so the session help is scheduled once per run of the program, however many account
    // reports follow.
    static bool s_sessionHelpScheduled = false;
    m_account = account;
    // The shared whiteboard's pointer carries the account's alias and id.
    if (m_whiteboard)
        m_whiteboard->setUserInfo(account.alias, account.id);
    if (account.validated) {
        if (!s_sessionHelpScheduled) {
            s_sessionHelpScheduled = true;
            // Passing this as the context object means the timer does nothing if the window is
            // destroyed before the delay is over.
            QTimer::singleShot(kDeferMs, this, &kn4::SlotShowHelp_SessionButton);
        }
        // The credentials are set before the login signal goes out, so a login made in answer to
        // it finds those of this account.
        Presence::SetConnectionInfo(PresenceBase(), account.username, account.password, LoginGuid(),
                                    ZbConnection::GetUserAgent());
        Q_EMIT SignalPresenceLogin(SettingsGetText(QStringLiteral("pref_locationDescription"), QString(), false));
    } else {
        Q_EMIT SignalPresenceClearLogin();
    }
    SlotNewSkin();
    // The idle status text is built anew each time. The caller id wins, giving for example "My
    // Number: 555"; without one, an account that is not validated gets the keyring notice, and a
    // validated one leaves the text empty.
    m_defaultCallInfoText.clear();
    if (m_phone && !m_phone->IsOutgoingOnly() && account.voipEnabled) {
        SetRegister(true, true);
        if (!account.voipCallerid.isEmpty())
            m_defaultCallInfoText = tr("My Number: %1").arg(account.voipCallerid);
    }
    if (m_defaultCallInfoText.isEmpty() && !account.validated)
        m_defaultCallInfoText = m_keyringNotice;
    // While a call is connected its text stays in the status line. The new default is only kept in
    // m_defaultCallInfoText.
    if (!m_callConnected)
        SetCallInfoText(m_defaultCallInfoText);
    UpdateVoipActions();
    DisableSipAction();
    // What the account may use; nothing for an account that is not validated.
    const bool validated = account.validated;
    if (m_recordingsButtonAction) {
        m_recordingsButtonAction->setVisible(validated);
        m_recordingsButtonAction->setEnabled(validated);
    }
    if (m_session)
        m_session->SetAllowRecord(validated);
    // Voicemail needs all three conditions, while the files action below needs validation and just
    // one of fm and st. A validated account with st but without VoIP therefore sees files and no
    // voicemail or queue menu.
    const bool voicemail = validated && account.voipEnabled && account.st;
    if (m_voicemailButtonAction) {
        m_voicemailButtonAction->setVisible(voicemail);
        m_voicemailButtonAction->setEnabled(voicemail);
    }
    ui.menuQueues->menuAction()->setVisible(voicemail);
    ui.menuQueues->menuAction()->setEnabled(voicemail);
    const bool files = validated && (account.fm || account.st);
    ui.actionFiles->setVisible(files);
    ui.actionFiles->setEnabled(files);
    ui.actionEnableVoip->setVisible(false);
    // The tick shows the stored setting, but the action is disabled on the next line, so the user
    // can read it here and not change it.
    ui.actionEnableSip->setChecked(Setup::IsSipEnabled());
    ui.actionEnableSip->setEnabled(false);
    Q_EMIT SignalAccountValidation(account.validated, account.host);
    UpdateGUI(false);
    // Raised after the controls and the registration are up to date and before the waiting dial is
    // released, which depends on the account being known.
    m_accountInfoReceived = true;
    // A dial that waits goes out now, with voice and data: one that arrived before the account
    // was known, or a "host" still waiting for its session.
    DialDeferred();
    // The log window's header shows the account.
    RefreshLogWindowSoon();
}

// Asks whether to take over the login. The question does not block: the slot returns at once, and
// the answer arrives later in AnswerPresenceLogin.
void kn4::SlotOrvPresenceEventLogin(const QString& kn4Text, const QString& location)
{
    // The three values go in with a single arg() call, so a location that itself contains
    // something like "%1" is shown as it is and not taken for a place marker.
    const QString text = QStringLiteral("%1\n'%2'\n%3")
                             .arg(tr("You are already logged in at:"), location, tr("Log in from this location instead?"));
    const QString kind = QStringLiteral("presence-login");
    if (QMessageBox* open = NetworkBox(kind)) {
        // One question at a time: a later report only brings the open one up to date.
        open->setText(text);
        return;
    }
    // The answer can come after the window is gone. The guarded pointer is then null and the
    // callback does nothing, where a plain this would dangle.
    QPointer<kn4> self(this);
    // Only Yes counts as consent; any other answer is passed on as a refusal.
    OpenNetworkBox(kind, QMessageBox::Question, text, nullptr, QMessageBox::Yes | QMessageBox::No,
                   [self, kn4Text, location](int answer) {
                       if (self)
                           self->AnswerPresenceLogin(answer == QMessageBox::Yes, kn4Text, location);
                   });
}

// Yes logs in to presence from here and registers the phone. No clears the presence login and
// drops the registration, so the two always change together.
void kn4::AnswerPresenceLogin(bool yes, const QString& kn4Text, const QString& location)
{
    if (yes) {
        LogMessage(QStringLiteral("VoIP: Logging Me Out From %1 %2").arg(location, kn4Text), LogMinimum);
        QString where = SettingsGetText(QStringLiteral("pref_locationDescription"), QString(), false);
        const QString address = Orv::Instance() ? Orv::Instance()->GetNatIp() : QString();
        // Builds the location text from what is known: address A with the description "Office"
        // gives "A: Office", and if one of them is empty the other stands alone.
        // SlotOrvAccountInfo sends the description without the address.
        if (where.isEmpty())
            where = address;
        else if (!address.isEmpty())
            where = QStringLiteral("%1: %2").arg(address, where);
        Q_EMIT SignalPresenceLogin(where);
        SetRegister(true, true);
        return;
    }
    Q_EMIT SignalPresenceClearLogin();
    SetRegister(false, false);
}

void kn4::SlotOrvLock(bool bSuccess, const QString&)
{
    // A failed request leaves the shown lock state as it was; SlotOrvUnLock does the same.
    if (bSuccess)
        ShowLockState(true);
}

void kn4::SlotOrvUnLock(bool bSuccess, const QString&)
{
    if (bSuccess)
        ShowLockState(false);
}

void kn4::SlotOrvVoiceParticipants(bool, const CVoiceParticipantList& list)
{
    // The list is only added to the dock. Participants who are missing from it are not removed
    // here.
    for (const CVoiceParticipant& participant : list)
        ui.dockParticipants->AddVoiceParticipant(false, participant);
}

// Rebuilds the queue menu from the full list and compares each queue with its last stored state to
// decide whether to show a tray message.
void kn4::SlotOrvVoiceQueues(const CAccountInfo& account, const CVoipQueueList& queues)
{
    if (m_quitting)
        return;
    m_account = account;
    QAction* menuAction = ui.menuQueues->menuAction();
    // Without VoIP, or with neither queues nor st, the menu is hidden and the stored queues stay
    // untouched. With st and no queues it stays visible and shows a single placeholder entry.
    if (!account.voipEnabled || (queues.isEmpty() && !account.st)) {
        menuAction->setVisible(false);
        return;
    }
    menuAction->setVisible(true);
    ui.menuQueues->clear();
    if (queues.isEmpty()) {
        ui.menuQueues->addAction(ThemeIcon(QStringLiteral(":/Images/Resources/user1_telephone_not.png")),
                                 tr("No queue membership"));
        if (m_voicemailButton)
            m_voicemailButton->SetMenuEnabled(false);
        return;
    }
    if (m_voicemailButton)
        m_voicemailButton->SetMenuEnabled(true);
    bool waiting = false;
    bool member = false;
    for (const CVoipQueue& queue : queues) {
        // The size is read before the entry is added, and the menu was cleared above, so the
        // entries are numbered from 0 upwards.
        QAction* entry = ui.menuQueues->addAction(NumberedMenuText(int(ui.menuQueues->actions().size()), queue.d));
        entry->setData(queue.i);
        entry->setCheckable(true);
        entry->setChecked(queue.l);
        // value() returns a default object for an unknown queue without inserting it, so an empty
        // n below means that the queue is seen for the first time.
        const CVoipQueue stored = m_voiceQueues.value(queue.n);
        // A count matters only if it is above zero and differs from the stored one: vc going from
        // 2 to 3 is a change, 3 to 0 is not. For a new queue any count above zero will do.
        const bool changed = !stored.n.isEmpty()
                                 ? (queue.vc > 0 && queue.vc != stored.vc) || (queue.hc > 0 && queue.hc != stored.hc)
                                 : queue.vc > 0 || queue.hc > 0;
        // Stored only after the comparison; done earlier, each queue would be compared with itself
        // and no known queue would ever count as changed.
        m_voiceQueues[queue.n] = queue;
        const bool inCall = m_phone && m_phone->IsCallConnected(-1);
        // A change alone is not enough. If vc rises while hc is 0 there is no message, and a queue
        // with l set is reported only during a connected call.
        if (changed && (inCall || !queue.l) && queue.hc > 0 && m_tray)
            m_tray->ShowInfoMessage(tr("%1 Update").arg(queue.d), tr("Currently on hold: %1").arg(queue.hc));
        waiting = waiting || queue.vc > 0;
        member = member || queue.l;
    }
    // The alert and the registration are settled once, after the loop, from flags gathered over
    // all queues, so the last queue in the list cannot undo what an earlier one asked for.
    if (m_voicemailButton)
        m_voicemailButton->SetMenuAlert(waiting);
    if (member)
        SetRegister(true, false);
}


void kn4::SlotSetupChanged()
{
    if (ui.actionScale)
        ui.actionScale->setChecked(Pref::GetBool(QStringLiteral("pref_scale"), false));
}

void kn4::SlotActionVoicemail(bool)
{
    DialNumber(QString::fromLatin1(kVoicemailNumber), true, false, false);
}

// The count is filled in first and the name last, so a queue name containing "%n" cannot be
// mistaken for the count's marker.
QString kn4::VoicemailMenuText(const QString& name, int count) const
{
    // One text with the count's forms: each language says "new" and the noun in the count's form.
    return CountText(tr("%1 (%n new voicemail(s))", "a voice queue's name and its new messages", count), count)
        .arg(AsMenuText(name));
}

// Builds a fresh menu for each call from the own mailbox and the stored queues. Every entry
// carries the number to dial as its data, so one DialNumber call serves them all.
void kn4::SlotVoiceMailMenu(QToolButton* button, QPoint pos)
{
    auto* menu = new QMenu(tr("Voice Mail Menu"), this);
    if (button) {
        button->setFocusProxy(menu);
        button->setDown(false);
    }
    QAction* own =
        menu->addAction(CountText(tr("My Voice Mail (%n new voicemail(s))", nullptr, m_voicemailCount), m_voicemailCount));
    own->setData(QString::fromLatin1(kVoicemailNumber));
    for (const CVoipQueue& queue : std::as_const(m_voiceQueues))
        menu->addAction(VoicemailMenuText(queue.d, queue.vc))->setData(queue.vm);
    // m_voicemailMenuChoice, if set, picks the entry in place of the menu's own loop. Otherwise
    // exec() blocks until the user chooses, and returns null when the menu is dismissed, in which
    // case nothing is dialled.
    QAction* chosen = m_voicemailMenuChoice ? m_voicemailMenuChoice(menu) : menu->exec(pos);
    if (button)
        button->setFocusProxy(nullptr);
    if (chosen)
        DialNumber(chosen->data().toString(), true, false, false);
    // The chosen action belongs to the menu, so the menu may be deleted only after the number has
    // been read from it.
    delete menu;
}

void kn4::SlotActionQueue(QAction* action)
{
    if (!action)
        return;
    const QVariant data = action->data();
    if (data.typeId() == QMetaType::Int && data.toInt() == 0)
        return;
    Orv* orv = Orv::Instance();
    const QString id = data.toString();
    // Triggering a checkable action flips it first, so a ticked entry here means the user has just
    // asked to join. Leaving a queue does not touch the registration, since only joining calls
    // SetRegister.
    if (action->isChecked()) {
        if (orv)
            orv->JoinQueue(id, this);
        SetRegister(true, false);
    } else if (orv) {
        orv->LeaveQueue(id, this);
    }
}

// Refills the profile menu. Each entry's data tells SlotAccountProfileTrigger what to do: 0 and up
// is a profile's index, -1 is revert and -2 opens the account prompt. With revert set, the list
// and the active index are ignored.
void kn4::SlotAccountProfiles(const QList<QString>& accounts, int activeIndex, bool revert)
{
    QMenu* menu = ui.menuProfileManage;
    menu->setEnabled(true);
    menu->clear();
    const auto add = [this, menu](const QString& text, int data) {
        QAction* entry = menu->addAction(text);
        entry->setData(data);
        connect(entry, &QAction::triggered, this, &kn4::SlotAccountProfileTrigger);
        return entry;
    };
    if (revert) {
        menu->addSeparator();
        add(tr("&Revert"), -1);
    } else {
        for (int i = 0; i < accounts.size(); ++i) {
            QAction* entry = add(NumberedMenuText(i, accounts[i]), i);
            // An activeIndex outside the list, such as -1, simply leaves every profile without a
            // tick.
            if (i == activeIndex) {
                entry->setCheckable(true);
                entry->setChecked(true);
            }
        }
    }
    menu->addSeparator();
    add(tr("&Manage Account Profiles"), -2);
}

void kn4::SlotAccountProfileTrigger()
{
    // sender() is null when the slot is called directly and not through a signal, so this works
    // only for the menu's entries.
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry)
        return;
    const int index = entry->data().toInt();
    if (index == -2) {
        Q_EMIT SignalPromptForAccountInfo();
        return;
    }
    // Revert's -1 is passed on just like a profile index; only -2 is handled in this method.
    if (Setup* setup = Setup::Instance())
        setup->SelectAccountProfile(index);
}

void kn4::SlotActionValidateAccount()
{
    if (Setup* setup = Setup::Instance())
        setup->SlotValidateAccount();
}

void kn4::SwitchLanguage(const QString& language)
{
    // The translation is loaded first because the texts set in ApplyLanguageChange are looked up
    // at that moment. Without an application object the texts are only refreshed in the current
    // language.
    if (m_application)
        m_application->LoadTranslation(language);
    ApplyLanguageChange();
}

void kn4::ApplyLanguageChange()
{
    // Puts back the form's own texts, which is why it comes first: the texts that depend on the
    // current state are applied after it and would otherwise be overwritten.
    ui.retranslateUi(this);
    LoadTranslatedTexts();
    RetranslateToolButtons();
    ApplyStateTexts();
    BuildLanguageMenu();
    SlotUpdateActionsWidget(true);
    // Every dialog made so far follows the new language, hidden ones included.
    if (m_dialogSupport)
        m_dialogSupport->RetranslateUi();
    if (m_dialogAbout)
        m_dialogAbout->RetranslateUi();
    if (m_dialogBeGuest)
        m_dialogBeGuest->RetranslateUi();
    if (m_infoDialog)
        m_infoDialog->RetranslateUi();
    if (m_transferDialog)
        m_transferDialog->RetranslateUi();
    if (m_filesDialog)
        m_filesDialog->RetranslateUi();
    if (m_recorder)
        m_recorder->RetranslateUi();
    if (m_tuner)
        m_tuner->Retranslate();
    if (m_incomingDialog)
        m_incomingDialog->Retranslate();
    if (m_hostWizard)
        m_hostWizard->RetranslateUi();
    if (m_wizardInvite)
        m_wizardInvite->RetranslateUi();
    // The updater may exist without having opened its dialog, so both are checked.
    if (ZbUpdater* updaterEngine = ZbUpdater::Instance(); updaterEngine && updaterEngine->Dialog())
        updaterEngine->Dialog()->RetranslateUi();
    if (Setup* setup = Setup::Instance())
        setup->Retranslate();
    if (m_logWindow)
        m_logWindow->RetranslateUi();
    // The status line's text of the connected call, unless another has taken its place since.
    if (m_callConnected && !m_connectedInfoShown.isEmpty() && m_callInfoText == m_connectedInfoShown)
        ShowConnectedInfo(m_connectedInfoIsCaller, m_connectedInfoArgument);
}

// The language slots differ only in the code they hand to SwitchLanguage.
void kn4::SlotActionLangEnglish()
{
    SwitchLanguage(QStringLiteral("en"));
}

void kn4::SlotActionLangPortuguese()
{
    SwitchLanguage(QStringLiteral("pt"));
}

void kn4::SlotActionLangPolish()
{
    SwitchLanguage(QStringLiteral("pl"));
}

void kn4::SlotActionLangNew()
{
    SwitchLanguage(QStringLiteral("new"));
}

// Emits the same signal as the "Manage Account Profiles" entry, so both lead to the same prompt.
void kn4::SlotActionAccountSetup()
{
    Q_EMIT SignalPromptForAccountInfo();
}
