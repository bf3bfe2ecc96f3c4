#pragma once

// Stand-ins for the whiteboard window and a workbook, recording what a slide asks of them, and
// slides of both kinds for items to enter.

#include "whiteboard/boardservices.h"
#include "whiteboard/graphicsscene.h"

#include <QMap>
#include <QPair>
#include <QStringList>

namespace wbtest {

class FakeWindow : public ZB::IWhiteboardWindow
{
public:
    QSize defaultCanvasSize() const override { return canvas; }
    void setDefaultCanvasSize(const QSize &size) override { canvas = size; }
    bool isPresenter() const override { return presenter; }
    bool isPointerModeOn() const override { return pointerMode; }
    QList<ZB::WbPointerRecord> pointers() const override { return pointerList; }
    bool pointerNamesShown() const override { return namesShown; }

    int zoomCount() const override { return int(zoomEntries.size()); }
    QVariant zoomData(int index) const override { return zoomEntries.value(index).second; }
    QString zoomCurrentText() const override { return zoomEntries.value(zoomCurrent).first; }
    void zoomRemoveLast() override { zoomEntries.removeLast(); }
    void zoomAppend(const QString &text, const QVariant &data) override
    {
        zoomEntries.append({text, data});
    }
    void zoomSetCurrent(int index) override
    {
        if (index >= 0 && index < zoomCount())
            zoomCurrent = index;
    }

    void moveSlideTab(int workbookId, int slideId, int position) override
    {
        calls << QStringLiteral("move %1 %2 %3").arg(workbookId).arg(slideId).arg(position);
    }
    void renameSlide(int workbookId, int slideId, const QString &name) override
    {
        calls << QStringLiteral("rename %1 %2 %3").arg(workbookId).arg(slideId).arg(name);
    }

    struct SentCommand
    {
        int workbookId;
        int slideId;
        int itemId;
        int undoIndex;
        QVariantMap map;
    };
    void sendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                     const QVariantMap &map) override
    {
        sent.append({workbookId, slideId, itemId, undoIndex, map});
    }
    int cacheImage(int workbookId, int slideId, const QPixmap &picture) override
    {
        calls << QStringLiteral("cacheImage %1 %2 %3x%4")
                     .arg(workbookId)
                     .arg(slideId)
                     .arg(picture.width())
                     .arg(picture.height());
        return nextImageKey;
    }
    int cacheImageFile(int workbookId, int slideId, const QString &fileName) override
    {
        calls << QStringLiteral("cacheImageFile %1 %2 %3").arg(workbookId).arg(slideId).arg(fileName);
        return nextImageKey;
    }

    QList<SentCommand> sent;
    int nextImageKey = -1;
    QSize canvas{800, 600};
    bool presenter = false;
    bool pointerMode = false;
    bool namesShown = false;
    QList<ZB::WbPointerRecord> pointerList;
    QList<QPair<QString, QVariant>> zoomEntries;
    int zoomCurrent = 0;
    QStringList calls;
};

class FakeWorkbook : public ZB::IWorkbook
{
public:
    int id() const override { return workbookId; }
    bool isEditingDisabled() const override { return editingDisabled; }
    QByteArray imageBytes(int key) const override { return cache.value(key); }

    int workbookId = 3;
    bool editingDisabled = false;
    QMap<int, QByteArray> cache;
};

// An ordinary slide until the interactive document exists.
class Slide : public ZB::GraphicsScene
{
public:
    Slide(ZB::IWhiteboardWindow *board = nullptr, ZB::IWorkbook *workbook = nullptr,
          const QRectF &rect = QRectF(0, 0, 800, 600))
        : GraphicsScene(board, workbook, 7, rect)
    {
    }
    int slideType() const override { return OrdinarySlide; }
};

class DiagramSlide : public ZB::GraphicsScene
{
public:
    DiagramSlide() : GraphicsScene(nullptr, nullptr, 8, QRectF(0, 0, 800, 600)) {}
    int slideType() const override { return ProcessDiagramSlide; }
};

} // namespace wbtest
