/*
 * Paints a ZbSlider's live level under the standard slider drawing. SlotVolume stores a level and
 * asks for a repaint, during which the slider's own ZbSliderStyle reads level and value back from
 * the widget.
 */
#include "foundation/zbslider.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

ZbSliderStyle::ZbSliderStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows")))
{
}

std::pair<QRect, QRect> ZbSliderStyle::LevelBars(int w, int h, int level, int value)
{
    // With w 200, h 30, level 50 and value 40, full is 100: the upper bar spans x 0 to 39 at y 8
    // to 10, the lower one x 0 to 99 at y 17 to 19.
    const int full = (w * level) / 100;
    const QRect upper(QPoint(0, h / 2 - 7), QPoint((value * full) / 100 - 1, h / 2 - 5));
    const QRect lower(QPoint(0, h / 2 + 2), QPoint(full - 1, h / 2 + 4));
    return {upper, lower};
}

void ZbSliderStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    const auto* sliderOption = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!sliderOption || !painter || !widget || !(option->subControls & SC_SliderGroove))
        return;
    const auto* slider = qobject_cast<const ZbSlider*>(widget);
    if (!slider)
        return;
    if (slider->isEnabled() && slider->VolumeLevel() >= 0) {
        const auto [upper, lower] = LevelBars(slider->width(), slider->height(), slider->VolumeLevel(), slider->Value());
        painter->save();
        painter->setBrush(LevelColour());
        painter->setPen(LevelColour());
        const QRect bars[] = {upper, lower};
        painter->drawRects(bars, 2);
        painter->restore();
    }
    // Runs last so that groove and handle cover the bars.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

ZbSlider::ZbSlider(QWidget* parent)
    : QSlider(parent)
    , m_style(new ZbSliderStyle)
{
    setStyle(m_style);
}

ZbSlider::~ZbSlider()
{
    // setStyle takes no ownership, and the widget must not keep a pointer to a deleted style.
    setStyle(nullptr);
    delete m_style;
}

void ZbSlider::SlotVolume(int iVolume)
{
    // Clamping before the comparison keeps repeated negative levels from repainting.
    const int level = iVolume < 0 ? 0 : iVolume;
    if (level == m_level)
        return;
    m_level = level;
    update();
}

ZbStyle::ZbStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void ZbStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
