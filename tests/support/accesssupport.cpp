/*
 * Checks in tests what Qt's accessibility interface would announce for a window's controls and
 * where the Tab key takes the focus. UnnamedControls walks the window's descendants, leaves out
 * the parts Qt builds itself and gathers one line per fault, which EveryControlNamed turns into a
 * test result. TabWalk repeats TabOnce to record the focus stops, and ComesAfter judges by
 * geometry whether one widget follows another in reading order. Nothing is stored between calls,
 * but the Tab functions do move the window's focus.
 */
#include "support/accesssupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace telarix::test {

namespace {

// Parts Qt builds inside its own widgets, named (or not) by Qt.
bool IsPartOfAnotherWidget(const QWidget* w, const QWidget* window)
{
    // A scroll bar is a QAbstractSlider, so IsControl would otherwise demand a name for it.
    if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QScrollBar*>(w)
        || w->inherits("QTableCornerButton"))
        return true;
    // Starts at the parent, so a combo box itself is still checked while the line edit inside it
    // is not. Widgets placed in an item view's cells are skipped too.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)
            || qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p)
            || qobject_cast<const QCalendarWidget*>(p) || p->objectName().startsWith(QLatin1String("qt_")))
            return true;
    }
    return false;
}

bool IsControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QComboBox*>(w);
}

QString Text(QWidget* w, QAccessible::Text which)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(which) : QString();
}

} // namespace

QString SpokenName(QWidget* control)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    if (!iface)
        return QString();
    if (qobject_cast<QComboBox*>(control)) {
        // A label tied to it; Qt offers the group box around it too, which names every field.
        for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
            const QString label = other->text(QAccessible::Name);
            if (qobject_cast<QLabel*>(other->object()) && !label.trimmed().isEmpty())
                return label;
        }
        // Empty unless a name was set on the widget itself, so a combo box with only a group box
        // around it is reported as unnamed.
        return control->accessibleName();
    }
    return iface->text(QAccessible::Name);
}

QStringList UnnamedControls(QWidget* window)
{
    QStringList faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // `window` must be top-level: for an embedded widget no descendant would match and the
        // list would stay empty. Child dialogs are left out, but controls on hidden pages are
        // checked.
        if (w->window() != window || IsPartOfAnotherWidget(w, window))
            continue;
        const QString who = QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
        // Any widget's description (a label's too) is read out as it is.
        const QString description = Text(w, QAccessible::Description);
        if (Qt::mightBeRichText(description))
            faults << who + QStringLiteral(": a description in markup, \"%1\"").arg(description);
        if (!IsControl(w))
            continue;
        const QString name = SpokenName(w).trimmed();
        // Stops here because an empty name would also match an untitled group box below.
        if (name.isEmpty()) {
            faults << who + QStringLiteral(": no name");
            continue;
        }
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
            const auto* group = qobject_cast<const QGroupBox*>(p);
            if (group && group->title().trimmed() == name)
                faults << who + QStringLiteral(": named only by its group box, \"%1\"").arg(name);
        }
        if (Qt::mightBeRichText(name))
            faults << who + QStringLiteral(": a name in markup, \"%1\"").arg(name);
    }
    return faults;
}

::testing::AssertionResult EveryControlNamed(QWidget* window)
{
    const QStringList faults = UnnamedControls(window);
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << qPrintable(faults.join(QLatin1Char('\n')));
}

QWidget* TabOnce(QWidget* window)
{
    QPointer<QWidget> before = window->window()->focusWidget();
    if (!PressKeysIn(window, QStringLiteral("Tab")))
        return nullptr;
    // Generous for a loaded machine: only a Tab that moved nothing waits it out.
    (void)QTest::qWaitFor([&] { return window->window()->focusWidget() != before; }, 30000);
    // If the wait ran out this is still the old widget, which TabWalk takes as the end.
    return window->window()->focusWidget();
}

QList<QPointer<QWidget>> TabWalk(QWidget* window, int steps)
{
    QList<QPointer<QWidget>> walk;
    QPointer<QWidget> start = window->focusWidget();
    for (int i = 0; i < steps; ++i) {
        QPointer<QWidget> before = window->focusWidget();
        QWidget* after = TabOnce(window);
        if (!after)
            break;
        walk.append(after);
        // The closing stop stays in the list: from A through B and C the walk is B, C, A. `steps`
        // bounds a cycle that never returns to the start.
        if (after == before || after == start)
            break;
    }
    return walk;
}

bool ComesAfter(const QWidget* previous, const QWidget* next, const QWidget* window)
{
    // mapTo needs `window` to be an ancestor of both widgets.
    const QRect a(previous->mapTo(window, QPoint(0, 0)), previous->size());
    const QRect b(next->mapTo(window, QPoint(0, 0)), next->size());
    // On one row when each one's middle lies within the other's height.
    const bool sameRow = (b.center().y() >= a.top() && b.center().y() <= a.bottom())
        || (a.center().y() >= b.top() && a.center().y() <= b.bottom());
    // Either middle is enough: with rows 0 to 19 against 5 to 44, the middle 24 misses the first
    // but 9 lies in the second.
    if (sameRow)
        return b.left() > a.left();
    return b.top() > a.top();
}

} // namespace telarix::test
