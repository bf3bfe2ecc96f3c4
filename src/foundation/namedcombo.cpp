/*
 * Gives registered combo box classes their own accessibility object, so that assistive tools get
 * its name, value and description instead of Qt's. ReadComboBoxByName, called from a box's
 * constructor, adds the class name to a shared set and installs one factory. When Qt later asks
 * for an interface, the factory looks the class name up in that set and wraps the box. The wrapper
 * keeps no copy of the box's state: it reads the live box for its answers.
 */
#include "foundation/namedcombo.h"

#include "foundation/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStringList>

namespace {

// The class names ReadComboBoxByName registered; read and written on the GUI thread only.
QSet<QByteArray>& NamedClasses()
{
    static QSet<QByteArray> classes;
    return classes;
}

class NamedComboAccessible : public QAccessibleWidget
{
public:
    explicit NamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text which) const override
    {
        switch (which) {
        case QAccessible::Name:
            return Name();
        case QAccessible::Value:
            return Shown();
        case QAccessible::Description: {
            const QString own = Box()->accessibleDescription();
            return own.isEmpty() ? Shown() : Shown() + QLatin1Char('\n') + own;
        }
        default:
            return QAccessibleWidget::text(which);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = ListShown();
        state.editable = Box()->isEditable();
        return state;
    }

    // The list that opens lives in a window of its own: it is the box's child only here.
    int childCount() const override { return Box()->isEditable() && Box()->lineEdit() ? 2 : 1; }

    // child, childCount and indexOfChild must agree on the numbering: the list is 0, and the line
    // edit is 1 only while the box is editable.
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Box()->view());
        if (index == 1 && Box()->isEditable())
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == Box()->view())
            return 0;
        if (Box()->isEditable() && child->object() == Box()->lineEdit())
            return 1;
        return -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& action) override
    {
        // Both actions toggle the list, so either one closes a list that is open; an unknown
        // action name does nothing.
        if (action != showMenuAction() && action != pressAction())
            return;
        if (ListShown())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }

    bool ListShown() const { return Box()->view() && Box()->view()->isVisible(); }

    QString Shown() const
    {
        const QString current = Box()->currentText();
        // The placeholder stands in only when no item is chosen (index -1); a chosen item with an
        // empty text stays empty.
        return current.isEmpty() && Box()->currentIndex() < 0 ? Box()->placeholderText() : current;
    }

    QString Name() const
    {
        if (const QString own = Box()->accessibleName(); !own.isEmpty())
            return own;
        // The first label that NameOfLabel gives a name for wins; a label without one is passed
        // over.
        for (const auto& [other, relation] : QAccessibleWidget::relations(QAccessible::Label)) {
            Q_UNUSED(relation);
            // Qt also relates the title of a group box around the box, which names every field in it.
            if (const auto* label = qobject_cast<const QLabel*>(other->object())) {
                if (const QString name = NameOfLabel(label->text()); !name.isEmpty())
                    return name;
            }
        }
        return Shown();
    }
};

QAccessibleInterface* NamedComboFactory(const QString& className, QObject* object)
{
    auto* box = qobject_cast<QComboBox*>(object);
    // Qt asks with the object's own class name first and then with those of its base classes,
    // which is how a subclass of a registered class gets here. Null lets Qt go on to its other
    // factories.
    if (!box || !NamedClasses().contains(className.toLatin1()))
        return nullptr;
    return new NamedComboAccessible(box);
}

} // namespace

void ReadComboBoxByName(QComboBox* box)
{
    if (!box)
        return;
    // A function-local static runs its initialiser once, however many boxes are made, so the
    // factory is not installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(NamedComboFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Called from the constructor: the meta object is that of the class being made.
    NamedClasses().insert(QByteArray(box->metaObject()->className()));
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box] {
        if (!QAccessible::isActive())
            return;
        QAccessibleEvent event(box, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    });
}
