#pragma once
// The fingerprint scanner as the dialogs call it: find the scanner, take an
// image with a bounded wait, make a template from the last image, compare the
// last image with a template. Argument order and results are those the
// dialogs rely on; which scanner answers is chosen in ZQM2.ini
// (fpsettings.h). Everything runs on the caller's thread and returns within
// the wait it was given: no call lets window events through.
#include <QString>
#include <QtGlobal>

#include <array>

namespace zq::fp {

constexpr int kImageWidth = 152;
constexpr int kImageHeight = 200;
constexpr int kImageSize = kImageWidth * kImageHeight;
// One grey image, one byte per pixel, row after row (0 black, 255 white).
using FpImage = std::array<quint8, kImageSize>;
// A template as the scanner makes it; the template file stores it unchanged.
constexpr int kTemplateSize = 800;

class FpScanner
{
public:
    virtual ~FpScanner() = default;

    // Looks for scanner number `n` (the callers pass 1). 0: found, `hDev` is
    // its handle; anything else: no scanner.
    virtual qint16 ScannforDevice(quint8 n, quint8 &hDev) = 0;
    // Waits up to `waitMs` milliseconds for a finger. Non-zero: an image was
    // taken into `image` (kImageSize bytes) and became the last image; 0: none.
    virtual qint16 GetImageWait(quint8 hDev, quint8 *image, qint32 waitMs) = 0;
    // Makes a template of the last image into `tpl` (kTemplateSize bytes).
    // `flag` non-zero: `tpl` holds the template. The result is not used.
    virtual qint16 CreateTemplate(quint8 hDev, char *tpl, qint16 &flag) = 0;
    // Compares the last image with `tpl`. `flag` non-zero: they match.
    // The result is not used.
    virtual qint16 VerifyMatch(quint8 hDev, const char *tpl, qint16 &flag) = 0;
    // Why the last search or capture found no scanner or no image although
    // one may be there (a folder of the simulated scanner refused as a link),
    // naming the file; empty otherwise.
    virtual QString fault() const { return QString(); }
};

} // namespace zq::fp
