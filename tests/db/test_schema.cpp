// The installed database that scripts/createdb makes: the pre-upgrade layout,
// the rows every program expects, the column affinities and defaults, and
// what the installed views deliver.
#include "dbaccess/dblogin.h"
#include "tests/db/installeddb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The helpers below all work on this one named connection, which init opens and cleanup closes
// around each test.
const QString kConn = QStringLiteral("schema_test");

QSqlDatabase db() { return QSqlDatabase::database(kConn); }

// A failing statement here ends the whole test program, through qFatal in queryRows. Statements
// whose failure should fail just one test go through exec instead.
QList<QStringList> rows(const QString &sql) { return zq::test::queryRows(kConn, sql); }
QStringList column(const QString &sql) { return zq::test::queryColumn(kConn, sql); }
// The first column of the first row: an empty string when there is no row, but "<null>" when the
// value is NULL.
QString scalar(const QString &sql) { return column(sql).value(0); }
// Returns false and logs the SQL error, so that a QVERIFY around it fails the test at the
// statement that broke.
bool exec(const QString &sql)
{
    QSqlQuery q(db());
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return ok;
}
QStringList tableColumns(const QString &table) { return zq::test::tableColumns(kConn, table); }
} // namespace

// Each test starts from a database that createdb has just made, so inserted rows and used-up ids
// never reach the next test. The tests insert through exec and compare whole result sets as text,
// which makes an extra row fail as surely as a missing one.
class TestSchema : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    // Runs before each test function and each data row, so createdb runs once for every row of a
    // table. The old file has to go first, since createdb refuses an existing target.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("velmqz.db"));
        QFile::remove(m_path);
        const QString err = zq::test::createInstalledDb(m_path);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::db::DbLogin login;
        login.path = m_path;
        QString why;
        QVERIFY2(zq::db::openDatabase(kConn, login, &why), qPrintable(why));
    }
    // Also runs after a failed test. When the last connection to a WAL database closes, SQLite
    // normally removes the files beside it, so init needs to delete just the main file.
    void cleanup() { zq::db::closeDatabase(kConn); }

    // The tables a program's login requires are those the installed database
    // comes with.
    void installedTablesArePresent()
    {
        const QStringList tables = db().tables(QSql::Tables);
        for (const QString &t : zq::db::installedTables())
            QVERIFY2(tables.contains(t), qPrintable(t));
        // A second connection under its own name, opened while the first is still open. Here the
        // login itself checks the tables through requiredTables, where the loop above looks at
        // them directly.
        zq::db::DbLogin login;
        login.path = m_path;
        login.requiredTables = zq::db::installedTables();
        QString why;
        QVERIFY2(zq::db::openDatabase(QStringLiteral("schema_required"), login, &why), qPrintable(why));
        zq::db::closeDatabase(QStringLiteral("schema_required"));
    }

    void createdbRefusesToOverwrite()
    {
        // The lambda closes the file before createdb runs; the full contents are kept because a
        // changed byte need not change the size.
        const QByteArray before = [&] {
            QFile f(m_path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const auto again = zq::test::runCreateDb({m_path});
        QVERIFY(again.exitCode != 0);
        // The exit code alone would not do: runCreateDb also gives -1 when the script could not
        // run at all.
        QVERIFY2(again.output.contains(QStringLiteral("already exists")), qPrintable(again.output));
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void createdbRejectsBadArguments_data()
    {
        // The data function runs before init, but m_dir is a member and already exists, so its
        // paths can be used here.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no file") << QStringList();
        QTest::newRow("two files") << QStringList{m_dir.filePath("a.db"), m_dir.filePath("b.db")};
        QTest::newRow("missing folder") << QStringList{m_dir.filePath("missing/x.db")};
    }
    void createdbRejectsBadArguments()
    {
        QFETCH(QStringList, args);
        const auto r = zq::test::runCreateDb(args);
        // Greater than 0, not just different from 0: runCreateDb returns -1 for a script that
        // crashed, hung or never started, and none of these is a refusal.
        QVERIFY(r.exitCode > 0);
        QVERIFY(!r.output.trimmed().isEmpty());
        for (const QString &a : args)
            QVERIFY(!QFile::exists(a));
        // Nothing half-made is left beside the target.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".createdb*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // SQLite stores the WAL mode in the database file, so it lasts beyond the connection that set
    // it.
    void walJournal() { QCOMPARE(scalar("PRAGMA journal_mode"), QStringLiteral("wal")); }

    void preUpgradeLayout_data()
    {
        QTest::addColumn<QString>("table");
        // The lists are compared in order as well as in content, so a column that has moved fails
        // too.
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("m_gate, 12 columns, no port_no")
            << "m_gate"
            << QStringList{"gate_id", "gate_name", "zone_name", "ip_addr", "gate_mode", "use_flag",
                           "gate_bikou", "regist_dt", "refix_dt", "delete_flag", "gate_kind", "gate_option"};
        QTest::newRow("set_mainte, 7 columns, no db_vers")
            << "set_mainte"
            << QStringList{"mainte_id", "day_mainte_time", "logqz_leave_days", "db_mainte_flag",
                           "set_time_flag", "guser_mainte_flag", "last_mainte_dt"};
        QTest::newRow("t_userreq, 9 columns, no port_no")
            << "t_userreq"
            << QStringList{"req_id", "req_cmd", "ip_addr", "user_id", "guser_id", "gauthority",
                           "gauth_type", "result", "detail"};
        QTest::newRow("log_velmqz_raw by position")
            << "log_velmqz_raw"
            << QStringList{"log_id", "gate_id", "guser_id", "log_type", "log_dt", "regist_dt", "refix_dt"};
        // logListViews inserts into this table without column names, so its 18 values depend on
        // this exact order.
        QTest::newRow("log_velmqz_plus by position")
            << "log_velmqz_plus"
            << QStringList{"log_id", "log_dt", "log_type", "log_message", "guser_id", "user_id",
                           "user_name", "emp_id", "emp_name", "gate_id", "gate_name", "gate_mode",
                           "ip_addr", "zone_name", "gauth_type_name", "gauth_type", "regist_dt",
                           "refix_dt"};
        QTest::newRow("m_user")
            << "m_user"
            << QStringList{"user_id", "user_name", "user_yomi", "user_bikou", "emp_id", "guser_id",
                           "gauthority", "gauth_type", "delete_flag", "regist_dt", "refix_dt"};
        QTest::newRow("t_srv_ctrl")
            << "t_srv_ctrl" << QStringList{"server_id", "req_cmd", "req_arg1", "req_arg2", "result", "res_detail"};
        // Three fixed columns and item_1 to item_13 make 16.
        QStringList autolog{"id", "file_path", "log_mode"};
        for (int i = 1; i <= 13; ++i)
            autolog << QStringLiteral("item_%1").arg(i);
        QTest::newRow("t_autolog_info") << "t_autolog_info" << autolog;
    }
    void preUpgradeLayout()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QCOMPARE(tableColumns(table), columns);
    }

    void viewsOfTheInstalledDatabase()
    {
        // The full list is compared, so an extra view fails as well. The order is by bytes: "_"
        // (0x5F) sorts before "i" (0x69), which puts the v_log_ views ahead of v_login_fptpl.
        const QStringList views = column("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name");
        QCOMPARE(views, (QStringList{"v_emp_user", "v_gate", "v_gate_user_list", "v_log_velmqz_plus_1",
                                     "v_log_velmqz_plus_2", "v_log_velmqz_plus_3", "v_log_velmqz_plus_4",
                                     "v_login_fptpl", "v_make_log_velmqz_plusX_F", "v_tplid_new",
                                     "v_user_emp"}));
    }

    // All values arrive as text, numbers too. For the log types, 256 rows with 256 distinct types
    // between 0 and 255 leave neither a gap nor a duplicate.
    void expectedRows()
    {
        QCOMPARE(rows("SELECT server_id, req_cmd, result FROM t_srv_ctrl ORDER BY server_id"),
                 (QList<QStringList>{{"1", "0", "0"}, {"2", "0", "0"}}));
        QCOMPARE(rows("SELECT req_id, result FROM t_userreq"), (QList<QStringList>{{"1", "1"}}));
        // The settings row holds text, as its dialog writes it ("09" stays "09").
        QCOMPARE(rows("SELECT mainte_id, quote(day_mainte_time), quote(logqz_leave_days), quote(db_mainte_flag), "
                      "quote(set_time_flag), quote(guser_mainte_flag) FROM set_mainte"),
                 (QList<QStringList>{{"1", "'0300'", "'90'", "'1'", "'1'", "'0'"}}));
        QCOMPARE(rows("SELECT id, log_mode FROM t_autolog_info"), (QList<QStringList>{{"1", "0"}}));
        QCOMPARE(rows("SELECT emp_id, emp_name FROM m_emp"), (QList<QStringList>{{"00000", "無所属"}}));
        // ORDER BY 1 sorts by the first result column, not by a constant.
        QCOMPARE(column("SELECT gauthority_id FROM m_gauthority ORDER BY 1"), (QStringList{"1", "2"}));
        QCOMPARE(column("SELECT gauth_type_id FROM m_gauth_type ORDER BY 1"), (QStringList{"0", "1", "2", "3"}));
        QCOMPARE(column("SELECT sync_flag FROM m_sync_flag ORDER BY 1"), (QStringList{"0", "1", "2", "3"}));
        QCOMPARE(scalar("SELECT sync_disp FROM m_sync_flag WHERE sync_flag = 0"), QStringLiteral("済"));
        // Every log type a gate can report has a text, so no row escapes post-processing.
        QCOMPARE(rows("SELECT COUNT(*), MIN(log_type), MAX(log_type), COUNT(DISTINCT log_type) FROM m_glog_define "
                      "WHERE log_message <> ''"),
                 (QList<QStringList>{{"256", "0", "255", "256"}}));
        // Type 24 has a text of its own, while type 100 has a general one that carries its number.
        QCOMPARE(scalar("SELECT log_message FROM m_glog_define WHERE log_type = 24"), QStringLiteral("ユーザを登録しました。"));
        QCOMPARE(scalar("SELECT log_message FROM m_glog_define WHERE log_type = 100"), QStringLiteral("ログ種別100"));
    }

    // The FeliCa build's post-processing view finds the user of a card id by
    // the card id, and of a fingerprint-only placeholder by its user id.
    void felicaLogViewMatchesBothIdForms()
    {
        // 32 upper-case hex digits, stored for the user and sent in the log in the same form.
        const QString card = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        QVERIFY(exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, guser_id, gauth_type) VALUES "
                                    "('0000000001', 'card', '%1', 2), "
                                    "('0000000002', 'finger', '00000000000000000000000000000002', 1)")
                         .arg(card)));
        // The second log row carries nine nines and the user id, while m_user holds the
        // zero-filled placeholder for that user. Comparing guser_id alone would therefore never
        // find user 0000000002.
        QVERIFY(exec(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
                                    "('00001', '%1', 1, '2008/07/05 09:04:03'), "
                                    "('00001', '9999999990000000002', 1, '2008/07/05 09:04:04'), "
                                    "('00001', 'FFFF', 1, '2008/07/05 09:04:05')")
                         .arg(card)));
        // The id FFFF belongs to nobody and still comes out, with a NULL user that COALESCE turns
        // into "-"; the view does not drop such log rows.
        QCOMPARE(rows("SELECT guser_id, COALESCE(user_id, '-') FROM v_make_log_velmqz_plusX_F ORDER BY log_id"),
                 (QList<QStringList>{{card, "0000000001"}, {"9999999990000000002", "0000000002"}, {"FFFF", "-"}}));
    }

    // Values are written quoted; the affinities make them compare as numbers.
    void quotedValuesCompareAsNumbers()
    {
        QVERIFY(exec("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) "
                     "VALUES ('0000000001', '00001', '0', '1')"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM t_gate_permit WHERE sync_flag = 0 AND use_flag = 1"), QStringLiteral("1"));
        // In a column without affinity the text '0' would be stored as text and never equal the
        // number 0, so the count above would be 0.
        QCOMPARE(scalar("SELECT typeof(sync_flag) FROM t_gate_permit"), QStringLiteral("integer"));
        QVERIFY(exec("UPDATE t_userreq SET result = '0', req_cmd = '201' WHERE req_id = 1"));
        // An UPDATE that matches no row also succeeds; this count shows that request row 1 exists
        // and took both values.
        QCOMPARE(scalar("SELECT COUNT(*) FROM t_userreq WHERE result = 0 AND req_cmd = 201"), QStringLiteral("1"));
        // Ids stay text with their leading zeros, even when written as numbers.
        QVERIFY(exec("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00042', 'x')"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM m_emp WHERE emp_id = '00042'"), QStringLiteral("1"));
        // The count above cannot prove this alone: with a numeric affinity, the stored value and
        // the compared text would both become 42 and still match.
        QCOMPARE(scalar("SELECT typeof(emp_id) FROM m_emp WHERE emp_id = '00042'"), QStringLiteral("text"));
    }

    void defaults()
    {
        // The log service inserts four columns only.
        QVERIFY(exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) "
                     "VALUES ('00001', '1', 1, '2024/01/01 00:00:00')"));
        QVERIFY(exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) "
                     "VALUES ('00001', '1', 1, '2024/01/01 00:00:01')"));
        // The ids start at 1 because the database is new, and write_ok_flag is 0 although the
        // inserts do not name it.
        QCOMPARE(rows("SELECT log_id, write_ok_flag FROM log_velmqz ORDER BY log_id"),
                 (QList<QStringList>{{"1", "0"}, {"2", "0"}}));
        // AUTOINCREMENT: a deleted highest id is never handed out again.
        QVERIFY(exec("DELETE FROM log_velmqz WHERE log_id = 2"));
        QVERIFY(exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES ('1', '1', 1, 'x')"));
        // Row 1 is the highest left after the delete, so an ordinary rowid key would hand out 2
        // again.
        QCOMPARE(scalar("SELECT MAX(log_id) FROM log_velmqz"), QStringLiteral("3"));
        // The gate screen inserts lock rows without lock_flg.
        QVERIFY(exec("INSERT INTO lock_gate (gate_id, regist_dt, refix_dt) VALUES ('00001', '2024/01/01', '2024/01/01')"));
        QCOMPARE(scalar("SELECT lock_flg FROM lock_gate"), QStringLiteral("0"));
        QVERIFY(exec("INSERT INTO m_user (user_id, user_name) VALUES ('0000000001', 'a')"));
        // The default 00000 is the id of the one m_emp row the installed database comes with, so a
        // user saved without it still finds a name there.
        QCOMPARE(rows("SELECT emp_id, delete_flag FROM m_user"), (QList<QStringList>{{"00000", "0"}}));
    }

    void newTemplateId_data()
    {
        QTest::addColumn<QStringList>("used");
        QTest::addColumn<QString>("next");
        // An empty table gives one row holding NULL, not an empty result and not 1, so a caller
        // has to handle the first template itself.
        QTest::newRow("empty table: nothing") << QStringList() << "<null>";
        QTest::newRow("1 2 3") << QStringList{"1", "2", "3"} << "4";
        // The lowest free number wins: 2, not 5. The ids are record numbers in the template file,
        // so a freed record is used again.
        QTest::newRow("gap is reused") << QStringList{"1", "3", "4"} << "2";
        QTest::newRow("record 1 free") << QStringList{"2", "5"} << "1";
    }
    void newTemplateId()
    {
        QFETCH(QStringList, used);
        QFETCH(QString, next);
        // The rows all belong to one user and take finger numbers from 0 upwards; what the view
        // looks at is tpl_id alone.
        int fp = 0;
        for (const QString &t : used)
            QVERIFY(exec(QStringLiteral("INSERT INTO l_fptpl (user_id, fp_no, tpl_id, edit_flag) "
                                        "VALUES ('0000000001', %1, %2, 0)").arg(fp++).arg(t)));
        // One row is expected in each case; a view that listed every free number would fail for 1,
        // 3, 4.
        QCOMPARE(rows("SELECT new_tpl_id FROM v_tplid_new"), (QList<QStringList>{{next}}));
    }

    // Two of the users qualify, and each of the other three misses just one condition: card only,
    // not an administrator, or deleted. The query at the end has no ORDER BY, so the order checked
    // is the one the view itself delivers.
    void loginTemplates()
    {
        // user, authority, auth type, deleted
        QVERIFY(exec("INSERT INTO m_user (user_id, user_name, gauthority, gauth_type, delete_flag) VALUES "
                     "('0000000005', 'admin fp+card', 2, 3, 0),"
                     "('0000000002', 'admin fp', 2, 1, 0),"
                     "('0000000003', 'admin card only', 2, 2, 0),"
                     "('0000000004', 'user fp', 1, 1, 0),"
                     "('0000000006', 'deleted admin', 2, 1, 1)"));
        // Template 21 has edit_flag 1 and drops out. User 2 then gives 20, and user 5 gives 51
        // (finger 0) before 50 (finger 2), although 50 was inserted first and has the lower id.
        // Templates 30, 40 and 60 belong to the users who do not qualify.
        QVERIFY(exec("INSERT INTO l_fptpl (user_id, fp_no, tpl_id, edit_flag) VALUES "
                     "('0000000005', 2, 50, 0), ('0000000005', 0, 51, 0),"
                     "('0000000002', 4, 20, 0), ('0000000002', 1, 21, 1),"
                     "('0000000003', 0, 30, 0), ('0000000004', 0, 40, 0), ('0000000006', 0, 60, 0)"));
        // Active administrators with fingerprint authentication, complete
        // templates only, by user then finger.
        QCOMPARE(column("SELECT tpl_id FROM v_login_fptpl"), (QStringList{"20", "51", "50"}));
    }

    void logListViews()
    {
        // These become log ids 1 to 5 in this order, so the ids in the results below tell which
        // types a view lets through.
        const QList<int> types{1, 24, 28, 200, 255};
        int id = 0;
        // The first arg replaces both places of %1, the id and the last digit of the seconds. Each
        // row is thus one second later than the one before it.
        for (int t : types)
            QVERIFY(exec(QStringLiteral("INSERT INTO log_velmqz_plus VALUES (%1, '2024/01/01 00:00:0%1', %2, 'm', "
                                        "'g', 'u', 'n', 'e', 'en', 'gi', 'gn', '入室', 'ip', 'z', 'a', 1, 'x', 'x')")
                             .arg(++id)
                             .arg(t)));
        // The columns are named one by one, so a view that lacks any of them ends the test
        // program; column() then keeps just log_id.
        const QString sel = QStringLiteral(
            "SELECT log_id, log_dt, log_type, log_message, user_id, user_name, emp_id, emp_name, gate_id, "
            "gate_name, gate_mode, ip_addr, zone_name, gauth_type_name FROM %1 "
            "ORDER BY log_dt DESC, log_type DESC, log_id DESC");
        // Views 1 to 3 each pick a single row out of the five: type 1, type 24 and type 28.
        QCOMPARE(column(sel.arg("v_log_velmqz_plus_1")), (QStringList{"1"}));
        QCOMPARE(column(sel.arg("v_log_velmqz_plus_2")), (QStringList{"2"}));
        QCOMPARE(column(sel.arg("v_log_velmqz_plus_3")), (QStringList{"3"}));
        // View 4 shows all five, including types 200 and 255, which no other view has. The latest
        // time comes first, so the ids run from 5 down to 1.
        QCOMPARE(column(sel.arg("v_log_velmqz_plus_4")), (QStringList{"5", "4", "3", "2", "1"}));
    }

    void masterViews()
    {
        QVERIFY(exec("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', '総務')"));
        // User 2 refers to employee 00009 and authentication type 9, neither of which has a row,
        // and user 3 is marked deleted. The views below differ in how they treat these two.
        QVERIFY(exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type, delete_flag) "
                     "VALUES ('0000000001', 'a', '00001', '111', 2, 3, 0), ('0000000002', 'b', '00009', '222', 1, 9, 0),"
                     "('0000000003', 'c', '00001', '333', 1, 1, 1)"));
        QVERIFY(exec("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag) VALUES "
                     "('00001', 'in', 'z', '127.0.0.2', 1, 1), ('00002', 'out', 'z', '127.0.0.3', 2, 0)"));
        // These values go in by position: user, gate, sync_flag, use_flag. The third permission
        // has use_flag 0, so it must not reach v_gate_user_list.
        QVERIFY(exec("INSERT INTO t_gate_permit VALUES ('0000000001', '00001', 1, 1), ('0000000002', '00001', 0, 1),"
                     "('0000000001', '00002', 3, 0)"));
        // Gate mode 1 reads as entry and 2 as exit. Gate 00002 is listed although its use_flag is
        // 0.
        QCOMPARE(rows("SELECT gate_id, gate_direction FROM v_gate ORDER BY gate_id"),
                 (QList<QStringList>{{"00001", "入室"}, {"00002", "退室"}}));
        // This view keeps the deleted user 3 and passes delete_flag on, so whoever reads it has to
        // filter. A missing employee gives a NULL name and does not lose the user.
        QCOMPARE(rows("SELECT user_id, emp_name, delete_flag FROM v_emp_user ORDER BY user_id"),
                 (QList<QStringList>{{"0000000001", "総務", "0"}, {"0000000002", "<null>", "0"},
                                     {"0000000003", "総務", "1"}}));
        // Here the deleted user is already left out, while user 2 with the unknown employee stays.
        QCOMPARE(rows("SELECT user_id, emp_name, gauthority FROM v_user_emp ORDER BY user_id"),
                 (QList<QStringList>{{"0000000001", "総務", "2"}, {"0000000002", "<null>", "1"}}));
        // Permitted users only, also those the code tables cannot name.
        QCOMPARE(rows("SELECT user_id, gate_id, ip_addr, sync_disp, gauthority_name, gauth_type_name, guser_id "
                      "FROM v_gate_user_list ORDER BY user_id"),
                 (QList<QStringList>{{"0000000001", "00001", "127.0.0.2", "追加待ち", "管理者", "カード＋指紋", "111"},
                                     {"0000000002", "00001", "127.0.0.2", "済", "ユーザ", "<null>", "222"}}));
    }
};

QTEST_MAIN(TestSchema)
#include "test_schema.moc"
