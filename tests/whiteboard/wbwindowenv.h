#pragma once

// The surroundings of a whiteboard window in a test: message boxes answer without showing
// (TELARIX_DIALOG_TEST), and settings and documents live in a temporary home; the file and print
// prompts a test sets are taken back at the end.

#include "support/testsupport.h"
#include "whiteboard/window/sharedwhiteboard.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace wbtest {

class WindowEnvironment
{
public:
    WindowEnvironment()
    {
        m_home = qgetenv("HOME");
        m_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
        QDir(m_dir.path()).mkpath("Documents");
    }
    ~WindowEnvironment()
    {
        ZB::SharedWhiteBoard::setOpenFilePrompt({});
        ZB::SharedWhiteBoard::setSaveFilePrompt({});
        ZB::SharedWhiteBoard::setPrintPrompt({});
        qputenv("HOME", m_home);
        if (m_config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    telarix::test::ScopedEnv m_dialogs{"TELARIX_DIALOG_TEST", "1"};
};

} // namespace wbtest
