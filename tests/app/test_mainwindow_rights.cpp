// Who may give the window's user a right, or take one: the window joins the data-server fixture
// with the real sharing library, the fixture announces a moderator the web service conferred
// ("Mo"), a presenter ("Pat") and Mallory, who claims every role in her own status string, and
// grant packets arrive in each one's name, the server's and the program's own.

#include "joinedwindow.h"

#include "session/telarixclient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>

namespace {

using namespace joinedtest;

const QUuid kMalloryCall = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000001}"));
const QUuid kMalloryClient = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000002}"));
const QUuid kMoCall = QUuid::fromString(QStringLiteral("{30000000-0000-4000-8000-000000000001}"));
const QUuid kMoClient = QUuid::fromString(QStringLiteral("{30000000-0000-4000-8000-000000000002}"));
const QUuid kPatCall = QUuid::fromString(QStringLiteral("{9a700000-0000-4000-8000-000000000001}"));
const QUuid kPatClient = QUuid::fromString(QStringLiteral("{9a700000-0000-4000-8000-000000000002}"));

constexpr quint32 kPresentation = 0x4B4D5250; // "KMRP"
constexpr quint32 kControl = 0x4B4D4F49;      // "KMOI"
constexpr quint32 kWhiteboard = 0x5A425742;   // "ZBWB"
constexpr quint32 kHand = 0x444E4148;         // "HAND"
constexpr quint32 kSupport = 0x54505553;      // "SUPT"

constexpr int kLongWaitMs = 60000;

// A grant (class 35, to everybody) as a sender writes it: revoke 0 grants, 1 revokes.
QByteArray GrantPacket(const QUuid& from, const QUuid& subject, quint32 code, bool revoke)
{
    QByteArray packet("\x42\x5a", 2);
    packet += char(35);
    packet += char(2);
    char total[2];
    qToBigEndian<quint16>(quint16(22 + 22), total);
    packet += QByteArray(total, 2);
    packet += from.toRfc4122();
    packet += subject.toRfc4122();
    char c[4];
    qToBigEndian<quint32>(code, c);
    packet += QByteArray(c, 4);
    char v[2];
    qToBigEndian<quint16>(revoke ? 1 : 0, v);
    return packet + QByteArray(v, 2);
}

class MainWindowRights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Join());
        ASSERT_TRUE(session.Announce(kMalloryCall, kMalloryClient, QStringLiteral("Mallory")));
        ASSERT_TRUE(session.Announce(kMoCall, kMoClient, QStringLiteral("Mo")));
        ASSERT_TRUE(session.Announce(kPatCall, kPatClient, QStringLiteral("Pat")));
        ASSERT_TRUE(SUCCEEDED(kn4::SessionClient()->SlotOrvModeratorStatus(true, kMoClient.toString(), true)));
        // Mallory claims to be host and moderator; the roster shows what she claims.
        session.Deliver(kMalloryCall, QUuid(), QStringLiteral("s:1111111111111111"));
        CParticipant* mallory = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(SUCCEEDED(session.window->Form().dockParticipants->FindByCall(kMalloryCall.toString(),
                                                                                                &mallory))
                                     && mallory && mallory->Flag(eFlagModerator) && mallory->Flag(eFlagHost),
                                 kLongWaitMs);
        // The server makes Pat presenter.
        ASSERT_TRUE(session.server.Command(QStringLiteral("GRANT %1 KMRP 0 %2").arg(JoinedWindow::Hex(kPatCall)).arg(session.Control()))
                        .startsWith(QLatin1String("OK")));
        QTRY_COMPARE_WITH_TIMEOUT(QUuid::fromString(kn4::SessionClient()->presenterCall()), kPatCall, kLongWaitMs);
        // The user is in the session's phone call with the microphone closed and no hand raised.
        session.phone.connected = true;
        session.phone.muted = true;
        own = QUuid::fromString(session.window->CallGuid());
        ASSERT_FALSE(own.isNull());
    }
    // Waits until the window has handled everything sent before: the session client passed on a
    // marker sent after it, and the window's queue of session events has run since. (Not the
    // marker's answer: a granted whiteboard right sends the whiteboard's own packets after it.)
    void Settle()
    {
        const QString marker = QStringLiteral("c:marker%1").arg(++m_markers);
        QSignalSpy commands(kn4::SessionClient(), &TelarixClient::SignalClientCommandReceived);
        session.Deliver(kBobCall, own, marker);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(commands.begin(), commands.end(),
                                             [&](const QList<QVariant>& c) { return c.value(1).toString() == marker; }),
                                 kLongWaitMs);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    JoinedWindow session{false};
    QUuid own;

private:
    int m_markers = 0;
};

} // namespace

// Every right changes only from the server or a moderator the web service conferred; the
// presenter hands out control of its own screen and nothing else. What a participant says of
// itself in its status string confers nothing, and neither does the program's own id on a packet
// that comes in. Senders whose grants are dropped go first, so that what a grant does (the
// microphone opens, the whiteboard gets its presenter) is seen only from those who may give it.
TEST_F(MainWindowRights, EveryRightChangesOnlyFromTheServerOrAConferredModerator)
{
    TelarixClient* client = kn4::SessionClient();
    QSignalSpy presentation(client, &TelarixClient::SignalPresentationGranted);
    QSignalSpy control(client, &TelarixClient::SignalControlGranted);
    QSignalSpy media(client, &TelarixClient::SignalMediaGranted);
    QSignalSpy whiteboard(session.window.get(), &kn4::SignalWhiteboardCallState);
    const auto whiteboardPresenterReported = [&] {
        for (const QList<QVariant>& report : whiteboard) {
            if (report.value(2).toBool())
                return true;
        }
        return false;
    };

    // Who is given what: the presenter's own rights come back to it, the hand and the support
    // to the user, the whiteboard to Mallory.
    const struct
    {
        quint32 code;
        QUuid subject;
    } rights[] = {{kPresentation, kPatCall}, {kControl, kPatCall}, {kWhiteboard, kMalloryCall},
                  {kHand, own}, {kSupport, own}};
    const struct
    {
        const char* name;
        QUuid sender;
        const char* honoured; // per right above, 'y' when the window hears of the grant
    } rows[] = {
        {"participant claiming every role", kMalloryCall, "-----"},
        {"the program itself", own, "-----"},
        {"presenter", kPatCall, "-y---"},
        {"conferred moderator", kMoCall, "yyyyy"},
        {"server", QUuid(), "yyyyy"},
    };
    for (const auto& row : rows) {
        for (size_t i = 0; i < std::size(rights); ++i) {
            const bool honoured = row.honoured[i] == 'y';
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(row.name)).arg(rights[i].code, 8, 16).toStdString());
            presentation.clear();
            control.clear();
            media.clear();
            session.DeliverRaw(GrantPacket(row.sender, rights[i].subject, rights[i].code, false));
            Settle();
            EXPECT_EQ(presentation.size() + control.size() + media.size() > 0, honoured);
        }
        if (row.honoured[3] != 'y') {
            // Nobody so far who may not give the hand opened the microphone, nor made Mallory
            // the whiteboard's presenter.
            EXPECT_TRUE(session.phone.muted) << row.name;
            EXPECT_FALSE(session.Own()->Flag(eFlagHandAccepted)) << row.name;
            EXPECT_FALSE(session.Own()->Flag(eFlagRemoteSupport)) << row.name;
            EXPECT_FALSE(whiteboardPresenterReported()) << row.name;
        }
    }
    // The same grants from those who may give them take effect.
    EXPECT_FALSE(session.phone.muted);
    EXPECT_TRUE(session.Own()->Flag(eFlagHandAccepted));
    EXPECT_TRUE(session.Own()->Flag(eFlagRemoteSupport));
    EXPECT_TRUE(whiteboardPresenterReported());
}
