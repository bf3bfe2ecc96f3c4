/*
 * Checks how command-line words, dial text, links and the start file Resources/mod.ini turn into
 * ZbState's results, stored settings and message boxes. ZbState keeps its state for the whole
 * process, so a test makes one call and then reads the outcome from its getters, Options and the
 * settings store. The tables run as parameterised tests over StartUpTest; a row holds the input
 * and the state expected afterwards. Answers to boxes must be queued with PushDialogTestAnswer()
 * before the call that asks, and Boxes() then hands out what was shown since it was last read. The
 * origin of a dial text matters throughout: Local text is applied without a question, while a link
 * needs the user's yes for lasting changes.
 */
#include "app_testsupport.h"

#include "api/orvsetup.h"
#include "foundation/dialogs.h"
#include "foundation/zbmac.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using telarix::test::StartUpTest;

TEST(ArgumentList, TrimsAndDropsEmptyAndProcessSerialArguments)
{
    // The count of 7 leaves out the closing nullptr. "-psn_0_1234567" is dropped but a bare "-psn"
    // stays, so the number part decides; "   " and "" vanish, and "123 " loses its blank.
    const char *argv[] = {"/opt/telarix/bin/telarix", "-psn_0_1234567", "-psn", "  -open ", "   ", "", "123 ", nullptr};
    EXPECT_EQ((QStringList{"/opt/telarix/bin/telarix", "-psn", "-open", "123"}), ZbState::ArgumentList(7, argv));
}

TEST(ZbStatePaths, SeparatorsAndBaseDir)
{
    ZbState::ResetForTest();
    // The paths come from the first argument as text, so nothing has to exist on disk. "-dump"
    // alone makes the call return false, which does not matter here.
    ZbState::ProcessCommandLine({"/Apps/x/qxel123/Tool.app/Contents/MacOS/telarix", "-dump"});
    // The argument chooses the separator: true gives slashes, false gives backslashes for the same
    // path.
    EXPECT_EQ("/Apps/x/qxel123/Tool.app/Contents/MacOS/telarix", ZbState::ExecutablePath(true));
    EXPECT_EQ("\\Apps\\x\\qxel123\\Tool.app\\Contents\\MacOS\\", ZbState::ApplicationDir(false));
    EXPECT_EQ("telarix", ZbState::ExecutableName());
    // The base folder lies above both the bundle and the qxel123 folder that holds it, and ends
    // with a separator.
    EXPECT_EQ("/Apps/x/", ZbState::BaseDir(true));
    EXPECT_EQ("\\Apps\\x\\", ZbState::BaseDir(false));
    // The start file is looked for in the Resources folder beside the program's own folder, here
    // MacOS. The start file tests further down rely on the same rule with "bin" in its place.
    EXPECT_EQ("/Apps/x/qxel123/Tool.app/Contents/Resources/mod.ini", ZbState::StartFilePath());
    ZbState::ResetForTest();
}

TEST(ZbStateFlags, FirstInstanceStaysWithAnAlias)
{
    ZbState::ResetForTest();
    // Without an alias the false is taken as given. The same call after SetUserAlias() must return
    // true, so the order of the two calls is what this test is about.
    EXPECT_FALSE(ZbState::SetFirstInstance(false));
    EXPECT_FALSE(ZbState::IsFirstInstance());
    ZbState::SetUserAlias(QStringLiteral("  bob "));
    EXPECT_EQ("bob", ZbState::UserAlias());
    EXPECT_TRUE(ZbState::SetFirstInstance(false));
    // The alias would otherwise stay set for the tests that run later in this process.
    ZbState::ResetForTest();
}

// ---- Option words

struct OptionCase
{
    QStringList words;
    // Expected result of ProcessCommandLine(): true when the start goes on, false when the words
    // were all there was to do.
    bool goOn;
    QStringList boxes;                 // answered boxes, in order
    QList<std::pair<QString, QString>> settings; // key, expected text ("" = absent)
};

class OptionWords : public StartUpTest, public ::testing::WithParamInterface<OptionCase>
{
};

TEST_P(OptionWords, ResultBoxesAndSettings)
{
    const OptionCase &c = GetParam();
    // A value stored beforehand gives the rows something to change or keep: "-DataIP|" must remove
    // it, while the unknown "-frobnicate" must leave "old.example" alone.
    SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("old.example"));
    QStringList arguments = {QStringLiteral("/opt/telarix/bin/telarix")};
    arguments += c.words;
    EXPECT_EQ(c.goOn, ZbState::ProcessCommandLine(arguments));
    // Read once into a list, because a second call to Boxes() would no longer return these boxes.
    const QStringList boxes = Boxes();
    // Stops the test on a different count, so that the loop below never indexes past the shorter
    // list.
    ASSERT_EQ(c.boxes.size(), boxes.size()) << qPrintable(boxes.join(QLatin1Char('|')));
    // The rows hold patterns, not plain text. The dot has to match line breaks too, since the
    // "-help" box runs over several lines.
    for (int i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(QRegularExpression(c.boxes[i], QRegularExpression::DotMatchesEverythingOption).match(boxes[i]).hasMatch())
            << qPrintable(boxes[i]);
    // The default is an empty text, so an absent key compares equal to "" in the table.
    for (const auto &[key, value] : c.settings)
        EXPECT_EQ(value, SettingsGetText(key, QString(), false)) << qPrintable(key);
}

// Matches any version number and platform text, so the rows need no change when the version does.
// The part after the arrow is the recorded answer.
const QString kVersionBox = QStringLiteral("^KN\\d+\\.\\d+\\.\\d+ on .+ -> Ok$");

INSTANTIATE_TEST_SUITE_P(
    Table, OptionWords,
    ::testing::Values(
        OptionCase{{"-open"}, true, {}, {}},
        OptionCase{{"-version"}, false, {kVersionBox}, {}},
        OptionCase{{"-VERSION"}, false, {kVersionBox}, {}},
        // One word that says go on wins over any that say stop.
        OptionCase{{"-version", "-open"}, true, {kVersionBox}, {}},
        OptionCase{{"-open", "-dump"}, true, {}, {}},
        OptionCase{{"-dump"}, false, {}, {}},
        OptionCase{{"-install"}, false, {}, {}},
        OptionCase{{"-uninstall"}, false, {}, {}},
        OptionCase{{"-openx"}, false, {}, {}},
        OptionCase{{"-frobnicate"}, false, {}, {{"custom_dataIp", "old.example"}}},
        OptionCase{{"-dataip|  10.0.0.5 "}, false, {"^Forcing all data calls to: 10.0.0.5 -> Ok$"},
                   {{"custom_dataIp", "10.0.0.5"}}},
        OptionCase{{"-DataIP|"}, false, {"^Clearing forced data server -> Ok$"}, {{"custom_dataIp", ""}}},
        OptionCase{{"-dataguid|{AB-12}"}, false, {"^Forcing all data calls to session guid: \\{AB-12\\} -> Ok$"},
                   {{"custom_dataGuid", "{AB-12}"}}},
        OptionCase{{"-dataguid|"}, false, {"^Clearing forced data guid -> Ok$"}, {{"custom_dataGuid", ""}}},
        OptionCase{{"-testserverX"}, false, {},
                   {{"custom_dataIp", ZbState::kTestDataServer}, {"custom_dataGuid", "2"}}},
        OptionCase{{"-testsvr"}, false, {}, {{"custom_dataIp", ZbState::kTestDataServer}, {"custom_dataGuid", "2"}}},
        OptionCase{{"-help"}, false, {"^telarix:<number>\\|<options>\r\n\r\nWhere options are:\r\n.*v.*-> Ok$"}, {}},
        // Each word runs, in order, and each box is shown.
        OptionCase{{"-dataip|1.1.1.1", "-dataip|2.2.2.2", "-open"}, true,
                   {"^Forcing all data calls to: 1.1.1.1 -> Ok$", "^Forcing all data calls to: 2.2.2.2 -> Ok$"},
                   {{"custom_dataIp", "2.2.2.2"}}}));

TEST_F(StartUpTest, FlagWordsGoOnAndTheLastRunAsWordWins)
{
    // "-runAsAdmin" and "-runasuser" exclude each other: the later word sets its own flag and
    // clears the other, while the upgrade and driver flags stay set beside them.
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix", "-upgrade", "-INSTALLDRIVER", "-runAsAdmin", "-runasuser"}));
    EXPECT_TRUE(ZbState::UpgradeRequested());
    EXPECT_TRUE(ZbState::InstallDriverRequested());
    EXPECT_TRUE(ZbState::RunAsUser());
    EXPECT_FALSE(ZbState::RunAsAdmin());
    // HandleOption() takes the word without its dash, and the same rule applies: admin is set
    // again and user is cleared.
    EXPECT_TRUE(ZbState::HandleOption(QStringLiteral("RUNASADMIN")));
    EXPECT_TRUE(ZbState::RunAsAdmin());
    EXPECT_FALSE(ZbState::RunAsUser());
}

TEST_F(StartUpTest, DialTextIsTheLastPlainArgumentAndIsNotParsedWhenStopped)
{
    // Plain arguments need not stand together: "111" is replaced by "222" although an option lies
    // between them.
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix", "111", "-open", "222"}));
    EXPECT_EQ("telarix:222", ZbState::DialString());
    // A command line without dial text empties the one left by the call before, so "222" does not
    // linger.
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix"}));
    EXPECT_EQ("", ZbState::DialString());
    // "-dump" stops the start before the dial text is parsed. Otherwise "333" would be the dial
    // text and "v" would show up in the options.
    EXPECT_FALSE(ZbState::ProcessCommandLine({"/x/bin/telarix", "-dump", "333|v"}));
    EXPECT_EQ("", ZbState::DialString());
    EXPECT_EQ("", Options::Text());
}

// ---- Dial strings

struct DialCase
{
    QString input;
    // Whether a result that is not empty carries "telarix:" in front. An empty one stays empty
    // either way.
    bool prefix;
    QString dial;
    QString options; // Options::Text() afterwards; the options start as "m"
};

class DialStrings : public StartUpTest, public ::testing::WithParamInterface<DialCase>
{
};

TEST_P(DialStrings, Table)
{
    const DialCase &c = GetParam();
    // Starting from "m" tells the two outcomes apart: input with options of its own replaces it,
    // input without any leaves it as it was.
    Options::Set(QStringLiteral("m"));
    EXPECT_EQ(c.dial, ZbState::ParseDialString(c.input, c.prefix, ZbState::DialOrigin::Local));
    // The parsed text is both returned and kept, and the two must agree.
    EXPECT_EQ(c.dial, ZbState::DialString());
    EXPECT_EQ(c.options, Options::Text());
    EXPECT_TRUE(Boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialStrings,
    ::testing::Values(
        DialCase{"telarix://123456|v", true, "telarix:123456", "v"},
        DialCase{"TELARIX:123:vd", false, "123", "vd"},
        DialCase{"TeLaRiX:123?V", false, "123", "v"},
        DialCase{"123", true, "telarix:123", "m"},
        DialCase{"123", false, "123", "m"},
        DialCase{"12/3/4", false, "1234", "m"},
        // The first separator splits; later ones belong to the options.
        DialCase{"55?c|d:x", false, "55", "c|d:x"},
        DialCase{"telarix:|v", true, "", "v"},
        DialCase{"", true, "", "m"},
        DialCase{"telarix:", true, "", "m"},
        DialCase{"http://99", false, "http", "99"},
        DialCase{"10.0.0.5", true, "telarix:167772165", "m"},
        DialCase{"200.1.2.3", false, "3355509251", "m"},
        DialCase{"255.255.255.255|v", false, "4294967295", "v"},
        DialCase{" 1.+2.-1.3xyz", false, "16908035", "m"},
        DialCase{"1.2.3", false, "1.2.3", "m"},
        DialCase{"1 .2.3.4", false, "1 .2.3.4", "m"},
        DialCase{"1.2.3.", false, "1.2.3.", "m"},
        DialCase{"256.0.0.1", false, "1", "m"}));

TEST_F(StartUpTest, ProfileFormSwitchesTheStoreAndDialsNothing)
{
    // The parts are the alias, "host" or "guest", and the edition in any case. The return value is
    // empty because this form names a profile and no number to dial.
    EXPECT_EQ("", ZbState::ParseDialString(QStringLiteral("user-bob-host-RVK"), true, ZbState::DialOrigin::Local));
    EXPECT_EQ("Telarix-bob", SettingsApplicationName());
    EXPECT_EQ("bob", ZbState::UserAlias());
    EXPECT_EQ("kn4", SettingsGetText(QStringLiteral("file__module"), QString(), false));
    // The default is false here and true in the guest check below, so both checks can pass only on
    // a value that was really stored.
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("file__host"), false, false));
    EXPECT_EQ("rvk", SettingsGetText(QStringLiteral("file__skin"), QString(), false));
    EXPECT_EQ("rvk", m_skin->CurrentKey());
    EXPECT_EQ(kSkinWebHostRvk, SettingsGetText(QStringLiteral("file__orv"), QString(), false));

    // "default" in any case means the plain store without a suffix, not a profile called
    // "default".
    EXPECT_EQ("", ZbState::ParseDialString(QStringLiteral("USER-Default-guest"), false, ZbState::DialOrigin::Local));
    EXPECT_EQ("Telarix", SettingsApplicationName());
    EXPECT_FALSE(SettingsGetBool(QStringLiteral("file__host"), true, false));
    // No edition part: the edition stored in this store (none, so "kn").
    EXPECT_EQ("kn", m_skin->CurrentKey());
    EXPECT_TRUE(Boxes().isEmpty());
}

// ---- Dial strings from links and other instances

struct LinkCase
{
    QString input;
    QList<QMessageBox::StandardButton> answers; // one per box expected
    QString dial;
    QString store;     // settings store afterwards
    QString autoShare; // pref_autoShare afterwards ("" absent)
    QString options;
};

class LinkDialStrings : public StartUpTest, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(LinkDialStrings, LastingChangesNeedTheUsersYes)
{
    // Runs one link with its queued answers and checks that a refused change leaves no trace in
    // the store, the preference or the options.
    const LinkCase &c = GetParam();
    for (const auto answer : c.answers)
        PushDialogTestAnswer(answer);
    SettingsSetText(QStringLiteral("custom_dataIp"), QStringLiteral("kept.example"));
    // Without an origin the text is treated as a link, which is why these rows ask.
    EXPECT_EQ(c.dial, ZbState::ParseDialString(c.input, false));
    EXPECT_EQ(c.answers.size(), Boxes().size());
    EXPECT_EQ(c.store, SettingsApplicationName());
    EXPECT_EQ(c.autoShare, SettingsGetText(QStringLiteral("pref_autoShare"), QString(), false));
    EXPECT_EQ(c.options, Options::Text());
    // The value was stored in the default store. After a switch the settings are read from the
    // profile's own store, so the check makes sense only when no switch took place.
    if (c.store == QLatin1String(kSettingsDefaultApplication))
        EXPECT_EQ("kept.example", SettingsGetText(QStringLiteral("custom_dataIp"), QString(), false));
}

// A refused letter goes together with its sign: "vd-x" answered No leaves "vx". Each letter that
// needs consent has its own question, in order, so "s+M" with Yes and No keeps "s+" and drops "m".
// Switching off asks nothing, as "s-m-" shows. Only an accepted "d" writes pref_autoShare.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkDialStrings,
    ::testing::Values(
        LinkCase{"telarix:123|v", {}, "123", "Telarix", "", "v"},
        LinkCase{"telarix:123|vd", {QMessageBox::No}, "123", "Telarix", "", "v"},
        LinkCase{"telarix:123|vd-x", {QMessageBox::No}, "123", "Telarix", "", "vx"},
        LinkCase{"telarix:123|vD+", {QMessageBox::Yes}, "123", "Telarix", "true", "vd+"},
        LinkCase{"telarix:user-bob-host", {QMessageBox::No}, "", "Telarix", "", ""},
        LinkCase{"telarix:user-bob-host", {QMessageBox::Yes}, "", "Telarix-bob", "", ""},
        // Accepting peers' requests unasked and starting minimised need a yes as well.
        LinkCase{"telarix:123|vs", {QMessageBox::No}, "123", "Telarix", "", "v"},
        LinkCase{"telarix:123|s+M", {QMessageBox::Yes, QMessageBox::No}, "123", "Telarix", "", "s+"},
        LinkCase{"telarix:123|sm", {QMessageBox::Yes, QMessageBox::Yes}, "123", "Telarix", "", "sm"},
        LinkCase{"telarix:123|s-m-", {}, "123", "Telarix", "", "s-m-"},
        // A doubled scheme is one scheme: the profile form asks, and no option letters appear.
        LinkCase{"telarix:telarix:user-x", {QMessageBox::No}, "", "Telarix", "", ""},
        LinkCase{"telarix://TELARIX:user-x", {QMessageBox::Yes}, "", "Telarix-x", "", ""},
        LinkCase{"telarix:telarix:123|v", {}, "123", "Telarix", "", "v"},
        // An option command stays one word, options and all; nothing is applied here (the
        // main window asks before it carries the command out).
        LinkCase{"telarix:c=dataip|x", {}, "c=dataip|x", "Telarix", "", ""},
        LinkCase{"telarix://C:dataip|x:v", {}, "C:dataip|x:v", "Telarix", "", ""}));

// A profile switch stores the edition's host alone; it reads as the secure service, and a link
// moves the profile to another service only with the user's yes to a question naming it.
TEST_F(StartUpTest, AProfileSwitchKeepsTheServiceSecureAndMovesItOnlyWhenTheUserAgrees)
{
    const QString own = QStringLiteral("https://") + QLatin1String(kSkinWebHostOwn);
    const QString rvk = QStringLiteral("https://") + QLatin1String(kSkinWebHostRvk);
    // Looks the address up anew each time, because every profile switch changes the store it is
    // read from.
    const auto address = [] { return OrvSetup::GetWebServerAddress(); };

    // The default profile of the default edition: one question, and still https.
    PushDialogTestAnswer(QMessageBox::Yes);
    ZbState::ParseDialString(QStringLiteral("telarix:user-default"), false);
    EXPECT_EQ(1, Boxes().size());
    EXPECT_EQ(kSkinWebHostOwn, SettingsGetText(QStringLiteral("file__orv"), QString(), false));
    EXPECT_EQ(own, address());
    EXPECT_EQ(QUrl(own + QStringLiteral(":443")), OrvSetup::GetWebServerUrl());

    // Another edition's service: asked by name; refused, the profile keeps its service.
    PushDialogTestAnswer(QMessageBox::Yes);
    PushDialogTestAnswer(QMessageBox::No);
    // The empty part between the two dashes leaves out host or guest, so that "rvk" still stands
    // in the edition's place.
    ZbState::ParseDialString(QStringLiteral("telarix:user-bob--rvk"), false);
    QStringList boxes = Boxes();
    ASSERT_EQ(2, boxes.size());
    EXPECT_TRUE(boxes.at(1).contains(rvk)) << qPrintable(boxes.at(1));
    // The question has to name the present service as well as the new one, so the user sees what
    // would be replaced.
    EXPECT_TRUE(boxes.at(1).contains(own)) << qPrintable(boxes.at(1));
    // The two answers act separately: the first Yes switches profile and edition, and the No holds
    // back only the service.
    EXPECT_EQ("Telarix-bob", SettingsApplicationName());
    EXPECT_EQ("rvk", m_skin->CurrentKey());
    EXPECT_EQ(own, address());

    // Agreed: the other service, over https.
    PushDialogTestAnswer(QMessageBox::Yes);
    PushDialogTestAnswer(QMessageBox::Yes);
    // The refusal was not remembered, and being in bob's profile already saves no question: the
    // same link asks both again.
    ZbState::ParseDialString(QStringLiteral("telarix:user-bob--rvk"), false);
    EXPECT_EQ(2, Boxes().size());
    EXPECT_EQ(rvk, address());

    // A profile with an address of its own keeps it: nothing more to ask.
    SettingsSetValue(QStringLiteral("custom_webserver_url"), QStringLiteral("https://own.example"));
    PushDialogTestAnswer(QMessageBox::Yes);
    ZbState::ParseDialString(QStringLiteral("telarix:user-bob--quilo"), false);
    EXPECT_EQ(1, Boxes().size());
    EXPECT_EQ("https://own.example", address());

    // Typed on the command line, the user's own choice: no question.
    ZbState::ParseDialString(QStringLiteral("user-carol--rvk"), false, ZbState::DialOrigin::Local);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(rvk, address());
}

// A start file kept in the bundle is read at every start: its "http://" address does not undo
// the https address stored for the same host since, and a host alone reads as https.
TEST_F(StartUpTest, AStartFileDoesNotTurnTheStoredServiceIntoPlainHttp)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Resources")));
    const QString path = root.path() + QStringLiteral("/Resources/mod.ini");
    // Writes the file afresh for every import, since a start file that is not kept is deleted once
    // read. It is closed before the import so that the whole content is on disk.
    const auto import = [&path](const QByteArray &content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ImportStartFile(path);
    };
    import("_orv=bundle.example\n");
    EXPECT_EQ("https://bundle.example", OrvSetup::GetWebServerAddress());
    // The port shows which address survives: had the import rebuilt it from the file's host, 8443
    // would be lost. The file's capital letters also check that hosts are compared without regard
    // to case.
    SettingsSetValue(QStringLiteral("custom_webserver_url"), QStringLiteral("https://bundle.example:8443"));
    import("_orv=http://BUNDLE.example\n");
    EXPECT_EQ("https://bundle.example:8443", OrvSetup::GetWebServerAddress());
    // Another host, or the same host over https, is the start file's to set.
    import("_orv=http://other.example\n");
    EXPECT_EQ("http://other.example", OrvSetup::GetWebServerAddress());
}

TEST_F(StartUpTest, TypedDialStringAsksNothingButADesktopUrlIsALink)
{
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix", "123|d"}));
    EXPECT_TRUE(Boxes().isEmpty());
    // The typed "d" is stored at once, whereas the same letter in a link waits for a yes.
    EXPECT_TRUE(SettingsGetBool(QStringLiteral("pref_autoShare"), false, false));

    // A link waits for the application object; then it goes the desktop's way, through ZbMac.
    ZbMac::Instance().SetDialStringParser(
        [](const QString &text, bool prefix) { return ZbState::ParseDialString(text, prefix, ZbState::DialOrigin::Link); });
    PushDialogTestAnswer(QMessageBox::No);
    // Only stores the link: no box appears yet, and the queued No is still there for
    // ApplyPendingLink() to use.
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix", "telarix://user-eve"}));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ("telarix://user-eve", ZbState::PendingLink());
    EXPECT_TRUE(ZbState::ApplyPendingLink());
    EXPECT_EQ(1, Boxes().size());
    EXPECT_EQ("Telarix", SettingsApplicationName());
    EXPECT_EQ("", ZbState::UserAlias());
    // A link is applied once; a second call finds nothing pending and returns false.
    EXPECT_FALSE(ZbState::ApplyPendingLink());

    // The hand-over text carries the options that were taken.
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix", "telarix://123456|v"}));
    EXPECT_TRUE(ZbState::ApplyPendingLink());
    EXPECT_EQ("telarix:123456:v", ZbState::HandOverText());
    // Options left at "v" would be appended to the next hand-over text and spoil the length check.
    Options::Set(QString());
    // Cut to the desktop's 255 bytes.
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix", "telarix:" + QString(300, QLatin1Char('7'))}));
    EXPECT_TRUE(ZbState::ApplyPendingLink());
    // The limit covers the scheme too: 8 characters of "telarix:" and 247 digits make 255.
    EXPECT_EQ("telarix:" + QString(247, QLatin1Char('7')), ZbState::HandOverText());
    // ZbMac is one instance for the whole process, so the parser set above would stay in place for
    // later tests.
    ZbMac::Instance().SetDialStringParser(nullptr);
    EXPECT_TRUE(ZbState::ProcessCommandLine({"/x/bin/telarix"}));
    // With neither dial text nor link, the hand-over text is this fixed word instead of an empty
    // one.
    EXPECT_EQ("qxel", ZbState::HandOverText());
}

// ---- The start file

struct StartFileCase
{
    QByteArray content;
    // Whether account settings exist before the import; they take precedence over the file's
    // edition and service.
    bool accountStored;
    QList<std::pair<QString, QString>> settings; // key, expected text ("" = absent)
    bool kept;
    QString skin; // current edition afterwards
};

class StartFile : public StartUpTest, public ::testing::WithParamInterface<StartFileCase>
{
};

TEST_P(StartFile, ImportedThenDeletedUnlessKept)
{
    const StartFileCase &c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Resources")));
    const QString path = root.path() + QStringLiteral("/Resources/mod.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    if (c.accountStored) {
        SettingsSetScrambledText(QStringLiteral("pref_acctUsername"), QStringLiteral("ann@example.com"));
        SettingsSetScrambledText(QStringLiteral("pref_acctPassword"), QStringLiteral("pw"));
        SettingsSetText(QStringLiteral("pref_acctServer"), QStringLiteral("https://account.example"));
    }
    // Fixes the edition before the import, so that "kn" in a row means the file did not change it.
    m_skin->SetSkin(QStringLiteral("kn"));

    // The start file is found through the program path alone, from root/bin/telarix to
    // root/Resources/mod.ini; the bin folder is never created.
    EXPECT_TRUE(ZbState::ProcessCommandLine({root.path() + QStringLiteral("/bin/telarix")}));
    for (const auto &[key, value] : c.settings)
        EXPECT_EQ(value, SettingsGetText(key, QString(), false)) << qPrintable(key);
    EXPECT_EQ(c.kept, QFile::exists(path));
    EXPECT_EQ(c.skin, m_skin->CurrentKey());
}

// A line splits at its first "=", both sides are trimmed and the key gets "file_" in front, so "b
// = two = 2" stores "two = 2" under file_b. A NUL ends its line's value, hence the explicit length
// of 17, without which the array would stop at the first NUL. The last of two equal keys wins,
// also for "_keep". "_keep" and "_preview" accept "true" in any case but not "yes". With an
// account, file__skin is stored but not applied, and the service is the account's server.
INSTANTIATE_TEST_SUITE_P(
    Table, StartFile,
    ::testing::Values(
        StartFileCase{"_module=kn4\nno equals here\nb = two = 2 \r\n\n", false,
                      {{"file__module", "kn4"}, {"file_b", "two = 2"}, {"file_no equals here", ""}}, false, "kn"},
        StartFileCase{QByteArray("k=ab\0cd=x\nm=\0\nn=y", 17), false, {{"file_k", "ab"}, {"file_m", ""}, {"file_n", "y"}},
                      false, "kn"},
        StartFileCase{"k=1\nk=2\n", false, {{"file_k", "2"}}, false, "kn"},
        StartFileCase{"_keep=TRUE\n", false, {{"file__keep", "TRUE"}}, true, "kn"},
        StartFileCase{"_keep=true\n_keep=no\n", false, {{"file__keep", "no"}}, false, "kn"},
        StartFileCase{"_skin=quilo\n", false, {{"file__skin", "quilo"}}, false, "quilo"},
        StartFileCase{"_skin=quilo\n", true, {{"file__skin", "quilo"}}, false, "kn"},
        StartFileCase{"_orv=https://bundle.example\n", false, {{"custom_webserver_url", "https://bundle.example"}}, false,
                      "kn"},
        StartFileCase{"_orv=https://bundle.example\n", true, {{"custom_webserver_url", "https://account.example"}}, false,
                      "kn"},
        StartFileCase{"_preview=True\n", false, {{"pref_miscUpdateLevel", "2"}}, false, "kn"},
        StartFileCase{"_preview=yes\n", false, {{"pref_miscUpdateLevel", "1"}}, false, "kn"}));

TEST_F(StartUpTest, KeptOnceStaysKeptAndTheStoreReadsBackOutside)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Resources")));
    const QString path = root.path() + QStringLiteral("/Resources/mod.ini");
    // The file object closes at the end of the lambda, which puts the content on disk before the
    // import that follows.
    const auto write = [&path](const QByteArray &content) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    };
    write("_keep=true\n_host=yes\n");
    ASSERT_TRUE(ImportStartFile(path));
    write("_module=kn4\n");
    ASSERT_TRUE(ImportStartFile(path));
    EXPECT_TRUE(QFile::exists(path)); // the stored file__keep still says keep
    // A missing start file makes the import return false.
    EXPECT_FALSE(ImportStartFile(root.path() + QStringLiteral("/Resources/none.ini")));

    // An outside reader of the INI file sees the values as text.
    SettingsSync();
    QByteArray out;
    // The script runs as a separate process and sees only what is on disk, so the settings have to
    // be synced first.
    ASSERT_EQ(0, telarix::test::runPython(QStringLiteral("settings_ini.py"),
                                          {QStringLiteral("dump"), SettingsFilePath()}, &out));
    // "yes" must come out as the text that was in the start file, not turned into a boolean.
    EXPECT_TRUE(out.contains("\"file__host\": \"yes\"")) << out.constData();
    EXPECT_TRUE(out.contains("\"file__module\": \"kn4\"")) << out.constData();
}

} // namespace
