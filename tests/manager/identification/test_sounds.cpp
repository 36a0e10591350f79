// The guidance sounds: where PlayWaveFile looks, and the tones the build ships.
#include "manager/identification/playsound.h"
#include "platform/programfolder.h"
#include "platform/sound.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Checks three sides of the guidance sounds: the path PlayWaveFile hands to the player, the length
// and distinctness of the five tones in the build's folder, and the refusal of damaged or missing
// files. The first test swaps in a recording player, so it makes no sound.
class TestSounds : public QObject
{
    Q_OBJECT

private slots:
    // Removes the test's player, whose lambda refers to a list local to that test.
    void cleanup() { zq::setSoundPlayer({}); }

    void playsBelowTheProgramFolder()
    {
        QStringList played;
        zq::setSoundPlayer([&](const QString &p) {
            played << p;
            return true;
        });
        PlayWaveFile(QStringLiteral(".\\wav\\6.wav"), 0);
        QCOMPARE(played, QStringList{QDir(zq::programFolder()).filePath(QStringLiteral("wav/6.wav"))});
    }

    void shippedTonesAreShortDistinctWaves()
    {
        const QString bin = qEnvironmentVariable("ZQ_BIN_DIR");
        QVERIFY(!bin.isEmpty());
        QSet<QByteArray> digests;
        for (const char *n : {"1", "2", "5", "6", "11"}) {
            const QString path = QDir(bin).filePath(QStringLiteral("wav/%1.wav").arg(QLatin1String(n)));
            const int ms = zq::waveDurationMs(path);
            QVERIFY2(ms > 50 && ms < 2000, qPrintable(path));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            digests.insert(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        // The set drops equal digests, so two identical tones would leave 4 here.
        QCOMPARE(digests.size(), 5);
    }

    void notAWaveIsRefused()
    {
        // A format chunk claiming 4 GB: refused, not read.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString damaged = dir.filePath(QStringLiteral("damaged.wav"));
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The explicit length 20 keeps the NUL bytes, at which a plain C string would end.
        f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt \xff\xff\xff\xff", 20) + QByteArray(16, '\1'));
        f.close();
        QCOMPARE(zq::waveDurationMs(damaged), -1);

        QCOMPARE(zq::waveDurationMs(QStringLiteral("/nonexistent/1.wav")), -1);
        QVERIFY(!zq::playWaveSync(QStringLiteral("/nonexistent/1.wav")));
    }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSounds)
#include "test_sounds.moc"
