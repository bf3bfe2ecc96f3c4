// The text item: HTML from outside never reads local files, colours live in the characters,
// the text image is rendered once per change.

#include "wbfakes.h"

#include "whiteboard/graphicsview.h"
#include "whiteboard/text.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QUrl>

using namespace ZB;

namespace {

QByteArray pngBytes(int w, int h, const QColor &color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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
