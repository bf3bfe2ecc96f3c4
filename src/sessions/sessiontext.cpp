/*
 * Keeps text literal in widgets that guess whether it is markup.
 */
#include "sessions/sessiontext.h"

#include <QTextDocument>

QString PlainForRichWidget(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
