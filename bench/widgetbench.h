#pragma once

// The start of a benchmark program that measures widgets: an offscreen application with a
// settings store of its own, so a run neither needs a display nor touches the user's settings.

#include "benchsupport.h"

#include "foundation/settings.h"

#include <QApplication>
#include <QTemporaryDir>

namespace benchsupport {

inline int RunWidgetBenchmarks(int &argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    SettingsInit();
    const int result = RunBenchmarks(argc, argv);
    SettingsClose();
    return result;
}

} // namespace benchsupport
