// The statement builders, readers, writers and the shared connection of
// rdo_cntl.
#include "dbaccess/rdo_cntl.h"
#include "dbaccess/busywait.h"
#include "platform/eventwait.h"
#include "testdb.h"
#include "tests/db/busybound.h"
#include "tests/db/writelock.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using zq::db::DbError;

// Each test gets a database file of its own with the shared connection open on it in MDB mode. An
// rdo_cntl object holds the state of its statements, such as Where and the field list, while the
// connection, the mode and the saved login are shared, so a temporary like rdo_cntl().Term() acts
// on them for the other objects too. What was written is read back from the file with
// testdb::rows.
class TestRdoCntl : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_db;
    // Raised before use, so the files are t1.db, t2.db and so on, and no test meets what an
    // earlier one wrote.
    int m_n = 0;

    // Expected results throughout rely on these rows: users 1 and 2 share emp_id 00001, and of the
    // three users only the second has auth 1. The table typed declares columns of the kinds of
    // type the number check must tell apart, the last with no type at all.
    QString freshDb()
    {
        const QString path = m_dir.filePath(QStringLiteral("t%1.db").arg(++m_n));
        testdb::create(path, {
            QStringLiteral("CREATE TABLE m_user (user_id TEXT PRIMARY KEY, user_name TEXT, emp_id TEXT, "
                           "auth INTEGER DEFAULT 0)"),
            QStringLiteral("INSERT INTO m_user VALUES ('0000000001', 'Sato', '00001', 0)"),
            QStringLiteral("INSERT INTO m_user VALUES ('0000000002', 'Suzuki', '00001', 1)"),
            QStringLiteral("INSERT INTO m_user VALUES ('0000000003', 'Tanaka', '00002', 0)"),
            QStringLiteral("CREATE TABLE l_perm (user_id TEXT, gate_id TEXT, sync_flag INTEGER, "
                           "PRIMARY KEY (user_id, gate_id))"),
            QStringLiteral("CREATE TABLE nums (n INTEGER)"),
            QStringLiteral("CREATE TABLE typed (id TEXT PRIMARY KEY, flag INTEGER, big BIGINT, price REAL, "
                           "amount NUMERIC(8,2), name VARCHAR(20), note TEXT, anything)"),
            QStringLiteral("INSERT INTO typed (id, flag, name) VALUES ('1', 0, 'first')"),
        });
        return path;
    }

    // The shared connection opened in MDB mode on a fresh database.
    void openMdb()
    {
        m_db = freshDb();
        rdo_cntl r;
        // QVERIFY2 returns from this helper alone, but as init calls it, a failure here also keeps
        // the test function from running.
        QVERIFY2(r.InitMDB(m_db, QStringLiteral("gate_manager"), QStringLiteral("pw")),
                 qPrintable(rdo_cntl::LastConnectError()));
    }

private slots:
    // Runs before each data row as well as each plain test, so the rows of one table do not see
    // each other's writes.
    void init() { openMdb(); }
    void cleanup() { rdo_cntl().Term(); }

    void whereSAppends_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("wheres");
        QTest::addColumn<QString>("expected");
        QTest::newRow("onto Where") << "A" << QStringList{"B"} << "A AND B";
        // With nothing to append to, the new condition stands alone, without a leading AND.
        QTest::newRow("empty Where") << "" << QStringList{"B"} << "B";
        QTest::newRow("twice") << "A" << QStringList{"B", "C"} << "A AND B AND C";
    }
    void whereSAppends()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, wheres);
        QFETCH(QString, expected);
        rdo_cntl r;
        r.letWhere(where);
        for (const QString &w : wheres)
            r.letWhereS(w);
        QCOMPARE(r.Where(), expected);
        // Where grows while WhereS answers the last text given: after A, B and C, Where is A AND B
        // AND C and WhereS is C.
        QCOMPARE(r.WhereS(), wheres.last());
        r.letWhere(QStringLiteral("X"));
        QCOMPARE(r.Where(), QStringLiteral("X")); // a later Where replaces the combined text
    }

    void whereSNarrowsStatements()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("emp_id = '00001'"));
        r.letWhereS(QStringLiteral("auth = 1"));
        // emp_id 00001 alone matches Sato and Suzuki, so Suzuki comes back only if the added
        // condition reached the statement.
        QCOMPARE(r.GetData(QStringLiteral("user_name")).toString(), QStringLiteral("Suzuki"));
        QCOMPARE(r.LastStatement(),
                 QStringLiteral("Select user_name from m_user Where emp_id = '00001' AND auth = 1"));
    }

    void mdbStrippingAtLetTime_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("qualified") << "velmqz_v1.v_gate" << "v_gate";
        QTest::newRow("other qualifier") << "velmqz_vb.t_autolog_info" << "t_autolog_info";
        QTest::newRow("two dots") << "a.b.c" << "b.c";
        QTest::newRow("plain") << "m_gate" << "m_gate";
    }
    void mdbStrippingAtLetTime()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        rdo_cntl before;
        rdo_cntl().Term();
        QVERIFY(rdo_cntl().Init(m_db, QString(), QString()));
        QVERIFY(!rdo_cntl::IsMdbMode());
        before.letDataSource(given); // set outside MDB mode: kept whole
        QCOMPARE(before.DataSource(), given);
        QVERIFY(rdo_cntl().InitMDB(m_db, QString(), QString()));
        QCOMPARE(before.DataSource(), given); // the flag is read at let time only
        rdo_cntl after;
        after.letDataSource(given);
        QCOMPARE(after.DataSource(), stored);
    }

    void qualifiedNamesWorkInMdbMode()
    {
        rdo_cntl r;
        // SQLite reads the part before a dot as a schema, and this database has none called
        // velmqz_v1, so the statement works only because the qualifier was taken off.
        r.letDataSource(QStringLiteral("velmqz_v1.m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000003'"));
        QCOMPARE(r.GetData(QStringLiteral("user_name")).toString(), QStringLiteral("Tanaka"));
    }

    void failedInitMdbKeepsModeAndLogin()
    {
        rdo_cntl a;
        // The failed attempt closes the connection opened by init: nothing is connected
        // afterwards, yet the MDB mode and the login just given are kept.
        QVERIFY(!a.InitMDB(m_dir.filePath(QStringLiteral("missing.db")), QStringLiteral("u"), QStringLiteral("secret")));
        QVERIFY(rdo_cntl::IsMdbMode());
        QVERIFY(!rdo_cntl::IsConnected());
        // SQLite by default creates a file that is missing, which would turn a wrong path into an
        // empty database.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.db"))));
        QVERIFY(!rdo_cntl::LastConnectError().contains(QStringLiteral("secret")));
        rdo_cntl fresh; // the saved login is shared by every object of the thread
        QCOMPARE(fresh.DBName(), m_dir.filePath(QStringLiteral("missing.db")));
        QCOMPARE(fresh.UserID(), QStringLiteral("u"));
        QCOMPARE(fresh.PassWd(), QStringLiteral("secret"));
    }

    void failureValuesWithoutConnection()
    {
        rdo_cntl r;
        // Term alone is not enough here, because the methods reopen the connection with the saved
        // login; that login has to be emptied too.
        r.Term();
        r.letDBName(QString());
        r.letUserID(QString());
        r.letPassWd(QString());
        r.letDataSource(QStringLiteral("m_user"));
        r.letDataField(QStringLiteral("user_name"));
        // Table, field, key and binding are all in place, so that what the calls lack is the
        // connection.
        r.SetData(QStringLiteral("user_id"), QStringLiteral("9"), true, true);
        QWidget w;
        r.SetBind(QStringLiteral("user_id"), &w, true, true);
        QVariantList arr(3);
        const QString csv = m_dir.filePath(QStringLiteral("never.csv"));
        QCOMPARE(r.LoadBind(), false);
        QCOMPARE(r.InsertBind(), false);
        QCOMPARE(r.UpdateBind(), false);
        QCOMPARE(r.UpdateBindEx(), false);
        QCOMPARE(r.InsertData(), false);
        QCOMPARE(r.UpdateData(), false);
        QCOMPARE(r.InsertDataEx(), false);
        QCOMPARE(r.UpdateDataEx(), false);
        QCOMPARE(r.DeleteData(), false);
        // Execute answers False when no connection can be opened, whereas a statement the database
        // refuses makes it throw.
        QCOMPARE(r.Execute(QStringLiteral("DELETE FROM m_user")), false);
        QCOMPARE(r.LoadGrid(), 0);
        QCOMPARE(r.GetDataS(arr), qint16(0));
        QCOMPARE(r.TableInfo_GetFieldCount(QStringLiteral("m_user")), qint16(0));
        // The failure value is a valid variant holding an empty string, which differs from the
        // invalid QVariant that ExecFunction gives for a query without rows.
        QCOMPARE(r.GetData(), QVariant(QString()));
        QCOMPARE(r.ExecFunction(QStringLiteral("SELECT 1")), QVariant(QString()));
        QCOMPARE(r.PrintCSV(csv), -1);
        QVERIFY(!QFile::exists(csv));
        QVERIFY(!rdo_cntl::IsConnected());
        QCOMPARE(r.GetDBPath(), QString());
    }

    void methodsReopenWithTheSavedLogin()
    {
        rdo_cntl r;
        r.Term();
        QVERIFY(!rdo_cntl::IsConnected());
        r.letDataSource(QStringLiteral("velmqz_v1.m_user")); // mode survives Term
        QCOMPARE(r.DataSource(), QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000001'"));
        // Nothing here opens the connection explicitly: GetData finds it closed and opens it with
        // the login that init saved.
        QCOMPARE(r.GetData(QStringLiteral("user_name")).toString(), QStringLiteral("Sato"));
        QVERIFY(rdo_cntl::IsConnected());
        QVERIFY(rdo_cntl::IsMdbMode()); // re-opened in the mode it was opened in
    }

    void reopenLooksAtTheConnectionItself()
    {
        // Closed underneath without Term: the next statement opens it again,
        // in MDB mode.
        QSqlDatabase::database(rdo_cntl::ConnectionName(), false).close();
        // rdo_cntl was not told of the close, so the answer has to come from the state of the
        // connection and not from a flag set on opening.
        QVERIFY(!rdo_cntl::IsConnected());
        rdo_cntl r;
        r.letDataSource(QStringLiteral("velmqz_v1.m_user"));
        QCOMPARE(r.TableInfo_GetFieldCount(QStringLiteral("m_user")), qint16(4));
        QVERIFY(rdo_cntl::IsConnected());
        QVERIFY(rdo_cntl::IsMdbMode());
    }

    void stateCarriesOverBetweenCalls()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000001'"));
        QCOMPARE(r.GetData(QStringLiteral("user_name")).toString(), QStringLiteral("Sato"));
        // The Where of the read still holds for the insert's duplicate check.
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000009"), false, true);
        r.SetData(QStringLiteral("user_name"), QStringLiteral("New"));
        // The duplicate check uses Where and not the new key: it looks for user 0000000001, finds
        // it and refuses 0000000009, which does not exist yet. Where has to fit the new row before
        // InsertDataEx is called.
        QVERIFY(!r.InsertDataEx());
        QCOMPARE(r.errMsg().toString(), QStringLiteral("既に登録されています。"));
        QCOMPARE(r.LastStatement(),
                 QStringLiteral("SELECT user_id FROM m_user WHERE user_id = '0000000001'"));
        QVERIFY(r.RecSet().isOpen());
        QCOMPARE(r.RecSet().rowCount(), 1);
        // errMsg stays after a later success; DataField stays from GetData.
        r.letWhere(QString());
        // The third argument marks a key field, from which InsertData builds its own check, and
        // the fourth starts a new field list. Without the fourth, the fields of the refused insert
        // would still be in the list.
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000009"), true, true);
        r.SetData(QStringLiteral("user_name"), QStringLiteral("New"));
        QVERIFY(r.InsertData());
        QCOMPARE(r.errMsg().toString(), QStringLiteral("既に登録されています。"));
        QCOMPARE(r.DataField(), QStringLiteral("user_name"));
        r.letWhere(QStringLiteral("user_id = '0000000009'"));
        QCOMPARE(r.GetData().toString(), QStringLiteral("New"));
    }

    void updateDataStatementText()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000002"), true, true);
        r.SetData(QStringLiteral("user_name"), QStringLiteral("Ito"));
        QVERIFY(r.UpdateData());
        // UpdateData takes its condition from the key fields, here with no Where set, and the key
        // appears in the SET list as well.
        QCOMPARE(r.LastStatement(), QStringLiteral("UPDATE m_user SET user_id = '0000000002',user_name = 'Ito' "
                                                   "WHERE user_id = '0000000002'"));
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT user_name FROM m_user ORDER BY user_id")),
                 (QStringList{"Sato", "Ito", "Tanaka"}));
    }

    void quotesInValuesCannotChangeTheStatement_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("injection") << "x' OR '1'='1";
        QTest::newRow("statement end") << "a'); DELETE FROM m_user; --";
    }
    void quotesInValuesCannotChangeTheStatement()
    {
        QFETCH(QString, value);
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.SetData(QStringLiteral("user_id"), value, true, true);
        r.SetData(QStringLiteral("user_name"), value);
        QVERIFY(r.InsertData());
        QVERIFY(r.InsertDataEx() == false); // duplicate found by the quoted key
        // The value moves from the key to a plain field alone, so the quoting is tested in the SET
        // list too, with an ordinary key in the condition.
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000001"), true, true);
        r.SetData(QStringLiteral("user_name"), value);
        QVERIFY(r.UpdateData());
        // Order by rowid is the order of insertion here, so the new row comes last. All four rows
        // with the values unchanged mean that the quotes stayed data: a DELETE that ran would have
        // emptied the table.
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT user_id, user_name FROM m_user ORDER BY rowid")),
                 (QStringList{"0000000001|" + value, "0000000002|Suzuki", "0000000003|Tanaka", value + "|" + value}));
    }

    void insertDataWithoutKeyFails()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000007"), false, true);
        QVERIFY(!r.InsertData());
        // With no key field there is nothing to put after WHERE, so the check statement itself is
        // not valid SQL and the insert never starts. errMsg stays empty, which sets this case
        // apart from a duplicate.
        QVERIFY(r.LastStatement().endsWith(QStringLiteral(" WHERE ")));
        QCOMPARE(r.errMsg().toString(), QString());
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT count(*) FROM m_user")), QStringList{"3"});
    }

    void insertDataExEnclosingCharacters()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("l_perm"));
        r.letWhere(QStringLiteral("user_id = '0000000001' AND gate_id = '00003'"));
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000001"), false, true, QStringLiteral("'"));
        r.SetData(QStringLiteral("gate_id"), QStringLiteral("00003"), false, false, QString());
        r.SetData(QStringLiteral("sync_flag"), 1, false, false, QString());
        QVERIFY(r.InsertDataEx());
        // The last argument of SetData is the character put around the value. A quote gives
        // '0000000001'; an empty string asks for a bare number, so 00003 is written as 3 and loses
        // its zeros.
        QCOMPARE(r.LastStatement(), QStringLiteral("INSERT INTO l_perm ( user_id,gate_id,sync_flag ) VALUES "
                                                   "( '0000000001',3,1 )"));
        // A bare value that is no number is a type mismatch: False, nothing written.
        r.letWhere(QStringLiteral("user_id = '0000000002'"));
        r.SetData(QStringLiteral("user_id"), QStringLiteral("0000000002"), false, true);
        r.SetData(QStringLiteral("gate_id"), QStringLiteral("3 OR 1=1"), false, false, QString());
        // Refused before anything is written: 3 OR 1=1 without quotes would be an expression
        // instead of a value. The Where matches no row, so the duplicate check is not the cause.
        QVERIFY(!r.InsertDataEx());
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT * FROM l_perm")), QStringList{"0000000001|3|1"});
    }

    void updateDataExWithWhereAlone()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("emp_id = '00001'"));
        r.SetData(QStringLiteral("auth"), 5, false, true);
        // UpdateDataEx goes by Where and needs no key field; here it matches two users, and both
        // are changed.
        QVERIFY(r.UpdateDataEx());
        QCOMPARE(r.LastStatement(), QStringLiteral("UPDATE m_user SET auth = '5' WHERE emp_id = '00001'"));
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT auth FROM m_user WHERE auth = 5")),
                 (QStringList{"5", "5"})); // quoted values still compare as numbers
    }

    // A write that returns False keeps the driver's reason; the next one
    // that succeeds clears it.
    void failedWriteKeepsTheReason()
    {
        // The trigger refuses the value 9 alone, so the same table can show a refused write and,
        // with 4, a successful one.
        QVERIFY(testdb::create(m_db, {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON m_user "
                                                     "WHEN NEW.auth = 9 BEGIN SELECT RAISE(ABORT, 'no room left'); END")}));
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000001'"));
        r.SetData(QStringLiteral("auth"), 9, false, true);
        QVERIFY(!r.UpdateDataEx());
        // The database's reason alone, under its number: no wording of the
        // Qt driver ("Unable to fetch row") that says nothing of why.
        QCOMPARE(r.LastWriteError(), QStringLiteral("no room left"));
        QCOMPARE(r.LastWriteCode(), 1811); // SQLite: refused by a trigger
        try {
            // Execute reports the same refusal by throwing, where the field-list writers answer
            // False and keep the reason for LastWriteError.
            r.Execute(QStringLiteral("UPDATE m_user SET auth = 9"));
            QFAIL("the statement was not refused");
        } catch (const zq::db::DbError &e) {
            QCOMPARE(e.text(), QStringLiteral("no room left"));
        }
        r.SetData(QStringLiteral("auth"), 4, false, true);
        QVERIFY(r.UpdateDataEx());
        QCOMPARE(r.LastWriteError(), QString());
        r.letWhere(QStringLiteral("auth = 9"));
        // No row holds 9, because the trigger undid the updates. Deleting nothing still counts as
        // success.
        QVERIFY(r.DeleteData());
        r.letWhere(QStringLiteral("no_such_column = 1"));
        QVERIFY(!r.DeleteData());
        QVERIFY2(r.LastWriteError().contains(QStringLiteral("no_such_column")), qPrintable(r.LastWriteError()));
    }

    // With another program holding the database the whole time, the
    // statements of one operation wait one bound in all: the first waits it
    // out, the four after it are refused at once with the database's reason,
    // and the operation ends well within two bounds. The next operation has
    // a bound of its own; a statement outside any operation waits its own.
    void oneOperationWaitsOneBound()
    {
        const int bound = 1000;
        testdb::BusyBoundScope shortWait(bound);
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000001'"));
        testdb::WriteLock lock(m_db);
        QVERIFY(lock.held());
        // The second pass shows that the spent bound ends with its BusyOperation: a new one waits
        // a full second again.
        for (int operation = 1; operation <= 2; ++operation) {
            zq::db::BusyOperation op;
            QElapsedTimer clock;
            clock.start();
            for (int statement = 0; statement < 5; ++statement) {
                r.SetData(QStringLiteral("auth"), 5 + statement, false, true);
                QVERIFY(!r.UpdateDataEx());
                QCOMPARE(r.LastWriteError(), QStringLiteral("database is locked"));
            }
            const qint64 elapsed = clock.elapsed();
            const zq::db::BusyWaits waits = zq::db::OperationWaits();
            // The first statement both waits and is refused, so it counts in each number: 1 wait,
            // and 1 + 4 = 5 refusals.
            QCOMPARE(waits.waits, 1);
            QCOMPARE(waits.refused, 5);
            QVERIFY2(waits.waitedMs >= bound && elapsed >= bound, qPrintable(QString::number(elapsed)));
            // Five separate waits would take 5000 ms; one shared bound must end between 1000 and
            // 2000.
            QVERIFY2(elapsed < 2 * bound, qPrintable(QString::number(elapsed)));
        }
        QElapsedTimer clock;
        clock.start();
        for (int statement = 0; statement < 2; ++statement) {
            r.SetData(QStringLiteral("auth"), 7, false, true);
            QVERIFY(!r.UpdateDataEx());
        }
        QVERIFY2(clock.elapsed() >= 2 * bound, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(zq::db::OperationWaits().waits, 0); // no operation runs
    }

    // A wait that ends with the lock taken is progress: an operation that
    // meets another program's writes again and again waits each time anew,
    // even when its waits add up to more than one bound.
    void waitsThatEndWithTheLockDoNotAddUp()
    {
        const int bound = 1000;
        testdb::BusyBoundScope shortWait(bound);
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000001'"));
        zq::db::BusyOperation op;
        for (int statement = 0; statement < 3; ++statement) {
            // 600 of the 1000 ms bound: short enough for one wait to get the lock, while two waits
            // added up, 1200 ms, would already exceed the bound and refuse the second write.
            testdb::WriteLockHolder holder(m_db, bound * 6 / 10);
            // Waits for the holder on leaving the pass, also when a check returns early, and
            // before holder itself is destroyed, since locals go in reverse order.
            const auto joined = qScopeGuard([&holder] { holder.wait(); });
            QVERIFY(holder.lock());
            r.SetData(QStringLiteral("auth"), 5 + statement, false, true);
            QVERIFY2(r.UpdateDataEx(), qPrintable(r.LastWriteError()));
        }
        const zq::db::BusyWaits waits = zq::db::OperationWaits();
        QCOMPARE(waits.waits, 3);
        QCOMPARE(waits.refused, 0);
    }

    // An operation is the work of one event. An event delivered inside a
    // wait (a supervision tick in a modal dialog's loop, a button of that
    // dialog) waits one bound of its own, shared with the handlers it calls,
    // and leaves the bound of the handler that waits as it was; a unit with a
    // budget of its own waits anew inside a spent operation; a statement of
    // such an event outside any operation waits its own bound. The database
    // stays held the whole time.
    void eachEventInsideAWaitIsAnOperationOfItsOwn()
    {
        const auto counts = [](const zq::db::BusyWaits &w) { return QList<int>{w.waits, w.refused}; };
        testdb::BusyBoundScope shortWait(300);
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000001'"));
        // True only for a write refused because of the lock, so a failure for another cause does
        // not pass as a wait.
        const auto refusedWrite = [&r] {
            r.SetData(QStringLiteral("auth"), 5, false, true);
            return !r.UpdateDataEx() && r.LastWriteError() == QStringLiteral("database is locked");
        };
        testdb::WriteLock lock(m_db);
        QVERIFY(lock.held());
        zq::db::BusyOperation handler;
        QList<QList<int>> inside;
        // Queues the event and lets the event loop deliver it, so it runs as an event and not as a
        // plain call from the handler. Its result comes back through inside. A check that fails in
        // the lambda returns before adding one, so the empty list then makes the comparison fail.
        const auto insideAWait = [&inside](const std::function<void()> &event) {
            QMetaObject::invokeMethod(qApp, event, Qt::QueuedConnection);
            zq::processEvents();
            return inside.isEmpty() ? QList<int>{} : inside.takeFirst();
        };

        QCOMPARE(insideAWait([&] {
                     zq::db::BusyOperation tick;
                     {
                         // An operation opened inside another shares its bound by default: the
                         // write in here uses the tick's time up, and the one after it is refused
                         // at once. Both count for the tick, 1 wait and 2 refusals.
                         zq::db::BusyOperation called;
                         QVERIFY(refusedWrite()); // waits the tick's bound out
                     }
                     QVERIFY(refusedWrite()); // at once
                     inside << counts(zq::db::OperationWaits());
                 }),
                 (QList<int>{1, 2}));
        QCOMPARE(counts(zq::db::OperationWaits()), (QList<int>{0, 0}));

        QVERIFY(refusedWrite()); // the handler waits its own bound out
        QVERIFY(refusedWrite());
        QCOMPARE(counts(zq::db::OperationWaits()), (QList<int>{1, 2}));
        {
            // Budget::Own gives a fresh bound although the handler's is spent, so this write waits
            // again and has counts of its own.
            zq::db::BusyOperation unit(zq::db::BusyOperation::Budget::Own);
            QVERIFY(refusedWrite());
            QCOMPARE(counts(zq::db::OperationWaits()), (QList<int>{1, 1}));
        }
        QCOMPARE(insideAWait([&] {
                     QElapsedTimer clock;
                     clock.start();
                     // No operation is opened in this event, and it must not fall under the
                     // handler's spent bound: refusal in less than 300 ms would mean that it did.
                     QVERIFY(refusedWrite());
                     inside << QList<int>{clock.elapsed() >= 300};
                 }),
                 QList<int>{1});
        QCOMPARE(counts(zq::db::OperationWaits()), (QList<int>{1, 2}));
    }

    // A value that is no number for a numeric column fails the call, as a
    // typed database refuses it; SQLite alone would store the text.
    void numericColumnsTakeOnlyNumbers_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("INTEGER, text") << "flag" << "abc" << false;
        QTest::newRow("INTEGER, empty") << "flag" << "" << false;
        QTest::newRow("INTEGER, digits then text") << "flag" << "12abc" << false;
        QTest::newRow("INTEGER, thousands separator") << "flag" << "1,000" << false;
        QTest::newRow("INTEGER, hexadecimal") << "flag" << "0x10" << false;
        QTest::newRow("BIGINT, text") << "big" << "x" << false;
        QTest::newRow("REAL, text") << "price" << "x" << false;
        QTest::newRow("NUMERIC(8,2), text") << "amount" << "x" << false;
        QTest::newRow("INTEGER, number") << "flag" << "7" << true;
        QTest::newRow("INTEGER, negative") << "flag" << "-3" << true;
        // Surrounding spaces are allowed, and the value is still stored as an integer and not as
        // text.
        QTest::newRow("INTEGER, spaces around") << "flag" << " 7 " << true;
        QTest::newRow("REAL, decimal") << "price" << "2.5" << true;
        QTest::newRow("VARCHAR, text") << "name" << "abc" << true;
        QTest::newRow("TEXT, empty") << "note" << "" << true;
        QTest::newRow("no type, text") << "anything" << "abc" << true;
    }
    void numericColumnsTakeOnlyNumbers()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        const QString table = QStringLiteral("SELECT * FROM typed ORDER BY id");
        const QStringList before = testdb::rows(m_db, table);

        rdo_cntl insert;
        insert.letDataSource(QStringLiteral("typed"));
        insert.SetData(QStringLiteral("id"), QStringLiteral("2"), true, true);
        insert.SetData(column, value);
        QCOMPARE(insert.InsertData(), taken);

        rdo_cntl update;
        update.letDataSource(QStringLiteral("typed"));
        update.letWhere(QStringLiteral("id = '1'"));
        update.SetData(column, value, false, true);
        QCOMPARE(update.UpdateDataEx(), taken);

        QLabel id(QStringLiteral("1"));
        QLineEdit box(value);
        rdo_cntl bound;
        bound.letDataSource(QStringLiteral("typed"));
        bound.SetBind(QStringLiteral("id"), &id, true, true);
        bound.SetBind(column, &box);
        QCOMPARE(bound.UpdateBind(), taken);

        if (!taken) {
            QCOMPARE(testdb::rows(m_db, table), before);
            return;
        }
        const QString stored = QStringLiteral("SELECT typeof(%1) FROM typed ORDER BY id").arg(column);
        // flag and price are the numeric columns with accepted values; big and amount have refused
        // ones alone and have returned by now.
        const bool numeric = column == "flag" || column == "price";
        const QString type = !numeric ? QStringLiteral("text") : value.contains('.') ? QStringLiteral("real")
                                                                                    : QStringLiteral("integer");
        // One type for the updated row 1 and one for the inserted row 2. A quoted 7 must end up as
        // integer and 2.5 as real in both.
        QCOMPARE(testdb::rows(m_db, stored), (QStringList{type, type}));
    }

    void deleteDataWithEmptyWhereDeletesAll()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = '0000000001'"));
        QVERIFY(r.DeleteData());
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT count(*) FROM m_user")), QStringList{"2"});
        // An empty Where leaves the condition out instead of failing, so Where has to be set
        // before DeleteData whenever part of the table is to stay.
        r.letWhere(QString());
        QVERIFY(r.DeleteData());
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT count(*) FROM m_user")), QStringList{"0"});
        r.letDataSource(QStringLiteral("no_such_table"));
        QVERIFY(!r.DeleteData());
    }

    void readers()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        r.letWhere(QStringLiteral("user_id = 'none'"));
        // Without a matching row GetData gives an empty string, and the record set is closed but
        // still knows its column names.
        QCOMPARE(r.GetData(QStringLiteral("user_name")), QVariant(QString()));
        QVERIFY(!r.RecSet().isOpen());
        QCOMPARE(r.RecSet().fields(), QStringList{"user_name"});
        // No row at all gives an invalid variant here, while a row holding NULL, further down,
        // gives an empty string.
        QVERIFY(!r.ExecFunction(QStringLiteral("SELECT user_name FROM m_user WHERE 0")).isValid());
        QCOMPARE(r.ExecFunction(QStringLiteral("SELECT max(user_id) FROM m_user")).toString(),
                 QStringLiteral("0000000003"));
        QCOMPARE(r.ExecFunction(QStringLiteral("SELECT user_name FROM m_user WHERE user_id = ?"),
                                {QStringLiteral("0000000002")}).toString(), QStringLiteral("Suzuki"));
        QCOMPARE(r.ExecFunction(QStringLiteral("SELECT NULL")), QVariant(QString()));
        QCOMPARE(r.TableInfo_GetFieldCount(QStringLiteral("m_user")), qint16(4));
        r.letWhere(QString());
        r.letOrder(QStringLiteral("user_id DESC"));
        r.letLimit(QStringLiteral("2"));
        QVariantList arr(5);
        QCOMPARE(r.GetDataS(arr, QStringLiteral("user_name")), qint16(2));
        // Two rows fill the first two places and the other three stay invalid; the count returned
        // tells the caller where to stop.
        QCOMPARE(arr.mid(0, 3), (QVariantList{QStringLiteral("Tanaka"), QStringLiteral("Suzuki"), QVariant()}));
        QCOMPARE(r.LastStatement(), QStringLiteral("Select user_name from m_user Order by user_id DESC Limit 2"));
    }

    void readerErrorsReachTheCaller()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_user"));
        try {
            r.GetData(); // Select * and an empty column name
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), 3265);
        }
        QVERIFY_THROWS_EXCEPTION(DbError, r.Execute(QStringLiteral("UPDATE nothing SET a = 1")));
        QVERIFY_THROWS_EXCEPTION(DbError, r.ExecFunction(QStringLiteral("SELEC 1")));
        // A second statement cannot ride along behind a query.
        QVERIFY_THROWS_EXCEPTION(DbError, r.ExecFunction(QStringLiteral("SELECT 1; DELETE FROM m_user")));
        // A semicolon at the end is no second statement and is accepted. The count of 3 also shows
        // that the DELETE above did not run.
        QCOMPARE(r.ExecFunction(QStringLiteral("SELECT count(*) FROM m_user;")).toString(), QStringLiteral("3"));
    }

    void getDataSStopsAtTheArrayEnd()
    {
        rdo_cntl r;
        QVERIFY(r.Execute(QStringLiteral("INSERT INTO nums SELECT value FROM (WITH RECURSIVE c(value) AS "
                                         "(SELECT 1 UNION ALL SELECT value + 1 FROM c WHERE value < 12) "
                                         "SELECT value FROM c)")));
        r.letDataSource(QStringLiteral("nums"));
        r.letOrder(QStringLiteral("n"));
        QVariantList arr(10);
        try {
            // The query yields 1 to 12 for 10 places, so the eleventh value raises the error,
            // after the first ten are stored; they stay in the array for the caller.
            r.GetDataS(arr, QStringLiteral("n"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), 9);
        }
        QCOMPARE(arr.at(0).toString(), QStringLiteral("1"));
        QCOMPARE(arr.at(9).toString(), QStringLiteral("10"));
    }

    void listHoldsFiftyOneEntries()
    {
        rdo_cntl r;
        // i == 0 starts a new list, so f0 to f50 are its 51 entries and f51 is the first too many.
        for (int i = 0; i < 51; ++i)
            r.SetField(QStringLiteral("f%1").arg(i), QString(), false, i == 0);
        try {
            r.SetField(QStringLiteral("f51"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), 9);
        }
        QVERIFY_THROWS_EXCEPTION(DbError, r.SetData(QStringLiteral("x"), 1));
        r.SetData(QStringLiteral("x"), 1, false, true); // IsNew starts again
        QVERIFY_THROWS_EXCEPTION(DbError, [&] {
            // Bindings stop at 51 too. Null widgets are enough to count them, since nothing is
            // loaded or written here.
            for (int i = 0; i < 51; ++i)
                r.SetBind(QStringLiteral("b"), nullptr, false, i == 0);
            r.SetBind(QStringLiteral("b"), nullptr);
        }());
    }

    void transactions()
    {
        rdo_cntl r;
        r.BeginTrans();
        QVERIFY(r.Execute(QStringLiteral("INSERT INTO nums VALUES (1)")));
        r.RollbackTrans();
        // The second transaction can begin only because the rollback ended the first; its row 2 is
        // then the single one left.
        r.BeginTrans();
        QVERIFY(r.Execute(QStringLiteral("INSERT INTO nums VALUES (2)")));
        r.CommitTrans();
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT n FROM nums")), QStringList{"2"});
        r.Term();
        QVERIFY_THROWS_EXCEPTION(DbError, r.BeginTrans()); // no re-opening here
    }

    void getDbPathNamesTheFile()
    {
        QCOMPARE(rdo_cntl().GetDBPath(), QFileInfo(m_db).absoluteFilePath());
    }

    void compactInPlaceAndReconnect()
    {
        rdo_cntl r;
        QVERIFY(r.Execute(QStringLiteral("CREATE TABLE big (t TEXT)")));
        // Each row is the hex text of 500 bytes, 1000 characters, so 2000 rows give about 2 MB.
        // Deleting them frees the pages inside the file without making it smaller, which leaves
        // CompactDB something to give back.
        QVERIFY(r.Execute(QStringLiteral("INSERT INTO big SELECT hex(randomblob(500)) FROM (WITH RECURSIVE c(x) AS "
                                         "(SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000) SELECT x FROM c)")));
        QVERIFY(r.Execute(QStringLiteral("DELETE FROM big")));
        // Moves what the write-ahead log holds into the main file, so that the size taken next
        // counts the pages to be freed.
        QVERIFY(r.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        const qint64 before = QFileInfo(m_db).size();
        QCOMPARE(r.CompactDB(), QVariant(true));
        QVERIFY(QFileInfo(m_db).size() < before);
        QVERIFY(rdo_cntl::IsConnected());
        QVERIFY(rdo_cntl::IsMdbMode());
        rdo_cntl after;
        after.letDataSource(QStringLiteral("velmqz_v1.m_user"));
        QCOMPARE(after.DataSource(), QStringLiteral("m_user"));
        QCOMPARE(after.GetData(QStringLiteral("count(*)")).toString(), QStringLiteral("3"));
    }

    void failedCompactionStillReconnects()
    {
        rdo_cntl r;
        r.BeginTrans(); // VACUUM refuses to run inside a transaction
        QVERIFY(r.Execute(QStringLiteral("INSERT INTO nums VALUES (5)")));
        // The error reaches the caller, but not before the connection is open again, so later
        // statements do not find it closed.
        QVERIFY_THROWS_EXCEPTION(DbError, r.CompactDB());
        QVERIFY(rdo_cntl::IsConnected());
        QVERIFY(rdo_cntl::IsMdbMode());
        r.letDataSource(QStringLiteral("velmqz_v1.m_user"));
        QCOMPARE(r.GetData(QStringLiteral("count(*)")).toString(), QStringLiteral("3"));
        QVERIFY(QFile::exists(m_db));
    }

    void compactionWithoutFileAnswersFalse()
    {
        rdo_cntl r;
        r.Term();
        // The empty name leaves no file to compact, and Term makes sure that no open connection
        // names one; the answer is False and no exception.
        r.letDBName(QString());
        QCOMPARE(r.CompactDB(), QVariant(false));
    }
};

QTEST_MAIN(TestRdoCntl)
#include "test_rdo_cntl.moc"
