// The text item: HTML from outside never reads local files, colours live in the characters,
// the text image is rendered once per change.

#include "wbfakes.h"

#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/text.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsSceneHoverEvent>
#include <QToolTip>
#include <QTemporaryDir>
#include <QUrl>

using namespace ZB;
using wbtest::pngBytes;

namespace {

} // namespace

TEST(WhiteboardText, OutsideHtmlCannotReadLocalFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("secret.png");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pngBytes(300, 300, Qt::red));
    }
    const QString dataUrl =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(40, 30, Qt::blue).toBase64());

    struct Row
    {
        const char *what;
        QString src;
        bool loads;
    } rows[] = {
        {"absolute path", file, false},
        {"file URL", QUrl::fromLocalFile(file).toString(), false},
        {"relative path", QStringLiteral("secret.png"), false},
        {"data URL", dataUrl, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString html = QStringLiteral("<p><img src=\"%1\"></p>").arg(row.src);
        Text text(1, html, nullptr);
        // Loading the 300 pixel picture would make the text at least that wide.
        EXPECT_LT(text.rect().width(), 250);
        const QVariant resource = text.document()->resource(QTextDocument::ImageResource, QUrl(row.src));
        QImage picture;
        if (resource.typeId() == QMetaType::QByteArray)
            picture.loadFromData(resource.toByteArray());
        else
            picture = resource.value<QImage>();
        EXPECT_EQ(picture.width() == 40, row.loads);
        EXPECT_NE(picture.width(), 300);
        if (row.loads)
            EXPECT_GE(text.rect().width(), 40);

        // The same through a received map and through the colour changes' scratch documents.
        Text received(2, QString(), nullptr);
        received.fromMap(QVariantMap{{"h", html}, {"o", 1.0}});
        EXPECT_LT(received.rect().width(), 250);
        received.setPen(QPen(Qt::green));
        EXPECT_LT(received.rect().width(), 250);
        EXPECT_LT(received.textImage().width(), 250);
    }
}

TEST(WhiteboardText, ColoursLiveInTheCharacters)
{
    Text plain(1, QStringLiteral("<p>plain</p>"), nullptr);
    EXPECT_EQ(plain.pen().color(), QColor(Qt::black));
    EXPECT_EQ(plain.pen().widthF(), 0.0);
    EXPECT_EQ(plain.brush().color(), QColor(Qt::black));
    EXPECT_EQ(plain.brush().style(), Qt::SolidPattern);

    plain.setPen(QPen(QBrush(Qt::blue), 5));
    EXPECT_EQ(plain.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(plain.pen().widthF(), 0.0);
    plain.setBrush(QBrush(Qt::red, Qt::NoBrush));
    EXPECT_EQ(plain.brush().color(), QColor(Qt::red));
    EXPECT_EQ(plain.brush().style(), Qt::SolidPattern);
}

TEST(WhiteboardText, EmptyHtmlKeepsThePreviousImage)
{
    Text text(1, QStringLiteral("<p>first</p>"), nullptr);
    const QByteArray image = text.textImageData();
    ASSERT_FALSE(image.isEmpty());
    text.setHtml(QString());
    EXPECT_EQ(text.textImageData(), image);
    EXPECT_TRUE(text.toPlainText().isEmpty());
}

TEST(WhiteboardText, MirroringTwiceRestores)
{
    Text text(1, QStringLiteral("<p>mirror me</p>"), nullptr);
    text.setRotation(20);
    const QTransform before = text.transform();
    text.mirrorHorizontally();
    EXPECT_EQ(text.rotation(), 340);
    text.mirrorHorizontally();
    EXPECT_EQ(text.rotation(), 20);
    EXPECT_EQ(text.transform(), before);
}

TEST(WhiteboardText, TextEntersAnySlideAndTakesAnId)
{
    wbtest::DiagramSlide diagram;
    Text text(-1, QStringLiteral("<p>x</p>"), nullptr);
    text.addToScene(&diagram);
    EXPECT_EQ(text.scene(), &diagram);
    EXPECT_EQ(text.id, 0);
    EXPECT_EQ(diagram.toItem(&text), &text);
    text.removeFromScene(&diagram);
}

TEST(WhiteboardText, TextImageSizeIsCapped)
{
    Text text(1, QString(), nullptr);
    text.setTextWidth(40000);
    text.setHtml(QStringLiteral("<p>wide</p>"));
    ASSERT_GT(text.rect().width(), kMaxPictureSide);
    EXPECT_LE(text.textImage().width(), kMaxPictureSide);
    EXPECT_LE(text.textImage().height(), kMaxPictureSide);
    EXPECT_FALSE(text.textImage().isNull());
}

namespace {
class EditingSlide : public wbtest::Slide
{
public:
    void openTextEditor(Item *text, bool existing) override
    {
        opened = text;
        openedExisting = existing;
    }
    Item *opened = nullptr;
    bool openedExisting = false;
};
} // namespace

TEST(WhiteboardText, DoubleClickAsksTheSlideForItsEditor)
{
    EditingSlide slide;
    ZB::GraphicsView view(nullptr, nullptr, &slide, "s");
    view.resize(300, 300);
    view.show();
    Text text(1, QStringLiteral("<p>edit me please</p>"), nullptr);
    slide.addShape(&text);
    text.setPos(QPointF(20, 20));
    const QPoint at = view.mapFromScene(text.mapToScene(text.rect().center()));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(slide.opened, &text);
    EXPECT_TRUE(slide.openedExisting);
    EXPECT_TRUE(text.isSelected());
    slide.removeShape(&text);
}

namespace {

// Hands the item a hover event of the given type, as the view does when the pointer moves.
void hover(QGraphicsScene &scene, QGraphicsItem &item, QEvent::Type type)
{
    QGraphicsSceneHoverEvent event(type);
    event.setScenePos(item.mapToScene(item.boundingRect().center()));
    event.setPos(item.boundingRect().center());
    scene.sendEvent(&item, &event);
}

QWidget *visibleTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return widget;
    return nullptr;
}

// Qt takes a tip down 300 ms after it is asked to and on its own only after ten seconds; a
// wait well below those ten seconds tells the two apart.
constexpr int kTipGoneMs = 6000;

} // namespace

TEST(WhiteboardText, EditHintWhileSelectedInTheOnlyView)
{
    QToolTip::hideText();
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 20000);

    wbtest::Slide slide;
    ZB::GraphicsView view(nullptr, nullptr, &slide, "s");
    view.resize(400, 300);
    view.move(50, 40);
    view.show();
    Text text(1, QStringLiteral("<p>hover over me</p>"), nullptr);
    slide.addShape(&text);
    text.setPos(QPointF(120.4, 80.6));

    // Not selected: no hint.
    hover(slide, text, QEvent::GraphicsSceneHoverEnter);
    hover(slide, text, QEvent::GraphicsSceneHoverMove);
    EXPECT_FALSE(QToolTip::isVisible());

    // Selected, but the slide is on two views: no hint either.
    text.setSelected(true);
    {
        ZB::GraphicsView second(nullptr, nullptr, &slide, "s2");
        hover(slide, text, QEvent::GraphicsSceneHoverMove);
        EXPECT_FALSE(QToolTip::isVisible());
    }

    // Selected in the only view: the hint, at the view point of the item's position moved down
    // by half the text's height (Qt puts the tip a little below and right of that point).
    hover(slide, text, QEvent::GraphicsSceneHoverMove);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Double click to edit"));
    const QRectF r = text.rect();
    const QPoint point = view.mapToGlobal(QPoint(120, 81 + int((r.top() + r.height()) / 2)));
    const QWidget *tip = visibleTip();
    ASSERT_NE(tip, nullptr);
    const QPoint firstTip = tip->pos();
    const QPoint offset = firstTip - point;
    EXPECT_TRUE(offset.x() >= 0 && offset.x() <= 8 && offset.y() >= 0 && offset.y() <= 32)
        << offset.x() << ", " << offset.y();

    // Leaving takes it down.
    hover(slide, text, QEvent::GraphicsSceneHoverLeave);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), kTipGoneMs);

    // So does moving the selected item.
    hover(slide, text, QEvent::GraphicsSceneHoverEnter);
    hover(slide, text, QEvent::GraphicsSceneHoverMove);
    ASSERT_TRUE(QToolTip::isVisible());
    text.setPos(QPointF(150.5, 90.2));
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), kTipGoneMs);

    // Shown again for the moved, taller text: the tip moves with the item's position and with
    // half the text's height.
    text.setHtml(QStringLiteral("<p>hover<br>over<br>me</p>"));
    const QRectF taller = text.rect();
    ASSERT_GT(taller.height(), r.height() + 10);
    hover(slide, text, QEvent::GraphicsSceneHoverMove);
    ASSERT_TRUE(QToolTip::isVisible());
    tip = visibleTip();
    ASSERT_NE(tip, nullptr);
    const QPoint movedPoint = view.mapToGlobal(QPoint(151, 90 + int((taller.top() + taller.height()) / 2)));
    EXPECT_EQ(tip->pos() - firstTip, movedPoint - point);

    slide.removeShape(&text);
}
