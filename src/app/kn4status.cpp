// The status line, the voicemail indicator, network availability, the language menu, the
// version texts and the messages shown for media, driver and audio failures.

#include "app/kn4.h"

#include "api/orv.h"
#include "app/knapp.h"
#include "app/phoneport.h"
#include "app/themeicons.h"
#include "app/zbstate.h"
#include "app/zbsystemtray.h"
#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "foundation/zbbuttons.h"
#include "foundation/zblineedit.h"
#include "session/telarixclient.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>
#include <QTime>

#include <algorithm>
#include <chrono>

namespace {

// A call's duration counts whole seconds of the monotonic clock (the voice library's call
// clock); the line is shown again this long after the next one begins, so that it shows the
// new second and not the one before.
constexpr int kPastTheSecondMs = 20;
// The same for the shown clock's minute.
constexpr int kPastTheMinuteMs = 50;

qint64 MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The released version; the setting "version" may replace it for one run (see GetVersion).
constexpr char kBuiltInVersion[] = "4.3.8.7";
constexpr int kStatusRestoreMs = 3000;
const QString kStatusImages = QStringLiteral(":/Images/Resources/");
// Room QStatusBar keeps on each side of its message.
constexpr int kStatusLineMarginPx = 6;

// The text, or as many of its first words as fit in `width` followed by an ellipsis.
QString ElideAtWord(const QFontMetrics& metrics, const QString& text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    QString cut = text;
    for (;;) {
        const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
        if (space <= 0)
            break;
        cut = cut.left(space);
        // A word's own mark (":" or ",") goes with the words cut after it.
        while (!cut.isEmpty() && (cut.back().isPunct() || cut.back().isSpace()))
            cut.chop(1);
        if (!cut.isEmpty() && metrics.horizontalAdvance(cut + ellipsis) <= width)
            return cut + ellipsis;
    }
    // Not even the first word fits.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

} // namespace

QString kn4::GetVersion()
{
    // Worked out once per process: a stored "version" replaces the released one for this run
    // only, so the key goes as soon as it has been read.
    static const QString version = [] {
        const QString stored = SettingsGetText(QStringLiteral("version"), QString(), false);
        if (stored.isEmpty())
            return QString::fromLatin1(kBuiltInVersion);
        SettingsRemove(QStringLiteral("version"));
        return stored;
    }();
    return version;
}

QString kn4::GetVersionBase()
{
    const QString version = GetVersion();
    const int dash = version.indexOf(QLatin1Char('-'));
    return dash < 0 ? version : version.left(dash);
}

QString kn4::GetVersionText()
{
    return tr("KN%1 on %2").arg(QLatin1String(kBuiltInVersion), OsVersionText());
}

void kn4::SetCallInfoText(const QString& text)
{
    const QString info = text.isEmpty() ? m_defaultCallInfoText : text;
    if (info != m_callInfoText)
        LogMessage(QStringLiteral("Gui: Call Info: %1").arg(info), LogMinimum);
    m_callInfoText = info;
    SlotShowTime();
}

void kn4::SetKeyringNotice(const QString& text)
{
    const QString previous = m_keyringNotice;
    m_keyringNotice = text;
    if (!m_accountInfoReceived && !text.isEmpty()) {
        // The account waits for its password from the keyring, which may never come: a dial
        // (an access code, a link) goes out meanwhile with the account as stored.
        if (Orv* orv = Orv::Instance())
            SlotOrvAccountInfo(orv->GetAccount());
        return;
    }
    if (m_defaultCallInfoText.isEmpty() || m_defaultCallInfoText == previous) {
        m_defaultCallInfoText = text;
        if (!m_callConnected)
            SetCallInfoText(m_defaultCallInfoText);
    }
}

void kn4::SlotShowTime()
{
    if (m_quitting || !ui.statusBar)
        return;
    QString info = m_callInfoText;
    if (m_userIsIdle)
        info += tr(" (idle)");
    int seconds = -1;
    if (!m_phone || FAILED(m_phone->GetCallDuration(-1, &seconds)))
        seconds = -1;
    QString line;
    // During a call the line shows the duration for eight seconds and the clock for two of
    // every ten.
    if (seconds < 0 || seconds % 10 == 8 || seconds % 10 == 9) {
        const QTime now = m_clock ? m_clock() : QTime::currentTime();
        // The clock in the chosen language's form (the default locale follows the language);
        // the English texts keep the form they were written with.
        const QLocale shown;
        const bool english = shown.language() == QLocale::English || shown.language() == QLocale::C;
        const QString clock = english ? now.toString(QStringLiteral("hh:mmAP")) : shown.toString(now, QLocale::ShortFormat);
        line = tr("%1  %2", "current time ; call info").arg(clock, info);
    } else {
        line = tr("%1  %2", "call duration ; call info")
                   .arg(QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss")), info);
    }
    // A line wider than the status bar is cut after a whole word and marked so, never inside
    // one ("The keyring is locked: ty"); the whole line is in the tool tip.
    m_statusLineShown = FitStatusLine(line);
    ui.statusBar->setToolTip(m_statusLineShown == line ? QString() : line);
    ui.statusBar->showMessage(m_statusLineShown);
    ScheduleShowTime(seconds >= 0);
}

QString kn4::FitStatusLine(const QString& line) const
{
    // The message has the status bar's width less its permanent widgets and its margins.
    int width = ui.statusBar->contentsRect().width() - 2 * kStatusLineMarginPx;
    if (m_statusLabel && m_statusLabel->isVisible())
        width -= m_statusLabel->width() + kStatusLineMarginPx;
    if (!ui.statusBar->isVisible() || width <= 0)
        return line;
    return ElideAtWord(ui.statusBar->fontMetrics(), line, width);
}


void kn4::ScheduleShowTime(bool callGoing)
{
    if (!m_clockTimer)
        return;
    // A line no one sees need not be kept current: the window's showing shows it anew.
    if (m_hiddenToTray || !isVisible() || isMinimized()) {
        m_clockTimer->stop();
        return;
    }
    // The line changes each second only while a call's duration can show; otherwise the shown
    // clock changes once a minute, and an idle program, joined to a session or not, wakes no
    // more often than that. A call's start and end show the line at once (SlotVoipConnected,
    // SlotVoipDisconnected), and a clock set meanwhile is shown within the minute.
    if (callGoing) {
        const qint64 intoSecond = (m_callClock ? m_callClock() : MonotonicMs()) % 1000;
        m_clockTimer->start(int(1000 - intoSecond + kPastTheSecondMs));
        return;
    }
    const int intoMinute = (m_clock ? m_clock() : QTime::currentTime()).msecsSinceStartOfDay() % 60000;
    m_clockTimer->start(std::clamp(60000 - intoMinute + kPastTheMinuteMs, 1000, 60000 + kPastTheMinuteMs));
}

void kn4::SlotStatusBarTimer()
{
    SlotShowTime();
}

void kn4::SlotStatusBarMsgChanged(const QString& message)
{
    if (message == m_statusLineShown || message.endsWith(m_callInfoText)) {
        m_statusBarTimer.stop();
        return;
    }
    if (!m_statusBarTimer.isActive())
        m_statusBarTimer.start(kStatusRestoreMs);
}

void kn4::SlotInternetAvailable(bool available)
{
    if (available == m_internetAvailable)
        return;
    m_internetAvailable = available;
    ui.btnDial->setEnabled(true);
    ui.editNumber->setReadOnly(false);
    ui.btnDial->setToolTip(tr("Press to Dial"));
    SetCallInfoText(available ? QString() : tr("Network cable unplugged"));
}

QString kn4::VoicemailTip() const
{
    if (!m_voicemailReported)
        return tr("Voicemail");
    const int newMessages = m_voicemailCount;
    const int oldMessages = m_voicemailOldCount;
    // The noun takes the form of the count it follows.
    if (newMessages > 0 && oldMessages > 0)
        return CountText(tr("Listen to %1 new and %n old voicemail(s)", nullptr, oldMessages), oldMessages)
            .arg(newMessages);
    if (newMessages > 0)
        return CountText(tr("Listen to %n new voicemail(s)", nullptr, newMessages), newMessages);
    if (oldMessages > 0)
        return CountText(tr("Listen to %n old voicemail(s)", nullptr, oldMessages), oldMessages);
    return tr("No voicemails");
}

void kn4::SlotVoipMail(int oldMessages, int newMessages)
{
    if (!(m_account.validated && m_account.voipEnabled && m_account.st))
        return;
    m_voicemailCount = newMessages;
    m_voicemailOldCount = oldMessages;
    m_voicemailReported = true;
    QString status;
    if (newMessages > 0 && oldMessages > 0)
        status = CountText(tr("%1 new and %n old voicemail(s)", nullptr, oldMessages), oldMessages).arg(newMessages);
    else if (newMessages > 0)
        status = CountText(tr("%n new voicemail(s)", nullptr, newMessages), newMessages);
    if (m_voicemailButton) {
        m_voicemailButton->SetButtonIcon(
            ThemeIcon(kStatusImages + (newMessages > 0 ? QStringLiteral("mailbox_full.png") : QStringLiteral("mailbox_empty.png"))));
        SetToolTipAndName(m_voicemailButton, VoicemailTip());
    }
    if (!m_dataConnected && !IsCallConnectedOnPhone())
        SetCallInfoText(status);
}

void kn4::BuildLanguageMenu()
{
    // A language from the system's locale carries its region ("pl_PL"): the menu offers languages.
    const QString code = knApp::CurrentLanguage().section(QLatin1Char('_'), 0, 0);
    QString flag = QStringLiteral("blank.png");
    if (code == QLatin1String("pt"))
        flag = QStringLiteral("flag_portugal.png");
    else if (code == QLatin1String("pl"))
        flag = QStringLiteral("flag_poland.png");
    else if (code == QLatin1String("en"))
        flag = QStringLiteral("flag_usa.png");
    ui.menuSelect_Language->setIcon(QIcon(kStatusImages + flag));
    ui.actionLangPortuguese->setChecked(code == QLatin1String("pt"));
    ui.actionLangPolish->setChecked(code == QLatin1String("pl"));
    ui.actionLangEnglish->setChecked(code == QLatin1String("en"));
    ui.actionLangNew->setChecked(code == QLatin1String("new"));
}

void kn4::ResetSessionInfo()
{
    m_recorderCallGuid = QString();
    m_playerCallGuid = QString();
    m_supportRequester = QString();
    m_doingRemoteControl = false;
}

void kn4::SlotPromptForAccountInfo()
{
    ShowInfoMessage(tr("Please enter your account email and password and click \"Validate Account\" to get started."),
                    this, true);
    Q_EMIT SignalPromptForAccountInfo();
}

void kn4::SlotTelarixPresenterInstallerCompleted(bool bSuccess)
{
    if (bSuccess) {
        ui.actionLoadPresenterModule->setEnabled(false);
        if (m_tray)
            m_tray->ShowInfoMessage(tr("Presenter Module Installed Successfully"),
                                    tr("Congratulations!  You will be able to present during a session."));
        return;
    }
    if (m_tray)
        m_tray->ShowCriticalMessage(tr("Presenter Error"),
                                    tr("Could not install the Presenter Module.  This module requires Administrator "
                                       "Rights.  Please contact Support if you experience any issues."));
}

void kn4::SlotVoipOutBlocked(int)
{
    OpenNetworkBox(QStringLiteral("udp-blocked"), QMessageBox::Critical,
                   tr("Voice features disabled because UDP Traffic appears to be blocked."), this);
}

void kn4::SlotVoipSubsystemFailure()
{
    ShowErrorDialog(tr("You are experiencing a problem with your audio subsystem and may require that you restart "
                       "your computer."),
                    this, true);
}

// The voice engine tells once when the sound device stops during use and once when it works
// again; the call goes on meanwhile. A balloon rather than a box: nothing to answer, and the
// window stays free for the call.
void kn4::SlotVoipAudioLost(bool lost)
{
    if (!m_tray)
        return;
    if (lost)
        m_tray->ShowCriticalMessage(tr("Sound Device Lost"),
                                    tr("The sound device stopped working. Your call goes on, and its sound comes back as "
                                       "soon as the device works again."));
    else
        m_tray->ShowInfoMessage(tr("Sound Device Restored"), tr("The sound device works again."));
}

// The two reports below come from the presenter's picture: a peer decides how often they come,
// so each shows one box at a time.
void kn4::SlotUnrecognizedMedia()
{
    OpenNetworkBox(QStringLiteral("unknown-codec"), QMessageBox::Critical,
                   tr("Unknown CODEC detected.  Please update your client to the latest version to avoid problems "
                      "viewing the remote image."),
                   this);
}

void kn4::SlotCorruptMedia(const QString&)
{
    OpenNetworkBox(QStringLiteral("corrupt-tile"), QMessageBox::Critical,
                   tr("Corrupt tile detected.  Please update your client to the latest version to avoid problems "
                      "viewing the remote image."),
                   this);
}

void kn4::SlotReBootRequired(const QString&)
{
    ShowErrorDialog(tr("Your Presenter Module Driver requires a REBOOT before you can share your desktop or "
                       "applications."),
                    this, true);
}

void kn4::SlotDriverDisabled(const QString& message)
{
    LogMessage(QStringLiteral("Capture Driver: Disabled ") + message, LogMinimum);
}

void kn4::SlotDriverNotFound(const QString& message)
{
    LogMessage(QStringLiteral("Capture Driver: Driver Not Found ") + message, LogMinimum);
    // The screen source is gone (on a Wayland desktop: the desktop refused or stopped sharing):
    // presenting stops instead of sending a picture nobody can see, and the presenter is told.
    if (!m_session || !m_session->iAmPresenter())
        return;
    StopPresentation();
    ShowErrorDialogOnce(message, this);
}
