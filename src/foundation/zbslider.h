#pragma once

// A gain slider that also shows a live audio level as two green bars behind its groove, and the
// application-wide style. GUI thread only; the level usually arrives from a timer or a queued
// signal of the audio side.

#include <QColor>
#include <QProxyStyle>
#include <QRect>
#include <QSlider>

#include <utility>

// Draws the level bars of a ZbSlider, then the standard slider over them. It stands on the
// "Windows" style, whatever the application style is.
class ZbSliderStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ZbSliderStyle();

    static constexpr QColor LevelColour() { return QColor(102, 238, 102); }

    // The upper bar (level scaled by the value) and the lower bar (the level) of a slider of
    // width w and height h. A level of 0 gives bars that end at x = -1 (no width).
    static std::pair<QRect, QRect> LevelBars(int w, int h, int level, int value);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

class ZbSlider : public QSlider
{
    Q_OBJECT
public:
    explicit ZbSlider(QWidget* parent = nullptr);
    ~ZbSlider() override;

    int VolumeLevel() const { return m_level; }
    int Value() const { return value(); }
    void SetValue(int value) { setValue(value); }

public Q_SLOTS:
    // Level in percent; a negative level is kept as 0. Repaints only when the level changes.
    void SlotVolume(int iVolume);

private:
    int m_level = 0;
    ZbSliderStyle* m_style = nullptr; // owned; deleted after the slider has dropped it
};

// The application style, installed at start-up. It looks exactly like Fusion.
class ZbStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ZbStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
