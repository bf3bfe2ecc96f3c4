// The phone: its reports, the dial pad and the phone controls of the window.

#include "app/kn4.h"

void kn4::SlotAddVoiceToCall()
{
}

void kn4::SlotActionAudioWizard()
{
}

void kn4::SlotActionSpeakerPhone()
{
}

void kn4::SlotActionSpeakerPhoneOff()
{
}

void kn4::SlotDownArrow()
{
}

void kn4::SlotFilterAutoCompletion()
{
}

void kn4::SlotActionAcceptCall(int)
{
}

void kn4::on_btnAccept_pressed()
{
}

void kn4::on_btnPound_pressed()
{
}

void kn4::on_btn0_pressed()
{
}

void kn4::on_btnStar_pressed()
{
}

void kn4::on_btn9_pressed()
{
}

void kn4::on_btn8_pressed()
{
}

void kn4::on_btn7_pressed()
{
}

void kn4::on_btn6_pressed()
{
}

void kn4::on_btn5_pressed()
{
}

void kn4::on_btn4_pressed()
{
}

void kn4::on_btn3_pressed()
{
}

void kn4::on_btn2_pressed()
{
}

void kn4::on_btn1_pressed()
{
}

void kn4::SlotActionEnableSip()
{
}

void kn4::SlotReInitializeVoIP()
{
}

void kn4::SlotVoipInRinging(int, bool, const QString&, const QString&, const QString&, const QString&)
{
}

void kn4::SlotVoipRecvText(int, const QString&)
{
}

void kn4::SlotVoipRecvUrl(int, const QString&)
{
}

void kn4::SlotVoipMicGainChanged(int)
{
}

void kn4::SlotVoipSetMicGain(int)
{
}

void kn4::SlotVoipSpeakerGainChanged(int)
{
}

void kn4::SlotVoipSetSpeakerGain(int)
{
}
