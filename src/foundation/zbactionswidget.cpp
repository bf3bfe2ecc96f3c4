/*
 * Stacks its owner's buttons with no gaps or margins and pins the widget to the size last set;
 * before that, only a maximum of 100 by 50 applies.
 */
#include "foundation/zbactionswidget.h"

#include <QVBoxLayout>

ZbActionsWidget::ZbActionsWidget(QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMaximumSize(100, 50);
}

void ZbActionsWidget::SetSize(const QSize& size)
{
    m_size = size;
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    repaint();
}

QSize ZbActionsWidget::sizeHint() const
{
    return m_size;
}
