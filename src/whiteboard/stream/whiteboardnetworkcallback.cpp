#include "whiteboard/stream/whiteboardnetworkcallback.h"

#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbboard.h"
#include "whiteboard/stream/workbook.h"

#include "foundation/log.h"

#include <cmath>

namespace ZB {

WhiteboardNetworkCallback::WhiteboardNetworkCallback(IWbBoard *board, bool fromNetwork,
                                                     int targetWorkbookId, int targetSlideId)
    : m_board(board),
      m_fromNetwork(fromNetwork),
      m_targetWorkbookId(targetWorkbookId),
      m_targetSlideId(targetSlideId)
{
}

WhiteboardNetworkCallback::~WhiteboardNetworkCallback() = default;

bool WhiteboardNetworkCallback::isAcceptableSlideRect(const QRectF &rect)
{
    const double values[] = {rect.x(), rect.y(), rect.width(), rect.height()};
    for (double v : values)
        if (!std::isfinite(v) || std::abs(v) > kMaxPictureSide)
            return false;
    return rect.width() >= 0 && rect.height() >= 0;
}

void WhiteboardNetworkCallback::OnCallState(WbCallState state)
{
    if (m_board)
        m_board->callStateChanged(state);
}

void WhiteboardNetworkCallback::OnHello(const QVariantMap &map)
{
    if (m_board)
        m_board->checkHelloReply(map);
}

void WhiteboardNetworkCallback::OnMap(const QVariantMap &) {}

void WhiteboardNetworkCallback::OnBatch(short, short, bool) {}

bool WhiteboardNetworkCallback::addressesTheSession(const char *what) const
{
    if (m_fromNetwork)
        return true;
    // A file, a paste or a slide copy carries its own ids (0 in files), which the session's
    // id mapping would turn into the presenter's workbook 0: opening a file or copying a slide
    // while watching a presentation would move, show or remove the presenter's slides.
    LogMessage(QStringLiteral("Whiteboard: %1 read from a file or copy ignored")
                   .arg(QLatin1String(what)),
               LogMore);
    return false;
}

void WhiteboardNetworkCallback::OnCurrentSlide(short workbookId, short slideId, bool flag)
{
    if (!m_board || !addressesTheSession("current slide"))
        return;
    if (workbookId == -2 && slideId == -2) {
        m_board->setGuestPointersAllowed(flag);
        return;
    }
    // A process diagram is shown as a drawing is; only a drawing has a pointer to switch off.
    GraphicsScene *scene = m_board->findScene(mappedId(workbookId), slideId);
    if (!scene) {
        m_board->setCurrentDocument(workbookId, slideId);
        return;
    }
    m_board->setCurrentDocument(scene->workbookId(), scene->slideId());
    if (auto *document = qobject_cast<Document *>(scene))
        document->setPointerMode(2);
    m_board->setHistoryVisibility(false);
}

void WhiteboardNetworkCallback::OnRemove(short workbookId, short slideId)
{
    if (!m_board || !addressesTheSession("removal"))
        return;
    if (workbookId >= 0 && slideId >= 0)
        m_board->removeSlide(mappedId(workbookId), slideId);
    else if (workbookId >= 0 && slideId == -1)
        m_board->removeWorkbook(mappedId(workbookId));
    else if (workbookId == -1 && slideId == -1)
        m_board->removeSharedWorkbooks();
}

void WhiteboardNetworkCallback::OnUndoIndex(short workbookId, short slideId, int undoIndex,
                                            bool flag)
{
    // A file's slides take their undo index from their slide information, a copied slide from
    // its source, once the history is read.
    if (!m_board || !addressesTheSession("undo index"))
        return;
    GraphicsScene *document = m_board->findScene(mappedId(workbookId), slideId);
    if (!document)
        return;
    if (flag && undoIndex == 0) {
        // The sender cleared the slide (its history starts afresh and its items are gone), so
        // this copy drops its history, its background and its items too.
        document->undoStack()->clear();
        const QList<QGraphicsItem *> items = document->items();
        for (QGraphicsItem *graphicsItem : items) {
            // Items of the history went with their commands; anything left is taken off.
            if (Item *item = document->toItem(graphicsItem))
                document->removeShape(item);
        }
        document->setBackgroundImage(-1);
        return;
    }
    m_board->setSuppressPublish(true);
    document->undoStack()->setIndex(undoIndex);
    m_board->setCurrentDocument(mappedId(workbookId), slideId);
    m_board->setSuppressPublish(false);
}

void WhiteboardNetworkCallback::OnImage(short workbookId, short imageId, const QString &format,
                                        const QByteArray &bytes)
{
    if (!m_board || bytes.isEmpty())
        return;
    Workbook *workbook =
        m_board->findWorkbook(m_fromNetwork ? mappedId(workbookId) : m_targetWorkbookId);
    if (!workbook)
        return;
    workbook->imageCache().addImage(imageId, bytes, format);
    Q_EMIT workbook->updateImagesFromCacheSignal();
}

void WhiteboardNetworkCallback::OnImageReference(short workbookId, short slideId, short imageId,
                                                 bool add)
{
    if (!m_board)
        return;
    Workbook *workbook =
        m_board->findWorkbook(m_fromNetwork ? mappedId(workbookId) : m_targetWorkbookId);
    if (workbook)
        workbook->imageCache().setReference(nullptr, imageId, slideId, add);
}

void WhiteboardNetworkCallback::OnInfo(short workbookId, short slideId, const QVariantMap &map)
{
    if (!m_board || map.contains(QStringLiteral("videoCommand")))
        return;
    bool isNumber = false;
    int kind = map.value(QStringLiteral("type")).toInt(&isNumber);
    if (!isNumber)
        kind = 0;

    if (slideId == -1) {
        m_board->setWorkbookInfo(map);
        if (m_fromNetwork)
            m_board->showViewerWorkbook(true, mappedId(workbookId));
        else
            m_targetWorkbookId =
                m_board->newWorkbook(false, -1, QStringLiteral("workbook"), true);
        return;
    }

    if (!m_fromNetwork) {
        if (m_targetWorkbookId < 0)
            return;
        GraphicsScene *scene = m_board->findScene(m_targetWorkbookId, slideId);
        if (scene && scene->slideType() != kind && scene->undoStack()->count() == 0
            && (kind == GraphicsScene::OrdinarySlide || kind == GraphicsScene::ProcessDiagramSlide)) {
            // The new workbook's own empty first slide shares its id with the file's slide of
            // another kind: the file's kind wins, or the slide's history would find no place.
            m_board->removeSlide(m_targetWorkbookId, slideId);
            scene = nullptr;
        }
        if (!scene)
            scene = m_board->newSlide(false, m_targetWorkbookId, slideId, kind);
        if (!scene)
            return;
        QVariantMap kept = map;
        const QRectF rect = map.value(QStringLiteral("slideRect")).toRectF();
        if (!isAcceptableSlideRect(rect)) {
            LogMessage(QStringLiteral("Whiteboard: slide %1 read with an unusable size; kept at "
                                      "its own")
                           .arg(slideId),
                       LogMore);
            kept.remove(QStringLiteral("slideRect"));
        }
        scene->setSlideInfo(kept);
        return;
    }

    const int mapped = mappedId(workbookId);
    GraphicsScene *scene = m_board->newSlide(false, mapped, slideId, kind);
    if (!scene)
        return;
    const QRectF rect = map.value(QStringLiteral("slideRect")).toRectF();
    if (rect.width() != 0 || rect.height() != 0 || std::isnan(rect.width())
        || std::isnan(rect.height())) {
        if (isAcceptableSlideRect(rect))
            scene->setSlideRect(rect);
        else
            LogMessage(QStringLiteral("Whiteboard: received slide %1 with an unusable size; "
                                      "kept at the default")
                           .arg(slideId),
                       LogMore);
    }
    m_board->setCurrentDocument(mapped, slideId);
    m_board->sendPointerSettings();
}

} // namespace ZB
