#pragma once

// DialogInfo ("Call Information"): the access code and PIN, the meeting title and the two
// telephone dial-in numbers of the current session, a copy button for the access code and the
// button that joins the session's voice conference from the computer. It follows the
// connection state engine's reports. The main window creates it on first use and keeps it;
// closing only hides it. GUI thread only.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class ZbStateEngine;

class DialogInfo : public QDialog
{
    Q_OBJECT
public:
    // mainWindow receives the join request through its SlotAddVoiceToCall(); hasVoice tells
    // whether the session has a voice conference.
    DialogInfo(QWidget* mainWindow, std::function<bool()> hasVoice);

    void ShowAndActivate(QWidget* parent = nullptr);
    void RetranslateUi();

    QLabel* lblMeetingTitle = nullptr;
    QLabel* editTitle = nullptr;
    QLabel* lblAccessCode = nullptr;
    QPushButton* btnCopyAccessCode = nullptr;
    QLabel* editAccessCode = nullptr;
    QLabel* lblTeleconferenceOptions = nullptr;
    QLabel* lblNumber1 = nullptr;
    QLabel* txtNumber1 = nullptr;
    QLabel* lblNumber2 = nullptr;
    QLabel* txtNumber2 = nullptr;
    QLabel* lblDialNow = nullptr;
    QPushButton* btnDialNow = nullptr;
    QLabel* lblDialNowExplain = nullptr;

public Q_SLOTS:
    void on_btnCopyAccessCode_clicked();
    void SlotSessionAccessCode(QString strAccessCode);
    void SlotSessionTitle(QString strTitle);
    void SlotSessionDialInNumbers(QString strNumber1, QString strNumber2);
    void SlotConnectedData(bool bConnected, bool bOutGoing, bool bEncrypted);
    void SlotConnectedVoip(bool bConnected, bool bOutGoing, bool bEncrypted);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateDialNowButton();

    QWidget* m_mainWindow;
    std::function<bool()> m_hasVoice;
    bool m_dataConnected = false;
    bool m_voiceConnected = false;
};
