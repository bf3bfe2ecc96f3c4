// The service's endpoints as the dialog answers for them. The store-only rules live with the
// web-service client (api/orvsetup.*), which needs them before any dialog exists; the dialog
// adds what needs its widgets: the server field and the network re-initialisation.

#include "setup/setup.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/log.h"

#include <QLineEdit>
#include <QTimer>

namespace {

// A moved web-service address is tested again this long after the move.
constexpr int kNetworkInitAfterMoveMs = 100;

} // namespace

QString Setup::GetWebServerAddress()
{
    return OrvSetup::GetWebServerAddress();
}

QUrl Setup::GetWebServerUrl()
{
    return OrvSetup::GetWebServerUrl();
}

QString Setup::GetFileServerDns()
{
    return OrvSetup::GetFileServerDns();
}

QString Setup::GetFileServerIp()
{
    return OrvSetup::GetFileServerIp();
}

int Setup::GetFileServerPort()
{
    return OrvSetup::GetFileServerPort();
}

QString Setup::GetTestServerDns()
{
    return OrvSetup::GetTestServerDns();
}

QString Setup::GetTestServerIp()
{
    return OrvSetup::GetTestServerIp();
}

int Setup::GetTestServerPort()
{
    return OrvSetup::GetTestServerPort();
}

QUrl Setup::GetFileServerUrl()
{
    return OrvSetup::GetFileServerUrl();
}

QUrl Setup::GetTestServerUrl()
{
    return OrvSetup::GetTestServerUrl();
}

int Setup::SetFileServerDns(const QString& dns)
{
    return OrvSetup::SetFileServerDns(dns);
}

int Setup::SetFileServerIp(const QString& ip)
{
    return OrvSetup::SetFileServerIp(ip);
}

int Setup::SetFileServerPort(int port)
{
    return OrvSetup::SetFileServerPort(port);
}

int Setup::SetTestServerDns(const QString& dns)
{
    return OrvSetup::SetTestServerDns(dns);
}

int Setup::SetTestServerIp(const QString& ip)
{
    return OrvSetup::SetTestServerIp(ip);
}

int Setup::SetTestServerPort(int port)
{
    return OrvSetup::SetTestServerPort(port);
}

int Setup::SetWebServerUrl(const QString& text)
{
    QUrl url;
    if (OrvSetup::StoreWebServerUrl(text, &url) == S_FALSE)
        return S_FALSE;
    ui.editAuthenticationServer->setText(text);
    Orv* orv = Orv::Instance();
    const int result = orv ? orv->SetWebServerUrl(url) : S_FALSE;
    if (result == S_OK)
        ScheduleNetworkInit(true, kNetworkInitAfterMoveMs);
    return result;
}

void Setup::SlotAdvancedAccount()
{
    QLineEdit* field = ui.editAuthenticationServer;
    if (!field->isEnabled()) {
        field->setEnabled(true);
        field->selectAll();
        field->setFocus(Qt::OtherFocusReason);
    } else {
        field->setEnabled(false);
        field->deselect();
    }
}

void Setup::ScheduleNetworkInit(bool gui, int delayMs)
{
    m_networkInitGui = m_networkInitGui || gui;
    if (m_networkInitPending)
        return;
    m_networkInitPending = true;
    QTimer::singleShot(delayMs, this, &Setup::SlotNetworkInit);
}
