#pragma once

// The preference registry: each registered settings key has a default, a modification group,
// an optional editor widget, a storage mode (plain or scrambled) and an optional converter.
// A value equal to its default is removed from the store rather than stored. Keys nobody
// registered are read and written straight through the settings store, so callers need not
// know whether a key is registered.
//
// A second, independent map binds widgets of other dialogs directly to settings keys: the
// widget shows the stored value when bound and stores its state when unbound.
//
// Threads: registration, saving, clearing and everything that touches a widget belong to the
// GUI thread. GetValue/GetBool/GetText/GetInt with committed true (and Value()) only copy the
// committed value and may be called from any thread.
//
// Widget kinds, recognised in this order: QDateEdit, QComboBox, QLineEdit, QAbstractSlider,
// QCheckBox, checkable QPushButton; any other object is treated as "no value". The registry
// never owns or deletes a widget; a widget deleted while registered is treated as an object of
// no known kind from then on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

// A value converter between a preference's stored value and what its widget shows.
class Callback
{
public:
    // toWidget true: value and altValue are both the value to show; the result is what the
    // widget receives. toWidget false: value is the widget's value and altValue the combo
    // box's current text (the widget's value again for other kinds); the result is the value
    // to keep. current is the preference's committed value.
    virtual QVariant Invoke(const QString& key, const QVariant& current, const QVariant& value,
                            const QVariant& altValue, bool toWidget) = 0;
    virtual ~Callback();
};

class Pref : public QObject
{
public:
    // Groups used by the preferences dialog; a preference of group 0 (or below) is never
    // reported as modified.
    enum Group { GroupGeneral = 0, GroupAccount = 1, GroupProxy = 2 };

    // Registers key. When it is registered already only Reload() runs on the existing
    // preference, which is returned; the other arguments are ignored and a converter other
    // than the existing one is deleted. The registry takes ownership of converter.
    static Pref* Register(const QString& key, const QVariant& def, int group, QObject* widget,
                          bool scrambled, Callback* converter);
    static Pref* RegisterScrambled(const QString& key, const QVariant& def);
    static Pref* RegisterValue(const QString& key, const QVariant& def);
    static Pref* RegisterScrambledWidget(const QString& key, const QVariant& def, QObject* widget, int group);
    static Pref* RegisterWidget(const QString& key, const QVariant& def, QObject* widget, int group);

    // Gives converter to the registered preference (which deletes its old one). Null, and the
    // converter stays the caller's, when key is not registered.
    static Pref* SetCallbackFor(const QString& key, Callback* converter);

    // The registered preference (exact key, not trimmed); null for an unregistered or empty
    // key. The pointer is valid until Clear().
    static Pref* Find(const QString& key);

    // Registered: the committed value (committed true) or what the widget shows now.
    // Unregistered: SettingsGetValue(key, "", false).
    static QVariant GetValue(const QString& key, bool committed);
    static bool GetBool(const QString& key, bool committed);
    static QString GetText(const QString& key, bool committed);
    static int GetInt(const QString& key, bool committed);

    // Registered: shows value (WriteToWidget), saves when asked, then disables (enable 0) or
    // enables (enable 1) a QWidget editor; other values of enable leave it. Returns
    // WriteToWidget's result; scrambled is not used. Unregistered: stores value directly
    // (scrambled or plain) and returns 1.
    static int SetValue(const QString& key, const QVariant& value, bool save, int enable, bool scrambled);

    static bool IsKeyModified(const QString& key);
    // False for group 0 or below; otherwise whether any preference of the group is modified.
    static bool IsGroupModified(int group);
    static void SaveAll();
    static void SaveModified(int group);
    // Shows every committed value again, undoing unsaved edits.
    static void RefreshAllWidgets();
    // Deletes every registered preference; the binding map is kept.
    static void Clear();

    // Whether key holds a password, which the settings store keeps in the keyring.
    static bool IsSecretKey(const QString& key);
    // Loads again each password preference that was loaded before the keyring had answered for
    // it and whose answer is in now, unless the user has typed a value of their own meanwhile.
    // Runs by itself once the keyring has answered; callers that go on from the same answer call
    // it first. GUI thread.
    static void ReloadAwaited();

    // The binding map (widgets of other dialogs bound straight to settings keys).
    static void BindWidget(QObject* widget, const QString& key, const QVariant& def);
    static void SaveBoundWidget(QObject* widget);
    static void UnbindWidget(QObject* widget);

    Pref(const QString& key, const QVariant& def, int group, QObject* widget, bool scrambled,
         Callback* converter);
    ~Pref() override;

    void SetCallback(Callback* converter);
    QVariant Value() const;
    // Loads the committed value from the store (the default when absent, or when it is a
    // password the keyring has not answered yet: see AwaitsKeyring).
    void Load();
    // Shows the stored value (the committed value when absent) without committing it.
    void Reload();
    void RefreshWidget();
    QVariant ToWidgetValue(const QVariant& v);
    // Without a widget: v becomes the committed value, result 1. With one: the widget shows
    // ToWidgetValue(v), result 0.
    int WriteToWidget(const QVariant& v);
    QVariant ReadFromWidget();
    bool IsModified();
    // Commits the widget's value; stores it, or removes the key when it equals the default. A
    // preference that awaits the keyring and shows what it was loaded with stores nothing.
    void Save();
    // Loaded while the keyring had not answered for its password, or withheld it: the value is a
    // stand-in.
    bool AwaitsKeyring() const { return m_awaitsKeyring; }
    void SetComboItems(const QStringList& texts);

    QString Key() const { return m_key; }
    QVariant DefaultValue() const { return m_default; }
    int Group() const { return m_group; }
    QObject* Widget() const { return m_widgetGuard.data(); }
    bool IsScrambled() const { return m_scrambled; }

private:
    enum class Kind { None, DateEdit, ComboBox, LineEdit, Slider, CheckBox, PushButton };
    Kind WidgetKind() const;
    QVariant Stored(const QVariant& fallback) const;
    void SetCurrent(const QVariant& v);

    QString m_key;
    QVariant m_current;
    QVariant m_default;
    int m_group = 0;
    QObject* m_widget = nullptr;
    QPointer<QObject> m_widgetGuard;
    bool m_scrambled = false;
    Callback* m_converter = nullptr;
    bool m_awaitsKeyring = false;
};
