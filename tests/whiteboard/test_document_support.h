#pragma once

// A slide with its view, window and workbook stand-ins, and helpers that drive it with
// synthesized mouse and key events through the view, as a person's input arrives.

#include "wbfakes.h"

#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QUndoStack>

#include <deque>
#include <memory>

namespace wbtest {

// The document with its two modal boxes answered from a queue instead of a person.
class TestDocument : public ZB::Document
{
public:
    using Document::Document;
    using Document::addStrokePoint;

    // NoChoice and an empty queue both end as NoAnswer, so a test queues entries only for
    // questions it wants answered.
    enum Answer { Enlarge, Scale, NoChoice };
    std::deque<Answer> answers;
    int questions = 0;
    int dropErrors = 0;

protected:
    SlideSizeAnswer askSlideNotLargeEnough() override
    {
        // Counted before the queue is read, so a question that finds no queued answer still shows.
        ++questions;
        const Answer answer = answers.empty() ? NoChoice : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer == Enlarge ? EnlargeSlide : answer == Scale ? ScaleContents : NoAnswer;
    }
    void showDropError() override { ++dropErrors; }
};

class DocumentRig
{
public:
    explicit DocumentRig(const QRectF &slide = QRectF(0, 0, 800, 600))
    {
        // Static state outlives a single document, so it is reset before each new one is built.
        ZB::Document::resetPointerThrottle();
        doc = std::make_unique<TestDocument>(&window, &workbook, 7);
        doc->setSlideRect(slide);
        view = std::make_unique<ZB::DocumentView>(&window, &workbook, doc.get(),
                                                   QStringLiteral("Slide 1"));
        // The margin of 100 leaves room around the slide: 800 by 600 gets a 900 by 700 view.
        view->resize(int(slide.width()) + 100, int(slide.height()) + 100);
        view->show();
        view->activateWindow();
        exposed = QTest::qWaitForWindowExposed(view.get(), 30000);
    }
    ~DocumentRig()
    {
        // The view goes first because it was built on a raw pointer to the document.
        view.reset();
        doc.reset();
    }

    QUndoStack *stack() const { return doc->undoStack(); }
    int commands() const { return stack()->count(); }
    // The index must be below commands(), since QUndoStack::command() returns null outside its
    // range.
    int commandId(int i) const { return stack()->command(i)->id(); }
    // Rounds to whole pixels, so a fractional scene point may land slightly off.
    QPoint at(const QPointF &scenePoint) const { return view->mapFromScene(scenePoint); }

    void mouse(QEvent::Type type, const QPointF &scenePoint, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint local = at(scenePoint);
        QMouseEvent event(type, QPointF(local), QPointF(view->viewport()->mapToGlobal(local)),
                          button, buttons, mods);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void press(const QPointF &p, Qt::MouseButton b = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Qt counts the pressed button among the held ones during a press, but no longer at its
        // release.
        mouse(QEvent::MouseButtonPress, p, b, b, mods);
    }
    void moveTo(const QPointF &p, Qt::MouseButtons held = Qt::LeftButton,
                Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, held, mods);
    }
    void release(const QPointF &p, Qt::MouseButton b = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, mods);
    }
    void drag(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers mods = Qt::NoModifier,
              Qt::MouseButton b = Qt::LeftButton)
    {
        press(from, b, mods);
        // Passes through the midpoint: (0, 0) to (100, 40) moves by way of (50, 20).
        moveTo((from + to) / 2, b, mods);
        moveTo(to, b, mods);
        release(to, b, mods);
    }
    void click(const QPointF &p, Qt::MouseButton b = Qt::LeftButton)
    {
        press(p, b);
        release(p, b);
    }
    void doubleClick(const QPointF &p)
    {
        press(p);
        release(p);
        // Qt sends the double click in place of the second press, so only its release follows.
        mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }

    void key(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString &text = QString(), bool autoRepeat = false, quint32 scanCode = 0)
    {
        QKeyEvent event(type, key, mods, scanCode, 0, 0, text, autoRepeat);
        QApplication::sendEvent(view.get(), &event);
    }
    void tap(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString(),
             quint32 scanCode = 0)
    {
        key(QEvent::KeyPress, k, mods, text, false, scanCode);
        key(QEvent::KeyRelease, k, mods, text, false, scanCode);
    }

    // The slide's items of the interface (previews and handles left out).
    QList<ZB::Item *> items() const
    {
        // Ascending stacking order makes last() the topmost item.
        QList<ZB::Item *> found;
        for (QGraphicsItem *graphics : doc->items(Qt::AscendingOrder))
            if (ZB::Item *item = doc->toItem(graphics))
                if (item->id >= 0)
                    found << item;
        return found;
    }

    // Declared before the document and view that take their addresses, so they are destroyed after
    // them.
    FakeWindow window;
    FakeWorkbook workbook;
    std::unique_ptr<TestDocument> doc;
    std::unique_ptr<ZB::DocumentView> view;
    bool exposed = false;
};

// What a drag with each drawing tool and style makes.
struct ToolItemRow
{
    int tool;
    int style;
    int type;
};
inline const ToolItemRow kToolItems[] = {
    {ZB::Item::ItemRectangle, ZB::Item::StyleOutline, ZB::Item::ItemPolygon},
    {ZB::Item::ItemEllipse, ZB::Item::StyleFilled, ZB::Item::ItemEllipse},
    {ZB::Item::ItemLine, ZB::Item::StyleLine, ZB::Item::ItemLine},
    {ZB::Item::ItemLine, ZB::Item::StyleArrow, ZB::Item::ItemArrowLine},
    {ZB::Item::ItemBrush, ZB::Item::StyleOutline, ZB::Item::ItemBrush},
    {ZB::Item::ItemPolygon, ZB::Item::StyleOutline, ZB::Item::ItemPolygon},
    {ZB::Item::ItemHighLighter, ZB::Item::StyleHighlighterPen, ZB::Item::ItemHighLighter},
    {ZB::Item::ItemHighLighter, ZB::Item::StyleHighlighterRectangle, ZB::Item::ItemHighLighter},
};

} // namespace wbtest
