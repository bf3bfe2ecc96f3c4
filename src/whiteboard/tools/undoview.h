#pragma once

// The whiteboard's history list and the application style the whiteboard window installs.
//
// Threads: the GUI thread only.

#include <QProxyStyle>
#include <QUndoView>

namespace ZB {

// The standard undo view that reports a change of its current entry as rows (new, old; -1 for
// none) instead of handling it itself.
class UndoView : public QUndoView
{
    Q_OBJECT

public:
    explicit UndoView(QWidget *parent = nullptr);
    ~UndoView() override;

Q_SIGNALS:
    void currentUndoItemChanged(int currentIndex, int previousIndex);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};

// Fusion with one change: a tool button with a delayed popup opens its menu after 200 ms.
class ZbMacStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ZbMacStyle();
    ~ZbMacStyle() override;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace ZB
