#pragma once
// The simulated fingerprint scanner: a folder stands in for the scanner glass.
//
//   <folder>/queue/      images waiting to be "presented", taken in name order
//   <folder>/taken/      each image moves here once the scanner has taken it
//   <folder>/unplugged   while this file exists, no scanner is found
//
// An image is any file Qt reads (PNG, PGM, BMP ...), made grey and 152 x 200.
// A file that is no image is moved aside too and never counts as a finger.
// The folders and images are opened without following links (a link at
// queue or taken is refused: fault() names it, no scanner is found, no image
// taken). Templates and matching are those of fptemplate.h. The scanner keeps a trace
// of its calls for tests.
#include "devices/fpscanner/fpscanner.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace zq::fp {

class ImageProbe;

class SimScanner : public FpScanner
{
public:
    explicit SimScanner(const QString &folder);
    ~SimScanner() override;

    qint16 ScannforDevice(quint8 n, quint8 &hDev) override;
    qint16 GetImageWait(quint8 hDev, quint8 *image, qint32 waitMs) override;
    qint16 CreateTemplate(quint8 hDev, char *tpl, qint16 &flag) override;
    qint16 VerifyMatch(quint8 hDev, const char *tpl, qint16 &flag) override;

    QString fault() const override { return m_fault; }

    QString folder() const { return m_folder; }
    QString queueFolder() const;
    QString takenFolder() const;

    // One line per call: "ScannforDevice=0", "GetImageWait=1 a.png",
    // "GetImageWait=0", "CreateTemplate=1", "VerifyMatch=0" ...
    QStringList trace() const { return m_trace; }
    void clearTrace() { m_trace.clear(); }

    static constexpr quint8 kHandle = 1;

private:
    bool takeNext(FpImage &image, QString *name);
    // The folder opened (created when missing) without following a link; -1
    // with m_fault set when refused.
    int openFolder(const QString &folder);
    const ImageProbe &probe();

    QString m_folder;
    bool m_found = false;
    bool m_hasLast = false;
    FpImage m_last{};
    std::unique_ptr<ImageProbe> m_probe;
    QStringList m_trace;
    QString m_fault;
};

} // namespace zq::fp
