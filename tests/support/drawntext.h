#pragma once

// The text a label or a combo box draws for the user: ours elide a text that does not fit (with
// "…"), Qt's own draw the whole text, cut where the control has no room.

#include "foundation/zbelided.h"

#include <QComboBox>
#include <QLabel>

namespace telarix::test {

inline QString DrawnText(const QWidget* control)
{
    if (const auto* label = qobject_cast<const ZbElidedLabel*>(control))
        return label->ShownText();
    if (const auto* box = qobject_cast<const ZbNameComboBox*>(control))
        return box->ShownText();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* box = qobject_cast<const QComboBox*>(control))
        return box->currentText();
    return QString();
}

} // namespace telarix::test
