#include "foundation/zbtypes.h"

#include "foundation/zbdockwidget.h" // EHelpPanel

#include <QAudio>
#include <QMetaType>

void RegisterZbMetaTypes()
{
    qRegisterMetaType<zbint8>("zbint8");
    qRegisterMetaType<zbuint8>("zbuint8");
    qRegisterMetaType<zbint16>("zbint16");
    qRegisterMetaType<zbuint16>("zbuint16");
    qRegisterMetaType<zbint32>("zbint32");
    qRegisterMetaType<zbuint32>("zbuint32");
    qRegisterMetaType<zbint64>("zbint64");
    qRegisterMetaType<zbuint64>("zbuint64");
    qRegisterMetaType<zbhandle>("zbhandle");
    qRegisterMetaType<zbuid>("zbuid");
}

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
