#include "app/zbtypes.h"

#include "foundation/zbdockwidget.h" // EHelpPanel

#include <QAudio>
#include <QMetaType>

// The phone's tone kinds; voip/ringer.h holds their values under this same declaration.
namespace telarix::voip {
enum ETone : int;
}

void RegisterSignalTypes()
{
    // The integer aliases, zbhandle and zbuid, as the foundation registers them.
    RegisterZbMetaTypes();
    // ZB::ETerminalType (core/callinterfaces.h) is an int.
    qRegisterMetaType<int>("ETerminalType");
    qRegisterMetaType<ETlMouseCursor>("ETlMouseCursor");
    qRegisterMetaType<ETlMouseEvent>("ETlMouseEvent");
    qRegisterMetaType<ETlKeyEvent>("ETlKeyEvent");
    qRegisterMetaType<ETlKeyFlag>("ETlKeyFlag");
    qRegisterMetaType<EKn4Result>("EKn4Result");
    qRegisterMetaType<EPrefSpeed>("EPrefSpeed");
    qRegisterMetaType<ESpeed>("ESpeed");
    qRegisterMetaType<EHelpPanel>("EHelpPanel");
    qRegisterMetaType<telarix::voip::ETone>("ETone");
    qRegisterMetaType<QAudio::State>("QAudio::State");
}
