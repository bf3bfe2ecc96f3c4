#pragma once

// A column of action buttons whose size the owner fixes: it reports exactly that size as its
// size hint, so the surrounding layout gives it no more and no less. GUI thread only.

#include <QSize>
#include <QWidget>

class QVBoxLayout;

class ZbActionsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZbActionsWidget(QWidget* parent = nullptr);

    // The column the owner adds its buttons to (also this widget's layout()); owned by the widget.
    QVBoxLayout* Layout() const { return m_layout; }

    // Fixes the widget to `size` (minimum, maximum and current size) and repaints at once.
    void SetSize(const QSize& size);

    // The size last given to SetSize; invalid (-1, -1) before the first call.
    QSize sizeHint() const override;

private:
    QSize m_size{-1, -1};
    QVBoxLayout* m_layout = nullptr;
};
