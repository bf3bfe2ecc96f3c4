/*
 * Walks the registered objects and gives each its freshly translated text, trying it first as an
 * action and then as a widget; an object that is neither is passed over.
 */
#include "whiteboard/tools/sourcetexts.h"

#include "foundation/accessibility.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

namespace ZB {

void SourceTexts::apply(const char *context) const
{
    // The list holds plain pointers, so the objects must still exist at each call.
    for (const auto &[object, source] : m_texts) {
        const QString text = QCoreApplication::translate(context, source);
        if (auto *action = qobject_cast<QAction *>(object)) {
            action->setText(text);
            action->setToolTip(text);
        } else if (auto *widget = qobject_cast<QWidget *>(object)) {
            SetToolTipAndName(widget, text);
        }
    }
}

} // namespace ZB
