// The shape builder on a real overlay (offscreen): strokes from mouse events, completion and
// its validity rules, the arrow head's geometry, deletion and Clear All.

#include "annotation/annotationtoolbar.h"
#include "annotation/shapemaker.h"
#include "annotation/textinput.h"
#include "annotation/whiteboard.h"
#include "annotation_helpers.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QTextDocument>

#include <cmath>
#include <numbers>

using namespace annotationtest;

namespace {

class ShapeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<FakeHost>(dir.filePath(QStringLiteral("settings.ini")));
        toolbar = std::make_unique<AnnotationToolbar>(host.get(), nullptr);
        board = toolbar->GetWhiteBoard();
        board->SlotBackgroundPlain();  // the white board: repaints start from white
        QCoreApplication::processEvents();
        builder = board->Builder();
        shapes = builder->Shapes();
    }
    void TearDown() override
    {
        toolbar.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Completion is queued: let it run.
    void Settle() { QCoreApplication::processEvents(); }

    telarix::test::TempConfigHome config;
    QTemporaryDir dir;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<AnnotationToolbar> toolbar;
    WhiteBoard* board = nullptr;
    ShapeMaker* builder = nullptr;
    QList<ShapeItem*>* shapes = nullptr;
};

TEST_F(ShapeTest, TwoPointShapesNeedMovementAndKeepTheUnnormalisedBox)
{
    board->SlotDrawRectangle();
    Drag(board, {100, 100}, {{80, 70}, {60, 40}});
    Settle();
    ASSERT_EQ(shapes->size(), 1);
    const ShapeItem* rect = shapes->first();
    EXPECT_EQ(rect->type, ShapeRectangle);
    EXPECT_EQ(ShapeMaker::BoxOf(rect->points[0], rect->points[1]), QRect(101, 101, -40, -60));
    EXPECT_GT(rect->bounds.width(), 0);  // from the stroke outline
    EXPECT_EQ(builder->CurrentShape(), nullptr);

    // A click without movement leaves one point: nothing drawn, the record discarded.
    for (auto tool : {&WhiteBoard::drawStraightLine, &WhiteBoard::DrawArrow, &WhiteBoard::drawEllipse,
                      &WhiteBoard::SlotDrawRectangle}) {
        (board->*tool)();
        Drag(board, {300, 300}, {});
        Settle();
        EXPECT_EQ(shapes->size(), 1);
    }

    // A free-hand click is a dot of one point, and stays.
    board->DrawFreeHand();
    Drag(board, {200, 200}, {});
    Settle();
    ASSERT_EQ(shapes->size(), 2);
    EXPECT_EQ(shapes->last()->points.size(), 1);
    EXPECT_EQ(shapes->last()->pen.capStyle(), Qt::RoundCap);
}

TEST_F(ShapeTest, FreeHandAddsRepeatedPositionsOnceAndHighlightIsTranslucent)
{
    board->DrawFreeHand();
    Drag(board, {10, 10}, {{20, 10}, {20, 10}, {20, 10}, {30, 12}});
    Settle();
    ASSERT_EQ(shapes->size(), 1);
    EXPECT_EQ(shapes->first()->points, (QList<QPoint>{{10, 10}, {20, 10}, {30, 12}}));

    board->ApplyPenColor(QColor(255, 0, 0));
    board->drawHighLight();
    Drag(board, {50, 50}, {{90, 50}, {120, 60}});
    Settle();
    ASSERT_EQ(shapes->size(), 2);
    const ShapeItem* high = shapes->last();
    EXPECT_EQ(high->pen.color(), QColor(255, 0, 0, 127));
    EXPECT_EQ(high->pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(high->pen.width(), toolbar->Width());
    EXPECT_EQ(high->points.size(), 1);
    // The stroke reached the drawing image once, blended over the white board.
    const QColor drawn = board->DrawingImage().pixelColor(90, 50);
    EXPECT_EQ(drawn.red(), 255);
    EXPECT_NEAR(drawn.green(), 128, 3);

    // A colour change keeps the builder pen's alpha.
    QPen translucent(QColor(0, 0, 255, 60));
    builder->SetPen(translucent);
    builder->SetPenColor(QColor(10, 20, 30));
    EXPECT_EQ(builder->Pen().color(), QColor(10, 20, 30, 60));
}

// Draws the head of an arrow record with a thin pen and reports whether a pixel is painted.
struct ArrowCase {
    int width;
    double spread;
    double barb;
    QPoint start;
    QPoint end;
    double theta;
};

TEST(ShapeArrowHead, BarbsFollowTheDirectionAndThePenWidth)
{
    const ArrowCase cases[] = {
        {10, 15, 30, {100, 100}, {200, 100}, 0},   {11, 22, 44, {100, 100}, {200, 100}, 0},
        {20, 40, 80, {100, 100}, {200, 100}, 0},   {25, 40, 80, {100, 100}, {200, 100}, 0},
        {7, 15, 30, {150, 50}, {150, 150}, 90},    {7, 15, 30, {150, 250}, {150, 150}, 270},
        {7, 15, 30, {250, 150}, {150, 150}, 180},  {7, 15, 30, {100, 100}, {200, 200}, 45},
    };
    for (const ArrowCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("width %1 theta %2").arg(c.width).arg(c.theta).toStdString());
        ShapeItem arrow;
        arrow.type = ShapeArrow;
        arrow.pen = QPen(Qt::black, c.width);
        arrow.points = {c.start, c.end};
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(QPen(Qt::black, 3));
            ShapeMaker::DrawArrowHead(&painter, &arrow);
        }
        const double rad = std::numbers::pi / 180.0;
        for (double side : {-1.0, 1.0}) {
            const double a = (c.theta + side * c.spread) * rad;
            auto at = [&](double t) {
                return QPoint(qRound(c.end.x() - t * c.barb * std::cos(a)), qRound(c.end.y() - t * c.barb * std::sin(a)));
            };
            EXPECT_EQ(image.pixelColor(at(0.9)), QColor(Qt::black)) << side;
            EXPECT_EQ(image.pixelColor(at(0.5)), QColor(Qt::black)) << side;
            EXPECT_EQ(image.pixelColor(at(1.25)), QColor(Qt::white)) << side;
        }
        // Nothing along the shaft itself (the head only) and nothing behind the tip.
        const QPointF dir = QPointF(c.end - c.start) / std::hypot(c.end.x() - c.start.x(), c.end.y() - c.start.y());
        EXPECT_EQ(image.pixelColor((QPointF(c.end) - dir * c.barb * 0.9).toPoint()), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor((QPointF(c.end) + dir * 10).toPoint()), QColor(Qt::white));
    }
    // Coinciding points or missing arguments draw nothing.
    ShapeItem dot;
    dot.points = {{5, 5}, {5, 5}};
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ShapeMaker::DrawArrowHead(&painter, &dot);
    ShapeMaker::DrawArrowHead(nullptr, &dot);
    ShapeMaker::DrawArrowHead(&painter, nullptr);
    painter.end();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

// The record of a stroke is deleted while its completion is still queued, then the board is
// cleared and repainted: the builder must not touch the destroyed record (ASan checks).
TEST_F(ShapeTest, DeleteAndClearAllNeverLeaveADanglingCurrentShape)
{
    qint64 now = 0;
    board->SetClearClock([&now] { return now; });
    board->drawStraightLine();
    Drag(board, {10, 300}, {{200, 300}});
    Drag(board, {10, 350}, {{200, 350}});  // completion of both still pending
    ASSERT_EQ(shapes->size(), 2);
    board->SlotDeleteShape();
    EXPECT_EQ(shapes->size(), 1);
    EXPECT_EQ(builder->CurrentShape(), nullptr);
    EXPECT_EQ(board->EditState(), WhiteBoard::EditDeleted);
    board->repaint();
    Settle();
    EXPECT_EQ(board->Tool(), ShapeFreeHand);
    EXPECT_EQ(board->EditState(), WhiteBoard::EditDrawing);

    // The deleted line is gone from the rebuilt image; the other one stays.
    const QImage& image = board->DrawingImage();
    EXPECT_EQ(image.pixelColor(100, 350), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(100, 300), QColor(Qt::yellow));

    board->drawEllipse();
    Drag(board, {300, 100}, {{400, 200}});  // pending again
    now += 5000;
    board->SlotClearAll();
    EXPECT_TRUE(shapes->isEmpty());
    EXPECT_EQ(builder->CurrentShape(), nullptr);
    board->repaint();
    Settle();
    EXPECT_TRUE(shapes->isEmpty());
    EXPECT_EQ(board->DrawingImage().pixelColor(100, 300), QColor(Qt::white));

    // Delete on an empty list does nothing.
    board->SlotDeleteShape();
    EXPECT_EQ(board->EditState(), WhiteBoard::EditDrawing);
}

TEST_F(ShapeTest, SecondClearAllWithinTheGuardOnlyShowsTheBoard)
{
    qint64 now = 100000;
    board->SetClearClock([&now] { return now; });
    now += 2000;
    board->DrawFreeHand();
    Drag(board, {10, 10}, {{50, 50}});
    Settle();
    board->SlotClearAll();  // more than 1500 ms after the last: clears
    EXPECT_TRUE(shapes->isEmpty());
    Drag(board, {10, 10}, {{50, 50}});
    Settle();
    now += 1000;
    board->hide();
    board->SlotClearAll();  // 1 s later: shows, keeps the drawing
    EXPECT_EQ(shapes->size(), 1);
    EXPECT_TRUE(board->isVisible());
    now += 2000;
    board->SlotClearAll();
    EXPECT_TRUE(shapes->isEmpty());
}

TEST_F(ShapeTest, TextRecordsFollowPlacedFramesByNumber)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("note"));
    builder->SlotSetText(QSharedPointer<QTextDocument>(doc.clone()), QRect(40, 50, 60, 20), 3);
    builder->SlotSetText(QSharedPointer<QTextDocument>(doc.clone()), QRect(40, 90, 60, 20), 3);
    Settle();
    ASSERT_EQ(shapes->size(), 2);
    EXPECT_EQ(shapes->first()->bounds, QRectF(40, 50, 60, 20));
    EXPECT_EQ(shapes->first()->points, QList<QPoint>{QPoint(40, 50)});
    EXPECT_EQ(shapes->first()->pixmap.size(), QSize(60, 20));
    builder->SlotDeleteText(7);
    EXPECT_EQ(shapes->size(), 2);
    builder->SlotDeleteText(3);  // the first of the two goes
    ASSERT_EQ(shapes->size(), 1);
    EXPECT_EQ(shapes->first()->bounds.top(), 90);
}

TEST_F(ShapeTest, ResizeGrowsTheDrawingImageWithAMarginAndNeverShrinks)
{
    board->setGeometry(0, 0, 1280, 800);
    Settle();
    EXPECT_EQ(board->DrawingImage().size(), QSize(1408, 928));
    board->setGeometry(0, 0, 300, 200);
    Settle();
    EXPECT_EQ(board->DrawingImage().size(), QSize(1408, 928));
}

} // namespace
