/*
 * Fits the remote picture into the window with one factor and switches the viewer between scaled
 * and unscaled drawing. SlotCanvasResize builds a fresh ZbScaler from the present sizes, keeps it
 * if it differs from m_scaler, and redraws the canvas either from the scaled image or from the
 * desktop image at the pan offset. It does this under m_imageLock. An invalid scaler is a normal
 * state and means that the picture is drawn unscaled. SetScaled changes the mode, the two buttons
 * and the life of the pan timer, then signals a local resize.
 */
#include "viewer/scaledview.h"

#include "viewer/remotescreenwindow.h"
#include "viewer/viewerframe.h"

#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ZB {

ZbScaler::ZbScaler(int srcW_, int srcH_, int dstW_, int dstH_, int tileWidth_, int tileHeight_,
                   int lastColumnWidth_, int lastRowHeight_, QRect region, bool scaled)
    : srcW(srcW_), srcH(srcH_), dstW(dstW_), dstH(dstH_), tileWidth(tileWidth_), tileHeight(tileHeight_),
      lastColumnWidth(lastColumnWidth_), lastRowHeight(lastRowHeight_), m_region(region)
{
    if (!AllPositive() || !scaled)
        return;
    // The smaller ratio wins, so both sides fit: 1600x1200 into 800x900 gives min(0.5, 0.75) =
    // 0.5. The factor may exceed 1, which enlarges a small picture.
    m_factor = std::min(static_cast<double>(dstW) / srcW, static_cast<double>(dstH) / srcH);
    // Below a thousandth the picture would vanish; the scaler stays invalid (and unscaled).
    if (!(m_factor > 0.001))
        return;
    const int saved[4] = {tileWidth, tileHeight, lastColumnWidth, lastRowHeight};
    tileWidth = static_cast<int>(tileWidth * m_factor);
    tileHeight = static_cast<int>(tileHeight * m_factor);
    lastColumnWidth = static_cast<int>(lastColumnWidth * m_factor);
    lastRowHeight = static_cast<int>(lastRowHeight * m_factor);
    // Truncation can bring a narrow last column or row to 0: a width of 1 at factor 0.5 becomes 0.
    // The four tile sizes are then all put back, so they are either all scaled or all original.
    if (AllPositive()) {
        m_valid = true;
    } else {
        tileWidth = saved[0];
        tileHeight = saved[1];
        lastColumnWidth = saved[2];
        lastRowHeight = saved[3];
        m_factor = 1.0;
    }
}

bool ZbScaler::AllPositive() const
{
    return srcW >= 1 && srcH >= 1 && dstW >= 1 && dstH >= 1 && tileWidth >= 1 && tileHeight >= 1
        && lastColumnWidth >= 1 && lastRowHeight >= 1;
}

// Validity is compared too, so leaving the scaled view counts as a change even if the sizes happen
// to match. m_region is not compared.
bool ZbScaler::Differs(const ZbScaler &o) const
{
    return srcW != o.srcW || srcH != o.srcH || dstW != o.dstW || dstH != o.dstH || tileWidth != o.tileWidth
        || tileHeight != o.tileHeight || lastColumnWidth != o.lastColumnWidth || lastRowHeight != o.lastRowHeight
        || m_valid != o.m_valid || std::fabs(m_factor - o.m_factor) >= 0.001;
}

QSize ZbViewer::SourceSize() const
{
    return m_regionSet ? m_region.size() : m_remoteSize;
}

void ZbViewer::SlotCanvasResize()
{
    {
        QMutexLocker lock(&m_imageLock);
        // The room the picture has, in the device pixels the pictures count.
        const QSize room = m_frame->Content()->size();
        const QSize destination(DevicePixels(room.width()), DevicePixels(room.height()));
        const QSize source = SourceSize();
        ZbScaler scaler(source.width(), source.height(), destination.width(), destination.height(), m_tileWidth,
                        m_tileHeight, m_lastColumnWidth, m_lastRowHeight, m_region, m_scaled);
        // AllPositive also holds for an unscaled scaler, so switching the scaling off replaces the
        // old one here. Empty sizes leave m_scaler as it was.
        if (scaler.AllPositive() && scaler.Differs(m_scaler)) {
            m_scaler = scaler;
            m_cursorMark.moveTopLeft(QPoint(32767, 32767));
            if (m_scaler.IsValid() && !m_scaledImage.isNull() && !m_desktop.isNull()) {
                // Black first, because the scaled desktop need not cover the whole image and the
                // old picture would show through beside it.
                m_scaledImage.fill(Qt::black);
                QPainter painter(&m_scaledImage);
                const double factor = m_scaler.DrawFactor();
                painter.scale(factor, factor);
                painter.drawImage(QPoint(0, 0), m_desktop);
            }
        }
        if (!m_canvas.isNull()) {
            QPainter painter(&m_canvas);
            if (m_scaler.IsValid() && !m_scaledImage.isNull()) {
                painter.drawImage(QPoint(0, 0), m_scaledImage);
            } else if (!m_desktop.isNull()) {
                // The window's own size and the remote size bound the offset, also with a region.
                m_panX = std::clamp(m_panX, std::min(0, DevicePixels(width()) - m_remoteSize.width()), 0);
                // Offsets run from a negative limit up to 0. With 800 pixels of window and 1920 of
                // picture the limit is -1120. For a picture smaller than the window, min() makes
                // it 0, as std::clamp needs a lower bound that is not above the upper one.
                m_panY = std::clamp(m_panY, std::min(0, DevicePixels(height()) - m_remoteSize.height()), 0);
                painter.drawImage(QPoint(m_panX, m_panY), m_desktop);
            }
        }
    }
    update(m_remoteArea);
}

HRESULT ZbViewer::SetScaled(bool scaled, bool force)
{
    if (scaled == m_scaled && !force)
        return S_FALSE;
    m_scaled = scaled;
    if (scaled) {
        m_btnScale->setText(tr("Scaled"));
        m_btnScale->setIcon(QIcon(QStringLiteral(":/Images/Resources/window_view.png")));
        m_btnPanEnabled->setEnabled(false);
        m_btnPanEnabled->setText(tr("View Locked"));
        // A timeout already queued can still arrive after the disconnect. SlotPanTimeOut then
        // returns at once, because m_scaled was set above.
        if (m_panTimer) {
            m_panTimer->stop();
            m_panTimer->disconnect();
            delete m_panTimer;
            m_panTimer = nullptr;
        }
    } else {
        m_btnScale->setText(tr("Normal"));
        m_btnScale->setIcon(QIcon(QStringLiteral(":/Images/Resources/fit_to_size.png")));
        m_btnPanEnabled->setEnabled(true);
        // Forced, because the flag itself has not changed and the call would otherwise return
        // before replacing the "View Locked" text of the scaled view.
        SetPanEnabled(m_panEnabled, true);
        if (!m_panTimer) {
            // Runs only while there is something to pan by (WakePanTimer): an idle or hidden
            // window wakes nobody.
            m_panTimer = new QTimer(this);
            m_panTimer->setInterval(50);
            connect(m_panTimer, &QTimer::timeout, this, &ZbViewer::SlotPanTimeOut, Qt::QueuedConnection);
        }
    }
    Q_EMIT SignalLocalResize(false);
    setMouseTracking(true);
    return S_OK;
}

void ZbViewer::SlotBtnScale()
{
    SetScaled(!m_scaled, false);
}

} // namespace ZB
