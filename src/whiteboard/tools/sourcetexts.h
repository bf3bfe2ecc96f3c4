#pragma once

// The texts of a tool bar's buttons and menu choices as written in the sources, kept so that
// each change of language translates them anew in the tool bar's own translation context.
//
// Threads: the GUI thread only.

#include <QList>
#include <QString>

#include <utility>

class QObject;

namespace ZB {

// A menu choice with its text untranslated.
struct SourceChoice
{
    int value;
    const char *text;
    QString iconName;
};

class SourceTexts
{
public:
    void add(QObject *object, const char *source) { m_texts.append({object, source}); }
    // An action's text and tool tip, a widget's tool tip and accessible name, in `context`.
    void apply(const char *context) const;

private:
    QList<std::pair<QObject *, const char *>> m_texts;
};

} // namespace ZB
