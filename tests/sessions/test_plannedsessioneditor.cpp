// The session editor: the option letters, the moderator PIN rule and what the boxes write
// into the record.

#include "api/orvcommandrecords.h"
#include "foundation/settings.h"
#include "sessions/plannedsessioneditor.h"
#include "sessions/plannedsessionoptions.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

// Checks three layers of the session editor: the pure functions between option boxes and letters,
// the pattern for moderator PINs, and the dialog itself. The dialog tests share one path: build a
// CPlannedSession, hand its address to a Session, set widgets as a user would, call accept() or
// reject(), then read the record back. Nothing reaches the record unless accept() passes its
// checks, so a refusal is tested by comparing with the state before. The dialog tests need the
// settings open first, which their fixture takes care of.
TEST(ConferenceOptions, LettersFromTheBoxes)
{
    // The letters come out in a fixed order: "Mw", then "c" for the count or "1" in its place,
    // then "m", "q" and "x" for the ticked boxes. Count, mute and disconnect give "Mw" + "c" + "m"
    // + "x" = "Mwcmx"; adding silence turns the "c" into "1" and puts "q" before the "x".
    const struct
    {
        bool count, mute, silence, disconnect;
        const char* letters;
    } rows[] = {
        {false, true, false, false, "Mw1m"}, // a new session's defaults
        {true, false, false, false, "Mwc"},
        {true, true, false, true, "Mwcmx"},
        {false, true, true, true, "Mw1mqx"},
        {true, true, true, true, "Mw1mqx"}, // silence wins over the count
        {false, false, false, false, "Mw1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.letters);
        // The braces fill ConferenceOptions by position, so the fields of the row must stay in the
        // order of the struct: count, mute, silence, disconnect.
        EXPECT_EQ(EncodeConferenceOptions({r.count, r.mute, r.silence, r.disconnect}), QLatin1String(r.letters));
    }
}

TEST(ConferenceOptions, LettersReadBackCaseSensitively)
{
    // Reading is more tolerant than writing: "cm" counts without the "Mw" prefix, and an empty
    // text means that all four options are off. "Mwcq" gives silence without the count, the same
    // precedence as in encoding. "CMQX" sets nothing because capitals are not option letters.
    const struct
    {
        const char* letters;
        bool count, mute, silence, disconnect;
    } rows[] = {
        {"Mw1m", false, true, false, false},  {"Mwcmx", true, true, false, true}, {"Mw1mq", false, true, true, false},
        {"Mwcq", false, false, true, false},  {"MW1", false, false, false, false}, {"CMQX", false, false, false, false},
        {"cm", true, true, false, false},     {"", false, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.letters);
        const ConferenceOptions o = DecodeConferenceOptions(QLatin1String(r.letters));
        EXPECT_EQ(o.count, r.count);
        EXPECT_EQ(o.muteOnEntry, r.mute) << "the fixed M never counts as m";
        EXPECT_EQ(o.silence, r.silence);
        EXPECT_EQ(o.disconnect, r.disconnect);
    }
}

TEST(ConferenceOptions, ModeratorPinValidator)
{
    // QRegularExpressionValidator matches the whole text, so the pattern needs no anchors of its
    // own to refuse " 1234" or "12a4".
    QRegularExpressionValidator validator(ModeratorPinPattern());
    // The rule is four to ten digits with no leading zero. "123" is Intermediate because one more
    // digit completes it, while "0123" and the eleven digits are Invalid because no further typing
    // can repair them.
    const struct
    {
        const char* text;
        QValidator::State state;
    } rows[] = {
        {"1234", QValidator::Acceptable},   {"9999999999", QValidator::Acceptable},
        {"123", QValidator::Intermediate},  {"1", QValidator::Intermediate},
        {"", QValidator::Intermediate},     {"0123", QValidator::Invalid},
        {"12a4", QValidator::Invalid},      {"12345678901", QValidator::Invalid},
        {" 1234", QValidator::Invalid},     {"-123", QValidator::Invalid},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // validate() takes the text and the cursor position by non-const reference, so both must
        // be local variables.
        QString text = QLatin1String(r.text);
        int pos = 0;
        EXPECT_EQ(validator.validate(text, pos), r.state);
    }
}

class SessionEditor : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so no editor is built without
    // settings.
    void SetUp() override { ASSERT_EQ(SettingsInit(), 0); }
    void TearDown() override { SettingsClose(); }
    // As a member it exists before SetUp() opens the settings and lives on until after TearDown()
    // has closed them.
    telarix::test::TempConfigHome home;
};

// One row: what the user sets on a new session's form, and what OK writes (or refuses).
struct EditRow
{
    const char* name;
    std::function<void(Session&)> set;
    // When false, the three fields below are placeholders that the loop does not compare.
    bool accepted;
    // Expected bits: 2 for VoIP alone, 12 for both telephone kinds together, 0x40 for an own
    // service and 0 for no voice.
    int voiceType;
    const char* letters;
    // The record starts with "7777", so this tells the outcomes apart: VoIP alone empties the PIN,
    // telephone and own service store the one from their own field, and no voice leaves "7777" in
    // place.
    const char* moderatorPin;
};

TEST_F(SessionEditor, NewSessionBoxesBecomeVoiceBitsAndLetters)
{
    const EditRow rows[] = {
        {"defaults refused: no phone and no VoIP", [](Session&) {}, false, 0, "", ""},
        {"VoIP alone", [](Session& e) { e.chkPrefVoIP->setChecked(true); }, true, 2, "Mw1m", ""},
        {"telephone without Standard or Toll Free",
         [](Session& e) {
             e.chkPrefPhone->setChecked(true);
             // The PIN is valid here, so the refusal must come from the missing telephone kind.
             e.editVoiceModeratorPin->setText(QStringLiteral("1234"));
         },
         false, 0, "", ""},
        {"both telephone kinds, no VoIP",
         [](Session& e) {
             e.chkPrefPhone->setChecked(true);
             e.chkStandardPhone->setChecked(true);
             e.chkTollFreePhone->setChecked(true);
             e.editVoiceModeratorPin->setText(QStringLiteral("1234"));
         },
         true, 12, "Mw1m", "1234"},
        {"telephone with a short PIN",
         [](Session& e) {
             e.chkPrefPhone->setChecked(true);
             e.chkStandardPhone->setChecked(true);
             // One digit short of the minimum; with a telephone kind ticked, the PIN is the one
             // thing left to refuse.
             e.editVoiceModeratorPin->setText(QStringLiteral("123"));
         },
         false, 0, "", ""},
        {"every option, silence forcing the count off",
         [](Session& e) {
             e.chkPrefVoIP->setChecked(true);
             // Ticked before silence on purpose: the later box must take the count away again,
             // giving "1" instead of "c". The "m" in the result comes from the form's default, as
             // this row never touches the mute box.
             e.chkPrefCount->setChecked(true);
             e.chkPrefSilenceChimes->setChecked(true);
             e.chkPrefDisconnect->setChecked(true);
         },
         true, 2, "Mw1mqx", ""},
        {"own service needs a number",
         [](Session& e) { e.cmbSessionVoiceCustom->setChecked(true); }, false, 0, "", ""},
        {"own service",
         [](Session& e) {
             e.cmbSessionVoiceCustom->setChecked(true);
             // The row proves that a number with blanks around it is accepted; the stored number
             // is not compared.
             e.editCustomVoiceNumber->setText(QStringLiteral(" +1 555 "));
             // Leading zeros pass here, although ModeratorPinPattern() refuses them, so the
             // own-service PIN follows a looser rule than the telephone PIN.
             e.editCustomVoiceModeratorPin->setText(QStringLiteral("0000000001"));
         },
         true, 0x40, "Mw1m", "0000000001"},
        {"no voice", [](Session& e) { e.cmbSessionVoiceNone->setChecked(true); }, true, 0, "Mw1m", "7777"},
    };
    for (const EditRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPlannedSession record;
        record.name = QStringLiteral("New Session");
        record.moderatorPin = QStringLiteral("7777");
        // Copied before the editor sees the record, so a write in the constructor would show up as
        // well.
        const CPlannedSession before = record;
        // The editor works on the record through this pointer, so the record is declared first and
        // outlives it. The second argument is true for a new session.
        Session editor(&record, true, nullptr);
        // The preset "New Session" is itself refused as a name, so without this line no row could
        // be accepted.
        editor.editSessionName->setText(QStringLiteral("Weekly"));
        row.set(editor);
        editor.accept();
        // accept() is called without exec(). A QDialog's result starts as Rejected, so it still
        // reads that way when accept() returns without closing the dialog.
        EXPECT_EQ(editor.result() == QDialog::Accepted, row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(record.name, before.name) << "a refused OK leaves the record alone";
            EXPECT_EQ(record.voiceType, before.voiceType);
            continue;
        }
        EXPECT_EQ(record.name, QStringLiteral("Weekly"));
        EXPECT_EQ(record.voiceType, row.voiceType);
        EXPECT_EQ(record.voiceOptions, QLatin1String(row.letters));
        EXPECT_EQ(record.moderatorPin, QLatin1String(row.moderatorPin));
        EXPECT_FALSE(record.unmuteSelf) << "a new session does not let guests unmute themselves";
    }
}

TEST_F(SessionEditor, NameRules)
{
    // Blanks at both ends are dropped before the check, so "   " counts as empty and " New Session
    // " as the untouched default name. A single character is enough.
    const struct
    {
        const char* typed;
        bool accepted;
        int storedLength;
    } rows[] = {{"", false, 0}, {"   ", false, 0}, {" New Session ", false, 0}, {"x", true, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        CPlannedSession record;
        Session editor(&record, true, nullptr);
        // Satisfies the voice rule, which leaves the name as the sole reason for a refusal.
        editor.chkPrefVoIP->setChecked(true);
        editor.editSessionName->setText(QLatin1String(r.typed));
        editor.accept();
        EXPECT_EQ(editor.result() == QDialog::Accepted, r.accepted);
        if (r.accepted)
            EXPECT_EQ(record.name.size(), r.storedLength);
    }
    CPlannedSession record;
    Session editor(&record, true, nullptr);
    editor.chkPrefVoIP->setChecked(true);
    editor.editSessionName->setText(QString(100, QLatin1Char('n')));
    editor.accept();
    EXPECT_EQ(record.name.size(), 80) << "a long name is cut to 80";
}

// The service keeps 80 UTF-16 units of a name: the cut falls between characters. An emoji (a
// surrogate pair) or a letter and its combining mark straddling the 80th unit goes whole; cut
// in half, the lone surrogate went to the service as "?".
TEST_F(SessionEditor, ALongNameIsCutBetweenCharacters)
{
    // One unit is left free after 79 letters and two after 78, so a two-unit character is dropped
    // in the first case and just fits in the second.
    const QString n79(79, QLatin1Char('n'));
    const QString n78(78, QLatin1Char('n'));
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");                       // U+1F600: 2 units
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");       // with a skin tone: 4 units
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB5\xF0\x9F\x87\xB1");        // two regional indicators
    const QString eAcute = QStringLiteral("e") + QChar(0x0301);                      // a letter and its mark
    // The cut respects whole visible characters, not just surrogate pairs. After 77 letters the
    // thumb without its skin tone would fit (79 units), yet all four units go. After 78 letters
    // the first half of the flag would fill the 80 exactly, and it is dropped too. 41 grins are 82
    // units, so 40 remain.
    const struct
    {
        QString typed;
        QString stored;
    } rows[] = {
        {n79 + grin, n79},
        {n78 + grin + QStringLiteral("x"), n78 + grin},
        {QString(80, QLatin1Char('n')) + grin, QString(80, QLatin1Char('n'))},
        {grin.repeated(41), grin.repeated(40)},
        {n79 + eAcute, n79},
        {n78 + eAcute + QStringLiteral("x"), n78 + eAcute},
        {QString(77, QLatin1Char('n')) + thumb, QString(77, QLatin1Char('n'))},
        {n78 + flag, n78},
        {n78 + grin, n78 + grin},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed.toStdString());
        CPlannedSession record;
        Session editor(&record, true, nullptr);
        editor.chkPrefVoIP->setChecked(true);
        editor.editSessionName->setText(r.typed);
        editor.accept();
        ASSERT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_EQ(record.name, r.stored);
        EXPECT_LE(record.name.size(), 80);
        // A lone surrogate has no UTF-8 form and would not survive the round trip, so equality
        // proves that no pair was split.
        EXPECT_EQ(QString::fromUtf8(record.name.toUtf8()), record.name) << "a character sent in half";
    }
}

// The field holds what the service keeps and nothing more: keys typed past 80 units add
// nothing, a longer paste keeps its beginning, cut between characters; what the field shows is
// what is saved (a longer name was cut at OK without a word).
TEST_F(SessionEditor, TheNameFieldHoldsNoMoreThanIsKept)
{
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct
    {
        const char* how;
        QString typed;
        // Keys arrive one at a time, so the limit is met at the 81st; insert() brings the whole
        // text at once, as a paste does. The pasted row stops at 79 because the emoji would end on
        // unit 81, and "tail" must not move up into the free unit.
        bool byKeys;
        QString shown;
    } rows[] = {
        {"typed", QString(85, QLatin1Char('k')), true, QString(80, QLatin1Char('k'))},
        {"pasted", QString(79, QLatin1Char('p')) + grin + QStringLiteral("tail"), false, QString(79, QLatin1Char('p'))},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        CPlannedSession record;
        Session editor(&record, true, nullptr);
        editor.chkPrefVoIP->setChecked(true);
        if (r.byKeys)
            QTest::keyClicks(editor.editSessionName, r.typed);
        else
            editor.editSessionName->insert(r.typed);
        // Compared before accept(), so the shortening must have happened in the field and not
        // while saving.
        EXPECT_EQ(editor.editSessionName->text(), r.shown);
        editor.accept();
        ASSERT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_EQ(record.name, editor.editSessionName->text());
    }
}

TEST_F(SessionEditor, ExistingSessionOpensOnItsLetters)
{
    CPlannedSession record;
    record.name = QStringLiteral("Review");
    record.accessCode = QStringLiteral("5550101");
    // The VoiceToll bit is the one behind the Standard box; the Toll Free box must stay clear.
    record.voiceType = CPlannedSession::VoiceVoip | CPlannedSession::VoiceToll;
    record.voiceOptions = QStringLiteral("Mw1mq");
    record.unmuteSelf = true;
    record.moderatorPin = QStringLiteral("4321");
    // False opens an existing session: its access code is shown but cannot be edited.
    Session editor(&record, false, nullptr);
    EXPECT_TRUE(editor.cmbSessionVoiceParlevo->isChecked());
    EXPECT_TRUE(editor.chkPrefVoIP->isChecked());
    EXPECT_TRUE(editor.chkPrefPhone->isChecked());
    EXPECT_TRUE(editor.chkStandardPhone->isChecked());
    EXPECT_FALSE(editor.chkTollFreePhone->isChecked());
    EXPECT_TRUE(editor.chkPrefMuteOnEntry->isChecked());
    EXPECT_TRUE(editor.chkPrefSilenceChimes->isChecked());
    EXPECT_FALSE(editor.chkPrefCount->isChecked());
    EXPECT_FALSE(editor.chkPrefCount->isEnabled()) << "silence disables the count";
    EXPECT_FALSE(editor.chkPrefDisconnect->isChecked());
    EXPECT_EQ(editor.editSessionCode->text(), QStringLiteral("5550101"));
    EXPECT_FALSE(editor.editSessionCode->isEnabled());

    editor.reject();
    EXPECT_EQ(record.voiceOptions, QStringLiteral("Mw1mq")) << "cancel changes nothing";
}
