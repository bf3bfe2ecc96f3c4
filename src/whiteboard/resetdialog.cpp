/*
 * Offers toolbar resets as check boxes in a modal dialog and, on OK, carries out the ticked ones
 * through IToolbarReset. The constructor builds the boxes and connects the buttons; accept reads
 * the boxes, calls the interface at once and then closes. With a null interface pointer, OK does
 * nothing but close.
 */
#include "whiteboard/resetdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QVBoxLayout>

namespace ZB {

ResetDialog::ResetDialog(QWidget *parent, IToolbarReset *whiteBoard)
    : QDialog(parent), m_whiteBoard(whiteBoard)
{
    setObjectName(QStringLiteral("ResetDialog"));
    setWindowTitle(tr("Reset"));
    setWindowIcon(QIcon(QStringLiteral(":/wb/Resources/zorbeth-new-logo.png")));
    resize(348, 202);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *outer = new QGroupBox(this);
    layout->addWidget(outer);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(buttons);

    // Places a box by hand inside its parent; no layout manages these boxes, so a longer text
    // needs a wider rectangle.
    auto check = [](QWidget *parent, const QString &name, const QString &text, const QRect &at, bool enabled) {
        auto *box = new QCheckBox(text, parent);
        box->setObjectName(name);
        QFont font = box->font();
        font.setPointSize(12);
        box->setFont(font);
        box->setGeometry(at);
        box->setEnabled(enabled);
        return box;
    };
    auto *settings = new QGroupBox(tr("Toolbar Settings"), outer);
    // The groups are stacked by fixed numbers: this one covers y 3 to 83, the next starts at 83
    // and ends at 128, and the frame starts at 130. A new row here means moving everything below
    // it.
    settings->setGeometry(6, 3, 324, 80);
    settings->setFixedHeight(80);
    // The three boxes of this group are created disabled, so a user cannot tick them in that
    // state; accept reads them all the same.
    m_resetColor = check(settings, QStringLiteral("checkBoxResetColor"), tr("Reset Color Toolbar to Default Colors"),
                         QRect(10, 20, 241, 17), false);
    m_resetHighlighter = check(settings, QStringLiteral("checkBoxResetHighlighter"),
                               tr("Reset Highlighter Toolbar to Default Colors"), QRect(10, 40, 271, 17), false);
    m_resetTools = check(settings, QStringLiteral("checkBoxResetTools"),
                         tr("Reset Tools Toolbar to Default Tools Settings"), QRect(10, 60, 231, 17), false);
    auto *locations = new QGroupBox(tr("Toolbar Locations"), outer);
    locations->setGeometry(6, 83, 324, 45);
    locations->setFixedHeight(45);
    m_resetAllLocations = check(locations, QStringLiteral("checkBoxResetAllLocations"),
                                tr("Reset All to Default Locations"), QRect(10, 20, 211, 17), true);
    auto *frame = new QFrame(outer);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setGeometry(6, 130, 324, 32);
    m_resetAll = check(frame, QStringLiteral("checkBoxResetAll"),
                       tr("Reset All to Default Colors, Settings and Locations"), QRect(10, 10, 311, 16), true);

    connect(buttons, &QDialogButtonBox::accepted, this, &ResetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ResetDialog::reject);
}

ResetDialog::~ResetDialog() = default;

void ResetDialog::accept()
{
    if (m_whiteBoard) {
        // This box does not exclude the others. With it and the locations box both ticked,
        // resetToolbarLocations runs twice, so the operations must bear being repeated.
        if (m_resetAll->isChecked()) {
            m_whiteBoard->resetColorToolBar();
            m_whiteBoard->resetToolbarLocations();
            m_whiteBoard->resetToolbars();
        }
        if (m_resetColor->isChecked())
            m_whiteBoard->resetColorToolBar();
        // The highlighter option has no operation of its own.
        if (m_resetTools->isChecked())
            m_whiteBoard->resetToolbars();
        if (m_resetAllLocations->isChecked())
            m_whiteBoard->resetToolbarLocations();
    }
    // Closes the dialog with the accepted result, after the resets have been made.
    QDialog::accept();
}

void ResetDialog::reject()
{
    QDialog::reject();
}

} // namespace ZB
