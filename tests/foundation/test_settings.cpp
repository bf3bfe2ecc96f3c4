// The settings store: trimmed keys, write-through, typed getters with default write-back,
// scrambled values checked against an independent Python reader and writer, the private file
// mode, refused profile names, and passwords kept in a real keyring or, without one, in the file.

#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "keyringwait.h"
#include "logcapture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace telarix::test;

namespace {

int FileMode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs settings_ini.py; the JSON it prints.
QJsonDocument Python(const QStringList& args, const QByteArray& input = {})
{
    QByteArray out;
    QByteArray err;
    const int rc = runPython(QStringLiteral("settings_ini.py"), args, &out, input, 30000, &err);
    EXPECT_EQ(rc, 0) << err.constData();
    return QJsonDocument::fromJson(out);
}

QStringList PythonTexts(const char* command, const QStringList& texts)
{
    const QJsonDocument doc = Python({QString::fromLatin1(command), QStringLiteral("-")},
                                     QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
    QStringList out;
    for (const QJsonValue& v : doc.array())
        out.append(v.toString());
    return out;
}

// Every test gets its own configuration folder and a fresh store under "Telarix". The session
// bus points nowhere, so no test here reaches a keyring of the machine running it.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsClose();
        m_home = std::make_unique<TempConfigHome>();
        ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
        SettingsClose();
        ASSERT_EQ(SettingsInit(), S_OK);
        // Settled before the test starts: password keys go straight to the file, and the notice
        // of the missing keyring is not heard by a test's own log capture.
        ASSERT_FALSE(KeyringAnswers());
    }
    void TearDown() override
    {
        SettingsClose();
        m_home.reset();
    }

    QString StoreFile() const { return m_home->configPath() + QStringLiteral("/Zorbeth/Telarix.conf"); }

    ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/telarix-test-bus"};
    ScopedEnv m_pythonIo{"PYTHONIOENCODING", "utf-8"};
    std::unique_ptr<TempConfigHome> m_home;
};

TEST_F(SettingsTest, StoreLivesUnderXdgConfigHomeWithPrivateModes)
{
    EXPECT_EQ(SettingsFilePath(), StoreFile());
    EXPECT_EQ(SettingsApplicationName(), QStringLiteral("Telarix"));
    // SettingsInit's "test" key is gone again.
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("test")));

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_n%1").arg(i), i), S_OK);
    EXPECT_EQ(FileMode(StoreFile()), 0600);
    EXPECT_EQ(FileMode(QFileInfo(StoreFile()).absolutePath()), 0700);
    QByteArray out;
    ASSERT_EQ(runPython(QStringLiteral("settings_ini.py"), {QStringLiteral("mode"), StoreFile()}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("600"));

    // A file left readable by an older version is made private when the store opens it.
    SettingsClose();
    QFile::setPermissions(StoreFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_EQ(SettingsInit(), S_OK);
    EXPECT_EQ(FileMode(StoreFile()), 0600);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_n2"), -1, false), 2);
}

TEST_F(SettingsTest, AStoreThatCannotBeWrittenIsReportedOnce)
{
    // A folder below a regular file cannot be made, by root neither. The writes come from
    // another thread, as the keyring's answers do; the user hears of it on the GUI thread.
    LogCapture log;
    const QString blocker = m_home->path() + QStringLiteral("/blocker");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SettingsClose();
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
    std::thread writer([] {
        for (int i = 0; i < 3; ++i)
            SettingsSetValue(QStringLiteral("pref_n%1").arg(i), i);
        SettingsSetValues({{QStringLiteral("pref_a"), 1}, {QStringLiteral("pref_b"), 2}});
    });
    writer.join();
    // The program tells such failures once its main window exists, those found before included.
    SettingsTellFailures();
    const QString box = QStringLiteral("Gui: Info Dialog: Your settings cannot be saved");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.Messages().filter(box).isEmpty(); }, 30000));
    SettingsSetValue(QStringLiteral("pref_c"), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Messages().filter(box).size(), 1);
    const QStringList said = log.Messages().filter(QStringLiteral("Gui: Settings: ")).filter(QStringLiteral("cannot be written"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().contains(blocker + QStringLiteral("/Zorbeth/Telarix.conf"))) << said.front().toStdString();
    SettingsClose();
}

TEST_F(SettingsTest, KeysAreTrimmedOnEveryPath)
{
    ASSERT_EQ(SettingsSetValue(QStringLiteral("  pref_scale \t"), 3), S_OK);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_scale"), 0, false), 3);
    EXPECT_TRUE(SettingsObject()->contains(QStringLiteral("pref_scale")));

    ASSERT_EQ(SettingsSetText(QStringLiteral("pref_location"), QStringLiteral("  Berlin  ")), S_OK);
    EXPECT_EQ(SettingsGetText(QStringLiteral(" pref_location "), QString(), false), QStringLiteral("Berlin"));
    EXPECT_EQ(SettingsObject()->value(QStringLiteral("pref_location")).toString(), QStringLiteral("Berlin"));

    ASSERT_EQ(SettingsRemove(QStringLiteral(" pref_scale ")), S_OK);
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("pref_scale")));

    // Blank text removes the key.
    ASSERT_EQ(SettingsSetText(QStringLiteral("pref_location"), QStringLiteral("   ")), S_OK);
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("pref_location")));
}

TEST_F(SettingsTest, TypedGettersWriteDefaultsBackOnlyWhenAsked)
{
    QSettings* store = SettingsObject();
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("pref_autoAnswer"), true, false));
    EXPECT_FALSE(store->contains(QStringLiteral("pref_autoAnswer")));
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("pref_autoAnswer"), true, true));
    EXPECT_TRUE(store->contains(QStringLiteral("pref_autoAnswer")));

    // The write-back reaches the file at once.
    const QJsonObject general = Python({QStringLiteral("dump"), StoreFile()}).object()[QStringLiteral("General")].toObject();
    EXPECT_EQ(general[QStringLiteral("pref_autoAnswer")].toString(), QStringLiteral("true"));

    // A stored value other than the default is handed out and never rewritten.
    ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_voipPort"), 4), S_OK);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipPort"), 3, true), 4);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipPort"), 3, false), 4);

    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_translation"), QStringLiteral("  en  "), true), QStringLiteral("en"));
    EXPECT_EQ(store->value(QStringLiteral("pref_translation")).toString(), QStringLiteral("en"));
}

TEST_F(SettingsTest, ClosedStoreChangesNothing)
{
    ASSERT_EQ(SettingsClose(), 0);
    EXPECT_EQ(SettingsClose(), 1);
    EXPECT_EQ(SettingsObject(), nullptr);
    EXPECT_EQ(SettingsSetValue(QStringLiteral("pref_a"), 1), E_FAIL);
    EXPECT_EQ(SettingsRemove(QStringLiteral("pref_a")), E_FAIL);
    EXPECT_EQ(SettingsSync(), E_FAIL);
    EXPECT_EQ(SettingsSetText(QStringLiteral("pref_a"), QStringLiteral("x")), E_FAIL);
    EXPECT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("x")), E_FAIL);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_a"), 9, true), 9);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(SettingsObject());
}

TEST_F(SettingsTest, ReopeningSyncsAndReplacesTheStoreObject)
{
    QPointer<QSettings> first = SettingsObject();
    // Direct users of the object neither trim nor sync; reopening must still keep their write.
    first->setValue(QStringLiteral("_accountProfileCurrent"), 2);
    ASSERT_EQ(SettingsOpen(QStringLiteral("  Telarix ")), S_OK);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(SettingsObject(), nullptr);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("_accountProfileCurrent"), 0, false), 2);

    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix-bob")), S_OK);
    EXPECT_EQ(SettingsApplicationName(), QStringLiteral("Telarix-bob"));
    EXPECT_EQ(SettingsFilePath(), m_home->configPath() + QStringLiteral("/Zorbeth/Telarix-bob.conf"));
    EXPECT_EQ(SettingsGetInt(QStringLiteral("_accountProfileCurrent"), 0, false), 0);
    ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_x"), 1), S_OK);
    EXPECT_EQ(FileMode(SettingsFilePath()), 0600);
}

TEST_F(SettingsTest, ProfileNamesThatCannotEscapeTheFolder)
{
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"bob", true},          {"Bob Smith", true},    {"default", true},  {"a.b-c_d", true},
        {"../x", false},        {"../../x", false},     {"a/b", false},     {".hidden", false},
        {"", false},            {"a\\b", false},        {"x\ny", false},    {"Jos\xC3\xA9", false},
        {"..", false},          {"~root", false},       {"$HOME", false},   {"a\x01", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeProfileName(QString::fromUtf8(c.name)), c.safe) << c.name;
        EXPECT_EQ(SettingsIsProfileAllowed(QString::fromUtf8(c.name)), c.safe) << c.name;
    }
    EXPECT_TRUE(IsSafeProfileName(QString(100, QLatin1Char('a'))));
    EXPECT_FALSE(IsSafeProfileName(QString(101, QLatin1Char('a'))));

    // Aliases of stored account profiles may use other letters, never a path separator.
    QVariantList profiles;
    for (const char* alias : {"Jos\xC3\xA9", "a/b", "x\\y", "Ann's"})
        profiles.append(QVariantMap{{QStringLiteral("alias"), QString::fromUtf8(alias)}});
    SettingsObject()->setValue(QStringLiteral("_accountProfiles"), profiles);
    EXPECT_TRUE(SettingsIsProfileAllowed(QString::fromUtf8("Jos\xC3\xA9")));
    EXPECT_TRUE(SettingsIsProfileAllowed(QStringLiteral("Ann's")));
    EXPECT_FALSE(SettingsIsProfileAllowed(QStringLiteral("a/b")));
    EXPECT_FALSE(SettingsIsProfileAllowed(QStringLiteral("x\\y")));
    EXPECT_FALSE(SettingsIsProfileAllowed(QString::fromUtf8("Zo\xC3\xAB")));
    // The list is also read from the default store's file while a profile's store is open.
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix-bob")), S_OK);
    EXPECT_TRUE(SettingsIsProfileAllowed(QString::fromUtf8("Jos\xC3\xA9")));
    ASSERT_EQ(SettingsOpen(QString::fromUtf8("Telarix-Jos\xC3\xA9")), S_OK);
    EXPECT_TRUE(QFileInfo::exists(m_home->configPath() + QString::fromUtf8("/Zorbeth/Telarix-Jos\xC3\xA9.conf")));
}

TEST_F(SettingsTest, RefusedStoreNameKeepsTheOpenStoreAndLogs)
{
    LogCapture log;
    ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_keep"), 5), S_OK);
    QSettings* before = SettingsObject();
    const QString escape = QStringLiteral("Telarix-../../x");
    EXPECT_EQ(SettingsOpen(escape), E_FAIL);
    EXPECT_EQ(SettingsObject(), before);
    EXPECT_EQ(SettingsApplicationName(), QStringLiteral("Telarix"));
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_keep"), 0, false), 5);
    EXPECT_TRUE(log.Has(QStringLiteral("Gui: Settings: refused store name \"Telarix-../../x\"")))
        << log.Messages().join(QLatin1Char('\n')).toStdString();

    for (const QString& bad : {QStringLiteral("../../x"), QStringLiteral(".Telarix"), QStringLiteral("Telarix-a/b"),
                               QStringLiteral("/tmp/x"), QString()}) {
        EXPECT_EQ(SettingsOpen(bad), E_FAIL) << bad.toStdString();
        EXPECT_EQ(SettingsObject(), before);
    }
    // Nothing was created beside or above the settings folder.
    EXPECT_FALSE(QFileInfo::exists(m_home->path() + QStringLiteral("/x.conf")));
    EXPECT_FALSE(QFileInfo::exists(m_home->configPath() + QStringLiteral("/x.conf")));
    EXPECT_EQ(QDir(m_home->configPath() + QStringLiteral("/Zorbeth")).entryList(QDir::Files),
              QStringList{QStringLiteral("Telarix.conf")});
}

TEST(ScrambledText, EncodingTable)
{
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // Expected forms are Base64 of the UTF-8 bytes XORed with 0x5A.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"abc", "Ozg5"},
        {"  abc \t", "Ozg5"},
        {"a", "Ow=="},
        {"ab", "Ozg="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeScrambledText(QString::fromUtf8(c.plain)), QString::fromLatin1(c.encoded)) << c.plain;
        EXPECT_EQ(DecodeScrambledText(QString::fromLatin1(c.encoded)), QString::fromUtf8(c.plain).trimmed());
    }
    EXPECT_EQ(ScrambleBytes(QByteArray("\x00\x5A\xFF", 3)), QByteArray("\x5A\x00\xA5", 3));
    EXPECT_EQ(kSettingsScrambleByte, 0x5A);

    const QString unicode = QString::fromUtf8("Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x94\x91");
    EXPECT_EQ(DecodeScrambledText(EncodeScrambledText(unicode)), unicode);

    // Hand-written values decode to whatever their Base64 letters give, without an error.
    EXPECT_EQ(DecodeScrambledText(QStringLiteral(" O z g 5 ")), QStringLiteral("abc"));
    EXPECT_EQ(DecodeScrambledText(QStringLiteral("plain text!")).isNull(), false);
    EXPECT_EQ(DecodeScrambledText(QStringLiteral("***")), QString());
}

TEST_F(SettingsTest, ScrambledValuesAgreeWithAnIndependentEncoder)
{
    const QStringList texts{QStringLiteral("abc"), QStringLiteral(" padded "), QString::fromUtf8("J\xC3\xBCrgen"),
                            QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), QStringLiteral("x"), QString()};
    const QStringList fromPython = PythonTexts("scramble", texts);
    ASSERT_EQ(fromPython.size(), texts.size());
    QStringList fromUs;
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(EncodeScrambledText(texts[i]), fromPython[i]) << texts[i].toStdString();
        EXPECT_EQ(DecodeScrambledText(fromPython[i]), texts[i].trimmed());
        fromUs.append(EncodeScrambledText(texts[i]));
    }
    const QStringList back = PythonTexts("unscramble", fromUs);
    ASSERT_EQ(back.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(back[i], texts[i].trimmed());
}

TEST_F(SettingsTest, ScrambledGettersAndSetters)
{
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctAlias"), QStringLiteral(" Guest ")), QStringLiteral("Guest"));
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("pref_acctAlias")));

    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctAlias"), QStringLiteral(" Ann ")), S_OK);
    EXPECT_EQ(SettingsObject()->value(QStringLiteral("pref_acctAlias")).toString(), EncodeScrambledText(QStringLiteral("Ann")));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctAlias"), QStringLiteral("Guest")), QStringLiteral("Ann"));

    // An empty text keeps the key, with an empty value, so the default no longer applies.
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctAlias"), QString()), S_OK);
    EXPECT_TRUE(SettingsObject()->contains(QStringLiteral("pref_acctAlias")));
    EXPECT_EQ(SettingsObject()->value(QStringLiteral("pref_acctAlias")).toString(), QString());
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctAlias"), QStringLiteral("Guest")), QString());
}

TEST_F(SettingsTest, PythonReadsWhatTheProgramWrote)
{
    ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_text"), QStringLiteral("hello world")), S_OK);
    ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_int"), 42), S_OK);
    ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_bool"), true), S_OK);
    ASSERT_EQ(SettingsSetValue(QStringLiteral("pref_punct"), QStringLiteral("a, b; c=d \"q\"")), S_OK);
    ASSERT_EQ(SettingsSetValue(QStringLiteral(" file__skin "), QStringLiteral("rvk")), S_OK);
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctUsername"), QString::fromUtf8(" J\xC3\xBCrgen Smith ")), S_OK);
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_loginGuid"), QStringLiteral("{8c0a2f1e-1b2c-4d5e-8f90-123456789abc}")), S_OK);

    const QJsonObject general = Python({QStringLiteral("dump"), StoreFile()}).object()[QStringLiteral("General")].toObject();
    EXPECT_EQ(general[QStringLiteral("pref_text")].toString(), QStringLiteral("hello world"));
    EXPECT_EQ(general[QStringLiteral("pref_int")].toString(), QStringLiteral("42"));
    EXPECT_EQ(general[QStringLiteral("pref_bool")].toString(), QStringLiteral("true"));
    EXPECT_EQ(general[QStringLiteral("pref_punct")].toString(), QStringLiteral("a, b; c=d \"q\""));
    EXPECT_EQ(general[QStringLiteral("file__skin")].toString(), QStringLiteral("rvk"));

    const QStringList plain = PythonTexts("unscramble", {general[QStringLiteral("pref_acctUsername")].toString(),
                                                         general[QStringLiteral("pref_loginGuid")].toString()});
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0], QString::fromUtf8("J\xC3\xBCrgen Smith"));
    EXPECT_EQ(plain[1], QStringLiteral("{8c0a2f1e-1b2c-4d5e-8f90-123456789abc}"));
    // Scrambled values never appear in the clear.
    EXPECT_FALSE(FileBytes(StoreFile()).contains("Smith"));
}

// Every key the program stores scrambled, written by the program and decoded by Python. Without a
// keyring the password keys among them are in the file too, scrambled like the others.
TEST_F(SettingsTest, EveryScrambledKeyRoundTripsThroughPython)
{
    const QStringList keys{
        QStringLiteral("pref_acctUsername"),   QStringLiteral("pref_acctPassword"),    QStringLiteral("pref_acctFirstname"),
        QStringLiteral("pref_acctLastname"),   QStringLiteral("pref_acctEMail"),       QStringLiteral("pref_acctCompany"),
        QStringLiteral("pref_acctTitle"),      QStringLiteral("pref_acctPhone"),       QStringLiteral("pref_acctAlias"),
        QStringLiteral("pref_voipUser"),       QStringLiteral("pref_voipPassword"),    QStringLiteral("pref_voipCallerid"),
        QStringLiteral("pref_voipFixedAlias"), QStringLiteral("pref_locationId"),      QStringLiteral("pref_locationDescription"),
        QStringLiteral("pref_loginGuid"),      QStringLiteral("mem_proxyUsername"),    QStringLiteral("mem_proxyPassword"),
        QStringLiteral("proxyUsername0"),      QStringLiteral("proxyPassword0"),       QStringLiteral("proxyUsername1"),
        QStringLiteral("proxyPassword1"),
    };
    QStringList values;
    for (const QString& key : keys) {
        values.append(QString::fromUtf8("%1 \xC3\xA4\xE2\x82\xAC=,;").arg(key));
        ASSERT_EQ(SettingsSetScrambledText(key, QStringLiteral("  ") + values.last() + QStringLiteral(" ")), S_OK);
    }
    const QJsonObject general = Python({QStringLiteral("dump"), StoreFile()}).object()[QStringLiteral("General")].toObject();
    QStringList stored;
    for (const QString& key : keys) {
        ASSERT_TRUE(general.contains(key)) << key.toStdString();
        stored.append(general[key].toString());
        EXPECT_FALSE(stored.last().contains(key)) << "clear text for " << key.toStdString();
    }
    EXPECT_EQ(PythonTexts("unscramble", stored), values);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(SettingsGetScrambledText(keys[i], QString()), values[i]);
}

TEST_F(SettingsTest, ProgramReadsWhatPythonWrote)
{
    const QStringList scrambled = PythonTexts("scramble", {QString::fromUtf8("Zo\xC3\xAB"), QStringLiteral("0815")});
    ASSERT_EQ(scrambled.size(), 2);
    SettingsClose();
    const QJsonObject values{
        {QStringLiteral("pref_acctFirstname"), scrambled[0]},
        {QStringLiteral("pref_locationId"), scrambled[1]},
        {QStringLiteral("pref_quickAccessUrl"), QStringLiteral("https://example.test/a?b=c, d")},
        {QStringLiteral("pref_networkSpeedIndex"), QStringLiteral("7")},
        {QStringLiteral("custom_debug"), QStringLiteral("true")},
        {QStringLiteral("count_hostData"), QStringLiteral("  12 ")},
    };
    Python({QStringLiteral("write"), StoreFile()}, QJsonDocument(values).toJson());
    ASSERT_EQ(SettingsInit(), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctFirstname"), QString()), QString::fromUtf8("Zo\xC3\xAB"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_locationId"), QString()), QStringLiteral("0815"));
    EXPECT_EQ(SettingsGetText(QStringLiteral("pref_quickAccessUrl"), QString(), false),
              QStringLiteral("https://example.test/a?b=c, d"));
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_networkSpeedIndex"), 0, false), 7);
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("custom_debug"), false, false));
    EXPECT_EQ(SettingsGetInt(QStringLiteral("count_hostData"), 0, false), 12);
}

TEST_F(SettingsTest, ConcurrentCallersShareOneStore)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                const QString key = QStringLiteral("custom_t%1_%2").arg(t).arg(i % 5);
                if (SettingsSetValue(key, i) != S_OK)
                    ++failures;
                if (SettingsGetInt(key, -1, false) != i)
                    ++failures;
                SettingsGetText(QStringLiteral("pref_shared"), QStringLiteral("x"), true);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    SettingsClose();
    QSettings reread(StoreFile(), QSettings::IniFormat);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(reread.value(QStringLiteral("custom_t%1_4").arg(t)).toInt(), kRounds - 1);
}

TEST(SecretKeys, PasswordKeysAreRecognised)
{
    for (const char* key : {"pref_acctPassword", "pref_voipPassword", "custom_voipPassword", "mem_proxyPassword",
                            "custom_sessionPassword", "proxyPassword0", "proxyPassword12", "proxyPasswordHttp",
                            "proxyPasswordHttps", " pref_acctPassword "})
        EXPECT_TRUE(IsSecretSettingsKey(QString::fromLatin1(key))) << key;
    for (const char* key : {"pref_acctUsername", "proxyPassword", "proxyPasswordX", "proxyUsername0", "mem_proxyUsername",
                            "pref_acctPasswordX", "custom_sessionPasswordX", "proxyPasswordHTTP", "proxyUsernameHttp",
                            "proxyPassword-1", ""})
        EXPECT_FALSE(IsSecretSettingsKey(QString::fromLatin1(key))) << key;
}

// Without a keyring (the session bus points nowhere) passwords stay scrambled in the private
// file, the log and the user are told so once, and everything reads back.
TEST_F(SettingsTest, PasswordsFallBackToTheFileWithoutAKeyring)
{
    LogCapture log;
    // A start: the store asks the keyring for the passwords it may hold, and finds none.
    SettingsClose();
    ASSERT_EQ(SettingsInit(), S_OK);
    EXPECT_FALSE(KeyringAnswers());
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("hunter2-secret")), S_OK);
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("proxyPassword0"), QStringLiteral("proxy-secret")), S_OK);
    ASSERT_EQ(SettingsSetValue(QStringLiteral("custom_voipPassword"), QStringLiteral("voip-secret")), S_OK);
    ASSERT_EQ(SettingsSetText(QStringLiteral("custom_sessionPassword"), QStringLiteral("session-secret")), S_OK);

    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QString()), QStringLiteral("hunter2-secret"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("proxyPassword0"), QString()), QStringLiteral("proxy-secret"));
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_voipPassword"), QString(), false), QStringLiteral("voip-secret"));
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_sessionPassword"), QString(), false), QStringLiteral("session-secret"));

    const QByteArray file = FileBytes(StoreFile());
    EXPECT_FALSE(file.contains("hunter2"));
    EXPECT_TRUE(file.contains(EncodeScrambledText(QStringLiteral("hunter2-secret")).toLatin1()));
    EXPECT_EQ(FileMode(StoreFile()), 0600);

    const QString notice = QStringLiteral("Gui: No keyring available; passwords are stored in the settings file");
    EXPECT_EQ(log.Messages().count(notice), 1) << log.Messages().join(QLatin1Char('\n')).toStdString();
    // The user hears of it once, from the main window, about the file that holds them.
    SettingsTellFailures();
    const QString box = QStringLiteral("Gui: Info Dialog: No keyring is available on this desktop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.Messages().filter(box).isEmpty(); }, 30000));
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_voipPassword"), QStringLiteral("voip-2")), S_OK);
    QCoreApplication::processEvents();
    const QStringList told = log.Messages().filter(box);
    ASSERT_EQ(told.size(), 1) << log.Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.front().contains(StoreFile())) << told.front().toStdString();

    ASSERT_EQ(SettingsRemove(QStringLiteral("pref_acctPassword")), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("none")), QStringLiteral("none"));
}

// Runs this test binary again with the filter `childTest` and checks that the child passed.
// With a bus, the child runs inside a private session bus, after `shellPrefix` (which starts a
// keyring) and with `configFile`, when given, as the bus configuration; without one its session
// bus points nowhere. `configHome`, when given, is the child's settings folder, so several runs
// can share one store.
struct KeyringChildRun {
    QString test;
    QString mode;
    bool bus = true;
    QString shellPrefix;
    QString configFile;
    QString configHome;
};

void RunKeyringChild(const KeyringChildRun& run, const QString& home)
{
    const QString dbusRunSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    QDir(home).mkpath(QStringLiteral("data"));
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (!run.bus)
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/telarix-test-bus"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("TELARIX_KEYRING_CHILD"), run.mode);
    if (!run.configHome.isEmpty())
        env.insert(QStringLiteral("TELARIX_KEYRING_CONFIG"), run.configHome);
    const QString filter = QStringLiteral("--gtest_filter=") + run.test;

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (run.bus) {
        const QString script = run.shellPrefix + QStringLiteral("exec \"$0\" \"$1\"");
        QStringList args;
        if (!run.configFile.isEmpty())
            args << QStringLiteral("--config-file=") + run.configFile;
        args << QStringLiteral("--") << QStringLiteral("sh") << QStringLiteral("-c") << script
             << QCoreApplication::applicationFilePath() << filter;
        child.start(dbusRunSession, args);
    } else {
        child.start(QCoreApplication::applicationFilePath(), {filter});
    }
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.constData();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

bool HaveKeyringTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

// Starts an unlocked gnome-keyring inside the child's bus. Its data lives under the child's
// XDG_DATA_HOME, so later runs with the same home find what earlier ones stored. The daemon
// forks away; its own output would keep the pipe open, so it writes nowhere.
QString StartKeyring()
{
    return QStringLiteral("echo keyring-test-pw | '%1' --unlock --components=secrets >/dev/null 2>&1 || exit 90; ")
        .arg(QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")));
}

// The keyring for real: the test runs its own binary again inside a private session bus with an
// unlocked gnome-keyring, where KeyringChild.StoresPasswordsOutsideTheFile does the work.
TEST(Keyring, PasswordsGoToARealKeyring)
{
    if (!HaveKeyringTools())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    RunKeyringChild({QStringLiteral("KeyringChild.StoresPasswordsOutsideTheFile"), QStringLiteral("1"), true,
                     StartKeyring(), QString(), QString()},
                    home.path());
}

// A password cleared or removed while the keyring cannot be reached stays cleared when the
// keyring, still holding the old entry, answers again: three runs share one store and one keyring.
TEST(Keyring, ClearedWhileUnreachableStaysCleared)
{
    if (!HaveKeyringTools())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(config));
    const QString test = QStringLiteral("KeyringChild.ClearWhileUnreachable");
    RunKeyringChild({test, QStringLiteral("seed"), true, StartKeyring(), QString(), config}, home.path());
    RunKeyringChild({test, QStringLiteral("offline"), false, QString(), QString(), config}, home.path());
    RunKeyringChild({test, QStringLiteral("check"), true, StartKeyring(), QString(), config}, home.path());
}

// A keyring that never answers (its bus activation hangs, as a keyring that is still starting or
// asks for its own password may) is waited for: the GUI thread goes on, and passwords go to the
// file only when the store closes without an answer.
TEST(Keyring, AStuckKeyringIsWaitedFor)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "dbus-run-session is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString services = home.path() + QStringLiteral("/services");
    QDir().mkpath(services);
    QFile service(services + QStringLiteral("/org.freedesktop.secrets.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    // Started on demand by the bus, it never takes the name, so callers wait for activation.
    // It ends with the bus (dbus-monitor stops when its connection closes), at the latest after
    // 20 s.
    service.write("[D-BUS Service]\nName=org.freedesktop.secrets\n"
                  "Exec=/bin/sh -c 'exec timeout 20 dbus-monitor --address \"$DBUS_STARTER_ADDRESS\" >/dev/null 2>&1'\n");
    service.close();
    QFile config(home.path() + QStringLiteral("/session.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen><servicedir>%2</servicedir>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(home.path() + QStringLiteral("/run"), services)
                     .toUtf8());
    config.close();
    RunKeyringChild({QStringLiteral("KeyringChild.WaitsWhileTheKeyringHangs"), QStringLiteral("stuck"), true, QString(),
                     config.fileName(), QString()},
                    home.path());
}

TEST(KeyringChild, WaitsWhileTheKeyringHangs)
{
    if (qgetenv("TELARIX_KEYRING_CHILD") != "stuck")
        GTEST_SKIP() << "runs only inside Keyring.AStuckKeyringIsWaitedFor";
    SettingsClose();
    TempConfigHome config;
    SecretStoreSetSlowNotice(200);
    LogCapture log;
    ASSERT_EQ(SettingsInit(), S_OK);

    // A settings call while the keyring hangs runs none of this thread's timers or queued calls,
    // and comes back without the keyring's answer.
    QObject context;
    bool queuedRan = false;
    bool timerRan = false;
    QMetaObject::invokeMethod(&context, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &context, [&timerRan] { timerRan = true; });
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_voipPassword"), QStringLiteral("voip-pw")), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_voipPassword"), QString()), QStringLiteral("voip-pw"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(SettingsSecretPending(QStringLiteral("pref_acctPassword")));
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(timerRan);

    // The keyring never answers: the store waits, the event loop runs, and the password is not
    // put in the file while the store is open.
    // On a loaded machine the notice may be there before the loop first runs: wait for all three.
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("Gui: Keyring: still waiting for an answer")) && queuedRan
                                 && timerRan,
                             30000);
    EXPECT_FALSE(FileBytes(SettingsFilePath()).contains(EncodeScrambledText(QStringLiteral("voip-pw")).toLatin1()));
    EXPECT_FALSE(log.Has(QStringLiteral("Gui: No keyring available; passwords are stored in the settings file")));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_voipPassword"), QString()), QStringLiteral("voip-pw"));

    // Closing the store waits a bounded time, then keeps what the keyring never took out of the
    // file: the end of a run can no longer show the box that would say so.
    EXPECT_FALSE(SecretStoreFlush(50));
    EXPECT_FALSE(FileBytes(SettingsFilePath()).contains(EncodeScrambledText(QStringLiteral("voip-pw")).toLatin1()));
    SecretStoreSetSlowNotice(2000);
    SettingsClose();
}

// The keyring daemon held (SIGSTOP) from before a password is typed until past the time the
// store once gave up after, as a loaded login or the keyring's own prompt holds it: the store
// waits, settings calls come back meanwhile, and once the daemon goes on (SIGCONT) the password
// is in the keyring and never in the settings file.
TEST(Keyring, AStoppedKeyringIsWaitedFor)
{
    if (!HaveKeyringTools())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    RunKeyringChild({QStringLiteral("KeyringChild.WaitsForAStoppedKeyring"), QStringLiteral("stopped"), true,
                     StartKeyring(), QString(), QString()},
                    home.path());
}

// A process stopped for as long as this object says so, and at the latest until it ends.
class StoppedProcess
{
public:
    explicit StoppedProcess(pid_t pid) : m_pid(pid) { EXPECT_EQ(::kill(m_pid, SIGSTOP), 0); }
    ~StoppedProcess() { Continue(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;
    void Continue()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

TEST(KeyringChild, WaitsForAStoppedKeyring)
{
    if (qgetenv("TELARIX_KEYRING_CHILD") != "stopped")
        GTEST_SKIP() << "runs only inside Keyring.AStoppedKeyringIsWaitedFor";
    const QString noKeyring = QStringLiteral("Gui: No keyring available; passwords are stored in the settings file");
    const QString password = QStringLiteral("typed-while-stopped");
    const QByteArray scrambled = EncodeScrambledText(password).toLatin1();
    SettingsClose();
    TempConfigHome config;
    ASSERT_EQ(SettingsInit(), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(SecretStoreAvailable(), 60000);
    const uint daemon = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    ASSERT_GT(daemon, 0u);

    LogCapture log;
    StoppedProcess stopped{pid_t(daemon)};
    // Settings calls while the keyring is stopped: none runs this thread's events, and each comes
    // back without the keyring's answer, a key not read before as its default.
    QObject context;
    bool queuedRan = false;
    QMetaObject::invokeMethod(&context, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), password), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QString()), password);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("proxyPassword7"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(log.Has(noKeyring));

    // Past the time the store once gave up after, it still waits, and this thread's events run.
    QTRY_VERIFY_WITH_TIMEOUT(log.Has(QStringLiteral("Gui: Keyring: still waiting for an answer")) || log.Has(noKeyring),
                             60000);
    EXPECT_TRUE(queuedRan);
    EXPECT_FALSE(log.Has(noKeyring)) << log.Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(FileBytes(SettingsFilePath()).contains(scrambled));

    // The keyring goes on: the password goes to it, and the file never holds it.
    stopped.Continue();
    ASSERT_TRUE(SecretStoreFlush(60000));
    const QByteArray bytes = FileBytes(SettingsFilePath());
    EXPECT_FALSE(bytes.contains(scrambled)) << bytes.constData();
    EXPECT_FALSE(bytes.contains("pref_acctPassword")) << bytes.constData();
    EXPECT_FALSE(log.Has(noKeyring));
    ASSERT_EQ(SettingsClose(), 0);
    ASSERT_EQ(SettingsInit(), S_OK);
    QTRY_COMPARE_WITH_TIMEOUT(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QString()), password, 60000);
    SettingsClose();
}

TEST(KeyringChild, StoresPasswordsOutsideTheFile)
{
    if (qgetenv("TELARIX_KEYRING_CHILD") != "1")
        GTEST_SKIP() << "runs only inside Keyring.PasswordsGoToARealKeyring";
    SettingsClose();
    TempConfigHome config;
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
    ASSERT_EQ(SettingsInit(), S_OK);
    const QString file = SettingsFilePath();

    // An older scrambled password in the file moves into the keyring on first read.
    SettingsObject()->setValue(QStringLiteral("mem_proxyPassword"), EncodeScrambledText(QStringLiteral("old-proxy-pw")));
    SettingsSync();

    ASSERT_TRUE(KeyringAnswers());
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("hunter2-secret")), S_OK);
    ASSERT_EQ(SettingsSetValue(QStringLiteral("custom_voipPassword"), QStringLiteral("voip-secret")), S_OK);
    ASSERT_EQ(SettingsSetText(QStringLiteral("custom_sessionPassword"), QStringLiteral("session-secret")), S_OK);
    ASSERT_EQ(SettingsSetScrambledText(QStringLiteral("pref_acctUsername"), QStringLiteral("ann")), S_OK);
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("mem_proxyPassword"), QString()), QStringLiteral("old-proxy-pw"));
    ASSERT_TRUE(SecretStoreFlush(60000));

    const QByteArray bytes = FileBytes(file);
    for (const char* secret : {"hunter2", "voip-secret", "session-secret", "old-proxy-pw"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    for (const QString& secret : {QStringLiteral("hunter2-secret"), QStringLiteral("old-proxy-pw")})
        EXPECT_FALSE(bytes.contains(EncodeScrambledText(secret).toLatin1())) << secret.toStdString();
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("pref_acctPassword")));
    EXPECT_FALSE(SettingsObject()->contains(QStringLiteral("mem_proxyPassword")));
    // Ordinary scrambled keys stay in the file.
    EXPECT_TRUE(SettingsObject()->contains(QStringLiteral("pref_acctUsername")));

    // Read back through a fresh start: nothing cached, the keyring answers.
    ASSERT_EQ(SettingsClose(), 0);
    ASSERT_EQ(SettingsInit(), S_OK);
    ASSERT_TRUE(SettleKeyring());
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QString()), QStringLiteral("hunter2-secret"));
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_voipPassword"), QString(), false), QStringLiteral("voip-secret"));
    EXPECT_EQ(SettingsGetText(QStringLiteral("custom_sessionPassword"), QString(), false), QStringLiteral("session-secret"));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("mem_proxyPassword"), QString()), QStringLiteral("old-proxy-pw"));
    QString direct;
    EXPECT_EQ(SecretStoreRead(QStringLiteral("Telarix"), QStringLiteral("pref_acctPassword"), &direct), SecretLookup::Found);
    EXPECT_EQ(direct, QStringLiteral("hunter2-secret"));

    // A thread without an event loop of its own asks the keyring too (nothing cached).
    SecretStoreReset();
    QString fromThread;
    std::thread worker([&fromThread] {
        fromThread = SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QString());
    });
    worker.join();
    EXPECT_EQ(fromThread, QStringLiteral("hunter2-secret"));

    // Each profile keeps its own secrets.
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix-bob")), S_OK);
    ASSERT_TRUE(SettleKeyring());
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);

    // Removing the key removes the keyring entry too, and once the keyring has confirmed it the
    // file keeps no trace of the removal.
    ASSERT_EQ(SettingsRemove(QStringLiteral("pref_acctPassword")), S_OK);
    ASSERT_EQ(SettingsClose(), 0);
    EXPECT_FALSE(FileBytes(file).contains("_keyringRemovals")) << FileBytes(file).constData();
    ASSERT_EQ(SettingsInit(), S_OK);
    ASSERT_TRUE(SettleKeyring());
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(SecretStoreRead(QStringLiteral("Telarix"), QStringLiteral("pref_acctPassword"), &direct), SecretLookup::NotFound);
    SettingsClose();
}

TEST(KeyringChild, ClearWhileUnreachable)
{
    const QByteArray mode = qgetenv("TELARIX_KEYRING_CHILD");
    if (mode != "seed" && mode != "offline" && mode != "check")
        GTEST_SKIP() << "runs only inside Keyring.ClearedWhileUnreachableStaysCleared";
    SettingsClose();
    ScopedEnv configHome("XDG_CONFIG_HOME", qgetenv("TELARIX_KEYRING_CONFIG"));
    ASSERT_EQ(SettingsInit(), S_OK);
    ASSERT_TRUE(SettleKeyring());
    const QString acct = QStringLiteral("pref_acctPassword");
    const QString proxy = QStringLiteral("mem_proxyPassword");
    const QString session = QStringLiteral("custom_sessionPassword");
    if (mode == "seed") {
        ASSERT_EQ(SettingsSetScrambledText(acct, QStringLiteral("seed-acct")), S_OK);
        ASSERT_EQ(SettingsSetScrambledText(proxy, QStringLiteral("seed-proxy")), S_OK);
        ASSERT_EQ(SettingsSetText(session, QStringLiteral("seed-session")), S_OK);
        ASSERT_EQ(SettingsClose(), 0);
        ASSERT_EQ(SettingsInit(), S_OK);
        EXPECT_TRUE(KeyringAnswers());
        const QByteArray bytes = FileBytes(SettingsFilePath());
        EXPECT_FALSE(bytes.contains(EncodeScrambledText(QStringLiteral("seed-acct")).toLatin1()));
        EXPECT_FALSE(bytes.contains("seed-session"));
        EXPECT_EQ(SettingsGetScrambledText(acct, QString()), QStringLiteral("seed-acct"));
    } else if (mode == "offline") {
        ASSERT_EQ(SettingsRemove(acct), S_OK);
        ASSERT_EQ(SettingsSetScrambledText(proxy, QString()), S_OK);
        ASSERT_EQ(SettingsSetText(session, QString()), S_OK);
        EXPECT_FALSE(KeyringAnswers());
        EXPECT_EQ(SettingsGetScrambledText(acct, QStringLiteral("none")), QStringLiteral("none"));
    } else {
        EXPECT_TRUE(KeyringAnswers());
        // Removed: the default again. Cleared: an empty value, not the default.
        EXPECT_EQ(SettingsGetScrambledText(acct, QStringLiteral("none")), QStringLiteral("none"));
        EXPECT_EQ(SettingsGetScrambledText(proxy, QStringLiteral("none")), QString());
        EXPECT_EQ(SettingsGetText(session, QStringLiteral("none"), false), QStringLiteral("none"));
        // The keyring has taken the deletes by the time the store is closed.
        ASSERT_EQ(SettingsClose(), 0);
        ASSERT_EQ(SettingsInit(), S_OK);
        ASSERT_TRUE(SettleKeyring());
        QString value;
        EXPECT_EQ(SecretStoreRead(SettingsApplicationName(), acct, &value), SecretLookup::NotFound) << value.toStdString();
        EXPECT_EQ(SecretStoreRead(SettingsApplicationName(), proxy, &value), SecretLookup::NotFound) << value.toStdString();
        EXPECT_EQ(SecretStoreRead(SettingsApplicationName(), session, &value), SecretLookup::NotFound) << value.toStdString();
        EXPECT_EQ(SettingsGetScrambledText(acct, QStringLiteral("none")), QStringLiteral("none"));
        EXPECT_EQ(SettingsGetScrambledText(proxy, QStringLiteral("none")), QString());
    }
    SettingsClose();
}

} // namespace
