// Dialing and joining: every way of starting a call ends in DialNumber. A dial string from a
// link or from another start may dial an access code at once; one that would change settings
// ("config..." or an option command "c="/"c:") is carried out only after the user agrees.

#include "app/kn4.h"

#include "app/phoneport.h"
#include "app/zbstate.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "session/telarixclient.h"
#include "voip/dialogvoiptuner.h"

#include <QPushButton>
#include <QTimer>

bool kn4::s_dialFromBrowser = false;

namespace {

constexpr int kDialNowDelayMs = 10;
constexpr int kOpenRestoreFirstMs = 100;
constexpr int kOpenRestoreSecondMs = 500;
constexpr int kPingVolume = 20;
const QString kQxel = QStringLiteral("qxel");
const QString kLinkScheme = QStringLiteral("telarix:");
const QString kPingSound = QStringLiteral(":/Sounds/Resources/ping2.raw");

bool IsOptionCommand(const QString& text)
{
    return text.startsWith(QLatin1String("c="), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("c:"), Qt::CaseInsensitive);
}

bool IsConfigCode(const QString& text)
{
    return text.startsWith(QLatin1String("config"), Qt::CaseInsensitive);
}

bool StaysMinimized()
{
    return Options::MinimizeOnStart() || Pref::GetBool(QStringLiteral("pref_startMinimized"), true);
}

} // namespace

void kn4::SetConfigCodeHandler(std::function<void(const QString&)> handler)
{
    m_applyConfigCode = std::move(handler);
}

void kn4::SlotBrowserDial(const QString& text)
{
    if (text.isEmpty())
        return;
    // The text itself stays out of the log: it may carry a session's access code.
    LogMessage(text == kQxel ? QStringLiteral("Main window: another start asked for the window")
                             : QStringLiteral("Main window: a dial string arrived from another start or a link"),
               LogMinimum);
    s_dialFromBrowser = true;
    SlotDial(text);
}

void kn4::SlotCommandLineDial(const QString& text)
{
    if (text.isEmpty())
        return;
    s_dialFromBrowser = false;
    // A link the desktop put on the command line is no more trusted than one handed over.
    m_commandLineFromLink = ZbState::DialStringFromLink();
    SlotDial(text);
    m_commandLineFromLink = false;
}

void kn4::SlotDial(const QString& text)
{
    const QString alias = ZbState::UserAlias();
    setWindowTitle(alias.isEmpty() ? tr("KN %1").arg(GetVersion()) : alias);
    // "qxel" is a start without a number: it only brings the window forward.
    if (text.isEmpty() || text == kQxel) {
        Q_EMIT SignalRestoreWindow();
        return;
    }
    if (!text.startsWith(kLinkScheme, Qt::CaseInsensitive))
        return;
    // The command line's options were confirmed when start-up parsed it; only the settings
    // commands below are asked about again.
    m_pendingDial = ZbState::ParseDialString(text, false, s_dialFromBrowser ? ZbState::DialOrigin::Link
                                                                            : ZbState::DialOrigin::Local);
    m_pendingDialFromLink = s_dialFromBrowser || m_commandLineFromLink;
    if (!m_pendingDial.isEmpty() && !StaysMinimized())
        Q_EMIT SignalRestoreWindow();
    QTimer::singleShot(kDialNowDelayMs, this, &kn4::SlotDialNow);
}

bool kn4::ConfirmLinkCommand(const QString& text)
{
    // Settings change only with the user's word when the text came from outside the program.
    if (!m_dialFromLink)
        return true;
    const bool yes = AskYesNo(tr("A link asks to change the program's settings with \"%1\". Allow this?").arg(text),
                              EnterAnswers::No, this, true);
    if (!yes)
        LogMessage(QStringLiteral("Main window: a link's settings command was refused"), LogMinimum);
    return yes;
}

void kn4::SlotDialNow()
{
    const QString dial = m_pendingDial;
    m_pendingDial.clear();
    m_dialFromLink = m_pendingDialFromLink;
    m_pendingDialFromLink = false;
    struct LinkScope
    {
        bool& flag;
        ~LinkScope() { flag = false; }
    } scope{m_dialFromLink};

    if (IsOptionCommand(dial)) {
        if (ConfirmLinkCommand(dial))
            ZbState::HandleOption(dial.mid(2));
        ui.editNumber->clear();
        return;
    }
    if (dial.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
        QTimer::singleShot(kOpenRestoreFirstMs, this, &kn4::SlotRestoreWindow);
        QTimer::singleShot(kOpenRestoreSecondMs, this, &kn4::SlotRestoreWindow);
        return;
    }
    if (dial.compare(QLatin1String("upgrade"), Qt::CaseInsensitive) == 0)
        return;
    if (!StaysMinimized())
        SlotRestoreWindow();
    const bool fromLink = m_dialFromLink;
    auto dialIt = [this, dial, fromLink] {
        m_dialFromLink = fromLink;
        ui.editNumber->setText(dial);
        SlotDialNumberInGui();
        m_dialFromLink = false;
    };
    switch (HangUpBeforeDial()) {
    case DialWay::Free:
        dialIt();
        break;
    case DialWay::AfterHangUp:
        RunAfterHangUp(dialIt);
        break;
    case DialWay::Declined:
        break;
    }
}

QString kn4::GetNumberFieldText() const
{
    return ui.editNumber ? ui.editNumber->text().trimmed() : QString();
}

void kn4::SlotDialNumberInGui()
{
    const QString text = GetNumberFieldText();
    if (!text.isEmpty())
        DialNumber(text, m_voiceOnGuiDial, true, true);
}

void kn4::on_btnDial_clicked()
{
    SlotDialNumberInGui();
}

void kn4::on_editNumber_returnPressed()
{
    SlotDialNumberInGui();
}

bool kn4::IsWaitingForHangUp() const
{
    return m_hangUpTimer.isActive();
}

kn4::DialWay kn4::HangUpBeforeDial()
{
    ZbStateEngine* engine = ZbStateEngine::Instance();
    const bool connected = engine && (engine->IsConnected(0) || engine->IsConnected(1));
    if (!connected)
        return DialWay::Free;
    // The audio tuning wizard (one of the window's own dialogs) dials its test calls while a
    // call runs: that call is hung up unasked.
    const auto* tuner = findChild<DialogVoipTuner*>(QString(), Qt::FindDirectChildrenOnly);
    const bool tuning = tuner && tuner->isVisible();
    if (!tuning && !AskYesNo(m_text.hangUpQuestion, EnterAnswers::No, this, false))
        return DialWay::Declined;
    SlotActionDisconnect();
    // The hang-up needs time to reach the peers before the next call starts: the dial goes on
    // when the wait is over, and whatever else asks to dial meanwhile follows it in order.
    m_hangUpTimer.start(m_hangUpWaitMs);
    return DialWay::AfterHangUp;
}

void kn4::RunAfterHangUp(std::function<void()> step)
{
    m_afterHangUp.append(std::move(step));
    if (!m_hangUpTimer.isActive())
        SlotHangUpWaitOver();
}

void kn4::SlotHangUpWaitOver()
{
    m_runningAfterHangUp = true;
    while (!m_afterHangUp.isEmpty() && !m_hangUpTimer.isActive()) {
        const std::function<void()> step = m_afterHangUp.takeFirst();
        step();
    }
    m_runningAfterHangUp = false;
}

void kn4::ReleaseDialControls()
{
    ui.btnDial->setEnabled(true);
    ui.editNumber->setReadOnly(false);
}

void kn4::DialNumber(const QString& numberIn, bool voice, bool data, bool remember)
{
    // A dial that arrives while an earlier one waits for its hang-up follows it.
    if (m_hangUpTimer.isActive() || (!m_afterHangUp.isEmpty() && !m_runningAfterHangUp)) {
        const bool fromLink = m_dialFromLink;
        m_afterHangUp.append([=, this] {
            m_dialFromLink = fromLink;
            DialNumber(numberIn, voice, data, remember);
            m_dialFromLink = false;
        });
        return;
    }
    if (m_updateRequired && m_updateRequired()) {
        ShowErrorDialog(tr("A required update must be installed before you can continue."), this, true);
        return;
    }
    SetRegister(true, false);

    if (IsConfigCode(numberIn)) {
        if (ConfirmLinkCommand(numberIn)) {
            if (m_applyConfigCode)
                m_applyConfigCode(numberIn.mid(6));
            else
                LogMessage(QStringLiteral("Main window: no preferences to take a configuration code"), LogMinimum);
        }
        ui.editNumber->clear();
        m_voiceOnGuiDial = true;
        return;
    }
    if (IsOptionCommand(numberIn)) {
        if (ConfirmLinkCommand(numberIn))
            ZbState::HandleOption(numberIn.mid(2));
        ui.editNumber->clear();
        m_voiceOnGuiDial = true;
        return;
    }

    ResetSessionInfo();
    // Voice features are always built in.
    const bool effectiveVoice = voice;
    QString input = numberIn;
    if (!m_pendingDial.isEmpty()) {
        input = m_pendingDial;
        m_pendingDial.clear();
    }
    // A code typed or pasted with a dial string's option letters is a dial string: the letters
    // become the options, and the number is what is dialled and shown.
    if (ZbState::IsNumberWithOptions(input))
        input = ZbState::ParseDialString(input, false, m_dialFromLink ? ZbState::DialOrigin::Link : ZbState::DialOrigin::Local);
    QString number = input;
    QString display;
    if (m_session)
        (void)m_session->ParseAccessCode(input, number, display, false);

    switch (HangUpBeforeDial()) {
    case DialWay::Free:
        ContinueDial(number, display, effectiveVoice, data, remember);
        break;
    case DialWay::AfterHangUp:
        RunAfterHangUp([=, this] { ContinueDial(number, display, effectiveVoice, data, remember); });
        break;
    case DialWay::Declined:
        m_voiceOnGuiDial = true;
        break;
    }
}

void kn4::ContinueDial(QString number, QString display, bool voice, bool data, bool remember)
{
    struct Finally
    {
        bool& voiceOnGuiDial;
        ~Finally() { voiceOnGuiDial = true; }
    } finally{m_voiceOnGuiDial};

    ui.btnDial->setEnabled(false);
    ui.editNumber->setReadOnly(true);
    m_callIsIncoming = false;
    if (remember) {
        ui.editNumber->setText(display);
        RememberLastNumber(number, display);
        AddRecentDialNumber(display);
    }
    if (m_hiddenToTray)
        SlotRestoreWindow();
    SlotTLLockStatus(false);

    const bool voiceOnly = voice && !data;
    if (!m_accountInfoReceived) {
        m_deferredDial = number;
        if (voiceOnly)
            ShowPhoneDock(false);
        return;
    }
    if (number.compare(QLatin1String("host"), Qt::CaseInsensitive) == 0) {
        CPlannedSessionVector sessions;
        const QString code = SUCCEEDED(GetPlannedSessions(sessions)) && !sessions.isEmpty() ? sessions.first().accessCode
                                                                                             : QString();
        if (code.isEmpty()) {
            m_deferredDial = QStringLiteral("host");
            ReleaseDialControls();
            return;
        }
        ui.editNumber->setText(code);
        ReleaseDialControls();
        DialNumber(code, voice, data, remember);
        return;
    }

    if (m_phone)
        m_phone->PlaySound(kPingSound, true, true, kPingVolume);

    if (voiceOnly) {
        if (m_session)
            m_session->SetPinAndVoice(number, true);
        const HRESULT placed = m_phone ? m_phone->PlaceCall(QString(), number, QString(), NetworkSpeed(), false)
                                       : E_FAIL;
        if (FAILED(placed)) {
            // The phone refused (no VoIP server configured, or no phone at all): nothing is
            // under way, so the dial controls come back at once.
            LogMessage(QStringLiteral("Main window: the phone refused the call"), LogMinimum);
            ReleaseDialControls();
            ShowErrorDialog(tr("The phone call could not be placed: no VoIP server is configured."), this, true);
            return;
        }
        ShowPhoneDock(false);
        return;
    }

    if (Options::AutoAccept()) {
        if (s_dialFromBrowser
            && !AskYesNo(tr("Enter Slave Mode?  This will allow guests to take control of of your system at any time."),
                         EnterAnswers::No, this, true)) {
            ReleaseDialControls();
            return;
        }
        LogMessage(QStringLiteral(
                       "Entering Slave Mode.  This will allow guests to take control of of your system at any time."),
                   LogMinimum);
    }
    if (!number.isEmpty())
        EmitCallNow(number, voice && Options::VoiceState() != 0);
}

void kn4::EmitCallNow(const QString& number, bool audio)
{
    Q_EMIT SignalTLCallNow(number, audio);
}

ESpeed kn4::NetworkSpeed()
{
    // pref_networkSpeedIndex 1, 2, 3 choose the classes 0, 1, 2; 0 (measured) takes the best.
    const int index = SettingsGetInt(QStringLiteral("pref_networkSpeedIndex"), 0, false);
    return ESpeed(index >= 1 && index <= 3 ? index - 1 : 2);
}

HRESULT kn4::SetRegister(bool enable, bool force)
{
    return m_phone ? m_phone->SetRegister(enable, force) : E_FAIL;
}

void kn4::RememberLastNumber(const QString& number, const QString& display)
{
    m_lastNumber = number;
    SettingsSetText(QStringLiteral("pref_tlLastnumber"), number);
    SettingsSetText(QStringLiteral("pref_tlLastOutgoingDesc"), display);
}

void kn4::SlotJoinSession(const CPlannedSession& session)
{
    DialNumber(session.accessCode, session.voip, true, true);
}

void kn4::SlotActionJoinSession()
{
    if (!m_account.host) {
        SlotGuestPrompt();
        return;
    }
    // A host joins through the "Join a Session" dialog of the sessions and recordings, which
    // accepts a code and dials it; without that dialog there is nothing to ask with.
    if (m_joinDialog) {
        const QString code = m_joinDialog();
        if (!code.trimmed().isEmpty())
            DialNumber(code.trimmed(), true, true, true);
    }
}

void kn4::SlotUpdatePlannedSessions()
{
    CPlannedSessionVector sessions;
    const bool fewSessions = FAILED(GetPlannedSessions(sessions)) || sessions.size() <= 1;
    UpdateGUI(fewSessions);
    if (m_deferredDial.isEmpty())
        return;
    const QString dial = m_deferredDial;
    m_deferredDial.clear();
    DialNumber(dial, true, true, false);
}

void kn4::DialDeferred()
{
    if (m_deferredDial.isEmpty())
        return;
    const QString dial = m_deferredDial;
    m_deferredDial.clear();
    DialNumber(dial, true, true, false);
}
