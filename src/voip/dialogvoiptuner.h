#pragma once

// DialogVoipTuner, the "Audio Tuning Wizard": three audio tests with a Yes/No question after
// each. Test 1 plays a local sound on the selected speaker ("No" moves to the next speaker),
// test 2 calls the service's audio test number "svraudtst", which plays audio ("No" explains
// and dials again), test 3 calls the echo test number "svrmictst" ("No" moves to the next
// microphone). The main window creates it once and keeps it. GUI thread only.

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class ZbSlider;
class knphone;

// What the wizard needs of the main window and of the preferences dialog.
class IVoipTunerHost
{
public:
    virtual ~IVoipTunerHost() = default;
    // The main window's dial routine: a voice call, no data, not remembered.
    virtual void DialNumber(const QString& number) = 0;
    // Hangs up the phone call and the data session.
    virtual void HangUpCall(int call) = 0;
    virtual void SetHiddenForDialog(bool hidden) = 0;
    // The preferences dialog's upload speed test and network test.
    virtual void SpeedTest() = 0;
    virtual void TestNetworkAtStartup() = 0;
};

class DialogVoipTuner : public QDialog
{
    Q_OBJECT
public:
    static constexpr char kServerAudioNumber[] = "svraudtst";
    static constexpr char kEchoNumber[] = "svrmictst";

    DialogVoipTuner(QWidget* parent, knphone* phone, IVoipTunerHost* host);
    ~DialogVoipTuner() override;

    void Refresh();
    void ShowTuner(QWidget* parent);
    void done(int result) override;
    void Retranslate();
    int CurrentTest() const { return m_test; }
    int SoundId() const { return m_soundId; }

    QLabel* lblInstructions = nullptr;
    QPushButton* btnAudioControlPanel = nullptr;
    QCheckBox* chkDirectSound = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;
    QGroupBox* groupTest = nullptr;
    QLabel* lblSuggestion = nullptr;
    QLabel* lblSpeaker = nullptr;
    QLabel* lblSpeakerIcon = nullptr;
    ZbSlider* sliderSpeaker = nullptr;
    QLabel* lblSpeakerResult = nullptr;
    QLabel* lblServer = nullptr;
    QLabel* lblServerResult = nullptr;
    QLabel* lblMic = nullptr;
    QLabel* lblMicIcon = nullptr;
    ZbSlider* sliderMic = nullptr;
    QLabel* lblMicResult = nullptr;
    QGroupBox* groupQuestion = nullptr;
    QLabel* lblQuestion = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;

public Q_SLOTS:
    void SlotToggleDirectSound();
    void SlotVoIPReady();
    void SlotTest1();
    void SlotTest2();
    void SlotTest3();
    void SlotStartTest3();
    void SlotVoipMicGainChanged(int iGain);
    void SlotVoipSpeakerGainChanged(int iGain);
    void SlotVoipConnected(int iCall, bool bOut, bool bEncrypted);
    void on_btnNo_clicked();
    void on_btnYes_clicked();
    void on_btnCancel_clicked();
    void on_btnStart_clicked();
    void on_btnAudioControlPanel_clicked();
    void on_chkDirectSound_clicked(bool checked);
    void on_sliderMic_valueChanged(int value);
    void on_sliderSpeaker_valueChanged(int value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void ShowQuestion(const QString& text);
    void StopTest();
    void StartSpeakerTest();
    void PassSpeakerTest();
    void PassServerTest();
    // Runs `step` after `ms` unless the tests were cancelled or restarted in between.
    void Later(int ms, void (DialogVoipTuner::*step)());

    QWidget* m_mainWindow = nullptr;
    knphone* m_phone = nullptr;
    IVoipTunerHost* m_host = nullptr;
    bool m_directSound = false;
    int m_micGain = -1;
    int m_speakerGain = -1;
    QTimer m_replayTimer;
    int m_test = 0;
    int m_speakerPosition = -1;
    int m_micPosition = -1;
    bool m_callConnected = false;
    int m_soundId = 0;
    // Counts cancel resets, so a step timed before one does not run after it.
    quint64 m_run = 0;
};
