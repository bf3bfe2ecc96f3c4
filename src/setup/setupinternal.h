#pragma once

// Process-wide state the dialog's files share.

#include "api/orvrecords.h"
#include "setup/setupservices.h"

#include <QString>

// A settings key from its name.
inline QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

// Who asked for an account's validation, as its reply carries it back: the dialog, or the
// program's start.
inline const QString kGui = QStringLiteral("gui");
inline const QString kStartup = QStringLiteral("startup");

ISetupPhone* SetupPhone();
ISetupSession* SetupSession();
ISetupWindow* SetupWindow();
// The SIP flag, loaded from pref_enableSip when the dialog is constructed.
bool& SetupSipFlag();
