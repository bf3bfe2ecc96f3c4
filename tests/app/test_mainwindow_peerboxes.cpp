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
