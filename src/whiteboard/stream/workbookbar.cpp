/*
 * Keeps two views of the open workbooks in step: the id table, which the id-based calls look
 * workbooks up in, and the tabs, which decide what is current. A workbook can be in the table
 * without a tab, because removing a tab hides the page without destroying it, so code that needs a
 * tab asks indexOf first and accepts -1. Tab changes travel through workbookTabChanged to the
 * board, and closing goes from removeWorkbook, which asks and announces, to deleteWorkbook, which
 * takes the workbook apart. Calls about slides, information and files are passed on to the
 * workbook found, and a missing workbook gives null, -1, false, an empty text or no action.
 */
#include "whiteboard/stream/workbookbar.h"

#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/stream/wbboard.h"
#include "whiteboard/stream/wbnetworkimpl.h"
#include "whiteboard/stream/workbook.h"

#include "foundation/dialogs.h"

#include <QTabBar>

namespace ZB {

WorkbookBar::WorkbookBar(IWbBoard *board) : QTabWidget(nullptr), m_board(board)
{
    setUsesScrollButtons(true);
    // Tabs can be dragged, so a tab index says nothing about a workbook id and must be looked up
    // afresh with indexOf.
    setMovable(true);
    setTabsClosable(true);
    // The close button goes to the one-argument overload, which passes false for bForceClose, so a
    // viewer workbook stays open when its button is pressed.
    connect(this, &QTabWidget::tabCloseRequested, this,
            qOverload<int>(&WorkbookBar::removeWorkbook));
    connect(this, &QTabWidget::currentChanged, this, &WorkbookBar::workbookTabChanged);
}

// A workbook whose tab is hidden is destroyed with the bar as well, since removeTab leaves the
// page's parent unchanged.
WorkbookBar::~WorkbookBar()
{
    // The workbooks are children of the bar and go with it; only the table is released here.
    m_workbooks.clear();
}

int WorkbookBar::nextWorkbookId()
{
    // The counter starts at -1, so the first id is 0. An id passed explicitly to newWorkbook does
    // not move it.
    return ++m_workbookCounter;
}

int WorkbookBar::newWorkbook(const QString &name, int workbookId, bool enable)
{
    if (workbookId == -1)
        workbookId = nextWorkbookId();
    auto *workbook = new Workbook(this, m_board, workbookId, name, !enable);
    auto old = m_workbooks.find(workbookId);
    if (old != m_workbooks.end()) {
        // The presenter published this workbook again: the id names the new one.
        Workbook *displaced = old->second;
        // The entry goes before the tab, because removeTab can emit currentChanged and a lookup by
        // id during that signal must not find the workbook about to be deleted.
        m_workbooks.erase(old);
        const int tab = indexOf(displaced);
        if (tab >= 0)
            removeTab(tab);
        delete displaced;
    }
    m_workbooks[workbookId] = workbook;

    // The placeholder name is numbered from 1 while ids start at 0: id 0 gives "workbook1", id 4
    // gives "workbook5". The result is also stored as the workbook's name, because
    // setCurrentDocument and rebuildTabs later make tabs from name().
    const QString text = name == QLatin1String("workbook")
                             ? QStringLiteral("workbook%1").arg(workbookId + 1)
                             : name;
    workbook->setName(text);
    // Other viewer workbooks lose just their tab; they stay in the table with their slides, and
    // setCurrentDocument can show them again.
    if (!enable) {
        for (const auto &[id, other] : m_workbooks) {
            if (other == workbook || !other->viewerWorkbook())
                continue;
            const int tab = indexOf(other);
            if (tab >= 0)
                removeTab(tab);
        }
    }
    setCurrentIndex(addTab(workbook, text));
    if (m_board)
        m_board->setWorkbookActionsEnabled(true);
    return workbookId;
}

Workbook *WorkbookBar::workbookAt(int tabIndex) const
{
    return qobject_cast<Workbook *>(widget(tabIndex));
}

bool WorkbookBar::removeWorkbook(int index)
{
    return removeWorkbook(index, false);
}

// Forcing lifts the refusal for viewer workbooks and nothing else: a modified workbook still
// brings up the save question. True means the workbook is gone; on false it is still open and the
// caller must not treat it as closed.
bool WorkbookBar::removeWorkbook(int index, bool bForceClose)
{
    Workbook *workbook = workbookAt(index);
    if (!workbook)
        return false;
    if (workbook->viewerWorkbook() && !bForceClose)
        return false;
    if (workbook->isModified()) {
        const int answer = ShowMessageBox(
            QMessageBox::Warning, tr("Close workbook"),
            tr("You will lose all unsaved changes if the workbook is closed.\nDo you want to "
               "save the workbook?"),
            nullptr, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
            QMessageBox::Save);
        if (answer == QMessageBox::Save) {
            // A failed save, or having no board to save through, keeps the workbook open so that
            // its changes are not lost.
            if (!m_board || !m_board->saveDocument(workbook->workbookId())) {
                if (m_board)
                    m_board->setWorkbookActionsEnabled(count() > 0);
                return false;
            }
        } else if (answer != QMessageBox::Discard) {
            return false;
        }
    }
    // The removal message is sent by the workbook itself, so it has to go out before the object is
    // deleted; deleteWorkbook sends none.
    workbook->sendWorkbookRemoved();
    deleteWorkbook(workbook);
    if (m_board)
        m_board->setWorkbookActionsEnabled(count() > 0);
    return true;
}

void WorkbookBar::deleteWorkbook(Workbook *workbook)
{
    if (!workbook)
        return;
    // Removing the tab can emit currentChanged at once, so the flag is raised first and
    // isClosing() answers true during the whole removal, including the publishing below.
    m_closing = true;
    const int tab = indexOf(workbook);
    if (tab >= 0)
        removeTab(tab);
    for (auto it = m_workbooks.begin(); it != m_workbooks.end(); ++it) {
        if (it->second == workbook) {
            m_workbooks.erase(it);
            break;
        }
    }
    // By now neither the tabs nor the table lead to the workbook, so the calls below cannot reach
    // the deleted object through the bar.
    delete workbook;
    // count() is the number of tabs, not of table entries, so after the last visible workbook goes
    // nothing is published or announced, even if hidden ones remain.
    if (count() > 0 && m_board) {
        if (m_board->isPresenting()) {
            m_board->publishSlide(currentWorkbook(), currentDocument());
        } else if (Workbook *current = currentWorkbook()) {
            m_board->sendCurrentSlide(current->workbookId(), currentSlideId(), false, false);
        }
    }
    m_closing = false;
}

bool WorkbookBar::closeCurrentWorkbook()
{
    // Forced, so that a viewer workbook can be closed this way too. Without tabs the index is -1,
    // no workbook is found and the result is false.
    return removeWorkbook(currentIndex(), true);
}

QList<int> WorkbookBar::workbookIds() const
{
    QList<int> ids;
    for (const auto &[id, workbook] : m_workbooks)
        ids << id;
    return ids;
}

void WorkbookBar::removeSharedWorkbooks()
{
    // The loop runs over a copy of the ids, because deleteWorkbook erases from the table and would
    // invalidate an iterator into it. For example, id 0x10000002 is shared and goes, while id 2
    // stays.
    for (int id : workbookIds())
        if (isSharedWorkbookId(id))
            deleteWorkbook(findWorkbook(id));
}

// Closes without the save question and without removal messages, so unsaved changes must be dealt
// with beforehand. Each deletion still publishes or announces the workbook that becomes current:
// with three tabs and a board, the first two deletions do so and the third finds no tab left.
void WorkbookBar::closeAllWorkbooks()
{
    for (int id : workbookIds())
        deleteWorkbook(findWorkbook(id));
    m_workbooks.clear();
}

void WorkbookBar::setCurrentDocument(int workbookId, int slideId)
{
    Workbook *workbook = findWorkbook(workbookId);
    if (!workbook)
        return;
    // A shared workbook may have lost its tab to another one, and setCurrentWidget works just for
    // pages that have a tab. Taking the tab out and adding it again covers both cases and puts it
    // last.
    if (isSharedWorkbookId(workbookId)) {
        const int tab = indexOf(workbook);
        if (tab >= 0)
            removeTab(tab);
        addTab(workbook, workbook->name());
    }
    setCurrentWidget(workbook);
    // An unknown slide id still brings the workbook to the front, with its own current slide
    // unchanged.
    if (workbook->findScene(slideId))
        workbook->showSlide(workbookId, slideId);
    // The other shared tabs go last, when the wanted workbook is already current, so their removal
    // does not make a different workbook current.
    for (const auto &[id, other] : m_workbooks) {
        if (id == workbookId || !isSharedWorkbookId(id))
            continue;
        const int tab = indexOf(other);
        if (tab >= 0)
            removeTab(tab);
    }
}

// Unlike setCurrentDocument, this does not bring back a hidden tab: a workbook without one leaves
// the current tab as it is.
void WorkbookBar::setCurrentWorkbook(int workbookId)
{
    if (Workbook *workbook = findWorkbook(workbookId)) {
        const int tab = indexOf(workbook);
        if (tab >= 0)
            setCurrentIndex(tab);
    }
}

void WorkbookBar::resetPublishedState()
{
    // Walks the table rather than the tabs, so that hidden workbooks lose their marks too.
    // Workbook, slide and picture marks are separate and have to be cleared together.
    for (const auto &[id, workbook] : m_workbooks) {
        workbook->setPublished(false);
        workbook->setSlidesPublished(false);
        workbook->imageCache().resetSentMarks();
    }
}

Workbook *WorkbookBar::findWorkbook(int workbookId) const
{
    const auto it = m_workbooks.find(workbookId);
    return it == m_workbooks.end() ? nullptr : it->second;
}

Document *WorkbookBar::findDocument(int workbookId, int slideId) const
{
    Workbook *workbook = findWorkbook(workbookId);
    return workbook ? workbook->findDocument(slideId) : nullptr;
}

GraphicsScene *WorkbookBar::findScene(int workbookId, int slideId) const
{
    Workbook *workbook = findWorkbook(workbookId);
    return workbook ? workbook->findScene(slideId) : nullptr;
}

// Compares the text exactly as stored, including case. If several workbooks share a file name, the
// lowest id wins.
int WorkbookBar::findWorkbookByFileName(const QString &text) const
{
    for (const auto &[id, workbook] : m_workbooks)
        if (workbook->fileName() == text)
            return id;
    return -1;
}

Workbook *WorkbookBar::currentWorkbook() const
{
    return workbookAt(currentIndex());
}

QString WorkbookBar::currentWorkbookName() const
{
    // This is the text shown on the tab, which can differ from the workbook's name(), since
    // setWorkbookTabText changes the tab alone.
    return currentIndex() < 0 ? QString() : tabText(currentIndex());
}

Document *WorkbookBar::currentDocument() const
{
    Workbook *workbook = m_workbooks.empty() ? nullptr : currentWorkbook();
    return workbook ? workbook->currentDocument() : nullptr;
}

GraphicsScene *WorkbookBar::currentScene() const
{
    Workbook *workbook = m_workbooks.empty() ? nullptr : currentWorkbook();
    return workbook ? workbook->currentScene() : nullptr;
}

int WorkbookBar::currentSlideId() const
{
    Document *document = currentDocument();
    return document ? document->slideId() : -1;
}

int WorkbookBar::currentSlideCount() const
{
    // 0 means a current workbook without slides, -1 that there is no current workbook.
    Workbook *workbook = currentWorkbook();
    return workbook ? workbook->count() : -1;
}

bool WorkbookBar::isWorkbookModified(int tabIndex) const
{
    Workbook *workbook = workbookAt(tabIndex);
    return workbook && workbook->isModified();
}

bool WorkbookBar::hasModifiedWorkbook() const
{
    // Asks the workbooks that have a tab. A hidden viewer workbook would answer false anyway.
    for (int i = 0; i < count(); ++i)
        if (isWorkbookModified(i))
            return true;
    return false;
}

void WorkbookBar::setWorkbookTabText(int tabIndex, const QString &text)
{
    if (workbookAt(tabIndex))
        setTabText(tabIndex, text);
}

GraphicsScene *WorkbookBar::createSlide(int workbookId, int slideId, int kind)
{
    Workbook *workbook = findWorkbook(workbookId);
    return workbook ? workbook->createSlide(slideId, kind) : nullptr;
}

void WorkbookBar::removeSlide(int workbookId, int slideId)
{
    if (Workbook *workbook = findWorkbook(workbookId))
        workbook->removeSlide(slideId);
}

void WorkbookBar::setSlideName(int workbookId, int slideId, const QString &name, bool markModified)
{
    Workbook *workbook = findWorkbook(workbookId);
    if (workbook && !name.isEmpty())
        workbook->setSlideName(slideId, name, markModified);
}

QString WorkbookBar::slideName(int workbookId, int tabIndex) const
{
    // Takes the slide's tab position, whereas setSlideName takes a slide id; the two differ once
    // slide tabs are moved or slides are deleted.
    Workbook *workbook = findWorkbook(workbookId);
    return workbook ? workbook->slideTabText(tabIndex) : QString();
}

void WorkbookBar::updateAllImagesFromCache()
{
    for (const auto &[id, workbook] : m_workbooks)
        workbook->updateImagesFromCache();
}

void WorkbookBar::hideAllTextEditors()
{
    for (const auto &[id, workbook] : m_workbooks)
        workbook->hideTextEditors();
}

void WorkbookBar::rebuildTabs()
{
    // The pages survive losing their tabs, and the table still holds them. They come back in
    // ascending id order, whatever order the user had dragged them into, with name() as text in
    // place of anything set by setWorkbookTabText.
    while (count() > 0)
        removeTab(0);
    for (const auto &[id, workbook] : m_workbooks) {
        workbook->rebuildTabs();
        addTab(workbook, workbook->name());
    }
}

void WorkbookBar::removeEmptySlidesAction()
{
    if (Workbook *workbook = currentWorkbook())
        workbook->removeEmptySlides();
}

void WorkbookBar::workbookTabChanged(int index)
{
    // Tab changes while a document loads come from building its workbook, not from the user, and
    // are not passed to the board.
    if (m_board && m_board->slideServices() && m_board->slideServices()->isLoadingDocument())
        return;
    // The index is -1 after the last tab goes, which gives no workbook. One without a current
    // slide is not reported either.
    Workbook *workbook = workbookAt(index);
    if (!workbook || !m_board)
        return;
    if (Document *document = workbook->currentDocument())
        m_board->tabChanged(workbook, document);
}

// ---- Information and files ----

void WorkbookBar::writeWorkbook(Workbook *workbook, WbNetworkImpl *transport, int messageWorkbookId,
                                const QString &fileName, const QString &clientInfo,
                                bool withProperties)
{
    if (workbook)
        workbook->writeWorkbook(transport, messageWorkbookId, fileName, clientInfo, withProperties);
}

void WorkbookBar::sendWorkbookInfo(Workbook *workbook, WbNetworkImpl *transport,
                                   const QString &fileName, const QString &clientInfo,
                                   bool withProperties)
{
    if (workbook)
        workbook->sendWorkbookInfo(transport, fileName, clientInfo, withProperties);
}

void WorkbookBar::sendSlideInfo(Workbook *workbook, WbNetworkImpl *transport, GraphicsScene *scene,
                                bool withDetails)
{
    if (workbook)
        workbook->sendSlideInfo(transport, scene, withDetails);
}

bool WorkbookBar::writeSlides(WbNetworkImpl *transport, bool modifiedValue)
{
    Workbook *workbook = currentWorkbook();
    // The histories carry workbook id 0 whatever the workbook's own id is, so a workbook with id 3
    // is written as 0. Each slide written whole also sets the workbook's modified flag to
    // modifiedValue, even if another slide fails and the result is false.
    return workbook && workbook->writeSlides(transport, modifiedValue, 0);
}

void WorkbookBar::sendEmptyMap(WbNetworkImpl *transport)
{
    if (transport)
        transport->SendMap(QVariantMap());
}

bool WorkbookBar::hasSavedSlides(int workbookId) const
{
    Workbook *workbook = findWorkbook(workbookId);
    return workbook && workbook->hasSavedSlides();
}

void WorkbookBar::applyLoadedInfo(int workbookId, const QString &text)
{
    // This changes the workbook's name and file name but not its tab text on the bar, which has to
    // be set separately.
    if (Workbook *workbook = findWorkbook(workbookId))
        workbook->applyLoadedInfo(text);
}

} // namespace ZB
