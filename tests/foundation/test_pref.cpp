// The preference registry: defaults that are never stored, each widget kind read and written,
// groups, converters, SetValue's save and enable arguments, and the separate binding map.

#include "foundation/pref.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

#include <functional>
#include <memory>

using namespace telarix::test;

namespace {

// Gives each test a fresh configuration home with an open, empty store, and takes both down in
// reverse order. The static registry in Pref outlives a single test, so it has to be emptied here
// too.
class PrefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A store still open from elsewhere is closed before the home changes, so that the tests
        // do not go on using the old one.
        SettingsClose();
        m_home = std::make_unique<TempConfigHome>();
        ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
        SettingsClose();
        ASSERT_EQ(SettingsInit(), S_OK);
    }
    void TearDown() override
    {
        // Preferences are forgotten while the store is still open, and the home is removed after
        // the store has been closed.
        Pref::Clear();
        SettingsClose();
        m_home.reset();
    }

    // Stored and Raw ask the settings object directly and bypass Pref. This is how a test tells a
    // value that is really stored from a default that Pref supplies.
    static bool Stored(const QString& key) { return SettingsObject()->contains(key); }
    static QVariant Raw(const QString& key) { return SettingsObject()->value(key); }

    // Closes and reopens the store and forgets every preference, as a restart does.
    static void Restart()
    {
        Pref::Clear();
        SettingsClose();
        // A failing ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_EQ(SettingsInit(), S_OK);
    }

    // Held by pointer and not as a plain member, because it must be created after SettingsClose in
    // SetUp and destroyed after SettingsClose in TearDown.
    std::unique_ptr<TempConfigHome> m_home;
};

// A converter built from a function; counts calls and deletions.
class FunctionCallback : public Callback
{
public:
    using Function = std::function<QVariant(const QString&, const QVariant&, const QVariant&, const QVariant&, bool)>;
    // The deletion counter is optional; with null the destructor counts nothing.
    FunctionCallback(Function f, int* deleted = nullptr) : m_f(std::move(f)), m_deleted(deleted) {}
    ~FunctionCallback() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    // toWidget gives the direction: true when a committed value is about to be shown, false when
    // the widget's content is being turned into a value.
    QVariant Invoke(const QString& key, const QVariant& current, const QVariant& value, const QVariant& altValue,
                    bool toWidget) override
    {
        ++calls;
        return m_f(key, current, value, altValue, toWidget);
    }
    int calls = 0;

private:
    Function m_f;
    // Belongs to the test, and must outlive the converter because the destructor writes through
    // it.
    int* m_deleted;
};

TEST_F(PrefTest, DefaultsAreNeverStored)
{
    Pref* scale = Pref::RegisterValue(QStringLiteral("pref_scale"), 2);
    EXPECT_EQ(scale->Value(), QVariant(2));
    EXPECT_FALSE(Stored(QStringLiteral("pref_scale")));
    Pref::SaveAll();
    EXPECT_FALSE(Stored(QStringLiteral("pref_scale")));

    QLineEdit edit;
    // Stored before registration, since registering is what loads the value and shows it in the
    // widget.
    SettingsSetValue(QStringLiteral("pref_location"), QStringLiteral("Paris"));
    Pref* location = Pref::RegisterWidget(QStringLiteral("pref_location"), QStringLiteral("Home"), &edit, 0);
    EXPECT_EQ(edit.text(), QStringLiteral("Paris"));
    // The widget shows the default: Save removes the stored value instead of storing it.
    edit.setText(QStringLiteral("Home"));
    location->Save();
    EXPECT_FALSE(Stored(QStringLiteral("pref_location")));
    EXPECT_EQ(location->Value(), QVariant(QStringLiteral("Home")));

    // "Rome" differs from the default "Home", so this time Save writes the key instead of removing
    // it.
    edit.setText(QStringLiteral("Rome"));
    location->Save();
    EXPECT_EQ(Raw(QStringLiteral("pref_location")).toString(), QStringLiteral("Rome"));

    // After a restart typed defaults still compare equal to what the INI store hands back as
    // text, so an unchanged value is not reported as modified and not stored.
    SettingsSetValue(QStringLiteral("pref_useQep2"), true);
    SettingsSetValue(QStringLiteral("pref_networkSpeedIndex"), 3);
    Restart();
    QCheckBox check;
    QComboBox combo;
    // Four items are needed so that the stored index 3 can be selected.
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    Pref* qep = Pref::RegisterWidget(QStringLiteral("pref_useQep2"), false, &check, 1);
    Pref* speed = Pref::RegisterWidget(QStringLiteral("pref_networkSpeedIndex"), 0, &combo, 1);
    EXPECT_EQ(qep->Value(), QVariant(true));
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(speed->Value(), QVariant(3));
    EXPECT_EQ(combo.currentIndex(), 3);
    // Comparing without regard to type matters here: a text such as "3" from the store must count
    // as equal to the widget's index 3, or the group would look modified without an edit.
    EXPECT_FALSE(Pref::IsGroupModified(1));
}

// For a key without a Pref, reads and writes use the settings store, while Find gives null and
// IsKeyModified gives false.
TEST_F(PrefTest, UnregisteredKeysGoStraightToTheStore)
{
    EXPECT_EQ(Pref::GetValue(QStringLiteral("pref_nothing"), true), QVariant(QString()));
    EXPECT_EQ(Pref::GetText(QStringLiteral("pref_nothing"), false), QString());
    EXPECT_EQ(Pref::Find(QStringLiteral("pref_nothing")), nullptr);
    EXPECT_EQ(Pref::Find(QString()), nullptr);
    EXPECT_FALSE(Pref::IsKeyModified(QStringLiteral("pref_nothing")));

    // The save argument is false, yet the value is stored and the result is 1: no Pref exists that
    // could hold an unsaved value.
    EXPECT_EQ(Pref::SetValue(QStringLiteral("pref_userIdleTime"), 300, false, -1, false), 1);
    EXPECT_EQ(Pref::GetInt(QStringLiteral("pref_userIdleTime"), true), 300);
    EXPECT_EQ(Pref::SetValue(QStringLiteral("pref_acctTitle"), QStringLiteral("Dr"), false, -1, true), 1);
    // The last argument of SetValue asks for scrambling. The raw store holds the encoded text, and
    // reading it back takes the scrambled getter.
    EXPECT_EQ(Raw(QStringLiteral("pref_acctTitle")).toString(), EncodeScrambledText(QStringLiteral("Dr")));
    EXPECT_EQ(SettingsGetScrambledText(QStringLiteral("pref_acctTitle"), QString()), QStringLiteral("Dr"));

    int deleted = 0;
    auto* converter = new FunctionCallback([](auto&&, auto&&, const QVariant& v, auto&&, bool) { return v; }, &deleted);
    // With no Pref for the key the converter is refused: the result is null and ownership stays
    // with the caller, who has to delete it. Register behaves differently and deletes a converter
    // it ignores.
    EXPECT_EQ(Pref::SetCallbackFor(QStringLiteral("pref_nothing"), converter), nullptr);
    EXPECT_EQ(deleted, 0);
    delete converter;
}

// Each widget kind: what it shows for a stored value, what ReadFromWidget gives, what Save stores.
TEST_F(PrefTest, EveryWidgetKindIsReadAndWritten)
{
    // One row per widget kind. The stored value differs from the default and the edit differs from
    // the stored value, so loading and modification can both be seen.
    struct Case {
        const char* name;
        std::function<QObject*()> make;
        QVariant def;
        QVariant stored;
        std::function<QVariant(QObject*)> shown; // what the widget shows, as a value
        std::function<void(QObject*)> edit;      // the user's edit
        QVariant read;                           // ReadFromWidget after the edit
    };
    // In the check box and push button rows the edit goes back to the default, so their Save must
    // remove the key. In the other rows the edited value is new and must be stored.
    const Case cases[] = {
        {"line edit", [] { return new QLineEdit; }, QStringLiteral("def"), QStringLiteral("stored"),
         [](QObject* w) { return QVariant(static_cast<QLineEdit*>(w)->text()); },
         [](QObject* w) { static_cast<QLineEdit*>(w)->setText(QStringLiteral("  typed  ")); }, QStringLiteral("typed")},
        {"combo box",
         [] {
             auto* c = new QComboBox;
             c->addItems({QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")});
             return c;
         },
         0, 2, [](QObject* w) { return QVariant(static_cast<QComboBox*>(w)->currentIndex()); },
         [](QObject* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); }, 1},
        {"slider", [] { auto* s = new QSlider; s->setRange(0, 100); return s; }, 5, 70,
         [](QObject* w) { return QVariant(static_cast<QSlider*>(w)->value()); },
         [](QObject* w) { static_cast<QSlider*>(w)->setValue(33); }, 33},
        {"check box", [] { return new QCheckBox; }, false, true,
         [](QObject* w) { return QVariant(static_cast<QCheckBox*>(w)->isChecked()); },
         [](QObject* w) { static_cast<QCheckBox*>(w)->setChecked(false); }, false},
        {"checkable push button", [] { auto* b = new QPushButton; b->setCheckable(true); return b; }, true, false,
         [](QObject* w) { return QVariant(static_cast<QPushButton*>(w)->isChecked()); },
         [](QObject* w) { static_cast<QPushButton*>(w)->setChecked(true); }, true},
        {"date edit", [] { return new QDateEdit(QDate(2000, 1, 1)); }, QDate(2011, 10, 11), QDate(2012, 2, 29),
         [](QObject* w) { return QVariant(static_cast<QDateEdit*>(w)->date()); },
         [](QObject* w) { static_cast<QDateEdit*>(w)->setDate(QDate(2020, 5, 17)); }, QDate(2020, 5, 17)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own key, pref_kind0, pref_kind1 and so on, so nothing stored by one
        // row is loaded by the next.
        const QString key = QStringLiteral("pref_kind%1").arg(n++);
        std::unique_ptr<QObject> widget(c.make());
        SettingsSetValue(key, c.stored);
        Pref* pref = Pref::RegisterWidget(key, c.def, widget.get(), 1);
        EXPECT_EQ(pref->Value(), c.stored);
        EXPECT_EQ(c.shown(widget.get()), c.stored);
        EXPECT_FALSE(pref->IsModified());

        c.edit(widget.get());
        // Reading the widget does not commit. For the slider row, GetValue with false gives the
        // edited 33 while GetValue with true still gives the committed 70, and that difference is
        // what makes the key modified.
        EXPECT_EQ(pref->ReadFromWidget(), c.read);
        EXPECT_EQ(Pref::GetValue(key, false), c.read);
        EXPECT_EQ(Pref::GetValue(key, true), c.stored);
        EXPECT_TRUE(Pref::IsKeyModified(key));

        // Save commits the widget's value as well as storing it, after which the two agree and the
        // modified state is gone.
        pref->Save();
        EXPECT_EQ(pref->Value(), c.read);
        EXPECT_FALSE(pref->IsModified());
        // The store may hand a value back as text, so the stored value and the expected one are
        // compared as strings.
        if (c.read == c.def)
            EXPECT_FALSE(Stored(key));
        else
            EXPECT_EQ(SettingsGetValue(key, QVariant(), false).toString(), c.read.toString());

        // Showing the default and saving removes the key.
        Pref::SetValue(key, c.def, true, -1, false);
        EXPECT_FALSE(Stored(key));
        // The Pref is forgotten while its widget still exists; the unique_ptr deletes the widget
        // at the end of this pass.
        Pref::Clear();
    }
}

TEST_F(PrefTest, ObjectsOfNoKnownKindKeepTheCommittedValue)
{
    QLabel label;
    QPushButton plain; // not checkable
    SettingsSetValue(QStringLiteral("pref_label"), QStringLiteral("kept"));
    // Neither a label nor a push button that cannot be checked has a value to read, so both must
    // take the same path.
    for (QObject* widget : {static_cast<QObject*>(&label), static_cast<QObject*>(&plain)}) {
        Pref* pref = Pref::RegisterWidget(QStringLiteral("pref_label"), QStringLiteral("def"), widget, 1);
        EXPECT_EQ(pref->ReadFromWidget(), QVariant(QStringLiteral("kept")));
        // The result 0 says that nothing was committed. A widget is registered, so the value is
        // not committed in its place either.
        EXPECT_EQ(pref->WriteToWidget(QStringLiteral("other")), 0);
        EXPECT_EQ(pref->Value(), QVariant(QStringLiteral("kept")));
        EXPECT_FALSE(pref->IsModified());
        Pref::Clear();
    }
    // Without any widget WriteToWidget commits.
    Pref* bare = Pref::RegisterValue(QStringLiteral("pref_label"), QStringLiteral("def"));
    EXPECT_EQ(bare->WriteToWidget(QStringLiteral("new")), 1);
    EXPECT_EQ(bare->Value(), QVariant(QStringLiteral("new")));

    // A widget deleted while registered is no longer touched.
    Pref::Clear();
    auto* edit = new QLineEdit;
    // "new" was committed above but never saved, so the store still holds "kept" and registering
    // loads that again.
    Pref* gone = Pref::RegisterWidget(QStringLiteral("pref_label"), QStringLiteral("def"), edit, 1);
    delete edit;
    EXPECT_EQ(gone->ReadFromWidget(), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(gone->WriteToWidget(QStringLiteral("x")), 0);
    // With the widget gone, Save falls back on the committed value and must not replace the stored
    // text with an empty one.
    gone->Save();
    EXPECT_EQ(Raw(QStringLiteral("pref_label")).toString(), QStringLiteral("kept"));
}

// Shows how the type of a value picks the item: a whole number selects by position and a text by
// the item's exact text.
TEST_F(PrefTest, ComboBoxSelectsByIndexOrText)
{
    QComboBox combo;
    Pref* pref = Pref::RegisterWidget(QStringLiteral("pref_voipStack"), 0, &combo, 1);
    pref->SetComboItems({QStringLiteral("IAX"), QStringLiteral("SIP"), QStringLiteral("None")});
    EXPECT_EQ(combo.count(), 3);
    // The item data is 0 even for the third item, so it does not identify the choice. What is
    // saved further down is the position.
    EXPECT_EQ(combo.itemData(2), QVariant(0));
    EXPECT_EQ(combo.currentIndex(), 0);

    pref->WriteToWidget(QStringLiteral("None"));
    EXPECT_EQ(combo.currentIndex(), 2);
    pref->WriteToWidget(QStringLiteral("sip")); // exact match only
    // A text that matches no item clears the selection instead of leaving the earlier one in
    // place.
    EXPECT_EQ(combo.currentIndex(), -1);
    // No current item: the committed value stays, also on Save.
    EXPECT_EQ(pref->ReadFromWidget(), QVariant(0));
    EXPECT_FALSE(pref->IsModified());
    pref->WriteToWidget(1);
    EXPECT_EQ(combo.currentIndex(), 1);
    pref->WriteToWidget(QVariant(1.5)); // neither a number of items nor a text: nothing
    EXPECT_EQ(combo.currentIndex(), 1);
    // The item at position 1 is current, and 1 differs from the default 0, so the index is stored.
    pref->Save();
    EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_voipStack"), -1, false), 1);
}

TEST_F(PrefTest, GroupsDecideWhatIsModifiedAndSaved)
{
    QLineEdit general;
    QLineEdit user;
    QLineEdit first;
    QLineEdit proxy;
    // One preference in group 0, two in group 1 and one in group 2, so that a save can be checked
    // against its own group, its neighbour in the group and the other groups.
    Pref::RegisterWidget(QStringLiteral("pref_location"), QString(), &general, 0);
    Pref::RegisterScrambledWidget(QStringLiteral("pref_acctUsername"), QString(), &user, 1);
    Pref::RegisterScrambledWidget(QStringLiteral("pref_acctFirstname"), QString(), &first, 1);
    Pref::RegisterWidget(QStringLiteral("pref_proxyHttpAddress"), QString(), &proxy, 2);

    general.setText(QStringLiteral("Oslo"));
    // Group 0 is left out of modification tracking. The edited text "Oslo" is reported neither
    // through the group nor through the key, and SaveModified(0) does not store it.
    EXPECT_FALSE(Pref::IsGroupModified(0));
    EXPECT_FALSE(Pref::IsGroupModified(-1));
    EXPECT_FALSE(Pref::IsKeyModified(QStringLiteral("pref_location")));
    Pref::SaveModified(0);
    EXPECT_FALSE(Stored(QStringLiteral("pref_location")));

    user.setText(QStringLiteral("ann"));
    EXPECT_TRUE(Pref::IsGroupModified(1));
    EXPECT_FALSE(Pref::IsGroupModified(2));
    // Saving group 2 must not carry the pending edit of group 1 along with it.
    Pref::SaveModified(2);
    EXPECT_FALSE(Stored(QStringLiteral("pref_acctUsername")));
    Pref::SaveModified(1);
    EXPECT_EQ(Raw(QStringLiteral("pref_acctUsername")).toString(), EncodeScrambledText(QStringLiteral("ann")));
    // Within the saved group, a preference that was not edited is not written.
    EXPECT_FALSE(Stored(QStringLiteral("pref_acctFirstname")));
    EXPECT_FALSE(Stored(QStringLiteral("pref_location")));
    EXPECT_FALSE(Pref::IsGroupModified(1));

    // RefreshAllWidgets undoes unsaved edits; SaveAll then stores what is committed.
    proxy.setText(QStringLiteral("proxy.test"));
    first.setText(QStringLiteral("Ann"));
    Pref::RefreshAllWidgets();
    EXPECT_EQ(proxy.text(), QString());
    EXPECT_EQ(first.text(), QString());
    // "Oslo" was never committed, so the refresh brings back the empty text in group 0 as well.
    EXPECT_EQ(general.text(), QString());
    EXPECT_FALSE(Pref::IsGroupModified(2));

    // Scrambled preferences load the plain text after a restart.
    Restart();
    QLineEdit again;
    // Registering as scrambled is what decodes the stored text; the value and the widget both hold
    // plain text.
    Pref* pref = Pref::RegisterScrambledWidget(QStringLiteral("pref_acctUsername"), QString(), &again, 1);
    EXPECT_EQ(pref->Value(), QVariant(QStringLiteral("ann")));
    EXPECT_EQ(again.text(), QStringLiteral("ann"));
    EXPECT_TRUE(pref->IsScrambled());
}

TEST_F(PrefTest, LineEditTextIsTrimmedOnlyWhenRead)
{
    QLineEdit edit;
    SettingsSetValue(QStringLiteral("pref_voipServerAddress"), QStringLiteral("old.test"));
    Pref::RegisterWidget(QStringLiteral("pref_voipServerAddress"), QString(), &edit, 0);
    // The widget itself keeps the spaces. They are removed when the value is read from it, and the
    // committed "old.test" does not change until a save.
    edit.setText(QStringLiteral("  new.test  "));
    EXPECT_EQ(Pref::GetText(QStringLiteral("pref_voipServerAddress"), false), QStringLiteral("new.test"));
    EXPECT_EQ(Pref::GetText(QStringLiteral("pref_voipServerAddress"), true), QStringLiteral("old.test"));
}

TEST_F(PrefTest, SetValueShowsSavesAndEnables)
{
    QLineEdit edit;
    Pref* pref = Pref::RegisterWidget(QStringLiteral("pref_crashEmail"), QString(), &edit, 1);

    // The arguments after the value are save, enable and scrambled. With a widget and no save the
    // text is shown but not committed, so the result is 0; enable 0 turns the widget off.
    EXPECT_EQ(Pref::SetValue(QStringLiteral("pref_crashEmail"), QStringLiteral("a@b.test"), false, 0, false), 0);
    EXPECT_EQ(edit.text(), QStringLiteral("a@b.test"));
    EXPECT_EQ(pref->Value(), QVariant(QString()));
    EXPECT_FALSE(Stored(QStringLiteral("pref_crashEmail")));
    EXPECT_FALSE(edit.isEnabled());

    Pref::SetValue(QStringLiteral("pref_crashEmail"), QStringLiteral("c@d.test"), true, -1, false);
    // An enable of -1 leaves the widget as it was, so it is still off from the call before.
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_EQ(pref->Value(), QVariant(QStringLiteral("c@d.test")));
    EXPECT_EQ(Raw(QStringLiteral("pref_crashEmail")).toString(), QStringLiteral("c@d.test"));

    // An enable of 1 turns the widget on again.
    Pref::SetValue(QStringLiteral("pref_crashEmail"), QStringLiteral("c@d.test"), false, 1, false);
    EXPECT_TRUE(edit.isEnabled());
    Pref::SetValue(QStringLiteral("pref_crashEmail"), QStringLiteral("c@d.test"), false, 7, false);
    EXPECT_TRUE(edit.isEnabled());

    // Without a widget SetValue commits (result 1); save stores.
    Pref* bare = Pref::RegisterValue(QStringLiteral("pref_watchdog"), true);
    // There is no widget to disable, so the enable argument of 0 has nothing to act on here.
    EXPECT_EQ(Pref::SetValue(QStringLiteral("pref_watchdog"), false, false, 0, false), 1);
    EXPECT_EQ(bare->Value(), QVariant(false));
    EXPECT_FALSE(Stored(QStringLiteral("pref_watchdog")));
    Pref::SetValue(QStringLiteral("pref_watchdog"), false, true, -1, false);
    // The fallback is true, so a false result can come from nowhere but the stored value. It was
    // stored because it differs from the default true.
    EXPECT_FALSE(SettingsGetBool(QStringLiteral("pref_watchdog"), true, false));
}

TEST_F(PrefTest, RegisteringTwiceOnlyRefreshesTheWidget)
{
    QLineEdit edit;
    Pref* first = Pref::RegisterWidget(QStringLiteral("pref_calleridLookupUrl"), QStringLiteral("def"), &edit, 1);
    edit.setText(QStringLiteral("unsaved"));
    // Changed behind the registry's back, to show later which of the two values a second
    // registration puts into the widget.
    SettingsSetValue(QStringLiteral("pref_calleridLookupUrl"), QStringLiteral("from store"));

    int deleted = 0;
    QLineEdit other;
    auto* converter = new FunctionCallback([](auto&&, auto&&, const QVariant& v, auto&&, bool) { return v; }, &deleted);
    // Default, group, widget, scrambling and converter all differ from the first call, and all of
    // them must be ignored.
    Pref* second = Pref::Register(QStringLiteral("pref_calleridLookupUrl"), QStringLiteral("new default"), 2, &other,
                                  true, converter);
    EXPECT_EQ(second, first);
    EXPECT_EQ(deleted, 1); // the ignored converter is not leaked
    // The refresh reads the store, not the committed value: the widget shows "from store" while
    // Value still gives "def". The unsaved edit is lost.
    EXPECT_EQ(edit.text(), QStringLiteral("from store"));
    EXPECT_EQ(other.text(), QString());
    EXPECT_EQ(first->DefaultValue(), QVariant(QStringLiteral("def")));
    EXPECT_EQ(first->Group(), 1);
    EXPECT_FALSE(first->IsScrambled());
    // The committed value is still the one loaded at registration.
    EXPECT_EQ(first->Value(), QVariant(QStringLiteral("def")));

    Pref::Clear();
    EXPECT_EQ(Pref::Find(QStringLiteral("pref_calleridLookupUrl")), nullptr);
    EXPECT_EQ(edit.text(), QStringLiteral("from store")); // widgets are never touched by Clear
    // After Clear the key counts as new, so this registration loads the stored text into the
    // committed value too.
    Pref* fresh = Pref::RegisterWidget(QStringLiteral("pref_calleridLookupUrl"), QStringLiteral("def"), &edit, 1);
    EXPECT_EQ(fresh->Value(), QVariant(QStringLiteral("from store")));
}

TEST_F(PrefTest, ConvertersSitBetweenStoreAndWidget)
{
    // Stored: milliseconds; shown: seconds on a slider.
    struct Row {
        int stored;
        int shown;
        int userSets;
        int savedAs;
    };
    // First row: 5000 stored is shown as 5, the user moves the slider to 8, and 8 times 1000 is
    // saved as 8000. The last row goes down to 0, which must be stored like any other number.
    const Row rows[] = {{5000, 5, 8, 8000}, {0, 0, 1, 1000}, {120000, 120, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        QSlider slider;
        // The default maximum of a QSlider is 99, which would cut the 120 of the last row short.
        slider.setRange(0, 1000);
        SettingsSetValue(QStringLiteral("pref_audioInlatency"), r.stored);
        auto* ms = new FunctionCallback([](const QString&, const QVariant&, const QVariant& v, const QVariant&, bool toWidget) {
            return toWidget ? QVariant(v.toInt() / 1000) : QVariant(v.toInt() * 1000);
        });
        // The converter is handed over to the Pref and not deleted here. The default 42 equals
        // none of the savedAs values, so each row ends with a stored key and not a removed one.
        Pref::Register(QStringLiteral("pref_audioInlatency"), 42, 1, &slider, false, ms);
        EXPECT_EQ(slider.value(), r.shown);
        slider.setValue(r.userSets);
        // Reading the widget's value goes through the converter as well, so the caller gets
        // milliseconds before anything is saved.
        EXPECT_EQ(Pref::GetInt(QStringLiteral("pref_audioInlatency"), false), r.savedAs);
        Pref::SaveAll();
        EXPECT_EQ(SettingsGetInt(QStringLiteral("pref_audioInlatency"), -1, false), r.savedAs);
        // Makes the next pass a real first registration, with its own slider and converter, and
        // drops this slider before it is destroyed.
        Pref::Clear();
    }

    // A combo box converter sees the index and the text; this one keeps the text.
    struct Call {
        QVariant current, value, altValue;
        bool toWidget;
    };
    QList<Call> calls;
    QComboBox combo;
    combo.addItems({QStringLiteral("Minimum"), QStringLiteral("More"), QStringLiteral("Most"), QStringLiteral("All")});
    SettingsSetValue(QStringLiteral("pref_translation"), QStringLiteral("Most"));
    auto* byText = new FunctionCallback(
        [&calls](const QString& key, const QVariant& current, const QVariant& value, const QVariant& alt, bool toWidget) {
            EXPECT_EQ(key, QStringLiteral("pref_translation"));
            calls.append({current, value, alt, toWidget});
            // Towards the widget the text is passed on and selects the item by its text. From the
            // widget, value is the index and alt the item's text, so returning alt stores a text
            // that does not depend on the order of the items.
            return toWidget ? value : alt;
        });
    Pref* pref = Pref::RegisterWidget(QStringLiteral("pref_translation"), QStringLiteral("Minimum"), &combo, 0);
    EXPECT_EQ(Pref::SetCallbackFor(QStringLiteral("pref_translation"), byText), pref);
    // Setting a converter is followed by an explicit refresh, which sends the committed "Most"
    // through it.
    pref->RefreshWidget();
    EXPECT_EQ(combo.currentIndex(), 2);
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_TRUE(calls.last().toWidget);
    EXPECT_EQ(calls.last().value, QVariant(QStringLiteral("Most")));
    // Towards the widget there is no separate index, so value and altValue carry the same
    // committed text.
    EXPECT_EQ(calls.last().altValue, QVariant(QStringLiteral("Most")));

    combo.setCurrentIndex(3);
    EXPECT_EQ(pref->ReadFromWidget(), QVariant(QStringLiteral("All")));
    EXPECT_FALSE(calls.last().toWidget);
    EXPECT_EQ(calls.last().value, QVariant(3));
    EXPECT_EQ(calls.last().altValue, QVariant(QStringLiteral("All")));
    // The current argument is the committed value, which stays "Most" although the widget now
    // shows "All".
    EXPECT_EQ(calls.last().current, QVariant(QStringLiteral("Most")));

    // An empty selection does not reach the converter.
    const int before = byText->calls;
    combo.setCurrentIndex(-1);
    // Reading "All" above did not commit it, so the fallback is still "Most".
    EXPECT_EQ(pref->ReadFromWidget(), QVariant(QStringLiteral("Most")));
    EXPECT_EQ(byText->calls, before);

    // Item 0 is turned into "Minimum" by the converter before Save compares it with the default.
    // The comparison is on the converted value and not on the index.
    combo.setCurrentIndex(0);
    pref->Save();
    EXPECT_FALSE(Stored(QStringLiteral("pref_translation"))); // "Minimum" is the default
}

// The binding map works apart from registered preferences: it has no committed value, no groups
// and no modified state. A widget is tied to a key, shows the stored value or the given default,
// and is written back on request.
TEST_F(PrefTest, BindingMapShowsAndStoresWidgetState)
{
    SettingsSetValue(QStringLiteral("mem_dialogFilesShowArchived"), 1);
    SettingsSetValue(QStringLiteral("mem_chatScroll"), 40);
    QCheckBox check;
    QLineEdit edit;
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QSlider slider;
    slider.setRange(0, 100);
    QDateEdit date(QDate(2000, 1, 1));
    QPushButton toggle;
    toggle.setCheckable(true);

    Pref::BindWidget(&check, QStringLiteral("mem_dialogFilesShowArchived"), 0);
    // A check box is bound by its check state and not as a yes or no. The stored 1 is the partial
    // state, and the full check saved later is 2.
    EXPECT_EQ(check.checkState(), Qt::PartiallyChecked);
    Pref::BindWidget(&edit, QStringLiteral("mem_dialogFilesShowFrom"), QStringLiteral("  spaced  "));
    // Unlike a registered line edit, a bound one is not trimmed, neither when shown nor when
    // saved.
    EXPECT_EQ(edit.text(), QStringLiteral("  spaced  "));
    Pref::BindWidget(&combo, QStringLiteral("mem_dialogFilesShowTo"), 2);
    EXPECT_EQ(combo.currentIndex(), 2);
    Pref::BindWidget(&slider, QStringLiteral("mem_chatScroll"), 0);
    // The stored 40 takes precedence over the default 0 passed in the call.
    EXPECT_EQ(slider.sliderPosition(), 40);
    Pref::BindWidget(&date, QStringLiteral("mem_date"), QStringLiteral("not a date"));
    // A value that cannot be read as a date leaves the widget's own date untouched.
    EXPECT_EQ(date.date(), QDate(2000, 1, 1));
    Pref::BindWidget(&toggle, QStringLiteral("mem_speakerphone_set"), true);
    EXPECT_TRUE(toggle.isChecked());
    // Nothing is stored by binding.
    EXPECT_FALSE(Stored(QStringLiteral("mem_dialogFilesShowFrom")));

    check.setCheckState(Qt::Checked);
    date.setDate(QDate(2021, 3, 4));
    toggle.setChecked(false);
    for (QObject* w : std::initializer_list<QObject*>{&check, &edit, &combo, &slider, &date, &toggle})
        Pref::SaveBoundWidget(w);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("mem_dialogFilesShowArchived"), -1, false), 2);
    EXPECT_EQ(Raw(QStringLiteral("mem_dialogFilesShowFrom")).toString(), QStringLiteral("  spaced  "));
    EXPECT_EQ(SettingsGetInt(QStringLiteral("mem_dialogFilesShowTo"), -1, false), 2);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("mem_chatScroll"), -1, false), 40);
    EXPECT_EQ(Raw(QStringLiteral("mem_date")).toDate(), QDate(2021, 3, 4));
    EXPECT_FALSE(SettingsGetBool(QStringLiteral("mem_speakerphone_set"), true, false));

    // Unbinding stores once more and forgets the widget.
    combo.setCurrentIndex(0);
    // The selection was moved to 0 just before, so the 0 found in the store shows that unbinding
    // saved the current state and not the earlier 2.
    Pref::UnbindWidget(&combo);
    EXPECT_EQ(SettingsGetInt(QStringLiteral("mem_dialogFilesShowTo"), -1, false), 0);
    combo.setCurrentIndex(1);
    Pref::SaveBoundWidget(&combo);
    // The widget now stands at 1, but it is no longer bound, so the save has no key to write to.
    EXPECT_EQ(SettingsGetInt(QStringLiteral("mem_dialogFilesShowTo"), -1, false), 0);

    // An unknown widget stores nothing.
    QLineEdit stranger;
    stranger.setText(QStringLiteral("x"));
    Pref::SaveBoundWidget(&stranger);
    // Six widgets were bound and saved under six keys, so a seventh key would mean that the
    // unknown widget had been stored.
    EXPECT_EQ(SettingsObject()->allKeys().size(), 6);

    // A deleted widget leaves the map: a new object at the same address starts unbound.
    auto* shortLived = new QLineEdit;
    Pref::BindWidget(shortLived, QStringLiteral("mem_short"), QStringLiteral("v"));
    delete shortLived;
    auto* next = new QLineEdit;
    next->setText(QStringLiteral("should not be stored"));
    // The allocator may return the address just freed. An entry left in the map for that address
    // would then write this text under mem_short, a key that binding alone never stores.
    Pref::SaveBoundWidget(next);
    EXPECT_FALSE(Stored(QStringLiteral("mem_short")));
    delete next;
}

TEST_F(PrefTest, PasswordKeysAreMarkedSecret)
{
    // The keys differ in what stands before the word Password and, in the last one, in a digit
    // after it. All of them must count as secret, so a fixed prefix or a match at the end alone
    // would not do.
    for (const char* key : {"pref_acctPassword", "pref_voipPassword", "custom_voipPassword", "mem_proxyPassword",
                            "proxyPassword3"})
        EXPECT_TRUE(Pref::IsSecretKey(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(Pref::IsSecretKey(QStringLiteral("pref_acctUsername")));
}

} // namespace
