#pragma once

// Shared pieces of the two-process sharing test: the line protocol's child side lives in
// test_e2e_sharing.cpp; what both sides must compute alike (the presenter's test picture and the
// whiteboard payload) is here.

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cmath>

namespace telarix::e2e {

// Flat blocks of eight colours, 80 by 60 pixels each: content every encoder sends losslessly at
// the high quality level.
// shift turns the colours round: a second picture of the same kind, every block changed.
inline QImage PatternImage(const QSize &size, int shift = 0)
{
    static const QRgb colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff, 0x202020, 0xf0f0f0};
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < size.height(); y += 60)
        for (int x = 0; x < size.width(); x += 80)
            painter.fillRect(x, y, 80, 60, QColor::fromRgb(colours[(x / 80 + 3 * (y / 60) + shift) % 8]));
    return image;
}

inline QByteArray WhiteboardPayload(int size, int seed)
{
    QByteArray data(size, '\0');
    quint32 state = 2654435761u * quint32(seed + 1);
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = char(state >> 16);
    }
    return data;
}

inline QByteArray Digest(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// Peak signal-to-noise ratio of two RGB pictures of the same size, over area (the whole picture
// when empty): 100 when identical, 0 when the sizes differ.
inline double Psnr(const QImage &a, const QImage &b, QRect area = QRect())
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    area = area.isEmpty() ? a.rect() : area.intersected(a.rect());
    if (area.isEmpty())
        return 0.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = area.left(); col <= area.right(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    if (sum == 0)
        return 100.0;
    const double mse = sum / (3.0 * area.width() * area.height());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace telarix::e2e
