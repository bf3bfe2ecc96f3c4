/*
 * Shows the dialog in which the presenter picks what to share and sets the presentation options.
 * The constructor builds only the parts that apply, leaving the other widget pointers null, and
 * Reload then fills them from fresh lists and m_workingCopy. Clicks change only that copy; SlotOK
 * assigns it to the caller's configuration and saves it, while cancelling drops it with the
 * dialog. Run shows the dialog modally, and Register hands Run to CaptureBase.
 */
#include "capture/sharechooser.h"

#include "capture/applicationlist.h"
#include "capture/capturebase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ZB {

// config must not be null, since it is copied at once, and must outlive the dialog, since SlotOK
// writes to it. capture may be null: both trees and the Refresh button are then left out. The own
// application id is taken here so that FillApplicationTree can recognise this program's row.
CAppChooser::CAppChooser(QWidget *parent, CaptureConfig *config, const QString &title, ICaptureInternal *capture)
    : QDialog(parent),
      DebugObject(QStringLiteral("CAppChooser")),
      m_pCapture(capture),
      m_pConfig(config),
      m_workingCopy(*config),
      m_title(title),
      m_nOwnApplicationId(CaptureConfig::CurrentThreadId())
{
    setModal(true);
    setSizeGripEnabled(true);
    m_bAllowRecord = m_pConfig->GetAllowRecord();

    setWindowTitle(tr("%1 Presentation Settings").arg(m_title));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/scroll_add.png")));

    auto *layout = new QVBoxLayout(this);

    // The list is made here only to learn whether the section can be offered. Reload, at the end
    // of the constructor, frees it and makes a new one for the rows.
    if (m_pCapture && SUCCEEDED(m_pCapture->CreateApplications(&m_pApplications)) && m_pApplications) {
        layout->addWidget(new QLabel(tr("Select an Application to Share:"), this));
        m_pApplicationTree = new QTreeWidget(this);
        m_pApplicationTree->setColumnCount(1);
        m_pApplicationTree->setHeaderHidden(true);
        connect(m_pApplicationTree, &QTreeWidget::itemClicked, this, &CAppChooser::SlotApplicationClicked);
        layout->addWidget(m_pApplicationTree);
        layout->addWidget(new QLabel(tr("Hidden regions of Shared Applications appear solid Green to Guests"), this));
    }
    // With a single monitor there is nothing to choose, so the section appears from two upwards.
    if (m_pCapture && SUCCEEDED(m_pCapture->CreateWindows(&m_pWindows)) && m_pWindows
        && m_pWindows->GetCount() > 1) {
        layout->addWidget(new QLabel(tr("Select a Monitor to Share:"), this));
        m_pMonitorTree = new QTreeWidget(this);
        m_pMonitorTree->setColumnCount(1);
        m_pMonitorTree->setHeaderHidden(true);
        connect(m_pMonitorTree, &QTreeWidget::itemClicked, this, &CAppChooser::SlotMonitorClicked);
        layout->addWidget(m_pMonitorTree);
    }

    // Each bit of the mask allows one level. The group is left out when the mask is 0 or holds
    // just one of the four levels: 12 offers levels 8 and 4, while 4 alone offers no choice.
    const int mask = m_pConfig->GetQualityMask();
    m_bQualityGroupShown = !(mask == 0 || mask == 1 || mask == 2 || mask == 4 || mask == 8);
    if (m_bQualityGroupShown) {
        auto *group = new QGroupBox(tr("    Presentation Quality    "), this);
        auto *groupLayout = new QVBoxLayout(group);
        groupLayout->setSpacing(1);
        auto *buttons = new QButtonGroup(group);
        buttons->setExclusive(true);
        // Gives null for a level the mask does not allow, and UpdateQualityButtons skips such a
        // button.
        auto add = [&](int level, const QString &text, void (CAppChooser::*slot)()) -> QRadioButton * {
            if (!(mask & level))
                return nullptr;
            auto *button = new QRadioButton(text, group);
            buttons->addButton(button);
            groupLayout->addWidget(button);
            // clicked comes from the user's action and not from setChecked, so setting the buttons
            // from the working copy does not run the slots. The check boxes below rely on the
            // same.
            connect(button, &QRadioButton::clicked, this, slot);
            return button;
        };
        m_pHigh = add(8, tr("&Highest Quality, for high color graphics only (slower)"), &CAppChooser::SlotQualityHigh);
        m_pGood = add(4, tr("High Quality [&default]"), &CAppChooser::SlotQualityGood);
        m_pMedium = add(2, tr("&Medium Quality, limited colors (faster)"), &CAppChooser::SlotQualityMedium);
        m_pLow = add(1, tr("&Low Quality, black and white (fastest)"), &CAppChooser::SlotQualityLow);
        layout->addWidget(group);
    }

    auto *options = new QGroupBox(tr("    Presentation Options    "), this);
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->setSpacing(1);
    m_pOutline = new QCheckBox(tr("&Show Red Outline when Sharing"), options);
    m_pOutline->setTristate(false);
    connect(m_pOutline, &QCheckBox::clicked, this, &CAppChooser::SlotShowOutline);
    optionsLayout->addWidget(m_pOutline);
    // The one place the presenter turns HideMe on and off: whether viewers see the program's own
    // windows (its chat and participant list included) or solid green where they stand.
    m_pHideMe = new QCheckBox(tr("Hide this program's &windows from Guests (they see solid Green)"), options);
    m_pHideMe->setTristate(false);
    connect(m_pHideMe, &QCheckBox::clicked, this, &CAppChooser::SlotHideMe);
    optionsLayout->addWidget(m_pHideMe);
    if (m_bAllowRecord) {
        m_pRecord = new QCheckBox(tr("&Record when Sharing"), options);
        m_pRecord->setTristate(false);
        connect(m_pRecord, &QCheckBox::clicked, this, &CAppChooser::SlotAutoRecord);
        optionsLayout->addWidget(m_pRecord);
    }
    layout->addWidget(options);

    auto *row = new QHBoxLayout;
    // Refresh only rereads the lists, so it is of no use when neither tree exists.
    if (m_pApplicationTree || m_pMonitorTree) {
        m_pRefresh = new QPushButton(tr("Refresh"), this);
        connect(m_pRefresh, &QPushButton::clicked, this, &CAppChooser::SlotRefresh);
        row->addWidget(m_pRefresh);
    }
    m_pOk = new QPushButton(tr("OK"), this);
    connect(m_pOk, &QPushButton::clicked, this, &CAppChooser::SlotOK);
    row->addWidget(m_pOk);
    m_pCancel = new QPushButton(tr("Cancel"), this);
    connect(m_pCancel, &QPushButton::clicked, this, &CAppChooser::SlotCancel);
    row->addWidget(m_pCancel);
    layout->addLayout(row);

    // Has to come last, because it sets the state of widgets made above, the OK button among them.
    Reload();
}

CAppChooser::~CAppChooser() { ReleaseLists(); }

// The dialog owns both lists. The pointers are cleared so that a further call, from Reload or the
// destructor, does not delete them twice.
void CAppChooser::ReleaseLists()
{
    delete m_pApplications;
    m_pApplications = nullptr;
    delete m_pWindows;
    m_pWindows = nullptr;
}

// Brings lists and widgets in line with the running applications and the working copy. Returns
// E_FAIL only without a capture object; a list that cannot be made still gives S_OK. The quality
// buttons, check boxes and OK button are updated in either case.
HRESULT CAppChooser::Reload()
{
    ReleaseLists();
    HRESULT result = E_FAIL;
    if (m_pCapture) {
        result = S_OK;
        if (m_pApplicationTree) {
            // If no new list can be made, the tree keeps its former rows. Clicks on them still
            // work, as each row carries its own id and the list is not consulted.
            if (SUCCEEDED(m_pCapture->CreateApplications(&m_pApplications)) && m_pApplications) {
                // Forget chosen applications that are no longer running.
                CaptureConfig::IdSet ids;
                // The ids are gathered in a set of their own, so entries can be removed from the
                // working copy while the loop runs. The removals reach the saved configuration
                // only through OK.
                m_workingCopy.GetSharedApplications(&ids);
                for (zbuint32 id : ids)
                    if (FAILED(m_pApplications->FindApplication(id)))
                        m_workingCopy.RemoveSharedApplication(id);
                // Emptied so that no shared id can linger among the hidden ones.
                ids.clear();
                m_workingCopy.GetHiddenApplications(&ids);
                for (zbuint32 id : ids)
                    if (FAILED(m_pApplications->FindApplication(id)))
                        m_workingCopy.RemoveHiddenApplication(id);
                FillApplicationTree();
            }
            UpdateOkButton();
        }
        if (m_pMonitorTree) {
            if (SUCCEEDED(m_pCapture->CreateWindows(&m_pWindows)) && m_pWindows)
                FillMonitorTree();
        }
    }
    UpdateQualityButtons();
    if (m_pOutline)
        m_pOutline->setChecked(m_workingCopy.GetOutline());
    if (m_pHideMe)
        m_pHideMe->setChecked(m_workingCopy.GetHideMe());
    if (m_pClipboard)
        m_pClipboard->setChecked(m_workingCopy.GetClipboard());
    if (m_pRecord)
        m_pRecord->setChecked(m_workingCopy.GetAutoRecord());
    UpdateOkButton();
    return result;
}

// Needs m_pApplications to be set. Ticks come from the working copy, so choices not yet confirmed
// survive a refresh.
void CAppChooser::FillApplicationTree()
{
    m_pApplicationTree->clear();
    // clear() has deleted the item this pointed to. It stays null when this program is not in the
    // list, which SlotHideMe allows for.
    m_pOwnApplicationItem = nullptr;
    m_pDesktopItem = new QTreeWidgetItem(m_pApplicationTree, QStringList(tr("Desktop")));
    m_pDesktopItem->setCheckState(0, m_workingCopy.GetShareDesktop() ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < m_pApplications->GetCount(); ++i) {
        const Applications::Entry &entry = m_pApplications->GetEntry(i);
        auto *item = new QTreeWidgetItem(m_pApplicationTree, QStringList(entry.name));
        // SlotApplicationClicked reads the id back from here. The Desktop row has none and is
        // known by its pointer instead.
        item->setData(0, Qt::UserRole, entry.id);
        // Compared with S_OK itself, because SUCCEEDED would also accept S_FALSE.
        const bool shared = m_workingCopy.IsSharedApplication(entry.id) == S_OK;
        item->setCheckState(0, shared ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(0, tr("%1: '%2'\n\n%3")
                                .arg(shared ? tr("Is Shared") : tr("Is Not Shared"), entry.name, tr("Select to share")));
        if (entry.id == m_nOwnApplicationId)
            m_pOwnApplicationItem = item;
    }
}

void CAppChooser::FillMonitorTree()
{
    m_pMonitorTree->clear();
    m_pAllMonitorsItem = new QTreeWidgetItem(m_pMonitorTree, QStringList(tr("All Monitors")));
}

// Fits the chosen quality to the limits for the screen's colour depth, then shows it on the
// buttons. It may change the working copy even though the user clicked nothing.
void CAppChooser::UpdateQualityButtons()
{
    // A non-zero override takes the place of the widget's own depth. When the depth is unknown
    // (0), the quality and the buttons are left as they are.
    const int depth = m_nDepthOverride ? m_nDepthOverride : metric(QPaintDevice::PdmDepth);
    if (depth == 0)
        return;
    m_nScreenDepth = depth;
    // Set before the limits are read, so that a limit depending on the depth is current.
    m_workingCopy.SetScreenBitsPerPixel(depth);
    const int max = m_workingCopy.GetMaxQuality();
    const int min = m_workingCopy.GetMinQuality();
    const int q = m_workingCopy.GetQuality();
    // With a maximum of 4, a chosen 8 becomes 4; with a minimum of 2, a chosen 1 becomes 2. The
    // quality is read again afterwards so that the buttons show the corrected value.
    if (max < q)
        m_workingCopy.SetQuality(max);
    else if (min > q)
        m_workingCopy.SetQuality(min);
    const int quality = m_workingCopy.GetQuality();
    auto apply = [&](QRadioButton *button, int level) {
        if (!button)
            return;
        // With max 4 and min 1 the button for 8 is disabled, as neither 4 > 7 nor 1 > 8 holds, and
        // those for 4, 2 and 1 are enabled.
        button->setEnabled(max > level - 1 || min > level);
        // In an exclusive group the ticked button cannot be unticked by itself; it goes off when
        // the matching one is ticked.
        button->setChecked(quality == level);
    };
    apply(m_pHigh, 8);
    apply(m_pGood, 4);
    apply(m_pMedium, 2);
    apply(m_pLow, 1);
    UpdateOkButton();
}

// OK needs the desktop or at least one application to be shared. The monitor tree has no say in
// it.
void CAppChooser::UpdateOkButton()
{
    if (m_pOk)
        m_pOk->setEnabled(m_workingCopy.GetShareDesktop() || m_workingCopy.HasSharedApplications() == S_OK);
}

// Takes the depth anew each time the dialog is shown. The event is not consumed and still goes to
// QDialog.
bool CAppChooser::event(QEvent *e)
{
    if (e && e->type() == QEvent::Show)
        UpdateQualityButtons();
    return QDialog::event(e);
}

void CAppChooser::SlotDisplayChanged() { UpdateQualityButtons(); }

// The configuration is assigned and saved before done(), so it already holds the new choices when
// exec() returns in Run.
void CAppChooser::SlotOK()
{
    m_pConfig->Assign(m_workingCopy);
    m_pConfig->Save();
    done(QDialog::Accepted);
}

void CAppChooser::SlotCancel() { done(QDialog::Rejected); }

void CAppChooser::SlotRefresh() { Reload(); }

void CAppChooser::SlotQualityHigh() { m_workingCopy.SetQuality(8); }
void CAppChooser::SlotQualityGood() { m_workingCopy.SetQuality(4); }
void CAppChooser::SlotQualityMedium() { m_workingCopy.SetQuality(2); }
void CAppChooser::SlotQualityLow() { m_workingCopy.SetQuality(1); }

void CAppChooser::SlotShowOutline()
{
    if (m_pOutline)
        m_workingCopy.SetOutline(m_pOutline->checkState() == Qt::Checked);
}

// Turning hiding on also clears the tick on this program's own row, if it is listed. Turning it
// off does not put the tick back.
void CAppChooser::SlotHideMe()
{
    if (!m_pHideMe)
        return;
    m_workingCopy.SetHideMe(m_pHideMe->checkState() == Qt::Checked);
    if (m_pOwnApplicationItem && m_workingCopy.GetHideMe())
        m_pOwnApplicationItem->setCheckState(0, Qt::Unchecked);
}

void CAppChooser::SlotShareClipboard()
{
    if (m_pClipboard)
        m_workingCopy.SetClipboard(m_pClipboard->checkState() == Qt::Checked);
}

void CAppChooser::SlotAutoRecord()
{
    if (m_pRecord)
        m_workingCopy.SetAutoRecord(m_pRecord->checkState() == Qt::Checked);
}

// Qt has already toggled the box when itemClicked arrives, so the state read here is the new one.
// A click on the row's text leaves the tick alone, and the same state is stored again.
void CAppChooser::SlotApplicationClicked(QTreeWidgetItem *pItem, int iColumn)
{
    if (!pItem || iColumn != 0)
        return;
    const bool checked = pItem->checkState(0) == Qt::Checked;
    if (pItem == m_pDesktopItem) {
        m_workingCopy.SetShareDesktop(checked);
    } else {
        const zbuint32 id = pItem->data(0, Qt::UserRole).toUInt();
        if (checked)
            m_workingCopy.AddSharedApplication(id);
        else
            m_workingCopy.RemoveSharedApplication(id);
    }
    UpdateOkButton();
}

void CAppChooser::SlotMonitorClicked(QTreeWidgetItem *, int) {}

// Blocks in a modal event loop and returns QDialog::Accepted or QDialog::Rejected. The window
// flags are set before exec(), because changing them on a visible window hides it.
int CAppChooser::Run(CaptureConfig *config, const QString &title, ICaptureInternal *capture)
{
    CAppChooser dialog(nullptr, config, title, capture);
    dialog.setWindowFlags(Qt::WindowStaysOnTopHint);
    return dialog.exec();
}

// Only the function is handed over; no dialog exists until Run is called, and each call makes its
// own.
void CAppChooser::Register() { CaptureBase::SetShareChooserRunner(&CAppChooser::Run); }

} // namespace ZB
