#pragma once

// One whiteboard document: an ordered set of slides shown as the tabs of a tab widget. A
// workbook creates slides of both kinds, keeps the table from slide id to slide view (ordered
// by id, so files, printing and rebuilt tabs have a stable order), owns its picture store, its
// identity and modified state, offers the slide tab menu, and reports slide changes to the
// window. It also builds the information it tells the session and workbook files about itself
// and its slides, and writes whole workbooks for files.
//
// A viewer workbook is the presenter's shared workbook as a viewer sees it: read-only, no tab
// menu, never modified, one slide tab ("Shared Slide") at a time.
//
// Ownership: the workbook owns its slide views and their scenes (a view does not own its
// scene); both go when the slide is deleted or the workbook is destroyed.
//
// Threads: the GUI thread only.

#include "whiteboard/model/boardservices.h"
#include "whiteboard/stream/wbimagecache.h"

#include <QMultiMap>
#include <QPixmap>
#include <QPoint>
#include <QTabWidget>

#include <functional>
#include <map>
#include <set>

class QAction;
class QMenu;

namespace ZB {

class Document;
class DocumentView;
class GraphicsScene;
class GraphicsView;
class IWbBoard;
class WbNetworkImpl;

class Workbook : public QTabWidget, public IWorkbook, public IWbImageOwner
{
    Q_OBJECT

public:
    enum SlideKind { OrdinarySlideKind = 0, DiagramSlideKind = 1 };

    // A process-diagram slide: its scene and view (whose name is its base name). Supplied by the
    // process-diagram module; without one, slides of kind 1 are not created.
    using DiagramSlideFactory = std::function<std::pair<GraphicsScene *, GraphicsView *>(
        IWbBoard *board, Workbook *workbook, int slideId, const QRectF &rect)>;
    static void setDiagramSlideFactory(DiagramSlideFactory factory);
    // Asks for a text (the rename question); tests answer it themselves. The default is a
    // QInputDialog. An empty answer or a cancel changes nothing.
    using TextPrompt = std::function<QString(QWidget *parent, const QString &title,
                                             const QString &label, const QString &text)>;
    static void setTextPrompt(TextPrompt prompt);

    // Only the workbook bar makes workbooks; board is not owned.
    Workbook(QWidget *parent, IWbBoard *board, int workbookId, const QString &name, bool viewer);
    ~Workbook() override;

    // ---- IWorkbook / IWbImageOwner ----
    int id() const override { return m_workbookId; }
    bool isEditingDisabled() const override { return m_viewer; }
    QByteArray imageBytes(int key) const override;
    // Nothing while the window loads a document; otherwise sets the flag and has the window
    // refresh the workbook's tab text.
    void setModified(bool modified) override;
    // (picture id, slide id) per use: each slide's background picture, the pictures of its
    // history's image items, and the pictures its history's background commands set, so a
    // saved workbook keeps what undo can bring back.
    QMultiMap<int, int> imageUses() const override;

    int workbookId() const { return m_workbookId; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    bool viewerWorkbook() const { return m_viewer; }
    bool isModified() const { return !m_viewer && m_modified; }
    bool published() const { return m_published; }
    void setPublished(bool published) { m_published = published; }
    // The published mark of one slide's information and history.
    bool isSlidePublished(int slideId) const { return m_publishedSlides.count(slideId) != 0; }
    void setSlidePublished(int slideId, bool published);
    int contextTabIndex() const { return m_contextTabIndex; }
    WbImageCache &imageCache() { return m_cache; }
    const WbImageCache &imageCache() const { return m_cache; }
    // The slide menu (empty for a viewer workbook).
    QMenu *slideMenu() const { return m_menu; }

    // ---- Slides ----
    // Slide id -1 draws the next free id. Kind 0 ordinary, 1 process diagram; any other kind
    // creates nothing (null). The new slide's tab becomes current.
    GraphicsScene *createSlide(int slideId, int kind);
    // The next slide id the counter gives (skipping ids the table already holds).
    int nextSlideId();
    void deleteSlide(GraphicsView *view);
    void removeSlide(int slideId);
    // Deletes every slide whose history is empty; marks the workbook modified.
    void removeEmptySlides();
    GraphicsScene *findScene(int slideId) const;
    Document *findDocument(int slideId) const;
    GraphicsView *findView(int slideId) const;
    GraphicsScene *currentScene() const;
    Document *currentDocument() const;
    DocumentView *currentDocumentView() const;
    GraphicsScene *sceneAt(int tabIndex) const;
    // In ascending slide id.
    QList<GraphicsView *> slideViews() const;
    QList<int> slideIds() const;
    QString slideTabText(int tabIndex) const;
    // Ordinary slides: the tab text; the kept name stays.
    void setSlideName(int slideId, const QString &name, bool markModified);
    void moveSlideTab(GraphicsView *view, int index);
    void showSlide(int workbookId, int slideId);
    void rebuildTabs();
    // The picture of a cache entry, decoded from its bytes; null when missing or undecodable.
    QPixmap cachedPixmap(int id) const;
    // Pushes one background-rectangle command per slide (asking first when contents would be
    // hidden).
    void resizeAllSlides(const QRectF &oldRect, const QRectF &newRect);
    void hideTextEditors();
    void sendWorkbookRemoved();
    void deleteAllSlides();

    // ---- Information and files ----
    // The workbook properties: fileName, dateCreated, slideIndex (omitted without a current
    // slide), canSave, canPrint, canEdit, clientInfo and owner (omitted when unknown).
    QVariantMap workbookProperties(const QString &fileName, const QString &clientInfo) const;
    // name, thumbnail (64 x 64 PNG), undoIndex, position (tab index) and slideRect.
    QVariantMap slideDetails(GraphicsScene *scene) const;
    void sendWorkbookInfo(WbNetworkImpl *transport, const QString &fileName,
                          const QString &clientInfo, bool withProperties);
    void sendSlideInfo(WbNetworkImpl *transport, GraphicsScene *scene, bool withDetails);
    // The workbook information and every slide's information under the given workbook id.
    void writeWorkbook(WbNetworkImpl *transport, int messageWorkbookId, const QString &fileName,
                       const QString &clientInfo, bool withProperties);
    // Every slide's history under the given workbook id. A slide written whole sets the
    // modified flag to the given value and its saved index; a failure is reported in a box and
    // the next slide follows. True when every slide was written.
    bool writeSlides(WbNetworkImpl *transport, bool modifiedValue, int messageWorkbookId);
    bool hasSavedSlides() const;
    void setSlidesPublished(bool published);
    // After a file was read: every slide applies its kept information; the file name and the
    // name become the text.
    void applyLoadedInfo(const QString &text);

Q_SIGNALS:
    void updateImagesFromCacheSignal();

public Q_SLOTS:
    void currentSlideChanged(int index);
    void tabPositionChanged(int from, int to);
    void slidesTabBarContextMenuRequested(const QPoint &point);
    void removeSlideAction();
    void renameSlideAction();
    void duplicateSlideAction();
    void updateImagesFromCache();

private:
    GraphicsView *viewAt(int tabIndex) const;
    void addSlideTab(GraphicsView *view, const QString &text);

    IWbBoard *m_board;
    int m_workbookId;
    QString m_name;
    QString m_fileName;
    QMenu *m_menu;
    QAction *m_deleteAction;
    QAction *m_renameAction;
    QAction *m_duplicateAction;
    int m_contextTabIndex = -1;
    bool m_modified = false;
    std::map<int, GraphicsView *> m_slides;
    bool m_viewer;
    WbImageCache m_cache;
    bool m_published = false;
    std::set<int> m_publishedSlides;
    int m_slideCounter = -1;
};

} // namespace ZB
