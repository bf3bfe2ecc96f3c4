#pragma once

// What the main window gives the log window: the system information report at the head of the
// log (the lines the user sees and support receives) and the "Detailed Debugging" switch,
// which stores custom_debug and custom_debug_to_log for the next start.
//
// GUI thread only.

#include "api/logwindowservices.h"

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

class TelarixClient;
class kn4;

// The report's lines: sections "- General ", "- Network ", "- Audio " and, with a session
// client, "- Presentation ", each after an empty line and under a heading filled with "-" to
// 79 characters; every item an 18-character label and its value; a closing rule of 79 "-".
// Every call asks the components again.
// What the main window adds: the current call's items (label, value; empty without a call), the
// account's description and edition line, and the phone's device lists.
struct SystemReportExtras
{
    QList<QPair<QString, QString>> currentCall;
    QString account;
    QString type;
    QStringList mics;
    QStringList speakers;
    bool sslAvailable = true;
};
QStringList SystemInformationLines(TelarixClient *session, const SystemReportExtras &extras = {});

// The hooks for LogWindowServices. The report is the main window's own
// (kn4::GetSystemInformation), so the log window and support see the current call, the account
// and the phone's devices; the window is not owned and must outlive the hooks.
LogWindowServices::Hooks MainWindowLogHooks(kn4 *window);
