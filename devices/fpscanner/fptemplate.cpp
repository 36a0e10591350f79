/*
 * Reduces a fingerprint image to a small grey thumbnail and compares thumbnails by correlation.
 * makeTemplate stores the thumbnail behind a header and a checksum, which isValidTemplate checks
 * before a comparison uses it. ImageProbe prepares the other side: normalised thumbnails of one
 * image at the shifts searched, so that score needs just dot products for a further template.
 * Flatness tests on both sides keep featureless input from yielding a template or a match.
 */
#include "devices/fpscanner/fptemplate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zq::fp {
namespace {

constexpr int kCell = 4;
constexpr int kCols = 24;
constexpr int kRows = 32;
constexpr int kCells = kCols * kRows;
// The thumbnail covers the middle of the image.
constexpr int kCropX = (kImageWidth - kCols * kCell) / 2;
// For a 152 x 200 image the crop starts at x 28 and y 36. A shift of 10 either way therefore stays
// inside the image: columns 18 to 133 and rows 26 to 173.
constexpr int kCropY = (kImageHeight - kRows * kCell) / 2;
constexpr int kMaxShift = 10;
constexpr int kShiftSpan = 2 * kMaxShift + 1;

// Layout of a template.
constexpr char kMarker[4] = {'Z', 'Q', 'F', 'P'};
constexpr int kVersionAt = 4;
constexpr int kColsAt = 5;
constexpr int kRowsAt = 6;
constexpr int kCellAt = 7;
constexpr int kChecksumAt = 8;
constexpr int kThumbAt = 16;
static_assert(kThumbAt + kCells <= kTemplateSize);

// Below this standard deviation (grey levels) an image or thumbnail is flat.
constexpr double kFlatStdDev = 6.0;

// 32-bit FNV-1a. The multiplication wraps modulo 2^32, which is well defined for unsigned values.
// A change here would invalidate templates already stored.
quint32 fnv1a(const unsigned char *p, int n)
{
    quint32 h = 2166136261u;
    for (int i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Sums of the image over rectangles, from a summed-area table.
class Integral
{
public:
    // The table has an extra row and column of zeros, so at(x, y) is the sum of the pixels left of
    // x and above y, and the image's edges need no special case.
    explicit Integral(const FpImage &img)
        : m_sum((kImageWidth + 1) * (kImageHeight + 1), 0)
    {
        for (int y = 0; y < kImageHeight; ++y) {
            qint64 row = 0;
            for (int x = 0; x < kImageWidth; ++x) {
                row += img[y * kImageWidth + x];
                at(x + 1, y + 1) = at(x + 1, y) + row;
            }
        }
    }
    double cellMean(int x, int y) const
    {
        // The part above and left of the cell is subtracted twice, so it is added back once. x +
        // kCell and y + kCell must not pass the image's edge.
        const qint64 s = at(x + kCell, y + kCell) - at(x, y + kCell) - at(x + kCell, y) + at(x, y);
        return double(s) / (kCell * kCell);
    }

private:
    qint64 &at(int x, int y) { return m_sum[y * (kImageWidth + 1) + x]; }
    qint64 at(int x, int y) const { return m_sum[y * (kImageWidth + 1) + x]; }
    std::vector<qint64> m_sum;
};

// Zero mean, unit length; false when flat.
bool normalise(const double *in, float *out)
{
    // Unit length makes the dot product of two results their correlation. The flatness limit is 3
    // here, half the whole-image limit, as averaging 16 pixels into a cell lowers contrast. A flat
    // input leaves out unwritten.
    double mean = 0;
    for (int i = 0; i < kCells; ++i)
        mean += in[i];
    mean /= kCells;
    double ss = 0;
    for (int i = 0; i < kCells; ++i)
        ss += (in[i] - mean) * (in[i] - mean);
    if (std::sqrt(ss / kCells) < kFlatStdDev / 2)
        return false;
    const double norm = std::sqrt(ss);
    for (int i = 0; i < kCells; ++i)
        out[i] = float((in[i] - mean) / norm);
    return true;
}

void thumbnail(const Integral &integral, int dx, int dy, double *out)
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            out[r * kCols + c] = integral.cellMean(kCropX + dx + c * kCell, kCropY + dy + r * kCell);
}

bool templateThumbnail(const char *tpl, float *out)
{
    if (!isValidTemplate(tpl))
        return false;
    double cells[kCells];
    const auto *p = reinterpret_cast<const unsigned char *>(tpl) + kThumbAt;
    for (int i = 0; i < kCells; ++i)
        cells[i] = p[i];
    return normalise(cells, out);
}

} // namespace

bool isBlankImage(const FpImage &image)
{
    // Pixels half at 100 and half at 110 deviate by 5 and count as blank; half at 100 and half at
    // 120 deviate by 10 and do not.
    double mean = 0;
    for (quint8 v : image)
        mean += v;
    mean /= kImageSize;
    double ss = 0;
    for (quint8 v : image)
        ss += (v - mean) * (v - mean);
    return std::sqrt(ss / kImageSize) < kFlatStdDev;
}

bool makeTemplate(const FpImage &image, char *tpl)
{
    if (isBlankImage(image))
        return false;
    double cells[kCells];
    thumbnail(Integral(image), 0, 0, cells);
    float check[kCells];
    // The normalised values are discarded; the call tests whether the middle is flat even though
    // the whole image was not. It has to come before the first write so that a refusal leaves tpl
    // untouched.
    if (!normalise(cells, check))
        return false;
    std::memset(tpl, 0, kTemplateSize);
    std::memcpy(tpl, kMarker, sizeof kMarker);
    tpl[kVersionAt] = 1;
    tpl[kColsAt] = char(kCols);
    tpl[kRowsAt] = char(kRows);
    tpl[kCellAt] = char(kCell);
    auto *thumb = reinterpret_cast<unsigned char *>(tpl) + kThumbAt;
    for (int i = 0; i < kCells; ++i)
        thumb[i] = static_cast<unsigned char>(std::lround(cells[i]));
    const quint32 sum = fnv1a(thumb, kCells);
    // Stored low byte first, whatever the machine's byte order. The sum covers the thumbnail
    // alone, so isValidTemplate compares the header fields themselves.
    for (int i = 0; i < 4; ++i)
        tpl[kChecksumAt + i] = char((sum >> (8 * i)) & 0xFF);
    return true;
}

bool isValidTemplate(const char *tpl)
{
    if (std::memcmp(tpl, kMarker, sizeof kMarker) != 0 || tpl[kVersionAt] != 1 || tpl[kColsAt] != kCols
        || tpl[kRowsAt] != kRows || tpl[kCellAt] != kCell)
        return false;
    const auto *thumb = reinterpret_cast<const unsigned char *>(tpl) + kThumbAt;
    quint32 stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= quint32(static_cast<unsigned char>(tpl[kChecksumAt + i])) << (8 * i);
    return stored == fnv1a(thumb, kCells);
}

ImageProbe::ImageProbe(const FpImage &image)
{
    m_blank = isBlankImage(image);
    if (m_blank)
        return;
    const Integral integral(image);
    // 21 x 21 shifts of 768 values make 338,688 floats. A blank image returns before this and
    // leaves the vector empty.
    m_shifted.resize(size_t(kShiftSpan) * kShiftSpan * kCells);
    double cells[kCells];
    float *out = m_shifted.data();
    for (int dy = -kMaxShift; dy <= kMaxShift; ++dy) {
        for (int dx = -kMaxShift; dx <= kMaxShift; ++dx, out += kCells) {
            thumbnail(integral, dx, dy, cells);
            if (!normalise(cells, out))
                std::fill(out, out + kCells, 0.0f); // a flat part correlates with nothing
        }
    }
}

double ImageProbe::score(const char *tpl) const
{
    float ref[kCells];
    if (m_blank || !templateThumbnail(tpl, ref))
        return -1.0;
    double best = -1.0;
    // The block order does not matter, since just the best value is kept. A zero-filled block
    // contributes 0, which is below the match threshold.
    for (size_t off = 0; off < m_shifted.size(); off += kCells) {
        double dot = 0;
        for (int i = 0; i < kCells; ++i)
            dot += double(m_shifted[off + i]) * ref[i];
        best = std::max(best, dot);
    }
    return best;
}

bool ImageProbe::matches(const char *tpl) const
{
    // The -1 for a blank image or an invalid template lies below the threshold, so neither needs a
    // test here.
    return score(tpl) >= kMatchThreshold;
}

} // namespace zq::fp
