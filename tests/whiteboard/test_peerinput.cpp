// Received whiteboard commands are peer input: what a participant (or a file, or pasted data)
// sends must not crash the slide, overflow its id counter, make NaN geometry, blow up a text
// into a huge picture, or cost more per command as the slide grows. Rebuilt items stand and
// look as the sender's did.

#include "test_document_support.h"

#include "whiteboard/stream/commandfactory.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/htmlbounds.h"
#include "whiteboard/model/image.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <limits>
#include <memory>
#include <random>

using namespace ZB;
using wbtest::FakeWindow;
using wbtest::FakeWorkbook;
using wbtest::pngBytes;
using wbtest::Slide;

namespace {

constexpr int kAdd = 1, kRemove = 2, kText = 3, kRect = 5, kMove = 12, kPen = 14,
              kMirrorH = 16, kSlideRect = 18;

// A workbook that counts how often a picture's bytes are read from its image cache.
class CountingWorkbook : public FakeWorkbook
{
public:
    QByteArray imageBytes(int key) const override
    {
        ++reads;
        return FakeWorkbook::imageBytes(key);
    }
    mutable int reads = 0;
};

QVariantMap withCommand(QVariantMap map, int commandId)
{
    map.insert(QStringLiteral("commandId"), commandId);
    return map;
}

// Pushes a received message as the session's decoder does: send flag off, the stack's count as
// undo index.
void receive(GraphicsScene &slide, int itemId, const QVariantMap &map)
{
    slide.undoStack()->push(
        commandFromMessage(&slide, itemId, map, false, slide.undoStack()->count()));
}

// A text typed with the text tool and accepted, then opened again for editing.
Text *editedText(wbtest::DocumentRig &rig)
{
    rig.doc->setTool(Item::ItemText, Item::StyleNone);
    rig.drag(QPointF(100, 100), QPointF(250, 160));
    rig.window.editor()->type(QStringLiteral("Hello"));
    rig.window.editor()->accept();
    auto *text = static_cast<Text *>(rig.items().first());
    rig.doc->openTextEditor(text, true);
    return text;
}

QGraphicsItem *graphicsOf(Item *item)
{
    return dynamic_cast<QGraphicsItem *>(item);
}

// Where an item's geometry centre lies on the slide.
QPointF standsAt(Item *item)
{
    return graphicsOf(item)->sceneTransform().map(item->rect().center());
}

} // namespace

// A peer undoes the add of the text being edited here, and its next command discards that add
// (and so the text); accepting the editor afterwards must not touch the dead text.
TEST(WhiteboardPeerInput, EditorOfATextAPeerDiscardsClosesWithIt)
{
    for (bool acceptAfterwards : {true, false}) {
        SCOPED_TRACE(acceptAfterwards ? "accept" : "reject");
        wbtest::DocumentRig rig;
        QPointer<QGraphicsTextItem> alive(editedText(rig));
        wbtest::FakeTextEditor *editor = rig.window.editor();
        ASSERT_EQ(rig.commands(), 1);
        editor->type(QStringLiteral("Typed while a peer undoes"));
        rig.stack()->setIndex(0); // the received undo index: the text leaves the slide
        EXPECT_FALSE(editor->isVisible()) << "the editor closes with its text";
        EXPECT_EQ(editor->textItem(), nullptr);
        EXPECT_TRUE(rig.window.fontControls);
        receive(*rig.doc, -1,
                {{"commandId", kSlideRect}, {"oldRect", QRectF(0, 0, 800, 600)},
                 {"newRect", QRectF(0, 0, 900, 600)}});
        ASSERT_TRUE(alive.isNull()) << "the discarded add deleted its text";

        if (acceptAfterwards)
            editor->accept();
        else
            editor->reject();
        EXPECT_EQ(rig.commands(), 1);
        EXPECT_TRUE(rig.items().isEmpty());
    }
}

// The same when the text goes without leaving the slide first (the whole history cleared):
// the editor still learns of it.
TEST(WhiteboardPeerInput, EditorOfADestroyedTextAppliesNothing)
{
    wbtest::DocumentRig rig;
    editedText(rig);
    wbtest::FakeTextEditor *editor = rig.window.editor();
    editor->type(QStringLiteral("Changed"));
    rig.stack()->clear();
    editor->accept();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->textItem(), nullptr);
    EXPECT_EQ(rig.commands(), 0);
}

TEST(WhiteboardPeerInput, ReceivedItemIdsAreBounded)
{
    const QVariantMap ellipse = withCommand(
        Ellipse(0, Item::StyleOutline, nullptr, QRectF(0, 0, 20, 10)).toMap(), kAdd);
    struct Row
    {
        int id;
        bool taken;
    };
    const Row rows[] = {
        {std::numeric_limits<int>::max(), false},
        {kMaxItemId + 1, false},
        {std::numeric_limits<int>::min(), false},
        {-2, false},
        {kMaxItemId, true},
        {-1, true},
        {5, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        wbtest::DocumentRig rig;
        receive(*rig.doc, row.id, ellipse);
        ASSERT_EQ(rig.commands(), 1);
        const bool unknown = dynamic_cast<const UnknownCommand *>(rig.stack()->command(0)) != nullptr;
        EXPECT_EQ(unknown, !row.taken);
        EXPECT_EQ(rig.items().size(), row.taken ? 1 : 0);
        if (row.taken && row.id >= 0)
            EXPECT_EQ(rig.doc->itemById(row.id), rig.items().first());
        // Local ids go on above the received one, without overflowing.
        const int next = rig.doc->nextItemId();
        EXPECT_GE(next, 0);
        if (row.taken && row.id >= 0)
            EXPECT_GT(next, row.id);
        else if (!row.taken)
            EXPECT_LT(next, 10);
    }
}

// A finite but huge rectangle over a small shape: the scale factor overflows, and 0 times
// infinity is NaN. The shape keeps its points instead.
TEST(WhiteboardPeerInput, HugeReceivedRectangleMakesNoNaNVertex)
{
    const QPolygonF small{QPointF(0, 0), QPointF(0.5, 0), QPointF(0.5, 0.5), QPointF(0, 0)};
    QPainterPath path;
    path.addPolygon(small);
    Polygon polygon(3, Item::StyleOutline, nullptr, small);
    HighLighter highlighter(4, Item::StyleHighlighterRectangle, nullptr, path);
    const QRectF huge(0, 0, 1.5e308, 1.5e308);
    for (Item *sender : {static_cast<Item *>(&polygon), static_cast<Item *>(&highlighter)}) {
        SCOPED_TRACE(sender->itemName().toStdString());
        FakeWindow window;
        FakeWorkbook workbook;
        Slide slide(&window, &workbook);
        receive(slide, sender->id, withCommand(sender->toMap(), kAdd));
        Item *item = slide.itemById(sender->id);
        ASSERT_NE(item, nullptr);
        const QRectF before = item->rect();
        for (const QRectF &to : {huge, QRectF(-1e308, -1e308, 1.7e308, 1.7e308)}) {
            receive(slide, sender->id,
                    {{"commandId", kRect}, {"oldRect", before}, {"newRect", to}});
            EXPECT_TRUE(ItemUtil::isFiniteMap(item->toMap()));
            EXPECT_TRUE(ItemUtil::isFiniteMap({{"r", item->rect()}}));
        }
    }
}

// Strokes, highlighters, pictures and wrapped texts rebuilt from their maps (received adds,
// late joiners, paste) or cloned (duplicate) turn about the same centre as the sender's, so
// they stand where it stood.
// A presenter makes the slide as large as a slide can be while a two by two picture is its
// stretched background: the picture stays as it came, and the view draws the part it shows.
TEST(WhiteboardPeerInput, ALargestSlideReceivedKeepsItsBackgroundPictureSmall)
{
    wbtest::DocumentRig rig;
    ASSERT_TRUE(rig.exposed);
    QImage quarters(2, 2, QImage::Format_ARGB32);
    quarters.fill(Qt::red);
    quarters.setPixelColor(1, 1, Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    quarters.save(&buffer, "PNG");
    rig.workbook.cache.insert(4, bytes);
    rig.doc->setBackgroundStyle(GraphicsScene::BackgroundStretched);
    rig.doc->setBackgroundImage(4);

    for (const QRectF &asked : {QRectF(0, 0, kMaxPictureSide, kMaxPictureSide),
                                QRectF(0, 0, 1e9, 1e9)}) {
        receive(*rig.doc, -1,
                {{"commandId", kSlideRect}, {"oldRect", rig.doc->sceneRect()}, {"newRect", asked}});
        EXPECT_LE(rig.doc->sceneRect().width(), kMaxPictureSide);
        EXPECT_LE(rig.doc->sceneRect().height(), kMaxPictureSide);
        EXPECT_EQ(rig.doc->backgroundPixmap().size(), QSize(2, 2));
        rig.view->centerOn(QPointF(0, 0));
        const QImage shown = rig.view->viewport()->grab().toImage();
        const QPoint corner = rig.view->mapFromScene(QPointF(5, 5));
        EXPECT_EQ(shown.pixelColor(corner), QColor(Qt::red));
    }
}

TEST(WhiteboardPeerInput, RotatedItemsRebuiltFromTheirMapsStandWhereTheyStood)
{
    FakeWindow window;
    FakeWorkbook workbook;
    workbook.cache.insert(9, pngBytes(40, 20, Qt::green));
    QPixmap picture;
    picture.loadFromData(workbook.cache.value(9));

    QPainterPath stroke;
    stroke.moveTo(150, 100);
    stroke.lineTo(250, 140);
    stroke.lineTo(260, 300);
    QPainterPath marker;
    marker.addRect(QRectF(140, 80, 120, 30));

    std::vector<std::unique_ptr<Item>> senders;
    senders.emplace_back(new Brush(1, Item::StyleOutline, nullptr, stroke));
    senders.emplace_back(new HighLighter(2, Item::StyleHighlighterPen, nullptr, marker));
    auto *image = new Image(3, picture, 9, nullptr);
    image->setRect(QRectF(120, 60, 80, 40));
    senders.emplace_back(image);
    senders.emplace_back(new Ellipse(4, Item::StyleOutline, nullptr, QRectF(160, 90, 60, 30)));
    auto *text = new Text(5, QStringLiteral("<p>a text that wraps at its width</p>"), nullptr);
    text->setTextWidth(60);
    senders.emplace_back(text);

    for (auto &sender : senders) {
        SCOPED_TRACE(sender->itemName().toStdString());
        sender->setPos(QPointF(30, 40));
        sender->setRotation(90);
        const QPointF expected = standsAt(sender.get());

        Slide slide(&window, &workbook);
        receive(slide, sender->id, withCommand(sender->toMap(), kAdd));
        Item *received = slide.itemById(sender->id);
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(standsAt(received), expected);
        EXPECT_EQ(graphicsOf(received)->sceneBoundingRect(),
                  graphicsOf(sender.get())->sceneBoundingRect());

        std::unique_ptr<Item> copy(sender->clone());
        EXPECT_EQ(standsAt(copy.get()), expected);
    }
}

// Mirroring flips a picture's pixels; taking the picture off the slide and undoing must not
// reload the unmirrored picture. A picture the image reader refuses is read once.
TEST(WhiteboardPeerInput, PicturesAreReadOnceAndKeepTheirMirror)
{
    QImage twoColours(20, 10, QImage::Format_ARGB32);
    twoColours.fill(Qt::red);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            twoColours.setPixelColor(x, y, Qt::blue);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        twoColours.save(&buffer, "PNG");
    }
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QColor left; // after mirroring; invalid: no picture
    };
    const Row rows[] = {
        {"picture", png, QColor(Qt::blue)},
        {"refused", QByteArray("\x89PNG but not really a picture"), QColor()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeWindow window;
        CountingWorkbook workbook;
        workbook.cache.insert(6, row.bytes);
        wbtest::TestDocument doc(&window, &workbook, 7);
        Image sender(11, QPixmap(), 6, nullptr);
        sender.setRect(QRectF(0, 0, 20, 10));
        receive(doc, 11, withCommand(sender.toMap(), kAdd));
        receive(doc, 11, {{"commandId", kMirrorH}});
        receive(doc, 11, {{"commandId", kRemove}});
        doc.undoStack()->setIndex(2); // a received undo index brings it back
        auto *image = dynamic_cast<Image *>(doc.itemById(11));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(workbook.reads, 1);
        if (row.left.isValid())
            EXPECT_EQ(image->pixmap().toImage().pixelColor(0, 0), row.left);
        else
            EXPECT_TRUE(image->pixmap().isNull());
        doc.undoStack()->setIndex(0);
        doc.undoStack()->setIndex(3);
        EXPECT_EQ(workbook.reads, 1);
    }
}

// A 185-byte text whose one-pixel picture declares 8000 by 8000: receiving it and changes to it
// draws no picture at all, the picture drawn when asked for is bounded, and undo states keep
// no pixels.
TEST(WhiteboardPeerInput, ReceivedTextWithAHugeDeclaredPictureStaysCheap)
{
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        dot.save(&buffer, "PNG");
    }
    const QString html = QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"8000\" "
                                        "height=\"8000\">")
                             .arg(QString::fromLatin1(png.toBase64()));
    ASSERT_LT(html.size(), 200);
    const QVariantMap add{{"commandId", kAdd}, {"type", 4},    {"h", html}, {"o", 1.0},
                          {"p", QPointF(10, 10)}, {"ro", 30.0}, {"tw", -1.0}, {"z", 1.0}};

    QElapsedTimer clock;
    clock.start();
    wbtest::DocumentRig rig;
    receive(*rig.doc, 21, add);
    auto *text = dynamic_cast<Text *>(rig.doc->itemById(21));
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->rect().width(), 8000);
    EXPECT_FALSE(text->isTextImageRendered());
    for (int i = 0; i < 4; ++i) {
        const QString next = QString(html).replace("8000", QString::number(7990 + i));
        receive(*rig.doc, 21, {{"commandId", kText}, {"oldHtml", text->toHtml()}, {"newHtml", next}});
        receive(*rig.doc, 21,
                {{"commandId", kPen}, {"oldWidth", 0}, {"oldColor", QColor(Qt::black)},
                 {"newWidth", 0}, {"newColor", QColor(i % 2 ? Qt::blue : Qt::green)}});
    }
    rig.stack()->setIndex(1);
    rig.stack()->setIndex(rig.commands());
    EXPECT_FALSE(text->isTextImageRendered());
    QCoreApplication::processEvents(); // the view paints the text

    // Asked for (a copy, the history of a late joiner), the picture is a bounded preview.
    const QImage preview = QImage::fromData(text->toMap().value("ti").toByteArray(), "PNG");
    ASSERT_FALSE(preview.isNull());
    EXPECT_LE(preview.width(), kMaxTextImageSide);
    EXPECT_LE(preview.height(), kMaxTextImageSide);
    // A generous bound a loaded sanitizer build meets; drawing 8000 by 8000 took half a minute
    // even without one.
    EXPECT_LT(clock.elapsed(), 60000);
}

// Declared sizes and widths from outside are laid out no larger than a slide can be.
TEST(WhiteboardPeerInput, ReceivedTextIsLaidOutWithinTheLargestSlide)
{
    const QString declared = QStringLiteral(
        "<p>a<img src=\"qrc:/nothing.png\" width=\"1000000\" height=\"500000\">b</p>");
    Text text(1, QString(), nullptr);
    text.fromMap({{"h", declared}, {"o", 1.0}, {"tw", -1.0}});
    EXPECT_LE(text.rect().width(), kMaxPictureSide + 100);
    EXPECT_LE(text.rect().height(), kMaxPictureSide / 2 + 100);

    Text wide(2, QString(), nullptr);
    wide.fromMap({{"h", QStringLiteral("<p>wide</p>")}, {"o", 1.0}, {"tw", 1e300}});
    EXPECT_LE(wide.textWidth(), kMaxPictureSide);
    wide.setRect(QRectF(0, 0, 1e200, 10));
    EXPECT_LE(wide.textWidth(), kMaxPictureSide);
    EXPECT_LE(wide.textImage().width(), kMaxTextImageSide);
}

namespace {

// The tag (with the attributes given) nested depth deep around the inner text.
QString nested(const QString &tag, int depth, const QString &inner = QStringLiteral("x"),
               const QString &attributes = QString())
{
    return QStringLiteral("<%1%2>").arg(tag, attributes).repeated(depth) + inner
           + QStringLiteral("</%1>").arg(tag).repeated(depth);
}

} // namespace

namespace {

// Whether every end tag in the HTML closes the element opened last (empty elements written as
// <name ... />), everything opened is closed, and how deep the elements nest.
struct Nesting
{
    bool wellNested = true;
    int depth = 0;
};

Nesting nestingOf(const QString &html)
{
    Nesting result;
    QStringList open;
    static const QRegularExpression tag(
        QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2).toLower();
        if (name == QLatin1String("style")) {
            // Its content is a style sheet, not markup.
            continue;
        }
        if (!m.captured(1).isEmpty()) {
            if (open.isEmpty() || open.takeLast() != name)
                result.wellNested = false;
        } else if (!m.captured(3).endsWith(QLatin1Char('/'))) {
            open.append(name);
            result.depth = std::max(result.depth, int(open.size()));
        }
    }
    result.wellNested = result.wellNested && open.isEmpty();
    return result;
}

} // namespace

// HTML from outside reaches Qt's reader written anew in one pass over it: well nested (each end
// tag closes what was opened last, so Qt's reader never searches what is open nor repairs
// anything), no deeper than the bound, a few times its length at most; an over-long text keeps
// its characters alone.
TEST(WhiteboardPeerInput, HtmlIsRebuiltWellNestedAndBoundedBeforeQtReadsIt)
{
    const QString longText = QStringLiteral("<b>a&amp;b</b> ").repeated(kMaxHtmlLength / 10);
    struct Case
    {
        const char *what;
        QString html;
        int depth;  // as found in the input, once its nesting is mended; -1: beyond the bound
        QString text;
    };
    const Case cases[] = {
        {"64 levels", nested("b", kMaxHtmlDepth), kMaxHtmlDepth, QStringLiteral("x")},
        {"40,000 levels of <b>", nested("b", 40000), 40000, QStringLiteral("x")},
        {"40,000 levels of <div> with attributes",
         nested("div", 40000, "x", QStringLiteral(" title=\"a>b\" style='x'")), 40000,
         QStringLiteral("x")},
        {"end tags that close nothing, each after a start",
         QStringLiteral("<b></x>").repeated(40000) + QStringLiteral("y"), 40000,
         QStringLiteral("y")},
        {"paragraphs and list items nested in each other", QStringLiteral("<p><li>").repeated(20000),
         -1, QString()},
        {"paragraphs and list items never closed", QStringLiteral("<p>a<li>b").repeated(10000),
         -1, QStringLiteral("ab").repeated(10000)},
        {"end tags without starts", QStringLiteral("</b></i>x</span>").repeated(1000), 0,
         QStringLiteral("x").repeated(1000)},
        {"unknown elements, comments and markup of other kinds",
         QStringLiteral("<x-a><!-- c <b> --><?pi?><script>s</script><title>t</title>a < b</x-a>")
             .repeated(1000),
         0, QStringLiteral("a < b").repeated(1000)},
        {"an over-long text", longText, 0, QString()},
    };
    for (const Case &c : cases) {
        HtmlBoundsReport report;
        const QString out = boundedHtml(c.html, &report);
        EXPECT_LE(report.examined, c.html.size()) << c.what;
        EXPECT_LE(out.size(), 4 * c.html.size() + 1000) << c.what;
        if (!report.reducedToText && c.depth >= 0)
            EXPECT_EQ(report.depth, c.depth) << c.what;
        if (c.depth < 0)
            EXPECT_GT(report.depth, kMaxHtmlDepth) << c.what;
        const Nesting nesting = nestingOf(out);
        EXPECT_TRUE(nesting.wellNested) << c.what;
        EXPECT_LE(nesting.depth, kMaxHtmlDepth) << c.what;
        // What leaves passes a second time unchanged.
        HtmlBoundsReport again;
        EXPECT_EQ(boundedHtml(out, &again).left(2000).toStdString(), out.left(2000).toStdString()) << c.what;
        EXPECT_LE(again.depth, kMaxHtmlDepth) << c.what;
        EXPECT_LE(out.size(), kMaxHtmlLength + 1000) << c.what;
        if (!c.text.isNull()) {
            QTextDocument shown;
            shown.setHtml(out);
            EXPECT_EQ(shown.toPlainText().remove(QChar::ParagraphSeparator).remove(QLatin1Char('\n')),
                      c.text)
                << c.what;
        }
    }
    HtmlBoundsReport report;
    QTextDocument reduced;
    reduced.setHtml(boundedHtml(longText, &report));
    EXPECT_TRUE(report.reducedToText);
    EXPECT_TRUE(reduced.toPlainText().startsWith(QStringLiteral("a&b a&b ")));
}

// What Qt's editor writes for every feature of the formatting bar, and for HTML Qt reads
// commonly (lists, tables, headings, links), passes unchanged and shows the same document.
TEST(WhiteboardPeerInput, HtmlOfOurOwnEditorPassesTheBoundUnchanged)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    auto insert = [&cursor](const QString &text, auto set) {
        QTextCharFormat format;
        set(format);
        cursor.insertText(text, format);
    };
    insert(QStringLiteral("plain  two blanks\ttab < & > \" ' \u00e9\u00a0"), [](QTextCharFormat &) {});
    insert(QStringLiteral("bold"), [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    insert(QStringLiteral("italic"), [](QTextCharFormat &f) { f.setFontItalic(true); });
    insert(QStringLiteral("under"), [](QTextCharFormat &f) { f.setFontUnderline(true); });
    insert(QStringLiteral("struck"), [](QTextCharFormat &f) { f.setFontStrikeOut(true); });
    insert(QStringLiteral("family"), [](QTextCharFormat &f) {
        f.setFontFamilies({QStringLiteral("Courier New")});
    });
    insert(QStringLiteral("size"), [](QTextCharFormat &f) { f.setFontPointSize(36); });
    insert(QStringLiteral("colour"), [](QTextCharFormat &f) {
        f.setForeground(QBrush(QColor(255, 0, 0), Qt::SolidPattern));
    });
    insert(QStringLiteral("seethrough"), [](QTextCharFormat &f) {
        f.setForeground(QBrush(QColor(0, 0, 255, 128), Qt::SolidPattern));
    });
    insert(QStringLiteral("highlight"), [](QTextCharFormat &f) {
        f.setBackground(QBrush(QColor(255, 255, 0), Qt::SolidPattern));
    });
    cursor.insertText(QString(QChar::LineSeparator));
    for (const Qt::Alignment alignment : {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify}) {
        QTextBlockFormat block;
        block.setAlignment(alignment);
        cursor.insertBlock(block);
        cursor.insertText(QStringLiteral("aligned"));
    }
    QTextDocument editor;
    editor.setHtml(QStringLiteral(
        "<h1>Head</h1><p><a href=\"https://example.org/?a=1&amp;b=2\">link</a></p>"
        "<ul><li>one</li><li>two<ol><li>inner</li></ol></li></ul>"
        "<table border=\"1\"><tr><td>a</td><td>b</td></tr></table><hr /><p>after</p>"));

    for (const QTextDocument *source : {static_cast<const QTextDocument *>(&doc),
                                        static_cast<const QTextDocument *>(&editor)}) {
        const QString html = source->toHtml();
        HtmlBoundsReport report;
        EXPECT_EQ(boundedHtml(html, &report).toStdString(), html.toStdString());
        EXPECT_EQ(report.tagsDropped, 0);
        EXPECT_TRUE(nestingOf(html).wellNested) << qPrintable(html);
        QTextDocument shown;
        shown.setHtml(boundedHtml(html));
        EXPECT_EQ(shown.toHtml().toStdString(), html.toStdString());
    }
}

// A text 40,000 levels deep, received as an item and as a text change, is laid out from its
// bounded HTML: its text and its outer formatting stay.
TEST(WhiteboardPeerInput, ADeeplyNestedReceivedTextKeepsItsTextAndOuterFormatting)
{
    wbtest::DocumentRig rig;
    const QString deep = nested("b", 40000, QStringLiteral("deep"));
    receive(*rig.doc, 30,
            {{"commandId", kAdd}, {"type", 4}, {"h", deep}, {"o", 1.0}, {"p", QPointF(10, 10)},
             {"tw", -1.0}, {"z", 1.0}});
    auto *text = dynamic_cast<Text *>(rig.doc->itemById(30));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "deep");
    QTextCursor cursor(text->document());
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    receive(*rig.doc, 30,
            {{"commandId", kText}, {"oldHtml", text->toHtml()},
             {"newHtml", nested("i", 40000, QStringLiteral("deeper"))}});
    EXPECT_EQ(text->toPlainText(), "deeper");
    // The history keeps the sender's text as it came, for the next save or late joiner.
    const auto *change = dynamic_cast<const AbstractCommand *>(rig.stack()->command(1));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->historyMap().value("newHtml").toString().size(),
              nested("i", 40000, QStringLiteral("deeper")).size());
}

namespace {
// Counts the conversions from graphics items, which a walk over the slide makes one per item.
class CountingDocument : public wbtest::TestDocument
{
public:
    using TestDocument::TestDocument;
    Item *toItem(QGraphicsItem *item) const override
    {
        ++conversions;
        return TestDocument::toItem(item);
    }
    mutable qint64 conversions = 0;
};
} // namespace

// Each received command finds its item through the index: 50,000 moves on a 4,000-item slide
// convert no graphics item at all, where a walk would convert 4,000 per move.
TEST(WhiteboardPeerInput, MovesOnALargeSlideFindTheirItemWithoutAWalk)
{
    constexpr int kItems = 4000, kMoves = 50000;
    FakeWindow window;
    FakeWorkbook workbook;
    CountingDocument slide(&window, &workbook, 7);
    for (int id = 0; id < kItems; ++id) {
        Ellipse sender(id, Item::StyleOutline, nullptr, QRectF(0, 0, 10, 10));
        sender.setZValue(id * 0.1);
        receive(slide, id, withCommand(sender.toMap(), kAdd));
    }
    slide.conversions = 0;
    std::mt19937 random(29);
    std::uniform_int_distribution<int> pick(0, kItems - 1);
    QElapsedTimer clock;
    clock.start();
    QVector<QPointF> last(kItems);
    for (int i = 0; i < kMoves; ++i) {
        const int id = pick(random);
        const QPointF to(i % 700, i % 500);
        receive(slide, id, {{"commandId", kMove}, {"oldPos", last[id]}, {"newPos", to}});
        last[id] = to;
    }
    EXPECT_EQ(slide.conversions, 0);
    EXPECT_EQ(slide.undoStack()->count(), kItems + kMoves);
    for (int id = 0; id < kItems; id += 397)
        EXPECT_EQ(slide.itemById(id)->pos(), last[id]);
    EXPECT_LT(clock.elapsed(), 120000) << "a generous bound for a loaded sanitizer build";
}

// The index answers what a walk over items() answers, through adds, removals, deletions,
// repeated ids, z changes and ids handed out by the slide.
TEST(WhiteboardPeerInput, ItemByIdAgreesWithAWalkOverTheSlide)
{
    FakeWindow window;
    FakeWorkbook workbook;
    Slide slide(&window, &workbook);
    std::vector<std::unique_ptr<Item>> owned;
    std::mt19937 random(36);
    auto agree = [&slide](int step) {
        for (int id = -1; id < 12; ++id) {
            const int index = slide.itemIndex(id);
            Item *walked = index < 0 || id == -1 ? nullptr : slide.toItem(slide.items().at(index));
            ASSERT_EQ(slide.itemById(id), walked) << "id " << id << " after step " << step;
        }
    };
    for (int step = 0; step < 600; ++step) {
        const int action = int(random() % 6);
        if (action <= 1 || owned.empty()) {
            const int id = int(random() % 13) - 1; // -1 takes the slide's next id
            Item *item = random() % 2 ? static_cast<Item *>(new Text(id, "<p>t</p>", nullptr))
                                      : new Ellipse(id, 2, nullptr, QRectF(0, 0, 5, 5));
            item->setZValue(double(random() % 3));
            owned.emplace_back(item);
            slide.addShape(item);
        } else {
            const size_t which = random() % owned.size();
            Item *item = owned[which].get();
            switch (action) {
            case 2:
                if (graphicsOf(item)->scene())
                    slide.removeShape(item);
                break;
            case 3:
                if (!graphicsOf(item)->scene())
                    slide.addShape(item);
                break;
            case 4: item->setZValue(double(random() % 3)); break;
            default: owned.erase(owned.begin() + long(which)); break;
            }
        }
        agree(step);
    }
    for (auto &item : owned)
        if (graphicsOf(item.get())->scene())
            slide.removeShape(item.get());
    owned.clear();
    agree(-1);
}

namespace {
class QuestionSlide : public Slide
{
public:
    using Slide::Slide;
    SlideSizeAnswer ask() { return askSlideNotLargeEnough(); }
};
} // namespace

// Escape on "Slide not large enough" chooses nothing: neither button is the box's escape
// button, so the box stays until the user picks one.
TEST(WhiteboardPeerInput, EscapeOnTheSlideSizeQuestionChoosesNothing)
{
    const QByteArray testMode = qgetenv("TELARIX_DIALOG_TEST");
    qunsetenv("TELARIX_DIALOG_TEST");
    QuestionSlide slide;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&stayedOpen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stayedOpen = box->isVisible();
        box->reject(); // the box ends without a button, as no person would leave it
    });
    const GraphicsScene::SlideSizeAnswer answer = slide.ask();
    if (!testMode.isNull())
        qputenv("TELARIX_DIALOG_TEST", testMode);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(answer, GraphicsScene::NoAnswer);
}
