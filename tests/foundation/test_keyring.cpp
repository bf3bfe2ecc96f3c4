// Passwords in the settings store against a keyring double behind SecretBackend: settings calls
// run none of the caller's events and never wait while the keyring is slow, what waits for a
// password goes on when the keyring answers, the last change of a key wins, closing the store
// flushes, a keyring that fails leaves the password in the file, one the person refuses keeps it
// for the run only, one that misses a call is asked again, and a removal made while the keyring
// could not be reached wins over the old entry at the next start.

#include "foundation/secretstore.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "keyringwait.h"
#include "logcapture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QWaitCondition>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace telarix::test;

namespace {

const QString kAcct = QStringLiteral("pref_acctPassword");
const QString kVoip = QStringLiteral("pref_voipPassword");
const QString kSession = QStringLiteral("custom_sessionPassword");
const QString kProxy = QStringLiteral("mem_proxyPassword");
const QString kProxyHttp = QStringLiteral("proxyPasswordHttp");
const QString kService = QStringLiteral("Telarix");
const QString kNoKeyringNotice = QStringLiteral("Gui: No keyring available; passwords are stored in the settings file");

// A keyring in memory. Operations are answered at once, or held until Resume; an unreachable
// keyring fails every operation, one that refuses writes fails those, and one that the person
// refuses refuses them. The next Busy() operations get no answer in time (Busy).
class FakeKeyring : public SecretBackend
{
public:
    void Read(const QString& service, const QString& key, SecretDone done) override
    {
        Handle({Kind::Read, service, key, QString(), std::move(done)});
    }
    void Write(const QString& service, const QString& key, const QString& value, SecretDone done) override
    {
        Handle({Kind::Write, service, key, value, std::move(done)});
    }
    void Remove(const QString& service, const QString& key, SecretDone done) override
    {
        Handle({Kind::Remove, service, key, QString(), std::move(done)});
    }

    // Unlocked once the person no longer refuses it (another program unlocked it).
    bool Unlocked() override
    {
        QMutexLocker locker(&m_lock);
        return m_reachable && !m_personRefuses;
    }

    void Hold()
    {
        QMutexLocker locker(&m_lock);
        m_hold = true;
    }
    // Answers the held operations, in order, on the calling thread, and every later one at once.
    void Resume()
    {
        std::vector<Op> held;
        {
            QMutexLocker locker(&m_lock);
            m_hold = false;
            held.swap(m_held);
        }
        for (Op& op : held)
            Answer(op);
    }
    // Waits until an operation is held; false after 60 s.
    bool WaitForHeld()
    {
        QMutexLocker locker(&m_lock);
        const QDeadlineTimer deadline(60000);
        while (m_held.empty()) {
            if (!m_changed.wait(&m_lock, deadline))
                return false;
        }
        return true;
    }
    void SetReachable(bool reachable)
    {
        QMutexLocker locker(&m_lock);
        m_reachable = reachable;
    }
    void SetBusLost(bool lost)
    {
        QMutexLocker locker(&m_lock);
        m_busLost = lost;
    }
    void SetRefuseWrites(bool refuse)
    {
        QMutexLocker locker(&m_lock);
        m_refuseWrites = refuse;
    }
    void SetPersonRefuses(bool refuses)
    {
        QMutexLocker locker(&m_lock);
        m_personRefuses = refuses;
    }
    void SetBusyAnswers(int count)
    {
        QMutexLocker locker(&m_lock);
        m_busyAnswers = count;
    }
    // Operations asked of the keyring so far.
    int Asked()
    {
        QMutexLocker locker(&m_lock);
        return m_asked;
    }
    void Put(const QString& key, const QString& value)
    {
        QMutexLocker locker(&m_lock);
        m_entries.insert(kService + QLatin1Char('/') + key, value);
    }
    std::optional<QString> Entry(const QString& key)
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_entries.constFind(kService + QLatin1Char('/') + key);
        return it == m_entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

private:
    enum class Kind { Read, Write, Remove };
    struct Op {
        Kind kind;
        QString service;
        QString key;
        QString value;
        SecretDone done;
    };

    void Handle(Op op)
    {
        {
            QMutexLocker locker(&m_lock);
            ++m_asked;
            if (m_hold) {
                m_held.push_back(std::move(op));
                m_changed.wakeAll();
                return;
            }
        }
        Answer(op);
    }

    void Answer(Op& op)
    {
        SecretAnswer answer;
        {
            QMutexLocker locker(&m_lock);
            const QString id = op.service + QLatin1Char('/') + op.key;
            if (m_busLost) {
                answer = {SecretStatus::Lost, QString(), QStringLiteral("bus closed")};
            } else if (!m_reachable) {
                answer = {SecretStatus::Failed, QString(), QStringLiteral("unreachable")};
            } else if (m_busyAnswers > 0) {
                --m_busyAnswers;
                answer = {SecretStatus::Busy, QString(), QStringLiteral("no reply")};
            } else if (m_personRefuses) {
                answer = {SecretStatus::Refused, QString(), QStringLiteral("prompt dismissed")};
            } else if (op.kind == Kind::Read) {
                const auto it = m_entries.constFind(id);
                answer = it == m_entries.constEnd() ? SecretAnswer{SecretStatus::NotFound, QString(), QString()}
                                                    : SecretAnswer{SecretStatus::Ok, *it, QString()};
            } else if (op.kind == Kind::Write) {
                if (m_refuseWrites) {
                    answer = {SecretStatus::Failed, QString(), QStringLiteral("refused")};
                } else {
                    m_entries.insert(id, op.value);
                    answer = {SecretStatus::Ok, QString(), QString()};
                }
            } else {
                answer = {m_entries.remove(id) > 0 ? SecretStatus::Ok : SecretStatus::NotFound, QString(), QString()};
            }
        }
        op.done(answer);
    }

    QMutex m_lock; // guards every member below
    QWaitCondition m_changed;
    QHash<QString, QString> m_entries;
    std::vector<Op> m_held;
    bool m_hold = false;
    bool m_reachable = true;
    bool m_busLost = false;
    bool m_refuseWrites = false;
    bool m_personRefuses = false;
    int m_busyAnswers = 0;
    int m_asked = 0;
};

class FakeKeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsClose();
        m_home = std::make_unique<TempConfigHome>();
        m_keyring = std::make_shared<FakeKeyring>();
        SecretStoreSetBackend(m_keyring);
    }
    void TearDown() override
    {
        m_keyring->Resume();
        SettingsClose();
        SecretStoreSetBackend(nullptr);
        m_home.reset();
    }

    // A start of the program: the store opens and reads the passwords the keyring holds.
    void Start()
    {
        SettingsClose();
        ASSERT_EQ(SettingsInit(), S_OK);
        ASSERT_TRUE(SettleKeyring());
    }

    QString StoreFile(const QString& application = QStringLiteral("Telarix")) const
    {
        return m_home->configPath() + QStringLiteral("/Zorbeth/") + application + QStringLiteral(".conf");
    }
    QByteArray FileBytes(const QString& application = QStringLiteral("Telarix")) const
    {
        QFile file(StoreFile(application));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The store's file as another program sees it.
    QVariant InFile(const QString& key) const { return QSettings(StoreFile(), QSettings::IniFormat).value(key); }

    std::unique_ptr<TempConfigHome> m_home;
    std::shared_ptr<FakeKeyring> m_keyring;
};

TEST_F(FakeKeyringTest, CallsWhileTheKeyringIsSlowRunNoEventsOfTheCaller)
{
    m_keyring->Put(kAcct, QStringLiteral("stored-acct"));
    m_keyring->Put(kVoip, QStringLiteral("stored-voip"));
    Start();
    ASSERT_TRUE(KeyringAnswers());
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("stored-acct"));

    m_keyring->Hold();
    QObject context;
    int queued = 0;
    int timer = 0;
    QMetaObject::invokeMethod(&context, [&queued] { ++queued; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &context, [&timer] { ++timer; });

    // Writes, removals and clears, and reads of what they changed, while the keyring holds every
    // operation.
    ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("first")), S_OK);
    ASSERT_TRUE(m_keyring->WaitForHeld());
    ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("second")), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("second"));
    ASSERT_EQ(SettingsSetText(kSession, QStringLiteral("session-1")), S_OK);
    EXPECT_EQ(SettingsGetText(kSession, QStringLiteral("none"), false), QStringLiteral("session-1"));
    ASSERT_EQ(SettingsRemove(kVoip), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(kVoip, QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_EQ(SettingsSetScrambledText(kProxy, QStringLiteral("proxy-1")), S_OK);
    ASSERT_EQ(SettingsSetScrambledText(kProxy, QString()), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(kProxy, QStringLiteral("none")), QString());
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(timer, 0);

    // A key nobody has read yet reads as its default at once, without the keyring's answer, and
    // is still to come; no events run meanwhile.
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("proxyPassword5"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(SettingsSecretPending(QStringLiteral("proxyPassword5")));
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(timer, 0);
    m_keyring->Resume();

    // The keyring ends with the last change of each key; the file holds no password and no
    // removal still to do.
    ASSERT_TRUE(SecretStoreFlush(60000));
    EXPECT_EQ(m_keyring->Entry(kAcct), QStringLiteral("second"));
    EXPECT_EQ(m_keyring->Entry(kSession), QStringLiteral("session-1"));
    EXPECT_EQ(m_keyring->Entry(kVoip), std::nullopt);
    EXPECT_EQ(m_keyring->Entry(kProxy), std::nullopt);
    const QByteArray file = FileBytes();
    for (const char* text : {"first", "second", "proxy-1"})
        EXPECT_FALSE(file.contains(EncodeScrambledText(QString::fromLatin1(text)).toLatin1())) << text;
    EXPECT_FALSE(file.contains("session-1"));
    EXPECT_FALSE(InFile(QStringLiteral("_keyringRemovals")).isValid()) << file.constData();
    // Cleared, not removed: the empty value stays in the file and wins over any keyring entry.
    EXPECT_EQ(InFile(kProxy), QVariant(QString()));

    // The caller's own events run once its event loop runs again.
    QTRY_COMPARE_WITH_TIMEOUT(queued, 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(timer, 1, 30000);
}

// What a change made while the keyring could not be reached reads as at the next start, when the
// keyring answers again and still holds the old entry; and what the keyring holds afterwards.
TEST_F(FakeKeyringTest, ChangesMadeWhileTheKeyringWasUnreachableWinAtTheNextStart)
{
    enum class Change { Remove, SetEmptyText, ClearScrambled, SetScrambled, None };
    struct Case {
        QString key;
        Change change;
        QString def;
        QString readsAs;
        std::optional<QString> keyringAfter;
    };
    const QString old = QStringLiteral("old");
    const std::vector<Case> cases = {
        {kAcct, Change::Remove, QStringLiteral("none"), QStringLiteral("none"), std::nullopt},
        {kSession, Change::SetEmptyText, QStringLiteral("none"), QStringLiteral("none"), std::nullopt},
        {kProxy, Change::ClearScrambled, QStringLiteral("none"), QString(), std::nullopt},
        {kProxyHttp, Change::SetScrambled, QStringLiteral("none"), QStringLiteral("new"), QStringLiteral("new")},
        {kVoip, Change::None, QStringLiteral("none"), old, old},
    };
    for (const Case& c : cases)
        m_keyring->Put(c.key, old);
    auto read = [](const Case& c) {
        return c.key.startsWith(QLatin1String("custom_")) ? SettingsGetText(c.key, c.def, false)
                                                          : SettingsGetScrambledText(c.key, c.def);
    };

    // First run: no keyring answers.
    m_keyring->SetReachable(false);
    LogCapture log;
    Start();
    EXPECT_FALSE(KeyringAnswers());
    for (const Case& c : cases) {
        switch (c.change) {
        case Change::Remove:
            ASSERT_EQ(SettingsRemove(c.key), S_OK);
            break;
        case Change::SetEmptyText:
            ASSERT_EQ(SettingsSetText(c.key, QStringLiteral("  ")), S_OK);
            break;
        case Change::ClearScrambled:
            ASSERT_EQ(SettingsSetScrambledText(c.key, QString()), S_OK);
            break;
        case Change::SetScrambled:
            ASSERT_EQ(SettingsSetScrambledText(c.key, QStringLiteral("new")), S_OK);
            break;
        case Change::None:
            break;
        }
        if (c.change != Change::None) {
            EXPECT_EQ(read(c), c.readsAs) << c.key.toStdString();
        }
    }
    ASSERT_EQ(SettingsClose(), 0);
    EXPECT_EQ(log.Messages().count(kNoKeyringNotice), 1) << log.Messages().join(QLatin1Char('\n')).toStdString();

    // Second run: the keyring is back with the old entries.
    m_keyring->SetReachable(true);
    Start();
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.readsAs) << c.key.toStdString();
    ASSERT_TRUE(SecretStoreFlush(60000));
    for (const Case& c : cases) {
        EXPECT_EQ(m_keyring->Entry(c.key), c.keyringAfter) << c.key.toStdString();
        EXPECT_EQ(read(c), c.readsAs) << c.key.toStdString();
    }
    EXPECT_FALSE(InFile(QStringLiteral("_keyringRemovals")).isValid()) << FileBytes().constData();
    EXPECT_FALSE(InFile(kProxyHttp).isValid()) << "moved into the keyring";

    // Third run: nothing changes any more.
    Start();
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.readsAs) << c.key.toStdString();
}

TEST_F(FakeKeyringTest, AWriteTheKeyringRefusesStaysInTheFile)
{
    Start();
    ASSERT_TRUE(KeyringAnswers());
    LogCapture log;
    m_keyring->SetRefuseWrites(true);
    ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("kept-acct")), S_OK);
    ASSERT_EQ(SettingsSetText(kSession, QStringLiteral("kept-session")), S_OK);
    ASSERT_TRUE(SecretStoreFlush(60000));
    EXPECT_FALSE(KeyringAnswers());

    EXPECT_EQ(InFile(kAcct).toString(), EncodeScrambledText(QStringLiteral("kept-acct")));
    EXPECT_EQ(InFile(kSession).toString(), QStringLiteral("kept-session"));
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("kept-acct"));
    EXPECT_EQ(SettingsGetText(kSession, QString(), false), QStringLiteral("kept-session"));
    EXPECT_EQ(m_keyring->Entry(kAcct), std::nullopt);
    EXPECT_EQ(log.Messages().count(kNoKeyringNotice), 1) << log.Messages().join(QLatin1Char('\n')).toStdString();

    // Known to be unavailable: the next password goes to the file at once.
    ASSERT_EQ(SettingsSetScrambledText(kVoip, QStringLiteral("voip")), S_OK);
    EXPECT_EQ(InFile(kVoip).toString(), EncodeScrambledText(QStringLiteral("voip")));
}

TEST_F(FakeKeyringTest, ClosingTheStoreFlushesQueuedWrites)
{
    Start();
    ASSERT_TRUE(KeyringAnswers());

    // The keyring answers while the store is being closed: it has the password afterwards.
    m_keyring->Hold();
    ASSERT_EQ(SettingsSetText(kSession, QStringLiteral("session-1")), S_OK);
    std::thread resume([this] {
        m_keyring->WaitForHeld();
        m_keyring->Resume();
    });
    ASSERT_EQ(SettingsClose(), 0);
    resume.join();
    EXPECT_EQ(m_keyring->Entry(kSession), QStringLiteral("session-1"));
    EXPECT_FALSE(FileBytes().contains("session-1"));

    // A keyring that does not answer in time at the end of a run: the password is not written
    // to the file then, when no box can say so any more; nor by a write after that.
    Start();
    LogCapture log;
    SettingsTellFailures();
    m_keyring->Hold();
    ASSERT_EQ(SettingsSetText(kSession, QStringLiteral("session-2")), S_OK);
    ASSERT_TRUE(m_keyring->WaitForHeld());
    EXPECT_FALSE(SecretStoreFlush(50));
    EXPECT_FALSE(InFile(kSession).isValid()) << FileBytes().constData();
    ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("typed-late")), S_OK);
    // Its late answer changes nothing.
    m_keyring->Resume();
    ASSERT_EQ(SettingsClose(), 0);
    const QByteArray file = FileBytes();
    EXPECT_FALSE(file.contains("session-2")) << file.constData();
    EXPECT_FALSE(file.contains(EncodeScrambledText(QStringLiteral("typed-late")).toLatin1())) << file.constData();
    EXPECT_FALSE(file.contains("typed-late")) << file.constData();
    EXPECT_EQ(log.Messages().count(kNoKeyringNotice), 0);
    EXPECT_TRUE(log.Messages().filter(QStringLiteral("No keyring is available")).isEmpty());
}

// A password this run does not know yet (the keyring holds its read) or at all (the person left
// the keyring locked, or the keyring went away before it answered) reads as empty; writing that empty value back, directly, as a default or
// through a preference saved unchanged, leaves the stored password alone, in this run and the
// next.
TEST_F(FakeKeyringTest, AnEmptyValueNeverReplacesAPasswordThisRunDoesNotKnow)
{
    enum class Why { Held, Refused, Gone, BusLost };
    for (const Why why : {Why::Held, Why::Refused, Why::Gone, Why::BusLost}) {
        SCOPED_TRACE(why == Why::Held ? "held" : why == Why::Refused ? "refused" : why == Why::Gone ? "gone" : "bus lost");
        m_keyring->Put(kAcct, QStringLiteral("stored-acct"));
        m_keyring->Put(kVoip, QStringLiteral("stored-voip"));
        SettingsClose();
        if (why == Why::Refused)
            m_keyring->SetPersonRefuses(true);
        else
            m_keyring->Hold();
        SecretStoreSetSlowNotice(50);
        // From before the start: on a loaded machine the notice of a slow keyring may come before
        // the test sees the read held.
        LogCapture log;
        ASSERT_EQ(SettingsInit(), S_OK);
        if (why == Why::Gone) {
            // The session bus ends (a logout) while the keyring, slow, holds the reads.
            ASSERT_TRUE(m_keyring->WaitForHeld());
            QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("Gui: Keyring: still waiting for an answer")), 60000);
            m_keyring->SetReachable(false);
            m_keyring->Resume();
        }
        if (why == Why::BusLost) {
            // The session bus ends while the keyring holds the reads, before any notice of a slow
            // keyring: a keyring that went away with it is not one that was never there.
            ASSERT_TRUE(m_keyring->WaitForHeld());
            m_keyring->SetBusLost(true);
            m_keyring->Resume();
        }
        if (why == Why::Held) {
            ASSERT_TRUE(m_keyring->WaitForHeld());
            EXPECT_TRUE(SettingsSecretPending(kAcct));
            EXPECT_FALSE(SettingsSecretWithheld(kAcct));
        } else {
            ASSERT_TRUE(SettleKeyring());
            EXPECT_FALSE(SettingsSecretPending(kAcct));
            EXPECT_TRUE(SettingsSecretWithheld(kAcct));
        }
        EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QString());
        {
            QLineEdit field;
            Pref& pref = *Pref::RegisterScrambledWidget(kAcct, QString(), &field, Pref::GroupAccount);
            EXPECT_TRUE(pref.AwaitsKeyring());
            Pref::SaveAll();
            Pref::Clear();
        }
        ASSERT_EQ(SettingsSetScrambledText(kAcct, QString()), S_OK);
        ASSERT_EQ(SettingsSetValue(kVoip, QString()), S_OK);
        EXPECT_EQ(SettingsGetText(kVoip, QString(), true), QString());
        // A password typed now is this run's, whatever the keyring does.
        ASSERT_EQ(SettingsSetScrambledText(kSession, QStringLiteral("typed")), S_OK);
        EXPECT_FALSE(SettingsSecretWithheld(kSession));
        EXPECT_FALSE(InFile(kAcct).isValid()) << FileBytes().constData();
        EXPECT_FALSE(InFile(kVoip).isValid()) << FileBytes().constData();
        EXPECT_FALSE(InFile(QStringLiteral("_keyringRemovals")).isValid()) << FileBytes().constData();
        m_keyring->Resume();
        m_keyring->SetPersonRefuses(false);
        m_keyring->SetReachable(true);
        m_keyring->SetBusLost(false);
        SecretStoreSetSlowNotice(2000);
        ASSERT_TRUE(SecretStoreFlush(60000));
        ASSERT_EQ(SettingsClose(), 0);
        EXPECT_EQ(m_keyring->Entry(kAcct), QStringLiteral("stored-acct"));
        EXPECT_EQ(m_keyring->Entry(kVoip), QStringLiteral("stored-voip"));

        // The next run reads them back.
        Start();
        EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("stored-acct"));
        EXPECT_EQ(SettingsGetScrambledText(kVoip, QString()), QStringLiteral("stored-voip"));
        EXPECT_EQ(m_keyring->Entry(kAcct), QStringLiteral("stored-acct"));
    }
}

// A write the keyring fails after the store moved to another profile is kept in the file of the
// store it was made in.
TEST_F(FakeKeyringTest, AFailedWriteReturnsToTheStoreItWasMadeIn)
{
    Start();
    ASSERT_TRUE(KeyringAnswers());
    m_keyring->Hold();
    ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("default-profile")), S_OK);
    ASSERT_TRUE(m_keyring->WaitForHeld());
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix-bob")), S_OK);
    m_keyring->SetReachable(false);
    m_keyring->Resume();
    ASSERT_TRUE(SecretStoreFlush(60000));

    const QString scrambled = EncodeScrambledText(QStringLiteral("default-profile"));
    EXPECT_EQ(InFile(kAcct).toString(), scrambled);
    EXPECT_FALSE(FileBytes(QStringLiteral("Telarix-bob")).contains(scrambled.toLatin1()));
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QStringLiteral("none")), QStringLiteral("default-profile"));
}

// A password read before the keyring has answered: the GUI thread gets the default at once,
// nothing stands in for the password in the store, a preference loaded meanwhile saves nothing
// of its own, and what waits for the password goes on once the keyring answers.
TEST_F(FakeKeyringTest, WhatWaitsForAPasswordGoesOnWhenTheKeyringAnswers)
{
    m_keyring->Put(kAcct, QStringLiteral("stored-acct"));
    m_keyring->Hold();
    SettingsClose();
    ASSERT_EQ(SettingsInit(), S_OK);
    ASSERT_TRUE(m_keyring->WaitForHeld());

    EXPECT_EQ(SettingsGetScrambledText(kAcct, QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(SettingsSecretPending(kAcct));
    EXPECT_TRUE(SettingsSecretsPending());
    QLineEdit field;
    Pref& pref = *Pref::RegisterScrambledWidget(kAcct, QString(), &field, Pref::GroupAccount);
    EXPECT_TRUE(pref.AwaitsKeyring());
    EXPECT_EQ(field.text(), QString());
    // Saved unchanged (as the start's network set-up saves every preference), it removes nothing.
    Pref::SaveAll();
    QObject context;
    QString signedInWith;
    int runs = 0;
    SettingsWhenSecretsKnown(&context, [&] {
        ++runs;
        signedInWith = SettingsGetScrambledText(kAcct, QString());
    });
    {
        QObject gone;
        SettingsWhenSecretsKnown(&gone, [&runs] { runs += 100; });
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(InFile(QStringLiteral("_keyringRemovals")).isValid()) << FileBytes().constData();
    EXPECT_FALSE(InFile(kAcct).isValid()) << FileBytes().constData();

    m_keyring->Resume();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
    EXPECT_EQ(signedInWith, QStringLiteral("stored-acct"));
    QTRY_VERIFY_WITH_TIMEOUT(!pref.AwaitsKeyring(), 30000);
    EXPECT_EQ(field.text(), QStringLiteral("stored-acct"));
    EXPECT_EQ(pref.Value().toString(), QStringLiteral("stored-acct"));
    EXPECT_FALSE(SettingsSecretPending(kAcct));
    EXPECT_EQ(m_keyring->Entry(kAcct), QStringLiteral("stored-acct"));

    // Nothing waits any more: a later wait ends from the event loop, once.
    SettingsWhenSecretsKnown(&context, [&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
    QTRY_COMPARE_WITH_TIMEOUT(runs, 2, 30000);
    Pref::Clear();
}

// The person refuses the keyring (cancels its prompt): that password and every later one of the
// run is kept in memory only, never in the file; the keyring is not asked again in this run; the
// log and the user are told once; the next run asks the keyring again and finds nothing.
TEST_F(FakeKeyringTest, APasswordThePersonRefusesIsKeptForTheRunOnly)
{
    Start();
    ASSERT_TRUE(KeyringAnswers());
    LogCapture log;
    SettingsTellFailures();
    m_keyring->SetPersonRefuses(true);
    ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("kept-acct")), S_OK);
    ASSERT_TRUE(SecretStoreFlush(60000));
    EXPECT_FALSE(KeyringAnswers());
    const int asked = m_keyring->Asked();
    ASSERT_EQ(SettingsSetText(kSession, QStringLiteral("kept-session")), S_OK);
    ASSERT_EQ(SettingsSetScrambledText(kVoip, QStringLiteral("kept-voip")), S_OK);
    EXPECT_EQ(m_keyring->Asked(), asked);

    EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("kept-acct"));
    EXPECT_EQ(SettingsGetText(kSession, QString(), false), QStringLiteral("kept-session"));
    EXPECT_EQ(SettingsGetScrambledText(kVoip, QString()), QStringLiteral("kept-voip"));
    ASSERT_EQ(SettingsRemove(kVoip), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(kVoip, QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_EQ(SettingsClose(), 0);
    const QByteArray file = FileBytes();
    for (const char* secret : {"kept-acct", "kept-session", "kept-voip"}) {
        EXPECT_FALSE(file.contains(secret)) << secret;
        EXPECT_FALSE(file.contains(EncodeScrambledText(QString::fromLatin1(secret)).toLatin1())) << secret;
    }
    EXPECT_FALSE(InFile(kAcct).isValid()) << file.constData();
    EXPECT_EQ(m_keyring->Entry(kAcct), std::nullopt);

    const QString refused = QStringLiteral("Gui: Keyring: access refused; passwords are kept for this run only");
    EXPECT_EQ(log.Messages().count(refused), 1) << log.Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.Messages().count(kNoKeyringNotice), 0);
    const QString box = QStringLiteral("Gui: Info Dialog: Access to the keyring was refused");
    QTRY_COMPARE_WITH_TIMEOUT(log.Messages().filter(box).size(), 1, 30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Messages().filter(box).size(), 1);

    // The next run: the keyring is asked again, and holds nothing.
    m_keyring->SetPersonRefuses(false);
    Start();
    EXPECT_TRUE(KeyringAnswers());
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QStringLiteral("none")), QStringLiteral("none"));
}

// A keyring that misses a call (no answer within a D-Bus call's time, while it is held up) is
// asked again with the same password; one that keeps missing counts as failing.
TEST_F(FakeKeyringTest, AKeyringThatMissesACallIsAskedAgain)
{
    struct Case {
        int busyAnswers;
        bool inKeyring;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.busyAnswers);
        Start();
        ASSERT_TRUE(KeyringAnswers());
        LogCapture log;
        m_keyring->SetBusyAnswers(c.busyAnswers);
        ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("asked-again")), S_OK);
        ASSERT_TRUE(SecretStoreFlush(60000));
        const bool inFile = InFile(kAcct).toString() == EncodeScrambledText(QStringLiteral("asked-again"));
        EXPECT_EQ(m_keyring->Entry(kAcct), c.inKeyring ? std::optional<QString>(QStringLiteral("asked-again")) : std::nullopt);
        EXPECT_EQ(inFile, !c.inKeyring) << FileBytes().constData();
        EXPECT_EQ(log.Messages().count(kNoKeyringNotice), c.inKeyring ? 0 : 1);
        m_keyring->SetBusyAnswers(0);
        SettingsRemove(kAcct);
        ASSERT_TRUE(SecretStoreFlush(60000));
    }
}

} // namespace

// A keyring that stops answering while a typed password waits for it: the person is told once,
// while a box can still say so, that the password is kept for this run only until the keyring
// takes it; it serves the run; the end of the run does not put it into the file.
TEST_F(FakeKeyringTest, APasswordWaitingForAStalledKeyringIsToldBeforeItIsLost)
{
    Start();
    ASSERT_TRUE(KeyringAnswers());
    LogCapture log;
    SettingsTellFailures();
    SecretStoreSetStallNotice(100);
    const auto restore = qScopeGuard([] { SecretStoreSetStallNotice(10000); });
    m_keyring->Hold();
    // The keyring stalls on a read (a proxy entry's password, read when first asked for); the
    // typed password waits behind it.
    SettingsGetText(QStringLiteral("proxyPassword99"), QString(), false);
    ASSERT_TRUE(m_keyring->WaitForHeld());
    ASSERT_EQ(SettingsSetScrambledText(kAcct, QStringLiteral("typed-acct")), S_OK);
    const QString told = QStringLiteral("Gui: Settings: the keyring does not answer; a password waits for it and is "
                                        "kept for this run only until it does");
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(told), 30000);
    const QString box = QStringLiteral("Gui: Info Dialog: The keyring has not taken your password");
    QTRY_COMPARE_WITH_TIMEOUT(log.Messages().filter(box).size(), 1, 30000);
    // A second password waiting is no second box.
    ASSERT_EQ(SettingsSetScrambledText(kVoip, QStringLiteral("typed-voip")), S_OK);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(log.Messages().count(told), 1);
    EXPECT_EQ(log.Messages().filter(box).size(), 1);
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("typed-acct"));

    // The run ends with the keyring still silent: the password is not written anywhere.
    EXPECT_FALSE(SecretStoreFlush(60000));
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("typed-acct")) << "the rest of the run has it";
    ASSERT_EQ(SettingsClose(), 0);
    const QByteArray file = FileBytes();
    EXPECT_FALSE(file.contains(EncodeScrambledText(QStringLiteral("typed-acct")).toLatin1())) << file.constData();
    EXPECT_FALSE(file.contains("pref_acctPassword")) << file.constData();
    EXPECT_EQ(log.Messages().count(kNoKeyringNotice), 0);
    m_keyring->Resume();
}

// The person left the keyring locked at its prompt; later another program unlocks it. Asked to
// look again, the store finds it unlocked, reads what the refusal withheld, and tells those
// waiting for the unlock; a later write goes to the keyring.
TEST_F(FakeKeyringTest, ARefusedKeyringUnlockedLaterIsReadAgain)
{
    m_keyring->Put(kAcct, QStringLiteral("stored-acct"));
    m_keyring->SetPersonRefuses(true);
    SettingsClose();
    ASSERT_EQ(SettingsInit(), S_OK);
    ASSERT_TRUE(SettleKeyring());
    ASSERT_TRUE(SettingsSecretWithheld(kAcct));
    QObject context;
    int runs = 0;
    SettingsWhenKeyringUnlocked(&context, [&runs] { ++runs; });
    // Still locked: looking again changes nothing.
    SettingsCheckKeyringUnlocked();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(SettingsSecretWithheld(kAcct));

    LogCapture log;
    m_keyring->SetPersonRefuses(false);
    SettingsCheckKeyringUnlocked();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
    EXPECT_FALSE(SettingsSecretWithheld(kAcct));
    EXPECT_EQ(SettingsGetScrambledText(kAcct, QString()), QStringLiteral("stored-acct"));
    EXPECT_TRUE(log.Has(QStringLiteral("Gui: Keyring: unlocked; its passwords are read again")));
    ASSERT_EQ(SettingsSetText(kSession, QStringLiteral("session-after")), S_OK);
    ASSERT_TRUE(SecretStoreFlush(60000));
    EXPECT_EQ(m_keyring->Entry(kSession), QStringLiteral("session-after"));
    EXPECT_FALSE(FileBytes().contains("session-after"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}
