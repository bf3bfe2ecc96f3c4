#pragma once

// DialogFiles: the "File Manager" window of a signed-in account. It searches the files the
// account keeps on the service (current, archived or both, optionally within a date range),
// shows them in a table whose name and description can be edited in place, and offers upload,
// batch download with suggested names (archiving the batch afterwards when asked), archive or
// restore, and delete. It speaks to the service only through Orv, naming itself as requester,
// and shows transfers in its progress window.
//
// The per-session view of the files shared with a planned session is not built: nothing in
// this client fills its session list.
//
// GUI thread.

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QStandardItemModel>
#include <QStringList>

#include <functional>

class Orv;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QStandardItem;
class QTableView;
class ZbProgressBar;
enum class EnterAnswers;

class DialogFiles : public QDialog
{
    Q_OBJECT

public:
    // The file choosers and the yes/no question; tests answer them without a window.
    struct Choosers {
        std::function<QString(QWidget*, const QString& caption, const QString& folder)> openFile;
        std::function<QString(QWidget*, const QString& caption, const QString& proposed, const QString& filter)>
            saveFile;
        std::function<bool(QWidget*, const QString& question)> ask;
    };

    DialogFiles(QObject* owner, QWidget* parent, Orv* orv = nullptr, Choosers choosers = Choosers());
    ~DialogFiles() override;

    void OpenFileManager();
    void RetranslateUi();

    // The suggested local name of a download, made safe to use as a file name: no path
    // separators, no quotes, no control characters, no leading dots.
    static QString SuggestedName(const CArchive& record, bool staff);
    static QString SafeFileName(const QString& name);

    // For tests.
    QStandardItemModel& Model() { return m_hiddenModel; }
    QTableView* Table() const { return m_tableHidden; }
    QComboBox* TypeBox() const { return m_cmbShowArchived; }
    QDateEdit* FromEdit() const { return m_editShowFrom; }
    QDateEdit* ToEdit() const { return m_editShowTo; }
    QCheckBox* UseDatesBox() const { return m_chkUseDates; }
    QCheckBox* AutoArchiveBox() const { return m_chkArchiveDownload; }
    QCheckBox* DisableDeleteBox() const { return m_chkDisableDelete; }
    QPushButton* ArchiveButton() const { return m_btnArchive; }
    QPushButton* DownloadButton() const { return m_btnDownload; }
    QPushButton* UploadButton() const { return m_btnUpload; }
    QPushButton* DeleteButton() const { return m_btnDelete; }
    QLabel* OutOfSyncLabel() const { return m_lblOutOfSync; }
    bool IsBusy() const { return m_busy; }
    ZbProgressBar* ProgressWindow() const { return m_progress; }

Q_SIGNALS:
    // A request failed or was refused; the text was shown to the user.
    void SignalFailure(QString text);

public Q_SLOTS:
    void SlotOrvAccountInfo(const CAccountInfo& rAccountInfo);
    void SlotOrvUploadFileSuccess(bool bSuccess, const CProgressInfo& rProgressInfo);
    void SlotOrvDownloadFile(bool bSuccess, const CProgressInfo& rProgressInfo);
    void SlotOrvListMyFiles(bool bSuccess, const CArchiveList& rArchives);
    void SlotOrvFileEditInfo(bool bSuccess, const CArchive& rArchive);
    void SlotOrvFileDelete(bool bSuccess, const CArchiveList& rArchives);
    void SlotOrvFileArchive(bool bSuccess, const CArchiveList& rArchives);
    void SlotLoadFiles();
    void SlotFileComplete(bool bStatus, QString strRemoteFile, QString strLocalFile, bool bUpload);

private Q_SLOTS:
    void SlotSyncGuiState();
    void SlotPressedRefresh();
    void SlotPressedFileUpload();
    void SlotPressedFileArchive();
    void SlotPressedFileDelete();
    void SlotPressedDownloadFile();
    void SlotPressedClose();
    void SlotItemEdited(QStandardItem* item);
    void SlotHiddenSortIndicatorChanged(int iColumn, Qt::SortOrder eSortOrder);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    // The column headers in the language shown.
    void SetHeaderTexts();
    void SetupTable();
    void SetBusy(bool busy);
    void SetArchives(const CArchiveList& list);
    // Ends the busy state with the reply of a command that answers with the file list. A failed
    // reply changes nothing the table shows: `failure` (%1: the service's reason) is told instead.
    void ApplyFileList(bool ok, const CArchiveList& list, const QString& failure);
    // The cells of one file's row, by column; the caller owns them.
    QList<QStandardItem*> ArchiveRow(const CArchive& record) const;
    QStringList SelectedIds() const;
    CArchive FindArchive(quint64 id) const;
    bool HasPendingDownload() const;
    void DownloadNext();
    void ShowFailure(const QString& text);
    void SaveGeometryAndHide();
    QString ChooseOpen(const QString& caption, const QString& folder);
    QString ChooseSave(const QString& caption, const QString& proposed, const QString& filter);
    bool Ask(const QString& question, EnterAnswers enter);

    Orv* m_orv = nullptr;
    QObject* m_owner = nullptr;
    Choosers m_choosers;
    CAccountInfo m_account;
    QStandardItemModel m_hiddenModel;
    int m_sortColumn = 1;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    CArchiveList m_archives;
    ZbProgressBar* m_progress = nullptr;
    QString m_lastUploadedName;
    quint64 m_currentDownloadId = 0;
    int m_lastType = -1;
    QDate m_lastFrom;
    QDate m_lastTo;
    bool m_lastUseDates = false;
    // The criteria of the list the table shows, which a failed command makes the last search
    // again: Archive and the out-of-sync line then go by the rows the user sees.
    int m_shownType = -1;
    QDate m_shownFrom;
    QDate m_shownTo;
    bool m_shownUseDates = false;
    // The archive request under way restores archived files.
    bool m_restoring = false;
    bool m_searched = false;
    bool m_useDates = false;
    bool m_autoArchive = true;
    bool m_disableDelete = true;
    bool m_firstFill = true;
    bool m_filling = false;
    bool m_busy = false;
    int m_uploadType = -1;
    QStringList m_autoArchiveIds;
    QStringList m_downloadQueue;
    int m_downloadIndex = -1;
    // Edits sent and not yet answered: the values they replaced, by file id.
    QHash<quint64, QPair<QString, QString>> m_editsInFlight;

    QGroupBox* m_grpSearch = nullptr;
    QComboBox* m_cmbShowArchived = nullptr;
    QLabel* m_lblShowArchived = nullptr;
    QLabel* m_lblFromDate = nullptr;
    QLabel* m_lblToDate = nullptr;
    QDateEdit* m_editShowFrom = nullptr;
    QDateEdit* m_editShowTo = nullptr;
    QCheckBox* m_chkUseDates = nullptr;
    QPushButton* m_btnFind = nullptr;
    QWidget* m_grpResultList = nullptr;
    QGroupBox* m_groupHidden = nullptr;
    QTableView* m_tableHidden = nullptr;
    QCheckBox* m_chkArchiveDownload = nullptr;
    QCheckBox* m_chkDisableDelete = nullptr;
    QLabel* m_lblOutOfSync = nullptr;
    QPushButton* m_btnDownload = nullptr;
    QPushButton* m_btnArchive = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnUpload = nullptr;
    QPushButton* m_btnRefresh = nullptr;
    QPushButton* m_btnClose = nullptr;
};
