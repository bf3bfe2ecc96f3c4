#pragma once

// The edition table. The same program ships as several editions, each with its brand, the
// web host it talks to by default and ten feature flags read by the main window and the
// session lists. The current edition follows the account when one is stored, else the
// bundle's mod.ini (file__skin).
//
// One Skin exists per run: main creates it before the command line is processed and deletes
// it at shut-down; Skin::Instance() reaches it meanwhile. GUI thread only.

#include <QMap>
#include <QObject>
#include <QString>

// One edition, copied by value.
struct SkinEntry
{
    QString product;
    QString brand;
    QString webHost;
    bool bHost = false;
    bool bGuest = false;
    bool bAutoShareLinks = false;
    bool bTextChat = false;
    bool bFlag4 = false;
    bool bAddSession = false;
    bool bFlag6 = false;
    bool bFlag7 = false;
    bool bInvite = false;
    bool bWhiteboard = false;
};

// Web hosts of the editions: the product's own service and the two customer firms' services.
// Host names alone: stored as the start file's host, they are reached over https.
inline constexpr char kSkinWebHostOwn[] = "www.telarix.example";
inline constexpr char kSkinWebHostRvk[] = "telarix.rvk.example";
inline constexpr char kSkinWebHostQuillon[] = "telarix.quillon.example";

class Skin : public QObject
{
    Q_OBJECT

public:
    // Builds the table, then selects CurrentSkinName() (emitting SignalNewSkin before anybody
    // can be connected).
    Skin();
    ~Skin() override;

    // The Skin of this run, or null before main created it and after it was deleted.
    static Skin* Instance();

    // Selects the edition `name` (lower-cased, trimmed; an empty or unknown name selects
    // "kn"). Emits SignalNewSkin when the edition changed or none was selected before.
    void SetSkin(const QString& name);

    // AccountSkinName() when an account user name is stored, else FileSkinName().
    static QString CurrentSkinName();
    // pref_acctSkin, "kn" when empty.
    static QString AccountSkinName();
    // file__skin, "kn" when empty.
    static QString FileSkinName();

    // The brand of the row with exactly this key (case-sensitive, not trimmed); the key itself
    // when there is no such row. The empty key has a row of its own.
    QString BrandName(const QString& key) const;

    // file__host, the host flag set by mod.ini.
    static bool IsHostEdition();
    // tr("Host") or tr("Guest") after IsHostEdition and after pref_acctHost.
    static QString EditionRoleName();
    static QString AccountRoleName();

    // The current edition (all empty until the first SetSkin) and its key.
    const SkinEntry& Current() const { return m_current; }
    QString CurrentKey() const { return m_currentKey; }
    bool IsSelected() const { return m_selected; }

Q_SIGNALS:
    void SignalNewSkin();

private:
    QMap<QString, SkinEntry> m_table;
    SkinEntry m_current;
    QString m_currentKey;
    bool m_selected = false;
};
