/*
 * Resolves a sound name to a path below the program folder and plays that file to its end.
 */
#include "playsound.h"
#include "platform/programfolder.h"
#include "platform/sound.h"

#include <QDir>

QString waveFilePath(const QString &fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // cleanPath drops the "." step, so "./wav/1.wav" adds just "/wav/1.wav".
    return QDir::cleanPath(zq::programFolder() + QLatin1Char('/') + name);
}

void PlayWaveFile(const QString &fileName, qint32 flags)
{
    Q_UNUSED(flags); // 0 = synchronous, the only mode the callers use
    zq::playWaveSync(waveFilePath(fileName));
}
