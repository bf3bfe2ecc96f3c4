#include "app/apptranslations.h"

#include "foundation/settings.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>

namespace {

QString g_language = QStringLiteral("en");

// The text, with Qt's own comment, by which a translation tells the direction of its language:
// the program's files carry it as Qt's do.
struct SourceText
{
    const char* source;
    const char* comment;
};
constexpr SourceText kLayoutDirection =
    QT_TRANSLATE_NOOP3("QGuiApplication", "QT_LAYOUT_DIRECTION",
                       "Translate this string to the string 'LTR' in left-to-right languages or to 'RTL' in "
                       "right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.");

} // namespace

AppTranslations::AppTranslations(const QString &folder)
    : m_folder(folder)
{
}

QString AppTranslations::CurrentLanguage()
{
    return g_language;
}

void AppTranslations::ResetForTest()
{
    g_language = QStringLiteral("en");
    QLocale::setDefault(QLocale::system());
}

bool AppTranslations::Load(const QString &requested)
{
    QString language = requested;
    if (!language.isEmpty())
        SettingsSetValue(QStringLiteral("pref_translation"), language);
    else
        language = SettingsGetText(QStringLiteral("pref_translation"), QLocale::system().name(), false);
    if (language == g_language)
        return true;
    g_language = language;
    // Dates and numbers in the chosen language's form; English keeps the system's form where the
    // system speaks English (a British user keeps day-month order). A language chosen without a
    // region takes the system's region where the system speaks it (Portuguese alone is Brazil's).
    const bool regionGiven = language.contains(QLatin1Char('_'));
    const QLocale chosen = !regionGiven && QLocale(language).language() == QLocale::system().language()
        ? QLocale::system()
        : QLocale(language);
    const auto englishOrC = [](const QLocale& locale) {
        return locale.language() == QLocale::English || locale.language() == QLocale::C;
    };
    QLocale::setDefault(!englishOrC(chosen)                 ? chosen
                        : englishOrC(QLocale::system())     ? QLocale::system()
                                                            : QLocale(QLocale::English));

    // Debian ships Qt's own translations with Qt (qt6-translations-l10n); the program's folder
    // need not carry them. Qt's texts come in the region of the dates' form.
    const QString qtLanguage = regionGiven || chosen.language() == QLocale::C ? language : chosen.name();
    if (!m_qt.load(m_folder + QStringLiteral("qt_") + language))
        (void)LoadQtTexts(qtLanguage, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return m_program.load(m_folder + QStringLiteral("lang_") + language);
}

bool AppTranslations::LoadQtTexts(const QString &language, const QString &folder)
{
    // Qt 6 keeps its widgets' texts in "qtbase_<language>.qm"; an older "qt_pt_PT.qm" beside it
    // holds none of them (a dock's "Float" stayed English). The region asked for first, then the
    // language alone, then the language of another region (Portuguese has only "qtbase_pt_BR").
    if (m_qt.load(QStringLiteral("qtbase_") + language, folder))
        return true;
    const QString code = language.section(QLatin1Char('_'), 0, 0);
    if (!code.isEmpty()) {
        const QStringList regions = QDir(folder).entryList({QStringLiteral("qtbase_%1_*.qm").arg(code)}, QDir::Files, QDir::Name);
        for (const QString &file : regions) {
            if (m_qt.load(file, folder))
                return true;
        }
    }
    if (m_qt.load(QStringLiteral("qt_") + language, folder))
        return true;
    // Qt names some languages only with a country ("qt_pt_BR.qm"): the locale of the language
    // (pt is pt_BR) finds those.
    const QLocale locale(language);
    if (language.isEmpty() || locale.language() == QLocale::C)
        return false;
    return m_qt.load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder);
}

Qt::LayoutDirection AppTranslations::LayoutDirection() const
{
    const QString direction = m_program.translate("QGuiApplication", kLayoutDirection.source, kLayoutDirection.comment);
    return direction == QLatin1String("RTL") ? Qt::RightToLeft : Qt::LeftToRight;
}
