#pragma once

// The four kinds of process-diagram symbol, drawn as outlines (their brush is kept and written
// to their maps but never painted):
//   EventCircle    (type 12): a circle; styles 13 start, 14 intermediate, 15 end event;
//   ActivityRect   (type 13): a rounded rectangle with a label; 16 task, 17 sub-process;
//   GatewayDiamond (type 14): a diamond through the midpoints of its rectangle's edges;
//   Artefact       (type 16): 22 data object (a page, label below), 23 group (dash-dot rounded
//                  rectangle, no label), 24 annotation (an open bracket, label inside).
// The label's text travels in the map under "lt", so peers and files see what was typed.
//
// Threads: the GUI thread only.

#include "whiteboard/model/bpmnitem.h"

#include <QPainterPath>

namespace ZB {

class EventCircle : public BpmnItem
{
public:
    EventCircle(int id, int style, GraphicsScene *scene, const QRectF &rect);

    Item *clone() const override;
    int itemType() const override { return ItemEventCircle; }
    QString itemName() const override { return QStringLiteral("EventCircle"); }
    QRectF rect() const override { return m_symbolRect; }
    void setRect(const QRectF &rect) override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override;
    QPolygonF toPolygon() const override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRectF m_symbolRect;
};

// The symbols whose outline is a path (activities, gateways, artefacts), some with a label.
class PathSymbol : public BpmnItem
{
public:
    QRectF rect() const override { return m_path.boundingRect(); }
    void setRect(const QRectF &rect) override;
    QVariantMap toMap() const override;
    void fromMap(const QVariantMap &map) override;
    QRectF outlineRect() const override;
    QPolygonF toPolygon() const override;
    QString labelText() const override;
    void setLabelText(const QString &text) override;

    QPainterPath path() const { return m_path; }
    DiagramTextItem *label() const { return m_label; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override { return m_path; }

protected:
    PathSymbol(int id, int style, GraphicsScene *scene);
    // The outline for a rectangle as handed in (n is it normalised); false keeps the present one.
    virtual bool buildPath(const QRectF &g, const QRectF &n, QPainterPath *out) const = 0;
    // Whether the symbol shows a label, and where (symbol coordinates); false leaves it be.
    virtual bool hasLabel() const { return false; }
    virtual bool labelPlace(const QRectF &r, QPointF *at) const;
    // Copies the appearance, geometry and label into a new symbol of the same class.
    Item *cloneInto(PathSymbol *copy) const;
    void paintFrame(QPainter *painter, double opacity);
    void ensureLabel();

    QPainterPath m_path;
    DiagramTextItem *m_label = nullptr;
};

class ActivityRect : public PathSymbol
{
public:
    ActivityRect(int id, int style, GraphicsScene *scene, const QRectF &rect);

    Item *clone() const override { return cloneInto(new ActivityRect(id, itemStyle(), nullptr, QRectF())); }
    int itemType() const override { return ItemActivityRect; }
    QString itemName() const override { return QStringLiteral("ActivityRect"); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    bool buildPath(const QRectF &g, const QRectF &n, QPainterPath *out) const override;
    bool hasLabel() const override { return true; }
    bool labelPlace(const QRectF &r, QPointF *at) const override;
};

class GatewayDiamond : public PathSymbol
{
public:
    GatewayDiamond(int id, int style, GraphicsScene *scene, const QRectF &rect);

    Item *clone() const override { return cloneInto(new GatewayDiamond(id, itemStyle(), nullptr, QRectF())); }
    int itemType() const override { return ItemGatewayDiamond; }
    QString itemName() const override { return QStringLiteral("GatewayDiamond"); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    bool buildPath(const QRectF &g, const QRectF &n, QPainterPath *out) const override;
};

class Artefact : public PathSymbol
{
public:
    Artefact(int id, int style, GraphicsScene *scene, const QRectF &rect);

    Item *clone() const override { return cloneInto(new Artefact(id, itemStyle(), nullptr, QRectF())); }
    int itemType() const override { return ItemArtefact; }
    QString itemName() const override { return QStringLiteral("Artefact"); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    bool buildPath(const QRectF &g, const QRectF &n, QPainterPath *out) const override;
    bool hasLabel() const override { return itemStyle() != StyleGroup; }
    bool labelPlace(const QRectF &r, QPointF *at) const override;
};

// A new diagram item of a received or loaded map with the sender's id (its map applied), or
// null for a map of another type. A connector is built only when both ends (ids "si", "ei")
// are symbols on the slide; it is then registered with both.
Item *newDiagramItemFromMap(int type, int id, GraphicsScene *scene, const QVariantMap &map);

} // namespace ZB
