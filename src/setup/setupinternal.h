#pragma once

// Process-wide state the dialog's files share.

#include "api/orvrecords.h"
#include "setup/setupservices.h"

ISetupPhone* SetupPhone();
ISetupSession* SetupSession();
ISetupWindow* SetupWindow();
// The SIP flag, loaded from pref_enableSip when the dialog is constructed.
bool& SetupSipFlag();
