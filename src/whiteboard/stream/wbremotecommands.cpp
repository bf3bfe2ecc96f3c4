// Applying received and read command messages, and remote pointers.

#include "whiteboard/stream/whiteboardnetworkcallback.h"

#include "whiteboard/model/boardservices.h"
#include "whiteboard/model/command.h"
#include "whiteboard/stream/commandfactory.h"
#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbboard.h"
#include "whiteboard/stream/workbook.h"

#include "foundation/log.h"

namespace ZB {

void WhiteboardNetworkCallback::OnCommand(short workbookId, short slideId, int itemId,
                                          int undoIndex, const QVariantMap &map)
{
    if (!m_board)
        return;
    QVariantMap copy = map;
    const int commandId = copy.value(QStringLiteral("commandId")).toInt();

    // Slides of either kind: a process diagram's history travels and is stored exactly as a
    // drawing's, and the factory builds the items of both.
    GraphicsScene *slide = nullptr;
    bool send = false;
    if (m_fromNetwork || m_targetWorkbookId < 0) {
        slide = m_board->findScene(mappedId(workbookId), slideId);
    } else {
        send = true;
        if (m_targetSlideId == -1)
            m_targetSlideId = slideId;
        IWhiteboardWindow *services = m_board->slideServices();
        if (services && services->isLoadingDocument()) {
            // A file keeps its slides apart.
            slide = m_board->findScene(m_targetWorkbookId, slideId);
        } else if (workbookId == -1 && slideId == -1 && itemId == -1 && undoIndex == -1) {
            // A pasted item lands one paste offset further each time.
            slide = m_board->findScene(m_targetWorkbookId, m_targetSlideId);
            copy.insert(QStringLiteral("p"),
                        copy.value(QStringLiteral("p")).toPointF() + m_board->pasteOffset());
        } else {
            // A slide copy pours every command into the new slide.
            slide = m_board->findScene(m_targetWorkbookId, m_targetSlideId);
        }
    }
    if (!slide)
        return;

    if (commandId == CmdSetBackgroundRect) {
        for (const char *key : {"oldRect", "newRect"}) {
            if (!isAcceptableSlideRect(copy.value(QLatin1String(key)).toRectF())) {
                LogMessage(QStringLiteral("Whiteboard: slide size command with an unusable "
                                          "rectangle ignored"),
                           LogMore);
                return;
            }
        }
    }

    UndoStack *stack = slide->undoStack();
    AbstractCommand *command = commandFromMessage(slide, itemId, copy, send, stack->count());
    if (!m_fromNetwork) {
        // A picture read or pasted is used by this slide now, as an item or as its background;
        // the window may publish that, and the next save writes the picture because of it.
        int pictureId = -1;
        if (commandId == CmdAddShape) {
            if (auto *image = dynamic_cast<Image *>(command->item()))
                pictureId = image->cacheKey();
        } else if (commandId == CmdSetBackgroundImage && !dynamic_cast<UnknownCommand *>(command)) {
            pictureId = copy.value(QStringLiteral("ck")).toInt();
        }
        Workbook *workbook = m_board->findWorkbook(slide->workbookId());
        if (pictureId >= 0 && workbook)
            workbook->imageCache().setReference(m_board, pictureId, slide->slideId(), true);
    }
    stack->push(command);
    if (commandId == CmdSetBackgroundImageStyle)
        slide->update();
}

void WhiteboardNetworkCallback::OnPointer(short workbookId, short slideId, signed char pointerId,
                                          bool shown, const QVariantMap &map)
{
    if (!m_board)
        return;
    if (workbookId == -1 && slideId == -1 && !shown) {
        if (map.contains(QStringLiteral("gpp"))) {
            // Only the presenter's sends go out, so only the presenter answers.
            IWhiteboardWindow *services = m_board->slideServices();
            const bool permission = services && services->areGuestPointersAllowed()
                                    && m_board->isPointerOn();
            m_board->sendCurrentSlide(-2, -2, permission, false);
            m_board->sendPointerNamesShown(services && services->pointerNamesShown());
            m_board->sendPointersLocked(services && services->arePointersLocked());
            return;
        }
        if (map.contains(QStringLiteral("cp"))) {
            if (IWhiteboardWindow *services = m_board->slideServices()) {
                services->clearPointers(map.value(QStringLiteral("cp")).toBool());
                services->leavePointerMode();
            }
            return;
        }
        if (map.contains(QStringLiteral("lp"))) {
            m_board->setPointersLocked(map.value(QStringLiteral("lp")).toBool());
            return;
        }
        if (map.contains(QStringLiteral("pn"))) {
            m_board->setPointerNamesShown(map.value(QStringLiteral("pn")).toBool());
            return;
        }
    }

    const QPointF position = map.value(QStringLiteral("p")).toPointF();
    const QString name = map.value(QStringLiteral("name")).toString();
    if (Document *document = m_board->findDocument(mappedId(workbookId), slideId)) {
        if (pointerId != 0) {
            m_board->updateRemotePointer(workbookId, slideId, pointerId, position, name, shown,
                                         map.value(QStringLiteral("pr")).toBool());
            return;
        }
        if (shown) {
            document->setPointerMode(0);
            document->setMyPointerPosition(QPointF(qRound(position.x()), qRound(position.y())));
        } else {
            document->setPointerMode(2);
        }
        document->update();
        return;
    }
    // The presenter receives pointers on its own workbook under its own id.
    if (m_board->findDocument(workbookId, slideId))
        m_board->updateRemotePointer(workbookId, slideId, pointerId, position, name, shown, false);
}

} // namespace ZB
