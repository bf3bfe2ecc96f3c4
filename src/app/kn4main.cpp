// The main window in main's start-up: created with the application object at the step main
// leaves for it, wired by Initialize, deleted by main after the event loop.

#include "app/apphooks.h"
#include "app/kn4.h"
#include "app/kn4setup.h"
#include "app/knapp.h"

namespace {

class MainWindowHook : public IMainWindow
{
public:
    explicit MainWindowHook(knApp& application)
        : m_window(std::make_unique<kn4>(&application))
    {
    }
    void Initialize(const QString& handOver, const QStringList& arguments, bool restarted) override
    {
        m_window->Initialize(handOver, arguments, restarted);
        InstallPreferencesDialog(m_window.get());
    }

private:
    std::unique_ptr<kn4> m_window;
};

} // namespace

void InstallMainWindow()
{
    AppHooks& hooks = ApplicationHooks();
    if (!hooks.createMainWindow)
        hooks.createMainWindow = [](knApp& application) { return std::make_unique<MainWindowHook>(application); };
}
