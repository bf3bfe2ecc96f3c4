// Whiteboard benchmarks: hit-testing a point on a slide of 2000 items, a 2000-point freehand
// stroke added point by point, and a received text nested 40,000 levels deep. Each reports its
// time per operation and the ratio to a baseline measured in the same run: the same work on
// stock Qt graphics items (no custom hit areas), or the same text without its nesting.

#include "benchsupport.h"
#include "whiteboard/model/ellipse.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/line.h"
#include "whiteboard/model/polygon.h"
#include "whiteboard/model/stroke.h"
#include "whiteboard/model/text.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QRandomGenerator>

#include <chrono>
#include <memory>
#include <vector>

namespace {

class BenchSlide : public ZB::GraphicsScene
{
public:
    BenchSlide() : GraphicsScene(nullptr, nullptr, 0, QRectF(0, 0, 4000, 4000)) {}
    int slideType() const override { return OrdinarySlide; }
};

constexpr int kItems = 2000;
constexpr int kStrokePoints = 2000;

struct Geometry
{
    int kind;
    QRectF rect;
    QPainterPath path;
};

std::vector<Geometry> makeGeometry()
{
    QRandomGenerator random(20);
    std::vector<Geometry> shapes;
    for (int i = 0; i < kItems; ++i) {
        const QRectF r(random.bounded(3800), random.bounded(3800), 20 + random.bounded(180),
                       20 + random.bounded(180));
        QPainterPath path(r.topLeft());
        for (int p = 1; p < 20; ++p)
            path.lineTo(r.x() + r.width() * p / 20, r.y() + random.bounded(int(r.height())));
        shapes.push_back({i % 4, r, path});
    }
    return shapes;
}

std::vector<QPointF> makeProbes()
{
    QRandomGenerator random(21);
    std::vector<QPointF> probes;
    for (int i = 0; i < 256; ++i)
        probes.emplace_back(random.bounded(4000), random.bounded(4000));
    return probes;
}

template<class F>
double seconds(F &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HitTest2000Items(benchmark::State &state)
{
    const std::vector<Geometry> shapes = makeGeometry();
    const std::vector<QPointF> probes = makeProbes();
    const QPen pen(Qt::black, 3);

    BenchSlide slide;
    std::vector<std::unique_ptr<ZB::Item>> items;
    QGraphicsScene stock(QRectF(0, 0, 4000, 4000));
    for (const Geometry &g : shapes) {
        ZB::Item *item = nullptr;
        QAbstractGraphicsShapeItem *plain = nullptr;
        switch (g.kind) {
        case 0:
            item = new ZB::Ellipse(-1, ZB::Item::StyleOutline, nullptr, g.rect);
            plain = new QGraphicsEllipseItem(g.rect);
            break;
        case 1:
            item = new ZB::Polygon(-1, ZB::Item::StyleOutline, nullptr, QPolygonF(g.rect));
            plain = new QGraphicsPolygonItem(QPolygonF(g.rect));
            break;
        case 2: {
            item = new ZB::Line(-1, ZB::Item::StyleLine, nullptr, QLineF(g.rect.topLeft(), g.rect.bottomRight()));
            auto *line = new QGraphicsLineItem(QLineF(g.rect.topLeft(), g.rect.bottomRight()));
            line->setPen(pen);
            stock.addItem(line);
            break;
        }
        default:
            item = new ZB::Brush(-1, ZB::Item::StyleOutline, nullptr, g.path);
            plain = new QGraphicsPathItem(g.path);
            break;
        }
        item->setPen(pen);
        slide.addShape(item);
        items.emplace_back(item);
        if (plain) {
            plain->setPen(pen);
            stock.addItem(plain);
        }
    }

    double ours = 0, baseline = 0;
    std::size_t next = 0;
    qsizetype hits = 0;
    for (auto _ : state) {
        const QPointF at = probes[next++ % probes.size()];
        const double t = seconds([&] { hits += slide.items(at).size(); });
        baseline += seconds([&] { hits -= stock.items(at).size(); });
        ours += t;
        state.SetIterationTime(t);
    }
    benchmark::DoNotOptimize(hits);
    const double n = double(state.iterations());
    state.counters["us_per_hit_test"] = n > 0 ? ours / n * 1e6 : 0;
    state.counters["stock_us_per_hit_test"] = n > 0 ? baseline / n * 1e6 : 0;
    state.counters["ratio_to_stock"] = baseline > 0 ? ours / baseline : 0;
    for (auto &item : items)
        slide.removeShape(item.get());
}

void BM_FreehandStroke2000Points(benchmark::State &state)
{
    QRandomGenerator random(22);
    std::vector<QPointF> points;
    for (int i = 0; i < kStrokePoints; ++i)
        points.emplace_back(i % 1000 + random.bounded(5), 500 + random.bounded(300));

    const bool withHitTest = state.range(0) != 0;
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        BenchSlide slide;
        auto stroke = std::make_unique<ZB::Brush>(-1, ZB::Item::StyleOutline, &slide, QPainterPath());
        slide.addShape(stroke.get());
        QGraphicsScene stock(QRectF(0, 0, 4000, 4000));
        auto *plain = new QGraphicsPathItem;
        stock.addItem(plain);

        const double t = seconds([&] {
            QPainterPath path(points.front());
            for (const QPointF &p : points) {
                path.lineTo(p);
                stroke->setPath(path);
                // Optionally the slide is asked what lies under the pointer after each move.
                if (withHitTest)
                    benchmark::DoNotOptimize(slide.items(p));
            }
        });
        baseline += seconds([&] {
            QPainterPath path(points.front());
            for (const QPointF &p : points) {
                path.lineTo(p);
                plain->setPath(path);
                if (withHitTest)
                    benchmark::DoNotOptimize(stock.items(p));
            }
        });
        ours += t;
        state.SetIterationTime(t);
        slide.removeShape(stroke.get());
    }
    const double n = double(state.iterations());
    state.counters["us_per_point"] = n > 0 ? ours / n / kStrokePoints * 1e6 : 0;
    state.counters["stock_us_per_point"] = n > 0 ? baseline / n / kStrokePoints * 1e6 : 0;
    state.counters["ratio_to_stock"] = baseline > 0 ? ours / baseline : 0;
}

// A text item received with its text inside 40,000 nested <b> (a 60 KB message), against the
// same text in one <b>. Unbounded, Qt's reader took 20 seconds for it.
void BM_DeeplyNestedReceivedText(benchmark::State &state)
{
    constexpr int kDepth = 40000;
    const QString deep = QStringLiteral("<b>").repeated(kDepth) + QStringLiteral("deep")
                         + QStringLiteral("</b>").repeated(kDepth);
    const QString flat = QStringLiteral("<b>deep</b>");
    auto receive = [](const QString &html) {
        ZB::Text text(1, QString(), nullptr);
        text.fromMap({{QStringLiteral("h"), html}, {QStringLiteral("o"), 1.0},
                      {QStringLiteral("tw"), -1.0}});
        benchmark::DoNotOptimize(text.rect());
    };
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        const double t = seconds([&] { receive(deep); });
        baseline += seconds([&] { receive(flat); });
        ours += t;
        state.SetIterationTime(t);
    }
    const double n = double(state.iterations());
    state.counters["ms_per_text"] = n > 0 ? ours / n * 1e3 : 0;
    state.counters["flat_ms_per_text"] = n > 0 ? baseline / n * 1e3 : 0;
    state.counters["ratio_to_flat"] = baseline > 0 ? ours / baseline : 0;
}

BENCHMARK(BM_HitTest2000Items)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Argument 0: the stroke alone; 1: with a hit test at the pointer after every point.
// A fixed count: the stock path item re-strokes its whole path for its bounds on every point,
// so its baseline run is far slower than ours and would dominate a time-based count.
BENCHMARK(BM_FreehandStroke2000Points)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeeplyNestedReceivedText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsupport::RunBenchmarks(argc, argv);
}
