/*
 * Computes grey finger pictures from a finger and a capture number, and loads and saves such
 * pictures as image files. Finger draws its pattern from a generator seeded by the finger number
 * alone; fingerCapture() seeds another from both numbers and works out each pixel from the ridge
 * phase there. Each draw advances its generator, so adding, dropping or reordering one changes the
 * values drawn after it.
 */
#include "devices/fpscanner/fingergen.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace zq::fp {
namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64: the same numbers on every machine and compiler.
class Rng
{
public:
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) / double(1ull << 53); }
    // Both ends are included: between(-5, 5) adds 0 to 10 to -5. `hi` must not be below `lo`.
    int between(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }

private:
    quint64 m_state;
};

// A local bump in the ridge phase: `amount` ridges at its centre, about 0.61 of that at distance
// `radius`.
struct Swirl
{
    double x, y, amount, radius;
};

struct Finger
{
    double cx, cy, spacing, ellipticity, angle;
    int type; // 0 whorl, 1 loop, 2 arch
    Swirl swirls[10];

    explicit Finger(quint32 number)
    {
        Rng r(0xF1A6E5ull * (quint64(number) + 1));
        cx = kImageWidth / 2.0 + r.uniform(-16, 16);
        cy = kImageHeight / 2.0 + r.uniform(-22, 22);
        spacing = r.uniform(8.5, 12.5);
        ellipticity = r.uniform(0.7, 1.3);
        angle = r.uniform(-0.6, 0.6);
        type = r.between(0, 2);
        // Braces evaluate their items left to right, which fixes the order of the four draws.
        for (Swirl &s : swirls)
            s = {r.uniform(10, kImageWidth - 10), r.uniform(10, kImageHeight - 10), r.uniform(-2.2, 2.2),
                 r.uniform(12, 26)};
    }

    // Ridge phase at (x, y) of the finger's own frame, in ridges.
    double ridges(double x, double y) const
    {
        const double ca = std::cos(angle), sa = std::sin(angle);
        const double u = ca * (x - cx) + sa * (y - cy);
        const double v = -sa * (x - cx) + ca * (y - cy);
        double g;
        // Before the swirls, equal g makes one ridge line: ellipses for 0; for 1 the added 0.6 * v
        // packs the ridges closer on the +v side; otherwise lines along u with an 18 pixel hump at
        // u = 0.
        switch (type) {
        case 0: g = std::hypot(u, ellipticity * v); break;
        case 1: g = std::hypot(u, ellipticity * v) + 0.6 * v; break;
        default: g = v - 18.0 * std::exp(-u * u / 900.0); break;
        }
        double phase = g / spacing;
        for (const Swirl &s : swirls) {
            const double d2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
            phase += s.amount * std::exp(-d2 / (2 * s.radius * s.radius));
        }
        return phase;
    }
};

constexpr quint8 kGlass = 236;

} // namespace

FpImage fingerCapture(quint32 finger, quint32 capture)
{
    const Finger f(finger);
    // The shift binds tighter than ^: finger 1, capture 0 gives 1048576 ^ 7 = 1048583 before the
    // multiplication.
    Rng r(0xCA97u * (quint64(finger) << 20 ^ (quint64(capture) + 7)));
    // Capture 0 is the finger laid straight in the middle; later ones vary.
    const int dx = capture ? r.between(-5, 5) : 0;
    const int dy = capture ? r.between(-5, 5) : 0;
    const double contrast = capture ? r.uniform(0.75, 1.05) : 1.0;
    const double brightness = capture ? r.uniform(-12, 12) : 0.0;
    FpImage img{};
    const double ex = 72, ey = 102; // the finger's outline, an ellipse
    for (int y = 0; y < kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            const double fx = x - dx, fy = y - dy;
            const double ox = (fx - kImageWidth / 2.0) / ex, oy = (fy - kImageHeight / 2.0) / ey;
            const double edge = 1.0 - std::hypot(ox, oy); // > 0 inside
            // Fades from glass to finger over the outer twelfth of the ellipse, 6 pixels along the
            // 72 pixel half-axis.
            const double cover = std::clamp(edge * 12.0, 0.0, 1.0);
            // A whole phase gives the darkest grey, a half phase the lightest: 25 and 215 for
            // capture 0 before noise.
            const double ridge = 120 - 95 * contrast * std::cos(2 * kPi * f.ridges(fx, fy)) + brightness;
            const double noise = r.uniform(-14, 14);
            const double v = cover * ridge + (1 - cover) * kGlass + noise * cover;
            // Ridge, brightness and noise together can reach about -6, which would wrap to 250 in
            // a quint8 without the clamp.
            img[y * kImageWidth + x] = quint8(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return img;
}

FpImage blankImage()
{
    FpImage img;
    img.fill(kGlass);
    return img;
}

namespace {
bool fromImage(QImage in, FpImage &image)
{
    if (in.isNull())
        return false;
    in = in.convertToFormat(QImage::Format_Grayscale8);
    if (in.width() != kImageWidth || in.height() != kImageHeight)
        in = in.scaled(kImageWidth, kImageHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < kImageHeight; ++y) {
        // Row by row because QImage aligns rows to four bytes; 152 needs no padding, another width
        // may.
        const uchar *line = in.constScanLine(y);
        std::copy(line, line + kImageWidth, image.begin() + y * kImageWidth);
    }
    return true;
}
} // namespace

bool loadImageFile(const QString &path, FpImage &image, QString *why)
{
    if (fromImage(QImage(path), image))
        return true;
    if (why)
        *why = QStringLiteral("not an image: %1").arg(path);
    return false;
}

bool loadImageBytes(const QByteArray &bytes, FpImage &image)
{
    return fromImage(QImage::fromData(bytes), image);
}

bool saveImageFile(const FpImage &image, const QString &path)
{
    QImage out(kImageWidth, kImageHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kImageHeight; ++y)
        std::copy(image.begin() + y * kImageWidth, image.begin() + (y + 1) * kImageWidth, out.scanLine(y));
    return out.save(path);
}

} // namespace zq::fp
