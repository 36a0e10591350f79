// The FeliCa reader simulator: what its folder says, and the call order of a
// read session.
#include "devices/felica/simfelica.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zq::felica;

// The simulator takes its state from files in dir, such as card, init-fails and no-reader, so each
// test sets its scene by writing files before it makes a reader.
class TestFelicaSim : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Called without content it makes an empty file, which is enough for the flags: their presence
    // alone counts.
    void put(const QString &name, const QByteArray &content = {})
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private slots:
    void init()
    {
        // Qt Test calls init before each test function and each data row, so no card, flag or
        // trace.log of an earlier one is left.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
    }

    void readsWhatTheFolderHolds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("idm");
        QTest::addColumn<QByteArray>("pmm");
        // Both buffers are filled with the same byte before the call, so a row that expects none
        // shows that a failed read leaves them untouched.
        const QByteArray none(8, '\x77');
        // The 32 hex digits split in half: the first 16 are the IDm, the last 16 the PMm. Lower
        // case and the line end are accepted.
        QTest::newRow("card") << "card" << QByteArray("012e00aabbccddeeFF0102030405060A\n") << 0
                              << QByteArray::fromHex("012E00AABBCCDDEE") << QByteArray::fromHex("FF0102030405060A");
        QTest::newRow("no card") << "" << QByteArray() << 1 << none << none;
        // A blank line counts as no card (1), not as bad content (2).
        QTest::newRow("empty card file") << "card" << QByteArray("\n") << 1 << none << none;
        QTest::newRow("short id") << "card" << QByteArray("012E") << 2 << none << none;
        // The length of 32 is right and only the final G is wrong, so this row tests the digits
        // where the one above tests the length.
        QTest::newRow("not hex") << "card" << QByteArray("0123456789ABCDEF0123456789ABCDEG") << 2 << none << none;
    }
    void readsWhatTheFolderHolds()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        if (!file.isEmpty())
            put(file, content);
        SimFelicaReader r(dir.path());
        QCOMPARE(int(r.InitFelicaDll()), 0);
        QCOMPARE(int(r.UsbPortOpen()), 0);
        QByteArray idm(8, '\x77'), pmm(8, '\x77');
        QTEST(int(r.GetIDmPmm(reinterpret_cast<quint8 *>(idm.data()), reinterpret_cast<quint8 *>(pmm.data()))),
              "result");
        QTEST(idm, "idm");
        QTEST(pmm, "pmm");
    }

    void sessions_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QStringList>("trace");
        QTest::newRow("init fails") << "init-fails" << true
                                    << QStringList{"InitFelicaDll=1", "UsbPortOpen=-1 order", "TermFelicaDll=-1 order"};
        // The port never opened, so ending the session is in order here, unlike after a failed
        // init.
        QTest::newRow("reader absent") << "no-reader" << true
                                       << QStringList{"InitFelicaDll=0", "UsbPortOpen=1", "TermFelicaDll=0"};
        QTest::newRow("no folder") << "" << false << QStringList{"InitFelicaDll=0", "UsbPortOpen=1", "TermFelicaDll=0"};
    }
    // A caller that goes on after a failure gets "out of order" for each call.
    void sessions()
    {
        QFETCH(QString, flag);
        QFETCH(bool, folderExists);
        if (!flag.isEmpty())
            put(flag);
        SimFelicaReader r(folderExists ? dir.path() : dir.filePath(QStringLiteral("missing")));
        r.InitFelicaDll();
        r.UsbPortOpen();
        r.TermFelicaDll();
        QTEST(r.trace(), "trace");
    }

    void callOrderIsEnforced()
    {
        SimFelicaReader r(dir.path());
        quint8 idm[8], pmm[8];
        // A refused call changes nothing: the InitFelicaDll that follows still succeeds as the
        // first one.
        QCOMPARE(int(r.GetIDmPmm(idm, pmm)), -1);
        QCOMPARE(int(r.InitFelicaDll()), 0);
        QCOMPARE(int(r.InitFelicaDll()), -1);
        QCOMPARE(int(r.UsbPortOpen()), 0);
        QCOMPARE(int(r.TermFelicaDll()), -1); // the port is still open
        // Equal results in a row are folded into one trace entry, here "GetIDmPmm=1 x3".
        for (int i = 0; i < 3; ++i)
            QCOMPARE(int(r.GetIDmPmm(idm, pmm)), 1);
        QCOMPARE(int(r.UsbPortClose()), 0);
        QCOMPARE(int(r.UsbPortClose()), -1);
        QCOMPARE(int(r.TermFelicaDll()), 0);
        QCOMPARE(r.trace(), (QStringList{"GetIDmPmm=-1 order", "InitFelicaDll=0", "InitFelicaDll=-1 order",
                                         "UsbPortOpen=0", "TermFelicaDll=-1 order", "GetIDmPmm=1 x3", "UsbPortClose=0",
                                         "UsbPortClose=-1 order", "TermFelicaDll=0"}));
        // The same trace for a person to read in the folder.
        QFile log(dir.filePath(QStringLiteral("trace.log")));
        // Nine entries, each with a line end, split into ten parts, the last one empty.
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().split('\n').size(), 10); // nine lines and the end
    }
};

QTEST_GUILESS_MAIN(TestFelicaSim)
#include "test_felicasim.moc"
