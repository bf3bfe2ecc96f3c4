/*
 * Builds a small modal-capable form in code, without a .ui file, and turns the typed name into a
 * letters-and-digits string. Edits switch the create button on or off, and pressing it stores the
 * filtered name before accepting the dialog. The caller reads that stored name afterwards, since
 * closing the dialog leaves it unchanged.
 */
#include "foundation/dialogshortcut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

DialogShortcut::DialogShortcut(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogShortcutClass"));
    resize(337, 83);
    setWindowTitle(QCoreApplication::translate("DialogShortcutClass", "Create User Shortcut"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));

    auto *vboxLayout = new QVBoxLayout(this);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(11, 11, 11, 11);

    auto *hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(6);
    m_label = new QLabel(QCoreApplication::translate("DialogShortcutClass", "Shortcut Name"), this);
    m_label->setObjectName(QStringLiteral("lbl"));
    editName = new QLineEdit(this);
    editName->setObjectName(QStringLiteral("editName"));
    hboxLayout->addWidget(m_label);
    hboxLayout->addWidget(editName);

    auto *hboxLayout1 = new QHBoxLayout();
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    hboxLayout1->setSpacing(6);
    // The expanding spacer takes the spare width, which keeps both buttons at the right edge; the
    // layout owns it.
    hboxLayout1->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCancel = new QPushButton(QCoreApplication::translate("DialogShortcutClass", "Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCreate = new QPushButton(QCoreApplication::translate("DialogShortcutClass", "Create Shortcut"), this);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    hboxLayout1->addWidget(btnCancel);
    hboxLayout1->addWidget(btnCreate);

    vboxLayout->addLayout(hboxLayout);
    vboxLayout->addLayout(hboxLayout1);

    // Connects the on_<objectName>_clicked slots by name, so both buttons must already exist as
    // children with their object names set; renaming either side breaks the link.
    QMetaObject::connectSlotsByName(this);
    // textEdited fires for typing but not for setText, so code that fills editName itself does not
    // update the button.
    connect(editName, &QLineEdit::textEdited, this, &DialogShortcut::SlotTextEdited);
}

QString DialogShortcut::ShortcutName() const
{
    return editName->text().trimmed();
}

QString DialogShortcut::LettersAndDigits(const QString &name)
{
    // "My PC-2" gives "MyPC2". The test runs per UTF-16 unit, so characters stored as surrogate
    // pairs are dropped.
    QString kept;
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            kept.append(c);
    }
    return kept;
}

void DialogShortcut::SlotTextEdited()
{
    btnCreate->setEnabled(!ShortcutName().isEmpty());
}

void DialogShortcut::on_btnCreate_clicked()
{
    // Stored before accept(), so handlers of the accepted signal already see the new name.
    m_created = LettersAndDigits(ShortcutName());
    accept();
}

void DialogShortcut::on_btnCancel_clicked()
{
    close();
}
