#pragma once

// Process-wide state the dialog's files share.

#include "setup/setupservices.h"

ISetupPhone* SetupPhone();
ISetupSession* SetupSession();
// The SIP flag, loaded from pref_enableSip when the dialog is constructed.
bool& SetupSipFlag();
