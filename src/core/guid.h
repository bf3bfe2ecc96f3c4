#pragma once

// 16-byte interface identifiers of the sharing library's object model.

#include "foundation/zbtypes.h"

#include <QString>
#include <QUuid>

namespace ZB {

// Interface ID, laid out in memory as Data1, Data2, Data3, Data4 (the Microsoft GUID layout).
// At the Qt boundary it travels as QUuid (ToQUuid/FromQUuid keep the same fields).
struct GUID
{
    zbuint32 Data1;
    zbuint16 Data2;
    zbuint16 Data3;
    zbuint8 Data4[8];
};

// Compares Data1, then Data2/Data3 as one 32-bit word, then Data4 byte by byte, stopping at the
// first difference.
bool IsEqualGUID(const GUID &a, const GUID &b);
inline bool operator==(const GUID &a, const GUID &b) { return IsEqualGUID(a, b); }
inline bool operator!=(const GUID &a, const GUID &b) { return !IsEqualGUID(a, b); }

// Strict weak order (field by field) so IDs can key ordered maps.
struct GUIDLess
{
    bool operator()(const GUID &a, const GUID &b) const;
};

QUuid ToQUuid(const GUID &id);
GUID FromQUuid(const QUuid &id);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as trace texts show IDs.
QString GuidToString(const GUID &id);

} // namespace ZB
