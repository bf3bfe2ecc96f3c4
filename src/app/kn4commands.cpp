// Text, chat, server and client commands that arrive over the session.

#include "app/kn4.h"

HRESULT kn4::ExecuteTextCommand(const QString& callerGuid, const QString& commandLine, QString* reply)
{
    // The vocabulary of text commands belongs to the call handling, which is not written yet.
    Q_UNUSED(callerGuid);
    Q_UNUSED(commandLine);
    Q_UNUSED(reply);
    return E_FAIL;
}

void kn4::SlotTLMediaRequested(const QString&, zbuint32, bool)
{
}

void kn4::SlotTLMediaGranted(const QString& callGuid, zbuint32 fourCC, bool granted)
{
    WhiteboardMediaGranted(callGuid, fourCC, granted);
}

void kn4::SlotTLServerCommandReceived(const QString&, bool)
{
}

void kn4::SlotTLClientCommandReceived(const QString& strCallGuid, const QString& strCommand, bool)
{
    if (HandleRecorderCommand(strCallGuid, strCommand))
        return;
}

void kn4::SlotTLChatReceived(const QString&, const QString&, bool)
{
}
