#pragma once

// What the web-service client's files share to write a request's fields and read a reply's.

#include "foundation/zbtypes.h"

#include <QString>

namespace orvfields {

inline constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057u);

// A yes-or-no field of a request.
inline QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A reply's number; 0 for anything that is not one.
inline quint64 Unsigned(const QString& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace orvfields
