#pragma once
// The simulated scanner's template and matcher. A template (kTemplateSize
// bytes) holds a marker, the thumbnail's geometry, a checksum and a thumbnail
// of the finger's middle: 24 x 32 cells of 4 x 4 pixels. Two captures of one
// finger match when some shift of up to 10 pixels makes their thumbnails
// correlate well; other fingers, blank images and records that were never
// written (all zeros, or no marker) never match.
#include "devices/fpscanner/fpscanner.h"

#include <QByteArray>
#include <vector>

namespace zq::fp {

// An image without a finger: almost one grey level all over.
bool isBlankImage(const FpImage &image);

// The template of `image` into `tpl` (kTemplateSize bytes); false (and `tpl`
// untouched) for a blank image.
bool makeTemplate(const FpImage &image, char *tpl);

// True when `tpl` is one of our templates: marker, geometry and checksum
// agree, and its thumbnail is not flat.
bool isValidTemplate(const char *tpl);

// One image prepared for comparisons with any number of templates (the
// identification compares one capture with many).
class ImageProbe
{
public:
    explicit ImageProbe(const FpImage &image);
    // The best correlation (-1 .. 1) of the image with the template over the
    // shifts searched; -1 for an invalid template or a blank image.
    double score(const char *tpl) const;
    bool matches(const char *tpl) const;

    static constexpr double kMatchThreshold = 0.6;

private:
    bool m_blank = false;
    // Normalised thumbnails, one per shift, each kCells values.
    std::vector<float> m_shifted;
};

} // namespace zq::fp
