/*
 * Shows a block of HTML on a slide and keeps a separate picture of it, rendered only on request.
 * New content goes through setHtml, which lays it out with bounded picture sizes, records what the
 * picture must show in m_imageSource and drops m_image; textImage then renders from that record
 * when next called. A later change of width, rotation or opacity does not touch the record, so the
 * picture keeps showing the text as of the last setHtml. SafeTextDocument answers resource
 * requests both for the item and for the scratch documents that read or merge character formats.
 */
#include "whiteboard/model/text.h"

#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/htmlbounds.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimerEvent>
#include <QToolTip>
#include <QImage>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ZB {

namespace {

// Decodes "data:[<media type>][;base64],<data>"; null on a malformed URL.
QVariant decodeDataUrl(const QUrl &url)
{
    // The URL is split while still encoded, and only the part after the comma is percent-decoded.
    // For "data:text/css;base64,QUJD" the comma is at 20, the header is the 15 characters
    // "text/css;base64", and the payload "QUJD" decodes to "ABC".
    const QByteArray whole = url.toEncoded(QUrl::FullyEncoded);
    const qsizetype comma = whole.indexOf(',');
    if (!whole.startsWith("data:") || comma < 0)
        return {};
    const QByteArray header = whole.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    if (header.endsWith(";base64")) {
        auto decoded = QByteArray::fromBase64Encoding(payload);
        return decoded ? QVariant(*decoded) : QVariant();
    }
    return QVariant(payload);
}

QImage transparentDot()
{
    // The format needs an alpha channel to be see-through, and a new QImage has uninitialised
    // pixels, so the fill is required.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    return dot;
}

// The picture of an image resource, decoded once here; a picture larger than a slide can be,
// or one the reader refuses, gives the transparent dot. A small compressed file can declare
// any number of pixels, so the size is checked before anything is decoded.
QImage decodePicture(const QByteArray &bytes)
{
    // The reader keeps a pointer to the buffer, so the buffer is declared first and outlives it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // QImageReader gives the size without decoding the pixels, or an invalid size for a format
    // that cannot tell it beforehand. Such a format is refused along with the oversized ones.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return transparentDot();
    const QImage picture = reader.read();
    return picture.isNull() ? transparentDot() : picture;
}

} // namespace

// Tries a data: URL, then a program resource, then refuses. A data: URL that does not decode falls
// through with resourcePath still empty and so ends in the same refusal. Images are returned as a
// decoded QImage, which keeps Qt from having to decode the bytes itself and bypass the size check.
QVariant SafeTextDocument::loadResource(int type, const QUrl &name)
{
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("data")) {
        const QVariant decoded = decodeDataUrl(name);
        if (decoded.isValid())
            return type == QTextDocument::ImageResource
                       ? QVariant(decodePicture(decoded.toByteArray()))
                       : decoded;
    }
    // Both accepted spellings end as a resource path for QFile: "qrc:/a.png" has the path "/a.png"
    // and becomes ":/a.png". For any other scheme this stays empty and no file is opened.
    QString resourcePath;
    if (scheme == QLatin1String("qrc"))
        resourcePath = QLatin1Char(':') + name.path();
    else if (scheme.isEmpty() && name.path().startsWith(QLatin1String(":/")))
        resourcePath = name.path();
    // A refused picture must still resolve to something: Qt's image handler reads the name as a
    // file itself when a document gives it nothing.
    const QVariant refused = type == QTextDocument::ImageResource
                                 ? QVariant(transparentDot())
                                 : QVariant(QString());
    if (resourcePath.isEmpty())
        return refused;
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return refused;
    if (type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(file.readAll());
    if (type == QTextDocument::ImageResource)
        return decodePicture(file.readAll());
    return file.readAll();
}

Text::Text(int id, const QString &html, GraphicsScene *scene)
    : Item(id)
{
    // Replaced before any HTML is set, so that the first layout already resolves its resources
    // through SafeTextDocument. The cast picks one of the two QObject bases; without it the
    // conversion to a QObject parent would be ambiguous.
    QGraphicsTextItem::setDocument(new SafeTextDocument(static_cast<QGraphicsTextItem *>(this)));
    setAcceptHoverEvents(true);
    if (!html.isEmpty())
        setHtml(html);
    // Without ItemSendsGeometryChanges Qt would not report position changes to itemChange, which
    // hides the tooltip on a move.
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable
             | QGraphicsItem::ItemSendsGeometryChanges);
    setTextWidth(document()->textWidth());
    // The parameter hides the member of the same name, hence this->id. With no scene the -1 stays
    // until addToScene replaces it.
    if (this->id == -1 && scene)
        this->id = scene->nextItemId();
}

Text::~Text()
{
    // Both steps belong in this body. The blink's timer runs on the text item's object, which
    // still exists here, and once the base destructors run a virtual call no longer reaches
    // Text::itemChange, so the departure is reported by hand with a value that holds no scene.
    m_blink.stop(textObject());
    GraphicsScene::trackSceneChange(this, this, ItemSceneChange, QVariant());
}

void Text::setHtml(const QString &html)
{
    setLaidOutHtml(html);
    if (html.isEmpty())
        return;
    // Empty HTML has returned above, so the last record and picture survive it. The HTML is stored
    // as given, before its pictures were bounded; renderImage passes it through setLaidOutHtml
    // again, which applies the same bounds.
    m_imageSource = ImageSource{html, textWidth(), rotation(), opacity(), defaultTextColor()};
    m_image = QPixmap();
}

void Text::setLaidOutHtml(const QString &html)
{
    // Every HTML a text shows passes here, from the user's editor, a peer, a file or a drop.
    QGraphicsTextItem::setHtml(boundedHtml(html));
    // A picture's size is declared by the HTML, apart from its pixels: a few bytes can lay out
    // a picture of any size. None is laid out larger than a slide can be.
    QTextDocument *doc = document();
    // A picture run that must shrink. The runs are collected first and changed after the walk,
    // because changing a format alters the fragments the iterator is standing on. Positions stay
    // valid between the changes, since a new format neither adds nor removes characters.
    struct Oversized
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Oversized> oversized;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            // A side the HTML does not declare reads as 0, so the larger declared side decides.
            const double w = format.width(), h = format.height();
            const double side = std::max(w, h);
            if (side <= kMaxPictureSide)
                continue;
            // Both sides shrink by one factor to keep the proportions: with the limit L, a picture
            // of 2L by L gets 0.5 and becomes L by L/2. An infinite side has no usable factor; 0
            // marks that case, and each side is then clamped on its own.
            const double scale = std::isfinite(side) ? kMaxPictureSide / side : 0.0;
            auto bounded = [scale](double v) {
                return scale > 0 ? v * scale : std::clamp(v, 0.0, double(kMaxPictureSide));
            };
            // Only declared sides are written back. Setting a missing one would pin it to 0
            // instead of leaving it to be derived from the picture.
            if (format.hasProperty(QTextFormat::ImageWidth))
                format.setWidth(bounded(w));
            if (format.hasProperty(QTextFormat::ImageHeight))
                format.setHeight(bounded(h));
            oversized.push_back({fragment.position(), fragment.length(), format});
        }
    }
    for (const Oversized &o : oversized) {
        QTextCursor cursor(doc);
        cursor.setPosition(o.position);
        cursor.setPosition(o.position + o.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(o.format);
    }
}

void Text::setBoundedTextWidth(double width)
{
    // Only the upper end is bounded, so -1, which means no wrapping, passes through unchanged.
    setTextWidth(std::min(width, double(kMaxPictureSide)));
}

QPixmap Text::textImage() const
{
    // The picture is a cache, which is why m_image is mutable. If rendering yields nothing,
    // m_image stays null and the next call tries again.
    if (m_image.isNull() && m_imageSource)
        renderImage();
    return m_image;
}

void Text::renderImage() const
{
    // Cleared first, so each early return below leaves no picture.
    m_image = QPixmap();
    // A second item shows the text as it was when its HTML was set; the picture is taken
    // from the bounds of that item, so its position plays no part.
    QGraphicsScene scratch;
    // Built with empty HTML and filled through setLaidOutHtml, so the copy makes no record of its
    // own. The width precedes the rotation because setRotation turns about the centre of the
    // current bounds. After addItem the scratch scene owns the copy and deletes it on return.
    auto *copy = new Text(id, QString(), nullptr);
    copy->setOpacity(m_imageSource->opacity);
    copy->setDefaultTextColor(m_imageSource->color);
    copy->setLaidOutHtml(m_imageSource->html);
    copy->setTextWidth(m_imageSource->textWidth);
    copy->setRotation(m_imageSource->rotation);
    scratch.addItem(copy);
    const QRectF r = copy->QGraphicsTextItem::boundingRect();
    double w = std::floor(r.width());
    double h = std::floor(r.height());
    // The picture follows the text's size, which outside HTML decides; a large text is
    // rendered scaled down rather than allocating a picture of its size.
    if (w > kMaxTextImageSide || h > kMaxTextImageSide) {
        // A text of 4096 by 1000 gets the factor 0.5 and a picture of 2048 by 500. The lower bound
        // of 1 keeps the short side of a very long, thin text from rounding down to nothing.
        const double scale = kMaxTextImageSide / std::max(w, h);
        w = std::max(1.0, std::floor(w * scale));
        h = std::max(1.0, std::floor(h * scale));
    }
    // Stated as a negation so that a side that is not a number fails as well; the conversion to
    // int below needs real values.
    if (!(w >= 1 && h >= 1))
        return;
    QPixmap picture{int(w), int(h)};
    if (picture.isNull())
        return;
    // A new pixmap has undefined contents, and the text does not cover all of it.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is assigned to m_image. The source is
        // the scene's bounds, rotation included, fitted into a picture sized from the unrotated
        // text: 200 by 100 turned by 90 degrees occupies 100 by 200 and is drawn at half size.
        QPainter painter(&picture);
        scratch.render(&painter, QRectF(picture.rect()), scratch.itemsBoundingRect(),
                       Qt::KeepAspectRatio);
    }
    m_image = picture;
}

QByteArray Text::textImageData() const
{
    QByteArray bytes;
    // May render first. The PNG bytes are not kept, so each call encodes again.
    const QPixmap picture = textImage();
    if (picture.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

Item *Text::clone() const
{
    // The copy has the same id and belongs to no scene; the caller owns it until it is added to
    // one.
    auto *copy = new Text(id, toHtml(), nullptr);
    copy->setPos(pos());
    // The width first: the rotation turns about the centre of the text as it wraps.
    copy->setTextWidth(textWidth());
    copy->setRotation(rotation());
    copy->setOpacity(opacity());
    copy->setDefaultTextColor(defaultTextColor());
    copy->setZValue(zValue());
    return copy;
}

void Text::setPos(const QPointF &pos)
{
    // Moves that Qt makes itself, such as a drag, do not pass here, so m_savedPos still holds the
    // earlier place afterwards.
    m_savedPos = QVariant(pos);
    QGraphicsItem::setPos(pos);
}

void Text::addToScene(GraphicsScene *scene)
{
    if (!scene)
        return;
    // The id first, so the slide files the item under the id it keeps.
    if (id == -1)
        id = scene->nextItemId();
    // The scene takes ownership of the item.
    scene->addItem(this);
}

void Text::removeFromScene(QGraphicsScene *scene)
{
    // QGraphicsScene gives ownership back on removal; the item is not deleted and can be added
    // again.
    if (scene)
        scene->removeItem(this);
}

QTextCharFormat Text::lastCharFormat() const
{
    SafeTextDocument scratch;
    scratch.setHtml(toHtml());
    QTextCursor cursor(&scratch);
    // Selecting the whole document leaves the cursor at its end, and charFormat describes the
    // character just before the cursor, hence the last one.
    cursor.select(QTextCursor::Document);
    return cursor.charFormat();
}

QPen Text::pen() const
{
    const QTextCharFormat format = lastCharFormat();
    const QColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                             ? format.foreground().color()
                             : QColor(Qt::black);
    return QPen(QBrush(color), 0);
}

QBrush Text::brush() const
{
    const QTextCharFormat format = lastCharFormat();
    const QColor color = format.hasProperty(QTextFormat::BackgroundBrush)
                             ? format.background().color()
                             : QColor(Qt::black);
    return QBrush(color, Qt::SolidPattern);
}

// Merging overwrites only the properties set in the given format, so sizes, weights and links of
// single characters survive a colour change. The result returns through setHtml, which makes a new
// record for the picture with the item's present width, rotation, opacity and colour.
void Text::mergeFormat(const QTextCharFormat &format)
{
    SafeTextDocument scratch;
    scratch.setHtml(toHtml());
    QTextCursor cursor(&scratch);
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    setHtml(scratch.toHtml());
}

void Text::setPen(const QPen &pen)
{
    QTextCharFormat format;
    format.setForeground(QBrush(pen.color(), Qt::SolidPattern));
    mergeFormat(format);
}

void Text::setBrush(const QBrush &brush)
{
    QTextCharFormat format;
    format.setBackground(QBrush(brush.color(), Qt::SolidPattern));
    mergeFormat(format);
}

void Text::setRect(const QRectF &rect)
{
    // Must come before the width changes, while the scene can still see the old bounds; otherwise
    // its index and repainting would go stale.
    prepareGeometryChange();
    const QRectF before = this->rect();
    setBoundedTextWidth(rect.width());
    const QRectF after = this->rect();
    const QPointF shift = after.topLeft() - before.topLeft();
    setTransform(QTransform::fromTranslate(shift.x(), shift.y()), true);
}

QVariantMap Text::sourceToMap(const ImageSource &source)
{
    // The keys must match those in sourceFromMap. A map rather than the struct lets the record sit
    // inside the undo state's QVariant.
    return {{QStringLiteral("h"), source.html},
            {QStringLiteral("tw"), source.textWidth},
            {QStringLiteral("ro"), source.rotation},
            {QStringLiteral("o"), source.opacity},
            {QStringLiteral("c"), source.color}};
}

Text::ImageSource Text::sourceFromMap(const QVariantMap &map)
{
    // A missing key reads as zero, not as the struct's default: without "tw" the width would be 0
    // instead of -1. The map must therefore be one that sourceToMap made.
    return {map.value(QStringLiteral("h")).toString(), map.value(QStringLiteral("tw")).toDouble(),
            map.value(QStringLiteral("ro")).toDouble(), map.value(QStringLiteral("o")).toDouble(),
            map.value(QStringLiteral("c")).value<QColor>()};
}

QVariant Text::undoState() const
{
    // What the picture shows, not its pixels: a history of text changes must not hold a
    // picture per change.
    return QVariantMap{{QStringLiteral("h"), toHtml()},
                       {QStringLiteral("tw"), textWidth()},
                       {QStringLiteral("tf"), transform()},
                       {QStringLiteral("ti"), m_imageSource ? QVariant(sourceToMap(*m_imageSource))
                                                            : QVariant()}};
}

void Text::restoreUndoState(const QVariant &state)
{
    const QVariantMap map = state.toMap();
    if (map.isEmpty())
        return;
    // Set on the text item itself: setHtml would record the picture anew, at the rotation the
    // item has now rather than the one it was recorded at.
    setLaidOutHtml(map.value(QStringLiteral("h")).toString());
    // Taken without the bound because undoState read it off the item itself; -1 restores an
    // unwrapped text.
    setTextWidth(map.value(QStringLiteral("tw")).toDouble());
    setTransform(map.value(QStringLiteral("tf")).value<QTransform>());
    const QVariant source = map.value(QStringLiteral("ti"));
    if (source.isValid())
        m_imageSource = sourceFromMap(source.toMap());
    else
        m_imageSource.reset();
    // The cached picture may belong to the record just replaced.
    m_image = QPixmap();
}

QList<QRectF> Text::resizeHandleRects() const
{
    const QRectF r = rect();
    return {ItemUtil::squareAround(QPointF(r.x() + r.width(), r.y() + r.height() / 2))};
}

void Text::mirrorHorizontally()
{
    // Maps x to 2 * cx - x, which leaves the centre in place: with bounds from 0 to 100, x = 10
    // goes to 90. The matrix is combined with the present transform, so mirroring twice at the
    // same width cancels out. A mirrored item turns the other way, so 30 degrees become 330; 0
    // becomes 360, the same angle.
    const QRectF b = QGraphicsTextItem::boundingRect();
    const double cx = b.left() + b.width() / 2;
    setTransform(QTransform(-1, 0, 0, 1, 2 * cx, 0), true);
    setRotation(360 - rotation());
}

void Text::mirrorVertically()
{
    // The same with y mapped to 2 * cy - y: at a height of 40, y = 10 goes to 30.
    const QRectF b = QGraphicsTextItem::boundingRect();
    const double cy = b.top() + b.height() / 2;
    setTransform(QTransform(1, 0, 0, -1, 0, 2 * cy), true);
    setRotation(360 - rotation());
}

QVariantMap Text::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), ItemText);
    map.insert(QStringLiteral("h"), toHtml());
    map.insert(QStringLiteral("o"), opacity());
    map.insert(QStringLiteral("p"), pos());
    map.insert(QStringLiteral("ro"), rotation());
    map.insert(QStringLiteral("tw"), textWidth());
    map.insert(QStringLiteral("z"), zValue());
    // Renders the picture if it is due and encodes it, which makes this the costly entry. fromMap
    // reads neither "ti" nor "r".
    map.insert(QStringLiteral("ti"), textImageData());
    map.insert(QStringLiteral("r"), rect());
    return map;
}

void Text::fromMap(const QVariantMap &map)
{
    if (!ItemUtil::acceptMap(map, "Text"))
        return;
    setHtml(map.value(QStringLiteral("h")).toString());
    // The width is set before the rotation, whose origin is the centre of the text as wrapped.
    setBoundedTextWidth(map.value(QStringLiteral("tw")).toDouble());
    setZValue(map.value(QStringLiteral("z")).toDouble());
    setOpacity(map.value(QStringLiteral("o")).toDouble());
    setRotation(map.value(QStringLiteral("ro")).toDouble());
    // Calls the base directly, so m_savedPos is left alone, unlike in setPos.
    QGraphicsItem::setPos(map.value(QStringLiteral("p")).toPointF());
}

void Text::setRotation(double degrees)
{
    // Qt stores the origin as a fixed point that does not follow the size, so it is taken anew on
    // each call: a text of 100 by 40 turns about (50, 20).
    setTransformOriginPoint(rect().center());
    QGraphicsItem::setRotation(degrees);
}

QPolygonF Text::toPolygon() const
{
    const QRectF r = rect();
    // In the item's own coordinates, with the first corner repeated to close the outline.
    return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()});
}

void Text::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // The option is const, so the flag is cleared on a copy. Without the flag the base class does
    // not draw its own selection frame, and only the blinking outline below shows.
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    QGraphicsTextItem::paint(painter, &plain, widget);
    if (isSelected())
        ItemUtil::drawSelectionOutline(painter, outlineRect(), m_blink.dashOffset());
}

void Text::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    setSelected(true);
    // In a scene of another class the cast gives null, and the double click only selects.
    if (auto *slide = qobject_cast<GraphicsScene *>(scene()))
        slide->openTextEditor(this, true);
}

QVariant Text::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Tracking sees each change before this class reacts to it, whatever its kind; the base class
    // decides the returned value.
    GraphicsScene::trackSceneChange(this, this, change, value);
    if (change == ItemSelectedHasChanged && scene()) {
        m_blink.selectionChanged(textObject(), value.toBool());
    } else if (change == ItemPositionChange && isSelected() && scene() && QToolTip::isVisible()) {
        // The hint was placed for the old position and would stay behind while the item moves.
        QToolTip::hideText();
    }
    return QGraphicsTextItem::itemChange(change, value);
}

void Text::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // The hint is placed through a view, and with several views there is no single one to choose.
    if (isSelected() && scene() && scene()->views().size() == 1) {
        QGraphicsView *view = scene()->views().first();
        const QRectF r = rect();
        const QPoint at(int(std::lround(x())),
                        int(std::lround(y())) + int((r.top() + r.height()) / 2));
        QToolTip::showText(view->mapToGlobal(at), QObject::tr("Double click to edit"));
    }
    QGraphicsTextItem::hoverMoveEvent(event);
}

void Text::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    if (QToolTip::isVisible())
        QToolTip::hideText();
    QGraphicsTextItem::hoverLeaveEvent(event);
}

void Text::timerEvent(QTimerEvent *event)
{
    m_blink.tick(textObject(), event->timerId(), this);
    // paint reads the dash offset, so the outline has to be repainted for a new offset to show.
    update(outlineRect());
}

} // namespace ZB
