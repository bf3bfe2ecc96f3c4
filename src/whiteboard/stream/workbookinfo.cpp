// What a workbook tells the session and its files about itself and its slides, and writing a
// whole workbook for a file.

#include "whiteboard/stream/workbook.h"

#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/stream/wbtransports.h"

#include "foundation/dialogs.h"

#include <QBuffer>
#include <QDateTime>
#include <QPainter>
#include <QPixmap>

namespace ZB {

namespace {

// The slide drawn into exactly 64 x 64 pixels (stretched, as peers expect the thumbnail of the
// slide information), as PNG bytes. Rendered straight at that size: a full-size render first
// would cost the whole slide's pixels.
QByteArray slideThumbnail(GraphicsScene *scene)
{
    QPixmap picture(64, 64);
    picture.fill(Qt::white);
    if (!scene->sceneRect().isEmpty()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        scene->render(&painter, QRectF(picture.rect()), scene->sceneRect(), Qt::IgnoreAspectRatio);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QVariantMap Workbook::workbookProperties(const QString &fileName, const QString &clientInfo) const
{
    QVariantMap map;
    map.insert(QStringLiteral("fileName"), fileName);
    map.insert(QStringLiteral("dateCreated"),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // A workbook whose slides were all deleted has no current slide; the key is then left out
    // and a reader shows no particular slide.
    if (GraphicsScene *current = currentScene())
        map.insert(QStringLiteral("slideIndex"), current->slideId());
    map.insert(QStringLiteral("canSave"), true);
    map.insert(QStringLiteral("canPrint"), true);
    map.insert(QStringLiteral("canEdit"), true);
    map.insert(QStringLiteral("clientInfo"), clientInfo);
    QString owner = qEnvironmentVariable("USERNAME");
    if (owner.isEmpty())
        owner = qEnvironmentVariable("USER");
    if (!owner.isEmpty())
        map.insert(QStringLiteral("owner"), owner);
    return map;
}

QVariantMap Workbook::slideDetails(GraphicsScene *scene) const
{
    QVariantMap map;
    if (!scene)
        return map;
    const QList<QGraphicsView *> views = scene->views();
    const int position = views.isEmpty() ? -1 : indexOf(views.first());
    map.insert(QStringLiteral("name"), position >= 0 ? tabText(position) : QString());
    map.insert(QStringLiteral("thumbnail"), slideThumbnail(scene));
    map.insert(QStringLiteral("undoIndex"), scene->undoStack()->index());
    map.insert(QStringLiteral("position"), position);
    map.insert(QStringLiteral("slideRect"), scene->sceneRect());
    // The kind, as a new slide announces it: without it a reader rebuilds a process diagram as
    // a drawing slide, where none of its symbols can live.
    map.insert(QStringLiteral("type"), scene->slideType());
    return map;
}

void Workbook::sendWorkbookInfo(WbNetworkImpl *transport, const QString &fileName,
                                const QString &clientInfo, bool withProperties)
{
    if (!transport)
        return;
    transport->SendInfo(m_workbookId, -1,
                        withProperties ? workbookProperties(fileName, clientInfo) : QVariantMap());
}

void Workbook::sendSlideInfo(WbNetworkImpl *transport, GraphicsScene *scene, bool withDetails)
{
    if (!transport || !scene)
        return;
    transport->SendInfo(m_workbookId, scene->slideId(),
                        withDetails ? slideDetails(scene) : QVariantMap());
}

void Workbook::writeWorkbook(WbNetworkImpl *transport, int messageWorkbookId,
                             const QString &fileName, const QString &clientInfo,
                             bool withProperties)
{
    if (!transport)
        return;
    QVariantMap properties;
    if (withProperties) {
        m_fileName = fileName;
        properties = workbookProperties(fileName, clientInfo);
    }
    transport->SendInfo(messageWorkbookId, -1, properties);
    for (const auto &[slideId, view] : m_slides) {
        GraphicsScene *scene = view->graphicsScene();
        if (!scene)
            continue;
        transport->SendInfo(messageWorkbookId, slideId,
                            withProperties ? slideDetails(scene) : QVariantMap());
    }
}

bool Workbook::writeSlides(WbNetworkImpl *transport, bool modifiedValue, int messageWorkbookId)
{
    if (!transport)
        return false;
    // The codec answers true whatever the file did; a file transport knows better.
    auto *file = dynamic_cast<WbSave2File *>(transport);
    bool all = true;
    for (const auto &[slideId, view] : m_slides) {
        GraphicsScene *scene = view->graphicsScene();
        if (!scene)
            continue;
        const bool written =
            scene->writeCommands(transport, messageWorkbookId) && !(file && file->HasWriteError());
        if (written) {
            m_modified = modifiedValue;
            scene->setSavedCommandCount(scene->undoStack()->count());
        } else {
            all = false;
            ShowMessageBox(QMessageBox::Warning, tr("Error saving file"),
                           tr("Failed to save the slide"), this, QMessageBox::Ok);
        }
    }
    return all;
}

bool Workbook::hasSavedSlides() const
{
    for (const auto &[slideId, view] : m_slides) {
        GraphicsScene *scene = view->graphicsScene();
        if (scene && scene->savedCommandCount() > 0)
            return true;
    }
    return false;
}

void Workbook::setSlidesPublished(bool published)
{
    for (const auto &[slideId, view] : m_slides)
        setSlidePublished(slideId, published);
}

void Workbook::applyLoadedInfo(const QString &text)
{
    for (const auto &[slideId, view] : m_slides)
        if (GraphicsScene *scene = view->graphicsScene())
            scene->applySlideInfo(m_workbookId);
    m_fileName = text;
    m_name = text;
}

} // namespace ZB
