/*
 * Ties settings keys to widgets in two ways. A registered Pref holds a committed value, its
 * default and perhaps a widget and a converter: construction loads the stored value and shows it,
 * the user edits the widget, and Save reads the widget back into the committed value and from
 * there into the settings store. A bound widget has no Pref; its value passes straight between the
 * widget and the store. Group calls work on a snapshot of the registry. Committed values may be
 * read from other threads under g_registryLock, while widgets belong to the GUI thread.
 */
#include "foundation/pref.h"

#include "foundation/secretstore.h"
#include "foundation/settings.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>

namespace {

// Guards the registry map and every preference's committed value against readers on other
// threads. Held only to copy or replace them, never while a widget, a converter or the settings
// store is called.
QMutex g_registryLock;
QMap<QString, Pref*> g_registry;

// Widget -> settings key of the binding map. GUI thread only.
QMap<QObject*, QString> g_bindings;

// WriteToWidget takes an integer for a combo box index and text for an item's caption; a bool or a
// double is neither and leaves the box as it is.
bool IsIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The INI store hands every number and truth value back as text ("2", "true"). A stored value
// takes the type of its preference's default when it converts cleanly, so comparisons with the
// default and with widget values (which are typed) hold after a restart.
QVariant LikeDefault(const QVariant& stored, const QVariant& def)
{
    if (!stored.isValid() || !def.isValid() || stored.typeId() == def.typeId()
        || stored.typeId() != QMetaType::QString)
        return stored;
    const QString text = stored.toString().trimmed();
    bool ok = false;
    // With a default of 5, a stored "2" becomes the int 2, while "abc" stays text. A truth value
    // must read exactly true or false; "1" for a bool default stays text.
    switch (def.typeId()) {
    case QMetaType::Bool:
        if (text == QLatin1String("true"))
            return QVariant(true);
        if (text == QLatin1String("false"))
            return QVariant(false);
        return stored;
    case QMetaType::Int: {
        const int i = text.toInt(&ok);
        return ok ? QVariant(i) : stored;
    }
    case QMetaType::UInt: {
        const uint u = text.toUInt(&ok);
        return ok ? QVariant(u) : stored;
    }
    case QMetaType::LongLong: {
        const qlonglong l = text.toLongLong(&ok);
        return ok ? QVariant(l) : stored;
    }
    case QMetaType::ULongLong: {
        const qulonglong l = text.toULongLong(&ok);
        return ok ? QVariant(l) : stored;
    }
    case QMetaType::Double: {
        const double d = text.toDouble(&ok);
        return ok ? QVariant(d) : stored;
    }
    default:
        return stored;
    }
}

QList<Pref*> RegisteredPrefs()
{
    // A copy of the pointers, so the lock is free again before the caller touches a widget, a
    // converter or the store. The pointers hold only until Clear.
    QMutexLocker locker(&g_registryLock);
    return g_registry.values();
}

} // namespace

Callback::~Callback() = default;

// ---- registry ---------------------------------------------------------------------------------

Pref* Pref::Register(const QString& key, const QVariant& def, int group, QObject* widget, bool scrambled,
                     Callback* converter)
{
    // For a key already registered the first registration stands: the new default, group, widget
    // and scrambled flag are ignored. A converter handed in is owned here in either case, so a
    // surplus one is deleted; Reload then shows the stored value again.
    if (Pref* existing = Find(key)) {
        if (converter && converter != existing->m_converter)
            delete converter;
        existing->Reload();
        return existing;
    }
    // Constructed before the lock is taken: the constructor commits the loaded value through
    // SetCurrent, which takes the same non-recursive mutex.
    auto* pref = new Pref(key, def, group, widget, scrambled, converter);
    QMutexLocker locker(&g_registryLock);
    g_registry.insert(key, pref);
    return pref;
}

Pref* Pref::RegisterScrambled(const QString& key, const QVariant& def)
{
    // Group 0 means no change tracking: IsModified answers false, so SaveModified passes the
    // preference over and SaveAll or its own Save stores it.
    return Register(key, def, 0, nullptr, true, nullptr);
}

Pref* Pref::RegisterValue(const QString& key, const QVariant& def)
{
    return Register(key, def, 0, nullptr, false, nullptr);
}

Pref* Pref::RegisterScrambledWidget(const QString& key, const QVariant& def, QObject* widget, int group)
{
    return Register(key, def, group, widget, true, nullptr);
}

Pref* Pref::RegisterWidget(const QString& key, const QVariant& def, QObject* widget, int group)
{
    return Register(key, def, group, widget, false, nullptr);
}

Pref* Pref::SetCallbackFor(const QString& key, Callback* converter)
{
    // Ownership of the converter passes on only when the key is found; on a null result the caller
    // still has it.
    Pref* pref = Find(key);
    if (pref)
        pref->SetCallback(converter);
    return pref;
}

Pref* Pref::Find(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    QMutexLocker locker(&g_registryLock);
    return g_registry.value(key, nullptr);
}

QVariant Pref::GetValue(const QString& key, bool committed)
{
    Pref* pref = nullptr;
    if (!key.isEmpty()) {
        QMutexLocker locker(&g_registryLock);
        pref = g_registry.value(key, nullptr);
        // The committed value is copied while the lock is held, which lets other threads ask for
        // it. The uncommitted value below comes from the widget and so needs the GUI thread.
        if (pref && committed)
            return pref->m_current;
    }
    if (pref)
        return pref->ReadFromWidget();
    return SettingsGetValue(key, QVariant(QString()), false);
}

bool Pref::GetBool(const QString& key, bool committed)
{
    return GetValue(key, committed).toBool();
}

QString Pref::GetText(const QString& key, bool committed)
{
    return GetValue(key, committed).toString();
}

int Pref::GetInt(const QString& key, bool committed)
{
    return GetValue(key, committed).toInt();
}

int Pref::SetValue(const QString& key, const QVariant& value, bool save, int enable, bool scrambled)
{
    Pref* pref = Find(key);
    // The scrambled argument counts only for a key without a preference; a registered one uses its
    // own flag.
    if (!pref) {
        if (scrambled)
            SettingsSetScrambledText(key, value.toString());
        else
            SettingsSetValue(key, value);
        return 1;
    }
    // With a widget this changes only what is shown; the committed value follows when save is true
    // or at a later Save. Without one the committed value changes at once, and the result is 1
    // instead of 0.
    const int result = pref->WriteToWidget(value);
    if (save)
        pref->Save();
    if (enable == 0 || enable == 1) {
        if (auto* widget = qobject_cast<QWidget*>(pref->Widget()))
            widget->setEnabled(enable == 1);
    }
    return result;
}

bool Pref::IsKeyModified(const QString& key)
{
    Pref* pref = Find(key);
    return pref && pref->IsModified();
}

bool Pref::IsGroupModified(int group)
{
    if (group <= 0)
        return false;
    for (Pref* pref : RegisteredPrefs()) {
        if (pref->m_group == group && pref->IsModified())
            return true;
    }
    return false;
}

void Pref::SaveAll()
{
    for (Pref* pref : RegisteredPrefs())
        pref->Save();
}

void Pref::SaveModified(int group)
{
    for (Pref* pref : RegisteredPrefs()) {
        if (pref->m_group == group && pref->IsModified())
            pref->Save();
    }
}

void Pref::RefreshAllWidgets()
{
    for (Pref* pref : RegisteredPrefs())
        pref->RefreshWidget();
}

void Pref::Clear()
{
    QMap<QString, Pref*> registry;
    {
        QMutexLocker locker(&g_registryLock);
        // Swapped out under the lock and deleted outside it, since the converters' destructors run
        // here. Nothing is saved, and pointers returned by Find or Register are dead afterwards.
        registry.swap(g_registry);
    }
    qDeleteAll(registry);
}

bool Pref::IsSecretKey(const QString& key)
{
    return IsSecretSettingsKey(key);
}

// ---- binding map ------------------------------------------------------------------------------

void Pref::BindWidget(QObject* widget, const QString& key, const QVariant& def)
{
    if (!widget)
        return;
    // Binding a widget again only changes its key, so the cleanup is connected once.
    if (!g_bindings.contains(widget)) {
        // A deleted widget leaves the map, so a later object at the same address starts clean.
        QObject::connect(widget, &QObject::destroyed, [widget] { g_bindings.remove(widget); });
    }
    g_bindings.insert(widget, key);
    const QVariant v = SettingsGetValue(key, def, false);
    // A stored value that does not convert to a number leaves a combo box, slider or check box as
    // it stands.
    bool ok = false;
    if (auto* date = qobject_cast<QDateEdit*>(widget)) {
        const QDate d = v.toDate();
        if (!d.isNull())
            date->setDate(d);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const int index = v.toInt(&ok);
        if (ok)
            combo->setCurrentIndex(index);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(v.toString());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        const int position = v.toInt(&ok);
        if (ok)
            slider->setSliderPosition(position);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        const int state = v.toInt(&ok);
        if (ok)
            check->setCheckState(static_cast<Qt::CheckState>(state));
    } else if (auto* button = qobject_cast<QPushButton*>(widget); button && button->isCheckable()) {
        button->setChecked(v.toBool());
    }
}

void Pref::SaveBoundWidget(QObject* widget)
{
    const QString key = g_bindings[widget];
    if (key.isEmpty() || !widget)
        return;
    // Each kind is stored in the form BindWidget reads back. A check box is stored as its state
    // number, so a partly checked one is 1 and comes back partly checked.
    if (auto* date = qobject_cast<QDateEdit*>(widget)) {
        SettingsSetValue(key, date->date());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        SettingsSetValue(key, combo->currentIndex());
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        SettingsSetValue(key, line->text());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        SettingsSetValue(key, slider->sliderPosition());
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        SettingsSetValue(key, static_cast<int>(check->checkState()));
    } else if (auto* button = qobject_cast<QPushButton*>(widget); button && button->isCheckable()) {
        SettingsSetValue(key, button->isChecked());
    }
}

void Pref::UnbindWidget(QObject* widget)
{
    // The save comes first, as it finds the key in the map entry removed next.
    SaveBoundWidget(widget);
    g_bindings.remove(widget);
}

// ---- one preference ---------------------------------------------------------------------------

Pref::Pref(const QString& key, const QVariant& def, int group, QObject* widget, bool scrambled,
           Callback* converter)
    : m_key(key), m_default(def), m_group(group), m_widget(widget), m_widgetGuard(widget),
      m_scrambled(scrambled), m_converter(converter)
{
    Load();
    RefreshWidget();
}

Pref::~Pref()
{
    delete m_converter;
}

void Pref::SetCallback(Callback* converter)
{
    if (converter == m_converter)
        return;
    delete m_converter;
    m_converter = converter;
}

QVariant Pref::Value() const
{
    QMutexLocker locker(&g_registryLock);
    return m_current;
}

void Pref::SetCurrent(const QVariant& v)
{
    QMutexLocker locker(&g_registryLock);
    m_current = v;
}

QVariant Pref::Stored(const QVariant& fallback) const
{
    if (m_scrambled)
        return QVariant(SettingsGetScrambledText(m_key, fallback));
    return LikeDefault(SettingsGetValue(m_key, fallback, false), m_default);
}

void Pref::Load()
{
    SetCurrent(Stored(m_default));
    // A password the keyring has not answered yet reads as the default: the preference waits for
    // the answer, and saves nothing the user did not type meanwhile. So does one whose answer the
    // person withheld (the keyring stays locked): nothing comes then, and the stand-in is kept
    // from replacing the stored value.
    const bool secret = IsSecretSettingsKey(m_key);
    const bool pending = secret && SettingsSecretPending(m_key);
    // A preference that already waits does not ask again; ReloadAwaited goes through the whole
    // registry and takes those whose answer has come.
    if (pending && !m_awaitsKeyring)
        SettingsWhenSecretsKnown(this, [] { ReloadAwaited(); });
    m_awaitsKeyring = pending || (secret && SettingsSecretWithheld(m_key));
}

void Pref::ReloadAwaited()
{
    for (Pref* pref : RegisteredPrefs()) {
        if (!pref->m_awaitsKeyring || SettingsSecretPending(pref->m_key))
            continue;
        // Cleared here for the case below where typed text stays; otherwise Load sets the flag
        // anew and RefreshWidget shows what was loaded.
        pref->m_awaitsKeyring = false;
        // What the user typed meanwhile stays, and is saved as usual.
        if (pref->ReadFromWidget() != pref->m_current)
            continue;
        pref->Load();
        pref->RefreshWidget();
    }
}

void Pref::Reload()
{
    // The stored value goes to the widget, not into the committed value, so in a tracked group a
    // difference between the two counts as a change until Save. Without a widget it is committed
    // at once. The committed value is the fallback when nothing is stored.
    WriteToWidget(Stored(m_current));
}

void Pref::RefreshWidget()
{
    // Edits in the widget that were not saved are lost here.
    WriteToWidget(m_current);
}

QVariant Pref::ToWidgetValue(const QVariant& v)
{
    // The last argument gives the direction: true towards the widget, false from it. The fourth
    // repeats the value except when a combo box is read, where it is the item's text.
    if (m_converter)
        return m_converter->Invoke(m_key, m_current, v, v, true);
    return v;
}

Pref::Kind Pref::WidgetKind() const
{
    QObject* widget = m_widgetGuard.data();
    if (!widget)
        return Kind::None;
    if (qobject_cast<QDateEdit*>(widget))
        return Kind::DateEdit;
    if (qobject_cast<QComboBox*>(widget))
        return Kind::ComboBox;
    if (qobject_cast<QLineEdit*>(widget))
        return Kind::LineEdit;
    if (qobject_cast<QAbstractSlider*>(widget))
        return Kind::Slider;
    if (qobject_cast<QCheckBox*>(widget))
        return Kind::CheckBox;
    if (auto* button = qobject_cast<QPushButton*>(widget); button && button->isCheckable())
        return Kind::PushButton;
    return Kind::None;
}

int Pref::WriteToWidget(const QVariant& v)
{
    // m_widget only tells whether the preference was made with a widget; the widget itself is
    // reached through m_widgetGuard. With none, the value is committed directly. When the guard is
    // empty or the widget's type is not supported, nothing changes, the committed value included.
    if (!m_widget) {
        SetCurrent(v);
        return 1;
    }
    const Kind kind = WidgetKind();
    if (kind == Kind::None)
        return 0;
    const QVariant shown = ToWidgetValue(v);
    QObject* widget = m_widgetGuard.data();
    switch (kind) {
    case Kind::DateEdit: {
        // No stored preference uses a date edit; a value that is a date is shown, others are not.
        const QDate date = shown.toDate();
        if (!date.isNull())
            static_cast<QDateEdit*>(widget)->setDate(date);
        break;
    }
    case Kind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(widget);
        // The int 2 selects the third item; the text "2" looks for an item captioned 2. A text
        // that no item has gives -1, which clears the selection, and ReadFromWidget then answers
        // with the committed value.
        if (IsIntegral(shown))
            combo->setCurrentIndex(shown.toInt());
        else if (shown.typeId() == QMetaType::QString)
            combo->setCurrentIndex(combo->findData(shown.toString(), Qt::DisplayRole, Qt::MatchExactly));
        break;
    }
    case Kind::LineEdit:
        static_cast<QLineEdit*>(widget)->setText(shown.toString());
        break;
    case Kind::Slider:
        static_cast<QAbstractSlider*>(widget)->setValue(shown.toInt());
        break;
    case Kind::CheckBox:
        static_cast<QCheckBox*>(widget)->setChecked(shown.toBool());
        break;
    case Kind::PushButton:
        static_cast<QPushButton*>(widget)->setChecked(shown.toBool());
        break;
    case Kind::None:
        break;
    }
    return 0;
}

QVariant Pref::ReadFromWidget()
{
    const Kind kind = WidgetKind();
    if (kind == Kind::None)
        return m_current;
    QObject* widget = m_widgetGuard.data();
    QVariant value;
    QVariant altValue;
    switch (kind) {
    case Kind::DateEdit:
        value = static_cast<QDateEdit*>(widget)->date();
        altValue = value;
        break;
    case Kind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(widget);
        const int index = combo->currentIndex();
        if (index == -1)
            return m_current;
        value = index;
        altValue = combo->currentText();
        break;
    }
    case Kind::LineEdit:
        value = static_cast<QLineEdit*>(widget)->text().trimmed();
        altValue = value;
        break;
    case Kind::Slider:
        value = static_cast<QAbstractSlider*>(widget)->value();
        altValue = value;
        break;
    case Kind::CheckBox:
        value = static_cast<QCheckBox*>(widget)->isChecked();
        altValue = value;
        break;
    case Kind::PushButton:
        value = static_cast<QPushButton*>(widget)->isChecked();
        altValue = value;
        break;
    case Kind::None:
        break;
    }
    if (m_converter)
        return m_converter->Invoke(m_key, m_current, value, altValue, false);
    return value;
}

bool Pref::IsModified()
{
    if (m_group <= 0)
        return false;
    return ReadFromWidget() != m_current;
}

void Pref::Save()
{
    if (m_awaitsKeyring) {
        // Unchanged, it is only the stand-in for a password still to come.
        if (!m_widget || ReadFromWidget() == m_current)
            return;
        m_awaitsKeyring = false;
    }
    if (m_widget)
        SetCurrent(ReadFromWidget());
    // A value equal to the default is not stored; its key is removed instead. With a default of 5,
    // saving 5 leaves no entry, so a later change of the default takes effect there.
    if (m_current == m_default)
        SettingsRemove(m_key);
    else if (m_scrambled)
        SettingsSetScrambledText(m_key, m_current.toString());
    else
        SettingsSetValue(m_key, m_current);
}

void Pref::SetComboItems(const QStringList& texts)
{
    if (auto* combo = qobject_cast<QComboBox*>(m_widgetGuard.data())) {
        combo->clear();
        for (const QString& text : texts)
            combo->addItem(text, QVariant(0));
    }
    // Refilling the box loses its selection, so the committed value is shown again; a choice not
    // yet saved is dropped.
    WriteToWidget(m_current);
}
