// The recordings table: rows, lookups, sorting, gestures and the context menu.

#include "sessions/recordedtableview.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/tablefill.h"
#include "foundation/utils.h"
#include "foundation/themeicons.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolTip>

namespace {

// Fills the recordings table and turns gestures on it into signals for the owner. A record becomes
// a row of cells, each with its shown text and a sort value under kSortRole, while the record
// itself is kept in m_records. The hidden key column leads from a row back to its record, so
// lookups still hold after sorting. Header clicks, SortByColumn and the menu's sort entry all end
// in ApplySort. SetModel has to come before any row can appear; until then records are only
// stored.
constexpr int kRecordingRowHeight = 14;
constexpr int kNameColumnWidth = 170;

// One runner shared by all tables, created on first use. While it is empty, ShowMenu runs the menu
// itself.
RecordedTableView::MenuRunner& MenuRunnerSlot()
{
    static RecordedTableView::MenuRunner runner;
    return runner;
}

QFont RowFont(const CRecordedSession& record)
{
    // The design's "Lucida Grande" is not on Debian; the application font at 11 points stands in.
    QFont font = QApplication::font();
    font.setPointSize(11);
    font.setWeight(QFont::Normal);
    // Italic follows the same flag that leaves Rename and Delete disabled in ShowMenu.
    font.setItalic(!record.o);
    return font;
}

// Service dates come in a few shapes; an unknown one is invalid.
QDateTime ServiceDate(const QString& text)
{
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                                          "yyyy-MM-dd", "MM/dd/yyyy HH:mm:ss", "MM/dd/yyyy hh:mm:ss AP",
                                          "MM/dd/yyyy hh:mm AP", "MM/dd/yyyy"};
    const QString trimmed = text.trimmed();
    // The ISO form is tried first, then the listed formats until one fits, and the mail date form
    // last. "03/05/2024" fails as ISO and is read by "MM/dd/yyyy", month first, as 5 March.
    QDateTime when = QDateTime::fromString(trimmed, Qt::ISODate);
    for (const char* format : formats) {
        if (when.isValid())
            break;
        when = QDateTime::fromString(trimmed, QLatin1String(format));
    }
    if (!when.isValid())
        when = QDateTime::fromString(trimmed, Qt::RFC2822Date);
    return when;
}

// Unknown dates sort before every known date.
qint64 DateValue(const QString& text)
{
    const QDateTime when = ServiceDate(text);
    // In the table's initial order, newest first, the minimum value puts unknown dates at the
    // bottom.
    return when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// A known date in the form of the language shown; another text as the service sent it.
QString ShownDate(const QString& text)
{
    const QDateTime when = ServiceDate(text);
    return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : text;
}

qint64 NumberValue(const QString& key)
{
    // Keys compare as numbers, so 9 comes before 10, which text order would reverse. A key that is
    // no number gets -1 and sorts before all positive ones.
    bool ok = false;
    const qint64 value = key.trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

// Names from the service may hold markup; a tool tip shows them as typed, long lines wrapped.
QString PlainToolTip(const QString& text)
{
    return tablefill::PlainToolTip(text);
}

} // namespace

void RecordedTableView::SetMenuRunner(MenuRunner runner)
{
    // Takes effect for every table at once; an empty runner brings back the modal menu.
    MenuRunnerSlot() = std::move(runner);
}

RecordedTableView::RecordedTableView(QWidget* parent)
    : HoldMenuTableView(parent)
    , m_mouseToolTip(tr("Double-Click to Play the Recording,\n Right-Click for more Options\n"))
    , m_keyboardToolTip(tr("Press Enter to Play the Recording,\n Alt-Enter for more Options\n"))
{
    // Queued delivery copies its arguments through the meta-type system. The sort order travels
    // that way below, by type name, and a record does when an owner connects to its signals
    // queued.
    qRegisterMetaType<Qt::SortOrder>("Qt::SortOrder");
    qRegisterMetaType<CRecordedSession>("CRecordedSession");
    setIconSize(QSize(12, 12));
    SetSortingEnabled(false);
    // Queued, so the menu opens from the event loop and not from inside the handler that asked for
    // it, since a modal menu would hold that handler up.
    connect(this, qOverload<int>(&RecordedTableView::SignalShowMenu), this, &RecordedTableView::SlotShowMenu,
            Qt::QueuedConnection);
    // Also queued: the slot runs after keyPressEvent has returned, which is why the Enter and Alt
    // state is kept in members.
    connect(this, &QAbstractItemView::activated, this, &RecordedTableView::SlotActivated, Qt::QueuedConnection);
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &RecordedTableView::SlotSortIndicatorChanged, Qt::QueuedConnection);
    // The view's own sorting stays off (it would compare display texts), so a header click is
    // turned into the sort indicator's change here.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!m_sortingEnabled)
            return;
        // A click on another column starts ascending, a click on the sorted one flips it. From the
        // initial descending dates, the first click on Date Created gives ascending, the next
        // descending again.
        const Qt::SortOrder order = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        QMetaObject::invokeMethod(this, "SlotSortIndicatorChanged", Qt::QueuedConnection, Q_ARG(int, column),
                                  Q_ARG(Qt::SortOrder, order));
    });
}

RecordedTableView::~RecordedTableView() = default;

void RecordedTableView::SetModel(QStandardItemModel* model, bool headerVisible)
{
    if (!model)
        return;
    m_model = model;
    m_model->setColumnCount(eColCount);
    m_model->setSortRole(kSortRole);
    setModel(m_model);
    setIconSize(QSize(12, 12));
    verticalHeader()->hide();
    // Every row has the same height, given once rather than row by row (Qt keeps it no lower
    // than the header's minimum for the font).
    verticalHeader()->setDefaultSectionSize(kRecordingRowHeight);
    // A long text is cut at the column's edge and shown whole in the tool tip.
    if (!qobject_cast<tablefill::ElidedTextTips*>(itemDelegate()))
        setItemDelegate(new tablefill::ElidedTextTips(this));
    // The labels live in a model of their own, so clearing the data model keeps them.
    delete m_headerModel;
    m_headerModel = new QStandardItemModel(1, eColCount, this);
    const QStringList labels{QStringLiteral("key"), tr("Name"), tr("Description"), tr("Number"), tr("Duration"),
                             tr("Date Created")};
    for (int column = 0; column < eColCount; ++column)
        m_headerModel->setHeaderData(column, Qt::Horizontal, labels.at(column), Qt::DisplayRole);
    // setModel above also gives the data model to the headers, so the label model has to be put in
    // after it, or the labels would be replaced.
    horizontalHeader()->setModel(m_headerModel);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setVisible(headerVisible);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    hideColumn(eColKey);
}

int RecordedTableView::SetSessions(const CRecordedSessionVector& records)
{
    Clear();
    hideColumn(eColKey);
    const bool sorting = m_sortingEnabled;
    // Sorting is off while rows go in and the earlier setting comes back at the end, so the whole
    // list is sorted once.
    SetSortingEnabled(false);
    setUpdatesEnabled(false);
    int result = recordings::kNothingDone;
    if (m_model) {
        // The rows go in as one block (see tablefill::AppendRows); cell by cell, a list of
        // ten thousand recordings kept the program busy for minutes.
        const RowLook look = CurrentRowLook();
        QList<QList<QStandardItem*>> rows;
        rows.reserve(records.size());
        for (const CRecordedSession& record : records) {
            // Two records with the same key make two rows but one entry here, the later one, and
            // both rows then lead to it.
            m_records.insert(record.key, record);
            rows.append(MakeRow(record, look));
        }
        tablefill::AppendRows(*m_model, rows);
        result = records.isEmpty() ? recordings::kNothingDone : recordings::kDone;
    } else {
        // Without a model each record is still stored, but AddSession reports kFailed, so that
        // becomes the result. An empty vector keeps kNothingDone.
        for (const CRecordedSession& record : records)
            result = AddSession(record);
    }
    // Columns are fitted at each fill until one happens while the table is visible. After that,
    // later fills leave the widths alone, including those the user has dragged.
    if (m_columnsNeedSizing) {
        tablefill::FitColumns(*this, {int(eColDescription), int(eColNumber), int(eColDuration), int(eColCreated),
                                      int(eColName)});
        // Forced, because the visibility has not changed but a hidden header needs its fixed Name
        // width again after the fitting. It must therefore follow FitColumns.
        SetHeaderVisible(m_headerVisible, true);
        m_columnsNeedSizing = !isVisible();
    }
    setUpdatesEnabled(true);
    SetSortingEnabled(sorting);
    return result;
}

RecordedTableView::RowLook RecordedTableView::CurrentRowLook() const
{
    // Two icons for every row: a QIcon made from a file name reads the file each time.
    return RowLook{ThemeIcon(QStringLiteral(":/Images/Resources/loudspeaker.png")),
                   ThemeIcon(QStringLiteral(":/Images/Resources/loudspeaker_off.png"))};
}

void RecordedTableView::FillNameCell(QStandardItem* item, const CRecordedSession& record, const QFont& font,
                                     const QString& toolTip, const RowLook& look) const
{
    // MakeRow and UpdateSession both fill the cell here, so a renamed row looks the same as a
    // newly made one.
    item->setFont(font);
    item->setText(record.name);
    // The folded text makes "beta" and "Beta" sort as equals.
    item->setData(record.name.toCaseFolded(), kSortRole);
    item->setIcon(record.hv ? look.voice : look.noVoice);
    item->setToolTip(toolTip);
}

QList<QStandardItem*> RecordedTableView::MakeRow(const CRecordedSession& record, const RowLook& look) const
{
    const QFont font = RowFont(record);
    const QString toolTip = PlainToolTip(m_mouseToolTip + recordings::RecordingLabel(record));
    auto cell = [&](int column, const QString& text, const QVariant& sortValue) {
        auto* item = new QStandardItem(text);
        item->setData(sortValue, kSortRole);
        if (column != eColKey) {
            item->setFont(font);
            item->setToolTip(toolTip);
        }
        return item;
    };
    auto* name = cell(eColName, record.name, QVariant());
    FillNameCell(name, record, font, toolTip, look);
    // Limited to the int range, so the cast below cannot overflow: 3000000000 seconds becomes
    // 2147483647. An unknown duration keeps -1 as its sort value and comes before a duration of 0.
    const qint64 seconds = recordings::ShownDuration(record.duration);
    // The order has to follow EColumn, since lookups read the key from eColKey and sorting picks
    // columns by number. The key appears twice: as text in the hidden column, and in the Number
    // column with a numeric sort value.
    return {cell(eColKey, record.key, record.key),
            name,
            cell(eColDescription, record.description, record.description.toCaseFolded()),
            cell(eColNumber, record.key, NumberValue(record.key)),
            cell(eColDuration, seconds < 0 ? tr("unknown") : FormatDuration(int(seconds)), seconds),
            cell(eColCreated, ShownDate(record.created), DateValue(record.created))};
}

int RecordedTableView::AddSession(const CRecordedSession& record)
{
    // The record is stored even when there is no model and kFailed is returned. Nothing here looks
    // for an existing row, so adding a key twice gives two rows, and no sort runs until the next
    // ApplySort.
    m_records.insert(record.key, record);
    if (!m_model)
        return recordings::kFailed;
    tablefill::AppendRows(*m_model, {MakeRow(record, CurrentRowLook())});
    return recordings::kDone;
}

int RecordedTableView::FindRow(const QString& key) const
{
    if (!m_model)
        return -1;
    // Gives the first of several rows with the same key. The row number holds only until the next
    // sort, insertion or removal, so callers use it at once.
    const QList<QStandardItem*> hits = m_model->findItems(key, Qt::MatchExactly | Qt::MatchCaseSensitive, eColKey);
    return hits.isEmpty() ? -1 : hits.first()->row();
}

void RecordedTableView::UpdateSession(const CRecordedSession& record)
{
    const int row = FindRow(record.key);
    // Stored before the row check, so a record without a row can still be found by GetSession.
    m_records.insert(record.key, record);
    if (row < 0)
        return;
    QStandardItem* item = m_model->item(row, eColName);
    if (!item) {
        item = new QStandardItem;
        m_model->setItem(row, eColName, item);
    }
    // The sort value changes with the name, but the row keeps its place until the next sort.
    FillNameCell(item, record, RowFont(record), PlainToolTip(m_mouseToolTip + recordings::RecordingLabel(record)),
                 CurrentRowLook());
}

int RecordedTableView::RemoveSession(const QString& key)
{
    const int row = FindRow(key);
    // The record goes even when no row shows it; kFailed then only says that the table had no such
    // row.
    m_records.remove(key);
    if (row < 0)
        return recordings::kFailed;
    m_model->removeRow(row);
    return recordings::kDone;
}

int RecordedTableView::Clear()
{
    m_records.clear();
    if (!m_model)
        return recordings::kFailed;
    tablefill::ClearRows(*m_model);
    m_model->clear();
    // Clearing the model drops its columns along with the rows, so the column count is set again
    // before new rows arrive.
    m_model->setColumnCount(eColCount);
    m_model->setSortRole(kSortRole);
    return recordings::kDone;
}

int RecordedTableView::GetSession(const QString& key, CRecordedSession& out) const
{
    // GetSessionAtRow relies on this: a row past the end yields an invalid index, whose key text
    // is empty, and so ends in kFailed.
    if (key.isEmpty())
        return recordings::kFailed;
    const auto it = m_records.constFind(key);
    if (it == m_records.constEnd())
        return recordings::kFailed;
    out = it.value();
    return recordings::kDone;
}

int RecordedTableView::GetSessionAtRow(int row, CRecordedSession& out) const
{
    if (!m_model || row < 0)
        return recordings::kFailed;
    return GetSession(m_model->index(row, eColKey).data(Qt::DisplayRole).toString(), out);
}

void RecordedTableView::ApplySort()
{
    if (m_model)
        m_model->setSortRole(kSortRole);
    // sortByColumn sorts at once even though the view's own sorting is off. If it moves the
    // header's indicator, that change comes back queued through SlotSortIndicatorChanged with the
    // column and order set here.
    sortByColumn(m_sortColumn, m_sortOrder);
}

void RecordedTableView::SetSortingEnabled(bool on)
{
    // The table's own flag, separate from the view's setting, which stays off. Switching it on
    // sorts immediately by the remembered column; switching it off leaves the rows as they stand.
    m_sortingEnabled = on;
    // The table sorts through ApplySort only, so a header click cannot re-sort by display text.
    setSortingEnabled(false);
    horizontalHeader()->setSectionsClickable(on);
    if (on)
        ApplySort();
}

void RecordedTableView::SlotSortIndicatorChanged(int iColumn, Qt::SortOrder eSortOrder)
{
    // Remembered even while sorting is off, so the choice applies when it is switched on again.
    m_sortColumn = iColumn;
    m_sortOrder = eSortOrder;
    if (m_sortingEnabled)
        ApplySort();
}

void RecordedTableView::SortByColumn(int column)
{
    // Unlike a header click, a new column keeps the current direction: from descending dates,
    // choosing Name gives names descending. Choosing the same column again flips it.
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortColumn = column;
    if (m_sortingEnabled)
        ApplySort();
}

void RecordedTableView::SetHeaderVisible(bool visible, bool force)
{
    if (visible == m_headerVisible && !force)
        return;
    m_headerVisible = visible;
    horizontalHeader()->setVisible(visible);
    if (!visible)
        setColumnWidth(eColName, kNameColumnWidth);
}

bool RecordedTableView::RecordAt(const QPoint& viewportPos, CRecordedSession& out) const
{
    const QModelIndex index = indexAt(viewportPos);
    // Lookups return 0 when found and the negative kFailed otherwise, so ">= 0" means that the
    // record was filled in.
    return index.isValid() && GetSessionAtRow(index.row(), out) >= 0;
}

void RecordedTableView::mousePressEvent(QMouseEvent* event)
{
    // An Enter press that led to no activation would otherwise leave the flag set, and the next
    // double-click would pass for a keyboard activation and play twice.
    m_enterPressed = false;
    HoldMenuTableView::mousePressEvent(event);
}

void RecordedTableView::SelectPressedRow()
{
    CRecordedSession record;
    // The mouse's way of selecting. currentChanged stays silent while the button is down, so one
    // press does not announce the record twice.
    if (RecordAt(PressPos(), record))
        Q_EMIT SignalSelectSession(record);
}

void RecordedTableView::RequestMenu(int row)
{
    Q_EMIT SignalShowMenu(row);
}

void RecordedTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    StopHold();
    CRecordedSession record;
    if (RecordAt(event->position().toPoint(), record)) {
        // Changes the local copy only; the stored record keeps its flag for when VoIP is available
        // again.
        record.hv = record.hv && OrvSetup::IsVoipAvailable();
        Q_EMIT SignalJoinSession(record);
    }
    QTableView::mouseDoubleClickEvent(event);
}

void RecordedTableView::keyPressEvent(QKeyEvent* event)
{
    m_altAtEnter = false;
    m_enterPressed = false;
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        m_altAtEnter = event->modifiers() & Qt::AltModifier;
        m_enterPressed = true;
    }
    QTableView::keyPressEvent(event);
}

void RecordedTableView::SlotActivated(QModelIndex index)
{
    // Only the keyboard's activation acts here: a double-click has already asked to play.
    if (!m_enterPressed)
        return;
    m_enterPressed = false;
    // The activation arrives queued, so the table may have changed since; the current cell is
    // preferred over the index that was sent.
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : index;
    if (!current.isValid())
        return;
    if (m_altAtEnter) {
        // The keyboard has no press position, so the menu opens at the centre of the current cell,
        // whose column also decides the sort entry.
        const QRect rect = visualRect(current);
        ShowMenu(current.row(), current.column(), viewport()->mapToGlobal(rect.center()));
        return;
    }
    // Enter sends both forms of the signal, first the row number and then the record. An owner
    // that connects to both hears one key press twice.
    Q_EMIT SignalJoinSession(current.row());
    CRecordedSession record;
    if (GetSessionAtRow(current.row(), record) >= 0) {
        record.hv = record.hv && OrvSetup::IsVoipAvailable();
        Q_EMIT SignalJoinSession(record);
    }
}

void RecordedTableView::focusInEvent(QFocusEvent* event)
{
    // On gaining focus, Qt may make a cell current by itself. The flag keeps currentChanged from
    // taking that for the user's selection and showing a tool tip.
    m_inFocusIn = true;
    QTableView::focusInEvent(event);
    m_inFocusIn = false;
}

void RecordedTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    event->accept();
}

void RecordedTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    CRecordedSession record;
    if (!IsMouseDown() && !m_inFocusIn && current.isValid() && GetSessionAtRow(current.row(), record) >= 0) {
        Q_EMIT SignalSelectSession(record);
        const QPoint at = mapToGlobal(QPoint(0, 0)) + QPoint(80, -70);
        QToolTip::showText(at, PlainToolTip(m_keyboardToolTip + recordings::RecordingLabel(record)), this);
    }
    QTableView::currentChanged(current, previous);
}

void RecordedTableView::SlotShowMenu(int)
{
    StopHold();
    // The row in the signal is not used: the cell under the press position is looked up when the
    // slot runs, and a press beside the rows opens no menu.
    const QModelIndex index = indexAt(PressPos());
    if (!index.isValid())
        return;
    ShowMenu(index.row(), index.column(), PressGlobalPos());
}

void RecordedTableView::ShowMenu(int row, int column, const QPoint& globalPos)
{
    const CAccountInfo account = Orv::Instance() ? Orv::Instance()->GetAccount() : CAccountInfo();
    selectRow(row);
    CRecordedSession record;
    if (GetSessionAtRow(row, record) < 0)
        return;
    const QString label = AsMenuText(recordings::RecordingLabel(record));
    QMenu menu(label, window());
    // Sent here as well, because selectRow on the row that is already current causes no
    // currentChanged.
    Q_EMIT SignalSelectSession(record);
    const QIcon film = ThemeIcon(QStringLiteral(":/Images/Resources/film.png"));
    QAction* withVoip = nullptr;
    QAction* withoutVoip = nullptr;
    QAction* rename = nullptr;
    QAction* remove = nullptr;
    if (account.host) {
        // A host gets two Play entries when voice can be offered. Otherwise the single entry is
        // kept in withoutVoip, so choosing it joins with the flag off.
        if (OrvSetup::IsVoipAvailable() && record.hv) {
            withVoip = menu.addAction(film, tr("Play %1 (use VoIP for me)").arg(label));
            withoutVoip = menu.addAction(film, tr("Play %1 (disable VoIP for me)").arg(label));
        } else {
            withoutVoip = menu.addAction(film, tr("Play %1").arg(label));
        }
        rename = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/freehand.png")), tr("Rename Recording"));
        rename->setEnabled(record.o);
        menu.addSeparator();
        remove = menu.addAction(ThemeIcon(QStringLiteral(":/Images/Resources/delete2.png")), tr("Delete Recording"));
        remove->setEnabled(record.o);
    } else {
        withVoip = menu.addAction(film, tr("Play %1").arg(label));
    }
    QAction* sortEntry = nullptr;
    // The range check keeps the index inside names, which is laid out like EColumn with a filler
    // for the hidden key. A menu on a Duration cell, column 4, offers "Sort by Duration".
    if (m_sortingEnabled && column >= eColName && column <= eColCreated) {
        static const char* const names[] = {"", QT_TR_NOOP("Sort by Name"), QT_TR_NOOP("Sort by Description"),
                                            QT_TR_NOOP("Sort by Number"), QT_TR_NOOP("Sort by Duration"),
                                            QT_TR_NOOP("Sort by Date Created")};
        menu.addSeparator();
        sortEntry = menu.addAction(tr(names[column]));
    }
    QAction* chosen = MenuRunnerSlot() ? MenuRunnerSlot()(menu, globalPos) : menu.exec(globalPos);
    // This has to come before the comparisons: entries that were not added are null, so a
    // dismissed menu would match the first of them and could start playing.
    if (!chosen)
        return;
    if (chosen == withVoip) {
        record.hv = true;
        Q_EMIT SignalJoinSession(record);
    } else if (chosen == withoutVoip) {
        record.hv = false;
        Q_EMIT SignalJoinSession(record);
    } else if (chosen == rename) {
        // Rename and delete only ask the owner. The row stays as it is until the owner calls
        // UpdateSession or RemoveSession.
        Q_EMIT SignalEditSession(record);
    } else if (chosen == remove) {
        Q_EMIT SignalRemoveSession(record);
    } else if (chosen == sortEntry) {
        SortByColumn(column);
    }
}
