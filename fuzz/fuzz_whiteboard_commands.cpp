// Applies received whiteboard commands built from arbitrary bytes to one slide (an ordinary one,
// or a process-diagram one when the first byte's top bit is set), as the
// message decoder hands them over: any command id, item id, item class and values (huge, tiny,
// negative, NaN), text HTML with pictures of any declared size, and received undo indexes
// between them.
// Invariants: nothing crashes, overflows or reads freed memory (AddressSanitizer and
// UndefinedBehaviorSanitizer); every shape on the slide has a finite property map and every
// text a finite, bounded text image; itemById finds what a walk over the slide finds.
//
// Input: records of [command][item id][kind][values...]. A command byte of 0 moves the undo
// index to the next byte's value; other commands take their values from the bytes that follow
// (8 bytes a real, 1 byte a small integer, a length byte and then the characters of a string).

#include "whiteboard/diagram/bpmnscene.h"
#include "whiteboard/stream/commandfactory.h"
#include "whiteboard/model/commands.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/item.h"
#include "whiteboard/model/text.h"
#include "qtfontdata.h"

#include <QApplication>
#include <QColor>
#include <QGraphicsItem>
#include <QLoggingCategory>
#include <QTextDocument>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace ZB;

namespace {

void CheckAt(bool ok, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "invariant of line %d broken\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

class FuzzSlide : public GraphicsScene
{
public:
    FuzzSlide() : GraphicsScene(nullptr, nullptr, 1, QRectF(0, 0, 800, 600)) {}
    int slideType() const override { return OrdinarySlide; }
};

class Reader
{
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    double real()
    {
        // Mostly small numbers a slide would hold, sometimes any bit pattern.
        const uint8_t how = byte();
        if (how < 200)
            return (double(how) - 100) * 3.5 + byte();
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QPointF point() { return {real(), real()}; }
    QRectF rect() { return {real(), real(), real(), real()}; }
    QString text()
    {
        const int length = byte();
        QByteArray bytes;
        for (int i = 0; i < length && !atEnd(); ++i)
            bytes.append(char(byte()));
        return QString::fromLatin1(bytes);
    }
    QVariantList points()
    {
        QVariantList list;
        const int count = byte() % 12;
        for (int i = 0; i < count; ++i)
            list.append(point());
        return list;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A text's HTML: the string read, or a picture of a declared size around it.
QString html(Reader &in)
{
    const uint8_t how = in.byte();
    const QString body = in.text().toHtmlEscaped();
    if (how % 3 != 0)
        return QStringLiteral("<p>%1</p>").arg(body);
    static const QByteArray dot = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    return QStringLiteral("<p>%1<img src=\"data:image/png;base64,%2\" width=\"%3\" height=\"%4\"></p>")
        .arg(body, QString::fromLatin1(dot.toBase64()), QString::number(in.real()),
             QString::number(in.real()));
}

QVariantMap message(Reader &in, int commandId)
{
    QVariantMap map{{QStringLiteral("commandId"), commandId}};
    auto put = [&map](const char *key, const QVariant &value) {
        map.insert(QLatin1String(key), value);
    };
    switch (commandId) {
    case CmdAddShape: {
        static const int kTypes[] = {0, 1, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16};
        put("type", kTypes[in.byte() % 14]);
        put("o", in.real());
        put("p", in.point());
        put("ro", in.real());
        put("z", in.real());
        put("st", int(in.byte()) - 1);
        put("w", int(in.byte()));
        put("c", QColor(Qt::red));
        put("r", in.rect());
        put("l", QLineF(in.point(), in.point()));
        put("ph", in.points());
        put("cl", bool(in.byte() & 1));
        put("ck", int(in.byte() % 4) - 1);
        put("tw", in.real());
        put("h", html(in));
        put("si", int(in.byte() % 16) - 1);
        put("ei", int(in.byte() % 16) - 1);
        put("lt", in.text());
        break;
    }
    case CmdSetShapeText: put("oldHtml", html(in)); put("newHtml", html(in)); break;
    case CmdSetShapeLine: put("oldLine", QLineF(in.point(), in.point())); put("newLine", QLineF(in.point(), in.point())); break;
    case CmdSetShapeRect:
    case CmdSetBackgroundRect: put("oldRect", in.rect()); put("newRect", in.rect()); break;
    case CmdSetShapeOpacity: put("oldOpacity", in.real()); put("newOpacity", in.real()); break;
    case CmdSetShapePolygon: put("oldPoly", in.points()); put("newPoly", in.points()); break;
    case CmdSetBackgroundImage: put("ck", int(in.byte() % 4) - 1); break;
    case CmdSetBackgroundImageStyle: put("newStyle", int(in.byte() % 7) - 1); break;
    case CmdSetShapeRotateAngle:
        put("oldAngle", in.real()); put("newAngle", in.real());
        put("oldPos", in.point()); put("newPos", in.point());
        break;
    case CmdSetShapeZOrder: put("oldZValue", in.real()); put("newZValue", in.real()); break;
    case CmdMoveShape: put("oldPos", in.point()); put("newPos", in.point()); break;
    case CmdSetShapeClosed: put("newClosed", bool(in.byte() & 1)); break;
    case CmdSetShapePen:
        put("oldWidth", in.real()); put("oldColor", QColor(Qt::black));
        put("newWidth", in.real()); put("newColor", QColor(Qt::blue));
        break;
    case CmdSetShapeBrush:
        put("oldStyle", int(in.byte())); put("oldColor", QColor(Qt::black));
        put("newStyle", int(in.byte())); put("newColor", QColor(Qt::green));
        break;
    case CmdSetShapeStyle: put("oldStyle", int(in.byte()) - 1); put("newStyle", int(in.byte()) - 1); break;
    default: break;
    }
    return map;
}

int itemId(Reader &in)
{
    const uint8_t how = in.byte();
    if (how < 240)
        return int(how % 16) - 1;
    int id = 0;
    for (int i = 0; i < 4; ++i)
        id = int(unsigned(id) << 8 | in.byte());
    return id;
}

void CheckSlide(GraphicsScene &slide)
{
    const QList<QGraphicsItem *> all = slide.items();
    for (QGraphicsItem *graphics : all) {
        Item *item = slide.toItem(graphics);
        if (!item)
            continue;
        Check(slide.itemById(item->id) != nullptr);
        if (auto *text = dynamic_cast<Text *>(item)) {
            const QRectF r = text->rect();
            Check(std::isfinite(r.width()) && std::isfinite(r.height()));
            const QPixmap picture = text->textImage();
            Check(picture.width() <= kMaxTextImageSide && picture.height() <= kMaxTextImageSide);
        } else {
            Check(ItemUtil::isFiniteMap(item->toMap()));
        }
    }
    for (int id = -1; id < 16; ++id) {
        const int index = slide.itemIndex(id);
        Item *walked = index < 0 || id == -1 ? nullptr : slide.toItem(all.at(index));
        Check(slide.itemById(id) == walked);
    }
    Check(slide.nextItemId() >= 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    MakeQtFontDataReachable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    Reader in(data, size);
    FuzzSlide ordinary;
    BpmnScene diagram(nullptr, nullptr, 2, QRectF(0, 0, 800, 600), nullptr);
    GraphicsScene &slide = size > 0 && (data[0] & 0x80) ? static_cast<GraphicsScene &>(diagram) : ordinary;
    UndoStack *stack = slide.undoStack();
    for (int records = 0; !in.atEnd() && records < 64; ++records) {
        const int command = in.byte() % 21;
        if (command == 0) {
            stack->setIndex(int(in.byte()) % (stack->count() + 1));
        } else {
            const int id = itemId(in);
            stack->push(commandFromMessage(&slide, id, message(in, command), false, stack->count()));
        }
        CheckSlide(slide);
    }
    return 0;
}
