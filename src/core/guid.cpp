/*
 * Compares, orders and converts the interface IDs that key the event source maps. The conversions
 * copy field by field, so an ID comes back unchanged from a trip through QUuid, and the text form
 * is made from the QUuid as well.
 */
#include "core/guid.h"

#include <cstring>

namespace ZB {

bool IsEqualGUID(const GUID &a, const GUID &b)
{
    if (a.Data1 != b.Data1)
        return false;
    const zbuint32 wordA = (zbuint32(a.Data2) << 16) | a.Data3;
    const zbuint32 wordB = (zbuint32(b.Data2) << 16) | b.Data3;
    if (wordA != wordB)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}

bool GUIDLess::operator()(const GUID &a, const GUID &b) const
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    // memcmp compares unsigned bytes from the first one on, so 0x80 sorts above 0x7F. Two IDs are
    // equivalent in this order exactly when IsEqualGUID holds, which keeps map lookups and == in
    // agreement.
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

QUuid ToQUuid(const GUID &id)
{
    return QUuid(id.Data1, id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3],
                 id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
}

GUID FromQUuid(const QUuid &id)
{
    return GUID{id.data1, id.data2, id.data3,
                {id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
                 id.data4[6], id.data4[7]}};
}

QString GuidToString(const GUID &id)
{
    return ToQUuid(id).toString(QUuid::WithBraces).toUpper();
}

} // namespace ZB
