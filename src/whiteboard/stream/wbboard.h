#pragma once

// What the message layer (the callback that applies received messages, the image cache) and
// the workbooks ask of the whiteboard window. The window lives above them and implements this
// interface; tests fake it.
//
// Threads: the GUI thread only.

#include "whiteboard/stream/wbnetworkimpl.h"

#include <QPointF>
#include <QString>
#include <QVariantMap>

class QUndoGroup;

namespace ZB {

class Document;
class GraphicsScene;
class IWhiteboardWindow;
class Workbook;

class IWbBoard
{
public:
    virtual ~IWbBoard() = default;

    // The services the slides themselves use (the same window).
    virtual IWhiteboardWindow *slideServices() = 0;

    // ---- Lookups ----
    virtual Workbook *findWorkbook(int workbookId) = 0;
    // The ordinary slide of that workbook and slide id; never a process-diagram slide.
    virtual Document *findDocument(int workbookId, int slideId) = 0;
    // The slide of either kind.
    virtual GraphicsScene *findScene(int workbookId, int slideId) = 0;
    // The window's undo group, which holds the stacks of the slides (may be null).
    virtual QUndoGroup *undoGroup() = 0;
    // Whether the local participant presents the whiteboard.
    virtual bool isPresenting() const = 0;

    // ---- Applying received messages ----
    virtual void callStateChanged(WbCallState state) = 0;
    virtual void checkHelloReply(const QVariantMap &map) = 0;
    // Shows that workbook and slide when they exist and raises the window.
    virtual void setCurrentDocument(int workbookId, int slideId) = 0;
    virtual void setGuestPointersAllowed(bool allowed) = 0;
    virtual void setHistoryVisibility(bool visible) = 0;
    // Remove without asking.
    virtual void removeSlide(int workbookId, int slideId) = 0;
    virtual void removeWorkbook(int workbookId) = 0;
    virtual void removeSharedWorkbooks() = 0;
    // A workbook with its first slide; -1 takes the next free id. Answers the id.
    virtual int newWorkbook(bool propagate, int workbookId, const QString &name, bool enable) = 0;
    // With visible and an id of 0 or more, a fresh received workbook under that id.
    virtual void showViewerWorkbook(bool visible, int sharedWorkbookId) = 0;
    // A slide of kind 0 or 1 under that id in an existing workbook; null otherwise.
    virtual GraphicsScene *newSlide(bool propagate, int workbookId, int slideId, int kind) = 0;
    virtual void setWorkbookInfo(const QVariantMap &map) = 0;
    virtual void sendPointerSettings() = 0;
    // The window's guard that keeps it from publishing what a change it did not make causes.
    virtual void setSuppressPublish(bool suppress) = 0;
    // Where pasted items land relative to where they were copied.
    virtual QPointF pasteOffset() const = 0;

    // ---- Pointers ----
    virtual void updateRemotePointer(int workbookId, int slideId, int pointerId,
                                     const QPointF &position, const QString &name, bool shown,
                                     bool presenter) = 0;
    virtual void sendCurrentSlide(int workbookId, int slideId, bool flag, bool publishFirst) = 0;
    virtual void sendPointerNamesShown(bool shown) = 0;
    virtual void sendPointersLocked(bool locked) = 0;
    virtual void setPointersLocked(bool locked) = 0;
    virtual void setPointerNamesShown(bool shown) = 0;
    // Whether the local participant's pointer is switched on.
    virtual bool isPointerOn() const = 0;

    // ---- Images ----
    // True when the picture message was handed to the session transport.
    virtual bool sendImage(int workbookId, int imageId, const QString &format,
                           const QByteArray &bytes) = 0;
    virtual void sendImageReference(int workbookId, int slideId, int imageId, bool add) = 0;

    // ---- Workbooks and the bar ----
    // The current workbook's tab text with "*" when it is modified.
    virtual void setWorkbookName() = 0;
    // Another ordinary slide became current.
    virtual void tabChanged(Workbook *workbook, Document *document) = 0;
    virtual void duplicateSlide(int workbookId, int slideId) = 0;
    // The remove message, when connected and presenting.
    virtual void sendRemoveSlide(int workbookId, int slideId) = 0;
    // Enables the document actions (false also takes every stack out of the undo group).
    virtual void setWorkbookActionsEnabled(bool enabled) = 0;
    // Makes that workbook current and saves it; true when saved.
    virtual bool saveDocument(int workbookId) = 0;
    // Sends the current slide and whatever of it the session has not received.
    virtual void publishSlide(Workbook *workbook, GraphicsScene *scene) = 0;
};

} // namespace ZB
