#pragma once

// Stand-ins for the main-window tests: a phone in place of the phone controller, and a window
// whose session client runs over a fake sharing library.

#include "app_testsupport.h"
#include "test_mainwindow_support.h"

#include "app/phoneport.h"
#include "foundation/logcapture.h"
#include "foundation/options.h"
#include "foundation/zbstateengine.h"
#include "session/telarixclient.h"
#include "session/test_session_fakes.h"
#include "voip/dialogvoiptuner.h"

#include <QString>
#include <QStringList>

#include <memory>

// The audio tuning wizard's part of the main window, for a wizard that is only shown: it dials
// nothing.
class QuietTunerHost : public IVoipTunerHost
{
public:
    void DialNumber(const QString&) override {}
    void HangUpCall(int) override {}
    void SetHiddenForDialog(bool) override {}
    void SpeedTest() override {}
    void TestNetworkAtStartup() override {}
};

// The phone as the main window uses it: records what it is asked and refuses calls while no
// VoIP server address is set, as the phone controller does.
class FakePhone : public PhonePort
{
public:
    QString serverAddress = QStringLiteral("voip.example");
    bool muted = true;
    bool incoming = false;
    int duration = -1;
    QStringList calls;

    HRESULT PlaceCall(const QString&, const QString& number, const QString&, ESpeed, bool) override
    {
        if (serverAddress.isEmpty()) {
            calls << QStringLiteral("Refused(%1)").arg(number);
            return E_FAIL;
        }
        calls << QStringLiteral("Dial(%1)").arg(number);
        return S_OK;
    }
    bool connected = false;
    bool IsCallConnected(int) override { return connected; }
    bool IsIncomingCall() override { return incoming; }
    void SendTone(int call, int tone) override { calls << QStringLiteral("Tone(%1,%2)").arg(call).arg(tone); }
    void SendBusy(int call) override { calls << QStringLiteral("Busy(%1)").arg(call); }
    void Transfer(int call, const QString& number) override
    {
        calls << QStringLiteral("Transfer(%1,%2)").arg(call).arg(number);
    }
    QStringList GetMicDevices() override { return {QStringLiteral("Headset Mic"), QStringLiteral("Built-in Mic")}; }
    QStringList GetSpeakerDevices() override { return {QStringLiteral("Headset")}; }
    bool Accept(int call, const QString& url) override
    {
        calls << QStringLiteral("Accept(%1,%2)").arg(call).arg(url.isEmpty() ? QStringLiteral("-") : QStringLiteral("url"));
        return true;
    }
    void HangUp(int call) override { calls << QStringLiteral("HangUp(%1)").arg(call); }
    QString GetRemoteNumber() override { return QString(); }
    bool IsMicMuted() override { return muted; }
    HRESULT SetMicMute(bool mute) override
    {
        if (mute == muted)
            return S_FALSE;
        muted = mute;
        return S_OK;
    }
    HRESULT GetCallDuration(int, int* seconds) override
    {
        *seconds = duration;
        return S_OK;
    }
    HRESULT SetRegister(bool, bool) override { return S_OK; }
    HRESULT PlaySound(const QString& resource, bool, bool, int) override
    {
        calls << QStringLiteral("Sound(%1)").arg(resource.section(QLatin1Char('/'), -1));
        return S_OK;
    }
};

// A main window on a running state engine whose session client runs over `library`, with the
// log captured for the message boxes it shows.
class MainWindowOverLibrary : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Options::Set(QString());
        engine = std::make_unique<ZbStateEngine>();
        log = std::make_unique<telarix::test::LogCapture>(LogMinimum);
    }
    void TearDown() override
    {
        window.reset();
        log.reset();
        if (engine) {
            engine->quit();
            engine->wait();
        }
        engine.reset();
        Options::Set(QString());
        MainWindowFixture::TearDown();
    }

    // Makes the window of the edition over `library`; false when the engine's first
    // announcement did not come. It comes 10 ms after the window asks for it, and the engine's
    // thread must still run then (see TearDown).
    bool OpenOverLibrary(const QString& edition = QStringLiteral("kn"))
    {
        Store("file__skin", edition);
        MakeSkin();
        kn4::UseSessionClient(new TelarixClient(nullptr, nullptr, engine.get(), sessiontest::FactoryOf(&library)));
        window = std::make_unique<kn4>(nullptr);
        return InitializeAndSettle(*window, *engine);
    }

    // The message boxes shown since the last call, without their answers.
    QStringList Boxes() { return telarix::test::DialogTextsSince(*log, m_seen); }

    std::unique_ptr<ZbStateEngine> engine;
    std::unique_ptr<telarix::test::LogCapture> log;
    sessiontest::FakeTelarix library;
    int m_seen = 0;
};
