/*
 * Gives controls names and descriptions a screen reader can read, and puts the keyboard on a
 * useful control. The naming functions share AccessibleText, which reduces rich text to plain
 * words. FirstField walks the window's Tab chain and FocusFirstField acts on its answer. A factory
 * installed with Qt replaces the accessible interface of scroll-area viewports.
 */
#include "foundation/accessibility.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

namespace {

class ViewportAccessible : public QAccessibleWidget
{
public:
    explicit ViewportAccessible(QWidget* viewport) : QAccessibleWidget(viewport, QAccessible::Client) {}

    QAccessible::State state() const override
    {
        // Qt's focus proxy makes the viewport say it has the keyboard its field has.
        QAccessible::State shown = QAccessibleWidget::state();
        shown.focused = false;
        shown.focusable = false;
        return shown;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            if (QAccessibleInterface* field = parent())
                return field->text(QAccessible::Name);
        }
        return QAccessibleWidget::text(kind);
    }
};

// Qt asks factories by class name, from the object's own class up through its bases, and null lets
// it continue with its other interfaces. Only a widget that its parent scroll area names as its
// viewport is answered, so other plain widgets are unaffected.
QAccessibleInterface* ViewportFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto* field = qobject_cast<QAbstractScrollArea*>(object->parent());
    if (!field || field->viewport() != object)
        return nullptr;
    return new ViewportAccessible(static_cast<QWidget*>(object));
}

} // namespace

void ReadViewportsAsTheirFields()
{
    static const bool installed = [] {
        QAccessible::installFactory(ViewportFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// For rich text, simplified() turns line breaks into single spaces, so Save and As on two lines
// come back as "Save As".
QString AccessibleText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // A paragraph or line break becomes a line of its own; the reader reads them in turn.
    return QTextDocumentFragment::fromHtml(text).toPlainText().simplified();
}

void SetToolTipAndName(QWidget* control, const QString& toolTip)
{
    if (!control)
        return;
    // Set first, because DescribeByPlainToolTip reads the tool tip back from the control.
    control->setToolTip(toolTip);
    control->setAccessibleName(AccessibleText(toolTip));
    DescribeByPlainToolTip(control);
}

// For example, "Save && &close:" becomes "Save & close": a control character stands in for the
// shown ampersand while the shortcut marks are removed. Closing colons are cut in both the ASCII
// and the full-width form.
QString NameOfLabel(const QString& labelText)
{
    QString name = AccessibleText(labelText).trimmed();
    // "&&" is a shown "&"; a lone "&" marks the shortcut letter.
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

void NameByLabel(QWidget* control, const QString& labelText)
{
    if (control)
        control->setAccessibleName(NameOfLabel(labelText));
}

void DescribeByPlainToolTip(QWidget* control)
{
    if (!control)
        return;
    const QString tip = control->toolTip();
    // An empty description makes Qt fall back to the plain tool tip, and it clears text left by an
    // earlier rich one.
    control->setAccessibleDescription(Qt::mightBeRichText(tip) ? AccessibleText(tip) : QString());
}

namespace {

bool TakesTab(const QWidget* widget, const QWidget* within)
{
    // isVisibleTo tells whether the widget would show with its window, so this works before a
    // dialog opens yet skips hidden pages.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled()
        && widget->isVisibleTo(within->window()) && within->isAncestorOf(widget) && !widget->focusProxy();
}

bool IsField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QAbstractItemView*>(widget);
}

} // namespace

QWidget* FirstField(QWidget* within)
{
    if (!within)
        return nullptr;
    QWidget* firstControl = nullptr;
    // The window's focus chain is Tab's order from its first control round to the window.
    QWidget* top = within->window();
    // With a button before a line edit in Tab order, the line edit is returned; without the line
    // edit, the button is.
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (!TakesTab(w, within))
            continue;
        if (IsField(w))
            return w;
        if (!firstControl)
            firstControl = w;
    }
    return firstControl;
}

void FocusFirstField(QWidget* within)
{
    if (QWidget* field = FirstField(within))
        field->setFocus(Qt::TabFocusReason);
}

void CloseOnEscape(QWidget* window)
{
    if (!window)
        return;
    // Call this once per window: a second Escape shortcut makes the key ambiguous, and activated
    // is then not emitted.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}
