// The whiteboard window's workbook files (open, save with a backup), its slide and workbook
// commands (new, copy, remove, name) and printing a workbook.

#include "whiteboard/window/sharedwhiteboard.h"

#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbtransports.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/whiteboardnetworkcallback.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/utils.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QSaveFile>
#include <QTabBar>
#include <QUndoGroup>

namespace ZB {

namespace {

// Carries workbooks between the whiteboard window and disk, creates and copies slides, and prints.
// Saving and loading work on the same kind of messages as a live session: a WbSave2File takes the
// place of the connection, and reading a file hands its messages to a WhiteboardNetworkCallback.
// Creation funnels into newSlide and the four-argument newWorkbook, with the other entry points
// filling in arguments. Two flags steer this work, m_loadingDocument while a file is read and
// m_suppressPublish while slides are built, and both must be put back on early exits too.
const char kMagic[] = "ZBWBV1:";
// The length of kMagic without its terminating zero, which sizeof would count as an eighth byte.
// Reading and writing both use it, so it must change together with the text.
constexpr int kMagicSize = 7;

// One prompt serves every SharedWhiteBoard, since it is a function-local static and not a member.
// While it is empty the callers fall back to Qt's own dialog; the save and print prompts below
// follow the same scheme.
SharedWhiteBoard::FilePrompt &openPrompt()
{
    static SharedWhiteBoard::FilePrompt prompt;
    return prompt;
}

SharedWhiteBoard::FilePrompt &savePrompt()
{
    static SharedWhiteBoard::FilePrompt prompt;
    return prompt;
}

SharedWhiteBoard::PrintPrompt &printPrompt()
{
    static SharedWhiteBoard::PrintPrompt prompt;
    return prompt;
}

// The backup of a workbook file: the same folder and base name with ".bak"; only a trailing
// ".zbd" is taken off, so a folder or name that merely contains ".zbd" keeps it.
QString backupPath(const QString &path)
{
    QString base = path;
    // "plans.zbd/week.zbd" gives "plans.zbd/week.bak", and "week.txt" gives "week.txt.bak". The
    // comparison minds case, so "week.ZBD" keeps its ending and becomes "week.ZBD.bak".
    if (base.endsWith(QLatin1String(".zbd")))
        base.chop(4);
    return base + QStringLiteral(".bak");
}

// Copies the file to the backup, which replaces the old backup only once it is complete, so a
// failed copy leaves the previous backup as it was. The backup holds the workbook's previous
// content and may be read by whoever may read the workbook, nobody else.
bool writeBackup(const QString &path)
{
    QString error;
    if (CopyFileKeepingPermissions(path, backupPath(path), &error))
        return true;
    // The user is not told here: the reason goes to the log, and saveDocument asks whether to go
    // on without a backup.
    LogMessage(QStringLiteral("Whiteboard: no backup of %1: %2").arg(path, error), LogMore);
    return false;
}

} // namespace

// Replaces the open dialog for all windows at once; setting an empty prompt brings Qt's dialog
// back. setSaveFilePrompt and setPrintPrompt work the same way.
void SharedWhiteBoard::setOpenFilePrompt(FilePrompt prompt)
{
    openPrompt() = std::move(prompt);
}

void SharedWhiteBoard::setSaveFilePrompt(FilePrompt prompt)
{
    savePrompt() = std::move(prompt);
}

// An empty result means the user cancelled. A prompt has to keep to that as well, because
// openDocument and saveDocument read it so.
QString SharedWhiteBoard::askOpenFile(const QString &caption, const QString &folder,
                                      const QString &filter)
{
    return openPrompt() ? openPrompt()(this, caption, folder, filter)
                        : QFileDialog::getOpenFileName(this, caption, folder, filter);
}

QString SharedWhiteBoard::askSaveFile(const QString &caption, const QString &folder,
                                      const QString &filter)
{
    return savePrompt() ? savePrompt()(this, caption, folder, filter)
                        : QFileDialog::getSaveFileName(this, caption, folder, filter);
}

void SharedWhiteBoard::setPrintPrompt(PrintPrompt prompt)
{
    printPrompt() = std::move(prompt);
}

// ---- Opening ----

void SharedWhiteBoard::openDocument()
{
    // Stays up during the load, so every exit below has to lower it again.
    m_loadingDocument = true;
    const QString caption = tr("Open Document");
    const QString filter = tr("Zorbeth files (*.zbd);; Zorbeth backup files (*.bak)");
    const QString path = openPrompt()
                             ? openPrompt()(this, caption, m_documentsDir.path(), filter)
                             : QFileDialog::getOpenFileName(this, caption, m_documentsDir.path(),
                                                            filter);
    if (path.isEmpty()) {
        m_loadingDocument = false;
        return;
    }
    // Loading the same file twice would give two workbooks that save to one path, so a workbook
    // already open is brought to the front instead.
    const int open = m_workbookBar->findWorkbookByFileName(path);
    if (open >= 0) {
        m_workbookBar->setCurrentWorkbook(open);
        ShowMessageBox(QMessageBox::Information, tr("Workbook already open"),
                       tr("The workbook is already open in the Whiteboard."), this,
                       QMessageBox::Ok);
        m_loadingDocument = false;
        return;
    }
    // Remembered for the next dialog even if the file then fails to open or to match the magic.
    m_documentsDir = QFileInfo(path).absoluteDir();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadingDocument = false;
        return;
    }
    // Both ids are -1 because the workbook does not exist yet; its id is asked from the callback
    // after reading. The callback is declared before the reader, so it is destroyed after it and
    // the reader's link to it stays valid.
    WhiteboardNetworkCallback callback(this, false, -1, -1);
    WbSave2File reader(this, &file);
    reader.ConnectToServer(&callback);
    // Up to the first zero byte; a file shorter than the magic simply does not match.
    QByteArray head = file.read(kMagicSize);
    if (head.indexOf('\0') >= 0)
        head.truncate(head.indexOf('\0'));
    const QString magic = QString::fromLatin1(head);
    if (magic != QLatin1String(kMagic)) {
        ShowMessageBox(QMessageBox::Warning, tr("Error"),
                       tr("The target file isn't in the correct format"), this,
                       QMessageBox::Close);
    } else {
        // Reading goes on behind the magic, where file.read left the position.
        reader.Read(&file);
        const int target = callback.targetWorkbookId();
        if (Workbook *workbook = findWorkbook(target)) {
            m_workbookBar->setCurrentDocument(
                target, m_workbookProperties.value(QStringLiteral("slideIndex"), 0).toInt());
            m_workbookBar->updateAllImagesFromCache();
            // Relies on the loaded workbook being the last tab. completeBaseName drops just the
            // last ending, so "week.1.zbd" is shown as "week.1".
            m_workbookBar->setWorkbookTabText(m_workbookBar->count() - 1,
                                              QFileInfo(path).completeBaseName());
            m_workbookBar->applyLoadedInfo(target, path);
            workbook->setFileName(path);
            workbook->updateImagesFromCache();
            // Lowered around this one call, so that setModified acts as it does outside a load,
            // and raised again until the slide is published.
            m_loadingDocument = false;
            workbook->setModified(false);
            m_loadingDocument = true;
            // The workbook's information first, then its pictures (publishSlide sends them
            // last): a viewer drops a picture for a workbook it does not know yet.
            publishSlide(workbook, workbook->currentScene());
        }
    }
    m_loadingDocument = false;
    file.close();
}

// ---- Saving ----

bool SharedWhiteBoard::saveDocument(int workbookId)
{
    // The save below works on the current workbook, so the wanted one is made current first, and
    // it stays current afterwards.
    m_workbookBar->setCurrentWorkbook(workbookId);
    return saveDocument(false);
}

void SharedWhiteBoard::saveAsDocument()
{
    saveDocument(true);
}

// Settles the file name, asks before replacing a file, makes the backup and then leaves the
// writing to writeWorkbookFile. True means the file was written; no workbook, a cancelled dialog,
// a refused question and a failed write all give false.
bool SharedWhiteBoard::saveDocument(bool saveAs)
{
    Workbook *workbook = m_workbookBar->currentWorkbook();
    if (!workbook)
        return false;
    QString name;
    // Without saved slides the name stays empty, which leads to the file dialog below even for a
    // plain save.
    if (m_workbookBar->hasSavedSlides(workbook->workbookId()))
        name = workbook->fileName();
    // sender() is the object whose signal started this slot, and null on a direct call. When it is
    // actionSave, the saveAs argument has no effect and a known name is kept; for other callers
    // saveAs asks for a new name.
    const bool fromSaveAction = sender() == m_ui->actionSave;
    if (name.isEmpty() || (saveAs && !fromSaveAction)) {
        // The tab text may carry the star that marks a modified workbook, see setWorkbookName; it
        // must not get into the proposed file name.
        QString proposed = m_workbookBar->tabText(m_workbookBar->currentIndex());
        proposed.remove(QLatin1Char('*'));
        const QString caption = tr("Save Document");
        const QString filter = tr("Zorbeth files (*.zbd)");
        const QString start = m_documentsDir.path() + QLatin1Char('/') + proposed;
        // The dialog's own overwrite question is off because the ending is added afterwards: for
        // "week" it would look for "week", while the file written is "week.zbd". The check below
        // asks about the final name.
        name = savePrompt() ? savePrompt()(this, caption, start, filter)
                            : QFileDialog::getSaveFileName(this, caption, start, filter, nullptr,
                                                           QFileDialog::DontConfirmOverwrite);
        if (name.isEmpty()) {
            updateActions();
            return false;
        }
        m_documentsDir = QFileInfo(name).absoluteDir();
    }
    if (!name.endsWith(QLatin1String(".zbd")))
        name += QStringLiteral(".zbd");

    // A plain save to the workbook's existing file comes through here too, so it also asks and
    // renews the backup.
    if (QFile::exists(name)) {
        const int answer = ShowMessageBox(
            QMessageBox::Warning, tr("Confirm Save"),
            tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(name).fileName()),
            this, QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Save)
            return false;
        // Must come before the write, since the commit replaces the very content the backup is to
        // keep.
        if (!writeBackup(name)) {
            const int goOn = ShowMessageBox(
                QMessageBox::Warning, tr("Backup error"),
                tr("Couldn't backup the file before saving.\nContinue saving without a backup?"),
                this, QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
            if (goOn != QMessageBox::Save)
                return false;
        }
    }

    QString error;
    const bool saved = writeWorkbookFile(workbook, name, &error);
    if (!saved)
        ShowMessageBox(QMessageBox::Warning, tr("File error"), tr("Failed to save to %1").arg(name),
                       this, QMessageBox::Ok);
    updateActions();
    return saved;
}

// Writes the magic, the workbook, its slides, the current slide and the pictures, in that order,
// and replaces the file at path with the commit. On success the workbook takes path as its name
// and counts as unmodified; a failed write puts the name and the saved positions back and marks it
// modified. The tab text is set on the current tab, so the workbook has to be the current one.
// error may be null.
bool SharedWhiteBoard::writeWorkbookFile(Workbook *workbook, const QString &path, QString *error)
{
    // What a failed write must give back: the old file name and the slides' saved positions.
    const QString oldFileName = workbook->fileName();
    // Keyed by slide id, so the restore after a failure finds the right count whatever the order
    // of the views.
    std::map<int, int> savedCounts;
    for (GraphicsView *view : workbook->slideViews())
        if (GraphicsScene *scene = view->graphicsScene())
            savedCounts[scene->slideId()] = scene->savedCommandCount();

    // A file whose commands name a picture it does not hold would show placeholders for good.
    const QList<int> missing = workbook->imageCache().missingImages();
    // Checked before the file is opened, so the file on disk, the workbook's name and its modified
    // state stay as they were.
    if (!missing.isEmpty()) {
        LogMessage(QStringLiteral("Whiteboard: not saved to %1: %2 picture(s) its slides use "
                                  "are missing, the first id %3")
                       .arg(path)
                       .arg(missing.size())
                       .arg(missing.first()),
                   LogMinimum);
        if (error)
            *error = tr("A picture the slides use is missing.");
        return false;
    }

    // QSaveFile collects the data in a temporary file and leaves the existing one in place until
    // commit succeeds; cancelWriting discards the temporary one.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        WbSave2File writer(this, &file);
        ok = file.write(kMagic, kMagicSize) == kMagicSize;
        if (ok) {
            m_workbookBar->writeWorkbook(workbook, &writer, 0, path, m_clientInfo, true);
            m_workbookBar->sendEmptyMap(&writer);
            // A writer that has already failed skips the slides, because && stops at the first
            // false operand.
            ok = !writer.HasWriteError() && m_workbookBar->writeSlides(&writer, false);
        }
        if (ok) {
            m_workbookBar->sendEmptyMap(&writer);
            // Either kind of slide: a process diagram has its id as a drawing has.
            GraphicsScene *current = workbook->currentScene();
            writer.SendCurrentSlide(0, current ? current->slideId() : -1, false);
            // The pictures follow the commands that name them. The writer is asked for errors once
            // more afterwards, since the results of the calls in this block are not looked at one
            // by one.
            workbook->imageCache().writeImages(this, &writer);
            ok = !writer.HasWriteError();
        }
        // A write the disk refuses half-way is reported by the flush; commit alone has been seen
        // to keep such a truncated file.
        if (ok)
            ok = file.flush();
        if (ok)
            ok = file.commit();
        else
            file.cancelWriting();
    }
    // Also reached when the file could not be opened; the counts are then written back unchanged.
    if (!ok) {
        if (error)
            *error = file.errorString();
        workbook->setFileName(oldFileName);
        for (GraphicsView *view : workbook->slideViews())
            if (GraphicsScene *scene = view->graphicsScene())
                scene->setSavedCommandCount(savedCounts[scene->slideId()]);
        workbook->setModified(true);
        return false;
    }
    workbook->setFileName(path);
    workbook->setModified(false);
    m_workbookBar->setWorkbookTabText(m_workbookBar->currentIndex(),
                                      QFileInfo(path).completeBaseName());
    return true;
}

// ---- Slides and workbooks ----

GraphicsScene *SharedWhiteBoard::newSlide(bool bPropagate, int workbookId, int slideId, int kind)
{
    // The old value is kept instead of assuming false, because duplicateSlide calls this method
    // with the flag already up and needs it still up afterwards.
    const bool suppressed = m_suppressPublish;
    m_suppressPublish = true;
    GraphicsScene *scene = m_workbookBar->createSlide(workbookId, slideId, kind);
    if (!scene) {
        m_suppressPublish = suppressed;
        return nullptr;
    }
    // The cast gives null when the scene has no view of this type, so the steps that need a view
    // are guarded by it.
    auto *view = qobject_cast<GraphicsView *>(scene->firstView());
    if (view && WorkbookBar::isSharedWorkbookId(workbookId))
        view->setName(tr("Shared Slide"));
    m_undoGroup->addStack(scene->undoStack());
    m_undoGroup->setActiveStack(scene->undoStack());
    scene->setSlideRect(QRectF(0, 0, m_defaultCanvasSize.width(), m_defaultCanvasSize.height()));
    scene->setItemHandles();
    if (view)
        view->setFocus(Qt::OtherFocusReason);
    // The cast tells the kinds of slide apart: a Document gets a pen, select mode and the drawing
    // tool bar, while another scene is a diagram and gets the BPMN tool bar.
    if (auto *document = qobject_cast<Document *>(scene)) {
        QPen pen(QBrush(primaryColor()), m_lineWidthSpin->value(), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        document->setCurrentPen(pen);
        document->setSelectMode(true);
        connect(document, &QGraphicsScene::selectionChanged, this,
                &SharedWhiteBoard::updateActions);
        connectDocumentToolBar(document);
        // The slide rectangle begins at (0, 0), so (-50, -50) keeps the presenter's pointer off
        // the slide until it is moved.
        if (m_presenter)
            document->movePointer(QPointF(-50, -50));
    } else {
        connectBpmnToolBar(scene);
    }
    watchWorkbook(findWorkbook(workbookId));
    showSlideToolBar();
    if (view)
        m_workbookBar->setSlideName(workbookId, scene->slideId(), view->name(), false);
    // The description is sent while m_suppressPublish is still up, and the slide is then marked as
    // published. newWorkbook and duplicateSlide pass false and announce the slide themselves.
    if (bPropagate) {
        QVariantMap map;
        map.insert(QStringLiteral("name"), view ? view->name() : QString());
        map.insert(QStringLiteral("undoIndex"), scene->undoStack()->index());
        map.insert(QStringLiteral("thumbnail"), scene->thumbnailPng());
        map.insert(QStringLiteral("slideRect"), scene->sceneRect());
        map.insert(QStringLiteral("type"), kind);
        sendInfo(workbookId, scene->slideId(), map);
        if (Workbook *workbook = findWorkbook(workbookId))
            workbook->setSlidePublished(scene->slideId(), true);
    }
    m_suppressPublish = suppressed;
    updateActions();
    return scene;
}

// With no workbook open this makes one, and newWorkbook adds the first slide itself; otherwise the
// current workbook gets another ordinary slide.
void SharedWhiteBoard::newDocument()
{
    if (m_workbookBar->count() == 0) {
        newWorkbook(true, -1, QStringLiteral("workbook"), true);
        return;
    }
    if (Workbook *workbook = m_workbookBar->currentWorkbook())
        newSlide(true, workbook->workbookId(), -1, Workbook::OrdinarySlideKind);
}

void SharedWhiteBoard::addBpmnSlide()
{
    if (Workbook *workbook = m_workbookBar->currentWorkbook())
        newSlide(true, workbook->workbookId(), -1, Workbook::DiagramSlideKind);
}

// Creates a workbook with its first slide and returns the id the bar gave it, which is the one to
// use from then on, not wId. The slide is made without a message of its own, because publishSlide
// sends it together with the workbook. That happens for a presenter only, whatever bPropagate
// says.
int SharedWhiteBoard::newWorkbook(bool bPropagate, int wId, const QString &workbookName,
                                  bool enable)
{
    const int id = m_workbookBar->newWorkbook(workbookName, wId, enable);
    GraphicsScene *first = newSlide(false, id, -1, Workbook::OrdinarySlideKind);
    if (bPropagate && m_presenter)
        publishSlide(findWorkbook(id), first);
    return id;
}

// The shorter overloads supply what is left out: -1 as the id, "workbook" as the name and true for
// enable. With no argument at all, bPropagate is true as well.
int SharedWhiteBoard::newWorkbook(bool bPropagate, int wId, const QString &workbookName)
{
    return newWorkbook(bPropagate, wId, workbookName, true);
}

int SharedWhiteBoard::newWorkbook(bool bPropagate, int wId)
{
    return newWorkbook(bPropagate, wId, QStringLiteral("workbook"), true);
}

int SharedWhiteBoard::newWorkbook(bool bPropagate)
{
    return newWorkbook(bPropagate, -1, QStringLiteral("workbook"), true);
}

int SharedWhiteBoard::newWorkbook()
{
    return newWorkbook(true, -1, QStringLiteral("workbook"), true);
}

void SharedWhiteBoard::duplicateCurrentSlide()
{
    if (Document *document = currentDocument())
        duplicateSlide(document->workbookId(), document->slideId());
}

// Copies a drawing slide within its workbook: a new slide gets a free name, and the source's
// commands are then replayed on it. Despite their names both arguments are ids, as
// duplicateCurrentSlide shows. Nothing happens when the workbook or the Document is not found.
void SharedWhiteBoard::duplicateSlide(int workbookIndex, int slideIndex)
{
    Document *source = findDocument(workbookIndex, slideIndex);
    Workbook *workbook = findWorkbook(workbookIndex);
    if (!source || !workbook)
        return;
    m_duplicatingSlide = true;
    auto *sourceView = qobject_cast<GraphicsView *>(source->firstView());
    const QString base = sourceView ? sourceView->name() : QString();
    QStringList names;
    for (int i = 0; i < workbook->count(); ++i)
        names << m_workbookBar->slideName(workbookIndex, i);
    // Counts up from 2 to the first free name: with "Plan" and "Plan(2)" present, copying "Plan"
    // tries "Plan(2)" and then takes "Plan(3)". Copying "Plan(2)" itself gives "Plan(2)(2)".
    int counter = 2;
    QString candidate = base + QStringLiteral("(2)");
    while (names.contains(candidate))
        candidate = base + QStringLiteral("(%1)").arg(++counter);

    // Raised around the whole copy and not just around newSlide, so that it is still up during the
    // replay.
    const bool suppressed = m_suppressPublish;
    m_suppressPublish = true;
    GraphicsScene *copy = newSlide(false, workbookIndex, -1, Workbook::OrdinarySlideKind);
    // Both flags are put back on this exit too; m_duplicatingSlide would otherwise stay up after a
    // copy that never happened.
    if (!copy) {
        m_suppressPublish = suppressed;
        m_duplicatingSlide = false;
        return;
    }
    if (auto *view = qobject_cast<GraphicsView *>(copy->firstView()))
        view->setName(candidate);
    m_workbookBar->setSlideName(workbookIndex, copy->slideId(), candidate, true);
    sendInfo(workbookIndex, copy->slideId(), {{QStringLiteral("type"), 0}});
    workbook->setSlidePublished(copy->slideId(), false);

    // Through memory: the source's history is written and rebuilt command by command on the copy.
    WhiteboardNetworkCallback callback(this, false, workbookIndex, copy->slideId());
    {
        // The callback was built with the new slide's id, which directs the source's commands to
        // the copy. It is declared outside this block and so outlives the buffer connected to it.
        WbSave2Array buffer(this);
        buffer.ConnectToServer(&callback);
        source->writeCommands(&buffer, workbookIndex);
        // The replay covers undone commands too. With five commands of which two are undone, the
        // source's index is 3, and setting that index on the copy below undoes the last two again.
        buffer.Replay();
    }
    // The undo index in the copied messages addresses the session's ids and is not applied to
    // the target slide; without this the copy would show the source's undone shapes again.
    copy->undoStack()->setIndex(source->undoStack()->index());
    m_duplicatingSlide = false;
    sendCurrentSlide(workbookIndex, copy->slideId(), false, true);
    m_suppressPublish = suppressed;
}

// Brings the star on the current tab in line with the workbook's modified state. Removing before
// adding keeps it to a single star: a modified "Plan*" becomes "Plan" and then "Plan*" again.
void SharedWhiteBoard::setWorkbookName()
{
    // isVisibleTo is true for a bar that would show as soon as the window does, so the tab is kept
    // up to date while the window itself is hidden.
    if (!m_workbookBar->isVisible() && !m_workbookBar->isVisibleTo(this))
        return;
    const int index = m_workbookBar->currentIndex();
    if (index < 0)
        return;
    QString text = m_workbookBar->tabText(index);
    text.remove(QLatin1Char('*'));
    if (m_workbookBar->isWorkbookModified(index))
        text += QLatin1Char('*');
    m_workbookBar->setWorkbookTabText(index, text);
}

void SharedWhiteBoard::closeCurrentDocument()
{
    m_workbookBar->closeCurrentWorkbook();
}

// Selects the slide and then brings the window forward; showNormal also takes it out of a
// minimised or maximised state.
void SharedWhiteBoard::setCurrentDocument(int workbookId, int slideId)
{
    m_workbookBar->setCurrentDocument(workbookId, slideId);
    showNormal();
    activateWindow();
    raise();
}

// An unknown workbook id is ignored, here and in removeSlide.
void SharedWhiteBoard::removeWorkbook(int workbookId)
{
    if (Workbook *workbook = findWorkbook(workbookId))
        m_workbookBar->deleteWorkbook(workbook);
}

void SharedWhiteBoard::removeSlide(int workbookId, int slideId)
{
    if (Workbook *workbook = findWorkbook(workbookId))
        workbook->removeSlide(slideId);
}

void SharedWhiteBoard::removeSharedWorkbooks()
{
    m_workbookBar->removeSharedWorkbooks();
}

// ---- Printing ----

void SharedWhiteBoard::slotPrintCurrentSlide()
{
    // What gets printed is the range chosen in the dialog, not necessarily the current slide. The
    // slides are first rendered to pictures, which are then painted one to a page.
    Workbook *workbook = m_workbookBar->currentWorkbook();
    if (!workbook)
        return;
    if (workbook->viewerWorkbook()) {
        ShowMessageBox(QMessageBox::Information, tr("Can't Print Workbook"),
                       tr("You do not have permission to print this workbook."), this,
                       QMessageBox::Ok);
        return;
    }
    const int slides = workbook->count();
    bool accepted = false;
    // m_printer is a member, so its settings carry over to the next print. A prompt has to set the
    // print range on it, because the switch below reads the range from there.
    if (printPrompt()) {
        accepted = printPrompt()(this, &m_printer, slides);
    } else {
        QPrintDialog dialog(&m_printer, this);
        dialog.setMinMax(1, slides);
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange
                          | QAbstractPrintDialog::PrintCurrentPage);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;

    QList<QPixmap> pictures;
    // A null scene adds no page. The selection is cleared before rendering and not restored, so a
    // printed slide loses it on screen too.
    auto take = [&pictures](GraphicsScene *scene) {
        if (!scene)
            return;
        scene->clearSelection();
        pictures << scene->renderToPixmap();
    };
    switch (m_printer.printRange()) {
    case QPrinter::AllPages:
        for (GraphicsView *view : workbook->slideViews())
            take(view->graphicsScene());
        break;
    case QPrinter::CurrentPage:
        take(workbook->currentScene());
        break;
    case QPrinter::PageRange:
        // Pages count from 1 and scenes from 0: pages 2 to 4 take the scenes 1, 2 and 3.
        for (int i = m_printer.fromPage() - 1; i <= m_printer.toPage() - 1; ++i)
            take(workbook->sceneAt(i));
        break;
    case QPrinter::Selection:
        break;
    }
    QPainter painter(&m_printer);
    // Every page starts from the whole printable area, not the previous picture's part of it.
    const QRect port = painter.viewport();
    for (int i = 0; i < pictures.size(); ++i) {
        const QPixmap &picture = pictures.at(i);
        QSize size = picture.size();
        // The viewport takes the picture's shape at the largest size that fits, and the window
        // maps the picture's pixels onto it. An 800 by 600 picture on a 1000 by 1000 area gets
        // 1000 by 750, a scale of 1.25 both ways.
        size.scale(port.size(), Qt::KeepAspectRatio);
        painter.setViewport(port.x(), port.y(), size.width(), size.height());
        painter.setWindow(picture.rect());
        painter.drawPixmap(0, 0, picture);
        // Pages are started between pictures and not after the last one, which would add a blank
        // sheet; three pictures take two calls.
        if (i + 1 < pictures.size())
            m_printer.newPage();
    }
    painter.end();
}

} // namespace ZB
