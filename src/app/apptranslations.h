#pragma once

// The two translators of the application object: Qt's own texts ("qt_<language>.qm") and the
// program's ("lang_<language>.qm"), both from one folder; Qt's own texts fall back to Qt's
// translation folder when that folder has none. The language is remembered as
// pref_translation. The application object installs both translators once; loading a new
// language into an installed translator makes Qt tell every window.
//
// Threads: GUI thread.

#include <QString>
#include <QTranslator>

class AppTranslations
{
public:
    // Translation files come from folder (ending in "/").
    explicit AppTranslations(const QString &folder);

    QTranslator &QtTranslator() { return m_qt; }
    QTranslator &ProgramTranslator() { return m_program; }

    // The language loaded last; "en" (the texts as written) until then.
    static QString CurrentLanguage();

    // A non-empty language is stored as pref_translation; an empty one reads pref_translation,
    // defaulting to the system locale's name (e.g. de_DE). The current language returns true at
    // once; otherwise it becomes current and both files are loaded with Qt's look-up (a missing
    // "lang_de_DE" falls back to "lang_de"). Whether the program's file loaded.
    bool Load(const QString &language);

    // For tests: the current language back to "en".
    static void ResetForTest();

    // Qt's own texts for a language from folder ("qtbase_pt_PT", "qtbase_pt", "qtbase_pt_BR", then
    // the older "qt_" files); false when it has none.
    bool LoadQtTexts(const QString &language, const QString &folder);

    // The direction of the texts the program shows: right to left only when its own translation
    // says so (its QT_LAYOUT_DIRECTION text is "RTL"), left to right for the texts as written.
    // Qt's own translation does not decide: in a right-to-left locale for which the program has
    // no translation, its English texts are still read left to right.
    Qt::LayoutDirection LayoutDirection() const;

private:
    QString m_folder;
    QTranslator m_qt;
    QTranslator m_program;
};
