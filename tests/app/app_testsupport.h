#pragma once

// What the start-up tests share: a fresh settings store with the singletons the start
// options touch, and the boxes that were "shown" (message-box test mode logs them).

#include "api/orv.h"
#include "app/apptranslations.h"
#include "app/zbstate.h"
#include "foundation/logcapture.h"
#include "foundation/options.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace telarix::test {

// The texts of the message boxes (test mode) logged since `seen`, without their answers;
// moves `seen` past them.
inline QStringList DialogTextsSince(LogCapture& log, int& seen)
{
    static const QRegularExpression box(QStringLiteral("Gui: Test Dialog: (.*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    const QStringList messages = log.Messages();
    for (int i = seen; i < messages.size(); ++i) {
        const QRegularExpressionMatch match = box.match(messages[i]);
        if (match.hasMatch())
            out.append(match.captured(1).section(QStringLiteral(" -> "), 0, 0));
    }
    seen = int(messages.size());
    return out;
}

// The folder the built program reads its translations from: "Translations" beside its folder,
// where the build puts the .qm files it makes from translations/.
inline QString BuiltTranslations()
{
    QDir folder = QFileInfo(QStringLiteral(TELARIX_PROGRAM_PATH)).absoluteDir();
    folder.cdUp();
    return folder.absolutePath() + QStringLiteral("/Translations/");
}

// Translations of the built files, installed in the application as the program installs its own;
// Load then switches the language.
class InstalledTranslations : public AppTranslations
{
public:
    InstalledTranslations() : AppTranslations(BuiltTranslations())
    {
        QCoreApplication::installTranslator(&QtTranslator());
        QCoreApplication::installTranslator(&ProgramTranslator());
    }
};

class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = std::make_unique<TempConfigHome>();
        ASSERT_EQ(0, SettingsInit());
        ZbState::ResetForTest();
        Options::Set(QString());
        m_skin = std::make_unique<Skin>();
        m_orv = std::make_unique<Orv>();
        m_log = std::make_unique<LogCapture>(LogMinimum);
    }

    void TearDown() override
    {
        m_log.reset();
        m_orv.reset();
        m_skin.reset();
        // The next test opens the default store again, whatever profile this one chose.
        SettingsOpen(QString::fromLatin1(kSettingsDefaultApplication));
        SettingsClose();
        ZbState::ResetForTest();
        m_config.reset();
    }

    // The texts of the boxes answered since the last call, with their answers ("text -> OK").
    QStringList Boxes()
    {
        static const QRegularExpression box(QStringLiteral("Gui: Test Dialog: (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
        QStringList out;
        const QStringList messages = m_log->Messages();
        for (int i = m_seen; i < messages.size(); ++i) {
            const QRegularExpressionMatch match = box.match(messages[i]);
            if (match.hasMatch())
                out.append(match.captured(1));
        }
        m_seen = int(messages.size());
        return out;
    }

    std::unique_ptr<TempConfigHome> m_config;
    std::unique_ptr<Skin> m_skin;
    std::unique_ptr<Orv> m_orv;
    std::unique_ptr<LogCapture> m_log;
    int m_seen = 0;
};

} // namespace telarix::test
