// The phone: its reports, the dial pad and the phone controls of the window.

#include "app/kn4.h"

void kn4::SlotAddVoiceToCall()
{
}

void kn4::SlotMuteMenu(QPushButton*, QPoint)
{
}

void kn4::SlotActionMute()
{
}

void kn4::SlotActionMuteAll()
{
}

void kn4::SlotActionUnMuteAll()
{
}

void kn4::on_btnMute_pressed()
{
}

void kn4::SlotActionEnableSip()
{
}
