#include "sessions/sessiontext.h"

#include <QTextDocument>
#include <QWidget>

QString PlainForRichWidget(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void ShowAndActivateWindow(QWidget* window, QWidget* parent)
{
    if (parent && parent != window->parentWidget())
        window->setParent(parent, window->windowFlags());
    if (window->windowModality() == Qt::ApplicationModal)
        window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    window->show();
    window->activateWindow();
    window->setFocus(Qt::OtherFocusReason);
}
