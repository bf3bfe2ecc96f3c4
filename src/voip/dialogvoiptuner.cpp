/*
 * Runs a dialog that walks the user through three yes/no audio checks: a sound played on the
 * chosen speaker, a call to a server that plays audio, and an echo call for the microphone. Start
 * enters step 1, and the answer buttons act on the step held in m_test: Yes moves on, while No
 * tries the next device or repeats the server call. StopTest ends the current sound and call
 * before the next step begins. Timed steps go through Later, which drops them once Cancel has
 * raised m_run. The phone and the host may both be null, so calls to them are guarded.
 */
#include "voip/dialogvoiptuner.h"

#include "foundation/dialogs.h"
#include "foundation/pref.h"
#include "foundation/scriptrunner.h"
#include "foundation/utils.h"
#include "foundation/zbslider.h"
#include "voip/knphone.h"
#include "voip/voipengine.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The form's texts are translated in the form's own context; what the code sets later, in the
// dialog's (tr()).
struct DialogVoipTunerClass
{
    // Gives the struct a static tr() whose context is the string "DialogVoipTunerClass".
    // Translations are looked up by that string, so changing it would leave the form's texts
    // untranslated.
    Q_DECLARE_TR_FUNCTIONS(DialogVoipTunerClass)
};

// Makes a label whose object name must be Latin-1. The widget's font is copied, made bold and set
// back, which keeps the family and size it already had.
QLabel* BoldLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// BuildForm has to run first, since everything after it uses the widgets it creates. Refresh comes
// before the phone's signals are connected, so the cached gains are loaded by the time the first
// change arrives.
DialogVoipTuner::DialogVoipTuner(QWidget* parent, knphone* phone, IVoipTunerHost* host)
    : QDialog(parent), m_mainWindow(parent), m_phone(phone), m_host(host)
{
    BuildForm();
    sliderMic->setSingleStep(5);
    sliderMic->setPageStep(25);
    sliderSpeaker->setSingleStep(5);
    sliderSpeaker->setPageStep(25);
    m_replayTimer.setInterval(5000);
    Refresh();
    if (m_phone) {
        connect(m_phone, &knphone::SignalVoipConnected, this, &DialogVoipTuner::SlotVoipConnected);
        // Levels go straight from the phone to the sliders, while gains pass through this dialog's
        // slots, which compare them with the cached value first.
        connect(m_phone, &knphone::SignalVoipMicLevelChanged, sliderMic, &ZbSlider::SlotVolume);
        connect(m_phone, &knphone::SignalVoipSpeakerLevelChanged, sliderSpeaker, &ZbSlider::SlotVolume);
        connect(m_phone, &knphone::SignalVoipMicGainChanged, this, &DialogVoipTuner::SlotVoipMicGainChanged);
        connect(m_phone, &knphone::SignalVoipSpeakerGainChanged, this, &DialogVoipTuner::SlotVoipSpeakerGainChanged);
    }
    // Brings the dialog to its idle state: both groups disabled, Start enabled. It goes through
    // StopTest, so a host also gets HangUpCall(-1) during construction.
    on_btnCancel_clicked();
    // Has to follow Refresh, which enables both sliders when there is a phone. PassServerTest
    // enables the microphone slider again for step 3.
    sliderMic->setEnabled(false);
    sliderSpeaker->setEnabled(false);
    if (m_host)
        m_host->SpeedTest();
}

// Nothing to delete by hand: the widgets have this dialog or one of its group boxes as parent, and
// Qt deletes children with their parent.
DialogVoipTuner::~DialogVoipTuner() = default;

// Creates the widgets and layouts in code, fills in the texts through Retranslate and connects the
// handlers last. Refresh then sets slider values with those handlers already live, which is why it
// stores the gains before it moves the sliders.
void DialogVoipTuner::BuildForm()
{
    setObjectName(QStringLiteral("DialogVoipTunerClass"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(572, 346);
    auto* layout = new QVBoxLayout(this);

    auto* groupInstructions = new QVBoxLayout;
    lblInstructions = new QLabel(this);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    lblInstructions->setWordWrap(true);
    groupInstructions->addWidget(lblInstructions);
    auto* layoutInstructions = new QHBoxLayout;
    btnAudioControlPanel = new QPushButton(this);
    btnAudioControlPanel->setObjectName(QStringLiteral("btnAudioControlPanel"));
    chkDirectSound = new QCheckBox(this);
    chkDirectSound->setObjectName(QStringLiteral("chkDirectSound"));
    btnStart = new QPushButton(this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layoutInstructions->addWidget(btnAudioControlPanel);
    layoutInstructions->addWidget(chkDirectSound);
    layoutInstructions->addStretch();
    layoutInstructions->addWidget(btnStart);
    layoutInstructions->addWidget(btnCancel);
    groupInstructions->addLayout(layoutInstructions);
    layout->addLayout(groupInstructions);

    groupTest = new QGroupBox(this);
    groupTest->setObjectName(QStringLiteral("groupTest"));
    auto* testLayout = new QVBoxLayout(groupTest);
    lblSuggestion = BoldLabel(groupTest, "lblSuggestion");
    lblSuggestion->setWordWrap(true);
    // It quotes device names, which are shown as text.
    lblSuggestion->setTextFormat(Qt::PlainText);
    testLayout->addWidget(lblSuggestion);
    auto* gridTest = new QGridLayout;
    lblSpeaker = BoldLabel(groupTest, "lblSpeaker");
    lblSpeakerIcon = new QLabel(groupTest);
    lblSpeakerIcon->setPixmap(QPixmap(QStringLiteral(":/Images/Resources/loudspeaker.png")));
    lblSpeakerIcon->setScaledContents(true);
    sliderSpeaker = new ZbSlider(groupTest);
    sliderSpeaker->setObjectName(QStringLiteral("sliderSpeaker"));
    auto* lbl3 = new QLabel(groupTest);
    lbl3->setObjectName(QStringLiteral("lbl_3"));
    lblSpeakerResult = new QLabel(groupTest);
    lblSpeakerResult->setObjectName(QStringLiteral("lblSpeakerResult"));
    lblServer = BoldLabel(groupTest, "lblServer");
    lblServerResult = new QLabel(groupTest);
    lblServerResult->setObjectName(QStringLiteral("lblServerResult"));
    lblMic = BoldLabel(groupTest, "lblMic");
    lblMicIcon = new QLabel(groupTest);
    lblMicIcon->setPixmap(QPixmap(QStringLiteral(":/Images/Resources/microphone2.png")));
    lblMicIcon->setScaledContents(true);
    sliderMic = new ZbSlider(groupTest);
    sliderMic->setObjectName(QStringLiteral("sliderMic"));
    lblMicResult = new QLabel(groupTest);
    lblMicResult->setObjectName(QStringLiteral("lblMicResult"));
    for (ZbSlider* slider : {sliderSpeaker, sliderMic}) {
        slider->setOrientation(Qt::Horizontal);
        slider->setMaximumSize(100, 21);
    }
    gridTest->addWidget(lblSpeaker, 0, 0);
    gridTest->addWidget(lblSpeakerIcon, 0, 2);
    gridTest->addWidget(sliderSpeaker, 0, 3);
    gridTest->addWidget(lbl3, 0, 4);
    gridTest->addWidget(lblSpeakerResult, 0, 5);
    gridTest->addWidget(lblServer, 1, 0);
    gridTest->addWidget(lblServerResult, 1, 5);
    gridTest->addWidget(lblMic, 2, 0);
    gridTest->addWidget(lblMicIcon, 2, 2);
    gridTest->addWidget(sliderMic, 2, 3);
    gridTest->addWidget(lblMicResult, 2, 5);
    testLayout->addLayout(gridTest);
    layout->addWidget(groupTest);

    groupQuestion = new QGroupBox(this);
    groupQuestion->setObjectName(QStringLiteral("groupQuestion"));
    auto* questionLayout = new QHBoxLayout(groupQuestion);
    lblQuestion = BoldLabel(groupQuestion, "lblQuestion");
    lblQuestion->setWordWrap(true);
    btnYes = new QPushButton(groupQuestion);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo = new QPushButton(groupQuestion);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    questionLayout->addWidget(lblQuestion);
    questionLayout->addStretch();
    questionLayout->addWidget(btnYes);
    questionLayout->addWidget(btnNo);
    layout->addWidget(groupQuestion);
    Retranslate();

    // The handlers carry names in Qt's on_<object>_<signal> pattern but are connected explicitly.
    // Adding QMetaObject::connectSlotsByName as well could run a handler twice for one click.
    connect(btnNo, &QPushButton::clicked, this, &DialogVoipTuner::on_btnNo_clicked);
    connect(btnYes, &QPushButton::clicked, this, &DialogVoipTuner::on_btnYes_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &DialogVoipTuner::on_btnCancel_clicked);
    connect(btnStart, &QPushButton::clicked, this, &DialogVoipTuner::on_btnStart_clicked);
    connect(btnAudioControlPanel, &QPushButton::clicked, this, &DialogVoipTuner::on_btnAudioControlPanel_clicked);
    // Uses clicked rather than toggled, so the setChecked calls in Refresh and ShowTuner do not
    // start a Direct Sound change.
    connect(chkDirectSound, &QCheckBox::clicked, this, &DialogVoipTuner::on_chkDirectSound_clicked);
    connect(sliderMic, &QSlider::valueChanged, this, &DialogVoipTuner::on_sliderMic_valueChanged);
    connect(sliderSpeaker, &QSlider::valueChanged, this, &DialogVoipTuner::on_sliderSpeaker_valueChanged);
}

// Puts every text back to its initial wording, including the result labels, the suggestion and the
// question. Calling it while a test runs would overwrite the progress shown.
void DialogVoipTuner::Retranslate()
{
    setWindowTitle(DialogVoipTunerClass::tr("Audio Tuning Wizard"));
    lblInstructions->setText(
        DialogVoipTunerClass::tr("Before starting the test, please make sure that your microphone and speakers are "
                                 "connected and the volume settings are at a comfortable level."));
    btnAudioControlPanel->setText(DialogVoipTunerClass::tr("Audio Control Panel"));
    chkDirectSound->setText(DialogVoipTunerClass::tr("Use Direct Sound"));
    btnStart->setText(DialogVoipTunerClass::tr("Start Test"));
    btnCancel->setText(DialogVoipTunerClass::tr("Cancel Test"));
    groupTest->setTitle(DialogVoipTunerClass::tr("    Test Details    "));
    lblSuggestion->setText(DialogVoipTunerClass::tr("No Suggestions"));
    lblSpeaker->setText(DialogVoipTunerClass::tr("Speaker Test"));
    lblSpeakerResult->setText(DialogVoipTunerClass::tr("Not Testing...."));
    lblServer->setText(DialogVoipTunerClass::tr("Server Audio Test"));
    lblServerResult->setText(DialogVoipTunerClass::tr("Not Testing..."));
    lblMic->setText(DialogVoipTunerClass::tr("Microphone Test"));
    lblMicResult->setText(DialogVoipTunerClass::tr("Not Testing..."));
    groupQuestion->setTitle(DialogVoipTunerClass::tr("    Question?    "));
    lblQuestion->setText(DialogVoipTunerClass::tr("Question"));
    btnYes->setText(DialogVoipTunerClass::tr("Yes"));
    btnNo->setText(DialogVoipTunerClass::tr("No"));
}

// Loads the Direct Sound setting, the gains and the selected device positions into the members and
// widgets. on_btnNo_clicked later steps through the devices from the positions read here.
void DialogVoipTuner::Refresh()
{
    m_directSound = VoipPref(QStringLiteral("pref_audioDirectSound"), true, false).toBool();
    if (!IsDirectSoundAvailable()) {
        // Hiding is what keeps the box out of reach: on_btnCancel_clicked enables it again without
        // asking whether Direct Sound is available.
        chkDirectSound->setEnabled(false);
        chkDirectSound->hide();
    } else {
        chkDirectSound->setChecked(m_directSound);
    }
    if (m_phone) {
        // The cached gains are set before the sliders move. on_sliderMic_valueChanged and
        // on_sliderSpeaker_valueChanged then see an equal value and return, so reading the gains
        // does not write them back to the phone.
        m_micGain = m_phone->GetMicGain();
        m_speakerGain = m_phone->GetSpeakerGain();
        sliderMic->SetValue(m_micGain);
        sliderSpeaker->SetValue(m_speakerGain);
        sliderMic->setEnabled(true);
        sliderSpeaker->setEnabled(true);
        m_micPosition = m_phone->GetMicListIndex();
        m_speakerPosition = m_phone->GetSpeakerListIndex();
    }
}

void DialogVoipTuner::ShowTuner(QWidget* parent)
{
    // Read again at each showing, because the dialog object outlives its closing and the
    // preference may have changed in between.
    chkDirectSound->setChecked(VoipPref(QStringLiteral("pref_audioDirectSound"), true, false).toBool());
    if (parent && parent != parentWidget()) {
        // The flags are passed along because setParent without them would clear the window flags
        // and embed the dialog in its new parent. Changing the parent also hides a widget, so
        // show() has to come later.
        setParent(parent, windowFlags());
        m_mainWindow = parent;
    }
    if (m_host)
        m_host->SetHiddenForDialog(true);
    show();
    activateWindow();
}

// Replaces QDialog::done without calling it: the result code is ignored, finished() is not
// emitted, and the dialog is hidden, ready for another ShowTuner. Escape arrives here too, through
// QDialog::reject. SetHiddenForDialog(false) undoes the call made in ShowTuner.
void DialogVoipTuner::done(int)
{
    on_btnCancel_clicked();
    if (m_host)
        m_host->SetHiddenForDialog(false);
    hide();
}

// QDialog's own handler is not called, so the cleanup in done() is started from here.
void DialogVoipTuner::closeEvent(QCloseEvent* event)
{
    event->accept();
    done(-1);
}

// Runs a step after a delay unless the test was cancelled meanwhile. The run number is captured
// now and compared when the timer fires: a step scheduled in run 4 does nothing if Cancel has made
// it 5. With this as the timer's context, destroying the dialog drops the step as well.
void DialogVoipTuner::Later(int ms, void (DialogVoipTuner::*step)())
{
    const quint64 run = m_run;
    QTimer::singleShot(ms, this, [this, run, step] {
        if (run == m_run)
            (this->*step)();
    });
}

// A non-empty text asks a question and enables the answer buttons; an empty one disables them and
// shows the idle text. Disabling them between steps keeps a second click from answering a question
// that has not been asked yet.
void DialogVoipTuner::ShowQuestion(const QString& text)
{
    if (!text.isEmpty()) {
        groupQuestion->setEnabled(true);
        groupTest->setEnabled(true);
        lblQuestion->setText(text);
    } else {
        groupQuestion->setEnabled(false);
        lblSuggestion->setText(tr("No test running"));
        lblQuestion->setText(tr("No test running"));
    }
}

// Ends the sound, the call, the question and the replay timer, but leaves m_run and m_test alone.
// Callers must run it before they dial, as it would otherwise hang up the new call. Steps already
// queued by Later are not dropped here; that takes on_btnCancel_clicked.
void DialogVoipTuner::StopTest()
{
    if (m_phone)
        m_phone->StopSound(m_soundId);
    m_soundId = 0;
    if (m_host)
        m_host->HangUpCall(-1);
    ShowQuestion(QString());
    m_replayTimer.stop();
    disconnect(&m_replayTimer, &QTimer::timeout, this, &DialogVoipTuner::SlotTest1);
}

// Returns to idle from any step, and is also used by the constructor, by done() and after the last
// test passes. m_test keeps its value; the disabled question group is what blocks further answers.
// The result labels are left as they were, so a PASSED stays readable.
void DialogVoipTuner::on_btnCancel_clicked()
{
    // Makes the steps still waiting in Later stale, so that none of them dials or asks a question
    // after the cancel.
    ++m_run;
    StopTest();
    groupTest->setEnabled(false);
    groupQuestion->setEnabled(false);
    btnCancel->setEnabled(false);
    btnStart->setEnabled(true);
    chkDirectSound->setEnabled(true);
    ShowQuestion(QString());
}

void DialogVoipTuner::on_btnStart_clicked()
{
    // Cleared once per run, so a connection from an earlier run does not count when the user
    // answers No in step 2.
    m_callConnected = false;
    lblSpeakerResult->setText(tr("Not Tested"));
    lblServerResult->setText(tr("Not Tested"));
    lblMicResult->setText(tr("Not Tested"));
    groupTest->setEnabled(true);
    btnCancel->setEnabled(true);
    btnStart->setEnabled(false);
    // Switching Direct Sound requests a restart of the phone's audio, so the box stays locked
    // until the test ends.
    chkDirectSound->setEnabled(false);
    StartSpeakerTest();
}

// Step 1 repeats its sound and question every 5000 ms until StopTest disconnects the timer.
// StopTest comes first because it would otherwise stop the timer just started.
void DialogVoipTuner::StartSpeakerTest()
{
    StopTest();
    m_test = 1;
    sliderMic->setEnabled(false);
    connect(&m_replayTimer, &QTimer::timeout, this, &DialogVoipTuner::SlotTest1, Qt::UniqueConnection);
    m_replayTimer.start();
    // Called directly because the timer's first timeout comes only after a full interval.
    SlotTest1();
}

// Runs at the start of step 1 and at each timer tick. The speaker name is read afresh every time,
// so after a No the next tick names and plays the newly selected device and enables the answer
// buttons again.
void DialogVoipTuner::SlotTest1()
{
    lblSpeakerResult->setText(tr("Testing..."));
    ShowQuestion(tr("Do you hear audio from the correct device?"));
    const QString name = m_phone ? m_phone->GetSpeakerName() : QString();
    lblSuggestion->setText(tr("Playing audio using \"%1\"").arg(name));
    if (m_phone) {
        // Starts at 0, so m_soundId becomes 0, the value StopTest also resets it to, if PlaySound
        // stores no id.
        int id = 0;
        m_phone->PlaySound(QStringLiteral(":/Sounds/Resources/selectdevice.raw"), true, true, 100, &id);
        m_soundId = id;
    }
}

// Leaves step 1 and dials the server, then asks the question 1000 ms later. A No in step 2 also
// comes here, to hang up and dial again.
void DialogVoipTuner::PassSpeakerTest()
{
    lblSpeakerResult->setText(tr("PASSED"));
    StopTest();
    m_test = 2;
    sliderMic->setEnabled(false);
    if (m_host)
        m_host->DialNumber(QString::fromLatin1(kServerAudioNumber));
    Later(1000, &DialogVoipTuner::SlotTest2);
}

void DialogVoipTuner::SlotTest2()
{
    lblServerResult->setText(tr("Testing..."));
    ShowQuestion(tr("Do you still hear audio?"));
    lblSuggestion->setText(tr("Playing audio from the server."));
}

// Hangs up the server call and waits 2000 ms before SlotStartTest3 dials the echo number. That
// slot waits another 1000 ms, so the microphone question appears about 3 seconds after the Yes.
void DialogVoipTuner::PassServerTest()
{
    lblServerResult->setText(tr("PASSED"));
    StopTest();
    m_test = 3;
    sliderMic->setEnabled(true);
    Later(2000, &DialogVoipTuner::SlotStartTest3);
}

void DialogVoipTuner::SlotStartTest3()
{
    if (m_host)
        m_host->DialNumber(QString::fromLatin1(kEchoNumber));
    Later(1000, &DialogVoipTuner::SlotTest3);
}

// Asks the microphone question, both after the echo call is dialled and after No has selected
// another microphone. Reading the name here keeps the text in line with the current device.
void DialogVoipTuner::SlotTest3()
{
    lblMicResult->setText(tr("Testing..."));
    ShowQuestion(tr("Do you hear your voice when you speak?"));
    const QString name = m_phone ? m_phone->GetMicName() : QString();
    lblSuggestion->setText(tr("Speak into your microphone. Testing \"%1\"").arg(name));
}

void DialogVoipTuner::on_btnYes_clicked()
{
    // Disables the answer buttons before the step changes, so one question takes one answer.
    ShowQuestion(QString());
    switch (m_test) {
    case 1:
        PassSpeakerTest();
        break;
    case 2:
        PassServerTest();
        break;
    case 3:
        lblMicResult->setText(tr("PASSED"));
        // Ends the run before the message is shown: the echo call is hung up and Start is
        // available again.
        on_btnCancel_clicked();
        ShowInfoMessage(tr("Congratulations!  Your successfully configured your audio settings.\n\nYou can "
                          "close the tuner window now."),
                        this, true);
        break;
    default:
        break;
    }
}

// Handles a No according to the step: the next speaker, another server call, or the next
// microphone.
void DialogVoipTuner::on_btnNo_clicked()
{
    ShowQuestion(QString());
    switch (m_test) {
    case 1: {
        const int n = m_phone ? m_phone->GetSpeakerDeviceCount() : 0;
        if (n > 0) {
            // Steps to the next device and wraps around: with 3 devices, position 2 gives (2 + 1)
            // % 3 = 0. A count above 0 also proves that m_phone is not null. The next replay tick
            // asks again.
            m_speakerPosition = (m_speakerPosition + 1) % n;
            m_phone->SelectSpeakerByListIndex(m_speakerPosition);
        } else {
            ShowErrorDialog(tr("No speaker devices found!"), this, true);
        }
        break;
    }
    case 2:
        // A connected call that was not heard points to the volume; without a connection the
        // network test runs first, under a busy cursor. Both cases then repeat the server call.
        if (m_callConnected) {
            ShowErrorDialog(tr("Please turn up your volume and try again."), this, true);
        } else {
            SetBusyCursor(true);
            if (m_host)
                m_host->TestNetworkAtStartup();
            SetBusyCursor(false);
            ShowErrorDialog(tr("Could Not Connect to The VoIP Server"), this, true);
        }
        PassSpeakerTest();
        break;
    case 3: {
        const int n = m_phone ? m_phone->GetMicDeviceCount() : 0;
        if (n > 0) {
            m_micPosition = (m_micPosition + 1) % n;
            m_phone->SelectMicByListIndex(m_micPosition);
            // The echo call stays up while the microphone changes, so only the question is
            // repeated, after 1000 ms.
            Later(1000, &DialogVoipTuner::SlotTest3);
        } else {
            ShowErrorDialog(tr("No microphone devices found!"), this, true);
        }
        break;
    }
    default:
        break;
    }
}

// Takes over a gain changed in the phone. Storing it before moving the slider stops the loop:
// on_sliderMic_valueChanged finds the same value and does not send it back. The speaker slot below
// works the same way.
void DialogVoipTuner::SlotVoipMicGainChanged(int iGain)
{
    if (iGain == m_micGain)
        return;
    m_micGain = iGain;
    sliderMic->SetValue(iGain);
}

void DialogVoipTuner::SlotVoipSpeakerGainChanged(int iGain)
{
    if (iGain == m_speakerGain)
        return;
    m_speakerGain = iGain;
    sliderSpeaker->SetValue(iGain);
}

// Notes that a call was connected, whatever the arguments say. The flag decides which message a No
// in step 2 shows.
void DialogVoipTuner::SlotVoipConnected(int, bool, bool)
{
    m_callConnected = true;
}

void DialogVoipTuner::on_btnAudioControlPanel_clicked()
{
    // The desktop's sound settings: the first of pavucontrol or GNOME's sound panel found on
    // PATH; without either the user is told where the settings are missing.
    if (ZB::AudioControlPanelCommand().isEmpty()) {
        ShowInfoMessage(tr("No sound settings program was found. Install pavucontrol or GNOME Settings to adjust "
                          "your speakers and microphone."),
                        this, true);
        return;
    }
    ZB::ShowAudioControlPanel();
}

// Locks Start and the box, shows the progress text and leaves the work to a timer. The 10 ms give
// the event loop a chance to paint that text before the switch begins.
void DialogVoipTuner::on_chkDirectSound_clicked(bool checked)
{
    btnStart->setEnabled(false);
    chkDirectSound->setEnabled(false);
    chkDirectSound->setText(checked ? tr("Enabling Direct Sound...") : tr("Disabling Direct Sound..."));
    QTimer::singleShot(10, this, &DialogVoipTuner::SlotToggleDirectSound);
}

// Compares the box with the stored preference rather than an older m_directSound. If they already
// agree, for example after two quick changes, the controls are released at once without a restart.
void DialogVoipTuner::SlotToggleDirectSound()
{
    m_directSound = VoipPref(QStringLiteral("pref_audioDirectSound"), true, false).toBool();
    if (chkDirectSound->isChecked() == m_directSound) {
        SlotVoIPReady();
        return;
    }
    Pref::SetValue(QStringLiteral("pref_audioDirectSound"), chkDirectSound->isChecked(), true, -1, false);
    if (m_phone) {
        m_phone->RequestVoipRestart();
        m_phone->RescanDevices(true);
    }
    // A fixed wait of 5 seconds, not a signal from the phone, decides when the controls are
    // released.
    QTimer::singleShot(5000, this, &DialogVoipTuner::SlotVoIPReady);
}

void DialogVoipTuner::SlotVoIPReady()
{
    chkDirectSound->setEnabled(true);
    // Uses the form's translation context, as Retranslate does, so the box gets back the same
    // translated text.
    chkDirectSound->setText(DialogVoipTunerClass::tr("Use Direct Sound"));
    btnStart->setEnabled(true);
}

// Sends a gain set by the user to the phone. The cache is updated first, so when the phone reports
// the same gain, SlotVoipMicGainChanged returns early. The speaker handler below follows the same
// order.
void DialogVoipTuner::on_sliderMic_valueChanged(int value)
{
    if (value == m_micGain)
        return;
    m_micGain = value;
    if (m_phone)
        m_phone->SetMicGain(value);
}

void DialogVoipTuner::on_sliderSpeaker_valueChanged(int value)
{
    if (value == m_speakerGain)
        return;
    m_speakerGain = value;
    if (m_phone)
        m_phone->SetSpeakerGain(value);
}
