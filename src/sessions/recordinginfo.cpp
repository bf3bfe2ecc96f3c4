// The recording info dialog.

#include "sessions/recordinginfo.h"

#include "foundation/settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Read once in the constructor and written by SlotBtnSave when the choice changes.
const QString kHideKey = QStringLiteral("pref_hide_start_record");

// The dialog's texts are translated in the context of its form.
struct DialogRecordInfoClass
{
    Q_DECLARE_TR_FUNCTIONS(DialogRecordInfoClass)
};

} // namespace

DialogRecordInfo::DialogRecordInfo(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogRecordInfoClass"));
    setModal(true);
    resize(458, 110);
    // Equal minimum and maximum heights fix the height at 110; only the width can grow, from 450
    // up.
    setMinimumSize(450, 110);
    setMaximumSize(16777215, 110);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);
    auto* grid = new QGridLayout;
    m_lblName = new QLabel(this);
    m_editName = new QLineEdit(this);
    m_editName->setObjectName(QStringLiteral("editName"));
    m_lblDescription = new QLabel(this);
    m_editDescription = new QLineEdit(this);
    m_editDescription->setObjectName(QStringLiteral("editDescription"));
    m_editDescription->setEchoMode(QLineEdit::Normal);
    // The buddies make the "&" letters in the label texts work: the shortcut of a label moves the
    // focus to its field.
    m_lblName->setBuddy(m_editName);
    m_lblDescription->setBuddy(m_editDescription);
    grid->addWidget(m_lblName, 0, 0);
    grid->addWidget(m_editName, 0, 1);
    grid->addWidget(m_lblDescription, 1, 0);
    grid->addWidget(m_editDescription, 1, 1);
    outer->addLayout(grid);
    auto* row = new QHBoxLayout;
    m_chkHide = new QCheckBox(this);
    m_chkHide->setObjectName(QStringLiteral("chkHide"));
    m_btnSave = new QPushButton(this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter in either field saves.
    m_btnSave->setDefault(true);
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(m_chkHide);
    row->addStretch();
    row->addWidget(m_btnSave);
    row->addWidget(m_btnCancel);
    outer->addLayout(row);
    setTabOrder(m_editName, m_editDescription);
    setTabOrder(m_editDescription, m_chkHide);
    setTabOrder(m_chkHide, m_btnSave);
    setTabOrder(m_btnSave, m_btnCancel);
    // Needs all labels, buttons and the box to exist, since it uses them without a null test.
    RetranslateUi();

    // Without a settings store, or without a stored value, the choice stays true.
    if (QSettings* store = SettingsObject())
        m_hide = store->value(kHideKey, true).toBool();

    connect(m_btnSave, &QPushButton::clicked, this, &DialogRecordInfo::SlotBtnSave, Qt::QueuedConnection);
    connect(m_btnCancel, &QPushButton::clicked, this, &DialogRecordInfo::SlotBtnCancel, Qt::QueuedConnection);
}

DialogRecordInfo::~DialogRecordInfo() = default;

// Sets only fixed texts, so it can run again after a language change without losing what the user
// typed.
void DialogRecordInfo::RetranslateUi()
{
    setWindowTitle(DialogRecordInfoClass::tr("Recording Info"));
    m_lblName->setText(DialogRecordInfoClass::tr("&Name"));
    m_lblDescription->setText(DialogRecordInfoClass::tr("&Description"));
    m_chkHide->setText(DialogRecordInfoClass::tr("Hide Dialog while Recording"));
    m_btnSave->setText(DialogRecordInfoClass::tr("Save"));
    m_btnCancel->setText(DialogRecordInfoClass::tr("Cancel"));
}

// Keeps the whole record, so the fields not shown here come back unchanged from GetInfo. Call it
// before each run: it also replaces what was left in the fields by a cancelled one.
int DialogRecordInfo::SetInfo(bool showHideOption, const CRecordedSession& record)
{
    m_showHideOption = showHideOption;
    m_record = record;
    m_editName->setText(record.name);
    m_editDescription->setText(record.description);
    m_chkHide->setVisible(showHideOption);
    // Set even when the box is hidden: SlotBtnSave reads the box in either case, and a stale state
    // would change the setting unseen.
    m_chkHide->setChecked(m_hide);
    return 0;
}

// A null hide skips the choice. After a cancel the record is still the one given to SetInfo.
int DialogRecordInfo::GetInfo(bool* hide, CRecordedSession& record) const
{
    if (hide)
        *hide = m_hide;
    record = m_record;
    return 0;
}

// The record is updated before accept(), so the caller finds it ready when the dialog ends. Outer
// spaces are dropped: " Demo " is saved as "Demo", and a name of spaces alone becomes empty.
void DialogRecordInfo::SlotBtnSave()
{
    m_record.name = m_editName->text().trimmed();
    m_record.description = m_editDescription->text().trimmed();
    const bool hide = m_chkHide->checkState() == Qt::Checked;
    // The setting is written only when the choice differs from the one in use.
    if (hide != m_hide) {
        m_hide = hide;
        if (QSettings* store = SettingsObject())
            store->setValue(kHideKey, hide);
    }
    accept();
}

// The typed text is dropped simply by not copying it into m_record.
void DialogRecordInfo::SlotBtnCancel()
{
    reject();
    hide();
}
