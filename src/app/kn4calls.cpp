// Phone calls seen from the window: incoming calls and answering, the dial pad and the number
// field's completion, transfer, the quick-access page, levels, the speakerphone switch, texts
// the caller sends and the audio tuning wizard's way into the window.

#include "app/dialoginfo.h"
#include "app/dialogtransfer.h"
#include "app/kn4.h"
#include "app/phoneport.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "foundation/zblineedit.h"
#include "foundation/zbslider.h"
#include "foundation/zbstateengine.h"
#include "session/telarixclient.h"
#include "setup/setup.h"
#include "voip/dialogvoiptuner.h"
#include "voip/incomingdialog.h"
#include "voip/knphone.h"
#include "foundation/themeicons.h"

#include <QCompleter>
#include <QPushButton>

#include <cstring>
#include <QUrl>

namespace {

// Links the voice engine to the main window in both directions. A ringing call is turned down as
// busy, answered at once or shown in a dialog, and the dialog, the accept button and auto-answer
// all end in SlotActionAcceptCall, which may go on to join a data session. Outgoing actions such
// as tones, transfers and levels go through m_phone, which may be null and is checked before use.
// Dialogs are created on first need and then kept, so the incoming dialog also serves as the store
// of the current call id. The last caller's number is kept in settings too and later fills the
// quick-access address.
constexpr char kDialPad[] = "123A456B789C*0#D";
// The voice library's tone of the pad's first key; the others follow in pad order.
constexpr int kFirstDtmfTone = 4;

// The audio tuning wizard's view of the main window.
class TunerHost : public IVoipTunerHost
{
public:
    explicit TunerHost(kn4* window) : m_window(window) {}
    void DialNumber(const QString& number) override { m_window->DialNumber(number, true, false, false); }
    void HangUpCall(int call) override { m_window->HangUpCall(call); }
    void SetHiddenForDialog(bool hidden) override { m_window->SetHiddenForDialog(hidden); }
    // The preferences dialog owns the speed test and the network test; the wizard reaches them
    // only through this host.
    void SpeedTest() override
    {
        // Setup::Instance may return null, and the wizard's request is then dropped without any
        // message.
        if (Setup* setup = Setup::Instance())
            setup->SpeedTest();
    }
    void TestNetworkAtStartup() override
    {
        if (Setup* setup = Setup::Instance())
            setup->TestNetworkAtStartup();
    }

private:
    // Borrowed, not owned: the window creates this host and holds it in m_tunerHost.
    kn4* m_window;
};

} // namespace

// ---- Incoming calls

void kn4::SlotVoipInRinging(int call, bool ringing, const QString& remoteName, const QString& remoteCallerId,
                            const QString& localName, const QString& localContext)
{
    // Builds one line that leaves out empty parts. Name Front Desk, caller id 123, local name
    // Sales and context main give, untranslated: InComing Call from 'Front Desk' [caller-id 123]
    // to 'Sales' [main].
    QString description = tr("InComing Call");
    if (!remoteName.isEmpty() || !remoteCallerId.isEmpty()) {
        description += QLatin1Char(' ') + tr("from");
        if (!remoteName.isEmpty())
            description += QStringLiteral(" '") + remoteName + QLatin1Char('\'');
        if (!remoteCallerId.isEmpty())
            description += QStringLiteral(" [") + tr("caller-id") + QLatin1Char(' ') + remoteCallerId + QLatin1Char(']');
    }
    if (!localName.isEmpty() || !localContext.isEmpty()) {
        description += QLatin1Char(' ') + tr("to");
        if (!localName.isEmpty())
            description += QStringLiteral(" '") + localName + QLatin1Char('\'');
        if (!localContext.isEmpty())
            description += QStringLiteral(" [") + localContext + QLatin1Char(']');
    }
    ZbStateEngine* engine = ZbStateEngine::Instance();
    // The busy path returns before RememberIncomingCall, so a rejected call changes neither the
    // last incoming number nor the dialog's call id.
    if (engine && engine->IsConnected(1)) {
        LogMessage(QStringLiteral("&&& ") + tr("Busy") + QLatin1Char(' ') + description, LogMinimum);
        if (m_phone)
            m_phone->SendBusy(call);
        return;
    }
    RememberIncomingCall(remoteCallerId, description);
    ui.btnAccept->setEnabled(ringing);
    InComingDialog* dialog = GetIncomingCallDialog();
    if (SettingsGetBool(QStringLiteral("pref_autoAnswer"), false, false)) {
        // Auto-answer skips ShowIncomingCall, so the id is stored by hand; otherwise
        // on_btnAccept_pressed would read the id of an earlier call. With ringing false nothing is
        // accepted and no dialog appears.
        dialog->SetCallId(call);
        if (ringing)
            SlotActionAcceptCall(call);
        return;
    }
    dialog->ShowIncomingCall(call, ringing, remoteName, remoteCallerId, localName, localContext);
}

void kn4::RememberIncomingCall(const QString& number, const QString& description)
{
    m_callIsIncoming = true;
    // A call without a number still counts as incoming, but the previous number and description
    // stay as they were, in memory and in settings.
    if (number.isEmpty())
        return;
    m_lastIncomingNumber = number;
    m_lastIncomingDesc = description;
    SettingsSetText(QStringLiteral("pref_tlLastInComingNumber"), number);
    SettingsSetText(QStringLiteral("pref_tlLastInComingDesc"), description);
}

QString kn4::LastIncomingNumber()
{
    // The setting is read only while the member is empty, so a number from an earlier run is
    // available until a new call replaces it.
    if (m_lastIncomingNumber.isEmpty())
        m_lastIncomingNumber = SettingsGetText(QStringLiteral("pref_tlLastInComingNumber"), QString(), false);
    return m_lastIncomingNumber;
}

InComingDialog* kn4::GetIncomingCallDialog()
{
    if (!m_incomingDialog) {
        m_incomingDialog = new InComingDialog(this, Qt::Dialog | Qt::WindowStaysOnTopHint);
        // Connected only when the dialog is created. Connecting on each request would run
        // SlotActionAcceptCall several times for one click.
        connect(m_incomingDialog, &InComingDialog::SignalAcceptCall, this, &kn4::SlotActionAcceptCall);
    }
    return m_incomingDialog;
}

void kn4::SlotActionAcceptCall(int call)
{
    const QString callerId = SettingsGetScrambledText(QStringLiteral("pref_voipCallerid"), QString());
    showNormal();
    activateWindow();
    if (callerId.isEmpty() || !m_phone) {
        // Without a caller id there is no session to announce: the call is answered alone.
        if (m_phone)
            m_phone->Accept(call, QString());
        return;
    }
    // Without a session the address is empty, yet the call is still answered. EmitCallNow runs
    // only if Accept reports success, so a failed answer starts nothing.
    const QString url = m_session ? m_session->BuildJoinUrl(!Options::GuestLink(), false, false, callerId) : QString();
    if (m_phone->Accept(call, url))
        EmitCallNow(callerId, false);
}

void kn4::on_btnAccept_pressed()
{
    // The button carries no call id of its own; it uses the one last stored in the dialog, which
    // is created here if no call has needed it yet.
    SlotActionAcceptCall(GetIncomingCallDialog()->GetCallId());
}

// ---- Dial pad and number field

HRESULT kn4::PressDialPadKey(char key)
{
    // The zero check matters because strchr also finds the terminating null, which would pass as a
    // 17th key. SlotPressDialPadKey can deliver a zero, since toLatin1 gives 0 for a character
    // outside Latin-1.
    const char* found = key ? std::strchr(kDialPad, key) : nullptr;
    if (!found)
        return E_FAIL;
    if (m_phone && m_phone->IsCallConnected(-1)) {
        // The tone is the key's position in kDialPad plus 4: '1' at 0 gives 4, '5' at 5 gives 9,
        // '#' at 14 gives 18. Reordering the pad string would therefore send wrong tones.
        m_phone->SendTone(-1, kFirstDtmfTone + int(found - kDialPad));
        return S_OK;
    }
    // Without a connected call the key goes into the number field. S_FALSE tells the caller that
    // no tone was sent, whether the key was typed or the field was read-only.
    if (ui.editNumber->isReadOnly())
        return S_FALSE;
    TypeIntoLineEdit(ui.editNumber, key, true);
    return S_FALSE;
}

void kn4::SlotPressDialPadKey(QChar key)
{
    (void)PressDialPadKey(key.toLatin1());
}

void kn4::on_btn1_pressed() { PressDialPadKey('1'); }
void kn4::on_btn2_pressed() { PressDialPadKey('2'); }
void kn4::on_btn3_pressed() { PressDialPadKey('3'); }
void kn4::on_btn4_pressed() { PressDialPadKey('4'); }
void kn4::on_btn5_pressed() { PressDialPadKey('5'); }
void kn4::on_btn6_pressed() { PressDialPadKey('6'); }
void kn4::on_btn7_pressed() { PressDialPadKey('7'); }
void kn4::on_btn8_pressed() { PressDialPadKey('8'); }
void kn4::on_btn9_pressed() { PressDialPadKey('9'); }
void kn4::on_btn0_pressed() { PressDialPadKey('0'); }
void kn4::on_btnStar_pressed() { PressDialPadKey('*'); }
void kn4::on_btnPound_pressed() { PressDialPadKey('#'); }

void kn4::SlotFilterAutoCompletion()
{
    QCompleter* completer = ui.editNumber->completer();
    if (!completer)
        return;
    // Set on each use because SlotDownArrow switches the same completer to the unfiltered list.
    // This mode offers only entries that match the typed text.
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->complete(ui.editNumber->rect());
}

void kn4::SlotDownArrow()
{
    QCompleter* completer = ui.editNumber->completer();
    if (!completer)
        return;
    // Shows the whole list whatever has been typed; the mode stays on the completer until
    // SlotFilterAutoCompletion sets it back.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->complete(ui.editNumber->rect());
}

void kn4::SlotVoipDialRefused(const QString& reason)
{
    // Runs on each refusal, even when a box with an earlier reason is still open.
    ReleaseDialControls();
    // The voice server's reason: one box at a time, however often it refuses.
    OpenNetworkBox(QStringLiteral("dial-refused"), QMessageBox::Critical, reason, this);
}

// ---- Transfer and the quick-access page

void kn4::TransferCall()
{
    ShowPhoneDock(false);
    if (!m_transferDialog)
        m_transferDialog = new DialogTransfer(this);
    if (!m_transferDialog->Prompt())
        return;
    QString number, display;
    const QString text = m_transferDialog->TransferNumber();
    // The typed text is not passed on as it is: only the number parsed by the session is used, so
    // without a session, or with text that yields no number, no transfer takes place.
    if (!m_session || FAILED(m_session->ParseAccessCode(text, number, display, true)) || number.isEmpty())
        return;
    if (m_phone)
        m_phone->Transfer(0, number);
}

void kn4::OpenQuickAccessPage()
{
    const QString callerId = LastIncomingNumber();
    const QString pattern = SettingsGetText(QStringLiteral("pref_quickAccessUrl"), QString(), false);
    if (callerId.isEmpty() || !pattern.contains(QLatin1String("%1")))
        return;
    // The caller id comes from the network: only its digits go into the address, and only a web
    // page may be opened.
    QString digits;
    // isDigit also accepts digits of other scripts, hence the limit to ASCII. "+1 (555) 010"
    // becomes "1555010", and a caller id without digits opens nothing.
    for (const QChar c : callerId)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    if (digits.isEmpty())
        return;
    QString address = pattern;
    address.replace(QLatin1String("%1"), digits);
    // Strict mode makes a malformed address invalid, where the default tolerant mode would try to
    // repair it. The checks run on the finished address, after the digits were inserted.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogMessage(QStringLiteral("Gui: quick-access address refused: %1").arg(address), LogMinimum);
        return;
    }
    OpenWithSystem(url.toString(QUrl::FullyEncoded));
}

// ---- Texts from the caller

void kn4::SlotVoipRecvText(int call, const QString& text)
{
    // Only the connected call's caller may lead the window into a data session, and only to the
    // service's own web address.
    if (!m_phone || !m_phone->IsCallConnected(call))
        return;
    // Scheme and host are compared without regard to case. A text without a scheme, such as a bare
    // host name, is ignored like ordinary chatter.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QUrl service = Setup::GetWebServerUrl();
    if (!url.isValid() || url.scheme().isEmpty() || url.scheme().compare(service.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(service.host(), Qt::CaseInsensitive) != 0) {
        LogMessage(QStringLiteral("VoIP: ignored text from the caller"), LogMinimum);
        return;
    }
    CheckForSessionInformation(text.trimmed());
}

void kn4::SlotVoipRecvUrl(int call, const QString& url)
{
    // Goes through the text path so that an address meets the same call and host checks.
    SlotVoipRecvText(call, url);
}

// ---- Levels and the speakerphone

void kn4::ReadVoiceGains()
{
    if (!m_phone)
        return;
    // Both members are set before the sliders move, so a slider change that comes back through the
    // set slots equals the stored gain and is not sent to the phone again.
    m_micGain = m_phone->GetMicGain();
    m_speakerGain = m_phone->GetSpeakerGain();
    if (ui.sliderMic)
        ui.sliderMic->setValue(m_micGain);
    if (ui.sliderSpeaker)
        ui.sliderSpeaker->setValue(m_speakerGain);
}

void kn4::SlotVoipSetMicGain(int gain)
{
    // Stops the echo between slider and phone. Moving from 40 to 55 stores 55 and then tells the
    // phone; if the phone reports 55 back, SlotVoipMicGainChanged finds it equal and returns. The
    // gain must be stored before the phone is called, as the report may arrive during that call.
    if (gain == m_micGain)
        return;
    m_micGain = gain;
    if (m_phone)
        m_phone->SetMicGain(gain);
}

void kn4::SlotVoipSetSpeakerGain(int gain)
{
    if (gain == m_speakerGain)
        return;
    m_speakerGain = gain;
    if (m_phone)
        m_phone->SetSpeakerGain(gain);
}

void kn4::SlotVoipMicGainChanged(int gain)
{
    // The opposite direction: a level changed on the phone's side moves the slider but is not sent
    // back to the phone.
    if (gain == m_micGain)
        return;
    m_micGain = gain;
    if (ui.sliderMic)
        ui.sliderMic->setValue(gain);
}

void kn4::SlotVoipSpeakerGainChanged(int gain)
{
    if (gain == m_speakerGain)
        return;
    m_speakerGain = gain;
    if (ui.sliderSpeaker)
        ui.sliderSpeaker->setValue(gain);
}

bool kn4::IsSpeakerPhoneChecked() const
{
    return ui.actionSpeakerPhone->isChecked();
}

void kn4::SlotActionSpeakerPhone()
{
    ui.actionSpeakerPhone->setIcon(ThemeIcon(IsSpeakerPhoneChecked() ? QStringLiteral(":/Images/Resources/telephone.png")
                                                                     : QStringLiteral(":/Images/Resources/headset.png")));
    if (Setup* setup = Setup::Instance())
        setup->ApplyAudioDevices();
}

void kn4::SlotActionSpeakerPhoneOff()
{
    if (!IsSpeakerPhoneChecked())
        return;
    // setChecked emits toggled but not triggered, so the icon and the devices are updated here as
    // well. The early return above avoids applying the devices again when the speakerphone is
    // already off.
    ui.actionSpeakerPhone->setChecked(false);
    ui.actionSpeakerPhone->setIcon(ThemeIcon(QStringLiteral(":/Images/Resources/headset.png")));
    if (Setup* setup = Setup::Instance())
        setup->ApplyAudioDevices();
}

// ---- VoIP engine and the tuning wizard

void kn4::SlotReInitializeVoIP()
{
    // Only this step needs a phone; the SIP action is reset and the registration dropped even
    // without one.
    if (m_phone)
        m_phone->ReInitialize();
    ui.actionEnableSip->setText(tr("&SIP (Experimental)"));
    ui.actionEnableSip->setEnabled(false);
    DisableSipAction();
    SetRegister(false, false);
}

void kn4::SlotActionAudioWizard()
{
    knphone* phone = knphone::Instance();
    if (!phone)
        return;
    // The host must exist before the tuner, which receives a plain pointer to it, and must not be
    // released while the tuner can still use it.
    if (!m_tunerHost)
        m_tunerHost = std::make_unique<TunerHost>(this);
    if (!m_tuner)
        m_tuner = new DialogVoipTuner(this, phone, m_tunerHost.get());
    // The tuner is reused between openings, so it is refreshed before it is shown again.
    m_tuner->Refresh();
    m_tuner->show();
    m_tuner->activateWindow();
}

void kn4::SetHiddenForDialog(bool hide)
{
    // Repeated requests do nothing, so showing the window without an earlier hide neither restores
    // it nor takes the focus.
    if (hide == m_hiddenForDialog)
        return;
    m_hiddenForDialog = hide;
    m_hiddenForWizard = hide;
    if (hide) {
        HideWindowToTray(false, false);
        return;
    }
    ClearMinimizedState(true);
    showNormal();
    activateWindow();
    ui.dockSessions->SetSuppressed(false);
}

// ---- Call information

DialogInfo* kn4::CallInfoDialog()
{
    // The dialog gets a function instead of a fixed value: m_session is looked up at each call, so
    // a session that starts or ends later is taken into account, and without one the answer is
    // false.
    if (!m_infoDialog)
        m_infoDialog = new DialogInfo(this, [this] { return m_session && m_session->prefVoice(); });
    return m_infoDialog;
}
