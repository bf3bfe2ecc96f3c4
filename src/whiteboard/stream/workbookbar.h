#pragma once

// The tab widget of the whiteboard window that holds every open workbook, one tab each. It owns
// the table from workbook id to workbook (ordered by id), hands out local workbook ids (0, 1,
// 2, ..., never reused), creates and removes workbooks with the close question, keeps the
// presenter's shared workbooks (ids above 0x0FFFFFFF) apart from the user's own, showing at
// most one of them as a tab, and answers the window's questions about the current workbook
// and slide.
//
// Threads: the GUI thread only.

#include <QTabWidget>
#include <QVariantMap>

#include <map>

namespace ZB {

class Document;
class GraphicsScene;
class IWbBoard;
class WbNetworkImpl;
class Workbook;

class WorkbookBar : public QTabWidget
{
    Q_OBJECT

public:
    // The first id of a received workbook: the sender's id XOR this bit.
    static constexpr int kSharedWorkbookBit = 0x10000000;
    static bool isSharedWorkbookId(int id) { return id > 0x0FFFFFFF; }

    // Made without a parent; the window places it. The board is not owned.
    explicit WorkbookBar(IWbBoard *board);
    ~WorkbookBar() override;

    // Id -1 draws the next local id. The name "workbook" becomes "workbook<id + 1>". A viewer
    // workbook (enable false) hides the tabs of the other viewer workbooks. An id the table
    // holds already is bound to the new workbook; the displaced one is released.
    int newWorkbook(const QString &name, int workbookId, bool enable);
    int nextWorkbookId();
    // Removes the tab and table entry and destroys the workbook, then publishes (presenter) or
    // announces the slide that is current now. No question, no remove message.
    void deleteWorkbook(Workbook *workbook);
    bool closeCurrentWorkbook();
    void removeSharedWorkbooks();
    void closeAllWorkbooks();
    void setCurrentDocument(int workbookId, int slideId);
    void setCurrentWorkbook(int workbookId);
    void resetPublishedState();

    Workbook *findWorkbook(int workbookId) const;
    Document *findDocument(int workbookId, int slideId) const;
    GraphicsScene *findScene(int workbookId, int slideId) const;
    int findWorkbookByFileName(const QString &text) const;
    Workbook *currentWorkbook() const;
    int currentWorkbookIndex() const { return currentIndex(); }
    QString currentWorkbookName() const;
    Document *currentDocument() const;
    GraphicsScene *currentScene() const;
    int currentSlideId() const;
    int currentSlideCount() const;
    bool isWorkbookModified(int tabIndex) const;
    bool hasModifiedWorkbook() const;
    void setWorkbookTabText(int tabIndex, const QString &text);
    GraphicsScene *createSlide(int workbookId, int slideId, int kind);
    void removeSlide(int workbookId, int slideId);
    void setSlideName(int workbookId, int slideId, const QString &name, bool markModified);
    QString slideName(int workbookId, int tabIndex) const;
    void updateAllImagesFromCache();
    void hideAllTextEditors();
    void rebuildTabs();
    // Ids in ascending order.
    QList<int> workbookIds() const;
    bool isClosing() const { return m_closing; }

    // ---- Information and files (forwarded to the workbook) ----
    void writeWorkbook(Workbook *workbook, WbNetworkImpl *transport, int messageWorkbookId,
                       const QString &fileName, const QString &clientInfo, bool withProperties);
    void sendWorkbookInfo(Workbook *workbook, WbNetworkImpl *transport, const QString &fileName,
                          const QString &clientInfo, bool withProperties);
    void sendSlideInfo(Workbook *workbook, WbNetworkImpl *transport, GraphicsScene *scene,
                       bool withDetails);
    // The current workbook's histories under workbook id 0.
    bool writeSlides(WbNetworkImpl *transport, bool modifiedValue);
    // A map message with an empty map (the separators of workbook files).
    void sendEmptyMap(WbNetworkImpl *transport);
    bool hasSavedSlides(int workbookId) const;
    void applyLoadedInfo(int workbookId, const QString &text);

public Q_SLOTS:
    bool removeWorkbook(int index, bool bForceClose);
    bool removeWorkbook(int index);
    void removeEmptySlidesAction();
    void workbookTabChanged(int index);

private:
    Workbook *workbookAt(int tabIndex) const;

    IWbBoard *m_board;
    std::map<int, Workbook *> m_workbooks;
    int m_workbookCounter = -1;
    bool m_closing = false;
};

} // namespace ZB
