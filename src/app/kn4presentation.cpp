// Presentation, lock, recording, annotation and snapshot controls.

#include "app/kn4.h"

void kn4::SlotCreateLocalBitmapDialog()
{
}

void kn4::SlotDestroyLocalBitmapDialog()
{
}

void kn4::SlotAutoViewLocalBitmap()
{
}

void kn4::SlotPresentationMenu(QPushButton*, QPoint)
{
}

void kn4::SlotHideLocalBitmap()
{
}

void kn4::SlotTimerUpdateBitmap()
{
}

void kn4::SlotActionPausePresentation()
{
}

void kn4::SlotActionStartPresentation()
{
}

void kn4::SlotActionStartStopPresentation()
{
}

void kn4::SlotActionStopPresentation()
{
}

void kn4::SlotActionChooseApps()
{
}

void kn4::SlotActionViewPresentation()
{
}

void kn4::SlotActionLock()
{
}

void kn4::SlotActionScale()
{
}

void kn4::SlotActionRemoteControl()
{
}

void kn4::SlotActionShowSending()
{
}

void kn4::SlotTLLockStatus(bool)
{
}

void kn4::SlotLocalBitmap(const QImage&)
{
}
