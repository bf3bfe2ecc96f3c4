// What a participant's row shows, the dock's counts, the own status string and the texts of
// the participant information box.

#include "roster_fakes.h"

using namespace rostertest;

// Drives one voice participant through a chain of flag changes and reads icon, colour and font
// back from the model after each, which also shows that SetParticipantFlag updates the row before
// it returns.
TEST_F(RosterFixture, RowIconsFontsAndColoursFollowTheFlags)
{
    roster->AddVoiceParticipant(false, VoiceRecord(QString(), QStringLiteral("5550100"), QStringLiteral("SIP/p-1"),
                                                   QString(), true));
    CParticipant* p = ByName(QStringLiteral("5550100"));
    ASSERT_NE(p, nullptr);
    // Finds the cell anew at every call instead of keeping an index, since a QModelIndex is not
    // meant to be stored across model changes.
    auto cell = [&](int column, int role) {
        QModelIndex index;
        EXPECT_TRUE(roster->FindParticipantCell(p, &index, column));
        return index.data(role);
    };
    // A new row: the microphone icon, default font and colour.
    EXPECT_EQ(IconName(cell(0, Qt::DecorationRole)), QStringLiteral("microphone2_off"));
    EXPECT_FALSE(cell(1, Qt::FontRole).isValid());
    EXPECT_FALSE(cell(0, Qt::ForegroundRole).isValid());
    EXPECT_EQ(cell(3, Qt::DisplayRole).toString(), p->joinTime.toString(Qt::TextDate));

    // One flag change and the complete look expected after it. A "-" stands for a role without a
    // value, meaning the view's default.
    struct Step
    {
        int flag;
        bool value;
        QString icon;
        QString colour;
        QString font;
    };
    // The steps build on each other, and each must really change its flag because S_OK is
    // asserted. A raised hand hides the microphone. The right to present sets the font, the
    // presenter mark adds bold and the moderator mark italic. Voice with data is blue, data alone
    // black, neither gray. Voice alone is magenta in the last step, and its microphone is off
    // because leaving the bridge muted the record.
    const Step steps[] = {
        {eFlagHandRaised, true, QStringLiteral("hand_stop"), QStringLiteral("-"), QStringLiteral("-")},
        {eFlagHandRaised, false, QStringLiteral("microphone2_off"), QStringLiteral("-"), QStringLiteral("-")},
        {eFlagMuted, false, QStringLiteral("microphone2"), QStringLiteral("-"), QStringLiteral("-")},
        {eFlagInData, true, QStringLiteral("microphone2"), QStringLiteral("blue"), QStringLiteral("-")},
        {eFlagCanPresent, true, QStringLiteral("microphone2"), QStringLiteral("blue"),
         QStringLiteral("Lucida Grande 11")},
        {eFlagPresenter, true, QStringLiteral("microphone2"), QStringLiteral("blue"),
         QStringLiteral("Lucida Grande 11 bold")},
        {eFlagModerator, true, QStringLiteral("microphone2"), QStringLiteral("blue"),
         QStringLiteral("Lucida Grande 11 bold italic")},
        {eFlagOnVoice, false, QStringLiteral("blank"), QStringLiteral("black"),
         QStringLiteral("Lucida Grande 11 bold italic")},
        {eFlagInData, false, QStringLiteral("blank"), QStringLiteral("gray"),
         QStringLiteral("Lucida Grande 11 bold italic")},
        {eFlagOnVoice, true, QStringLiteral("microphone2_off"), QStringLiteral("magenta"),
         QStringLiteral("Lucida Grande 11 bold italic")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.flag);
        ASSERT_EQ(roster->SetParticipantFlag(p, s.flag, s.value), S_OK);
        EXPECT_EQ(IconName(cell(0, Qt::DecorationRole)), s.icon);
        EXPECT_EQ(ColourName(cell(0, Qt::ForegroundRole)), s.colour);
        EXPECT_EQ(FontName(cell(1, Qt::FontRole)), s.font);
    }
}

// The three role helpers are static and read only the record, so no row or roster entry is needed.
TEST_F(RosterFixture, RoleTextSortKeyAndRoleIcon)
{
    struct Case
    {
        QString flags;
        bool presenting;
        QString text;
        int key;
        QString icon;
    };
    // The lowest key that applies wins: host 1, presenter 2, controller 3, moderator 4, anyone
    // else 5. The moderator mark gives one blank of text, and presenter, controller or remote
    // support add " - ". So "0000110000000000", moderator and controller, gives both parts, key 3
    // and the moderator's icon.
    const Case cases[] = {
        {QStringLiteral("0000000000000000"), false, QString(), 5, QStringLiteral("blank")},
        {QStringLiteral("0000110000000000"), false, QStringLiteral("  - "), 3, QStringLiteral("moderate")},
        {QStringLiteral("0000001000000000"), false, QString(), 1, QStringLiteral("magician")},
        {QStringLiteral("0001101000000000"), false, QStringLiteral("  - "), 1, QStringLiteral("scroll")},
        {QStringLiteral("0001000000000000"), true, QStringLiteral(" - "), 2, QStringLiteral("scroll_run")},
        {QStringLiteral("0000000001000000"), false, QStringLiteral(" - "), 5, QStringLiteral("remotecontrol")},
        {QStringLiteral("0001000001000001"), true, QStringLiteral(" - "), 2, QStringLiteral("support")},
        {QStringLiteral("0000100000000000"), false, QStringLiteral(" "), 4, QStringLiteral("moderate")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.toStdString());
        CParticipant p(false, QStringLiteral("x"));
        SetRaw(&p, c.flags);
        // Presenting is a field of its own and not one of the sixteen flags. For a presenter it
        // switches the icon from "scroll" to "scroll_run".
        p.presenting = c.presenting;
        EXPECT_EQ(ParticipantListDockWidget::GetRoleText(&p), c.text);
        EXPECT_EQ(ParticipantListDockWidget::GetRoleSortKey(&p), c.key);
        EXPECT_EQ(ParticipantListDockWidget::GetRoleIconPath(&p),
                  QStringLiteral(":/Images/Resources/%1.png").arg(c.icon));
        // A wrong resource path still makes a QIcon, only an empty one. Asking for a pixmap shows
        // that the image is really built in.
        EXPECT_FALSE(QIcon(ParticipantListDockWidget::GetRoleIconPath(&p)).pixmap(12, 12).isNull());
    }
}

// Goes through all four combinations, since either condition alone must leave the name cell
// without role icon and tool tip.
TEST_F(RosterFixture, RoleColumnsShowWhenTheSettingAndTheStaffFlagAreOn)
{
    for (bool setting : {false, true}) {
        for (bool staff : {false, true}) {
            SCOPED_TRACE(QStringLiteral("setting %1 staff %2").arg(setting).arg(staff).toStdString());
            TearDown();
            SetUp();
            // The setting is written before the new dock is built, and the account reply arrives
            // before Ann enters, so both conditions are settled when her row is made.
            SettingsSetValue(QStringLiteral("debug_role"), setting);
            roster = std::make_unique<ParticipantListDockWidget>(nullptr, nullptr);
            roster->AttachView(view.get());
            CAccountInfo account;
            account.ge = staff;
            roster->SlotOrvAccountInfo(account);
            EXPECT_EQ(roster->RoleDisplayOn(), setting && staff);
            roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("Ann"));
            CParticipant* ann = ByName(QStringLiteral("Ann"));
            roster->SetParticipantFlag(ann, eFlagHost, true);
            QModelIndex name;
            ASSERT_TRUE(roster->FindParticipantCell(ann, &name, 1));
            EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), setting && staff ? QStringLiteral("Ann []") : QString());
            EXPECT_EQ(IconName(name.data(Qt::DecorationRole)),
                      setting && staff ? QStringLiteral("magician") : QStringLiteral("-"));
        }
    }
}

// The title reads total, data, voice. A and B have both presences, C has neither but still counts
// in the total, and the telephone caller has voice only: 4/2/3. When A leaves, each number drops
// by one.
TEST_F(RosterFixture, CountsInTitleAndToolTip)
{
    roster->SlotParticipantEnter(Guid(1), Guid(1, 0xC), eTerminalClient, QStringLiteral("A"));
    roster->SlotParticipantEnter(Guid(2), Guid(2, 0xC), eTerminalClient, QStringLiteral("B"));
    roster->SlotParticipantEnter(Guid(3), Guid(3, 0xC), eTerminalClient, QStringLiteral("C"));
    roster->AddVoiceParticipant(false, VoiceRecord(QString(), QStringLiteral("5550100"), QStringLiteral("SIP/p-1")));
    roster->ApplyStatusString(Guid(1), QStringLiteral("11"));
    roster->ApplyStatusString(Guid(2), QStringLiteral("11"));
    roster->ApplyStatusString(Guid(3), QStringLiteral("00"));
    EXPECT_EQ(roster->windowTitle(), QStringLiteral("Participant List 4/2/3"));
    EXPECT_EQ(roster->toolTip(),
              QStringLiteral("Participant List: 4 Total, 2 in Presentation, 3 on Voice Bridge"));
    roster->SlotParticipantLeave(Guid(1));
    EXPECT_EQ(roster->windowTitle(), QStringLiteral("Participant List 3/1/2"));
}

TEST_F(RosterFixture, OwnStatusString)
{
    // The old text shows that a failure empties the out string. Without an own entry there is no
    // status to build, and a caller must not send what was there before.
    QString status = QStringLiteral("stale");
    EXPECT_EQ(roster->BuildStatusString(&status), E_FAIL);
    EXPECT_TRUE(status.isEmpty());
    // A call GUID without a client GUID: the entry is not in the data session.
    ASSERT_EQ(roster->AddLocalParticipant(Guid(1), QString(), QStringLiteral("Me")), S_OK);
    roster->SetParticipantFlag(roster->OwnParticipant(), eFlagOnVoice, true);
    EXPECT_EQ(roster->BuildStatusString(&status), S_OK);
    // Position 0 is voice and position 1, data, stays 0 for lack of a client GUID. Position 2 is
    // muted, which going on voice does not lift. Positions 13 and 14 are the rights to moderate
    // and to control.
    EXPECT_EQ(status, QStringLiteral("1010000000000110"));
}

// Covers the texts for rights, client kind, client info and directory reply, again through static
// helpers that need no roster entry.
TEST_F(RosterFixture, InformationBoxTexts)
{
    struct Case
    {
        QString flags;
        bool presenting;
        bool desktop;
        QString rights;
    };
    // A mark that is held replaces the line for the right behind it, so a presenter never also
    // reads "Can Present". Text chat follows the data flag. The last line follows voice: a raised
    // or accepted hand takes the place of "Muted", and without voice it is "Can Not Speak".
    const Case cases[] = {
        {QStringLiteral("0000000000000000"), false, false,
         QStringLiteral("Can Not Moderate\nCan Not Control\nCan Not Present\nCan Not Text Chat\nCan Not Speak\n")},
        {QStringLiteral("1101111001100110"), true, false,
         QStringLiteral("Host\nModerator\nController\nPresenter Sharing Application\nRemoteSupport\nCan Text Chat\n"
                        "UnMuted\n")},
        {QStringLiteral("1011000010100110"), false, false,
         QStringLiteral("Not Moderator\nCan Control\nPresenter Paused\nCan Not Text Chat\nHand Raise Accepted\n")},
        {QStringLiteral("1011000100100000"), true, true,
         QStringLiteral("Can Not Moderate\nCan Not Control\nPresenter Sharing Desktop\nCan Not Text Chat\n"
                        "Hand Raised\n")},
        {QStringLiteral("1010000000100000"), false, false,
         QStringLiteral("Can Not Moderate\nCan Not Control\nCan Present\nCan Not Text Chat\nMuted\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.toStdString());
        CParticipant p(false, QStringLiteral("x"));
        SetRaw(&p, c.flags);
        p.presenting = c.presenting;
        p.sharingDesktop = c.desktop;
        EXPECT_EQ(ParticipantListDockWidget::GetRightsText(&p), c.rights);
    }

    // Known kinds run from 0 to 4. The values on both sides of that range must fall back to the
    // unknown label.
    const std::pair<int, const char*> kinds[] = {{-1, "Unknown Client"}, {0, "KN4 Client"},     {1, "Java Client"},
                                                 {2, "Java Developer"},  {3, "Kestrane Client"}, {4, "Phone Call"},
                                                 {5, "Unknown Client"}};
    for (const auto& [kind, label] : kinds) {
        CParticipant p(false, QStringLiteral("x"));
        p.clientKind = kind;
        EXPECT_EQ(ParticipantListDockWidget::GetClientKindLabel(&p), QLatin1String(label));
    }

    CParticipant p(false, QStringLiteral("x"));
    EXPECT_EQ(ParticipantListDockWidget::GetClientInfoText(&p), QString());
    // Only the second and fourth fields are filled, so the result shows that empty fields leave no
    // blank line and that each filled one ends with a line break.
    p.clientInfo2 = QStringLiteral("Linux");
    p.clientInfo4 = QStringLiteral("4.3.8");
    EXPECT_EQ(ParticipantListDockWidget::GetClientInfoText(&p), QStringLiteral("Linux\n4.3.8\n"));

    CFour11 all;
    int n = 0;
    // Every field gets a different number, so two swapped fields or labels would show. City,
    // state, zip and country are printed without quotes, and the separator stands only between
    // entries, not after the last.
    for (QString* field : {&all.id, &all.cnam, &all.number, &all.company, &all.fname, &all.lname, &all.type, &all.city,
                           &all.state, &all.zip, &all.country, &all.show})
        *field = QString::number(++n);
    EXPECT_EQ(ParticipantListDockWidget::GetCallerInfoText(all, QStringLiteral(" = "), QStringLiteral("; ")),
              QStringLiteral("caller-id = '1'; caller-name = '2'; number = '3'; company = '4'; first name = '5'; "
                             "last name = '6'; type = '7'; city = 8; state = 9; zip = 10; country = 11; show = '12'"));
    EXPECT_EQ(ParticipantListDockWidget::GetCallerInfoText(CFour11(), QStringLiteral(":"), QStringLiteral("\n")),
              QString());
}
