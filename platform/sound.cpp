#include "sound.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QtEndian>

namespace zq {
namespace {
SoundPlayer &playerRef()
{
    static SoundPlayer p;
    return p;
}

// ALSA's command-line player; used by absolute path when the machine has it.
const char kAplay[] = "/usr/bin/aplay";
} // namespace

void setSoundPlayer(SoundPlayer player) { playerRef() = std::move(player); }

int waveDurationMs(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    quint32 byteRate = 0;
    // Walk the chunks: "fmt " gives the byte rate, "data" the length.
    while (!f.atEnd()) {
        const QByteArray ch = f.read(8);
        if (ch.size() < 8)
            return -1;
        const quint32 len = qFromLittleEndian<quint32>(ch.constData() + 4);
        if (ch.startsWith("fmt ")) {
            // A PCM format chunk is 16 to 40 bytes; a length beyond that is a
            // damaged file, not a reason to read gigabytes.
            if (len < 16 || len > 64)
                return -1;
            const QByteArray fmt = f.read(len);
            if (fmt.size() < 16 || qFromLittleEndian<quint16>(fmt.constData()) != 1)
                return -1; // PCM only
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
            if (len % 2)
                f.read(1);
        } else if (ch.startsWith("data")) {
            if (byteRate == 0)
                return -1;
            return int(qint64(len) * 1000 / byteRate);
        } else if (!f.seek(f.pos() + len + (len % 2))) {
            return -1;
        }
    }
    return -1;
}

bool playWaveSync(const QString &path)
{
    if (playerRef())
        return playerRef()(path);
    const int ms = waveDurationMs(path);
    if (ms < 0)
        return false;
    if (!QFileInfo::exists(QStringLiteral("/dev/snd")))
        return true; // no sound device: nothing to play, and no pause either
    if (QFileInfo::exists(QString::fromLatin1(kAplay))) {
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.start(QString::fromLatin1(kAplay), {QStringLiteral("-q"), path});
        // Bounded: a device that hangs must not stall the dialog.
        if (!p.waitForFinished(ms + 3000)) {
            p.kill();
            p.waitForFinished(1000);
            return true;
        }
        // A player that gave up at once (device busy) still owes the pause
        // the capture sequence counts on.
        const qint64 left = ms - clock.elapsed();
        if ((p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) && left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        return true;
    }
    // A device but no player: keep the sound's pause, as the sequence expects.
    QThread::msleep(ms);
    return true;
}

} // namespace zq
