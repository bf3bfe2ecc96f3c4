#include "foundation/zbtypes.h"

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
