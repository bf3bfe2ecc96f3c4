// The file manager's transfers and file operations: upload, batch download with suggested
// names and archiving afterwards, archive or restore, delete.

#include "tools/filemanager.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "foundation/zbprogressbar.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace {
const QString kLastUploadKey = QStringLiteral("pref_lastPathUpload");
const QString kLastDownloadKey = QStringLiteral("pref_lastPathDownload");

QString SafeSavePath(const QString& chosen)
{
    // What the save dialog returns is a typed name read by the dialog's own rules: it is held
    // to the folder it names, under a name that passes the same test as a proposed one.
    if (chosen.isEmpty())
        return QString();
    const QFileInfo info(QDir::cleanPath(chosen));
    const QString name = DialogFiles::SafeFileName(info.fileName());
    if (name.isEmpty())
        return QString();
    return QDir(info.absolutePath()).filePath(name);
}
} // namespace

QString DialogFiles::SafeFileName(const QString& name)
{
    // The parts come from the service and other users: they must not name another folder, a
    // hidden file, or end the name early. The save dialog reads a quoted part of a typed name as
    // the file name itself (`report".bashrc"` would save ".bashrc"), so quotes go too, and so do
    // control and format characters (line breaks, direction overrides that disguise a suffix).
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            safe += QLatin1Char('_');
        else if (c == QLatin1Char('"') || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        else
            safe += c;
    }
    qsizetype lead = 0;
    while (lead < safe.size() && (safe.at(lead) == QLatin1Char('.') || safe.at(lead).isSpace()))
        ++lead;
    return safe.mid(lead);
}

QString DialogFiles::SuggestedName(const CArchive& record, bool staff)
{
    QString date = record.date;
    date.replace(QLatin1Char(':'), QLatin1Char('.'));
    const QString owner = !record.ownerUserName.isEmpty() ? record.ownerUserName
        : !record.ownerName.isEmpty()                     ? record.ownerName
        : record.ownerId != 0                             ? QStringLiteral("User%1").arg(record.ownerId)
                                                          : QString();
    QString name;
    if (staff && record.fileName.startsWith(QLatin1String("kn4-"), Qt::CaseInsensitive)) {
        if (owner.isEmpty()) {
            name = record.fileName;
        } else {
            const qsizetype dot = record.fileName.indexOf(QLatin1Char('.'));
            const QString base = dot < 0 ? record.fileName : record.fileName.left(dot);
            const QString suffix = dot < 0 ? QString() : record.fileName.mid(dot + 1);
            name = base + QLatin1Char('_') + owner + QLatin1Char('.') + suffix;
        }
    } else {
        for (const QString& part : {owner, date, record.fileName}) {
            if (part.isEmpty())
                continue;
            if (!name.isEmpty())
                name += QStringLiteral(" - ");
            name += part;
        }
    }
    return SafeFileName(name);
}

QStringList DialogFiles::SelectedIds() const
{
    QStringList ids;
    QItemSelectionModel* selection = m_tableHidden->selectionModel();
    if (!selection)
        return ids;
    for (const QModelIndex& index : selection->selectedRows(0))
        ids << m_hiddenModel.item(index.row(), 0)->text();
    return ids;
}

CArchive DialogFiles::FindArchive(quint64 id) const
{
    for (const CArchive& record : m_archives) {
        if (record.id == id)
            return record;
    }
    return CArchive();
}

bool DialogFiles::HasPendingDownload() const
{
    return !m_downloadQueue.isEmpty() && m_downloadIndex >= 0 && m_downloadIndex < m_downloadQueue.size();
}

void DialogFiles::SlotPressedFileUpload()
{
    const QString folder = SettingsGetText(kLastUploadKey, DataDirectory(), false);
    QString path = ChooseOpen(tr("Open File"), folder);
    if (path.isEmpty())
        return;
    SettingsSetText(kLastUploadKey, QFileInfo(path).absolutePath());
    const QFileInfo chosen(path);
    if (chosen.isSymLink())
        path = chosen.symLinkTarget();
    m_btnUpload->setEnabled(false);
    m_progress->StartTransfer(tr("Uploading %1").arg(path), path, true);
    SetBusy(true);
    m_uploadType = m_lastType;
    if (m_orv)
        m_orv->UploadFile(QString(), QString(), QStringList(), path, m_progress);
}

void DialogFiles::SlotFileComplete(bool, QString strRemoteFile, QString, bool bUpload)
{
    if (!bUpload) {
        if (!HasPendingDownload())
            m_btnDownload->setEnabled(true);
        return;
    }
    m_btnUpload->setEnabled(true);
    m_lastUploadedName = strRemoteFile;
    if (m_uploadType == 0 || m_uploadType == 1)
        SlotLoadFiles();
    else
        SetBusy(false);
}

void DialogFiles::SlotOrvUploadFileSuccess(bool bSuccess, const CProgressInfo&)
{
    SetBusy(false);
    if (bSuccess)
        SlotLoadFiles();
}

void DialogFiles::SlotPressedDownloadFile()
{
    m_downloadQueue.clear();
    m_autoArchiveIds.clear();
    m_downloadIndex = -1;
    m_downloadQueue = SelectedIds();
    if (m_downloadQueue.isEmpty()) {
        ShowErrorDialog(tr("No files currently selected."), this, true);
        return;
    }
    m_downloadIndex = 0;
    DownloadNext();
}

void DialogFiles::DownloadNext()
{
    if (!HasPendingDownload()) {
        m_downloadQueue.clear();
        m_downloadIndex = -1;
        return;
    }
    const CArchive record = FindArchive(m_downloadQueue.at(m_downloadIndex).toULongLong());
    const QString name = SuggestedName(record, m_account.ge);
    const QString folder = SettingsGetText(kLastDownloadKey, DataDirectory(), false);
    const QString proposed = QStringLiteral("%1%2%3").arg(folder, QDir::separator(), name);
    // The filter is ours: the service's name, used as one, would hide every other file of the
    // folder, and with nothing left of it after cleaning it hides them all.
    const QString chosen = ChooseSave(tr("Save File"), proposed, tr("All Files (*)"));
    if (chosen.isEmpty())
        return;
    const QString path = SafeSavePath(chosen);
    if (path != chosen)
        LogMessage(QStringLiteral("Files: Save name changed from %1 to %2").arg(chosen, path), LogMinimum);
    if (path.isEmpty()) {
        ShowErrorDialog(tr("This file name cannot be used."), this, true);
        return;
    }
    // The dialog asked about the name it returned, not about the one it became: a file there is
    // asked about as the dialog would, and a No ends the batch like a cancelled dialog.
    if (path != chosen && QFileInfo::exists(path)
        && !Ask(tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()), EnterAnswers::No))
        return;
    SettingsSetText(kLastDownloadKey, QFileInfo(path).absolutePath());
    m_currentDownloadId = record.id;
    m_btnDownload->setEnabled(false);
    m_progress->StartTransfer(tr("Downloading %1").arg(record.fileName), path, false);
    ++m_downloadIndex;
    SetBusy(true);
    if (m_orv)
        m_orv->DownloadFile(record.id, record.handle, path, m_progress, this);
}

void DialogFiles::SlotOrvDownloadFile(bool bSuccess, const CProgressInfo& rProgressInfo)
{
    SetBusy(false);
    if (!bSuccess) {
        // The transfer reports its own failure; a download that never began (no key, no
        // connection) ends the window here, so it does not wait for bytes that will not come.
        if (!m_progress->HasEnded()) {
            if (!rProgressInfo.failure.isEmpty())
                m_progress->ProgressFailureReason(rProgressInfo.failure);
            m_progress->ProgressDone(1);
        }
        m_btnDownload->setEnabled(true);
        return;
    }
    bool added = false;
    if (m_chkArchiveDownload->isChecked() && m_lastType != 2) {
        m_autoArchiveIds << QString::number(m_currentDownloadId);
        added = true;
    }
    if (HasPendingDownload()) {
        DownloadNext();
        return;
    }
    m_btnDownload->setEnabled(true);
    if (added) {
        SetBusy(true);
        m_restoring = false;
        if (m_orv)
            m_orv->FileArchive(0, m_lastType, m_lastFrom, m_lastTo, true, m_autoArchiveIds, this);
    }
}

void DialogFiles::SlotPressedFileArchive()
{
    const QStringList ids = SelectedIds();
    if (ids.isEmpty()) {
        ShowErrorDialog(tr("No files currently selected."), this, true);
        return;
    }
    // What the button does follows from the last search, whatever its text reads in the
    // current language: archived files are restored, current ones archived.
    const bool restore = m_lastType == 2;
    if (m_lastType == 1)
        return;
    const int count = int(ids.size());
    if (!Ask(restore ? tr("Restore %n selected files?", nullptr, count) : tr("Archive %n selected files?", nullptr, count),
             EnterAnswers::Yes))
        return;
    SetBusy(true);
    m_restoring = restore;
    if (m_orv)
        m_orv->FileArchive(0, m_lastType, m_lastFrom, m_lastTo, !restore, ids, this);
}

void DialogFiles::SlotPressedFileDelete()
{
    const QStringList ids = SelectedIds();
    if (ids.isEmpty()) {
        ShowErrorDialog(tr("No files currently selected."), this, true);
        return;
    }
    if (!Ask(tr("DELETE %n Selected File(s)?", nullptr, int(ids.size())), EnterAnswers::No))
        return;
    SetBusy(true);
    if (m_orv)
        m_orv->FileDelete(0, m_lastType, m_lastFrom, m_lastTo, ids, this);
}
