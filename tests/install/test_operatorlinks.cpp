// Two operator accounts of one shared installation (a data folder of their
// group, named by DATA_DIR in the program folder's ZQM2.ini): operator B
// replaces a file or folder of the data folder by a link to operator A's
// private file or folder; A's programs, run as A, refuse it, name the file in
// what they tell, and A's file stays as it was. A path the shared database
// names for the automatic log file is taken only inside the data folder.
//
// The parts of the programs run as A in a copy of this test program, laid
// in a program folder of its own (so that they read its ZQM2.ini), started
// with --as-operator CASE. Accounts can be made only as root; otherwise the
// test skips.
#include "common/gatelockfile.h"
#include "common/tplfile.h"
#include "dbaccess/dblogin.h"
#include "devices/fpscanner/fpsim.h"
#include "manager/logs/autologfile.h"
#include "manager/shell/errorlog.h"
#include "platform/datafolder.h"
#include "tests/install/testaccounts.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using installtest::readAll;
using installtest::runProgram;
using installtest::writeFile;

namespace {

QString yesNo(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

void say(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// What one program part does as the operator, told on standard output.
int operatorCase(const QString &name, const QString &arg)
{
    SetErrorLogPath(QString()); // errorlog.txt of the data folder, as the programs have it
    if (name == QLatin1String("errorlog")) {
        WriteErrorLog(1, QStringLiteral("probe"));
        return 0;
    }
    if (name == QLatin1String("gatelock")) {
        const QString path = zq::dataFile(QStringLiteral("GateLock.dat"));
        const auto e = zq::gatelock::updateRecord(path, 1, zq::gatelock::Create::IfMissing,
                                                  [](const zq::gatelock::Record &) {
                                                      return zq::gatelock::Record{1, 1, zq::gatelock::OwnerManager};
                                                  });
        say(QStringLiteral("manager: %1,%2").arg(e.code).arg(e.text));
        SetServiceGateLockPath(path);
        say(QStringLiteral("service: ") + ServiceGateLockProblem());
        say(QStringLiteral("service took the gate: ") + yesNo(AcquireGateLock(QStringLiteral("00001"))));
        return 0;
    }
    if (name == QLatin1String("template")) {
        zq::TplData file;
        file.InitTplFile(zq::dataFile(QStringLiteral("template.dat")));
        zq::FpTemplate tpl;
        tpl.fill('T');
        qint16 id = 1;
        say(QStringLiteral("put: %1 %2").arg(file.PutTplData(id, tpl)).arg(file.lastError()));
        say(QStringLiteral("get: %1 %2").arg(file.GetTplData(id, tpl)).arg(file.lastError()));
        return 0;
    }
    if (name == QLatin1String("fpscan")) {
        zq::fp::SimScanner scanner(zq::dataFile(QStringLiteral("fpscan")));
        quint8 handle = 0;
        say(QStringLiteral("search: %1 %2").arg(scanner.ScannforDevice(1, handle)).arg(scanner.fault()));
        zq::fp::FpImage image{};
        say(QStringLiteral("capture: %1 %2").arg(scanner.GetImageWait(zq::fp::SimScanner::kHandle, image.data(), 0))
                .arg(scanner.fault()));
        return 0;
    }
    if (name == QLatin1String("database")) {
        zq::db::DbLogin login;
        login.path = zq::dataFile(QStringLiteral("velmqz.db"));
        QString why;
        say(QStringLiteral("open: %1 %2").arg(yesNo(zq::db::openDatabase(QStringLiteral("probe"), login, &why)), why));
        return 0;
    }
    if (name == QLatin1String("autolog")) {
        QString refused;
        const bool usable = zq::logs::AutoLogFileUsable(arg, &refused);
        say(QStringLiteral("usable: %1 %2").arg(yesNo(usable), refused));
        return 0;
    }
    return 2;
}

// Names and contents below `folder`, as a replacement would change them.
QStringList contentsOf(const QString &folder)
{
    QStringList out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        out << fi.fileName() + QLatin1Char('=') + QString::fromLatin1(readAll(fi.filePath()).toHex());
    return out;
}

} // namespace

class TestOperatorLinks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_top;
    // Operators A and B of the group.
    installtest::TestAccounts m_accounts{{QStringLiteral("zqla"), QStringLiteral("zqlb")}, QStringLiteral("zqlg")};
    const QString m_a = m_accounts.user(0);
    const QString m_b = m_accounts.user(1);
    QString m_program; // the program folder: a copy of this test program and ZQM2.ini
    QString m_data;    // the data folder, 2770 root:group
    QString m_aHome;   // operator A's own folder, 0700
    QString m_private; // A's private file there
    QString m_privateFolder; // and a private folder with files

    QString data(const QString &rel) const { return m_data + QLatin1Char('/') + rel; }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TMPDIR"), m_aHome);
        e.insert(QStringLiteral("HOME"), m_aHome);
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_aHome);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return e;
    }
    // Operator B plants a link at `rel` of the data folder to `target`.
    bool plant(const QString &rel, const QString &target, QString *out)
    {
        return runProgram(QStringLiteral("setpriv"),
                   installtest::asAccount(m_b, {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                     QStringLiteral("mkdir -p \"$(dirname \"$0\")\" && rm -rf \"$0\" && ln -s \"$1\" \"$0\""),
                                     data(rel), target}),
                   out)
            == 0;
    }
    // The program part `name` as operator A; what it told.
    QString asA(const QString &name, const QString &arg = QString())
    {
        QString out;
        const int code = runProgram(QStringLiteral("setpriv"),
                             installtest::asAccount(m_a, {m_program + QStringLiteral("/test_operatorlinks"),
                                               QStringLiteral("--as-operator"), name, arg}),
                             &out, env());
        return code == 0 ? out : QStringLiteral("exit %1: %2").arg(code).arg(out);
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("the operator accounts can be made only as root");
        const QString missing = installtest::missingTool({"useradd", "userdel", "groupadd", "groupdel", "setpriv"});
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(missing)));
        QVERIFY(m_top.isValid());
        m_accounts.removeLeftovers();
        QString out;
        QVERIFY2(m_accounts.addGroup(&out), qPrintable(out));
        for (qsizetype user : {0, 1})
            QVERIFY2(m_accounts.addUser(user, true, &out), qPrintable(out));

        QVERIFY(::chmod(QFile::encodeName(m_top.path()).constData(), 0755) == 0);
        m_program = m_top.filePath(QStringLiteral("program"));
        m_data = m_top.filePath(QStringLiteral("data"));
        m_aHome = m_top.filePath(QStringLiteral("a"));
        QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_data) && QDir().mkpath(m_aHome));
        // The program folder: root's, with this program and the libraries of
        // ours it loads beside it ($ORIGIN).
        const QString self = QCoreApplication::applicationFilePath();
        QVERIFY(QFile::copy(self, m_program + QStringLiteral("/test_operatorlinks")));
        const QString bin = qEnvironmentVariable("ZQ_BIN_DIR");
        for (const QFileInfo &lib : QDir(bin).entryInfoList({QStringLiteral("lib*.so*")}, QDir::Files))
            QVERIFY(QFile::copy(lib.filePath(), m_program + QLatin1Char('/') + lib.fileName()));
        QVERIFY(writeFile(m_program + QStringLiteral("/ZQM2.ini"),
                          "[FILE]\r\nDATA_DIR=" + QFile::encodeName(m_data) + "\r\n"));
        QVERIFY2(runProgram(QStringLiteral("chmod"), {"-R", "a+rX", m_program}, &out) == 0, qPrintable(out));
        // The data folder as the README sets it up.
        QVERIFY2(runProgram(QStringLiteral("chown"), {"root:" + m_accounts.group(), m_data}, &out) == 0, qPrintable(out));
        QVERIFY(::chmod(QFile::encodeName(m_data).constData(), 02770) == 0);
        // A's own files, which no one else reaches.
        m_private = m_aHome + QStringLiteral("/private.txt");
        m_privateFolder = m_aHome + QStringLiteral("/pictures");
        QVERIFY(writeFile(m_private, "A's own\n"));
        QVERIFY(QDir().mkpath(m_privateFolder));
        QVERIFY(writeFile(m_privateFolder + QStringLiteral("/one.png"), "1"));
        QVERIFY(writeFile(m_privateFolder + QStringLiteral("/two.png"), "2"));
        QVERIFY2(runProgram(QStringLiteral("chown"), {"-R", m_a + ":" + m_a, m_aHome}, &out) == 0,
                 qPrintable(out));
        QVERIFY(::chmod(QFile::encodeName(m_aHome).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_private).constData(), 0600) == 0);
    }
    void cleanupTestCase() { m_accounts.remove(); }

    void init()
    {
        // Every case starts from an empty data folder.
        for (const QFileInfo &fi : QDir(m_data).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            if (fi.isDir() && !fi.isSymLink())
                QDir(fi.filePath()).removeRecursively();
            else
                QFile::remove(fi.filePath());
        }
    }

    // B links a file or folder of the data folder to A's file or folder; A's
    // program part refuses it, says which file, and A's things stay as they
    // were. The told texts name the planted path ("%1").
    void linkPlantedByAnotherOperator_data()
    {
        QTest::addColumn<QString>("planted");  // in the data folder
        QTest::addColumn<bool>("toFolder");    // the link points at A's folder, else at A's file
        QTest::addColumn<QString>("part");     // the program part run as A
        QTest::addColumn<QStringList>("told");
        QTest::newRow("error log") << "errorlog.txt" << false << "errorlog"
                                   << QStringList{"エラーログに書き込めません (%1): "};
        QTest::newRow("gate lock file") << "GateLock.dat" << false << "gatelock"
                                        << QStringList{"manager: 52,ゲートロックファイルが不正です[%1]",
                                                       "service: ゲートロックファイルが不正です[%1]",
                                                       "service took the gate: false"};
        QTest::newRow("template file") << "template.dat" << false << "template"
                                       << QStringList{"put: 1 %1: リンクは使えません", "get: 1 %1: リンクは使えません"};
        QTest::newRow("scanner's taken folder") << "fpscan/taken" << true << "fpscan"
                                                << QStringList{"search: 1 指紋ｽｷｬﾅのフォルダが不正です[%1] リンクは使えません"};
        QTest::newRow("scanner's queue folder") << "fpscan/queue" << true << "fpscan"
                                                << QStringList{"search: 1 指紋ｽｷｬﾅのフォルダが不正です[%1] リンクは使えません"};
        QTest::newRow("scanner's folder") << "fpscan" << true << "fpscan"
                                          << QStringList{"search: 1 指紋ｽｷｬﾅのフォルダが不正です[%1/queue] リンクは使えません"};
        QTest::newRow("database") << "velmqz.db" << false << "database"
                                  << QStringList{"open: false refused database file %1: リンクは使えません"};
        QTest::newRow("database journal") << "velmqz.db-wal" << false << "database"
                                          << QStringList{"open: false refused database file %1: リンクは使えません"};
        QTest::newRow("automatic log file") << "auto.log" << false << "autolog"
                                            << QStringList{"usable: false %1: リンクは使えません"};
    }
    void linkPlantedByAnotherOperator()
    {
        QFETCH(QString, planted);
        QFETCH(bool, toFolder);
        QFETCH(QString, part);
        QFETCH(QStringList, told);
        const QStringList before = contentsOf(m_aHome) + contentsOf(m_privateFolder);
        QString out;
        QVERIFY2(plant(planted, toFolder ? m_privateFolder : m_private, &out), qPrintable(out));
        const QString said = asA(part, data(planted));
        for (const QString &line : told)
            QVERIFY2(said.contains(line.contains(QLatin1String("%1")) ? line.arg(data(planted)) : line), qPrintable(said));
        QCOMPARE(contentsOf(m_aHome) + contentsOf(m_privateFolder), before);
        QVERIFY(QFileInfo(data(planted)).isSymLink());
    }

    // The same parts without a link write what they must, as A.
    void withoutLinksTheyWrite()
    {
        asA(QStringLiteral("errorlog"));
        QVERIFY(readAll(data("errorlog.txt")).endsWith(",1,probe\r\n"));
        QVERIFY(asA(QStringLiteral("gatelock")).contains(QStringLiteral("service took the gate: false")));
        QCOMPARE(readAll(data("GateLock.dat")).size(), 16);
        QVERIFY(asA(QStringLiteral("template")).contains(QStringLiteral("get: 0 ")));
        QCOMPARE(readAll(data("template.dat")), QByteArray(zq::kTplRecordSize, 'T'));
        QVERIFY(asA(QStringLiteral("fpscan")).contains(QStringLiteral("search: 0 ")));
        QVERIFY(QFileInfo(data("fpscan/taken")).isDir());
    }

    // The automatic log file's path, as the settings screen checks it on
    // saving and the start-up check on opening: in the data folder only, and
    // never through a link there.
    void automaticLogFilePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("told"); // empty: accepted and made
        QTest::newRow("relative, in the data folder") << "auto.log" << "";
        QTest::newRow("absolute, in a sub-folder") << "@DATA@/logs/auto.log" << "";
        QTest::newRow("A's own file") << "@PRIVATE@" << "データフォルダの外には書き込めません";
        QTest::newRow("outside by ..") << "../auto.log" << "データフォルダの外には書き込めません";
        QTest::newRow("through a linked sub-folder") << "linked/auto.log" << "リンクは使えません";
    }
    void automaticLogFilePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, told);
        QVERIFY(QDir().mkpath(data("logs")));
        QVERIFY(::chmod(QFile::encodeName(data("logs")).constData(), 02770) == 0);
        QString out;
        QVERIFY2(plant(QStringLiteral("linked"), m_aHome, &out), qPrintable(out));
        path.replace(QStringLiteral("@DATA@"), m_data).replace(QStringLiteral("@PRIVATE@"), m_private);
        const QStringList before = contentsOf(m_aHome);
        const QString said = asA(QStringLiteral("autolog"), path);
        if (told.isEmpty()) {
            QVERIFY2(said.startsWith(QLatin1String("usable: true")), qPrintable(said));
            QVERIFY(QFileInfo(QDir(m_data).absoluteFilePath(path)).isFile());
        } else {
            QVERIFY2(said.startsWith(QLatin1String("usable: false")) && said.contains(told), qPrintable(said));
        }
        QCOMPARE(contentsOf(m_aHome), before);
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--as-operator") == 0) {
        QApplication app(argc, argv);
        return operatorCase(QString::fromLocal8Bit(argv[2]), argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    QApplication app(argc, argv);
    TestOperatorLinks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_operatorlinks.moc"
