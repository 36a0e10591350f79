// The start-up upgrade on a database made by scripts/createdb: the layout it
// yields, that a second run changes nothing, that configured ports survive,
// that a partial failure is logged and repaired on the next run, and what the
// Mifare log view delivers.
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/upgradedbschema.h"
#include "tests/db/installeddb.h"
#include "tests/platform/ownfolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kConn = QStringLiteral("upgrade_inspect");
constexpr qint16 kFelica = 1;
constexpr qint16 kMifare = 2;

QList<QStringList> rows(const QString &sql) { return zq::test::queryRows(kConn, sql); }
QStringList column(const QString &sql) { return zq::test::queryColumn(kConn, sql); }
void exec(const QString &sql) { rows(sql); }
QStringList tableColumns(const QString &table) { return zq::test::tableColumns(kConn, table); }
QStringList views()
{
    return column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"));
}
// Everything the upgrade may touch.
QList<QStringList> snapshot()
{
    return rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"))
        + rows(QStringLiteral("SELECT * FROM m_gate ORDER BY gate_id"))
        + rows(QStringLiteral("SELECT * FROM set_mainte")) + rows(QStringLiteral("SELECT * FROM t_userreq"));
}
} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_db;
    QString m_log;
    rdo_cntl *m_main = nullptr; // the main window's object: holds the shared connection

    QByteArray errorLog() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("velmqz.db"));
        m_log = m_dir.filePath(QStringLiteral("errorlog.txt"));
        QFile::remove(m_db);
        QFile::remove(m_log);
        SetErrorLogPath(m_log);
        const QString err = zq::test::createInstalledDb(m_db);
        QVERIFY2(err.isEmpty(), qPrintable(err));

        zq::db::DbLogin login;
        login.path = m_db;
        QString why;
        QVERIFY2(zq::db::openDatabase(kConn, login, &why), qPrintable(why));
        // Two gates configured before the upgrade.
        exec("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag) VALUES "
             "('00001', 'in', 'z', '127.0.0.2', 1, 1), ('00002', 'out', 'z', '127.0.0.3', 2, 1)");

        m_main = new rdo_cntl;
        QVERIFY(m_main->InitMDB(login));
    }
    void cleanup()
    {
        if (m_main) {
            m_main->Term();
            delete m_main;
            m_main = nullptr;
        }
        zq::db::closeDatabase(kConn);
        SetErrorLogPath(zq::test::ownErrorLogPath());
    }

    void mifareLayout()
    {
        UpgradeDbSchema(kMifare);
        QCOMPARE(tableColumns("m_gate").size(), 13);
        QCOMPARE(tableColumns("m_gate").last(), QStringLiteral("port_no"));
        QCOMPARE(tableColumns("set_mainte").size(), 8);
        QCOMPARE(tableColumns("set_mainte").last(), QStringLiteral("db_vers"));
        QCOMPARE(tableColumns("t_userreq").size(), 11);
        QCOMPARE(tableColumns("t_userreq").mid(9), (QStringList{"port_no", "req_seq"}));
        QVERIFY(views().contains("v_unlock_gate2"));
        QVERIFY(views().contains("v_gate_user_list4"));
        QVERIFY(views().contains("v_user_plus2_M"));
        QVERIFY(views().contains("v_make_log_velmqz_plusX_M"));
        QCOMPARE(column("SELECT port_no FROM m_gate ORDER BY gate_id"), (QStringList{"3001", "3001"}));
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{"1.1"}));
        QCOMPARE(errorLog(), QByteArray());

        // The upgrade's views deliver what their readers expect.
        exec("INSERT INTO lock_gate (gate_id) VALUES ('00001'), ('00002')");
        exec("UPDATE lock_gate SET lock_flg = 1 WHERE gate_id = '00002'");
        QCOMPARE(rows("SELECT gate_id, ip_addr, lock_flg, server_id, port_no FROM v_unlock_gate2"),
                 (QList<QStringList>{{"00001", "127.0.0.2", "0", "0", "3001"}}));
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
             "VALUES ('0000000042', 'a', '00000', '9999999990000000042', 1, 1)");
        exec("INSERT INTO t_gate_permit VALUES ('0000000042', '00002', '1', '1')");
        QCOMPARE(rows("SELECT user_id, gate_id, sync_disp, port_no, gate_use_flag FROM v_gate_user_list4"),
                 (QList<QStringList>{{"0000000042", "00002", "追加待ち", "3001", "1"}}));
    }

    // Our own columns and indexes, which the services only check for, come
    // with the upgrade of either build, and a second start leaves them alone.
    void ownColumnsAndIndexes_data()
    {
        QTest::addColumn<qint16>("cardType");
        QTest::newRow("felica") << kFelica;
        QTest::newRow("mifare") << kMifare;
    }
    void ownColumnsAndIndexes()
    {
        QFETCH(qint16, cardType);
        UpgradeDbSchema(cardType);
        QCOMPARE(tableColumns("log_velmqz").mid(tableColumns("log_velmqz").size() - 2),
                 (QStringList{"gate_seq", "autolog_pos"}));
        QCOMPARE(tableColumns("log_velmqz_raw").last(), QStringLiteral("gate_seq"));
        QVERIFY(tableColumns("t_userreq").contains("req_seq"));
        QCOMPARE(column("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                        "('ix_log_velmqz_autolog_pos', 'ix_log_velmqz_gate_seq', 'ix_log_velmqz_pending', "
                        "'ix_log_velmqz_raw_gate_seq') ORDER BY name"),
                 (QStringList{"ix_log_velmqz_autolog_pos", "ix_log_velmqz_gate_seq", "ix_log_velmqz_pending",
                              "ix_log_velmqz_raw_gate_seq"}));
        // A request written before the column came counts as number 0.
        QCOMPARE(column("SELECT req_seq FROM t_userreq"), QStringList{"0"});
        const QList<QStringList> before = snapshot();
        UpgradeDbSchema(cardType);
        QCOMPARE(snapshot(), before);
        QCOMPARE(errorLog(), QByteArray());
    }

    void felicaStopsAtVersion10()
    {
        UpgradeDbSchema(kFelica);
        QCOMPARE(tableColumns("m_gate").size(), 13);
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{"1.0"}));
        QVERIFY(!views().contains("v_user_plus2_M"));
        QVERIFY(!views().contains("v_make_log_velmqz_plusX_M"));
        QVERIFY(views().contains("v_unlock_gate2"));
        // The same database later used by the Mifare build moves on to 1.1.
        UpgradeDbSchema(kMifare);
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{"1.1"}));
        QVERIFY(views().contains("v_make_log_velmqz_plusX_M"));
    }

    void secondRunChangesNothing_data()
    {
        QTest::addColumn<qint16>("cardType");
        QTest::newRow("Mifare") << kMifare;
        QTest::newRow("FeliCa") << kFelica;
    }
    void secondRunChangesNothing()
    {
        QFETCH(qint16, cardType);
        UpgradeDbSchema(cardType);
        // An operator's port survives every later start.
        exec("UPDATE m_gate SET port_no = '10001' WHERE gate_id = '00002'");
        const auto before = snapshot();
        UpgradeDbSchema(cardType);
        QCOMPARE(snapshot(), before);
        QCOMPARE(column("SELECT port_no FROM m_gate ORDER BY gate_id"), (QStringList{"3001", "10001"}));
        QCOMPARE(errorLog(), QByteArray());
    }

    // port_no already there while set_mainte still lacks db_vers (a count of
    // m_gate's columns would not tell): the ports stay as configured.
    void existingPortColumnKeepsPorts()
    {
        exec("ALTER TABLE m_gate DROP COLUMN gate_option");
        exec("ALTER TABLE m_gate ADD COLUMN port_no TEXT(10)");
        exec("UPDATE m_gate SET port_no = '10001'");
        UpgradeDbSchema(kMifare);
        QCOMPARE(column("SELECT port_no FROM m_gate ORDER BY gate_id"), (QStringList{"10001", "10001"}));
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{"1.1"}));
        QCOMPARE(errorLog(), QByteArray());
    }

    void partialFailureIsLoggedAndRepaired()
    {
        // Any update of m_gate fails: the port step cannot complete.
        exec("CREATE TRIGGER block_gate BEFORE UPDATE ON m_gate BEGIN SELECT RAISE(ABORT, 'gate table held'); END");
        UpgradeDbSchema(kMifare);
        // Nothing half-done: the column went back with its failed update, the
        // views over it were not kept, and the version is not written.
        QVERIFY(!tableColumns("m_gate").contains("port_no"));
        QVERIFY(!views().contains("v_unlock_gate2"));
        QVERIFY(!views().contains("v_gate_user_list4"));
        QVERIFY(tableColumns("t_userreq").contains("port_no"));
        QVERIFY(views().contains("v_make_log_velmqz_plusX_M"));
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{"<null>"}));
        const QString log = QString::fromUtf8(errorLog()); // ASCII names are the same in CP932
        QVERIFY2(log.contains("[m_gate.port_no]"), qPrintable(log));
        QVERIFY(log.contains("[v_unlock_gate2]"));
        QVERIFY(log.contains("[v_gate_user_list4]"));
        QCOMPARE(log.count("\r\n"), 3);

        exec("DROP TRIGGER block_gate");
        QFile::remove(m_log);
        UpgradeDbSchema(kMifare);
        QCOMPARE(column("SELECT port_no FROM m_gate ORDER BY gate_id"), (QStringList{"3001", "3001"}));
        QVERIFY(views().contains("v_unlock_gate2"));
        QVERIFY(views().contains("v_gate_user_list4"));
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{"1.1"}));
        QCOMPARE(errorLog(), QByteArray());
    }

    // db_vers says 1.1 but the views are gone: they are made again.
    void missingViewsAreRecreatedWhateverTheVersion()
    {
        UpgradeDbSchema(kMifare);
        exec("DROP VIEW v_make_log_velmqz_plusX_M");
        exec("DROP VIEW v_user_plus2_M");
        exec("DROP VIEW v_unlock_gate2");
        UpgradeDbSchema(kMifare);
        QVERIFY(views().contains("v_user_plus2_M"));
        QVERIFY(views().contains("v_make_log_velmqz_plusX_M"));
        QVERIFY(views().contains("v_unlock_gate2"));
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{"1.1"}));
        QCOMPARE(errorLog(), QByteArray());
    }

    void unreadableVersionIsReplaced_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << "''" << "1.1";
        QTest::newRow("not a number") << "'abc'" << "1.1";
        QTest::newRow("1.0") << "'1.0'" << "1.1";
        QTest::newRow("later version kept") << "'1.2'" << "1.2";
    }
    void unreadableVersionIsReplaced()
    {
        QFETCH(QString, stored);
        QFETCH(QString, after);
        UpgradeDbSchema(kMifare);
        exec("UPDATE set_mainte SET db_vers = " + stored);
        UpgradeDbSchema(kMifare);
        QCOMPARE(column("SELECT db_vers FROM set_mainte"), (QStringList{after}));
    }

    // A database made with numeric set_mainte values: the upgrade gives the
    // table text columns, writes the values as the settings dialog does and
    // keeps every other column, the order and db_vers; a second start leaves
    // it alone.
    void numericSetMainteBecomesText()
    {
        exec("DROP TABLE set_mainte");
        exec("CREATE TABLE set_mainte (mainte_id INTEGER NOT NULL PRIMARY KEY, day_mainte_time TEXT, "
             "logqz_leave_days INTEGER, db_mainte_flag INTEGER, set_time_flag INTEGER, guser_mainte_flag INTEGER, "
             "last_mainte_dt TEXT)");
        exec("INSERT INTO set_mainte VALUES (1, '0300', 9, 1, 0, 1, '2024/01/01')");
        const QStringList before = tableColumns("set_mainte");
        UpgradeDbSchema(kMifare);
        QCOMPARE(tableColumns("set_mainte"), before + QStringList{"db_vers"});
        QCOMPARE(column("SELECT type FROM pragma_table_info('set_mainte') WHERE name IN ('logqz_leave_days', "
                        "'db_mainte_flag', 'set_time_flag', 'guser_mainte_flag')"),
                 (QStringList{"TEXT", "TEXT", "TEXT", "TEXT"}));
        QCOMPARE(rows("SELECT quote(mainte_id), quote(day_mainte_time), quote(logqz_leave_days), "
                      "quote(db_mainte_flag), quote(set_time_flag), quote(guser_mainte_flag), quote(last_mainte_dt), "
                      "quote(db_vers) FROM set_mainte"),
                 (QList<QStringList>{{"1", "'0300'", "'09'", "'1'", "'0'", "'1'", "'2024/01/01'", "'1.1'"}}));
        QCOMPARE(errorLog(), QByteArray());
        // "09" now stays "09"; the next start changes nothing.
        exec("UPDATE set_mainte SET logqz_leave_days = '07'");
        const auto after = snapshot();
        UpgradeDbSchema(kMifare);
        QCOMPARE(snapshot(), after);
        QCOMPARE(column("SELECT logqz_leave_days FROM set_mainte"), QStringList{"07"});
    }

    void mifareLogView()
    {
        UpgradeDbSchema(kMifare);
        exec("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', '総務')");
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) VALUES "
             "('0000000042', '山田', '00001', '9999999990000000042', 1, 1),"
             "('0000000043', '佐藤', '00000', '123456', 2, 2)");
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00001', '9999999990000000042', 1, '2024/01/01 10:00:00'),"  // placeholder of user 42
             "('00002', '123456', 24, '2024/01/01 10:00:01'),"              // card of user 43
             "('00009', '777', 28, '2024/01/01 10:00:02'),"                 // unknown card and gate
             "('00001', '123456', 300, '2024/01/01 10:00:03')");            // undefined log type
        QCOMPARE(rows("SELECT log_id, log_message, user_id, user_name, emp_id, emp_name, gate_name, gate_mode, "
                      "gauth_type_name, gauth_type, write_ok_flag FROM v_make_log_velmqz_plusX_M "
                      "WHERE write_ok_flag <> 7 ORDER BY write_ok_flag ASC, log_id ASC"),
                 (QList<QStringList>{
                     {"1", "認証しました。", "0000000042", "山田", "00001", "総務", "in", "1", "指紋", "1", "0"},
                     {"2", "ユーザを登録しました。", "0000000043", "佐藤", "00000", "無所属", "out", "2", "カード", "2", "0"},
                     {"3", "指紋認証に失敗しました。", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                      "<null>", "<null>", "0"}}));
        // The placeholder is a text join, not a sum.
        QCOMPARE(column("SELECT guser_id2 FROM v_user_plus2_M WHERE user_id = '0000000042'"),
                 (QStringList{"9999999990000000042"}));
    }
};

QTEST_MAIN(TestUpgrade)
#include "test_upgrade.moc"
