#pragma once

// Pieces of the tests that capture the Xvfb screen: a borderless window over the whole screen
// that paints an image the test controls, and a grabber factory whose grabbers leave the
// desktop picture alone.

#include "capture/grabbermac.h"
#include "capture/desktoppicture.h"
#include "platform/x11screen.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>

namespace enginex11 {

class ScreenWindow : public QWidget
{
public:
    explicit ScreenWindow(const QImage &image) : m_image(image)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, image.width(), image.height());
    }
    void SetImage(const QImage &image)
    {
        m_image = image;
        repaint();
    }
    const QImage &Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// Leaves the desktop picture of the test display alone.
class StillDesktopImage : public ZB::ZbMacDesktopImage
{
public:
    HRESULT RestoreDesktopImage() override { return S_OK; }
    HRESULT SetPlainDesktopImage() override { return S_OK; }
};

// The system's grabber factory, with the desktop picture left alone.
inline HRESULT QuietGrabberFactory(ZB::CaptureConfig *config, ZB::ICaptureEvent *sink, ZB::ICapture **grabber,
                                   bool *usingDriver, int *across, int *down)
{
    const HRESULT hr = ZB::CaptureMac::CreateInstance(config, sink, grabber, usingDriver, across, down);
    if (SUCCEEDED(hr) && *grabber)
        if (auto *mac = dynamic_cast<ZB::CaptureMac *>(*grabber))
            mac->SetDesktopImage(std::make_unique<StillDesktopImage>());
    return hr;
}

// The primary screen as the X server holds it, RGB32.
inline QImage GrabScreen()
{
    QImage image;
    platform::GrabPrimaryScreen(&image);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Flat blocks of a few colours: every tile has fewer than 256 colours.
inline QImage FlatImage(int w, int h, int variant = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x40, 0x80));
    QPainter p(&image);
    p.fillRect(100, 80, 500, 300, QColor(0xF0, 0xE0, 0x10 + variant));
    p.fillRect(700, 400, 333, 211, QColor(0x11, 0xC0, 0x33));
    p.fillRect(QRect(0, h - 40, w, 40), QColor(0xCC, 0xCC, 0xCC));
    for (int x = 20; x < w; x += 97)
        p.fillRect(x, 650, 3, 200, Qt::black);
    return image;
}

// Smooth colour gradients with a faint pattern: many colours per tile, as photographs have.
inline QImage PhotoImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = (x * 255) / w;
            const int g = (y * 255) / h;
            const int b = int(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

inline double Psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    long n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(la[x]) - qRed(lb[x]);
            const int dg = qGreen(la[x]) - qGreen(lb[x]);
            const int db = qBlue(la[x]) - qBlue(lb[x]);
            sum += dr * dr + dg * dg + db * db;
            n += 3;
        }
    }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace enginex11
