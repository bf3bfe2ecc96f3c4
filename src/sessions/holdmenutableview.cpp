#include "sessions/holdmenutableview.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace {

// A hold this close to the left edge (over the rows' first icon) opens the menu whatever the
// button.
constexpr int kMenuEdgePixels = 15;

} // namespace

HoldMenuTableView::HoldMenuTableView(QWidget* parent)
    : QTableView(parent)
    , m_holdInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval())
{
    // A list of records, moved through with the arrow keys: Tab leaves it for the next control
    // rather than walking its cells, the hidden columns among them.
    setTabKeyNavigation(false);
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &HoldMenuTableView::Held, Qt::QueuedConnection);
}

HoldMenuTableView::~HoldMenuTableView()
{
    m_holdTimer.stop();
}

void HoldMenuTableView::mousePressEvent(QMouseEvent* event)
{
    m_mouseDown = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressPos = event->position().toPoint();
    m_pressButton = event->buttons() | event->button();
    SelectPressedRow();
    m_holdTimer.start(m_holdInterval);
    QTableView::mousePressEvent(event);
}

void HoldMenuTableView::mouseReleaseEvent(QMouseEvent* event)
{
    m_holdTimer.stop();
    QTableView::mouseReleaseEvent(event);
    if ((m_pressButton & Qt::RightButton) && (event->button() & Qt::RightButton))
        Held();
    m_mouseDown = false;
}

void HoldMenuTableView::Held()
{
    m_holdTimer.stop();
    SelectPressedRow();
    if (m_pressPos.x() <= kMenuEdgePixels || (m_pressButton & (Qt::LeftButton | Qt::RightButton))) {
        const QModelIndex index = indexAt(m_pressPos);
        RequestMenu(index.isValid() ? index.row() : -1);
    }
}
