// Action refresh: the number field, the dial buttons, the menu actions, the docks and the column
// of action buttons follow the connection state, the roles, the account and the edition.

#include "app/kn4.h"

void kn4::SlotUpdateActionsWidget(bool)
{
}

void kn4::SlotUpdateActionsWidget()
{
    SlotUpdateActionsWidget(false);
}

void kn4::SlotTuneGUI()
{
}

void kn4::SlotNewSkin()
{
}

void kn4::SlotActionEnableVoip()
{
}

void kn4::SlotVoipOutRinging(int)
{
}

void kn4::SlotTLPresentationVisible(bool, bool)
{
}

void kn4::SlotUsingDriver(bool)
{
}
