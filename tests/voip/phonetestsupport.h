#pragma once

// What the tests of the phone share: a phone controller whose engine runs the voice library
// on the silent file audio driver, a connection state that records what it is told, and a log
// of the call signals the controller relays, in order.

#include "foundation/settings.h"
#include "support/testsupport.h"
#include "voip/ciax.h"
#include "voip/iaxclient.h"
#include "voip/knphone.h"

#include <QStringList>

namespace telarix::voip::test {

class FakeChannelState : public IVoiceChannelState
{
public:
    void SetConnecting(int channel) override { log << QStringLiteral("connecting %1").arg(channel); }
    void SetConnection(int channel, bool connected, bool outgoing, bool encrypted) override
    {
        log << QStringLiteral("connection %1 %2 %3 %4")
                   .arg(channel)
                   .arg(connected ? "up" : "down", outgoing ? "out" : "in", encrypted ? "enc" : "plain");
        if (channel >= 0 && channel < 2)
            connectedChannel[channel] = connected;
    }
    bool IsConnected(int channel) override
    {
        if (channel == 2)
            return connectedChannel[0] || connectedChannel[1];
        return channel >= 0 && channel < 2 && connectedChannel[channel];
    }

    QStringList log;
    bool connectedChannel[2] = {false, false};
};

// Records the call signals of the controller or of its engine as short texts.
template <typename Source>
void RecordCalls(Source& source, QStringList& out)
{
    QObject::connect(&source, &Source::SignalVoipOutRinging, [&out](int c) { out << QStringLiteral("OutRinging %1").arg(c); });
    QObject::connect(&source, &Source::SignalVoipOutBlocked, [&out](int c) { out << QStringLiteral("OutBlocked %1").arg(c); });
    QObject::connect(&source, &Source::SignalVoipConnected, [&out](int c, bool o, bool) {
        out << QStringLiteral("Connected %1 %2").arg(c).arg(o ? "out" : "in");
    });
    QObject::connect(&source, &Source::SignalVoipDisconnected, [&out](int c, bool o) {
        out << QStringLiteral("Disconnected %1 %2").arg(c).arg(o ? "out" : "in");
    });
    QObject::connect(&source, &Source::SignalVoipInRinging,
                     [&out](int c, bool r, QString, QString, QString, QString) {
                         out << QStringLiteral("InRinging %1 %2").arg(c).arg(r ? "on" : "off");
                     });
}

// Waits (running the event loop) until the recorded calls equal `expected`; a failure names
// both.
inline bool expectCalls(const QStringList& calls, const QStringList& expected, int timeoutMs)
{
    if (QTest::qWaitFor([&] { return calls == expected; }, timeoutMs))
        return true;
    ADD_FAILURE() << "calls: [" << calls.join(", ").toStdString() << "], expected: ["
                  << expected.join(", ").toStdString() << "]";
    return false;
}

// A settings store of its own, the file audio driver, and a phone controller with a started
// engine. Construct inside a test (the store must be open before the controller reads it).
class PhoneHarness
{
public:
    PhoneHarness()
    {
        opened = SettingsOpen(QStringLiteral("Telarix")) == S_OK;
        CIax::SetLibraryAudioType(IAXC_AUDIO_FILE);
        phone = std::make_unique<knphone>(&state);
        RecordCalls(*phone, calls);
        started = phone->ReInitializeVoIP(false);
        RecordCalls(*phone->Engine(), engineCalls);
    }
    ~PhoneHarness()
    {
        phone.reset();
        SettingsClose();
    }

    CIax* engine() const { return static_cast<CIax*>(phone->Engine()); }
    // The UDP port the voice library listens on.
    static int port() { return IaxClient::process().boundPort(); }
    static QString target() { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    telarix::test::TempConfigHome home;
    bool opened = false;
    FakeChannelState state;
    std::unique_ptr<knphone> phone;
    // What the controller relays, and what the engine itself reported (the engine reports the
    // call's own direction; the controller the direction it remembers, which a local hang-up
    // sets back to outgoing).
    QStringList calls;
    QStringList engineCalls;
    int started = -1;
};

} // namespace telarix::voip::test
