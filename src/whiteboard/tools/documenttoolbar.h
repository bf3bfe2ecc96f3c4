#pragma once

// The drawing tool bar of ordinary slides ("Paint"): one checkable button per drawing tool,
// most with a press-and-hold menu of styles or kinds. It keeps no drawing state beyond what it
// shows: every choice goes out as (tool, style) through signalCurrentToolChanged, and the kind
// of regular polygon through signalPolygonToolChanged, which always comes first.
//
// Threads: the GUI thread only; signals are emitted synchronously.

#include <QToolBar>

#include "whiteboard/model/item.h"
#include "whiteboard/tools/sourcetexts.h"

class QAbstractButton;
class QActionGroup;
class QButtonGroup;

namespace ZB {

class ToolBarAction;
class ToolBarButton;
struct ToolChoice;

class DocumentToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit DocumentToolBar(QWidget *parent = nullptr);
    ~DocumentToolBar() override;

    // Picks a tool as a click would (both signals follow); a value no button carries does nothing.
    void setCurrentTool(Item::EItem tool);
    // Picks a style of the checked tool as its menu would; a style it does not offer does nothing.
    void setCurrentStyle(Item::EItemStyle style);
    // Records the regular polygon's side count and re-icons the polygon button; emits nothing.
    void setPolygonSides(int sides);

    int polygonSides() const { return m_sides; }
    // The button of a tool, for the window's layout and for tests; null for an unknown tool.
    ToolBarButton *button(Item::EItem tool) const;

    // The polygon kind (an Item::EItemStyle, 3 to 8) of a side count, -1 for a count without one.
    static int polygonKindOfSides(int sides);

Q_SIGNALS:
    void signalCurrentToolChanged(Item::EItem itemType, Item::EItemStyle itemStyle);
    void signalPolygonToolChanged(Item::EItemStyle itemStyle);

protected:
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void slotCurrentToolChanged(QAbstractButton *button);
    void slotMenuActionsPressed(QAction *action);
    void slotPolygonActionsPressed(QAction *action);

private:
    void retranslate();
    ToolBarButton *addTool(Item::EItem tool, const char *toolTip, const QString &icon);
    // The three style actions (outline, filled, solid) in a new exclusive group under the button.
    QActionGroup *addStyleMenu(ToolBarButton *button, const QString &iconPrefix);
    QActionGroup *addKindMenu(ToolBarButton *button, const QList<SourceChoice> &choices);
    QIcon polygonIcon(int sides, Item::EItemStyle style);
    static QString polygonPrefix(int sides);
    static QString styleSuffix(int style);

    QButtonGroup *m_buttons = nullptr;
    QActionGroup *m_polygonStyles = nullptr;
    QActionGroup *m_polygonKinds = nullptr;
    ToolBarButton *m_polygonButton = nullptr;
    int m_sides = 3;
    // Each button's tool tip and each menu choice's text, untranslated.
    SourceTexts m_texts;
};

} // namespace ZB
