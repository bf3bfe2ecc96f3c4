#include "foundation/menubarfit.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

// The smallest font the titles are set in (points; a font given in pixels is not made smaller),
// and the step towards it.
constexpr qreal kSmallestPoints = 8.0;
constexpr qreal kPointStep = 0.5;

class MenuTitleFit : public QObject
{
public:
    explicit MenuTitleFit(QMenuBar* bar) : QObject(bar), m_bar(bar)
    {
        bar->installEventFilter(this);
        Fit();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
        case QEvent::ActionRemoved:
        case QEvent::FontChange:
        case QEvent::LanguageChange:
        case QEvent::Show:
            // Once the bar has laid the change out.
            if (!m_pending) {
                m_pending = true;
                QTimer::singleShot(0, this, [this] {
                    m_pending = false;
                    Fit();
                });
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // What the fit depends on: the width, the shown titles and the font. Setting the padding
    // itself resizes the bar (its height) and must not start the fit again.
    QString Situation() const
    {
        const QWidget* parent = m_bar->parentWidget();
        QString key = QString::number(m_bar->width()) + QLatin1Char('|') + (parent ? parent->font() : m_bar->font()).key();
        for (const QAction* action : m_bar->actions()) {
            if (action->isVisible())
                key += QLatin1Char('|') + action->text();
        }
        return key;
    }

    void Fit()
    {
        // Not before the bar stands in its window: the width it has until then is no width the
        // titles are shown in, and a font changed for it moved the window's docks at their first
        // layout.
        if (!m_bar || m_fitting || !m_bar->isVisible())
            return;
        const QString situation = Situation();
        if (situation == m_fitted)
            return;
        m_fitted = situation;
        m_fitting = true;
        // Measured in the window's font each time: the titles may have become shorter. Then in
        // a smaller font, down to a floor. Only the font: a style sheet for closer titles gave
        // the bar, and so every window under it, another height.
        if (m_shrunk) {
            m_bar->setFont(QFont());
            m_bar->setMinimumHeight(0);
            m_shrunk = false;
        }
        const auto fits = [this] { return m_bar->sizeHint().width() <= m_bar->width(); };
        if (!fits()) {
            // The bar keeps the height of its own font: a lower bar moved every window under it.
            m_bar->setMinimumHeight(m_bar->sizeHint().height());
            m_shrunk = true;
            QFont smaller = m_bar->font();
            for (qreal points = smaller.pointSizeF(); !fits() && points - kPointStep >= kSmallestPoints;) {
                points -= kPointStep;
                smaller.setPointSizeF(points);
                m_bar->setFont(smaller);
            }
        }
        m_fitting = false;
    }

    QPointer<QMenuBar> m_bar;
    bool m_pending = false;
    bool m_fitting = false;
    bool m_shrunk = false;
    QString m_fitted;
};

} // namespace

void KeepMenuTitlesInView(QMenuBar* bar)
{
    if (bar)
        new MenuTitleFit(bar);
}

bool MenuTitlesInView(const QMenuBar* bar)
{
    if (!bar)
        return false;
    for (const QToolButton* extension : bar->findChildren<QToolButton*>(QStringLiteral("qt_menubar_ext_button"))) {
        if (extension->isVisible())
            return false;
    }
    const QRect shown = bar->rect();
    for (QAction* action : bar->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QRect place = bar->actionGeometry(action);
        if (place.isEmpty() || !shown.contains(place))
            return false;
    }
    return true;
}
