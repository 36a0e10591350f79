// The manager's start: its failure paths (INI file, database) and the
// single-instance rule.
#include "shelltestutil.h"
#include "testfolder.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/shell/zqmstart.h"
#include "platform/singleinstance.h"
#include "tests/platform/ownfolder.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/withoutcapabilities.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

using namespace zq::shell;
using namespace shelltest;

namespace {

// Names, sizes, times and contents of every file of a folder.
QStringList snapshot(const QString &path)
{
    QStringList out;
    const QDir dir(path);
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(fi.absoluteFilePath());
        f.open(QIODevice::ReadOnly);
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(fi.fileName())
                   .arg(fi.size())
                   .arg(fi.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    return out;
}

// The real program in a program folder of its own with the stand-in
// services; nothing of it outlives the object.
struct RunningInstallation
{
    TestFolder folder;
    QTemporaryDir runtime;
    QProcess manager;

    ~RunningInstallation()
    {
        if (manager.state() != QProcess::NotRunning) {
            manager.kill();
            manager.waitForFinished();
        }
        folder.killFakeServices();
    }
    // Starts it and waits until both services answer their status queries.
    void start()
    {
        QCOMPARE(folder.createDb(), QString());
        folder.writeIni();
        QVERIFY(folder.installFakeServices());
        QVERIFY(folder.startManager(manager, runtime.path()));
        ZQ_TRY_VERIFY(folder.srvRow(1).value(1).toInt() == 1 && folder.srvRow(2).value(1).toInt() == 1);
    }
    // Ended by itself with exit code 0, its services stopped on request.
    void checkEnded()
    {
        QVERIFY(manager.waitForFinished(zq::test::kStallMs));
        QCOMPARE(manager.exitStatus(), QProcess::NormalExit);
        QCOMPARE(manager.exitCode(), 0);
        QVERIFY(QFile::exists(folder.file(QStringLiteral("LogpumpMF1.exit"))));
        QVERIFY(QFile::exists(folder.file(QStringLiteral("UserpumpMF1.exit"))));
    }
};

} // namespace

class TestStart : public QObject
{
    Q_OBJECT

    RecordingLauncher launcher;
    QList<int> ended;

    std::unique_ptr<mdifZQVM> makeWindow(const QString &folder)
    {
        mdifZQVM::Options opt;
        opt.programFolder = folder;
        opt.endProgram = [this](int code) { ended << code; };
        opt.wait = [](int) {};
        return std::make_unique<mdifZQVM>(qint16(2), opt);
    }

private slots:
    void initTestCase()
    {
        shelltest::usePrivateSettingsFolder();
        setServiceLauncher(&launcher);
    }
    void cleanupTestCase() { setServiceLauncher(nullptr); }
    void init()
    {
        launcher.calls.clear();
        ended.clear();
    }

    // A missing key: its message, the program ends, the database is never
    // opened (the folder is left exactly as it was), no service is started.
    void missingIniKey_data()
    {
        QTest::addColumn<bool>("gateLock");
        QTest::addColumn<bool>("templ");
        QTest::addColumn<QString>("message");
        QTest::newRow("F_TEMPLATE missing") << true << false << "ZQM2.INIファイルの記述が不正です。(F_TEMPLATE)";
        QTest::newRow("both missing") << false << false << "ZQM2.INIファイルの記述が不正です。(F_GATELOCK)";
        QTest::newRow("F_GATELOCK missing") << false << true << "ZQM2.INIファイルの記述が不正です。(F_GATELOCK)";
    }
    void missingIniKey()
    {
        QFETCH(bool, gateLock);
        QFETCH(bool, templ);
        TestFolder folder;
        QCOMPARE(folder.createDb(), QString());
        folder.writeIni(gateLock, templ);
        const QStringList before = snapshot(folder.path());
        MessageCapture msgs;
        auto w = makeWindow(folder.path());
        QCOMPARE(w->timStartTag(), QStringLiteral("END2"));
        ZQ_TRY_COMPARE(ended, QList<int>{1});
        QTEST(msgs.texts().join(QLatin1Char('|')), "message");
        QCOMPARE(msgs.requests.first().title, QStringLiteral("ZQ-VELM Manager 2 (Mifare)"));
        QVERIFY(!launcher.calls.contains(QStringLiteral("start:1")));
        QVERIFY(!launcher.calls.contains(QStringLiteral("start:2")));
        QVERIFY(!w->isStarted());
        w.reset();
        QCOMPARE(snapshot(folder.path()), before);
    }

    // A database that cannot be opened, or a file that is not the installed
    // database: the connection message, the driver's reason in the error log,
    // the end, no service started, and the file exactly as it was (no new
    // database made, no switch to WAL).
    void notTheInstalledDatabase_data()
    {
        // "" no file, "empty", "text", "truncated" (the installed database cut
        // after its first page), or SQL for another database
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("note"); // the line naming the file, before its path
        QTest::newRow("missing file") << QByteArray() << "cannot open database file" << "データベースファイルがありません: ";
        QTest::newRow("empty file (sqlite3 velmqz.db)") << QByteArray("empty") << "is not the installed database (missing tables"
                                                        << "データベースファイル: ";
        QTest::newRow("another SQLite database")
            << QByteArray("CREATE TABLE notes (id INTEGER, body TEXT); INSERT INTO notes VALUES (1, 'x')")
            << "is not the installed database (missing tables" << "データベースファイル: ";
        // The driver's own reason, not "missing tables".
        QTest::newRow("not an SQLite file") << QByteArray("text") << "file is not a database" << "データベースファイル: ";
        QTest::newRow("truncated database") << QByteArray("truncated") << "database disk image is malformed"
                                            << "データベースファイル: ";
    }
    void notTheInstalledDatabase()
    {
        QFETCH(QByteArray, setup);
        QFETCH(QString, reason);
        QFETCH(QString, note);
        TestFolder folder;
        folder.writeIni(true, true, QStringLiteral("velmqz.db"));
        const QString db = folder.file(QStringLiteral("velmqz.db"));
        if (setup == "empty" || setup == "text") {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (setup == "text")
                f.write(QByteArray("0000000001,admin,,,00000\r\n").repeated(200));
        } else if (setup == "truncated") {
            QCOMPARE(folder.createDb(), QString());
            QVERIFY(QFile::resize(db, 4096));
        } else if (!setup.isEmpty()) {
            QProcess sqlite;
            sqlite.start(QStringLiteral("sqlite3"), {db, QString::fromUtf8(setup)});
            QVERIFY(sqlite.waitForFinished(zq::test::kStallMs) && sqlite.exitCode() == 0);
        }
        const QStringList before = snapshot(folder.path());
        ErrorLogCapture log;
        MessageCapture msgs;
        auto w = makeWindow(folder.path());
        QCOMPARE(w->timStartTag(), QStringLiteral("END"));
        QVERIFY(msgs.texts().isEmpty()); // shown by the start timer, not while loading
        ZQ_TRY_COMPARE(ended, QList<int>{1});
        QCOMPARE(msgs.texts(), QStringList{"データベースへの接続に失敗しました。 アプリケーションを終了します。\n" + note + db});
        QCOMPARE(msgs.requests.first().buttons, zq::MsgButtons::Ok);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("40002,")) && log.lines().first().contains(reason),
                 qPrintable(log.lines().first()));
        if (!reason.contains(QStringLiteral("missing tables")))
            QVERIFY2(!log.lines().first().contains(QStringLiteral("missing tables")), qPrintable(log.lines().first()));
        QCOMPARE(launcher.calls, QStringList{"clear"});
        // Closing the window after the failed start stops nothing.
        w->close();
        QCOMPARE(launcher.calls, QStringList{"clear"});
        w.reset();
        QCOMPARE(snapshot(folder.path()), before);
    }

    // An operator account that may not write what root installed: the
    // message names the file (or folder) it could not write, below its text,
    // and the error log, when it cannot be written either; the database and
    // the folder stay as they were.
    void unwritableInstallation_data()
    {
        QTest::addColumn<bool>("dbWritable");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<QString>("named"); // "db", "folder"
        QTest::newRow("database and folder root's") << false << false << "db";
        QTest::newRow("database root's") << false << true << "db";
        QTest::newRow("folder root's (no room for the journal)") << true << false << "folder";
    }
    void unwritableInstallation()
    {
        QFETCH(bool, dbWritable);
        QFETCH(bool, folderWritable);
        QFETCH(QString, named);
        TestFolder folder;
        QCOMPARE(folder.createDb(), QString());
        folder.writeIni();
        const QString db = folder.file(QStringLiteral("velmqz.db"));
        const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
        const QFile::Permissions rwx = rw | QFile::ExeOwner;
        QVERIFY(QFile::setPermissions(db, dbWritable ? rw : QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(folder.path(), folderWritable ? rwx : QFile::ReadOwner | QFile::ExeOwner));
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder.path(), rwx);
            QFile::setPermissions(db, rw);
        });
        const QStringList before = snapshot(folder.path());
        // The error log where it is installed: in the program folder.
        SetErrorLogPath(folder.file(QStringLiteral("errorlog.txt")));
        auto ownLog = qScopeGuard([] { SetErrorLogPath(zq::test::ownErrorLogPath()); });

        zqtest::WithoutCapabilities ordinary({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
        QVERIFY(ordinary.ok());
        MessageCapture msgs;
        auto w = makeWindow(folder.path());
        QCOMPARE(w->timStartTag(), QStringLiteral("END"));
        ZQ_TRY_COMPARE(ended, QList<int>{1});
        QStringList lines{QStringLiteral("データベースへの接続に失敗しました。 アプリケーションを終了します。")};
        lines << (named == QLatin1String("db") ? QStringLiteral("書き込めないファイル: ") + db
                                               : QStringLiteral("書き込めないフォルダ: ") + folder.path());
        // The error log, in the same folder, said once with it.
        if (!folderWritable)
            lines << QStringLiteral("書き込めないフォルダ: ") + folder.path();
        lines.removeDuplicates();
        QCOMPARE(msgs.texts(), QStringList{lines.join(QLatin1Char('\n'))});
        QVERIFY(!launcher.calls.contains(QStringLiteral("start:1")));
        // SQLite would have opened the file read-only without a word; the
        // log says why the connection was refused.
        if (folderWritable) {
            QFile log(folder.file(QStringLiteral("errorlog.txt")));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString line = QString::fromLocal8Bit(log.readAll());
            QVERIFY2(line.contains(QStringLiteral(",40002,cannot write database file ") + db), qPrintable(line));
        }
        w.reset();
        // Only the error log may have been added (where the folder takes it).
        QStringList after = snapshot(folder.path());
        after.removeIf([](const QString &f) { return f.startsWith(QLatin1String("errorlog.txt ")); });
        QCOMPARE(after, before);
    }

    // SIGHUP (the terminal or the session went away) ends the real program
    // like SIGTERM: it asks its services to stop, they answer "終了" and end,
    // and nothing of it is left running.
    void hangUpStopsTheServices()
    {
        RunningInstallation inst;
        inst.start();
        if (QTest::currentTestFailed())
            return;
        ::kill(pid_t(inst.manager.processId()), SIGHUP);
        inst.checkEnded();
    }

    // Started with SIGHUP or SIGINT ignored (nohup, a background job), the
    // real program keeps it ignored: the signal comes, the supervision goes
    // on past it (a status query written after the signal) and the services
    // get no stop request; SIGTERM then ends it as ever.
    void ignoredSignalStaysIgnored_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void ignoredSignalStaysIgnored()
    {
        QFETCH(int, sig);
        RunningInstallation inst;
        inst.manager.setChildProcessModifier([sig] { ::signal(sig, SIG_IGN); });
        inst.start();
        if (QTest::currentTestFailed())
            return;
        TestFolder &folder = inst.folder;

        QCOMPARE(::kill(pid_t(inst.manager.processId()), sig), 0);
        // No request pending in the log service's row: the next supervision
        // tick writes a status query there, an end a stop request.
        QVERIFY(folder.exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 0, result = 1 WHERE server_id = 1")));
        ZQ_TRY_VERIFY(folder.srvRow(1).value(0).toInt() != 0 || inst.manager.state() == QProcess::NotRunning);
        QCOMPARE(inst.manager.state(), QProcess::Running);
        QCOMPARE(folder.srvRow(1).value(0).toInt(), 198);
        QCOMPARE(folder.srvRow(2).value(0).toInt(), 298);

        ::kill(pid_t(inst.manager.processId()), SIGTERM);
        inst.checkEnded();
    }

    // The event is held by one instance at a time per installation (its
    // data folder), whatever runtime folder the session has; a crashed
    // holder leaves nothing behind since the lock dies with its file
    // descriptor.
    void singleInstanceLock()
    {
        QTemporaryDir data;
        QTemporaryDir otherInstallation;
        zq::SingleInstance first(ManagerInstanceEvent(2), data.path());
        QVERIFY(first.acquire());
        QCOMPARE(QFileInfo(first.lockFilePath()).absolutePath(), QFileInfo(data.path()).absoluteFilePath());
        zq::SingleInstance second(ManagerInstanceEvent(2), data.path());
        QVERIFY(!second.acquire());
        QVERIFY(second.heldElsewhere());
        QCOMPARE(second.holderUid(), qint64(::geteuid()));
        zq::SingleInstance elsewhere(ManagerInstanceEvent(2), otherInstallation.path());
        QVERIFY(elsewhere.acquire());
        zq::SingleInstance felica(ManagerInstanceEvent(1), data.path());
        QVERIFY(felica.acquire()); // the other build is another program
        first.release();
        QVERIFY(second.acquire());
    }

    // A second start of the real program by the account that runs the
    // installation, from another session (its own runtime folder), ends at
    // once, silently, with exit code 0 and without touching anything.
    void secondInstanceExitsSilently()
    {
        TestFolder folder;
        folder.writeIni();
        zq::SingleInstance running(ManagerInstanceEvent(2), folder.path());
        QVERIFY(running.acquire());
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QTemporaryDir otherSession;
        QProcess second;
        QVERIFY(folder.startManager(second, otherSession.path()));
        if (!second.waitForFinished(zq::test::kStallMs)) {
            second.kill();
            second.waitForFinished();
            QFAIL("the second instance did not end");
        }
        QStringList after = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        after.removeOne(QStringLiteral("ZQM2_Mifare")); // the program the test placed there
        QCOMPARE(after, before);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QCOMPARE(second.readAllStandardError(), QByteArray());
    }
};

QTEST_MAIN(TestStart)
#include "test_start.moc"
