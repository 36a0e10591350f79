// The error log line: its exact bytes, appending, and, where the file cannot
// be written, the line on standard error while the caller goes on.
#include "manager/shell/errorlog.h"
#include "platform/clock.h"
#include "tests/platform/ownfolder.h"
#include "tests/platform/withoutcapabilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

// Writes lines through WriteErrorLog and compares the resulting file, or the captured standard
// error, with what is expected. The log path and the clock override are global to the process, so
// init() points the log at a fresh file in the test's temporary folder and cleanup() undoes both
// after each test. Time is fixed wherever whole lines are compared.
class TestErrorLog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_log;

    // A file that cannot be opened reads as empty, so a line that was never written shows up as a
    // failed compare.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Before any test names a log: the program's own folder, never the
    // folder of the test programs that every test program and run shares.
    void initTestCase()
    {
        QCOMPARE(ErrorLogPath(), zq::test::ownErrorLogPath());
        QVERIFY2(!ErrorLogPath().startsWith(QCoreApplication::applicationDirPath() + QLatin1Char('/')),
                 qPrintable(ErrorLogPath()));
    }
    // The temporary folder lives as long as the test object, so the previous test's log has to be
    // removed here. QFile::remove does not remove a folder; a test that puts one at this path must
    // take it away itself.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("errorlog.txt"));
        QFile::remove(m_log);
        SetErrorLogPath(m_log);
    }
    void cleanup()
    {
        zq::setClockOverride({});
        SetErrorLogPath(zq::test::ownErrorLogPath());
    }

    void defaultsToProgramFolder()
    {
        // An empty path selects the default beside the program. Nothing is written while it is
        // set, and cleanup() moves the log away again.
        SetErrorLogPath(QString());
        QCOMPARE(ErrorLogPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/errorlog.txt"));
    }

    void lineBytes_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QDateTime t(QDate(2008, 7, 5), QTime(9, 4, 3));
        // The expected text is spelled out as bytes rather than converted, so a wrong conversion
        // cannot agree with itself. The eight Japanese characters take two bytes each and the
        // seven ASCII ones one each, 23 in all.
        QTest::newRow("gate error, CP932")
            << t << 9001 << QStringLiteral("ゲート接続エラー[00003]")
            << QByteArray("2008/07/05,09:04:03,9001,")
                   + QByteArray::fromHex("8351815b836790da91b183478389815b5b30303030335d") + "\r\n";
        QTest::newRow("negative code keeps its sign")
            << t << -32768 << QStringLiteral("x") << QByteArray("2008/07/05,09:04:03,-32768,x\r\n");
        QTest::newRow("user service detail code beyond 16 bits")
            << t << 20105 << QStringLiteral("d") << QByteArray("2008/07/05,09:04:03,20105,d\r\n");
        // The lowest value has no positive counterpart in 32 bits, so formatting that negates
        // first would overflow. The empty text still leaves the comma after the code.
        QTest::newRow("32-bit extremes")
            << t << std::numeric_limits<qint32>::min() << QString()
            << QByteArray("2008/07/05,09:04:03,-2147483648,\r\n");
        QTest::newRow("commas in the text stay as they are")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << 0 << QStringLiteral("a,b,,c")
            << QByteArray("1999/12/31,23:59:59,0,a,b,,c\r\n");
        QTest::newRow("wave dash is CP932's")
            << QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0)) << 7 << QStringLiteral("～")
            << QByteArray("2024/01/02,00:00:00,7,\x81\x60\r\n");
    }
    void lineBytes()
    {
        QFETCH(QDateTime, at);
        QFETCH(qint32, code);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Captures the time by copy, because the override stays installed until cleanup(), after
        // this function's locals are gone.
        zq::setClockOverride([at] { return at; });
        WriteErrorLog(code, text);
        QCOMPARE(readAll(m_log), bytes);
    }

    void appendsInOrderAndNeverTruncates()
    {
        {
            // The inner scope closes the file, which flushes the earlier line to disk before the
            // log appends to it.
            QFile f(m_log);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\r\n");
        }
        // Both lines get the same time, so only their code and text show the order.
        zq::setClockOverride([] { return QDateTime(QDate(2010, 1, 1), QTime(1, 2, 3)); });
        WriteErrorLog(1, QStringLiteral("first"));
        WriteErrorLog(2, QStringLiteral("second"));
        QCOMPARE(readAll(m_log), QByteArray("earlier\r\n2010/01/01,01:02:03,1,first\r\n"
                                            "2010/01/01,01:02:03,2,second\r\n"));
        // Not held open between writes: the file can be replaced right away.
        QVERIFY(QFile::remove(m_log));
        WriteErrorLog(3, QStringLiteral("third"));
        QCOMPARE(readAll(m_log), QByteArray("2010/01/01,01:02:03,3,third\r\n"));
    }

    void failureIsSilent()
    {
        // A folder in place of the file and a missing folder: the line is lost,
        // the caller goes on.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("errorlog.txt")));
        WriteErrorLog(9001, QStringLiteral("lost"));
        QVERIFY(QFileInfo(m_log).isDir());
        SetErrorLogPath(m_dir.filePath(QStringLiteral("missing/errorlog.txt")));
        WriteErrorLog(9001, QStringLiteral("lost"));
        // The log does not create the folders of its path.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing"))));
        // Needed for the next init(), whose QFile::remove would leave this folder in place of the
        // log.
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("errorlog.txt")));
    }

    // A line the file cannot take is not lost: it goes to standard error with
    // the log's path (the operator account that may not write the program
    // folder still sees why the manager stopped).
    void unwritableLineGoesToStandardError_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("folder in place of the file") << "dir";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("folder the account may not write") << "readonly";
    }
    void unwritableLineGoesToStandardError()
    {
        QFETCH(QString, setup);
        // A subfolder, so that taking away write permission leaves the shared temporary folder
        // usable.
        const QString folder = m_dir.filePath(QStringLiteral("f"));
        QVERIFY(QDir().mkpath(folder));
        QString log = folder + QStringLiteral("/errorlog.txt");
        if (setup == QLatin1String("dir"))
            QVERIFY(QDir().mkpath(log));
        else if (setup == QLatin1String("missing"))
            log = folder + QStringLiteral("/missing/errorlog.txt");
        else
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Runs on a failed check too. Write permission comes back first, since entries cannot be
        // removed from a folder without it. Being declared before the capability guard, it is
        // destroyed after it.
        auto cleanUp = qScopeGuard([folder] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(folder).removeRecursively();
        });
        SetErrorLogPath(log);

        // These capabilities let a process, such as one run by root, pass over permission bits;
        // with them the read-only row would simply write its file.
        zqtest::WithoutCapabilities ordinary({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
        QVERIFY(ordinary.ok());
        const QByteArray err = standardErrorOf([] { WriteErrorLog(40002, QStringLiteral("unable to open database file")); });
        const QString text = QString::fromLocal8Bit(err);
        QVERIFY2(text.contains(QStringLiteral("40002,unable to open database file")), qPrintable(text));
        QVERIFY2(text.contains(log), qPrintable(text));
        // Asks for a regular file rather than for existence, because in the "dir" row the path
        // does exist, as a folder.
        QVERIFY(!QFileInfo(log).isFile());
    }

private:
    // What `work` wrote to standard error (file descriptor 2).
    static QByteArray standardErrorOf(const std::function<void()> &work)
    {
        // Swaps the descriptor itself, so output is caught whether it goes through stdio or
        // straight to descriptor 2. Nothing may return between the two swaps, or standard error
        // would stay redirected.
        QTemporaryFile capture;
        if (!capture.open())
            return QByteArray("no capture file");
        // Sends text buffered earlier to the real standard error; the second flush puts the work's
        // own text into the capture before the descriptor is restored.
        std::fflush(stderr);
        const int saved = ::dup(2);
        ::dup2(capture.handle(), 2);
        work();
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        // The duplicated descriptor shares its file offset with the capture, so the writes left it
        // at the end.
        capture.seek(0);
        return capture.readAll();
    }
};

// The application object made here is what applicationDirPath() in the tests depends on.
QTEST_MAIN(TestErrorLog)
#include "test_errorlog.moc"
