// Account profiles: several accounts kept side by side in the settings store and switched from
// the Account tab or the main window's profile menu. The list lives under "_accountProfiles"
// (a list of maps) and "_accountProfileCurrent"; a profile's password lives in the keyring
// under "profilePassword" and the profile's own id (the scrambled form in the 0600 settings
// file when no keyring answers), never inside the list.

#include "setup/setup.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/secretstore.h"
#include "foundation/settings.h"
#include "setup/setupinternal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QUuid>

namespace {

const QString kEnabledKey = QStringLiteral("pref_multipleProfiles");
const QString kListKey = QStringLiteral("_accountProfiles");
const QString kCurrentKey = QStringLiteral("_accountProfileCurrent");
// The map key of the id under which the profile's password is kept.
const QString kSecretIdKey = QStringLiteral("secret");
const QString kPasswordKey = QStringLiteral("password");

// Slots test this before they use SettingsObject() directly, since that pointer is null without a
// store.
bool StoreOpen()
{
    return SettingsObject() != nullptr;
}

bool ProfilesOn()
{
    QSettings* store = SettingsObject();
    return store && store->value(kEnabledKey, false).toBool();
}

// Without a store the list is empty, so callers that check their index against its size need no
// test of their own.
QVariantList ReadList()
{
    QSettings* store = SettingsObject();
    return store ? store->value(kListKey).toList() : QVariantList();
}

// The list and the current index are written together, because the index is a position in that
// very list, and synced at once.
void WriteList(const QVariantList& list, int current)
{
    QSettings* store = SettingsObject();
    if (!store)
        return;
    store->setValue(kListKey, list);
    store->setValue(kCurrentKey, current);
    SettingsSync();
}

// -1 means that no profile has been chosen or that there is no store.
int ReadCurrent()
{
    QSettings* store = SettingsObject();
    return store ? store->value(kCurrentKey, -1).toInt() : -1;
}

QString SecretKey(const QString& id)
{
    return QStringLiteral("profilePassword") + id;
}

// An id that fails this test is replaced by a new one in StoreAccountProfile; reading, preloading
// and removing pass it over.
bool IsValidSecretId(const QString& id)
{
    return IsSecretSettingsKey(SecretKey(id));
}

// Whether the account's password is not known in this run (the keyring has not answered for it,
// or withheld it): the form's empty password field is then a stand-in, not a password.
bool AccountPasswordUnknown()
{
    const QString key = Key("pref_acctPassword");
    return SettingsSecretPending(key) || SettingsSecretWithheld(key);
}

// The form fields of a profile, by map key.
struct ProfileField
{
    const char* key;
    QLineEdit* Ui::SetupClass::*field;
};

// One table drives saving, filling and clearing the form, so a new row is carried by all three.
// The keys are what the stored maps use: renaming one loses the values saved under the old name.
// "password" must stay equal to kPasswordKey, or the password would remain in the list, and
// "username" is also looked up by its literal name.
const ProfileField kFields[] = {
    {"username", &Ui::SetupClass::editUserName}, {"password", &Ui::SetupClass::editPassword},
    {"server", &Ui::SetupClass::editAuthenticationServer}, {"firstname", &Ui::SetupClass::editFirstname},
    {"lastname", &Ui::SetupClass::editLastname}, {"displayname", &Ui::SetupClass::editAlias},
    {"company", &Ui::SetupClass::editCompany}, {"title", &Ui::SetupClass::editTitle},
    {"phone", &Ui::SetupClass::editPhone},
};

} // namespace

void Setup::SlotEnableMultipleProfiles()
{
    if (!StoreOpen())
        return;
    const QString question = tr(
        "This option allows you to quickly switch between accounts without a password.  \r\n\r\n- Do not use on a "
        "public computer.  \r\n- Only use on a private secure computer.  \r\n- To disable this option, you need to "
        "uninstall and reinstall this client software.\r\n\r\nDo you want to continue?");
    if (!AskYesNo(question, EnterAnswers::No, QuestionParent())) {
        ui.cbEnableProfiles->setChecked(false);
        return;
    }
    // The flag goes in first, because InitAccountProfiles reads it back through ProfilesOn to
    // decide what to show.
    SettingsObject()->setValue(kEnabledKey, true);
    SettingsSync();
    InitAccountProfiles();
}

// May run more than once: the box is cleared before it is filled and the connections are unique.
// With profiles switched off, only the visibility of the two widgets at the end is set.
void Setup::InitAccountProfiles()
{
    if (!StoreOpen())
        return;
    const bool on = ProfilesOn();
    if (on) {
        const QVariantList list = ReadList();
        const int current = ReadCurrent();
        ui.selectProfile->clear();
        if (list.isEmpty()) {
            const QString user = ui.editUserName->text();
            // The item must exist before the save below, which takes the profile's alias from the
            // item's text. Index 0 equals the size of the empty list, so the save appends the
            // first profile.
            ui.selectProfile->addItem(user.isEmpty() ? tr("Default Account") : user);
            SlotSaveProfile(0);
        } else {
            QStringList secretKeys;
            for (const QVariant& entry : list) {
                const QVariantMap map = entry.toMap();
                ui.selectProfile->addItem(map.contains(QStringLiteral("alias")) ? map.value(QStringLiteral("alias")).toString()
                                                                                 : tr("Unknown Account"));
                const QString id = map.value(kSecretIdKey).toString();
                if (IsValidSecretId(id))
                    secretKeys.append(SecretKey(id));
            }
            // Read the passwords ahead, so switching profiles never waits for the keyring.
            SecretStorePreload(SettingsApplicationName(), secretKeys);
            // The stored index can be -1 or lie beyond the list. The box then keeps its own
            // selection and no profile is marked as edited.
            if (current >= 0 && current < list.size()) {
                ui.selectProfile->setCurrentIndex(current);
                m_editedProfile = current;
            }
        }
        // activated is emitted only when the user picks an item, so the setCurrentIndex calls in
        // these methods do not switch profiles by themselves; code that wants the switch calls
        // SlotProfileIndexChanged as well.
        connect(ui.selectProfile, &QComboBox::activated, this, &Setup::SlotProfileIndexChanged, Qt::UniqueConnection);
        connect(ui.btnProfileAdd, &QPushButton::clicked, this, &Setup::SlotProfileAdd, Qt::UniqueConnection);
        connect(ui.btnProfileDuplicate, &QPushButton::clicked, this, &Setup::SlotProfileDuplicate,
                Qt::UniqueConnection);
        connect(ui.btnProfileRemove, &QPushButton::clicked, this, &Setup::SlotProfileRemove, Qt::UniqueConnection);
        connect(ui.btnProfileRevert, &QPushButton::clicked, this, &Setup::SlotProfileRevert, Qt::UniqueConnection);
        ui.selectProfile->setMinimumWidth(200);
        ui.btnProfileAdd->setFixedWidth(60);
        ui.btnProfileDuplicate->setFixedWidth(90);
        ui.btnProfileRemove->setFixedWidth(80);
        // The filter notices the focus leaving the box, which is when a typed name is taken over.
        ui.selectProfile->installEventFilter(this);
        ui.btnProfileRemove->setEnabled(ui.selectProfile->count() >= 2);
        SetProfileControlsLocked(CurrentAccount().st);
        PublishAccountProfiles();
    }
    ui.widgetProfiles->setVisible(on);
    ui.widgetProfileCheckbox->setVisible(!on);
}

// Locked hides the choice of profiles with its buttons and leaves only Revert, so the two sets
// never show together.
void Setup::SetProfileControlsLocked(bool locked)
{
    // The casts give the list a single element type; the loop could not deduce one from combo box
    // and button pointers mixed.
    for (QWidget* w : {static_cast<QWidget*>(ui.selectProfile), static_cast<QWidget*>(ui.btnProfileAdd),
                       static_cast<QWidget*>(ui.btnProfileDuplicate), static_cast<QWidget*>(ui.btnProfileRemove)})
        w->setVisible(!locked);
    ui.btnProfileRevert->setVisible(locked);
}

// Does nothing while profiles are off. Otherwise the receiver gets either the names with the
// current index, which counts in the same order, or an empty list with -99 and true.
void Setup::PublishAccountProfiles()
{
    if (!ProfilesOn())
        return;
    if (CurrentAccount().st) {
        Q_EMIT SignalAccountProfiles(QList<QString>(), -99, true);
        return;
    }
    QList<QString> names;
    for (const QVariant& entry : ReadList())
        names.append(entry.toMap().value(QStringLiteral("alias")).toString());
    Q_EMIT SignalAccountProfiles(names, ReadCurrent(), false);
}

QString Setup::ProfileItemText(int index) const
{
    return ui.selectProfile->itemText(index);
}

// The map holds the password as typed. It is meant for StoreAccountProfile, which takes the
// password out before the list is written. The alias comes from the box, so the item at this index
// must already be there.
QVariantMap Setup::ProfileFromForm(int index) const
{
    QVariantMap profile;
    profile.insert(QStringLiteral("alias"), ProfileItemText(index));
    for (const ProfileField& field : kFields)
        profile.insert(QString::fromLatin1(field.key), (ui.*(field.field))->text());
    return profile;
}

void Setup::SlotSaveProfile(int index)
{
    if (!StoreOpen())
        return;
    if (CurrentAccount().st) {
        SetProfileControlsLocked(true);
        return;
    }
    StoreAccountProfile(index, ProfileFromForm(index));
    ui.btnProfileRemove->setEnabled(ui.selectProfile->count() >= 2);
}

// An index inside the list replaces that profile, and one equal to its size appends. With three
// profiles, 1 replaces the second, 3 adds a fourth, and 4 or -1 stores nothing. The profile stored
// also becomes the current one.
void Setup::StoreAccountProfile(int index, const QVariantMap& profile)
{
    if (!StoreOpen() || CurrentAccount().st || !ProfilesOn())
        return;
    QVariantList list = ReadList();
    if (index >= 0 && index <= list.size()) {
        QVariantMap stored = profile;
        // The password goes to the keyring under the profile's id (kept across saves).
        QString id = index < list.size() ? list.at(index).toMap().value(kSecretIdKey).toString() : QString();
        // A new profile, or one whose id does not pass, gets a random id of 32 hex digits without
        // braces or hyphens.
        if (!IsValidSecretId(id))
            id = QUuid::createUuid().toString(QUuid::Id128);
        // A stand-in for a password still to come is never saved over the profile's own.
        const QString password = stored.take(kPasswordKey).toString();
        // An empty password is still saved when the account's password is known, so a user who
        // clears the field really clears the profile's password.
        if (!password.isEmpty() || !AccountPasswordUnknown())
            SettingsSetScrambledText(SecretKey(id), password);
        // The map made from the form has no id. Without this line the next save would create
        // another one, and the password kept under the old id would be lost to the profile.
        stored.insert(kSecretIdKey, id);
        if (index < list.size())
            list[index] = stored;
        else
            list.append(stored);
        WriteList(list, index);
    }
    PublishAccountProfiles();
}

// Returns the same shape of map as ProfileFromForm takes from the fields: the id is removed and
// the password put in its place. An index outside the list gives an empty map, which
// SlotProfileIndexChanged recognises by the missing user name.
QVariantMap Setup::ReadAccountProfile(int index)
{
    const QVariantList list = ReadList();
    if (index < 0 || index >= list.size())
        return {};
    QVariantMap profile = list.at(index).toMap();
    const QString id = profile.take(kSecretIdKey).toString();
    // A list written before passwords moved to the keyring keeps its password in the map until
    // the profile is saved again.
    if (IsValidSecretId(id))
        profile.insert(kPasswordKey, SettingsGetScrambledText(SecretKey(id), QString()));
    return profile;
}

// Compares exactly, including case, and the first match wins when two profiles share a user name.
// -1 means no match, and SaveCurrentProfile then adds a profile.
int Setup::FindAccountProfile(const QString& userName)
{
    if (userName.isEmpty() || !StoreOpen() || !ProfilesOn())
        return -1;
    const QVariantList list = ReadList();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value(QStringLiteral("username")).toString() == userName)
            return i;
    }
    return -1;
}

// An empty name, or the one already in the form, means the selected profile. Any other name is
// looked up among the stored ones. In each case it is the form's contents that are saved.
void Setup::SaveCurrentProfile(const QString& userName)
{
    if (!StoreOpen() || !ProfilesOn())
        return;
    if (CurrentAccount().st) {
        SetProfileControlsLocked(true);
        PublishAccountProfiles();
        return;
    }
    int target = ui.selectProfile->currentIndex();
    if (!userName.isEmpty() && userName != ui.editUserName->text())
        target = FindAccountProfile(userName);
    if (target == -1) {
        m_editedProfile = -1;
        // The item comes first because its text becomes the alias of the profile saved below.
        ui.selectProfile->addItem(userName.isEmpty() ? ui.editUserName->text() : userName);
        const int added = ui.selectProfile->count() - 1;
        ui.selectProfile->setCurrentIndex(added);
        SlotSaveProfile(added);
    } else {
        SlotSaveProfile(target);
    }
    PublishAccountProfiles();
}

// Checks both sides of a switch: the password in the form, which would be saved, and the target's,
// which would be shown. A target of -1 checks the form alone. On true the user has already been
// told, so callers just return.
bool Setup::ProfileAwaitsKeyring(int target)
{
    // A password the user has typed is known whatever the keyring does, so only an empty field has
    // to wait.
    bool waits = ui.editPassword->text().isEmpty() && SettingsSecretPending(Key("pref_acctPassword"));
    const QVariantList list = ReadList();
    if (!waits && target >= 0 && target < list.size()) {
        const QString id = list.at(target).toMap().value(kSecretIdKey).toString();
        waits = IsValidSecretId(id) && SettingsSecretPending(SecretKey(id));
    }
    if (!waits)
        return false;
    LogMessage(QStringLiteral("Setup: An account profile waits for the keyring"), LogMinimum);
    ShowInfoMessage(tr("The keyring has not answered yet, so an account profile's password is not known. Try again "
                       "once the keyring has answered."),
                    QuestionParent());
    return true;
}

// Saves the form into the profile it came from, then loads the chosen one and validates it.
// m_editedProfile says whose data the form holds; callers set it to -1 when the form must not be
// saved.
void Setup::SlotProfileIndexChanged(int index)
{
    if (!StoreOpen())
        return;
    // Switching now would save the stand-in of a password still to come, or show one.
    if (ProfileAwaitsKeyring(index)) {
        // The user's pick has already moved the box, so it goes back to the profile the form still
        // shows.
        if (m_editedProfile >= 0 && m_editedProfile < ui.selectProfile->count())
            ui.selectProfile->setCurrentIndex(m_editedProfile);
        return;
    }
    if (m_editedProfile >= 0)
        SlotSaveProfile(m_editedProfile);
    m_editedProfile = index;
    // This must follow the save above, because StoreAccountProfile writes the old profile's index
    // as the current one.
    SettingsObject()->setValue(kCurrentKey, index);
    SettingsSync();
    const QVariantMap profile = ReadAccountProfile(index);
    // No stored profile at this index: the form keeps its contents. SlotProfileDuplicate depends
    // on this.
    if (!profile.contains(QStringLiteral("username")))
        return;
    // A key the profile lacks gives an empty text, so nothing of the previous account stays in the
    // fields.
    for (const ProfileField& field : kFields)
        (ui.*(field.field))->setText(profile.value(QString::fromLatin1(field.key)).toString());
    if (!profile.value(QStringLiteral("username")).toString().isEmpty())
        SlotValidateAccount();
    else
        SlotClearAccount();
}

void Setup::SlotProfileAdd()
{
    if (!StoreOpen())
        return;
    // The count before the addition is both the new item's index and its number: with two profiles
    // the new one is "Account 2" at index 2.
    const int count = ui.selectProfile->count();
    ui.selectProfile->addItem(tr("Account %1").arg(count));
    ui.selectProfile->setCurrentIndex(count);
    m_editedProfile = count;
    // The fields are emptied before the save, so the new profile does not start with the previous
    // account's data.
    for (const ProfileField& field : kFields)
        (ui.*(field.field))->clear();
    SaveCurrentProfile(QString());
    SlotClearAccount();
}

// The copy is made by way of the form. The current profile is saved, a new item is selected that
// has no stored entry yet, and so SlotProfileIndexChanged leaves the fields alone. The last save
// then writes them as a new profile, with an id and a keyring password of its own.
void Setup::SlotProfileDuplicate()
{
    if (!StoreOpen() || ProfileAwaitsKeyring(-1))
        return;
    SaveCurrentProfile(QString());
    const int count = ui.selectProfile->count();
    ui.selectProfile->addItem(tr("Account %1").arg(count));
    ui.selectProfile->setCurrentIndex(count);
    SlotProfileIndexChanged(count);
    SaveCurrentProfile(QString());
}

void Setup::SlotProfileRemove()
{
    if (!StoreOpen())
        return;
    const int count = ui.selectProfile->count();
    if (count < 2)
        return;
    const int current = ui.selectProfile->currentIndex();
    // Position 0 is shown after the removal. When the first profile is the one going, that place
    // is taken by the profile now at 1, so that is the password to check.
    if (ProfileAwaitsKeyring(current == 0 ? 1 : 0))
        return;
    if (!AskYesNo(tr("Remove '%1' Account Profile?").arg(ui.selectProfile->itemText(current)), EnterAnswers::No, this))
        return;
    // The form still holds the profile being removed. Without this, SlotProfileIndexChanged below
    // would save it over one of those that remain.
    m_editedProfile = -1;
    QVariantList list = ReadList();
    if (current >= 0 && current < list.size()) {
        // The password goes while the entry is still there, since the entry holds the only record
        // of its id.
        const QString id = list.at(current).toMap().value(kSecretIdKey).toString();
        if (IsValidSecretId(id))
            SettingsRemove(SecretKey(id));
        list.removeAt(current);
        // The old index is kept for the moment; SlotProfileIndexChanged(0) below writes the new
        // one.
        WriteList(list, ReadCurrent());
    }
    // count was taken before the removal, so 3 means that two profiles are left and one more may
    // go.
    ui.btnProfileRemove->setEnabled(count >= 3);
    PublishAccountProfiles();
    SlotProfileIndexChanged(0);
    ui.selectProfile->setCurrentIndex(0);
    // The item leaves the box last. Until then the box has one entry more than the stored list,
    // and index 0 is valid in both.
    ui.selectProfile->removeItem(current);
}

// Goes back to the profile stored as current, reloads its fields and brings the hidden controls
// back.
void Setup::SlotProfileRevert()
{
    if (!StoreOpen())
        return;
    const int current = ReadCurrent();
    if (ProfileAwaitsKeyring(current))
        return;
    // What the form holds now is to be dropped, so the switch below must not save it into a
    // profile.
    m_editedProfile = -1;
    if (ui.selectProfile->currentIndex() != current)
        ui.selectProfile->setCurrentIndex(current);
    SlotProfileIndexChanged(current);
    SetProfileControlsLocked(false);
}

// -1 asks for a return to the stored profile and has an effect only while st is set. Any other
// index must exist in the box, and its password must not be waiting for the keyring.
void Setup::SelectAccountProfile(int index)
{
    if (index == -1) {
        if (CurrentAccount().st)
            SlotProfileRevert();
        return;
    }
    if (index < 0 || index >= ui.selectProfile->count() || ProfileAwaitsKeyring(index))
        return;
    // Selecting the item does not load the profile, hence the explicit call that follows.
    ui.selectProfile->setCurrentIndex(index);
    SlotProfileIndexChanged(index);
    SetProfileControlsLocked(false);
    SlotValidateAccount();
}

// Takes the typed text over as the item's name when the focus leaves the box; a blank one becomes
// a default name. Only the item changes here: the name reaches the store with the next save of
// that profile. The event is then handled as usual.
bool Setup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.selectProfile && event->type() == QEvent::FocusOut) {
        const QString text = ui.selectProfile->currentText();
        ui.selectProfile->setItemText(ui.selectProfile->currentIndex(),
                                      text.trimmed().isEmpty() ? tr("Account Profile") : text);
    }
    return QDialog::eventFilter(watched, event);
}
