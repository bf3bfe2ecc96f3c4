/*
 * Builds a modal form of check boxes and, at OK, turns the ticked ones into calls on the
 * IToolbarReset it was given. Nothing is applied while boxes are being ticked: accept() reads
 * their state once, makes the calls and then closes, whereas reject() closes without calling
 * anything. The window pointer is only borrowed, and without one both ways out just close the
 * dialog.
 */
#include "whiteboard/tools/resetdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace ZB {

ResetDialog::ResetDialog(QWidget *parent, IToolbarReset *whiteBoard)
    : QDialog(parent), m_whiteBoard(whiteBoard)
{
    setObjectName(QStringLiteral("ResetDialog"));
    setWindowTitle(tr("Reset"));
    setWindowIcon(QIcon(QStringLiteral(":/wb/Resources/zorbeth-new-logo.png")));
    setModal(true);
    // Laid out rather than placed: the texts in a 12-point font are wider than fixed places
    // made for another font, and a translation may be longer still.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // Makes one option, adds it to the given layout and returns it for a member to keep; the
    // parent widget owns it. With enabled false the box is visible but cannot be clicked, so it
    // stays unticked unless code ticks it.
    auto check = [](QWidget *parent, QLayout *into, const QString &name, const QString &text, bool enabled) {
        auto *box = new QCheckBox(text, parent);
        box->setObjectName(name);
        QFont font = box->font();
        font.setPointSize(12);
        box->setFont(font);
        box->setEnabled(enabled);
        into->addWidget(box);
        return box;
    };
    auto *settings = new QGroupBox(tr("Toolbar Settings"), this);
    auto *settingsLayout = new QVBoxLayout(settings);
    m_resetColor = check(settings, settingsLayout, QStringLiteral("checkBoxResetColor"),
                         tr("Reset Color Toolbar to Default Colors"), false);
    m_resetHighlighter = check(settings, settingsLayout, QStringLiteral("checkBoxResetHighlighter"),
                               tr("Reset Highlighter Toolbar to Default Colors"), false);
    m_resetTools = check(settings, settingsLayout, QStringLiteral("checkBoxResetTools"),
                         tr("Reset Tools Toolbar to Default Tools Settings"), false);
    layout->addWidget(settings);
    auto *locations = new QGroupBox(tr("Toolbar Locations"), this);
    auto *locationsLayout = new QVBoxLayout(locations);
    m_resetAllLocations = check(locations, locationsLayout, QStringLiteral("checkBoxResetAllLocations"),
                                tr("Reset All to Default Locations"), true);
    layout->addWidget(locations);
    m_resetAll = check(this, layout, QStringLiteral("checkBoxResetAll"),
                       tr("Reset All to Default Colors, Settings and Locations"), true);
    layout->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(buttons);
    // Keeps the dialog from being made smaller than its layout needs, so a long translated text is
    // not cut off.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &ResetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ResetDialog::reject);
}

ResetDialog::~ResetDialog() = default;

void ResetDialog::accept()
{
    if (m_whiteBoard) {
        if (m_resetAll->isChecked()) {
            m_whiteBoard->resetColorToolBar();
            m_whiteBoard->resetToolbarLocations();
            m_whiteBoard->resetToolbars();
        }
        // These tests do not depend on the one above: with both enabled boxes ticked,
        // resetToolbarLocations() is called twice.
        if (m_resetColor->isChecked())
            m_whiteBoard->resetColorToolBar();
        // The highlighter option has no operation of its own.
        if (m_resetTools->isChecked())
            m_whiteBoard->resetToolbars();
        if (m_resetAllLocations->isChecked())
            m_whiteBoard->resetToolbarLocations();
    }
    // Closing comes last, so a caller waiting in exec() continues only after the resets have been
    // called.
    QDialog::accept();
}

void ResetDialog::reject()
{
    QDialog::reject();
}

} // namespace ZB
