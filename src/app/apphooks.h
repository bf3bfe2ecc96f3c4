#pragma once

// Where main meets the parts of the program that are built on top of it: the phone
// controller, the main window and the application style. main calls what is set here at its
// fixed steps and runs without what is not: without a main window it starts the state
// engine's thread itself, logs what later instances hand over, and answers a close request
// (the desktop's quit, SIGTERM) by ending the run.
//
// Threads: GUI thread; set before main's start-up reaches the single-instance decision.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class knApp;

class IMainWindow
{
public:
    virtual ~IMainWindow() = default;
    // Wires the window, takes later instances' messages and dials handOver ("qxel": nothing).
    virtual void Initialize(const QString &handOver, const QStringList &arguments, bool restarted) = 0;
};

struct AppHooks
{
    // Start-up step 12: the phone controller, deleted after the main window.
    std::function<std::unique_ptr<QObject>()> createPhone;
    // Start-up step 13: the main window, which starts the state engine's thread.
    std::function<std::unique_ptr<IMainWindow>(knApp &)> createMainWindow;
    // Start-up step 14: the application style, handed to QApplication::setStyle.
    std::function<void()> installStyle;
};

AppHooks &ApplicationHooks();
