#pragma once
// The main window joined to the data-server fixture with the real sharing library; the fixture
// announces a second participant ("Bob") and forges chat lines, client commands and server
// commands in Bob's name or the server's.

#include "api/api_testsupport.h"
#include "app_testsupport.h"
#include "mainwindow_fakes.h"
#include "test_mainwindow_support.h"
#include "app/kn4.h"
#include "app/phoneport.h"
#include "core/test_call_support.h"
#include "foundation/options.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/zblineedit.h"
#include "foundation/zbstateengine.h"
#include "program_support.h"
#include "session/participant.h"
#include "session/participantroster.h"

#include <QtEndian>

namespace joinedtest {

constexpr int kWaitMs = 20000;
const QUuid kBobCall = QUuid::fromString(QStringLiteral("{b0b00000-0000-4000-8000-000000000001}"));
const QUuid kBobClient = QUuid::fromString(QStringLiteral("{b0b00000-0000-4000-8000-000000000002}"));

// A text packet (routing tag "TAHC") as the session carries chat and commands: a null sender is
// the server; to a target it is private.
inline QByteArray TextPacket(const QUuid& from, const QUuid& to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray body;
    if (!to.isNull())
        body += to.toRfc4122();
    body += "TAHC";
    char len[2];
    qToBigEndian<quint16>(quint16(bytes.size()), len);
    body += QByteArray(len, 2) + bytes;
    QByteArray head("\x42\x5a", 2);
    head += char(16);
    head += char(14 | (to.isNull() ? 0 : 1));
    char total[2];
    qToBigEndian<quint16>(quint16(22 + body.size()), total);
    head += QByteArray(total, 2);
    head += from.toRfc4122();
    return head + body;
}

// A media request (class 32, to nobody in particular) from a participant: value 0 asks, 1 withdraws.
inline QByteArray RequestPacket(const QUuid& from, quint32 code, bool withdraw)
{
    QByteArray packet("\x42\x5a", 2);
    packet += char(32);
    packet += char(2);
    char total[2];
    qToBigEndian<quint16>(quint16(22 + 6), total);
    packet += QByteArray(total, 2);
    packet += from.toRfc4122();
    char c[4];
    qToBigEndian<quint32>(code, c);
    packet += QByteArray(c, 4);
    char v[2];
    qToBigEndian<quint16>(withdraw ? 1 : 0, v);
    return packet + QByteArray(v, 2);
}

// The text of a text packet the window sent, and its target.
inline QString PacketText(const QByteArray& packet, QUuid* target = nullptr)
{
    if (packet.size() < 28)
        return QString();
    int at = 22;
    if (packet[3] & 1) {
        if (target)
            *target = QUuid::fromRfc4122(QByteArrayView(packet.constData() + 22, 16));
        at += 16;
    }
    if (packet.mid(at, 4) != "TAHC")
        return QString();
    const int len = qFromBigEndian<quint16>(packet.constData() + at + 4);
    return QString::fromUtf8(packet.mid(at + 6, len));
}

// The window joined to the fixture, with Bob announced to it.
class JoinedWindow
{
public:
    explicit JoinedWindow(bool moderator)
    {
        RegisterSignalTypes();
        Options::Set(QString());
        SettingsSetValue(QStringLiteral("file__skin"), QStringLiteral("kn"));
        skin = std::make_unique<Skin>();
        m_moderator = moderator;
        // A phone that refuses every call and starts with the microphone open.
        phone.serverAddress.clear();
        phone.muted = false;
    }
    ~JoinedWindow()
    {
        if (window)
            window->HangUpCall(-1);
        window.reset();
        engine.quit();
        engine.wait();
        ZbConnection::CloseAllConnections();
    }

    bool Join()
    {
        if (!server.Start())
            return false;
        const QString reply = m_moderator ? programtest::ModeratorSessionReply(server.Port())
                                          : programtest::SessionReply(server.Port());
        api = std::make_unique<apitest::FakeApi>(programtest::PinLookupReplies(reply));
        if (!api->started())
            return false;
        SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("127.0.0.1"));
        orv.SetWebServerUrl(api->url());
        orv.SetLoginGuid(apitest::kLoginGuid);
        window = std::make_unique<kn4>(nullptr);
        if (!InitializeAndSettle(*window, engine, kWaitMs))
            return false;
        window->SetPhone(&phone);
        window->SetAccountInfoReceived(true);
        window->Form().editNumber->setText(QStringLiteral("123456789"));
        window->on_editNumber_returnPressed();
        if (!QTest::qWaitFor([this] { return window->DataConnected(); }, kWaitMs))
            return false;
        const std::vector<int> controls = server.Connections(QStringLiteral("control"));
        if (controls.size() != 1)
            return false;
        m_control = controls.front();
        // Bob joins: a conference client of his own call.
        return Announce(kBobCall, kBobClient, QStringLiteral("Bob"));
    }

    // A conference client of its own call joins, under that name; true once the roster has it.
    bool Announce(const QUuid& call, const QUuid& client, const QString& name)
    {
        const QString answer = server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                                                  .arg(Hex(call), Hex(client), QString::fromLatin1(name.toUtf8().toHex()))
                                                  .arg(m_control));
        if (!answer.startsWith(QLatin1String("OK")))
            return false;
        return QTest::qWaitFor(
            [&] {
                CParticipant* p = nullptr;
                window->Form().dockParticipants->FindByCall(call.toString(), &p);
                return p != nullptr;
            },
            kWaitMs);
    }

    CParticipant* Bob()
    {
        CParticipant* p = nullptr;
        window->Form().dockParticipants->FindByCall(kBobCall.toString(), &p);
        return p;
    }
    CParticipant* Own() { return window->Form().dockParticipants->OwnParticipant(); }

    // Sends the packet to the window as it stands.
    void Deliver(const QUuid& from, const QUuid& to, const QString& text)
    {
        const QString answer = server.Command(
            QStringLiteral("RAW %1 %2").arg(m_control).arg(QString::fromLatin1(TextPacket(from, to, text).toHex())));
        EXPECT_TRUE(answer.startsWith(QLatin1String("OK"))) << answer.toStdString();
    }
    int SentTexts() { return server.Count(16, QStringLiteral("control")); }
    QString LastSentText(QUuid* target)
    {
        return PacketText(server.Last(16, QStringLiteral("control")), target);
    }

    // The window's control connection at the fixture.
    int Control() const { return m_control; }
    // Bytes to the window as they stand on its control connection.
    void DeliverRaw(const QByteArray& packet)
    {
        const QString answer =
            server.Command(QStringLiteral("RAW %1 %2").arg(m_control).arg(QString::fromLatin1(packet.toHex())));
        EXPECT_TRUE(answer.startsWith(QLatin1String("OK"))) << answer.toStdString();
    }

    static QString Hex(const QUuid& id) { return QString::fromLatin1(id.toRfc4122().toHex()); }

    apitest::ApiEnvironment env;
    std::unique_ptr<Skin> skin;
    ZB::calltest::DataServer server{{QStringLiteral("--connect"), QStringLiteral("0")}};
    std::unique_ptr<apitest::FakeApi> api;
    Orv orv;
    ZbStateEngine engine;
    FakePhone phone;
    std::unique_ptr<kn4> window;

private:
    bool m_moderator = false;
    int m_control = -1;
};

} // namespace joinedtest
