// The phone: its reports, the dial pad and the phone controls of the window.

#include "app/kn4.h"
#include "session/telarixclient.h"

void kn4::SlotAddVoiceToCall()
{
    // Dials the running session's voice bridge through the phone.
    if (m_session)
        m_session->SlotAddVoiceToDataCall();
}

void kn4::SlotActionEnableSip()
{
    // SIP is not offered: UpdateVoipActions keeps the action disabled.
}
