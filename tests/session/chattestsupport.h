/*
 * Builds a chat dock whose every outgoing action lands in lists a test can read back. Input goes
 * in through the roster (people joining) or the widgets (a chosen target, typed text); the dock
 * answers through its host interface, and the fake host stores each call. A fixture has to be
 * alive for all of this, since it opens the settings store on construction and closes it on
 * destruction.
 */
#pragma once

// A chat dock wired to a real roster and to a recording stand-in for the main window, as the
// main window wires them, with a private settings store.

#include "foundation/dialogs.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/zbtextbrowser.h"
#include "session/chatdock.h"
#include "session/chathost.h"
#include "session/participantroster.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QSet>
#include <QTest>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <vector>

namespace telarix::test {

struct SentChat {
    QString call;
    QString text;
    bool operator==(const SentChat& o) const { return call == o.call && text == o.text; }
};

class FakeChatHost : public IChatHost
{
public:
    void SendChat(const QString& callGuid, const QString& text) override { sent.append({callGuid, text}); }
    void SendChatToModerators(const QString& text) override { toModerators.append(text); }
    void SendChatToAll(const QString& text) override { toAll.append(text); }
    void SendChatReply(const QString& callGuid, const QString& text) override { replies.append({callGuid, text}); }
    // Logs each command line before judging it, so refused ones are recorded too. Only "version",
    // in any letter case, succeeds; for others the reply is left untouched.
    HRESULT ExecuteTextCommand(const QString& callerGuid, const QString& commandLine, QString* reply) override
    {
        commands.append(commandLine);
        if (commandLine.compare(QLatin1String("version"), Qt::CaseInsensitive) == 0) {
            *reply = QStringLiteral("KN1 on Linux");
            return S_OK;
        }
        return E_FAIL;
    }
    // Records the request only; the participant's own state is not changed here.
    HRESULT SetParticipantMute(CParticipant* participant, bool muted) override
    {
        mutes.append({participant, muted});
        return S_OK;
    }

    QList<SentChat> sent;
    QStringList toModerators;
    QStringList toAll;
    QList<SentChat> replies;
    QStringList commands;
    QList<QPair<CParticipant*, bool>> mutes;
};

class ChatFixture
{
public:
    ChatFixture()
    {
        // A store left open earlier is closed before the new home exists, and opened again only
        // after it.
        SettingsClose();
        home = std::make_unique<TempConfigHome>();
        SettingsInit();
        roster = std::make_unique<ParticipantListDockWidget>(nullptr);
        dock = std::make_unique<ChatDockWidget>(nullptr);
        // Direct, so the dock has handled an arrival by the time the roster's emit returns.
        QObject::connect(roster.get(), &ParticipantListDockWidget::SignalParticipantEnter, dock.get(),
                         &ChatDockWidget::SlotParticipantEnter, Qt::DirectConnection);
        QObject::connect(roster.get(), &ParticipantListDockWidget::SignalParticipantUpdate, dock.get(),
                         &ChatDockWidget::SlotParticipantUpdate);
        QObject::connect(roster.get(), &ParticipantListDockWidget::SignalParticipantLeave, dock.get(),
                         &ChatDockWidget::SlotParticipantLeave);
        QObject::connect(roster.get(), &ParticipantListDockWidget::SignalInit, dock.get(), &ChatDockWidget::SlotInit);
        // The dock gets plain pointers to members of this fixture, which keeps ownership of them.
        dock->SetWidgets(&host, roster.get(), &selector, &view, &input, &label, &send, &scroll);
    }
    ~ChatFixture()
    {
        // The dock goes first because it was handed the roster's pointer, and both go before the
        // settings close. The widgets, being members, outlive this body.
        dock.reset();
        roster.reset();
        Pref::Clear();
        SettingsClose();
    }

    // The own entry, a moderator when asked.
    CParticipant* Join(bool moderator)
    {
        roster->AddLocalParticipant(kOwnCall, QStringLiteral("{0a000000-0000-0000-0000-0000000000aa}"),
                                    QStringLiteral("Me"));
        CParticipant* own = roster->OwnParticipant();
        if (own && moderator)
            roster->SetParticipantFlag(own, eFlagModerator, true);
        return own;
    }

    // Another conference client; n picks its GUIDs.
    CParticipant* Enter(int n, const QString& name, bool moderator = false)
    {
        // Both GUIDs end in n as twelve zero-padded decimal digits: 7 gives 000000000007.
        // Different n therefore never collide.
        roster->SlotParticipantEnter(Call(n), QStringLiteral("{c1000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')),
                                     eTerminalClient, name);
        CParticipant* p = nullptr;
        roster->FindByCall(Call(n), &p);
        if (p && moderator) {
            roster->SetParticipantFlag(p, eFlagCanModerate, true);
            roster->SetParticipantFlag(p, eFlagModerator, true);
        }
        return p;
    }

    static QString Call(int n) { return QStringLiteral("{CA000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')); }

    QStringList Targets() const
    {
        QStringList out;
        // An entry without text, as a combo box separator is, shows up as "--", so tests can check
        // its position too.
        for (int i = 0; i < selector.count(); ++i)
            out.append(selector.itemText(i).isEmpty() ? QStringLiteral("--") : selector.itemText(i));
        return out;
    }

    CParticipant* Group(const QString& guid)
    {
        CParticipant* p = nullptr;
        roster->FindByCall(guid, &p);
        return p;
    }

    // Makes the target current the way the user does, and waits for the queued slot.
    bool Choose(const QString& name)
    {
        const int index = selector.findText(name);
        if (index < 0)
            return false;
        // Selecting the index that is already current emits no change signal; the wait then
        // succeeds only if the dock is on that target already.
        selector.setCurrentIndex(index);
        return QTest::qWaitFor([&] { return dock->CurrentTarget() == name; }, 20000);
    }

    // Types text and presses Enter.
    HRESULT Type(const QString& text)
    {
        // Replaces whatever was in the input, then calls the slot directly, without a key event.
        input.setPlainText(text);
        return dock->SlotEnterPressed();
    }

    static void SetBool(const QString& key, bool on) { SettingsSetValue(key, on); }

    inline static const QString kOwnCall = QStringLiteral("{0B000000-0000-0000-0000-0000000000BB}");

    // Declared first, hence destroyed last, after the store has been closed.
    std::unique_ptr<TempConfigHome> home;
    FakeChatHost host;
    QComboBox selector;
    ZbTextBrowser view;
    ZbTextEdit input;
    QLabel label;
    QPushButton send;
    QPushButton scroll;
    std::unique_ptr<ParticipantListDockWidget> roster;
    std::unique_ptr<ChatDockWidget> dock;
};

// The slowest of all but the slowest percent of the handling times (nanoseconds), in
// milliseconds: a loaded test machine may stall any one event, a cost that grows with the
// session stalls them all.
inline qint64 NearWorstMs(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    // With 200 times the index is 200 - 1 - 2 = 197, skipping the two slowest. Under 100 times
    // nothing is skipped and the maximum counts. The division drops fractions: 1999999 ns gives 1.
    return times.empty() ? 0 : times[times.size() - 1 - times.size() / 100] / 1000000;
}

} // namespace telarix::test
