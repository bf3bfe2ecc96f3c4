/*
 * Builds a dialog that searches the service's file list, shows it in a table and sends edits of
 * name and description back. A search copies the criteria into the m_last members and sends them.
 * The reply ends in ApplyFileList, which refills the table through SetArchives or, on failure,
 * returns to the m_shown criteria of the last good list. SlotSyncGuiState compares the form with
 * the m_last members and disables the results when they differ. An edited cell passes through
 * SlotItemEdited, and SlotOrvFileEditInfo restores the old texts on refusal. m_archives holds the
 * table's records and must change together with it.
 */
#include "tools/filemanager.h"

#include "api/orv.h"
#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/pref.h"
#include "foundation/settings.h"
#include "foundation/tablefill.h"
#include "foundation/zbprogressbar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLocale>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// SaveGeometryAndHide writes under this key and OpenFileManager reads it; another name would lose
// the window positions already stored.
const QString kGeometryKey = QStringLiteral("mem_geometry_file_host");

// The values are positions: ArchiveRow builds its cells and SetHeaderTexts its labels in this same
// order, so a new column needs a change in all three and in kColumns. ColId and ColHandle are
// hidden and hold the keys by which the edit slots find a record.
enum Column { ColId = 0, ColDate, ColName, ColDescription, ColUploadedBy, ColEMail, ColFileName, ColSize, ColHandle };
constexpr int kColumns = 9;

// The height resizeRowsToContents gives a row of one line of text in the table's font.
int OneLineRowHeight(const QTableView& table)
{
    // Asks the style for the size of an item that has text alone, with no icon or check box, and
    // adds one pixel where the grid is drawn: 20 from the style gives a row of 21 with the grid
    // and 20 without it.
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xg");
    option.font = table.font();
    option.fontMetrics = QFontMetrics(option.font);
    const QStyle* style = table.style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &table).height()
           + (table.showGrid() ? 1 : 0);
}

// The form's texts are translated in the form's own context; what the code sets later, in the
// dialog's (tr()).
struct DialogFilesClass
{
    // The argument is the context under which the translation files hold these texts; renaming it
    // would leave the form untranslated.
    Q_DECLARE_TR_FUNCTIONS(DialogFilesClass)
};

} // namespace

// A null orv selects the shared instance, and m_orv is still tested before use in case there is
// none. An empty function in choosers leaves the standard dialog in use. BuildForm has to come
// before the connections, which need its widgets.
DialogFiles::DialogFiles(QObject* owner, QWidget* parent, Orv* orv, Choosers choosers)
    : QDialog(parent)
    , m_orv(orv ? orv : Orv::Instance())
    , m_owner(owner)
    , m_choosers(std::move(choosers))
{
    if (m_orv)
        m_account = m_orv->GetAccount();
    m_progress = new ZbProgressBar(this);
    BuildForm();

    connect(m_btnUpload, &QPushButton::clicked, this, &DialogFiles::SlotPressedFileUpload);
    connect(m_btnDownload, &QPushButton::clicked, this, &DialogFiles::SlotPressedDownloadFile);
    connect(m_btnDelete, &QPushButton::clicked, this, &DialogFiles::SlotPressedFileDelete);
    connect(m_btnArchive, &QPushButton::clicked, this, &DialogFiles::SlotPressedFileArchive);
    connect(m_btnRefresh, &QPushButton::clicked, this, &DialogFiles::SlotPressedRefresh);
    connect(m_btnFind, &QPushButton::clicked, this, &DialogFiles::SlotLoadFiles);
    connect(m_btnClose, &QPushButton::clicked, this, &DialogFiles::SlotPressedClose);
    connect(m_progress, &ZbProgressBar::SignalFileComplete, this, &DialogFiles::SlotFileComplete);
    if (m_orv)
        connect(m_orv, &Orv::SignalOrvAccountInfo, this, &DialogFiles::SlotOrvAccountInfo, Qt::QueuedConnection);
    // setChecked() does not emit clicked, so code that ticks one of these boxes has to call
    // SlotSyncGuiState itself.
    for (QCheckBox* box : {m_chkUseDates, m_chkArchiveDownload, m_chkDisableDelete})
        connect(box, &QCheckBox::clicked, this, &DialogFiles::SlotSyncGuiState);
    connect(m_cmbShowArchived, &QComboBox::currentIndexChanged, this, &DialogFiles::SlotSyncGuiState);
    connect(m_editShowFrom, &QDateEdit::dateChanged, this, &DialogFiles::SlotSyncGuiState);
    connect(m_editShowTo, &QDateEdit::dateChanged, this, &DialogFiles::SlotSyncGuiState);

    Pref::BindWidget(m_cmbShowArchived, QStringLiteral("mem_dialogFilesShowArchived"), 0);
    Pref::BindWidget(m_editShowTo, QStringLiteral("mem_dialogFilesShowTo"), 0);
    Pref::BindWidget(m_editShowFrom, QStringLiteral("mem_dialogFilesShowFrom"), 0);

    SetupTable();
    SlotSyncGuiState();
}

DialogFiles::~DialogFiles()
{
    // Undoes the constructor's three bindings while the widgets still exist; as children of the
    // dialog they are deleted after this body, by the base class.
    Pref::UnbindWidget(m_cmbShowArchived);
    Pref::UnbindWidget(m_editShowTo);
    Pref::UnbindWidget(m_editShowFrom);
    // The progress window is a top-level window of its own, not one of our children.
    delete m_progress;
}

// Creates the widgets and layouts without any text and leaves all wording to RetranslateUi at the
// end. A text set here instead would stay in the first language when the user changes it.
void DialogFiles::BuildForm()
{
    setObjectName(QStringLiteral("DialogFilesClass"));
    resize(577, 529);
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    m_grpSearch = new QGroupBox(this);
    auto* search = new QHBoxLayout(m_grpSearch);
    m_lblShowArchived = new QLabel(m_grpSearch);
    m_cmbShowArchived = new QComboBox(m_grpSearch);
    m_cmbShowArchived->setMaximumWidth(300);
    m_lblShowArchived->setBuddy(m_cmbShowArchived);
    search->addWidget(m_lblShowArchived);
    search->addWidget(m_cmbShowArchived);
    auto* dates = new QGridLayout();
    m_lblFromDate = new QLabel(m_grpSearch);
    m_lblToDate = new QLabel(m_grpSearch);
    m_editShowFrom = new QDateEdit(m_grpSearch);
    m_editShowTo = new QDateEdit(m_grpSearch);
    for (QDateEdit* edit : {m_editShowFrom, m_editShowTo}) {
        // No upper end: files keep arriving after any year one could write here.
        edit->setMinimumDate(QDate(2007, 1, 1));
        edit->setCalendarPopup(true);
        edit->setAccelerated(true);
    }
    // Starting values only. As long as m_chkUseDates is not ticked, SetBusy passes null dates to
    // the search in place of these.
    m_editShowFrom->setDate(QDate(2007, 1, 1));
    m_editShowTo->setDate(QDate(2007, 12, 31));
    m_lblFromDate->setBuddy(m_editShowFrom);
    m_lblToDate->setBuddy(m_editShowTo);
    m_chkUseDates = new QCheckBox(m_grpSearch);
    m_btnFind = new QPushButton(m_grpSearch);
    dates->addWidget(m_lblFromDate, 0, 0);
    dates->addWidget(m_editShowFrom, 0, 1);
    dates->addWidget(m_chkUseDates, 0, 2);
    dates->addWidget(m_lblToDate, 1, 0);
    dates->addWidget(m_editShowTo, 1, 1);
    dates->addWidget(m_btnFind, 1, 2);
    search->addLayout(dates);
    layout->addWidget(m_grpSearch);

    // Two nested widgets, each with its own reason to be disabled: SlotSyncGuiState switches this
    // outer one when the criteria have changed, SetBusy the group inside it while a request runs.
    // Qt accepts input in the table only when both are enabled, so neither method has to know what
    // the other has set.
    m_grpResultList = new QWidget(this);
    auto* results = new QVBoxLayout(m_grpResultList);
    results->setContentsMargins(0, 0, 0, 0);
    m_groupHidden = new QGroupBox(m_grpResultList);
    auto* hidden = new QVBoxLayout(m_groupHidden);
    m_tableHidden = new QTableView(m_groupHidden);
    m_tableHidden->setObjectName(QStringLiteral("tableHidden"));
    // The arrow keys move through the files; Tab goes on to the next control, past the table's
    // hidden columns.
    m_tableHidden->setTabKeyNavigation(false);
    hidden->addWidget(m_tableHidden);
    results->addWidget(m_groupHidden);
    layout->addWidget(m_grpResultList, 1);

    m_chkArchiveDownload = new QCheckBox(this);
    m_chkArchiveDownload->setChecked(true);
    m_chkDisableDelete = new QCheckBox(this);
    // Ticked at the start, so m_btnDelete stays disabled until the user unticks it.
    m_chkDisableDelete->setChecked(true);
    m_lblOutOfSync = new QLabel(this);
    QPalette palette = m_lblOutOfSync->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(255, 0, 0));
    // Set for the inactive state as well, or the warning would lose its red whenever another
    // window has the focus.
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(106, 104, 100));
    m_lblOutOfSync->setPalette(palette);
    auto* options = new QHBoxLayout();
    options->addWidget(m_chkArchiveDownload);
    options->addWidget(m_chkDisableDelete);
    options->addWidget(m_lblOutOfSync, 1);
    layout->addLayout(options);

    auto* buttons = new QHBoxLayout();
    m_btnDownload = new QPushButton(this);
    m_btnArchive = new QPushButton(this);
    m_btnDelete = new QPushButton(this);
    m_btnUpload = new QPushButton(this);
    m_btnRefresh = new QPushButton(this);
    m_btnClose = new QPushButton(this);
    buttons->addWidget(m_btnDownload);
    buttons->addWidget(m_btnArchive);
    buttons->addWidget(m_btnDelete);
    buttons->addStretch();
    buttons->addWidget(m_btnUpload);
    buttons->addStretch();
    buttons->addWidget(m_btnRefresh);
    buttons->addWidget(m_btnClose);
    layout->addLayout(buttons);
    RetranslateUi();
}

void DialogFiles::RetranslateUi()
{
    setWindowTitle(DialogFilesClass::tr("File Manager"));
    m_grpSearch->setTitle(DialogFilesClass::tr("    Search Criteria    "));
    m_lblShowArchived->setText(DialogFilesClass::tr("File Location"));
    // Refilling the box moves its index to -1 and back to 0, and each step would run
    // SlotSyncGuiState on a half-filled form. The block lasts to the end of the method, where that
    // slot is called once instead.
    const QSignalBlocker block(m_cmbShowArchived);
    m_cmbShowArchived->clear();
    // The order is a contract: the index goes to ListMyFiles as the type and is tested in SetBusy,
    // with 0 for current files, 1 for all and 2 for archived ones.
    m_cmbShowArchived->addItems({DialogFilesClass::tr("Current Files"),
                                 DialogFilesClass::tr("All Files (Current and Archived Files)"),
                                 DialogFilesClass::tr("Archived Files")});
    m_cmbShowArchived->setCurrentIndex(0);
    // The dates in the chosen language's form ("1 Jan 2007" was English everywhere), the boxes as
    // wide as their longest date: "31 Dec 2007" was cut at a width of 100 pixels.
    const QLocale shown;
    // A short format may have a two-digit year, which is widened: "dd.MM.yy" becomes "dd.MM.yyyy".
    // The test for four letters comes first because the replacement would turn an existing "yyyy"
    // into eight.
    QString format = shown.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    for (QDateEdit* edit : {m_editShowFrom, m_editShowTo}) {
        edit->setLocale(shown);
        edit->setDisplayFormat(format);
        edit->setMaximumWidth(QWIDGETSIZE_MAX);
        edit->setMaximumWidth(edit->sizeHint().width());
    }
    m_lblFromDate->setText(DialogFilesClass::tr("From Date"));
    m_lblToDate->setText(DialogFilesClass::tr("To Date"));
    m_chkUseDates->setText(DialogFilesClass::tr("Use Date Range"));
    m_btnFind->setText(DialogFilesClass::tr("Search Now"));
    m_groupHidden->setTitle(DialogFilesClass::tr("File Search Results"));
    m_tableHidden->setAccessibleName(DialogFilesClass::tr("File Search Results"));
    // The column headers too: made with the table, in the language of the start.
    SetHeaderTexts();
    m_chkArchiveDownload->setText(DialogFilesClass::tr("Auto Archive on Download"));
    m_chkDisableDelete->setText(DialogFilesClass::tr("Disable Delete"));
    m_lblOutOfSync->setText(DialogFilesClass::tr("Search Criteria Changed. Click \"Search Now\""));
    m_btnDownload->setText(DialogFilesClass::tr("Download"));
    m_btnDownload->setToolTip(DialogFilesClass::tr("Download Selected Files"));
    m_btnArchive->setText(DialogFilesClass::tr("Archive"));
    m_btnArchive->setToolTip(DialogFilesClass::tr("Archive Selected Files"));
    m_btnDelete->setText(DialogFilesClass::tr("Delete"));
    m_btnDelete->setToolTip(DialogFilesClass::tr("Delete Selected Files"));
    m_btnUpload->setText(DialogFilesClass::tr("Upload..."));
    m_btnUpload->setToolTip(DialogFilesClass::tr("Select File to Upload..."));
    m_btnRefresh->setText(DialogFilesClass::tr("Refresh"));
    m_btnClose->setText(DialogFilesClass::tr("Close"));
    if (m_chkUseDates)
        SlotSyncGuiState();
}

void DialogFiles::SetHeaderTexts()
{
    // The first and last labels are not translated because SetupTable hides their columns.
    m_hiddenModel.setHorizontalHeaderLabels({QStringLiteral("id"), tr("Date"), tr("Name"), tr("Description"),
                                             tr("Uploaded By"), tr("EMail"), tr("Filename"), tr("File Size"),
                                             QStringLiteral("Handle")});
}

void DialogFiles::SetupTable()
{
    // Queued, so m_sortColumn and m_sortOrder change only when control is back in the event loop.
    // Signals raised by the sorting inside SetArchives therefore cannot alter the values it is
    // about to use.
    connect(m_tableHidden->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &DialogFiles::SlotHiddenSortIndicatorChanged, Qt::QueuedConnection);
    // Clearing the model also drops the labels RetranslateUi gave it during BuildForm, which is
    // why they are set once more below.
    m_hiddenModel.clear();
    m_hiddenModel.setColumnCount(kColumns);
    SetHeaderTexts();
    m_tableHidden->setModel(&m_hiddenModel);
    m_tableHidden->verticalHeader()->hide();
    // Hidden only until the first SetArchives, where setSortingEnabled(true) makes the header show
    // it again.
    m_tableHidden->horizontalHeader()->setSortIndicatorShown(false);
    m_tableHidden->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableHidden->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableHidden->hideColumn(ColId);
    m_tableHidden->hideColumn(ColHandle);
    m_tableHidden->setWordWrap(false);
    // Rows are one line high, given once: measuring every row of a long list to size it took
    // longer than filling it. A cut text is shown whole in its tool tip.
    m_tableHidden->verticalHeader()->setMinimumSectionSize(1);
    m_tableHidden->verticalHeader()->setDefaultSectionSize(OneLineRowHeight(*m_tableHidden));
    m_tableHidden->setItemDelegate(new tablefill::ElidedTextTips(m_tableHidden));
}

// Brings the controls in line with the form and checks whether the table still answers to the
// criteria shown. It has no side effects beyond that, so it can be called after any change.
void DialogFiles::SlotSyncGuiState()
{
    m_useDates = m_chkUseDates->isChecked();
    m_autoArchive = m_chkArchiveDownload->isChecked();
    m_disableDelete = m_chkDisableDelete->isChecked();
    m_editShowFrom->setEnabled(m_useDates);
    m_editShowTo->setEnabled(m_useDates);
    m_btnDelete->setEnabled(!m_disableDelete);
    m_chkDisableDelete->setEnabled(true);
    // Without a date range the last search must have had none either, which SetBusy records as two
    // null dates. After a search from 1 May to 5 May, unticking the range gives false here, and so
    // does moving either date while it is ticked.
    const bool datesSame = m_useDates ? (m_editShowFrom->date() == m_lastFrom && m_editShowTo->date() == m_lastTo)
                                      : (m_lastFrom.isNull() && m_lastTo.isNull());
    const bool unchanged = m_cmbShowArchived->currentIndex() == m_lastType && datesSame && m_useDates == m_lastUseDates;
    m_grpResultList->setEnabled(unchanged);
    m_btnRefresh->setEnabled(unchanged);
    // Before the first search there is nothing to be out of step with, so the warning stays hidden
    // until SetBusy has set m_searched.
    m_lblOutOfSync->setVisible(!unchanged && m_searched);
}

// Called with true just before a request and with false when its reply is in. The true call also
// takes the snapshot of the criteria that the request sends and SlotSyncGuiState later compares
// with.
void DialogFiles::SetBusy(bool busy)
{
    m_busy = busy;
    m_groupHidden->setEnabled(!busy);
    if (busy) {
        m_lastUseDates = m_chkUseDates->isChecked();
        m_useDates = m_lastUseDates;
        m_lastType = m_cmbShowArchived->currentIndex();
        m_lastFrom = m_lastUseDates ? m_editShowFrom->date() : QDate();
        m_lastTo = m_lastUseDates ? m_editShowTo->date() : QDate();
        m_searched = true;
        SlotSyncGuiState();
        return;
    }
    // A list of all files mixes current and archived ones, so one button cannot serve both and is
    // disabled. For type 2 the same button restores files.
    m_btnArchive->setEnabled(m_lastType != 1);
    if (m_lastType == 2) {
        m_btnArchive->setText(tr("Restore"));
        m_btnArchive->setToolTip(tr("Restore Selected Files from Archive"));
    } else {
        m_btnArchive->setText(tr("Archive"));
        m_btnArchive->setToolTip(tr("Archive Selected Files"));
    }
}

void DialogFiles::SlotLoadFiles()
{
    // Equal dates pass and search a single day; From 2 May with To 1 May is turned down. This
    // happens before SetBusy, so the criteria of the last search stay as they are.
    if (m_chkUseDates->isChecked() && m_editShowTo->date() < m_editShowFrom->date()) {
        ShowErrorDialog(tr("'From Date' must be before or same as 'To Date'"), this, true);
        return;
    }
    // Has to precede the request, whose arguments are the m_last values it has just copied from
    // the form.
    SetBusy(true);
    if (m_orv)
        m_orv->ListMyFiles(0, m_lastType, m_lastFrom, m_lastTo, this);
}

void DialogFiles::SlotPressedRefresh()
{
    // The button is enabled only while the form matches the last search, so this repeats that same
    // search.
    SlotLoadFiles();
}

void DialogFiles::ApplyFileList(bool ok, const CArchiveList& list, const QString& failure)
{
    if (ok) {
        SetBusy(false);
        // From here on the table shows this list, so its criteria become the ones a later failure
        // falls back to.
        m_shownType = m_lastType;
        m_shownFrom = m_lastFrom;
        m_shownTo = m_lastTo;
        m_shownUseDates = m_lastUseDates;
        SetArchives(list);
        m_btnDownload->setEnabled(!list.isEmpty());
        // The count alone: a list may hold thousands of names.
        LogMessage(QStringLiteral("Gui: File Manager: %1 listed").arg(m_hiddenModel.rowCount()), LogMinimum);
        return;
    }
    // A failed reply carries no list: the files the table shows are still those the service
    // held at the last list, and emptying it would tell the user they are gone.
    const QString reason = m_orv ? m_orv->ReplyErrorText() : QString();
    // The table still shows the previous list, so its criteria become the last ones again. If
    // current files (0) are listed and a search for archived ones (2) fails, m_lastType returns to
    // 0 while the box stays at 2, and SlotSyncGuiState disables the results and shows the warning.
    // SetBusy follows the assignment so that the Archive button takes its wording from the
    // restored type.
    m_lastType = m_shownType;
    m_lastFrom = m_shownFrom;
    m_lastTo = m_shownTo;
    m_lastUseDates = m_shownUseDates;
    SetBusy(false);
    SlotSyncGuiState();
    ShowFailure(failure.arg(reason.isEmpty() ? tr("it did not answer") : reason));
}

void DialogFiles::SlotOrvListMyFiles(bool bSuccess, const CArchiveList& rArchives)
{
    // The text keeps its %1 for ApplyFileList, which puts the reason there; the delete and archive
    // replies below work the same way.
    ApplyFileList(bSuccess, rArchives, tr("The list of files could not be read from the service: %1"));
}

void DialogFiles::SlotOrvFileDelete(bool bSuccess, const CArchiveList& rArchives)
{
    // The reply to a delete brings a list of its own, which replaces the table's content just as a
    // search result does.
    ApplyFileList(bSuccess, rArchives, tr("The service did not delete the selected files: %1"));
}

void DialogFiles::SlotOrvFileArchive(bool bSuccess, const CArchiveList& rArchives)
{
    ApplyFileList(bSuccess, rArchives,
                  m_restoring ? tr("The service did not restore the selected files: %1")
                              : tr("The service did not archive the selected files: %1"));
}

void DialogFiles::SetArchives(const CArchiveList& list)
{
    m_archives = list;
    // The connection is queued, so changes made while filling would arrive after m_filling is
    // false again and the flag alone could not stop them. The slot is therefore disconnected until
    // the rows are in.
    disconnect(&m_hiddenModel, &QStandardItemModel::itemChanged, this, &DialogFiles::SlotItemEdited);
    m_filling = true;
    m_tableHidden->setUpdatesEnabled(false);
    m_tableHidden->setSortingEnabled(false);
    tablefill::ClearRows(m_hiddenModel);
    int selectRow = -1;
    // One block of rows (see tablefill::AppendRows): the list may hold thousands of files.
    QList<QList<QStandardItem*>> rows;
    rows.reserve(list.size());
    for (const CArchive& record : list) {
        // The remembered name is compared with the record's handle, ignoring case. When several
        // records match, the last one counts; an empty name matches none.
        if (!m_lastUploadedName.isEmpty() && record.handle.compare(m_lastUploadedName, Qt::CaseInsensitive) == 0)
            selectRow = int(rows.size());
        rows.append(ArchiveRow(record));
    }
    tablefill::AppendRows(m_hiddenModel, rows);
    m_filling = false;
    connect(&m_hiddenModel, &QStandardItemModel::itemChanged, this, &DialogFiles::SlotItemEdited,
            Qt::QueuedConnection);
    m_tableHidden->setUpdatesEnabled(true);
    m_tableHidden->setSortingEnabled(true);
    // The remembered row, found again after sorting by its handle.
    QString selectHandle = selectRow >= 0 ? m_hiddenModel.item(selectRow, ColHandle)->text() : QString();
    m_tableHidden->sortByColumn(m_sortColumn, m_sortOrder);
    // An empty list leaves before the first-fill step, so the one OpenFileManager sets does not
    // use it up. Painting and sorting have to be switched on again above this return.
    if (list.isEmpty())
        return;
    // Columns are fitted once, to the first list that has rows; later lists keep the widths the
    // user may have set since.
    if (m_firstFill) {
        m_firstFill = false;
        tablefill::FitColumns(*m_tableHidden, {ColName, ColUploadedBy, ColEMail, ColDate, ColSize});
    }
    if (!selectHandle.isEmpty()) {
        for (int r = 0; r < m_hiddenModel.rowCount(); ++r) {
            if (m_hiddenModel.item(r, ColHandle)->text() == selectHandle) {
                m_tableHidden->selectRow(r);
                break;
            }
        }
    }
}

QList<QStandardItem*> DialogFiles::ArchiveRow(const CArchive& record) const
{
    // Only records with a guestId of 0 can have their name and description edited; the other cells
    // are read-only in every row.
    const bool editable = record.guestId == 0;
    auto cell = [](const QString& text, bool canEdit) {
        auto* item = new QStandardItem(text);
        if (!canEdit)
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        return item;
    };
    // Takes the first of full name and name that is not empty, and otherwise the number: an
    // ownerId of 42 with neither gives "ID:42".
    const QString uploadedBy = !record.ownerFullName.isEmpty() ? record.ownerFullName
        : !record.ownerName.isEmpty()                          ? record.ownerName
                                                               : QStringLiteral("ID:") + QString::number(record.ownerId);
    QList<QStandardItem*> cells{cell(QString::number(record.id), false),
                                cell(record.date, false),
                                cell(record.name, editable),
                                cell(record.description, editable),
                                cell(uploadedBy, false),
                                cell(record.ownerUserName, false),
                                cell(record.fileName, false),
                                cell(QString::number(record.size), false),
                                cell(record.handle, false)};
    // Decided when the row is built, so a later change of the account shows only after the next
    // list.
    if (m_account.ge)
        cells[ColName]->setToolTip(tablefill::PlainToolTip(record.ToString()));
    return cells;
}

// Runs for a changed cell of the table, takes the texts of its whole row and looks up the record
// by handle. A request goes out only if name or description differs from that record, with outer
// blanks removed first: typing a space after "report" sends nothing.
void DialogFiles::SlotItemEdited(QStandardItem* item)
{
    if (m_filling || !item || item->model() != &m_hiddenModel || item->row() < 0)
        return;
    const int row = item->row();
    const quint64 id = m_hiddenModel.item(row, ColId)->text().toULongLong();
    const QString handle = m_hiddenModel.item(row, ColHandle)->text().trimmed();
    const QString name = m_hiddenModel.item(row, ColName)->text().trimmed();
    const QString description = m_hiddenModel.item(row, ColDescription)->text().trimmed();
    for (CArchive& record : m_archives) {
        if (record.handle != handle)
            continue;
        if (record.name == name && record.description == description)
            return;
        // Keeps the texts from before the edit for a refusal. An entry already there is left
        // alone, because the record has by then been overwritten with the newer texts.
        if (!m_editsInFlight.contains(id))
            m_editsInFlight.insert(id, {record.name, record.description});
        // The record takes the new texts before the service has agreed, so an accepted edit needs
        // no further work in SlotOrvFileEditInfo.
        record.name = name;
        record.description = description;
        SetBusy(true);
        if (m_orv)
            m_orv->FileEditInfo(id, handle, name, description, this);
        return;
    }
}

void DialogFiles::SlotOrvFileEditInfo(bool bSuccess, const CArchive& rArchive)
{
    SetBusy(false);
    // Taken out whether the edit succeeded or not, so that the next edit of this file stores its
    // own old texts.
    const auto old = m_editsInFlight.take(rArchive.id);
    if (bSuccess)
        return;
    // Refused: the table must not keep showing what the service did not take.
    for (CArchive& record : m_archives) {
        if (record.id != rArchive.id)
            continue;
        // Records are restored before cells. setText() below queues itemChanged for
        // SlotItemEdited, which runs when m_filling is already false; finding cell and record
        // alike, it returns without sending the old texts as a new edit.
        record.name = old.first;
        record.description = old.second;
    }
    m_filling = true;
    // The row is searched by id, since sorting may have moved it after the edit was made.
    for (int r = 0; r < m_hiddenModel.rowCount(); ++r) {
        if (m_hiddenModel.item(r, ColId)->text().toULongLong() == rArchive.id) {
            m_hiddenModel.item(r, ColName)->setText(old.first);
            m_hiddenModel.item(r, ColDescription)->setText(old.second);
        }
    }
    m_filling = false;
    const QString reason = m_orv ? m_orv->ReplyErrorText() : QString();
    // Both values go into a single arg() call, which replaces the markers in one pass, so a file
    // name that contains "%2" is shown as it is.
    ShowFailure(tr("The service did not accept the changes to '%1' (%2); the previous name and description are "
                   "shown again.")
                    .arg(rArchive.name, reason.isEmpty() ? tr("it did not answer") : reason));
}

void DialogFiles::ShowFailure(const QString& text)
{
    // The service's refusals: one box at a time, however many replies bring one.
    OpenNetworkBox(QStringLiteral("file-service"), QMessageBox::Critical, text, this);
    // Carries the same text as the box, so that a listener learns of the failure as well.
    Q_EMIT SignalFailure(text);
}

void DialogFiles::SlotOrvAccountInfo(const CAccountInfo& rAccountInfo)
{
    // Stored for ArchiveRow; rows already in the table are not rebuilt.
    m_account = rAccountInfo;
}

void DialogFiles::SlotHiddenSortIndicatorChanged(int iColumn, Qt::SortOrder eSortOrder)
{
    // Remembered so that SetArchives can sort the next list the way the user left this one.
    m_sortColumn = iColumn;
    m_sortOrder = eSortOrder;
}

void DialogFiles::OpenFileManager()
{
    // Opens with an empty table and starts no search; the user does that with the button. The
    // empty list also removes the rows of an earlier opening.
    SetArchives(CArchiveList());
    if (QSettings* settings = SettingsObject()) {
        // Nothing is stored before the first use, and the window then keeps the size from
        // BuildForm. The geometry is applied before show() so that the window does not jump.
        const QByteArray geometry = settings->value(kGeometryKey).toByteArray();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    show();
    activateWindow();
    FocusFirstField(this);
}

void DialogFiles::SaveGeometryAndHide()
{
    // Once the window is hidden a further call stores nothing, so the Close button and closeEvent
    // can both pass through here.
    if (isVisible()) {
        if (QSettings* settings = SettingsObject())
            settings->setValue(kGeometryKey, saveGeometry());
    }
    hide();
}

void DialogFiles::SlotPressedClose()
{
    SaveGeometryAndHide();
    accept();
}

void DialogFiles::closeEvent(QCloseEvent* event)
{
    // Done before the base class handles the event, while the window is still visible and its
    // geometry can be stored.
    SaveGeometryAndHide();
    QDialog::closeEvent(event);
}

QString DialogFiles::ChooseOpen(const QString& caption, const QString& folder)
{
    // The standard dialog returns an empty string when the user cancels, and a replacement
    // function should be treated the same way by callers.
    return m_choosers.openFile ? m_choosers.openFile(this, caption, folder)
                               : QFileDialog::getOpenFileName(this, caption, folder);
}

QString DialogFiles::ChooseSave(const QString& caption, const QString& proposed, const QString& filter)
{
    return m_choosers.saveFile ? m_choosers.saveFile(this, caption, proposed, filter)
                               : QFileDialog::getSaveFileName(this, caption, proposed, filter);
}

bool DialogFiles::Ask(const QString& question, EnterAnswers enter)
{
    // A replacement function gets the question alone; enter matters only to the standard box.
    return m_choosers.ask ? m_choosers.ask(this, question) : AskYesNo(question, enter, this, true);
}
