#pragma once

// The tool bar of process-diagram slides ("Diagrams"): select, events, activities, gateway,
// connectors and artefacts. Every choice goes out as (tool, style) through
// signalCurrentToolChanged; the diagram slide draws by it.
//
// Threads: the GUI thread only; the signal is emitted synchronously.

#include <QToolBar>

#include "whiteboard/model/item.h"
#include "whiteboard/tools/sourcetexts.h"

class QAbstractButton;
class QButtonGroup;

namespace ZB {

class ToolBarButton;

class BpmnToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit BpmnToolBar(QWidget *parent = nullptr);
    ~BpmnToolBar() override;

    // The button of a tool; null for a tool the bar does not offer.
    ToolBarButton *button(Item::EItem tool) const;

Q_SIGNALS:
    void signalCurrentToolChanged(Item::EItem itemType, Item::EItemStyle itemStyle);

protected:
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void slotCurrentToolChanged(QAbstractButton *button);
    void slotMenuActionsPressed(QAction *action);

private:
    void retranslate();
    ToolBarButton *addTool(Item::EItem tool, const char *toolTip, const QString &icon);

    QButtonGroup *m_buttons = nullptr;
    // Each button's tool tip and each menu choice's text, untranslated.
    SourceTexts m_texts;
};

} // namespace ZB
