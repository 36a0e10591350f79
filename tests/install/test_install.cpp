// cmake --install into a temporary DESTDIR lays out one installation: its
// program folder holds everything the programs need, the installed manager
// runs from there (upgrading the database made there and starting both
// services from that folder), a second install keeps the operator's
// ZQM2.ini, the patch tool finds the folder through the menu entry, the
// manifest lists every file installed (the menu entry last, after the
// programs it names) and the programs carry no debug information.
#include "patch/desktopentry.h"
#include "patch/patchstate.h"
#include "tests/platform/progresswait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QString kManager = QStringLiteral(ZQ_MANAGER);
const QString kLogService = QStringLiteral(ZQ_LOG_SERVICE);
const QString kUserService = QStringLiteral(ZQ_USER_SERVICE);

// Runs cmake --install of the build into `destDir`; empty on success.
QString runInstall(const QString &destDir, const QStringList &extra = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), destDir);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(ZQ_CMAKE_COMMAND), QStringList{"--install", QStringLiteral(ZQ_BUILD_DIR)} + extra);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("cmake --install did not finish");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAll());
    return QString();
}

// The program folder as installed (without DESTDIR).
QString installedFolder()
{
    const QString dir = QStringLiteral(ZQM2_INSTALL_DIR);
    return QDir::isAbsolutePath(dir) ? dir : QStringLiteral(ZQ_INSTALL_PREFIX "/") + dir;
}

// Pids of the running processes whose program is `program`.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && !wanted.isEmpty() && QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() == wanted)
            pids << pid;
    }
    return pids;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dest;
    QString m_folder; // the program folder inside DESTDIR

    QString file(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dest.isValid());
        const QString why = runInstall(m_dest.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        m_folder = m_dest.path() + installedFolder();
    }

    void programFolderHoldsTheInstallation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executable");
        const QList<QPair<QString, bool>> files = {
            {kManager, true}, {kLogService, true}, {kUserService, true}, {"ZQM2_Patch", true},
            {"libQuillo_rdo.so", false}, {"libtcpcom.so", false}, {"libhostcom.so", false},
            {"FpImage.bmp", false}, {"wav/1.wav", false}, {"wav/2.wav", false}, {"wav/5.wav", false},
            {"wav/6.wav", false}, {"wav/11.wav", false}, {"ZQM2.ini", false},
            {"scripts/createdb", true}, {"db/schema.sql", false}, {"db/rows.sql", false},
            {"gatesim", true}, {"gatesimctl", true}, {"mifaresim", true}, {"mifaresimctl", true}, {"fpgen", true},
        };
        for (const auto &[name, executable] : files)
            QTest::newRow(qPrintable(name)) << name << executable;
    }
    void programFolderHoldsTheInstallation()
    {
        QFETCH(QString, name);
        QFETCH(bool, executable);
        const QFileInfo fi(file(name));
        QVERIFY2(fi.isFile(), qPrintable(fi.filePath() + " is missing"));
        QVERIFY(fi.size() > 0);
        if (executable)
            QVERIFY(fi.isExecutable());
    }

    // The manifest is what removes an installation (xargs rm <
    // install_manifest.txt): it lists every file installed, the menu entry
    // too, and the entry comes after every program, so that an install that
    // fails part-way leaves no entry naming a missing program.
    void manifestListsTheMenuEntryLast()
    {
        const QStringList listed = QString::fromLocal8Bit(readAll(QStringLiteral(ZQ_BUILD_DIR "/install_manifest.txt")))
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!listed.isEmpty());
        // The manifest names the files as installed, without DESTDIR.
        for (const QString &path : listed)
            QVERIFY2(QFileInfo(m_dest.path() + path).isFile(), qPrintable(path + " is listed but not installed"));
        const QString entry = QStringLiteral(ZQ_INSTALL_PREFIX "/share/applications/Orvel Works/")
            + (ZQ_FELICA_BUILD ? QStringLiteral("ZQ-VELM Manager 2.desktop") : QStringLiteral("ZQ-VELM Manager 2 (Mifare).desktop"));
        QVERIFY(QFileInfo(m_dest.path() + entry).isFile());
        const qsizetype at = listed.indexOf(entry);
        QVERIFY2(at >= 0, "the menu entry is missing from the manifest");
        for (qsizetype k = at + 1; k < listed.size(); ++k)
            QVERIFY2(listed[k].endsWith(QLatin1String(".desktop")), qPrintable(listed[k] + " is installed after the menu entry"));
        QVERIFY(listed.indexOf(installedFolder() + QLatin1Char('/') + kManager) >= 0);
    }

    // An installation carries no debug information: the build's manager is
    // tens of megabytes of it.
    void programsAreStripped_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : {kManager, kLogService, kUserService, QStringLiteral("libQuillo_rdo.so")})
            QTest::newRow(qPrintable(name)) << name;
    }
    void programsAreStripped()
    {
        QFETCH(QString, name);
        const QByteArray built = readAll(QStringLiteral(ZQ_BUILD_DIR "/bin/") + name);
        const QByteArray installed = readAll(file(name));
        QVERIFY(!installed.isEmpty());
        // The section names sit in the file's own string table.
        if (!built.contains(".debug_info"))
            QSKIP("this build carries no debug information");
        QVERIFY2(!installed.contains(".debug_info"), qPrintable(name + " was installed with its debug information"));
    }

    void iniIsTheFirstConfiguration()
    {
        const QByteArray ini = readAll(file("ZQM2.ini"));
        QVERIFY(ini.contains("[FILE]\r\nF_GATELOCK=GateLock.dat\r\nF_TEMPLATE=template.dat\r\n"));
        QVERIFY(ini.contains("[DATABASE]\r\nDRIVER=SQLITE\r\nPATH=velmqz.db\r\n"));
    }

    // The installed manager, started from elsewhere, upgrades the database
    // that the installed createdb made, loads the libraries beside it and
    // starts both services of its folder; ended, it stops them.
    void installedManagerRuns()
    {
        QProcess createdb;
        createdb.setProcessChannelMode(QProcess::MergedChannels);
        createdb.start(file("scripts/createdb"), {file("velmqz.db")});
        QVERIFY(createdb.waitForFinished(60000));
        QVERIFY2(createdb.exitCode() == 0, createdb.readAll().constData());

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("installed"));
        db.setDatabaseName(file("velmqz.db"));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        QVERIFY(db.open());
        auto closeDb = qScopeGuard([&db] {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("installed"));
        });
        const auto scalar = [&db](const QString &sql) {
            QSqlQuery q(db);
            return q.exec(sql) && q.next() ? q.value(0) : QVariant();
        };
        const QString upgraded = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'v_unlock_gate2'");
        QCOMPARE(scalar(upgraded).toInt(), 0);

        QTemporaryDir runtime, config;
        QProcess manager;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        manager.setProcessEnvironment(env);
        manager.setWorkingDirectory(QDir::rootPath());
        manager.setProcessChannelMode(QProcess::ForwardedChannels);
        manager.start(file(kManager), QStringList());
        QVERIFY(manager.waitForStarted(zq::test::kStallMs));
        const QStringList services{file(kLogService), file(kUserService)};
        auto leftovers = qScopeGuard([&] {
            if (manager.state() != QProcess::NotRunning) {
                manager.kill();
                manager.waitForFinished();
            }
            for (const QString &s : services)
                for (qint64 pid : processesOf(s))
                    ::kill(pid_t(pid), SIGKILL);
        });

        const auto running = [&](int serverId) {
            return scalar(QStringLiteral("SELECT result FROM t_srv_ctrl WHERE server_id = %1").arg(serverId)).toInt() == 1;
        };
        ZQ_TRY_VERIFY(running(1) && running(2));
        QCOMPARE(scalar(upgraded).toInt(), 1);
        QVERIFY(!scalar(QStringLiteral("SELECT db_vers FROM set_mainte")).toString().isEmpty());
        for (const QString &s : services)
            QVERIFY2(processesOf(s).size() == 1, qPrintable(s + " is not running from the installed folder"));
        const QByteArray maps = readAll(QStringLiteral("/proc/%1/maps").arg(manager.processId()));
        QVERIFY2(maps.contains(QFile::encodeName(QFileInfo(file("libQuillo_rdo.so")).canonicalFilePath())),
                 "the manager did not load the database component beside it");

        ::kill(pid_t(manager.processId()), SIGTERM);
        QVERIFY(manager.waitForFinished(120000));
        QCOMPARE(manager.exitStatus(), QProcess::NormalExit);
        QCOMPARE(manager.exitCode(), 0);
        ZQ_TRY_VERIFY(processesOf(services[0]).isEmpty() && processesOf(services[1]).isEmpty());
    }

    // A second install replaces the programs and data files but keeps the
    // operator's ZQM2.ini.
    void reinstallKeepsTheIni()
    {
        QFile ini(file("ZQM2.ini"));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("[DEVICES]\r\nFP_SCANNER=SIM\r\n");
        ini.close();
        const QByteArray edited = readAll(file("ZQM2.ini"));
        QVERIFY(QFile::remove(file("wav/5.wav")));

        const QString why = runInstall(m_dest.path(), {"--component", "programs"});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(QFileInfo(file("wav/5.wav")).isFile());
        QCOMPARE(readAll(file("ZQM2.ini")), edited);
    }

    // The patch tool's lookup through the installed menu entry names the
    // program folder, which passes its install-folder test.
    void patchToolFindsTheFolder()
    {
        const QByteArray old = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dest.path() + QStringLiteral(ZQ_INSTALL_PREFIX "/share")));
        auto restore = qScopeGuard([&old] { qputenv("XDG_DATA_DIRS", old); });

        zqpatch::PatchState state;
        state.felicaBuild = ZQ_FELICA_BUILD;
        state.programName = kManager;
        const QString folder = zqpatch::GetInstallDirFromShortcut(state);
        QCOMPARE(folder, installedFolder() + QLatin1Char('/'));
        QVERIFY(zqpatch::IsInstallDir(state, m_dest.path() + folder));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
