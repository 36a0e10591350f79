// The gate lock file between the manager (this process, owner 3) and the log
// service (gatelock_peer, owner 1), and the byte layout of its records.
#include "gatetestsupport.h"
#include "manager/gates/gatelock.h"
#include "common/gatelockfile.h"
#include "manager/gates/gatewait.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/inifile.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/progresswait.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace zq::gatelock;

// Exercises the lock file from both sides: the manager's functions run in this process, while the
// log service's side runs as a separate peer program on the same file. Tests check return values,
// the raw bytes of the records and the lines written to the error log. A record is eight bytes and
// sits at gate number times eight. init() removes the lock file and the log and points
// g_GateLockPath back to the normal file, because some tests redirect it.
class TestGateLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_lockPath;
    QString m_logPath;
    QStringList m_messages;

    // Runs the log service's side in a process of its own; its exit code.
    int peer(const QStringList &args)
    {
        // A peer that hangs, crashes or cannot start gives -1, which keeps it apart from the exit
        // codes the peer chooses. After kill() the second wait lets the process end before the
        // QProcess is destroyed.
        QProcess p;
        p.start(QStringLiteral(GATELOCK_PEER), args);
        if (!p.waitForFinished(zq::test::kStallMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    bool serviceAcquire(const QString &gate) { return peer({"acquire", m_lockPath, gate}) == 0; }
    bool serviceRelease(const QString &gate) { return peer({"release", m_lockPath, gate}) == 0; }

    // A missing file and an empty one both give an empty array.
    QByteArray fileBytes()
    {
        QFile f(m_lockPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeRecord(qint32 at, const Record &r)
    {
        // ReadWrite creates a missing file but does not truncate an existing one, so the other
        // records survive. Gate 5, for example, is written at byte 40.
        QFile f(m_lockPath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(at) * 8));
        QCOMPARE(f.write(encodeRecord(r)), 8);
    }
    QStringList logLines() { return gatetest::errorLogLines(m_logPath); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_logPath = m_dir.filePath(QStringLiteral("errorlog.txt"));
        SetErrorLogPath(m_logPath);
        gatetest::recordMessages(&m_messages);
        zqgates::setGatePauses(gatetest::shortPauses());
    }
    void init()
    {
        m_lockPath = m_dir.filePath(QStringLiteral("GateLock.dat"));
        QFile::remove(m_lockPath);
        QFile::remove(m_logPath);
        g_GateLockPath = m_lockPath;
        m_messages.clear();
    }

    void recordLayout_data()
    {
        QTest::addColumn<Record>("record");
        QTest::addColumn<QByteArray>("bytes");
        // Four bytes of gate number, two of lock flag and two of owner, each with the low byte
        // first: 12 is 0c000000, 1 is 0100 and 3 is 0300.
        QTest::newRow("manager holds 12") << Record{12, 1, 3} << QByteArray::fromHex("0c00000001000300");
        QTest::newRow("service holds 99999") << Record{99999, 1, 1} << QByteArray::fromHex("9f86010001000100");
        // Negative values keep their two's complement form: -2 is feffffff, -3 is fdff. fromHex
        // skips the space in the text.
        QTest::newRow("negative fields") << Record{-2, -1, -3} << QByteArray::fromHex("feffffffffff fdff");
    }
    void recordLayout()
    {
        QFETCH(Record, record);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeRecord(record), bytes);
        QCOMPARE(decodeRecord(bytes), record);
        // Cut by the end of the file: the rest reads as zeros.
        QCOMPARE(decodeRecord(bytes.left(4)), (Record{record.gateNo, 0, 0}));
    }

    void recordsOnDisk()
    {
        QVERIFY(TryLockGate(QStringLiteral("00012")));
        QByteArray bytes = fileBytes();
        // Gate 12 starts at byte 96, so the file grows to 104 bytes, with room for the records of
        // gates 0 to 11 before it.
        QCOMPARE(bytes.size(), 13 * 8);
        QCOMPARE(bytes.left(96), QByteArray(96, '\0')); // the gap reads as zeros
        QCOMPARE(bytes.mid(96), QByteArray::fromHex("0c00000001000300"));

        QVERIFY(TryUnlockGate(QStringLiteral("00012")));
        // Unlocking clears the flag and the owner but keeps the gate number, which later calls
        // compare with the gate they are asked for.
        QCOMPARE(fileBytes().mid(96), QByteArray::fromHex("0c00000000000000"));

        QVERIFY(serviceAcquire(QStringLiteral("00012")));
        QCOMPARE(fileBytes().mid(96), QByteArray::fromHex("0c00000001000100"));
        QVERIFY(serviceRelease(QStringLiteral("00012")));
        QCOMPARE(fileBytes().mid(96), QByteArray::fromHex("0c00000000000000"));
        QVERIFY(logLines().isEmpty());
    }

    void ownersExcludeEachOther()
    {
        const QString gate = QStringLiteral("00003");
        QVERIFY(TryLockGate(gate));
        QVERIFY(TryLockGate(gate)); // the holder may take its own record again
        QVERIFY(IsGateLocked(gate));
        QVERIFY(!serviceAcquire(gate));
        // A release by the side that does not hold the record must fail and leave the lock in
        // place.
        QVERIFY(!serviceRelease(gate));
        // Locks are not counted: two successful TryLockGate calls are undone by a single unlock.
        QVERIFY(TryUnlockGate(gate)); // one unlock frees it
        QVERIFY(!IsGateLocked(gate));

        QVERIFY(serviceAcquire(gate));
        QVERIFY(serviceAcquire(gate));
        QVERIFY(IsGateLocked(gate));
        QVERIFY(!TryLockGate(gate));
        QVERIFY(!TryUnlockGate(gate));
        QVERIFY(!WaitLockGate(gate, 1));
        // A wait that gives up must take its hourglass away again, since no unlock will follow.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(serviceRelease(gate));
        QVERIFY(WaitLockGate(gate, 1));
        QVERIFY(QGuiApplication::overrideCursor()); // the locked work runs under the hourglass
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The cursor set by a successful WaitLockGate stays until this matching call, so the two
        // have to be paired.
        QVERIFY(WaitUnlockGate(gate, 1));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(logLines().isEmpty());
    }

    void newGateBeyondTheEnd()
    {
        // Makes a file of two records, 16 bytes, so gates 40 and 41 lie beyond its end and have no
        // record yet.
        QVERIFY(TryLockGate(QStringLiteral("00001")));
        QVERIFY(!TryUnlockGate(QStringLiteral("00040")));
        // For an unlocked gate without a record the answer is still "locked": a stored number that
        // does not match counts as bad data and is treated as the cautious case.
        QVERIFY(IsGateLocked(QStringLiteral("00041")));
        QVERIFY(!IsGateLocked(QStringLiteral("00000"))); // its zero record matches
        // Two lines for three calls: gates 40 and 41 are logged, while gate 0 finds a zero number
        // that equals its own.
        QCOMPARE(logLines(), QStringList({QStringLiteral("9999,ロックデータが不正"),
                                          QStringLiteral("9999,ロックデータが不正")}));
    }

    void foreignRecordTakenOver()
    {
        // The record of gate 5 claims gate 7 and is held by the log service.
        writeRecord(5, Record{7, 1, 1});
        // The number in the record is not 5, so the manager refuses to unlock it.
        QVERIFY(!TryUnlockGate(QStringLiteral("00005")));
        // Locking is different: with a foreign number the manager ignores the holder and writes a
        // fresh record of its own, even though the log service was marked as owner.
        QVERIFY(TryLockGate(QStringLiteral("00005")));
        QCOMPARE(decodeRecord(fileBytes().mid(40)), (Record{5, 1, 3}));
        // The log service ignores the stored number but respects the holder.
        writeRecord(6, Record{8, 1, 3});
        QVERIFY(!serviceAcquire(QStringLiteral("00006")));
        writeRecord(6, Record{8, 1, 1});
        // Here the holder is the log service itself, so it may take the record, and the wrong
        // number 8 is replaced by 6.
        QVERIFY(serviceAcquire(QStringLiteral("00006")));
        QCOMPARE(decodeRecord(fileBytes().mid(48)), (Record{6, 1, 1}));
    }

    void fileHeldByTheOtherProcess()
    {
        QVERIFY(TryLockGate(QStringLiteral("00002")));
        QProcess holder;
        holder.start(QStringLiteral(GATELOCK_PEER), {"hold", m_lockPath, "1500"});
        // The peer reports "held" once it has the file. Without waiting for that, the calls below
        // could run before the file is blocked.
        QVERIFY(holder.waitForReadyRead(zq::test::kStallMs));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("held"));
        // Busy: silent failures, and IsGateLocked counts the gate as locked.
        QVERIFY(!TryUnlockGate(QStringLiteral("00002")));
        QVERIFY(!TryLockGate(QStringLiteral("00002")));
        // Gate 9 was never locked; a file that cannot be reached is enough to answer "locked".
        QVERIFY(IsGateLocked(QStringLiteral("00009")));
        QVERIFY(!serviceAcquire(QStringLiteral("00009")));
        // The wait retries until the holder lets go.
        QVERIFY(WaitUnlockGate(QStringLiteral("00002"), 20));
        // (the wait let events through, so the end may have been seen already)
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(zq::test::kStallMs));
        QCOMPARE(holder.exitCode(), 0);
        // A busy file is an ordinary condition and leaves no trace in the log, unlike the unusable
        // paths in the next test.
        QVERIFY(logLines().isEmpty());
    }

    // A lock file path that cannot work (a missing folder, a folder itself)
    // is no busy gate: it is logged, once per run of failures, however many
    // gates and ticks try it, and again after the file was reached meanwhile.
    void badPathLoggedOncePerRunOfFailures_data()
    {
        QTest::addColumn<QString>("path"); // relative to the test folder; "." the folder itself
        QTest::addColumn<QString>("line");
        QTest::newRow("missing folder") << "no-such-folder/GateLock.dat" << "76,パスが見つかりません。";
        QTest::newRow("names a folder") << "." << "52,ファイル名が不正です。フォルダが指定されています。";
    }
    void badPathLoggedOncePerRunOfFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, line);
        // cleanPath turns the "." row into the folder's own path, without a trailing dot.
        const QString bad = QDir::cleanPath(m_dir.filePath(path));
        g_GateLockPath = bad;
        for (const char *gate : {"00001", "00002"}) {
            QVERIFY(!WaitLockGate(QLatin1String(gate), 1));
            QVERIFY(!TryLockGate(QLatin1String(gate)));
            QVERIFY(!WaitUnlockGate(QLatin1String(gate), 1));
            QVERIFY(IsGateLocked(QLatin1String(gate)));
        }
        // Two gates with four calls each make eight failures or more, yet only one line.
        QCOMPARE(logLines(), QStringList{line});
        g_GateLockPath = m_lockPath;
        // Reaching a good file ends the run of failures, so the next failure on the bad path is
        // logged again and makes the second line.
        QVERIFY(TryLockGate(QStringLiteral("00001")));
        g_GateLockPath = bad;
        QVERIFY(!TryLockGate(QStringLiteral("00001")));
        QCOMPARE(logLines(), (QStringList{line, line}));
        // Locking may create the lock file, but not a missing folder for it.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("no-such-folder"))));
    }

    void pathTakenAtEveryCall()
    {
        QVERIFY(TryLockGate(QStringLiteral("00001")));
        g_GateLockPath = m_dir.filePath(QStringLiteral("other.dat"));
        // The first call after the change must already use the new path. Asking about gate 0 also
        // creates the file, which the next line relies on.
        QVERIFY(!IsGateLocked(QStringLiteral("00000")));
        QVERIFY(QFile::exists(g_GateLockPath));
        QCOMPARE(LoadLockPath(), g_GateLockPath);
    }

    void badGateIds_data()
    {
        QTest::addColumn<QString>("gate");
        QTest::newRow("letters") << QStringLiteral("12a45");
        QTest::newRow("empty") << QString();
        QTest::newRow("too long") << QStringLiteral("123456");
        QTest::newRow("sign") << QStringLiteral("-1");
        QTest::newRow("space") << QStringLiteral(" 0001");
    }
    void badGateIds()
    {
        QFETCH(QString, gate);
        QVERIFY(!TryLockGate(gate));
        QVERIFY(!TryUnlockGate(gate));
        // An id that cannot be read counts as locked, so a caller never goes on to use such a
        // gate.
        QVERIFY(IsGateLocked(gate));
        QVERIFY(!WaitLockGate(gate, 0));
        QVERIFY(!serviceAcquire(gate));
        // The file may have been created on the way, but no record may be written for a bad id.
        QVERIFY(!QFile::exists(m_lockPath) || fileBytes().isEmpty());
    }

    void serviceNeverCreatesTheFile()
    {
        QVERIFY(!serviceAcquire(QStringLiteral("00001")));
        QVERIFY(!serviceRelease(QStringLiteral("00001")));
        QVERIFY(!QFile::exists(m_lockPath));
    }

    void serviceReleaseWaitIsBounded()
    {
        QVERIFY(TryLockGate(QStringLiteral("00004")));
        // While the manager holds the gate, the peer's waiting release must end by itself with
        // exit code 1 instead of running on until the stall limit.
        QCOMPARE(peer({"releasewait", m_lockPath, "00004", "300"}), 1);
        QVERIFY(TryUnlockGate(QStringLiteral("00004")));
        QCOMPARE(peer({"releasewait", m_lockPath, "00004", "300"}), 0);
    }

    void repeatedReleaseGivesUp()
    {
        zqgates::GatePauses p = zqgates::gatePauses();
        p.releaseWaitSec = 0;
        // Three rounds without a wait between them keep the failing case short. The setting is not
        // put back, so a test added after this one would inherit it.
        p.releaseRounds = 3;
        zqgates::setGatePauses(p);
        QVERIFY(!IsGateLocked(QStringLiteral("00000"))); // creates the file
        // Needs the file created just above, because the log service does not create one itself.
        QVERIFY(serviceAcquire(QStringLiteral("00008")));
        QVERIFY(!WaitUnlockGateRepeated(QStringLiteral("00008")));
        // One message for the whole series of rounds, not one for each.
        QCOMPARE(m_messages, QStringList{QStringLiteral("ゲートアクセスへのロックを解除出来ません。")});
        QVERIFY(serviceRelease(QStringLiteral("00008")));
        QVERIFY(TryLockGate(QStringLiteral("00008")));
        QVERIFY(WaitUnlockGateRepeated(QStringLiteral("00008")));
        // The successful release adds no message; the one counted is left from the failure above.
        QCOMPARE(m_messages.size(), 1);
    }
};

// QTEST_MAIN rather than the guiless form, because the override cursor checks need a GUI
// application object.
QTEST_MAIN(TestGateLock)
#include "test_gatelock.moc"

