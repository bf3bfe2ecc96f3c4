/*
 * Holds the slides of one workbook: m_slides maps a slide id to its view, each view leads to its
 * scene, and the tabs show these views. createSlide builds and registers a view and scene pair,
 * and deleteSlide takes the pair out of the tabs, the map and the board's undo group before
 * freeing it. A workbook with a received id shows one slide in a single tab, so a view may well be
 * registered without having a tab. Picture bytes live apart in m_cache and reach the scenes
 * through updateImagesFromCache. Edits are noted through setModified, while the context menu slots
 * also pass removals and duplications to the board.
 */
#include "whiteboard/stream/workbook.h"

#include "whiteboard/model/commandbackground.h"
#include "whiteboard/model/commandshape.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbboard.h"

#include "foundation/dialogs.h"

#include <QAction>
#include <QBuffer>
#include <QImageReader>
#include <QInputDialog>
#include <QMenu>
#include <QTabBar>
#include <QUndoGroup>

namespace ZB {

namespace {

// Shared by all workbooks. The function-local static is built on first use, so a setter may run
// early in start-up; until one does, the factory is empty and createSlide refuses diagram slides.
Workbook::DiagramSlideFactory &diagramFactory()
{
    static Workbook::DiagramSlideFactory factory;
    return factory;
}

Workbook::TextPrompt &textPrompt()
{
    static Workbook::TextPrompt prompt;
    return prompt;
}

// Local workbook ids come from the bar's counter; ids above this one are received workbooks.
constexpr int kLastLocalWorkbookId = 0x0FFFFFFF;

} // namespace

void Workbook::setDiagramSlideFactory(DiagramSlideFactory factory)
{
    diagramFactory() = std::move(factory);
}

// An installed prompt takes precedence over the input dialog in renameSlideAction; an empty one
// brings the dialog back.
void Workbook::setTextPrompt(TextPrompt prompt)
{
    textPrompt() = std::move(prompt);
}

Workbook::Workbook(QWidget *parent, IWbBoard *board, int workbookId, const QString &name,
                   bool viewer)
    : QTabWidget(parent),
      m_board(board),
      m_workbookId(workbookId),
      m_name(name),
      m_menu(new QMenu(this)),
      m_viewer(viewer),
      m_cache(this)
{
    setDocumentMode(true);
    setMovable(true);
    setTabsClosable(false);
    setTabShape(QTabWidget::Triangular);
    setTabPosition(QTabWidget::South);
    setUsesScrollButtons(true);
    setContextMenuPolicy(Qt::CustomContextMenu);

    // Connected before there is any tab, so the first slide added is already reported to the
    // board.
    connect(this, &QTabWidget::currentChanged, this, &Workbook::currentSlideChanged);

    QAction *separator = new QAction(m_menu);
    separator->setSeparator(true);
    m_deleteAction = new QAction(tr("Delete Slide"), m_menu);
    m_renameAction = new QAction(tr("Rename Slide"), m_menu);
    m_duplicateAction = new QAction(tr("Duplicate Slide"), m_menu);
    // A viewer creates the actions too, so the connections below need no null checks, but its menu
    // stays empty.
    if (!m_viewer) {
        m_menu->addAction(m_renameAction);
        m_menu->addAction(m_duplicateAction);
        m_menu->addAction(separator);
        m_menu->addAction(m_deleteAction);
    }

    connect(this, &QWidget::customContextMenuRequested, this,
            &Workbook::slidesTabBarContextMenuRequested);
    connect(tabBar(), &QTabBar::tabMoved, this, &Workbook::tabPositionChanged);
    connect(m_deleteAction, &QAction::triggered, this, &Workbook::removeSlideAction);
    connect(m_renameAction, &QAction::triggered, this, &Workbook::renameSlideAction);
    connect(m_duplicateAction, &QAction::triggered, this, &Workbook::duplicateSlideAction);
    connect(this, &Workbook::updateImagesFromCacheSignal, this, &Workbook::updateImagesFromCache);
}

// Deleting the slides uses m_board to reach the undo group, so a board that was given must outlive
// the workbook.
Workbook::~Workbook()
{
    deleteAllSlides();
}

QByteArray Workbook::imageBytes(int key) const
{
    return m_cache.entry(key).bytes;
}

// Ignored in both directions while a document is loading, so filling a workbook from a file does
// not mark it changed. Otherwise the board refreshes the name on every call, even when the flag
// keeps its value.
void Workbook::setModified(bool modified)
{
    if (m_board && m_board->slideServices() && m_board->slideServices()->isLoadingDocument())
        return;
    m_modified = modified;
    if (m_board)
        m_board->setWorkbookName();
}

void Workbook::setSlidePublished(int slideId, bool published)
{
    if (published)
        m_publishedSlides.insert(slideId);
    else
        m_publishedSlides.erase(slideId);
}

// ---- Slides ----

int Workbook::nextSlideId()
{
    // A slide made with a given id (received or read) leaves the counter alone; a drawn id
    // skips ids in use so every id names one slide.
    do {
        // With the counter at 2 and slides 3 and 4 received, this steps to 5. Since it counts up
        // before testing, an id drawn earlier is not drawn again after its slide is deleted.
        ++m_slideCounter;
    } while (m_slides.count(m_slideCounter) != 0);
    return m_slideCounter;
}

// addTab makes only the first tab current by itself, hence the explicit switch. Either way
// currentChanged can reach the board from here.
void Workbook::addSlideTab(GraphicsView *view, const QString &text)
{
    const int index = addTab(view, text);
    setCurrentIndex(index);
}

// An id of -1 draws the next free one. Returns null, with any existing slide of that id untouched,
// when the kind is unknown or the diagram factory is missing or fails: the old slide is replaced
// only once its successor exists.
GraphicsScene *Workbook::createSlide(int slideId, int kind)
{
    if (slideId == -1)
        slideId = nextSlideId();
    IWhiteboardWindow *services = m_board ? m_board->slideServices() : nullptr;
    GraphicsScene *scene = nullptr;
    GraphicsView *view = nullptr;
    const QSize canvas = services ? services->defaultCanvasSize() : QSize(640, 480);
    if (kind == OrdinarySlideKind) {
        auto *document = new Document(services, this, slideId);
        // A new slide has the window's default canvas size.
        document->setSlideRect(QRectF(0, 0, canvas.width(), canvas.height()));
        scene = document;
        view = new DocumentView(services, this, document, QStringLiteral("slide"));
    } else if (kind == DiagramSlideKind && diagramFactory()) {
        std::tie(scene, view) = diagramFactory()(m_board, this, slideId,
                                                 QRectF(0, 0, canvas.width(), canvas.height()));
        // The factory may deliver only half of the pair; deleting the null half does nothing.
        if (!scene || !view) {
            delete view;
            delete scene;
            return nullptr;
        }
    } else {
        return nullptr;
    }

    // The number follows the id, not the tab position: id 0 gives "slide1", wherever its tab is
    // moved.
    const QString text = view->name() + QString::number(slideId + 1);
    // The id now names the new slide: a slide that had it (the presenter made a slide under
    // that id again) is replaced.
    auto old = m_slides.find(slideId);
    if (old != m_slides.end()) {
        GraphicsView *displaced = old->second;
        // Unregistered before its tab goes, because removeTab can signal a new current tab and
        // code run by that signal must not find the old view under this id.
        m_slides.erase(old);
        const int tab = indexOf(displaced);
        if (tab >= 0)
            removeTab(tab);
        GraphicsScene *displacedScene = displaced->graphicsScene();
        if (m_board && m_board->undoGroup() && displacedScene)
            m_board->undoGroup()->removeStack(displacedScene->undoStack());
        // The view goes before the scene it shows, and the scene pointer was fetched above while
        // the view was still alive.
        delete displaced;
        delete displacedScene;
    }
    // The view enters m_slides only after this call, so a board notified by the tab change must
    // use the document it is handed; a search by id finds nothing yet.
    addSlideTab(view, text);
    view->setName(text);
    m_slides[slideId] = view;
    if (m_viewer)
        view->setInputEnabled(false);
    // The first tab alone does not count as a change; from the second on, a new slide does.
    if (count() > 1)
        setModified(true);
    return scene;
}

// Frees both view and scene, so the caller's pointers are dead afterwards. It neither tells the
// session nor marks the workbook modified; callers do that where it applies.
void Workbook::deleteSlide(GraphicsView *view)
{
    if (!view)
        return;
    // removeTab only detaches the page and does not delete it. A view without a tab gives -1 here
    // and is still deleted below.
    const int tab = indexOf(view);
    if (tab >= 0)
        removeTab(tab);
    GraphicsScene *scene = view->graphicsScene();
    if (scene) {
        auto entry = m_slides.find(scene->slideId());
        // The id may by now belong to another view, whose entry must stay.
        if (entry != m_slides.end() && entry->second == view)
            m_slides.erase(entry);
        m_publishedSlides.erase(scene->slideId());
        if (m_board && m_board->undoGroup())
            m_board->undoGroup()->removeStack(scene->undoStack());
    } else {
        // Without a scene there is no id to look up, so the entry is searched by pointer. The loop
        // ends at once because erasing invalidates the iterator.
        for (auto it = m_slides.begin(); it != m_slides.end(); ++it) {
            if (it->second == view) {
                m_slides.erase(it);
                break;
            }
        }
    }
    delete view;
    delete scene;
}

void Workbook::removeSlide(int slideId)
{
    GraphicsView *view = findView(slideId);
    if (view && view->graphicsScene() && view->graphicsScene()->slideId() == slideId)
        deleteSlide(view);
}

// Empty means a history without commands, not a scene without items; a slide whose commands are
// all undone still counts as used. The loop runs over a copy of the ids because deleteSlide
// changes m_slides.
void Workbook::removeEmptySlides()
{
    const QList<int> ids = slideIds();
    for (int id : ids) {
        GraphicsView *view = findView(id);
        GraphicsScene *scene = view ? view->graphicsScene() : nullptr;
        if (scene && scene->undoStack()->count() == 0)
            deleteSlide(view);
    }
    setModified(true);
}

GraphicsView *Workbook::findView(int slideId) const
{
    const auto it = m_slides.find(slideId);
    return it == m_slides.end() ? nullptr : it->second;
}

GraphicsScene *Workbook::findScene(int slideId) const
{
    GraphicsView *view = findView(slideId);
    return view ? view->graphicsScene() : nullptr;
}

// Null for an unknown id and also for a slide whose view is not a DocumentView, so callers can use
// it to pass over other kinds.
Document *Workbook::findDocument(int slideId) const
{
    auto *view = qobject_cast<DocumentView *>(findView(slideId));
    return view ? qobject_cast<Document *>(view->document()) : nullptr;
}

// Takes a tab position, which changes when tabs are dragged, not a slide id. A position outside
// the bar, such as -1 when there are no tabs, gives null.
GraphicsView *Workbook::viewAt(int tabIndex) const
{
    return qobject_cast<GraphicsView *>(widget(tabIndex));
}

GraphicsScene *Workbook::sceneAt(int tabIndex) const
{
    GraphicsView *view = viewAt(tabIndex);
    return view ? view->graphicsScene() : nullptr;
}

GraphicsScene *Workbook::currentScene() const
{
    return sceneAt(currentIndex());
}

DocumentView *Workbook::currentDocumentView() const
{
    return qobject_cast<DocumentView *>(currentWidget());
}

Document *Workbook::currentDocument() const
{
    DocumentView *view = currentDocumentView();
    return view ? qobject_cast<Document *>(view->document()) : nullptr;
}

// Returns a copy in the map's order rather than the tab order; deleteAllSlides relies on it being
// a copy.
QList<GraphicsView *> Workbook::slideViews() const
{
    QList<GraphicsView *> views;
    for (const auto &[id, view] : m_slides)
        views << view;
    return views;
}

QList<int> Workbook::slideIds() const
{
    QList<int> ids;
    for (const auto &[id, view] : m_slides)
        ids << id;
    return ids;
}

QString Workbook::slideTabText(int tabIndex) const
{
    return tabText(tabIndex);
}

void Workbook::setSlideName(int slideId, const QString &name, bool markModified)
{
    auto *view = qobject_cast<DocumentView *>(findView(slideId));
    if (!view)
        return;
    const int tab = indexOf(view);
    if (tab >= 0)
        setTabText(tab, name);
    if (markModified)
        setModified(true);
}

// An actual move comes back through tabMoved to tabPositionChanged, which marks the workbook
// modified. An index outside the bar is ignored.
void Workbook::moveSlideTab(GraphicsView *view, int index)
{
    if (!view)
        return;
    const int from = indexOf(view);
    if (from >= 0 && index >= 0 && index < count())
        tabBar()->moveTab(from, index);
}

void Workbook::showSlide(int workbookId, int slideId)
{
    GraphicsView *view = findView(slideId);
    if (!view)
        return;
    // The presenter's workbook 3 arrives as 0x10000003, above the limit, and takes the single-tab
    // path below; a local 3 just switches tabs.
    if (workbookId <= kLastLocalWorkbookId) {
        setCurrentWidget(view);
        return;
    }
    // The removed views stay in m_slides, so a later call can show them again.
    while (count() > 0)
        removeTab(0);
    addSlideTab(view, tr("Shared Slide"));
}

// Brings back every registered view under its own name after showSlide reduced the tabs to one.
// Tabs then follow the map's order, so an arrangement made by dragging is lost.
void Workbook::rebuildTabs()
{
    while (count() > 0)
        removeTab(0);
    for (const auto &[id, view] : m_slides)
        addTab(view, view->name());
}

QPixmap Workbook::cachedPixmap(int id) const
{
    if (!m_cache.contains(id))
        return QPixmap();
    // The buffer reads from this local array, which therefore has to outlive the reader. Data that
    // cannot be decoded ends as a null pixmap, the same answer as for an unknown id.
    QByteArray bytes = m_cache.entry(id).bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format comes from the data itself; the reader's allocation limit guards against
    // pictures that announce huge sizes.
    QImageReader reader(&buffer);
    return QPixmap::fromImage(reader.read());
}

// Maps picture id to slide id, with one entry per use, so pairs repeat. If slide 1 changed its
// background from 4 to 7, the current background gives (7, 1) and the command adds (4, 1) and (7,
// 1). Replaced pictures and undone commands are included because undo or redo can need them again.
QMultiMap<int, int> Workbook::imageUses() const
{
    QMultiMap<int, int> uses;
    for (const auto &[slideId, view] : m_slides) {
        GraphicsScene *scene = view->graphicsScene();
        if (!scene)
            continue;
        if (scene->backgroundImageKey() >= 0)
            uses.insert(scene->backgroundImageKey(), slideId);
        const UndoStack *stack = scene->undoStack();
        for (int i = 0; i < stack->count(); ++i) {
            const QUndoCommand *command = stack->command(i);
            if (auto *add = dynamic_cast<const AddShapeCommand *>(command)) {
                if (auto *image = dynamic_cast<const Image *>(add->item()))
                    uses.insert(image->cacheKey(), slideId);
            } else if (auto *bg = dynamic_cast<const SetBackgroundImageCommand *>(command)) {
                for (int key : {bg->oldImageId(), bg->newImageId()})
                    if (key >= 0)
                        uses.insert(key, slideId);
            }
        }
    }
    return uses;
}

void Workbook::resizeAllSlides(const QRectF &oldRect, const QRectF &newRect)
{
    bool hides = false;
    for (const auto &[id, view] : m_slides) {
        GraphicsScene *scene = view->graphicsScene();
        if (!scene)
            continue;
        const QRectF contents = scene->contentsRect();
        // Contents 800 by 500 against a new 640 by 600 are too wide, so the question is asked; an
        // equal size still fits. One slide that does not fit is enough, and the question comes
        // once for all slides.
        if (contents.width() > newRect.width() || contents.height() > newRect.height())
            hides = true;
    }
    if (hides) {
        const int answer = ShowMessageBox(
            QMessageBox::Warning, tr("Confirm resizing"),
            tr("Some parts of the shapes on the slides will be hidden if the slides are "
               "resized.\nDo you want to resize anyway?"),
            this, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            // Nothing has been pushed yet, so declining only needs to put the current slide back
            // to its old rectangle.
            if (GraphicsScene *current = currentScene())
                current->setSlideRect(oldRect);
            return;
        }
    }
    for (const auto &[id, view] : m_slides) {
        GraphicsScene *scene = view->graphicsScene();
        if (!scene)
            continue;
        // Every slide gets a command in its own history, so the resize is undone slide by slide.
        // The background is set again afterwards, when the new rectangle is in force.
        scene->undoStack()->push(new SetBackgroundRectCommand(scene, oldRect, newRect, true,
                                                              scene->undoStack()->count()));
        scene->setBackgroundImage(scene->backgroundImageKey());
    }
}

void Workbook::hideTextEditors()
{
    for (const auto &[id, view] : m_slides)
        if (auto *document = findDocument(id))
            document->hideTextEditor();
}

void Workbook::sendWorkbookRemoved()
{
    // Slide id -1 addresses the whole workbook, which is how OnRemove reads it on the receiving
    // side. The slides held here are not touched.
    if (m_board)
        m_board->sendRemoveSlide(m_workbookId, -1);
}

void Workbook::deleteAllSlides()
{
    const QList<GraphicsView *> views = slideViews();
    for (GraphicsView *view : views)
        deleteSlide(view);
    m_slides.clear();
    m_cache.clearImages();
}

// ---- Slots ----

void Workbook::currentSlideChanged(int index)
{
    // Index -1, reported when the last tab goes, finds no widget and ends here, as does a slide
    // whose view is not a DocumentView.
    auto *view = qobject_cast<DocumentView *>(widget(index));
    if (!view || !m_board)
        return;
    if (auto *document = qobject_cast<Document *>(view->document()))
        m_board->tabChanged(this, document);
}

void Workbook::tabPositionChanged(int from, int to)
{
    if (from != to)
        setModified(true);
}

void Workbook::slidesTabBarContextMenuRequested(const QPoint &point)
{
    // The point is in workbook coordinates, so it is mapped to the bar first. A click outside the
    // tabs gives -1 and opens no menu.
    const int tab = tabBar()->tabAt(tabBar()->mapFromParent(point));
    if (tab < 0)
        return;
    m_menu->move(mapToGlobal(point));
    // show() returns at once, unlike exec(), so the tab index stored next is in place before an
    // action can be triggered.
    m_menu->show();
    m_contextTabIndex = tab;
    setCurrentIndex(tab);
}

void Workbook::removeSlideAction()
{
    GraphicsView *view = viewAt(m_contextTabIndex);
    if (!view || !view->graphicsScene())
        return;
    const int answer = ShowMessageBox(
        QMessageBox::Warning, tr("Cannot undo"),
        tr("Deleting the slide cannot be undone.\nDo you want to continue?"), this,
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    // Sent before the deletion, since the slide id is read from the scene that deleteSlide frees.
    if (m_board)
        m_board->sendRemoveSlide(m_workbookId, view->graphicsScene()->slideId());
    deleteSlide(view);
    setModified(true);
}

void Workbook::renameSlideAction()
{
    GraphicsView *view = viewAt(m_contextTabIndex);
    if (!view)
        return;
    QString answer;
    if (textPrompt()) {
        answer = textPrompt()(this, tr("New Slide Name"), tr("New Name:"), view->name());
    } else if (!IsDialogTestMode()) {
        answer = QInputDialog::getText(this, tr("New Slide Name"), tr("New Name:"),
                                       QLineEdit::Normal, view->name());
    }
    if (answer.isEmpty())
        return;
    // The name is kept in the view as well as on the tab, because rebuildTabs takes its texts from
    // the views.
    view->setName(answer);
    setTabText(m_contextTabIndex, answer);
    setModified(true);
}

void Workbook::duplicateSlideAction()
{
    GraphicsView *view = viewAt(m_contextTabIndex);
    if (!view || !view->graphicsScene())
        return;
    if (m_board)
        m_board->duplicateSlide(m_workbookId, view->graphicsScene()->slideId());
    setModified(true);
}

// Runs on updateImagesFromCacheSignal, which OnImage emits after storing bytes, so a picture may
// arrive later than the shape or background using it. Shapes that already have a pixmap are left
// alone; those whose picture is still missing wait for the next signal.
void Workbook::updateImagesFromCache()
{
    for (const auto &[id, view] : m_slides) {
        GraphicsScene *scene = view->graphicsScene();
        if (!scene)
            continue;
        if (scene->backgroundImageKey() >= 0)
            scene->setBackgroundImage(scene->backgroundImageKey());
        const UndoStack *stack = scene->undoStack();
        for (int i = 0; i < stack->count(); ++i) {
            auto *add = dynamic_cast<const AddShapeCommand *>(stack->command(i));
            auto *image = add ? dynamic_cast<Image *>(add->item()) : nullptr;
            if (image && image->pixmap().isNull()) {
                const QPixmap picture = cachedPixmap(image->cacheKey());
                if (!picture.isNull())
                    image->setPixmap(picture);
            }
        }
    }
}

} // namespace ZB
