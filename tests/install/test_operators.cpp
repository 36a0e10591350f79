// An installation shared by operators, set up by the README's steps for a
// real second account: that account cannot rename, replace or add a program
// or library in the program folder (the installed programs load their
// libraries from there), while the manager, both services and the patch tool
// run as that account and write what they must in the data folder. A gate
// lock file the log service cannot write is named in its status and in the
// manager's error log. ZQM2.ini, which decides what every account's programs
// load and where they write, is root's and the group's to read only: the
// operator cannot change it, and a DSN naming a library is refused. The steps
// run under root's umask 027 and never follow a link found in the data folder.
// The installation runs once: a second operator of the group starts neither a
// second manager nor a second service on it, and is told which account runs
// it; root starts neither on it.
//
// A second account can be made only as root; otherwise the test skips.
#include "patch/frmupdatefile.h"
#include "patch/patchstate.h"
#include "dbaccess/dblogin.h"
#include "platform/codepage.h"
#include "platform/rootrun.h"
#include "platform/singleinstance.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/progresswait.h"
#include "tests/install/testaccounts.h"
#include "tests/manager/gates/gatesimfixture.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace installtest;

namespace {

const QString kManager = QStringLiteral(ZQ_MANAGER);
// Sessions of operatorEnv(): the operator's second one (another login, its own
// runtime folder), the second operator's.
const QString kOtherSession = QStringLiteral("-other");
const QString kSecondOperator = QStringLiteral("2");
const QString kLogService = QStringLiteral(ZQ_LOG_SERVICE);
const QString kUserService = QStringLiteral(ZQ_USER_SERVICE);

// What the README tells root to run for an installation operator accounts
// run, for these places and names; empty (with `why`) when it is not found.
QString readmeOperatorSteps(const QString &folder, const QString &data, const QString &group, const QString &user,
                            QString *why)
{
    const QStringList lines = QString::fromUtf8(readAll(QStringLiteral(ZQ_SOURCE_README)))
                                  .split(QLatin1Char('\n'));
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].contains(QLatin1String("accounts run gets a data folder of its own")))
        ++at;
    while (at < lines.size() && !lines[at].startsWith(QLatin1String("    ")))
        ++at;
    QStringList steps;
    for (; at < lines.size() && lines[at].startsWith(QLatin1String("    ")); ++at)
        steps << lines[at].mid(4);
    if (steps.isEmpty()) {
        *why = QStringLiteral("the README has no operator steps");
        return QString();
    }
    QString script = steps.join(QLatin1Char('\n'));
    script.replace(QStringLiteral("/var/opt/OrvelWorks/ZQM2"), QStringLiteral("@DATA@"));
    script.replace(QStringLiteral("/var/opt/OrvelWorks"), QStringLiteral("@DATAPARENT@"));
    script.replace(QStringLiteral("/opt/OrvelWorks/ZQM2"), folder);
    script.replace(QStringLiteral("@DATA@"), data);
    script.replace(QStringLiteral("@DATAPARENT@"), QFileInfo(data).path());

    script.replace(QStringLiteral("zqoperators"), group);
    script.replace(QRegularExpression(QStringLiteral("\\byamada\\b")), user);
    return script;
}

// A file's identity and content as far as a replacement would change it.
QStringList snapshotOf(const QString &folder)
{
    QStringList out;
    for (const QString &rel : treeOf(folder)) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(folder + QLatin1Char('/') + rel);
        if (::lstat(native.constData(), &st) != 0)
            continue;
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(rel)
                   .arg(qulonglong(st.st_ino))
                   .arg(qlonglong(st.st_size))
                   .arg(qlonglong(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)
                   .arg(st.st_mode, 0, 8);
    }
    return out;
}

// The patch tool's update run, in a process of its own (the test program
// started again with --patch-run TOOL_FOLDER INSTALL_FOLDER), so that it runs
// under the account that starts it. Exit 0: the update succeeded.
int patchRun(const QString &toolFolder, const QString &installFolder)
{
    zq::setMsgHandler([](const zq::MsgRequest &r) {
        const QByteArray text = r.text.toUtf8() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return zq::MsgResult::Ok;
    });
    zqpatch::PatchState state;
    state.toolFolder = toolFolder;
    state.installDir = installFolder;
    state.timings = {1, 1, 1};
    if (!zqpatch::ReadVersDat(state))
        return 3;
    zqpatch::FrmUpdateFile run(state);
    run.exec();
    return state.updateSucceeded ? 0 : 1;
}

// The database login of the installation's ZQM2.ini opened by the account
// that runs it (the test program started again with --open-db INI): the
// reason of a failure on standard output. Exit 0: opened.
int openDbRun(const QString &iniPath)
{
    QString why;
    const bool opened = zq::db::openDatabase(QStringLiteral("probe"), zq::db::readDbLogin(iniPath), &why);
    const QByteArray text = why.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return opened ? 0 : 1;
}

// A file's owner, group and mode bits (with set-group-id), without following
// a link; empty when it is not there.
QString modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2 %3").arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

} // namespace

class TestOperators : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dest;      // DESTDIR of the installation
    QTemporaryDir m_home;      // the operator's own folders (runtime, settings, reports)
    QString m_folder;          // the program folder
    QString m_data;            // the data folder the README's steps made
    // The operator, a second operator of the group, and the operators' group
    // the README's steps make.
    TestAccounts m_accounts{{QStringLiteral("zqop"), QStringLiteral("zqoq")}, QStringLiteral("zqgrp")};
    const QString m_user = m_accounts.user(0);   // the operator account
    const QString m_second = m_accounts.user(1); // a second operator of the group
    const QString m_group = m_accounts.group();  // the operators' group the README's steps make
    QString m_reportsTo;       // the folder of the run's own sanitizer reports
    QString m_rootOnly;        // a file of root's alone, which a link in the data folder named
    QByteArray m_oldErrorLog;  // the existing installation's error log, moved by the steps

    QString dataFile(const QString &name) const { return m_data + QLatin1Char('/') + name; }
    QString programFile(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    // `program` with `args` as the operator (or `account`), with the umask
    // the README gives operators.
    QStringList asOperator(const QString &program, const QStringList &args = {}, const QString &account = {}) const
    {
        return asAccount(account.isEmpty() ? m_user : account, QStringList{program} + args);
    }

    // The folders of the operator's sessions (`session` "": his first one)
    // and of the second operator ("2").
    static QStringList sessionFolders(const QString &session)
    {
        return {QStringLiteral("runtime") + session, QStringLiteral("config") + session,
                QStringLiteral("reports") + session};
    }

    // The environment of an operator's session: its own runtime and settings
    // folders, and sanitizer reports (of a sanitized build) into a folder its
    // account may write; cleanupTestCase() hands them on to the folder of the
    // run.
    QProcessEnvironment operatorEnv(const QString &session = QString())
    {
        const QStringList own = sessionFolders(session);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(own[0]));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(own[1]));
        env.insert(QStringLiteral("HOME"), m_home.filePath(own[1]));
        const QRegularExpression logPath(QStringLiteral("log_path=([^:]*)/([^/:]*)"));
        for (const QString &var : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
            QString value = env.value(var);
            const QRegularExpressionMatch m = logPath.match(value);
            if (!m.hasMatch())
                continue;
            m_reportsTo = m.captured(1);
            value.replace(m.capturedStart(1), m.capturedLength(1), m_home.filePath(own[2]));
            env.insert(var, value);
        }
        return env;
    }

    int runAsOperator(const QString &program, const QStringList &args, QString *out = nullptr,
                      const QString &workingDirectory = QString())
    {
        return runProgram(QStringLiteral("setpriv"), asOperator(program, args), out, operatorEnv(), workingDirectory);
    }

    // A statement on the installation's database, as the operator (so that
    // every journal file stays his group's); its output.
    QString sql(const QString &statement)
    {
        QString out;
        const int code = runProgram(QStringLiteral("setpriv"),
                                    asOperator(QStringLiteral("sqlite3"),
                                               {"-batch", "-cmd", ".timeout 10000", dataFile("velmqz.db"), statement}),
                                    &out, operatorEnv(), QString(), 60000);
        return code == 0 ? out.trimmed() : QStringLiteral("error: ") + out;
    }

    QString errorLog() const { return zq::fromCp932(readAll(dataFile("errorlog.txt"))); }

    // The service answers in its row of t_srv_ctrl ("稼動中" or an error it
    // reports while it runs).
    bool serviceRunning(int serverId)
    {
        return sql(QStringLiteral("SELECT result FROM t_srv_ctrl WHERE server_id = %1").arg(serverId))
            == QLatin1String("1");
    }

    // A manager start that is refused: `told` comes on its standard error,
    // and its message box, with nobody to close it, keeps it running until
    // it is ended here. Empty when so, else what happened instead.
    static QString refusedInABox(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                                 const QString &told)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForStarted(zq::test::kStallMs))
            return program + QStringLiteral(" did not start");
        QByteArray said;
        const QString stall = zq::test::waitForStep(QStringLiteral("the refusal"), [&] {
            return QString::fromUtf8(said += p.readAll()).contains(told) || p.state() == QProcess::NotRunning;
        });
        const bool shown = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished();
        if (!QString::fromUtf8(said).contains(told) || !shown)
            return stall + QStringLiteral("\nnot told (or ended at once): ") + QString::fromUtf8(said + p.readAll());
        return QString();
    }

    // A folder of `account`'s own, closed to every other.
    static bool makeOwnFolder(const QString &dir, const QString &account)
    {
        QString out;
        return QDir().mkpath(dir) && runProgram(QStringLiteral("chown"), {account + ":" + account, dir}, &out) == 0
            && ::chmod(QFile::encodeName(dir).constData(), 0700) == 0;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("a second account (the operator) can be made only as root");
        // Root's umask of a careful site: the install and the README's steps
        // must set every mode the operators need themselves.
        ::umask(027);
        const QString absent = missingTool({"useradd", "userdel", "groupdel", "setpriv", "sqlite3"});
        if (!absent.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(absent)));
        QVERIFY(m_dest.isValid() && m_home.isValid());
        m_accounts.removeLeftovers();
        QString out;
        QVERIFY2(m_accounts.addUser(0, false, &out), qPrintable(out));

        // The operator reaches the installation and his own folders.
        QVERIFY(QFile::setPermissions(m_dest.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                         | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(m_home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ExeOther));
        QStringList own = sessionFolders(QString()) + sessionFolders(kOtherSession);
        own << QStringLiteral("tool");
        for (const QString &sub : own)
            QVERIFY(makeOwnFolder(m_home.filePath(sub), m_user));

        const QString why = runInstall(m_dest.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        m_folder = m_dest.path() + installedFolder();
        m_data = m_dest.path() + QStringLiteral("/var/opt/OrvelWorks/ZQM2");

        // /var/opt as the system has it.
        for (const char *dir : {"/var", "/var/opt"}) {
            const QString path = m_dest.path() + QString::fromLatin1(dir);
            QVERIFY(QDir().mkpath(path));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        }
        // An existing installation: its error log in the program folder, and
        // a data folder an operator could write (an earlier setup), where he
        // put a link of that name to a file of root's alone.
        m_oldErrorLog = "2026/12/01,10:00:00,1,old line\r\n";
        QVERIFY(writeFile(programFile("errorlog.txt"), m_oldErrorLog));
        m_rootOnly = m_home.filePath(QStringLiteral("rootonly"));
        QVERIFY(writeFile(m_rootOnly, "root's alone\n"));
        QVERIFY(::chmod(QFile::encodeName(m_rootOnly).constData(), 0600) == 0);
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(::chmod(QFile::encodeName(QFileInfo(m_data).path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_data).constData(), 0777) == 0);
        QVERIFY2(runAsOperator(QStringLiteral("ln"), {"-s", m_rootOnly, dataFile("errorlog.txt")}, &out) == 0,
                 qPrintable(out));

        QString missing;
        const QString steps = readmeOperatorSteps(m_folder, m_data, m_group, m_user, &missing);
        QVERIFY2(!steps.isEmpty(), qPrintable(missing));
        QVERIFY2(runProgram(QStringLiteral("/bin/sh"), {"-e", "-c", steps}, &out) == 0,
                 qPrintable(steps + QStringLiteral("\n") + out));
        QVERIFY(QFileInfo(dataFile("velmqz.db")).isFile());
        QVERIFY(!QFileInfo::exists(programFile("errorlog.txt")));
        QVERIFY(readAll(programFile("ZQM2.ini")).contains("\r\nDATA_DIR=" + QFile::encodeName(m_data) + "\r\n"));

        // A second operator, as the README's first step adds one.
        QVERIFY2(m_accounts.addUser(1, true, &out), qPrintable(out));
        for (const QString &sub : sessionFolders(kSecondOperator))
            QVERIFY(makeOwnFolder(m_home.filePath(sub), m_second));
    }

    void cleanupTestCase()
    {
        m_accounts.remove();
        // Reports of the operators' sanitized programs join the run's own.
        if (!m_reportsTo.isEmpty()) {
            for (const QString &session : {QString(), kOtherSession, kSecondOperator}) {
                const QString from = m_home.filePath(sessionFolders(session)[2]);
                for (const QFileInfo &report : QDir(from).entryInfoList(QDir::Files))
                    QFile::copy(report.filePath(), m_reportsTo + QLatin1Char('/') + report.fileName());
            }
        }
    }

    // As the operator: each way of renaming, replacing or adding a program,
    // a library or a data file of the program folder is refused, and the
    // folder stays exactly as root installed it.
    void programFolderRefusesTheOperator_data()
    {
        QTest::addColumn<QString>("command"); // run in the program folder
        QTest::newRow("rename the patch tool") << "mv ZQM2_Patch ZQM2_Patch.old";
        QTest::newRow("rename a library") << "mv libtcpcom.so libtcpcom.old.so";
        QTest::newRow("overwrite the manager") << "cp /bin/true " + kManager;
        QTest::newRow("remove the user service") << "rm -f " + kUserService;
        QTest::newRow("move a library in over one") << "cp /bin/true \"$HOME/x.so\" && mv -f \"$HOME/x.so\" libQuillo_rdo.so";
        QTest::newRow("add a Qt library") << "cp /bin/true libQt6Core.so.6";
        QTest::newRow("add a link named like a library") << "ln -s /bin/true libQt6Widgets.so.6";
        QTest::newRow("rename the settings file") << "mv ZQM2.ini ZQM2.ini.old";
        QTest::newRow("add to the scripts") << "cp /bin/true scripts/createdb2";
        QTest::newRow("overwrite createdb") << "cp /bin/true scripts/createdb";
    }
    void programFolderRefusesTheOperator()
    {
        QFETCH(QString, command);
        const QStringList before = snapshotOf(m_folder);
        QString out;
        QVERIFY2(runAsOperator(QStringLiteral("/bin/sh"), {"-c", command}, &out, m_folder) != 0,
                 qPrintable(command + QStringLiteral(" succeeded as the operator")));
        QCOMPARE(snapshotOf(m_folder), before);
    }

    // What the operator must write he can: his files in the data folder. He
    // reads ZQM2.ini, but can neither change it nor its mode.
    void operatorWritesWhereHeMust()
    {
        QString out;
        QVERIFY2(runAsOperator(QStringLiteral("/bin/sh"),
                               {"-c", "touch \"$0/probe\" && rm \"$0/probe\" && cat ZQM2.ini >/dev/null", m_data}, &out,
                               m_folder)
                     == 0,
                 qPrintable(out));
        const QByteArray ini = readAll(programFile("ZQM2.ini"));
        for (const char *command : {": >> ZQM2.ini", "echo DATA_DIR=/etc > ZQM2.ini", "chmod 666 ZQM2.ini"})
            QVERIFY2(runAsOperator(QStringLiteral("/bin/sh"), {"-c", QString::fromLatin1(command)}, &out, m_folder) != 0,
                     command);
        QCOMPARE(readAll(programFile("ZQM2.ini")), ini);
    }

    // After the install and the README's steps under root's umask 027: the
    // program folder and the menu entry open to every account and root's
    // alone to write, ZQM2.ini root's and the group's to read, the data
    // folder and what the steps put there the group's.
    void modesAfterTheSteps_data()
    {
        const struct group *g = ::getgrnam(m_group.toLocal8Bit().constData());
        QVERIFY(g);
        const QString root = QStringLiteral("0:0 ");
        const QString group = QStringLiteral("0:%1 ").arg(g->gr_gid);
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode");
        const QString menu = m_dest.path() + installedMenuEntry();
        const QList<QPair<QString, QString>> rows = {
            {m_dest.path() + QStringLiteral(ZQ_INSTALL_PREFIX), root + "0755"},
            {QFileInfo(m_folder).path(), root + "0755"},
            {m_folder, root + "0755"},
            {programFile(kManager), root + "0755"},
            {programFile(kUserService), root + "0755"},
            {programFile("libQuillo_rdo.so"), root + "0644"},
            {programFile("FpImage.bmp"), root + "0644"},
            {programFile("wav"), root + "0755"},
            {programFile("wav/1.wav"), root + "0644"},
            {programFile("scripts"), root + "0755"},
            {programFile("scripts/createdb"), root + "0755"},
            {programFile("db/schema.sql"), root + "0644"},
            {QFileInfo(menu).path(), root + "0755"},
            {menu, root + "0644"},
            {programFile("ZQM2.ini"), group + "0640"},
            {m_dest.path() + QStringLiteral("/var/opt/OrvelWorks"), root + "0755"},
            {m_data, group + "2770"},
            {dataFile("velmqz.db"), group + "0660"},
            {dataFile("errorlog.txt"), group + "0660"},
            {m_rootOnly, root + "0600"},
        };
        for (const auto &[path, mode] : rows)
            QTest::newRow(qPrintable(QDir(m_dest.path()).relativeFilePath(path))) << path << mode;
    }
    void modesAfterTheSteps()
    {
        QFETCH(QString, path);
        QFETCH(QString, mode);
        QCOMPARE(modeOf(path), mode);
    }

    // The existing installation's error log moved into the data folder in
    // place of the operator's link, never through it.
    void stepsFollowNoLink()
    {
        QVERIFY(!QFileInfo(dataFile("errorlog.txt")).isSymLink());
        QCOMPARE(readAll(dataFile("errorlog.txt")), m_oldErrorLog);
        QCOMPARE(readAll(m_rootOnly), QByteArray("root's alone\n"));
    }

    // A DSN that names a library instead of a data source is refused with its
    // reason, for the operator's programs, and the library is never loaded.
    void dsnNamingALibraryLoadsNothing()
    {
        const QByteArray ini = readAll(programFile("ZQM2.ini"));
        const QString marker = m_home.filePath(QStringLiteral("reports/loaded"));
        // Root's to write: the first keys of its [DATABASE] section.
        QByteArray odbc = ini;
        QVERIFY(odbc.contains("[DATABASE]\r\n"));
        odbc.replace("[DATABASE]\r\n", "[DATABASE]\r\nDRIVER=ODBC\r\nDSN=DRIVER=" ZQ_LOAD_MARKER_LIB "\r\n");
        QVERIFY(writeFile(programFile("ZQM2.ini"), odbc));
        const QString self = QCoreApplication::applicationFilePath();
        QVERIFY(::chmod(QFile::encodeName(self).constData(), 0755) == 0 || QFileInfo(self).isExecutable());
        QString out;
        qputenv("ZQ_LOAD_MARKER", QFile::encodeName(marker));
        const int code = runAsOperator(self, {"--open-db", programFile("ZQM2.ini")}, &out);
        qunsetenv("ZQ_LOAD_MARKER");
        QVERIFY(writeFile(programFile("ZQM2.ini"), ini));
        QCOMPARE(code, 1);
        QVERIFY2(out.contains(QStringLiteral("data source name (DSN) \"DRIVER=")), qPrintable(out));
        QVERIFY(!QFileInfo::exists(marker));
    }

    // A ZQM2.ini the operator may not read ends a service he starts with the
    // file and the reason, rather than running it on defaults.
    void unreadableSettingsAreTold()
    {
        QVERIFY(::chmod(QFile::encodeName(programFile("ZQM2.ini")).constData(), 0600) == 0);
        QString out;
        const int code = runAsOperator(programFile(kUserService), {}, &out);
        QVERIFY(::chmod(QFile::encodeName(programFile("ZQM2.ini")).constData(), 0640) == 0);
        QCOMPARE(code, 1);
        QVERIFY2(out.contains(QStringLiteral("ZQM2.INIファイルを読み込めません。\n") + programFile("ZQM2.ini")), qPrintable(out));
    }

    // The manager started by the operator upgrades the database in the data
    // folder, starts both services, which answer and collect a passage at a
    // gate (with its automatic log line); every file written lies in the data
    // folder and the program folder is untouched. A lock file the log service
    // may not write is then named in its status and in the error log.
    void managerAndServicesRunAsTheOperator()
    {
        GateSimFixture sim;
        QString why;
        QVERIFY2(sim.start(1, &why), qPrintable(why));
        QCOMPARE(sim.command(QStringLiteral("adduser 1 0000001234 card user")), QStringLiteral("OK 1"));
        QCOMPARE(sql(QStringLiteral("INSERT INTO m_gate (gate_id, gate_name, ip_addr, use_flag, delete_flag) "
                                    "VALUES ('00001', 'gate 1', '%1', 1, 0); "
                                    "INSERT INTO lock_gate (gate_id, lock_flg, server_id) VALUES ('00001', 0, 0); "
                                    "UPDATE t_autolog_info SET log_mode = 5, file_path = 'auto.log', item_1 = 1 "
                                    "WHERE id = 1;")
                         .arg(sim.ip(1))),
                 QString());
        QFile ini(programFile("ZQM2.ini"));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("[INTERVAL]\r\nWAIT_SEC=200\r\nLOG_WAIT_INTERVAL=1\r\n");
        ini.close();
        const QStringList programsBefore = snapshotOf(m_folder);

        ManagerRun manager(m_folder);
        QVERIFY(manager.start(QStringLiteral("setpriv"), asOperator(programFile(kManager)), operatorEnv()));
        ZQ_TRY_VERIFY(serviceRunning(1) && serviceRunning(2));
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'v_unlock_gate2'")), QStringLiteral("1"));
        QVERIFY2(manager.servicesRunOnce(), "the services are not running");

        QVERIFY(sim.command(QStringLiteral("present 1 card 0000001234")).startsWith(QLatin1String("OK pass")));
        ZQ_TRY_VERIFY(sql(QStringLiteral("SELECT count(*) FROM log_velmqz_raw")) == QLatin1String("1"));
        ZQ_TRY_VERIFY(!readAll(dataFile("auto.log")).isEmpty());

        // The written files are the operator's, in the data folder.
        const uint operatorUid = QFileInfo(dataFile("auto.log")).ownerId();
        QVERIFY(operatorUid != 0);
        for (const char *name : {"GateLock.dat", "velmqz.db-wal", "velmqz.db-shm"}) {
            const QFileInfo written(dataFile(QString::fromLatin1(name)));
            QVERIFY2(written.isFile(), name);
            QCOMPARE(written.ownerId(), operatorUid);
        }
        QCOMPARE(snapshotOf(m_folder), programsBefore);

        // A lock file the operator may not write, as root leaves one.
        const QString lock = dataFile("GateLock.dat");
        QVERIFY(::chown(QFile::encodeName(lock).constData(), 0, 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0644) == 0);
        const QString told = QStringLiteral("ゲートロックファイルに書き込めません[%1]").arg(lock);
        ZQ_TRY_COMPARE(sql(QStringLiteral("SELECT res_detail FROM t_srv_ctrl WHERE server_id = 1")), told);
        ZQ_TRY_VERIFY(errorLog().contains(QStringLiteral(",9002,") + told + QStringLiteral("\r\n")));

        const QString ended = manager.end();
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        QCOMPARE(snapshotOf(m_folder), programsBefore);
    }

    // The installation runs once, whoever starts it. While the operator's
    // manager runs with its services, a second operator of the group starts
    // neither a manager nor a service on it and is told which account runs
    // it; nor does the operator himself from another session (another
    // runtime folder). The running manager and its services go on.
    void installationRunsOnce()
    {
        // No gate visits: the gate of the test before is gone with its
        // simulator.
        QCOMPARE(sql(QStringLiteral("UPDATE m_gate SET use_flag = 0")), QString());
        ManagerRun manager(m_folder);
        QVERIFY(manager.start(QStringLiteral("setpriv"), asOperator(programFile(kManager)), operatorEnv()));
        ZQ_TRY_VERIFY(serviceRunning(1) && serviceRunning(2));
        QVERIFY2(manager.servicesRunOnce(), "the services are not running");

        // The second operator's manager: its message waits for him in a box.
        const QString told = (ZQ_FELICA_BUILD ? QStringLiteral("ZQ-VELM Manager 2 (Felica)")
                                              : QStringLiteral("ZQ-VELM Manager 2 (Mifare)"))
            + QStringLiteral(" は既に起動しています。\n起動しているアカウント：") + m_user;
        const QString refused = refusedInABox(QStringLiteral("setpriv"), asOperator(programFile(kManager), {}, m_second),
                                              operatorEnv(kSecondOperator), told);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));

        // The services, started by hand beside the running ones.
        const QString serviceTold = QStringLiteral("既に起動しています（起動しているアカウント：%1）。").arg(m_user);
        for (const QString &service : {kLogService, kUserService}) {
            for (const auto &[account, session] : {std::pair{m_second, kSecondOperator}, std::pair{m_user, kOtherSession}}) {
                QString out;
                const int code = runProgram(QStringLiteral("setpriv"), asOperator(programFile(service), {}, account),
                                            &out, operatorEnv(session), m_folder);
                QVERIFY2(code == zq::kInstanceRunningExitCode && out.contains(serviceTold),
                         qPrintable(QStringLiteral("%1 as %2: exit %3\n%4").arg(service, account).arg(code).arg(out)));
            }
        }
        QVERIFY2(manager.servicesRunOnce(), "a service runs twice or no longer runs");
        // The log service still answers its manager.
        QCOMPARE(sql(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 198, result = 0 WHERE server_id = 1")), QString());
        ZQ_TRY_VERIFY(serviceRunning(1));

        const QString ended = manager.end();
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
    }

    // Root starts neither the manager nor a service on the shared
    // installation, says why, and makes nothing in its data folder.
    void rootRefusedOnTheSharedInstallation()
    {
        const QStringList before = snapshotOf(m_data);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString told = QStringLiteral("root では起動できません。データフォルダ %1 は root 以外のアカウントも書き込めます。")
                                 .arg(m_data);
        for (const QString &service : {kLogService, kUserService}) {
            QString out;
            const int code = runProgram(programFile(service), {}, &out, env, m_folder);
            QVERIFY2(code == zq::kRootRefusedExitCode && out.contains(told),
                     qPrintable(QStringLiteral("%1: exit %2\n%3").arg(service).arg(code).arg(out)));
        }

        ManagerRun manager(m_folder);
        const QString refused = refusedInABox(programFile(kManager), {}, env, told);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QVERIFY(processesOf(manager.services()[0]).isEmpty() && processesOf(manager.services()[1]).isEmpty());
        QCOMPARE(snapshotOf(m_data), before);
    }

    // The patch tool run by the operator cannot add a library to the program
    // folder: the run stops at that copy and says so in its log, which lies
    // in the data folder; run by root, the owner of the programs, it updates
    // and logs there too.
    void patchToolAsOperatorAndOwner()
    {
        const QString tool = m_home.filePath(QStringLiteral("tool"));
        QVERIFY(QDir().mkpath(tool + QStringLiteral("/PatchFile")));
        QVERIFY(writeFile(tool + QStringLiteral("/PatchFile/Vers.dat"),
                          (ZQ_FELICA_BUILD ? QByteArray("Felica") : QByteArray("Mifare")) + ",2.2.0.99\r\n"));
        QVERIFY(writeFile(tool + QStringLiteral("/PatchFile/libQt6Core.so.6"), "not a library"));
        QString out;
        QVERIFY2(runProgram(QStringLiteral("chmod"), {"-R", "a+rX", tool}, &out) == 0, qPrintable(out));
        const QString self = QCoreApplication::applicationFilePath();
        QVERIFY(::chmod(QFile::encodeName(self).constData(), 0755) == 0 || QFileInfo(self).isExecutable());
        const QStringList before = snapshotOf(m_folder);

        QCOMPARE(runAsOperator(self, {"--patch-run", tool, m_folder}, &out), 1);
        QCOMPARE(snapshotOf(m_folder), before);
        QVERIFY(!QFileInfo::exists(programFile("Patch_Log.txt")));
        const QString log = zq::fromCp932(readAll(dataFile("Patch_Log.txt")));
        QVERIFY2(log.contains(QStringLiteral("（更新） -> 失敗\r\n<=== 更新失敗 ")), qPrintable(log + out));

        // The owner: a harmless new file in place of the library.
        QVERIFY(QFile::remove(tool + QStringLiteral("/PatchFile/libQt6Core.so.6")));
        QVERIFY(writeFile(tool + QStringLiteral("/PatchFile/notes.txt"), "notes"));
        QCOMPARE(runProgram(self, {"--patch-run", tool, m_folder}, &out), 0);
        QCOMPARE(readAll(programFile("notes.txt")), QByteArray("notes"));
        QVERIFY(zq::fromCp932(readAll(dataFile("Patch_Log.txt"))).contains(QStringLiteral("<=== 更新完了 ")));
        QVERIFY(!QFileInfo::exists(programFile("Patch_Log.txt")));
        QVERIFY(QFile::remove(programFile("notes.txt")));
        QVERIFY(QFile::remove(programFile("Vers.dat")));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--open-db") == 0) {
        QCoreApplication app(argc, argv);
        return openDbRun(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--patch-run") == 0) {
        QApplication app(argc, argv);
        return patchRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestOperators test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_operators.moc"
