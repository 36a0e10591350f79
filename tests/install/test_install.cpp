// cmake --install into a temporary DESTDIR lays out one installation: its
// program folder holds everything the programs need, the installed manager
// runs from there (upgrading the database made there and starting both
// services from that folder), a second install keeps the operator's
// ZQM2.ini, the patch tool finds the folder through the menu entry, the
// manifest lists every file installed (the menu entry last, after the
// programs it names) and the programs carry no debug information.
#include "patch/desktopentry.h"
#include "patch/patchstate.h"
#include "tests/install/installrig.h"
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

#include <memory>
#include <unistd.h>
#include <vector>

using namespace installtest;

namespace {

const QString kManager = QStringLiteral(ZQ_MANAGER);
const QString kLogService = QStringLiteral(ZQ_LOG_SERVICE);
const QString kUserService = QStringLiteral(ZQ_USER_SERVICE);

// A real install at the configured places (no DESTDIR) that leaves this
// machine's folders alone: each command runs as root in a mount namespace of
// its own, in which the deepest existing folders above the program folder
// and above the menu entry are empty folders of the test. From outside, the
// files are seen there (at()).
class PrivatePlaces
{
public:
    // Empty when such namespaces can be had; else why not.
    QString prepare()
    {
        if (::geteuid() != 0)
            return QStringLiteral("a private mount namespace needs root");
        for (const QString &place : {installedFolder(), QFileInfo(installedMenuEntry()).path()}) {
            QString top = place;
            while (!QFileInfo(top).isDir())
                top = QFileInfo(top).path();
            if (top == QLatin1String("/") || QStringLiteral(ZQ_BUILD_DIR "/").startsWith(top + QLatin1Char('/')))
                return top + QStringLiteral(" cannot be replaced for the test");
            m_tops << top;
        }
        // One folder within the other: the outer one only.
        if (m_tops[1].startsWith(m_tops[0] + QLatin1Char('/')) || m_tops[1] == m_tops[0])
            m_tops.removeAt(1);
        else if (m_tops[0].startsWith(m_tops[1] + QLatin1Char('/')))
            m_tops.removeAt(0);
        for (const QString &top : m_tops) {
            m_dirs.push_back(std::make_unique<QTemporaryDir>());
            if (!m_dirs.back()->isValid())
                return QStringLiteral("no temporary folder");
            Q_UNUSED(top);
        }
        QString out;
        if (run({QStringLiteral("true")}, &out) != 0)
            return QStringLiteral("unshare: ") + out;
        return QString();
    }

    // Runs `command` inside such a namespace; its exit code.
    int run(const QStringList &command, QString *out = nullptr) const
    {
        QStringList args{"--mount", "--propagation", "private", "sh", "-c",
                         "while [ $# -gt 0 ] && [ \"$1\" != -- ]; do mount --bind \"$1\" \"$2\" || exit 90; shift 2; done; "
                         "shift; exec \"$@\"",
                         "sh"};
        for (size_t k = 0; k < m_dirs.size(); ++k)
            args << m_dirs[k]->path() << m_tops[qsizetype(k)];
        args << QStringLiteral("--") << command;
        return runProgram(QStringLiteral("unshare"), args, out);
    }

    // Where a path of the namespace lies outside it.
    QString at(const QString &path) const
    {
        for (size_t k = 0; k < m_dirs.size(); ++k) {
            const QString &top = m_tops[qsizetype(k)];
            if (path.startsWith(top + QLatin1Char('/')))
                return m_dirs[k]->path() + path.mid(top.size());
        }
        return path;
    }

private:
    QStringList m_tops;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
};

// The removal as the README gives it, run in `places`.
int removeByManifest(const PrivatePlaces &places, QString *out)
{
    return places.run({"sh", "-c", "xargs -d '\\n' rm -f < \"$1\"", "sh", manifestPath()}, out);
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
    // fails part-way leaves no entry naming a missing program. A staging
    // install's manifest names the files where they lie, below DESTDIR; the
    // settings file is never in it.
    void manifestListsTheMenuEntryLast()
    {
        const QStringList listed = manifest();
        QVERIFY(!listed.isEmpty());
        for (const QString &path : listed) {
            QVERIFY2(path.startsWith(m_dest.path() + QLatin1Char('/')), qPrintable(path + " lies outside DESTDIR"));
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + " is listed but not installed"));
        }
        const QString entry = m_dest.path() + installedMenuEntry();
        QVERIFY(QFileInfo(entry).isFile());
        const qsizetype at = listed.indexOf(entry);
        QVERIFY2(at >= 0, "the menu entry is missing from the manifest");
        for (qsizetype k = at + 1; k < listed.size(); ++k)
            QVERIFY2(listed[k].endsWith(QLatin1String(".desktop")), qPrintable(listed[k] + " is installed after the menu entry"));
        QVERIFY(listed.indexOf(file(kManager)) >= 0);
        QVERIFY(QFileInfo(file("ZQM2.ini")).isFile());
        QVERIFY2(listed.indexOf(file("ZQM2.ini")) < 0, "the settings file is in the manifest");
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
        // The data folder's line, for an installation shared by operators to
        // take in: by default the written files lie beside the programs.
        QVERIFY(ini.contains("\r\n;DATA_DIR=/var/opt/OrvelWorks/ZQM2\r\n"));
    }

    // The installed manager, started from elsewhere, upgrades the database
    // that the installed createdb made, loads the libraries beside it and
    // starts both services of its folder; ended, it stops them. Run as root
    // (the suite's own account), it is root's installation, which root runs.
    void installedManagerRuns()
    {
        QProcess createdb;
        createdb.setProcessChannelMode(QProcess::MergedChannels);
        createdb.start(file("scripts/createdb"), {file("velmqz.db")});
        ZQ_TRY_VERIFY(createdb.state() == QProcess::NotRunning);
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        ManagerRun manager(m_folder);
        QVERIFY(manager.start(file(kManager), {}, env));

        const auto running = [&](int serverId) {
            return scalar(QStringLiteral("SELECT result FROM t_srv_ctrl WHERE server_id = %1").arg(serverId)).toInt() == 1;
        };
        ZQ_TRY_VERIFY(running(1) && running(2));
        QCOMPARE(scalar(upgraded).toInt(), 1);
        QVERIFY(!scalar(QStringLiteral("SELECT db_vers FROM set_mainte")).toString().isEmpty());
        QVERIFY2(manager.servicesRunOnce(), "the services are not running from the installed folder");
        const QByteArray maps = readAll(QStringLiteral("/proc/%1/maps").arg(manager.pid()));
        QVERIFY2(maps.contains(QFile::encodeName(QFileInfo(file("libQuillo_rdo.so")).canonicalFilePath())),
                 "the manager did not load the database component beside it");

        const QString ended = manager.end();
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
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

    // Install, the operator edits ZQM2.ini, removal as the README says: the
    // programs go, the settings stay.
    void removalKeepsTheSettings()
    {
        PrivatePlaces places;
        if (const QString why = places.prepare(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QString out;
        QVERIFY2(places.run({ZQ_CMAKE_COMMAND, "--install", ZQ_BUILD_DIR}, &out) == 0, qPrintable(out));
        const QString ini = places.at(installedFolder() + QStringLiteral("/ZQM2.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::Append));
        f.write("[DATABASE]\r\nDRIVER=ODBC\r\nDSN=site\r\nUID=gate_manager\r\nPWD=site-secret\r\n");
        f.close();
        const QByteArray edited = readAll(ini);

        const QStringList listed = manifest();
        QVERIFY(listed.contains(installedFolder() + QLatin1Char('/') + kManager));
        QVERIFY2(removeByManifest(places, &out) == 0, qPrintable(out));
        for (const QString &path : listed)
            QVERIFY2(!QFileInfo::exists(places.at(path)), qPrintable(path + " was not removed"));
        QCOMPARE(readAll(ini), edited);
    }

    // Install, then a staging (DESTDIR) from the same build folder, then the
    // removal: it takes the staged copy and leaves the installation whole.
    void stagingLeavesNoManifestOfTheInstallation()
    {
        PrivatePlaces places;
        if (const QString why = places.prepare(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QString out;
        QVERIFY2(places.run({ZQ_CMAKE_COMMAND, "--install", ZQ_BUILD_DIR}, &out) == 0, qPrintable(out));
        const QStringList installed = manifest();
        QTemporaryDir stage;
        QVERIFY(stage.isValid());
        QVERIFY2(places.run({"env", "DESTDIR=" + stage.path(), ZQ_CMAKE_COMMAND, "--install", ZQ_BUILD_DIR}, &out) == 0,
                 qPrintable(out));
        QVERIFY(QFileInfo(stage.path() + installedFolder() + QLatin1Char('/') + kManager).isFile());

        QVERIFY2(removeByManifest(places, &out) == 0, qPrintable(out));
        for (const QString &path : installed)
            QVERIFY2(QFileInfo(places.at(path)).isFile(), qPrintable(path + " of the installation was removed"));
        QVERIFY(QFileInfo(places.at(installedFolder() + QStringLiteral("/ZQM2.ini"))).isFile());
        QVERIFY(!QFileInfo::exists(stage.path() + installedFolder() + QLatin1Char('/') + kManager));
        QVERIFY(!QFileInfo::exists(stage.path() + installedMenuEntry()));
        QVERIFY(QFileInfo(stage.path() + installedFolder() + QStringLiteral("/ZQM2.ini")).isFile());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
