#pragma once
// The fingerprint image display: a picture box that keeps what is drawn into
// its backing image (its device context) until it is cleared, and the call
// that draws a grey scanner image into such a context.
#include <QFrame>
#include <QImage>

namespace zq::fp {

class FpPictureBox : public QFrame
{
    Q_OBJECT
public:
    // A sunken box whose inside is 152 x 200 pixels.
    explicit FpPictureBox(QWidget *parent = nullptr);

    // Draw here, then Refresh().
    QImage &dc() { return m_dc; }
    // Back to the empty box.
    void Cls();
    // Repaints now, also while a device call keeps the event loop busy.
    void Refresh();
    // Something was drawn since the last Cls.
    bool hasPicture() const { return m_dc != m_empty; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_dc;
    QImage m_empty;
};

// Draws the `width` x `height` grey image (one byte per pixel, rows in order)
// into `dc`, scaled to fill it.
void ShowFpBitmapX(QImage &dc, const quint8 *image, int width, int height);

} // namespace zq::fp
