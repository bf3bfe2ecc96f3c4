/*
 * Keeps the table of editions and the one currently chosen. The constructor fills the table,
 * registers itself in g_skin and selects the edition the settings name; SetSkin normalises a name,
 * copies its row into m_current and signals the change. The static name functions read the
 * settings and touch no member, so a changed setting reaches m_current only through another
 * SetSkin call.
 */
#include "foundation/skin.h"

#include "foundation/settings.h"

namespace {

const char kDefaultSkin[] = "kn";

Skin* g_skin = nullptr;

// Flags in field order, as the table lists them (1 on, 0 off).
SkinEntry MakeEntry(const char* product, const char* brand, const char* webHost, const char (&flags)[11])
{
    SkinEntry e;
    e.product = QString::fromLatin1(product);
    e.brand = QString::fromLatin1(brand);
    e.webHost = QString::fromLatin1(webHost);
    // The array type fits ten flags and the closing NUL, so a longer or shorter literal does not
    // compile. "0011011001" sets bAutoShareLinks, bTextChat, bAddSession, bFlag6 and bWhiteboard.
    bool* const fields[] = {&e.bHost,       &e.bGuest, &e.bAutoShareLinks, &e.bTextChat, &e.bFlag4,
                            &e.bAddSession, &e.bFlag6, &e.bFlag7,          &e.bInvite,   &e.bWhiteboard};
    for (int i = 0; i < 10; ++i)
        *fields[i] = flags[i] == '1';
    return e;
}

} // namespace

Skin::Skin()
{
    // SetSkin turns an empty name into "kn", so this row serves only BrandName, which looks keys
    // up as given.
    m_table.insert(QString(), MakeEntry("KN4", "KN4", kSkinWebHostOwn, "1101111110"));
    m_table.insert(QStringLiteral("kn"), MakeEntry("KN4", "KN4", kSkinWebHostOwn, "1101111110"));
    m_table.insert(QStringLiteral("rvk"), MakeEntry("KN4", "RVK", kSkinWebHostRvk, "0011011001"));
    m_table.insert(QStringLiteral("quilo"), MakeEntry("KN4", "Quillon", kSkinWebHostQuillon, "1101111100"));
    g_skin = this;
    SetSkin(CurrentSkinName());
}

Skin::~Skin()
{
    if (g_skin == this)
        g_skin = nullptr;
}

Skin* Skin::Instance()
{
    return g_skin;
}

void Skin::SetSkin(const QString& name)
{
    QString key = name.toLower().trimmed();
    if (key.isEmpty() || !m_table.contains(key))
        key = QString::fromLatin1(kDefaultSkin);
    if (m_selected && key == m_currentKey)
        return;
    // Key and row are both in place before the signal, so a slot already reads the new edition
    // through Current().
    m_selected = true;
    m_currentKey = key;
    m_current = m_table.value(key);
    Q_EMIT SignalNewSkin();
}

QString Skin::CurrentSkinName()
{
    if (!SettingsGetScrambledText(QStringLiteral("pref_acctUsername"), QString()).isEmpty())
        return AccountSkinName();
    return FileSkinName();
}

QString Skin::AccountSkinName()
{
    const QString name = SettingsGetText(QStringLiteral("pref_acctSkin"), QString::fromLatin1(kDefaultSkin), false);
    return name.isEmpty() ? QString::fromLatin1(kDefaultSkin) : name;
}

QString Skin::FileSkinName()
{
    const QString name = SettingsGetText(QStringLiteral("file__skin"), QString::fromLatin1(kDefaultSkin), false);
    return name.isEmpty() ? QString::fromLatin1(kDefaultSkin) : name;
}

QString Skin::BrandName(const QString& key) const
{
    const auto it = m_table.constFind(key);
    return it == m_table.constEnd() ? key : it->brand;
}

bool Skin::IsHostEdition()
{
    return SettingsGetBool(QStringLiteral("file__host"), false, false);
}

QString Skin::EditionRoleName()
{
    return IsHostEdition() ? tr("Host") : tr("Guest");
}

QString Skin::AccountRoleName()
{
    return SettingsGetBool(QStringLiteral("pref_acctHost"), false, false) ? tr("Host") : tr("Guest");
}
