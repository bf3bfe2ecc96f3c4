// Account profiles: switched on after the warning, added, duplicated, switched, removed and
// read back from the settings store, with every profile's password in the keyring; and the
// account's sign-in while the keyring is late or refused.

#include "setup_testsupport.h"

#include "foundation/dialogs.h"
#include "foundation/logcapture.h"
#include "foundation/secretstore.h"

#include <QMutex>
#include <QSettings>

#include <functional>
#include <vector>

using namespace setuptest;

namespace {

// A keyring in memory that answers at once, or holds its reads until ResumeReads.
class MemoryKeyring : public SecretBackend
{
public:
    void Read(const QString& service, const QString& key, SecretDone done) override
    {
        QMutexLocker locker(&m_lock);
        if (m_refuse) {
            locker.unlock();
            done(SecretAnswer{SecretStatus::Refused, QString(), QStringLiteral("prompt dismissed")});
            return;
        }
        if (m_holdReads) {
            m_heldReads.push_back([this, service, key, done] { Read(service, key, done); });
            return;
        }
        const auto it = m_entries.constFind(service + QLatin1Char('/') + key);
        SecretAnswer answer;
        answer.status = it == m_entries.constEnd() ? SecretStatus::NotFound : SecretStatus::Ok;
        if (it != m_entries.constEnd())
            answer.value = *it;
        locker.unlock();
        done(answer);
    }
    void Write(const QString& service, const QString& key, const QString& value, SecretDone done) override
    {
        {
            QMutexLocker locker(&m_lock);
            m_entries.insert(service + QLatin1Char('/') + key, value);
        }
        done(SecretAnswer{SecretStatus::Ok, QString(), QString()});
    }
    void Remove(const QString& service, const QString& key, SecretDone done) override
    {
        {
            QMutexLocker locker(&m_lock);
            m_entries.remove(service + QLatin1Char('/') + key);
        }
        done(SecretAnswer{SecretStatus::Ok, QString(), QString()});
    }
    QMap<QString, QString> Entries()
    {
        QMutexLocker locker(&m_lock);
        return m_entries;
    }
    // Unlocked again once it no longer refuses (another program unlocked it).
    bool Unlocked() override
    {
        QMutexLocker locker(&m_lock);
        return !m_refuse;
    }
    // Every operation is refused, as after the keyring's unlock prompt was dismissed.
    void Refuse(bool refuse)
    {
        QMutexLocker locker(&m_lock);
        m_refuse = refuse;
    }
    void HoldReads()
    {
        QMutexLocker locker(&m_lock);
        m_holdReads = true;
    }
    void ResumeReads()
    {
        std::vector<std::function<void()>> held;
        {
            QMutexLocker locker(&m_lock);
            m_holdReads = false;
            held.swap(m_heldReads);
        }
        for (auto& read : held)
            read();
    }

private:
    QMutex m_lock;
    QMap<QString, QString> m_entries;
    bool m_holdReads = false;
    bool m_refuse = false;
    std::vector<std::function<void()>> m_heldReads;
};

struct Profile
{
    QString alias;
    QString username;
    QString password;
};

// The stored list as another reader of the settings file sees it.
std::vector<Profile> StoredProfiles(::Setup& setup)
{
    std::vector<Profile> out;
    const QVariantList list = SettingsObject()->value(QStringLiteral("_accountProfiles")).toList();
    for (int i = 0; i < list.size(); ++i) {
        const QVariantMap map = list.at(i).toMap();
        EXPECT_FALSE(map.contains(QStringLiteral("password"))) << i;
        out.push_back({map.value(QStringLiteral("alias")).toString(), map.value(QStringLiteral("username")).toString(),
                       setup.ReadAccountProfile(i).value(QStringLiteral("password")).toString()});
    }
    return out;
}

void Type(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

TEST(SetupProfiles, EnableAddSwitchDuplicateRemoveAndReadBack)
{
    SetupEnvironment env;
    auto keyring = std::make_shared<MemoryKeyring>();
    SecretStoreSetBackend(keyring);
    SettingsClose();
    SettingsInit();
    auto setup = MakeSetup();
    ::Setup& s = *setup;
    Ui::SetupClass& ui = s.Form();
    QSignalSpy published(&s, &::Setup::SignalAccountProfiles);
    EXPECT_TRUE(ui.widgetProfiles->isHidden());

    // Declining the warning leaves profiles off.
    PushDialogTestAnswer(QMessageBox::No);
    ui.cbEnableProfiles->click();
    EXPECT_FALSE(ui.cbEnableProfiles->isChecked());
    EXPECT_TRUE(ui.widgetProfiles->isHidden());

    Type(ui.editUserName, QStringLiteral("ada@example.org"));
    Type(ui.editPassword, QStringLiteral("pw-ada"));
    PushDialogTestAnswer(QMessageBox::Yes);
    ui.cbEnableProfiles->click();
    EXPECT_FALSE(ui.widgetProfiles->isHidden());
    EXPECT_TRUE(ui.widgetProfileCheckbox->isHidden());
    ASSERT_EQ(StoredProfiles(s).size(), 1u);
    EXPECT_EQ(StoredProfiles(s)[0].alias, QStringLiteral("ada@example.org"));
    EXPECT_EQ(StoredProfiles(s)[0].password, QStringLiteral("pw-ada"));
    EXPECT_FALSE(ui.btnProfileRemove->isEnabled());
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.last().at(0).value<QList<QString>>(), QList<QString>{QStringLiteral("ada@example.org")});
    EXPECT_EQ(published.last().at(1).toInt(), 0);

    // Add: a second, empty profile named after the count, then its account typed and applied.
    ui.btnProfileAdd->click();
    EXPECT_EQ(ui.selectProfile->currentText(), QStringLiteral("Account 1"));
    EXPECT_TRUE(ui.editUserName->text().isEmpty());
    Type(ui.editUserName, QStringLiteral("bob@example.org"));
    Type(ui.editPassword, QStringLiteral("pw-bob"));
    s.SaveCurrentProfile(QString());
    EXPECT_TRUE(ui.btnProfileRemove->isEnabled());

    // Switch back: the form shows the first profile again, the typed fields went to the second.
    s.SelectAccountProfile(0);
    EXPECT_EQ(ui.editUserName->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(ui.editPassword->text(), QStringLiteral("pw-ada"));
    std::vector<Profile> profiles = StoredProfiles(s);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].alias, QStringLiteral("Account 1"));
    EXPECT_EQ(profiles[1].username, QStringLiteral("bob@example.org"));
    EXPECT_EQ(profiles[1].password, QStringLiteral("pw-bob"));

    // Duplicate: a third profile holding the shown fields under a name of its own.
    ui.btnProfileDuplicate->click();
    profiles = StoredProfiles(s);
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[2].alias, QStringLiteral("Account 2"));
    EXPECT_EQ(profiles[2].username, QStringLiteral("ada@example.org"));
    EXPECT_EQ(profiles[2].password, QStringLiteral("pw-ada"));

    // Remove the second: two are left, the first is loaded, the remove button stays enabled.
    ui.selectProfile->setCurrentIndex(1);
    PushDialogTestAnswer(QMessageBox::Yes);
    ui.btnProfileRemove->click();
    profiles = StoredProfiles(s);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].alias, QStringLiteral("Account 2"));
    EXPECT_EQ(ui.selectProfile->count(), 2);
    EXPECT_EQ(ui.editUserName->text(), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(ui.btnProfileRemove->isEnabled());

    // Passwords live in the keyring only: none in the settings file, none left of the removed.
    const QByteArray file = env.FileBytes();
    for (const char* pw : {"pw-ada", "pw-bob"}) {
        EXPECT_FALSE(file.contains(pw)) << pw;
        EXPECT_FALSE(file.contains(EncodeScrambledText(QString::fromLatin1(pw)).toUtf8())) << pw;
    }
    // The keyring is written from the settings store's own thread: the removal lands shortly.
    const auto bobs = [&] {
        int count = 0;
        for (const QString& value : keyring->Entries())
            count += value == QStringLiteral("pw-bob");
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(bobs(), 0, 30000);

    // Read back by a new dialog.
    setup.reset();
    Pref::Clear();
    setup = MakeSetup();
    EXPECT_EQ(setup->Form().selectProfile->count(), 2);
    EXPECT_EQ(setup->Form().selectProfile->itemText(1), QStringLiteral("Account 2"));
    EXPECT_EQ(StoredProfiles(*setup)[1].password, QStringLiteral("pw-ada"));
    setup.reset();
    SecretStoreSetBackend(nullptr);
}

TEST(SetupProfiles, ALockedAccountStoresNoProfileAndOffersOnlyRevert)
{
    SetupEnvironment env;
    SettingsObject()->setValue(QStringLiteral("pref_multipleProfiles"), true);
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    const QVariant before = SettingsObject()->value(QStringLiteral("_accountProfiles"));
    QSignalSpy published(setup.get(), &::Setup::SignalAccountProfiles);
    ::Setup::CurrentAccount().st = true;
    Type(ui.editFirstname, QStringLiteral("Changed"));
    setup->SaveCurrentProfile(QString());
    EXPECT_EQ(SettingsObject()->value(QStringLiteral("_accountProfiles")), before);
    EXPECT_TRUE(ui.selectProfile->isHidden());
    EXPECT_FALSE(ui.btnProfileRevert->isHidden());
    ASSERT_FALSE(published.isEmpty());
    EXPECT_TRUE(published.last().at(2).toBool());
    ::Setup::CurrentAccount().st = false;
    ui.btnProfileRevert->click();
    EXPECT_FALSE(ui.selectProfile->isHidden());
    EXPECT_TRUE(ui.btnProfileRevert->isHidden());
}

// A start whose keyring holds its reads: no profile operation runs on the passwords still to
// come (each is refused with a word), none is saved back, and every keyring entry stays; once
// the keyring has answered, switching works and shows the stored passwords.
TEST(SetupProfiles, NoProfileOperationRunsOnPasswordsStillToCome)
{
    SetupEnvironment env;
    auto keyring = std::make_shared<MemoryKeyring>();
    SecretStoreSetBackend(keyring);
    SettingsClose();
    SettingsInit();
    auto setup = MakeSetup();
    Ui::SetupClass& ui = setup->Form();
    Type(ui.editUserName, QStringLiteral("ada@example.org"));
    Type(ui.editPassword, QStringLiteral("pw-ada"));
    PushDialogTestAnswer(QMessageBox::Yes);
    ui.cbEnableProfiles->click();
    ui.btnProfileAdd->click();
    Type(ui.editUserName, QStringLiteral("bob@example.org"));
    Type(ui.editPassword, QStringLiteral("pw-bob"));
    setup->SaveCurrentProfile(QString());
    setup->SelectAccountProfile(0);
    ASSERT_EQ(ui.editPassword->text(), QStringLiteral("pw-ada"));
    // As a sign-in keeps them.
    SettingsSetScrambledText(QStringLiteral("pref_acctUsername"), QStringLiteral("ada@example.org"));
    SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("pw-ada"));
    ASSERT_TRUE(SecretStoreFlush(60000));
    const QMap<QString, QString> entries = keyring->Entries();
    ASSERT_EQ(entries.values().count(QStringLiteral("pw-ada")), 2);
    ASSERT_EQ(entries.values().count(QStringLiteral("pw-bob")), 1);
    const QVariant list = SettingsObject()->value(QStringLiteral("_accountProfiles"));

    // The next start: the keyring holds every read.
    setup.reset();
    Pref::Clear();
    SettingsClose();
    keyring->HoldReads();
    SettingsInit();
    setup = MakeSetup();
    Ui::SetupClass& form = setup->Form();
    ASSERT_TRUE(SettingsSecretsPending());
    EXPECT_EQ(form.editUserName->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(form.editPassword->text(), QString());
    telarix::test::LogCapture log;
    const QString refused = QStringLiteral("Setup: An account profile waits for the keyring");
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"switch from the menu", [&] { setup->SelectAccountProfile(1); }},
        {"switch in Preferences", [&] { Q_EMIT form.selectProfile->activated(1); }},
        {"duplicate", [&] { form.btnProfileDuplicate->click(); }},
        {"revert", [&] {
             ::Setup::CurrentAccount().st = true;
             setup->SaveCurrentProfile(QString());
             ::Setup::CurrentAccount().st = false;
             form.btnProfileRevert->click();
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        const int before = log.Messages().count(refused);
        form.selectProfile->setCurrentIndex(0);
        operation();
        EXPECT_EQ(log.Messages().count(refused), before + 1);
        EXPECT_EQ(form.selectProfile->count(), 2);
        EXPECT_EQ(form.selectProfile->currentIndex(), 0);
        EXPECT_EQ(form.editPassword->text(), QString());
        EXPECT_EQ(SettingsObject()->value(QStringLiteral("_accountProfiles")), list);
    }
    // Saving the shown profile keeps its password too.
    setup->SaveCurrentProfile(QString());
    EXPECT_FALSE(env.FileBytes().contains("profilePassword")) << env.FileBytes().constData();
    EXPECT_FALSE(env.FileBytes().contains("_keyringRemovals")) << env.FileBytes().constData();

    keyring->ResumeReads();
    ASSERT_TRUE(QTest::qWaitFor([] { return !SettingsSecretsPending(); }, 60000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(SecretStoreFlush(60000));
    EXPECT_EQ(keyring->Entries(), entries);
    setup->SelectAccountProfile(1);
    EXPECT_EQ(form.editUserName->text(), QStringLiteral("bob@example.org"));
    EXPECT_EQ(form.editPassword->text(), QStringLiteral("pw-bob"));
    setup->SelectAccountProfile(0);
    EXPECT_EQ(form.editPassword->text(), QStringLiteral("pw-ada"));
    ASSERT_TRUE(SecretStoreFlush(60000));
    EXPECT_EQ(keyring->Entries(), entries);
    setup.reset();
    SecretStoreSetBackend(nullptr);
}

// The stored account's sign-in while the keyring holds its password (the password field and the
// status line say "Waiting for the keyring…" until it answers), is refused (they ask for the
// password to be typed, until another program unlocks the keyring: then the account signs in with
// the stored password), or holds no password for it (a keyring that never took it: they ask for
// it): the account is never cleared, and the keyring entry it has stays.
TEST(SetupKeyringWait, TheAccountWaitsOrAsksAndIsNeverCleared)
{
    enum class Keyring { Held, Refused, Missing };
    for (const Keyring state : {Keyring::Held, Keyring::Refused, Keyring::Missing}) {
        SCOPED_TRACE(state == Keyring::Held ? "held" : state == Keyring::Refused ? "refused" : "missing");
        SetupEnvironment env;
        auto keyring = std::make_shared<MemoryKeyring>();
        SecretStoreSetBackend(keyring);
        SettingsClose();
        SettingsInit();
        SettingsSetScrambledText(QStringLiteral("pref_acctUsername"), QStringLiteral("ada@example.org"));
        if (state != Keyring::Missing)
            SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("pw-ada"));
        ASSERT_TRUE(SecretStoreFlush(60000));
        SettingsClose();
        if (state == Keyring::Held)
            keyring->HoldReads();
        else if (state == Keyring::Refused)
            keyring->Refuse(true);
        SettingsInit();
        if (state != Keyring::Held)
            ASSERT_TRUE(QTest::qWaitFor([] { return !SettingsSecretsPending(); }, 60000));
        telarix::test::LogCapture log;
        auto setup = MakeSetup();
        QSignalSpy notice(setup.get(), &::Setup::SignalKeyringNotice);
        EXPECT_EQ(setup->ValidateAccount(QStringLiteral("startup")), S_FALSE);
        const QString told = state == Keyring::Held      ? QStringLiteral("Waiting for the keyring…")
            : state == Keyring::Refused                  ? QStringLiteral("The keyring is locked: type your password in Preferences")
                                                         : QStringLiteral("Type your password in Preferences to sign in");
        ASSERT_FALSE(notice.isEmpty());
        EXPECT_EQ(notice.last().at(0).toString(), told);
        EXPECT_FALSE(setup->Form().editPassword->placeholderText().isEmpty());
        EXPECT_EQ(setup->Form().editUserName->text(), QStringLiteral("ada@example.org"));
        Pref::SaveAll();
        if (state == Keyring::Held) {
            keyring->ResumeReads();
            QTRY_VERIFY_WITH_TIMEOUT(notice.last().at(0).toString().isEmpty(), 60000);
            EXPECT_TRUE(setup->Form().editPassword->placeholderText().isEmpty());
            EXPECT_EQ(setup->Form().editPassword->text(), QStringLiteral("pw-ada"));
        }
        if (state == Keyring::Refused) {
            // Another program unlocks the keyring; opening the preferences looks again.
            keyring->Refuse(false);
            setup->ShowDialog(nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(notice.last().at(0).toString().isEmpty(), 60000);
            EXPECT_EQ(setup->Form().editPassword->text(), QStringLiteral("pw-ada"));
            EXPECT_TRUE(log.Messages().contains(QStringLiteral("Setup: The keyring was unlocked; the account signs in")));
            setup->hide();
        }
        EXPECT_FALSE(log.Messages().join(QLatin1Char('\n')).contains(QStringLiteral("Setup: Account cleared")));
        EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()), QStringLiteral("ada@example.org"));
        keyring->Refuse(false);
        ASSERT_TRUE(SecretStoreFlush(60000));
        EXPECT_EQ(keyring->Entries().values(),
                  state == Keyring::Missing ? QList<QString>{} : QList<QString>{QStringLiteral("pw-ada")});
        EXPECT_FALSE(env.FileBytes().contains("_keyringRemovals")) << env.FileBytes().constData();
        EXPECT_FALSE(env.FileBytes().contains("pref_acctPassword")) << env.FileBytes().constData();
        setup.reset();
        SecretStoreSetBackend(nullptr);
    }
}
