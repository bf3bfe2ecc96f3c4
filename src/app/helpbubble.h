#pragma once
// A first-run hint beside a widget, shown unasked for a while. It takes no input: a what's-this
// popup grabs the pointer and the keyboard of the whole display until the next click or key, so
// the user's first click or key anywhere, a global hot key included, would only close it. Like a
// tool tip, the hint goes at the user's next key or click in the program, which still reaches
// its widget, and by itself when its time is up; and when a box comes that asks the user
// something, which it would cover.

#include <QLabel>

class HelpBubble : public QLabel
{
    Q_OBJECT

public:
    // Text is the program's own rich text (a what's-this text); the hint stands at the anchor's
    // top-left corner, within the anchor's screen, and belongs to the anchor's window.
    HelpBubble(const QString& text, QWidget* anchor, int showMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
