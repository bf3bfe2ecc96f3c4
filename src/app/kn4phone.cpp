// The phone: its reports, the dial pad and the phone controls of the window.

#include "app/kn4.h"

void kn4::SlotAddVoiceToCall()
{
}

void kn4::SlotActionEnableSip()
{
}
