// "Presentation Settings" while presenting, on a real X server: the window joins the data-server
// fixture with the real sharing library and presents; Alt+G opens the share chooser, whose HideMe
// box turned off puts the program's windows into the captured picture
// at the next capture, and turned on again hides them. The choice is kept in the settings.

#include "joinedwindow.h"

#include "capture/captureconfig.h"
#include "capture/sharechooser.h"
#include "foundation/zbstateengine.h"
#include "session/telarixclient.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using namespace joinedtest;

constexpr int kChooserWaitMs = joinedtest::kWaitMs;

// The share of the window's pixels in the picture that are the mask's solid green.
double GreenShare(const QImage& picture, const QRect& area)
{
    const QRect inside = area.intersected(picture.rect());
    if (inside.isEmpty())
        return -1;
    qint64 green = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            green += qRed(p) < 16 && qGreen(p) > 230 && qBlue(p) < 16;
        }
    }
    return double(green) / double(qint64(inside.width()) * inside.height());
}

// The share of green in the window's place in the pictures the library captures from now on, one
// after another, until `wanted` holds; -1 when no picture came. A grab that had begun before the
// change may still hold the old state, so the second picture decides too.
double GreenWhenSettled(TelarixClient& client, const QRect& area, const std::function<bool(double)>& wanted)
{
    ZbEvent* events = ZbStateEngine::Instance() ? ZbStateEngine::Instance()->Event() : nullptr;
    if (!events)
        return -1;
    double share = -1;
    for (int i = 0; i < 2; ++i) {
        // The picture comes on the capture thread; it is read here once it has crossed over.
        QImage picture;
        QObject receiver;
        QObject::connect(events, &ZbEvent::SignalLocalBitmap, &receiver,
                         [&picture](const QImage& image) { picture = image.copy(); }, Qt::QueuedConnection);
        client.RequestRefresh();
        if (!QTest::qWaitFor([&picture] { return !picture.isNull(); }, kChooserWaitMs))
            return -1;
        share = GreenShare(picture, area);
        if (wanted(share))
            break;
    }
    return share;
}

// Answers the share chooser once it shows: its HideMe box, by the keyboard, to `hide`; then OK.
// The chooser runs in an event loop of its own, so it is answered from a timer; the caller stops
// the timer when no chooser came.
std::unique_ptr<QTimer> AnswerTheChooser(bool hide, bool* answered)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(50);
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, [timer, hide, answered] {
        auto* dialog = qobject_cast<ZB::CAppChooser*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !dialog->GetHideMeBox())
            return;
        timer->stop();
        QCheckBox* box = dialog->GetHideMeBox();
        if (box->isChecked() != hide) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        *answered = dialog->GetHideMeBox()->isChecked() == hide;
        QTest::mouseClick(dialog->GetOkButton(), Qt::LeftButton);
    });
    poll->start();
    return poll;
}

} // namespace

TEST(X11MainWindowPresentationSettings, HideMeChangedWhilePresentingTakesEffectAtTheNextCaptureAndIsKept)
{
    JoinedWindow joined(true);
    ASSERT_TRUE(joined.Join());
    kn4& w = *joined.window;
    TelarixClient* client = kn4::SessionClient();
    ASSERT_TRUE(client);
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != &w && other->isVisible())
            other->hide();
    w.show();
    w.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), kChooserWaitMs);

    // The server gives the host the presentation; a host shares at once, or after the share
    // chooser where it does not share automatically: that one is answered as it stands.
    bool first = false;
    std::unique_ptr<QTimer> chooser = AnswerTheChooser(true, &first);
    if (!client->iAmPresenter())
        ASSERT_TRUE(joined.server
                        .Command(QStringLiteral("GRANT %1 KMRP 0 %2")
                                     .arg(JoinedWindow::Hex(QUuid::fromString(client->ownCallGuid())))
                                     .arg(joined.Control()))
                        .startsWith(QLatin1String("OK")));
    QTRY_VERIFY_WITH_TIMEOUT(w.IsPresenter() && w.IsPresenting(), kChooserWaitMs);
    chooser.reset();
    ASSERT_TRUE(client->GetHideMe()) << "HideMe is on by default";
    // The pictures are the test's: the window's own preview of them is a dialog of its own, kept
    // out of the picture always, which would stand over the window.
    ZbEvent* events = ZbStateEngine::Instance()->Event();
    QObject::disconnect(events, SIGNAL(SignalLocalBitmap(QImage)), &w, SLOT(SlotLocalBitmap(QImage)));
    const QRect window = w.geometry().adjusted(2, 2, -2, -2);
    const auto hidden = [](double green) { return green > 0.95; };
    const auto shown = [](double green) { return green >= 0 && green < 0.05; };
    EXPECT_PRED1(hidden, GreenWhenSettled(*client, window, hidden)) << "the window is hidden to begin with";

    // While presenting the button is live, and one keystroke still does one thing: Alt+G is the
    // button's, Alt+T the Tools menu's.
    QList<QKeySequence> keys;
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && !b->shortcut().isEmpty())
            keys << b->shortcut();
    for (QAction* menu : w.menuBar()->actions())
        if (!QKeySequence::mnemonic(menu->text()).isEmpty())
            keys << QKeySequence::mnemonic(menu->text());
    EXPECT_EQ(keys.count(QKeySequence(Qt::ALT | Qt::Key_G)), 1);
    EXPECT_EQ(keys.count(QKeySequence(Qt::ALT | Qt::Key_T)), 1);
    for (const QKeySequence& key : keys)
        EXPECT_EQ(keys.count(key), 1) << qPrintable(key.toString());

    // HideMe off in the chooser: the window is in the picture from the next capture on.
    bool answered = false;
    chooser = AnswerTheChooser(false, &answered);
    w.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), kChooserWaitMs);
    QTest::keyClick(&w, Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(answered && !QApplication::activeModalWidget(), kChooserWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.IsPresenter() && w.IsPresenting(), kChooserWaitMs);
    EXPECT_FALSE(client->GetHideMe());
    EXPECT_PRED1(shown, GreenWhenSettled(*client, window, shown));
    // Kept: the settings hold it, and a later start reads it back.
    ZB::CaptureConfig later;
    later.Load();
    EXPECT_FALSE(later.GetHideMe());

    // On again: hidden again at the next capture.
    answered = false;
    chooser = AnswerTheChooser(true, &answered);
    w.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), kChooserWaitMs);
    QTest::keyClick(&w, Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(answered && !QApplication::activeModalWidget(), kChooserWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.IsPresenter() && w.IsPresenting(), kChooserWaitMs);
    EXPECT_TRUE(client->GetHideMe());
    EXPECT_PRED1(hidden, GreenWhenSettled(*client, window, hidden));
    later.Load();
    EXPECT_TRUE(later.GetHideMe());
    w.hide();
}
