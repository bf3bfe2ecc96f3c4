#pragma once

// Records what a ZbEvent announces, as the main window receives it: every signal connected
// with Qt::QueuedConnection to an object of the GUI thread, written down as one text per
// signal ("ConnectedData(1,0,1)", "SessionTitle(N/A)").

#include "foundation/zbstateengine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QThread>

namespace telarix::test {

class StateRecorder : public QObject
{
public:
    explicit StateRecorder(ZbStateEngine& engine) : m_engine(engine)
    {
        ZbEvent* e = engine.Event();
        const auto q = Qt::QueuedConnection;
        auto b = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
        connect(e, &ZbEvent::SignalRunningAsAdmin, this, [=, this](bool v) { Add("RunningAsAdmin(" + b(v) + ")"); }, q);
        connect(e, &ZbEvent::SignalSslAvailable, this, [=, this](bool v) { Add("SslAvailable(" + b(v) + ")"); }, q);
        connect(e, &ZbEvent::SignalConnectedData, this,
                [=, this](bool c, bool o, bool x) { Add("ConnectedData(" + b(c) + "," + b(o) + "," + b(x) + ")"); }, q);
        connect(e, &ZbEvent::SignalConnectedVoip, this,
                [=, this](bool c, bool o, bool x) { Add("ConnectedVoip(" + b(c) + "," + b(o) + "," + b(x) + ")"); }, q);
        connect(e, &ZbEvent::SignalConnectedCall, this, [=, this](bool c) { Add("ConnectedCall(" + b(c) + ")"); }, q);
        connect(e, &ZbEvent::SignalSessionAccessCode, this, [this](const QString& s) { Add("SessionAccessCode(" + s + ")"); }, q);
        connect(e, &ZbEvent::SignalSessionTitle, this, [this](const QString& s) { Add("SessionTitle(" + s + ")"); }, q);
        connect(e, &ZbEvent::SignalSessionDialInNumbers, this,
                [this](const QString& a, const QString& c) { Add("SessionDialInNumbers(" + a + "," + c + ")"); }, q);
        connect(e, &ZbEvent::SignalUnrecognizedMedia, this, [this] { Add(QStringLiteral("UnrecognizedMedia()")); }, q);
        connect(e, &ZbEvent::SignalCorruptMedia, this, [this](const QString& s) { Add("CorruptMedia(" + s + ")"); }, q);
        connect(e, &ZbEvent::SignalReBootRequired, this, [this](const QString& s) { Add("ReBootRequired(" + s + ")"); }, q);
        connect(e, &ZbEvent::SignalDriverDisabled, this, [this](const QString& s) { Add("DriverDisabled(" + s + ")"); }, q);
        connect(e, &ZbEvent::SignalDriverNotFound, this, [this](const QString& s) { Add("DriverNotFound(" + s + ")"); }, q);
        connect(e, &ZbEvent::SignalUsingDriver, this, [=, this](bool v) { Add("UsingDriver(" + b(v) + ")"); }, q);
        connect(e, &ZbEvent::SignalLocalBitmap, this, [this](const QImage& i) {
            Add(QStringLiteral("LocalBitmap(%1x%2)").arg(i.width()).arg(i.height()));
        }, q);
        connect(e, &ZbEvent::SignalTryCloseWindow, this, [this] { Add(QStringLiteral("TryCloseWindow()")); }, q);
        connect(e, &ZbEvent::SignalChatReset, this, [this] { Add(QStringLiteral("ChatReset()")); }, q);
    }

    // Everything announced since the last call, in arrival order. Sends a chat-reset notice as
    // an end mark and waits (generously) until it has arrived, so that "nothing announced" is
    // seen without waiting for a fixed time.
    QStringList Take()
    {
        m_engine.EmitChatReset();
        const bool arrived = QTest::qWaitFor([this] { return !m_events.isEmpty() && m_events.last() == "ChatReset()"; },
                                             60000);
        EXPECT_TRUE(arrived) << "the end mark never arrived";
        QStringList out = m_events;
        m_events.clear();
        if (arrived)
            out.removeLast();
        return out;
    }

    // The events delivered so far, without an end mark.
    const QStringList& Delivered() const { return m_events; }

private:
    void Add(const QString& text)
    {
        // Every receiver runs on the thread the main window would use.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << text.toStdString();
        m_events.append(text);
    }

    ZbStateEngine& m_engine;
    QStringList m_events;
};

} // namespace telarix::test
