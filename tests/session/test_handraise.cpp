// The hand-raise queue: order, duplicates, removal by name, the reset, the participant of a
// row, and the auto-accept choice that survives a disabled box.

#include "session/handraisedock.h"
#include "session/participantlistview.h"
#include "session/participantroster.h"
#include "session/zblistmodel.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <QCheckBox>

using namespace telarix::test;

namespace {

class HandFixture
{
public:
    HandFixture()
    {
        SettingsClose();
        home = std::make_unique<TempConfigHome>();
        SettingsInit();
    }
    ~HandFixture() { SettingsClose(); }

    // A fresh dock wired to the roster, as the main window wires it, with the call started.
    std::unique_ptr<HandRaiseDockWidget> MakeDock()
    {
        auto dock = std::make_unique<HandRaiseDockWidget>(nullptr);
        dock->SetWidgets(&view, &box);
        dock->SetRoster(&roster);
        dock->SlotConnectedCall(true);
        return dock;
    }

    CParticipant* Enter(int n, const QString& name)
    {
        const QString call = QStringLiteral("{CA000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
        roster.SlotParticipantEnter(call, QStringLiteral("{C1000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')),
                                    eTerminalClient, name);
        CParticipant* p = nullptr;
        roster.FindByCall(call, &p);
        return p;
    }

    static QStringList Queue(HandRaiseDockWidget& dock)
    {
        QStringList out;
        int count = 0;
        dock.GetCount(&count);
        for (int row = 0; row < count; ++row)
            out << dock.Model()->data(dock.Model()->index(row, 1)).toString();
        return out;
    }

    std::unique_ptr<TempConfigHome> home;
    ParticipantListDockWidget roster{nullptr};
    ParticipantListView view;
    QCheckBox box;
};

} // namespace

TEST(HandRaise, QueueKeepsOrderAndRemovesByName)
{
    HandFixture f;
    auto dock = f.MakeDock();
    CParticipant* ann = f.Enter(1, QStringLiteral("Ann"));
    CParticipant* bob = f.Enter(2, QStringLiteral("Bob"));
    EXPECT_EQ(dock->AddHand(nullptr), E_FAIL);
    EXPECT_EQ(dock->AddHand(ann), S_OK);
    EXPECT_EQ(dock->AddHand(bob), S_OK);
    EXPECT_EQ(dock->AddHand(ann), S_OK);
    EXPECT_EQ(HandFixture::Queue(*dock), (QStringList{"Ann", "Bob", "Ann"}));
    EXPECT_EQ(f.view.rowHeight(2), HandRaiseDockWidget::kRowHeight);
    EXPECT_FALSE(dock->Model()->data(dock->Model()->index(0, 0), Qt::DecorationRole).isNull());

    // The first Ann goes; Bob is now on top. A participant not queued changes nothing.
    CParticipant* eve = f.Enter(3, QStringLiteral("Eve"));
    EXPECT_EQ(dock->RemoveHand(ann), S_OK);
    EXPECT_EQ(dock->RemoveHand(eve), S_OK);
    EXPECT_EQ(HandFixture::Queue(*dock), (QStringList{"Bob", "Ann"}));

    // The view's menu reaches the participant of a row through the dock.
    CParticipant* p = nullptr;
    EXPECT_EQ(f.view.ParticipantList(), static_cast<IParticipantList*>(dock.get()));
    EXPECT_EQ(dock->GetParticipant(0, &p), S_OK);
    EXPECT_EQ(p, bob);
    // A renamed participant's row keeps the old name and no longer finds it.
    f.roster.RenameParticipant(bob, QStringLiteral("Robert"));
    EXPECT_EQ(dock->GetParticipant(0, &p), E_FAIL);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(dock->RemoveHand(bob), S_OK);
    EXPECT_EQ(HandFixture::Queue(*dock), (QStringList{"Bob", "Ann"}));

    dock->SlotConnectedCall(false);
    EXPECT_TRUE(HandFixture::Queue(*dock).isEmpty());
}

TEST(HandRaise, AutoAcceptChoiceSurvivesADisabledBox)
{
    HandFixture f;
    {
        auto dock = f.MakeDock();
        // No stored choice: on, and the box shows it once enabled.
        EXPECT_TRUE(dock->AutoAcceptChoice());
        dock->SetAutoAcceptEnabled(true);
        EXPECT_TRUE(dock->IsAutoAccept());
        // The user unchecks it: stored.
        f.box.setChecked(false);
        EXPECT_FALSE(dock->AutoAcceptChoice());
        EXPECT_FALSE(SettingsGetBool(QStringLiteral("mem_handRaise_autoAccept"), true, false));
        f.box.setChecked(true);
        EXPECT_TRUE(SettingsGetBool(QStringLiteral("mem_handRaise_autoAccept"), false, false));
        // Disabling unchecks without storing; enabling shows the choice again.
        dock->SetAutoAcceptEnabled(false);
        EXPECT_FALSE(f.box.isChecked());
        EXPECT_FALSE(dock->IsAutoAccept());
        EXPECT_TRUE(dock->AutoAcceptChoice());
        EXPECT_TRUE(SettingsGetBool(QStringLiteral("mem_handRaise_autoAccept"), false, false));
        dock->SetAutoAcceptEnabled(true);
        EXPECT_TRUE(f.box.isChecked());
        f.box.setChecked(false);
    }
    // A new dock starts from the stored choice.
    auto dock = f.MakeDock();
    EXPECT_FALSE(dock->AutoAcceptChoice());
    dock->SetAutoAcceptEnabled(true);
    EXPECT_FALSE(dock->IsAutoAccept());
}
