/*
 * Keeps a picture in m_dc and paints it inside a sunken frame; callers draw into dc() with
 * ShowFpBitmapX, then call Refresh() to show it, and Cls() puts the empty picture back.
 */
#include "devices/fpscanner/fpimage.h"

#include "devices/fpscanner/fpscanner.h"

#include <QPainter>

namespace zq::fp {

FpPictureBox::FpPictureBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    const int f = frameWidth();
    setFixedSize(kImageWidth + 2 * f, kImageHeight + 2 * f);
    m_empty = QImage(kImageWidth, kImageHeight, QImage::Format_RGB32);
    m_empty.fill(palette().color(QPalette::Button));
    m_dc = m_empty;
}

void FpPictureBox::Cls()
{
    m_dc = m_empty;
    update();
}

void FpPictureBox::Refresh()
{
    repaint();
}

void FpPictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.drawImage(contentsRect(), m_dc);
}

void ShowFpBitmapX(QImage &dc, const quint8 *image, int width, int height)
{
    if (!image || width <= 0 || height <= 0 || dc.isNull())
        return;
    // Wraps the caller's bytes without copying them; the second `width` is the bytes per row, as
    // the rows have no padding.
    const QImage grey(image, width, height, width, QImage::Format_Grayscale8);
    QPainter p(&dc);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(dc.rect(), grey);
}

} // namespace zq::fp
