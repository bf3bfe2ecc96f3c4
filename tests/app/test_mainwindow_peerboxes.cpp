// What another participant can make the window show: boxes opened by the network never stack up
// (each one runs no event loop of its own, and one of a kind is open at a time), and names in
// them are shown as the text they are. The window joins the data-server fixture with the real
// sharing library; boxes are really shown here (offscreen), not answered by the test mode.

#include "joinedwindow.h"

#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "session/telarixclient.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <functional>

namespace {

using namespace joinedtest;

const QUuid kMalloryCall = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000001}"));
const QUuid kMalloryClient = QUuid::fromString(QStringLiteral("{3a110000-0000-4000-8000-000000000002}"));
const QString kHostileName =
    QStringLiteral("<b>Support Desk</b> wants to <b>view</b> your screen.<br><span style=\"font-size:1px\">");

constexpr quint32 kWhiteboardCode = 0x5A425742; // "ZBWB"
constexpr quint32 kSupportCode = 0x54505553;    // "SUPT"

// Boxes as a person sees them: the test mode is off while this object lives. A timer looks at
// the open boxes (it also runs inside a box's own event loop, so stacked boxes are seen too),
// keeps the most that were open at once and what each showed, and closes them once told to (or
// once more than `limit` were open at once).
class BoxWatch
{
public:
    BoxWatch()
    {
        m_mode = qgetenv("TELARIX_DIALOG_TEST");
        qunsetenv("TELARIX_DIALOG_TEST");
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    ~BoxWatch()
    {
        m_timer.stop();
        closing = true;
        for (int i = 0; i < 1000 && !OpenBoxes().isEmpty(); ++i)
            Look();
        qputenv("TELARIX_DIALOG_TEST", m_mode);
    }

    static QList<QMessageBox*> OpenBoxes()
    {
        QList<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible())
                out.append(box);
        }
        return out;
    }

    void Look()
    {
        const QList<QMessageBox*> open = OpenBoxes();
        mostOpen = std::max(mostOpen, int(open.size()));
        for (QMessageBox* box : open) {
            if (!seen.contains(box)) {
                seen.insert(box);
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                texts.append(box->text());
                plain.append(box->textFormat() == Qt::PlainText && label && label->textFormat() == Qt::PlainText
                             && label->text() == box->text());
            }
        }
        // Once boxes stack beyond the limit every box is closed, so that a window whose boxes
        // nest returns to the test instead of waiting for a person.
        if (open.size() > limit)
            closing = true;
        if (closing && !open.isEmpty()) {
            // The newest first: a stacked box returns to the one beneath it.
            QMessageBox* box = open.last();
            QAbstractButton* no = box->button(QMessageBox::No);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (no)
                no->click();
            else if (ok)
                ok->click();
            else
                box->reject();
        }
    }

    bool closing = false;
    int limit = 2;
    int mostOpen = 0;
    QStringList texts;
    QList<bool> plain;

private:
    QByteArray m_mode;
    QTimer m_timer;
    QSet<QMessageBox*> seen;
};

class PeerBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Join());
        ASSERT_TRUE(session.Announce(kMalloryCall, kMalloryClient, kHostileName));
    }
    // The web service's answer that makes a participant moderator of the session.
    void Confer(const QUuid& client)
    {
        ASSERT_TRUE(SUCCEEDED(kn4::SessionClient()->SlotOrvModeratorStatus(true, client.toString(), true)));
    }
    // Waits until the window has handled everything sent before (its answer to a marker is back).
    void Settle()
    {
        const QString marker = QStringLiteral("marker%1").arg(++m_markers);
        session.Deliver(kBobCall, QUuid::fromString(session.window->CallGuid()), QStringLiteral("c:") + marker);
        QTRY_COMPARE_WITH_TIMEOUT(session.LastSentText(nullptr), QStringLiteral("c:r:%1:not_supported").arg(marker),
                                  kLongWaitMs);
    }
    static constexpr int kLongWaitMs = 60000;

    JoinedWindow session{true};

private:
    int m_markers = 0;
};

} // namespace

// A moderator's "zap" and "end" repeated, and whiteboard-sharing requests withdrawn and sent
// again: each kind shows one box, however often it comes.
TEST_F(PeerBoxes, RepeatedRequestsShowOneBoxOfAKind)
{
    Confer(kBobClient);
    BoxWatch watch;
    for (int i = 0; i < 40; ++i) {
        session.Deliver(kBobCall, QUuid(), QStringLiteral("zap"));
        session.DeliverRaw(RequestPacket(kMalloryCall, kWhiteboardCode, false));
        session.DeliverRaw(RequestPacket(kMalloryCall, kWhiteboardCode, true));
    }
    Settle();
    watch.Look();
    EXPECT_EQ(watch.mostOpen, 2) << qPrintable(watch.texts.join('\n'));
    EXPECT_EQ(watch.texts.filter(QStringLiteral("disconnected by a moderator")).size(), 1);
    EXPECT_EQ(watch.texts.filter(QStringLiteral("Whiteboard Sharing")).size(), 1);

    // Once answered, the next request asks again.
    watch.closing = true;
    QTRY_VERIFY_WITH_TIMEOUT(BoxWatch::OpenBoxes().isEmpty(), kLongWaitMs);
    session.DeliverRaw(RequestPacket(kMalloryCall, kWhiteboardCode, false));
    Settle();
    watch.Look();
    EXPECT_EQ(watch.texts.filter(QStringLiteral("Whiteboard Sharing")).size(), 2);
}

// Every question about a participant shows its name as the text it is: markup in a name
// neither styles the question nor hides part of it.
TEST_F(PeerBoxes, AHostileNameIsShownAsPlainTextInEveryQuestion)
{
    Confer(kMalloryClient);
    BoxWatch watch;
    watch.closing = true;
    const QUuid own = QUuid::fromString(session.window->CallGuid());
    session.Deliver(kMalloryCall, own, QStringLiteral("c:remotecontrol:") + kMalloryCall.toString());
    session.DeliverRaw(RequestPacket(kMalloryCall, kWhiteboardCode, false));
    session.DeliverRaw(RequestPacket(kMalloryCall, kSupportCode, false));
    QTRY_VERIFY_WITH_TIMEOUT(watch.texts.size() >= 3, kLongWaitMs);
    Settle();
    ASSERT_EQ(watch.texts.size(), 3) << qPrintable(watch.texts.join('\n'));
    for (int i = 0; i < watch.texts.size(); ++i) {
        SCOPED_TRACE(watch.texts[i].toStdString());
        EXPECT_TRUE(watch.texts[i].contains(kHostileName));
        EXPECT_TRUE(watch.plain[i]);
    }
}

namespace {

constexpr quint32 kPresentationCode = 0x4B4D5250; // "KMRP"

// Bob leaves the session: the server tells the window so.
void Leave(JoinedWindow& session, const QUuid& call)
{
    const QString answer =
        session.server.Command(QStringLiteral("PGONE %1 %2").arg(JoinedWindow::Hex(call)).arg(session.Control()));
    ASSERT_TRUE(answer.startsWith(QLatin1String("OK"))) << answer.toStdString();
}

QMessageBox* OpenBoxWith(const QString& text)
{
    for (QMessageBox* box : BoxWatch::OpenBoxes())
        if (box->text().contains(text))
            return box;
    return nullptr;
}

} // namespace

// A question whose answer gives a right to a participant (or acts on one) closes unanswered when
// that participant leaves while it is open: Yes can no longer send a grant to a call id nobody
// holds, and the window's user is not left with a question about someone who is gone.
TEST_F(PeerBoxes, AQuestionAboutAParticipantWhoLeftClosesUnanswered)
{
    const QUuid own = QUuid::fromString(session.window->CallGuid());
    struct Row
    {
        const char* name;
        std::function<void()> ask;
        QString question;
    };
    const QList<Row> rows = {
        {"presentation request", [&] { session.DeliverRaw(RequestPacket(kBobCall, kPresentationCode, false)); },
         QStringLiteral("Make Bob the presenter")},
        {"remote-support request", [&] { session.DeliverRaw(RequestPacket(kBobCall, kSupportCode, false)); },
         QStringLiteral("Provide remote support to Bob")},
        {"whiteboard request", [&] { session.DeliverRaw(RequestPacket(kBobCall, kWhiteboardCode, false)); },
         QStringLiteral("Allow Bob Whiteboard Sharing")},
        {"a moderator's offer to take control",
         [&] {
             Confer(kBobClient);
             session.Deliver(kBobCall, own, QStringLiteral("c:remotecontrol:") + kBobCall.toString());
         },
         QStringLiteral("Allow Bob to take remote control")},
    };
    telarix::test::LogCapture log(LogMinimum);
    BoxWatch watch;
    watch.limit = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int grantsBefore = session.server.Count(35, QStringLiteral("control"));
        row.ask();
        QTRY_VERIFY_WITH_TIMEOUT(OpenBoxWith(row.question), kLongWaitMs);
        Leave(session, kBobCall);
        QTRY_VERIFY_WITH_TIMEOUT(!session.Bob(), kLongWaitMs);
        // A box that stayed is answered as a user would who did not see Bob go.
        QMessageBox* stayed = OpenBoxWith(row.question);
        EXPECT_FALSE(stayed);
        if (stayed)
            stayed->button(QMessageBox::Yes)->click();
        // Bob comes back (the same call id), and everything sent before has arrived.
        ASSERT_TRUE(session.Announce(kBobCall, kBobClient, QStringLiteral("Bob")));
        Settle();
        EXPECT_EQ(session.server.Count(35, QStringLiteral("control")), grantsBefore);
        EXPECT_TRUE(kn4::SessionClient()->presenterCall().isEmpty());
    }
    EXPECT_EQ(log.Messages().filter(QStringLiteral("Gui: Dialog Closed Unanswered, Its Participant Left")).size(),
              rows.size());
}

// A participant who leaves stops presenting and controlling for every check of the window, even
// when no revoke comes for it: when the same call id comes back, it is a newcomer whose word about
// control counts for nothing.
TEST_F(PeerBoxes, AParticipantWhoLeftHoldsNoRight)
{
    const QUuid own = QUuid::fromString(session.window->CallGuid());
    TelarixClient* client = kn4::SessionClient();
    ASSERT_TRUE(session.server.Command(QStringLiteral("GRANT %1 KMRP 0 %2").arg(JoinedWindow::Hex(kBobCall)).arg(session.Control()))
                    .startsWith(QLatin1String("OK")));
    QTRY_COMPARE_WITH_TIMEOUT(QUuid::fromString(client->presenterCall()), kBobCall, kLongWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(QUuid::fromString(client->controllerCall()), kBobCall, kLongWaitMs);

    Leave(session, kBobCall);
    QTRY_VERIFY_WITH_TIMEOUT(!session.Bob(), kLongWaitMs);
    EXPECT_TRUE(client->presenterCall().isEmpty());
    EXPECT_TRUE(client->controllerCall().isEmpty());
    EXPECT_FALSE(client->hasPresenter());
    EXPECT_FALSE(client->someoneHasControl());

    ASSERT_TRUE(session.Announce(kBobCall, kBobClient, QStringLiteral("Bob")));
    telarix::test::LogCapture log(LogMinimum);
    session.Deliver(kBobCall, own, QStringLiteral("c:revokecontrol:") + own.toString());
    Settle();
    EXPECT_EQ(log.Messages().filter(QStringLiteral("Data: Client Command Refused")).size(), 1)
        << qPrintable(log.Messages().join('\n'));
}
