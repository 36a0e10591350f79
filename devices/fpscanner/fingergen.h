#pragma once
// Synthetic finger images for the simulated scanner: each finger number gives
// its own ridge pattern (core, ridge spacing, pattern type, local swirls);
// each capture number places that finger anew (shift, pressure, brightness,
// sensor noise). Same finger, other capture: the matcher accepts the pair;
// another finger: it refuses it. Deterministic on every machine.
#include "devices/fpscanner/fpscanner.h"

#include <QByteArray>
#include <QString>

namespace zq::fp {

FpImage fingerCapture(quint32 finger, quint32 capture);
// An empty scanner glass: one light grey.
FpImage blankImage();

// Image files of the simulated scanner: anything Qt reads (PNG, PGM, BMP ...),
// converted to grey and, when its size differs, scaled to 152 x 200.
bool loadImageFile(const QString &path, FpImage &image, QString *why = nullptr);
// The same from the bytes of such a file.
bool loadImageBytes(const QByteArray &bytes, FpImage &image);
// PNG (or what the name's suffix says), 152 x 200, 8-bit grey.
bool saveImageFile(const FpImage &image, const QString &path);

} // namespace zq::fp
