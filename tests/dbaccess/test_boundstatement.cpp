// Statements with bound values run to their end on the shared connection or
// a named one.
#include "dbaccess/boundstatement.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "testdb.h"

#include <QTemporaryDir>
#include <QTest>

using zq::db::BoundRows;
using zq::db::DbError;
using zq::db::RunBound;

class TestBoundStatement : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_n = 0;

    // The reason a statement was refused; "" when it was not.
    static QString refusal(const QString &sql, const QVariantList &binds, int *number = nullptr)
    {
        try {
            RunBound(sql, binds);
        } catch (const DbError &e) {
            if (number)
                *number = e.number();
            return e.text();
        }
        return QString();
    }

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("b%1.db").arg(++m_n));
        QVERIFY(testdb::create(m_path, {
            QStringLiteral("CREATE TABLE m_user (user_id TEXT PRIMARY KEY, user_name TEXT NOT NULL, "
                           "auth INTEGER CHECK (auth IN (0, 1)), note TEXT)"),
            QStringLiteral("INSERT INTO m_user VALUES ('0000000001', 'Sato', 0, NULL)"),
            QStringLiteral("INSERT INTO m_user VALUES ('0000000002', 'Suzuki', 1, 'desk')"),
            QStringLiteral("CREATE TABLE locked (n INTEGER)"),
            QStringLiteral("CREATE TRIGGER locked_guard BEFORE INSERT ON locked "
                           "BEGIN SELECT RAISE(ABORT, 'locked is kept by the log service'); END"),
        }));
        rdo_cntl r;
        QVERIFY2(r.InitMDB(m_path, QStringLiteral("gate_manager"), QStringLiteral("pw")),
                 qPrintable(rdo_cntl::LastConnectError()));
    }
    void cleanup() { rdo_cntl().Term(); }

    void rowsCopiedOutAndFinished()
    {
        const BoundRows rows = RunBound(QStringLiteral("SELECT user_id, user_name, note FROM m_user "
                                                       "WHERE auth >= ? ORDER BY user_id"),
                                        {0});
        QCOMPARE(rows.fields, (QStringList{"user_id", "user_name", "note"}));
        QCOMPARE(rows.count(), 2);
        QCOMPARE(rows.text(0, 1), QStringLiteral("Sato"));
        QVERIFY(rows.value(0, 2).isNull());
        QCOMPARE(rows.text(0, 2), QString()); // null as ""
        QCOMPARE(rows.text(1, 2), QStringLiteral("desk"));
        QCOMPARE(rows.text(5, 0), QString()); // no such row
        // Nothing stays open: the file can be rebuilt at once.
        RunBound(QStringLiteral("VACUUM"));
        QVERIFY(RunBound(QStringLiteral("SELECT user_id FROM m_user WHERE user_id = ?"), {"9"}).isEmpty());
    }

    void writeCountsChangedRows()
    {
        QCOMPARE(RunBound(QStringLiteral("UPDATE m_user SET auth = ? WHERE auth = ?"), {1, 1}).changed, 1);
        QCOMPARE(RunBound(QStringLiteral("UPDATE m_user SET auth = 0")).changed, 2);
        QCOMPARE(RunBound(QStringLiteral("DELETE FROM m_user WHERE user_id = ?"), {"none"}).changed, 0);
    }

    void quotedValuesStayValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("closes the statement") << "x'); DROP TABLE m_user; --";
        QTest::newRow("doubled quotes") << "''";
        QTest::newRow("placeholder") << "?";
        QTest::newRow("Japanese") << "佐藤'～";
    }
    void quotedValuesStayValues()
    {
        QFETCH(QString, name);
        QCOMPARE(RunBound(QStringLiteral("INSERT INTO m_user (user_id, user_name, auth) VALUES (?, ?, ?)"),
                          {"0000000009", name, 0})
                     .changed,
                 1);
        const BoundRows back = RunBound(QStringLiteral("SELECT user_id FROM m_user WHERE user_name = ?"), {name});
        QCOMPARE(back.count(), 1);
        QCOMPARE(back.text(0, 0), QStringLiteral("0000000009"));
        QCOMPARE(testdb::rows(m_path, QStringLiteral("SELECT count(*) FROM m_user")), QStringList{"3"});
    }

    void refusedWriteKeepsReason_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<QString>("reason");
        QTest::newRow("duplicate key") << "INSERT INTO m_user (user_id, user_name) VALUES (?, ?)"
                                       << QVariantList{"0000000001", "Again"} << "UNIQUE constraint failed";
        QTest::newRow("not null") << "UPDATE m_user SET user_name = ? WHERE user_id = ?"
                                  << QVariantList{QVariant(), "0000000001"} << "NOT NULL constraint failed";
        QTest::newRow("check") << "UPDATE m_user SET auth = ?" << QVariantList{7} << "CHECK constraint failed";
        QTest::newRow("trigger") << "INSERT INTO locked (n) VALUES (?)" << QVariantList{1}
                                 << "locked is kept by the log service";
        QTest::newRow("no such table") << "DELETE FROM m_gone WHERE id = ?" << QVariantList{1} << "no such table";
        QTest::newRow("unbound write") << "INSERT INTO locked (n) VALUES (1)" << QVariantList{}
                                       << "locked is kept by the log service";
    }
    void refusedWriteKeepsReason()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        QFETCH(QString, reason);
        const QString why = refusal(sql, binds);
        QVERIFY2(why.contains(reason), qPrintable(why));
        // Nothing of the refused write stays, and the connection goes on.
        QCOMPARE(testdb::rows(m_path, QStringLiteral("SELECT user_id, user_name, auth FROM m_user")),
                 (QStringList{"0000000001|Sato|0", "0000000002|Suzuki|1"}));
        QCOMPARE(RunBound(QStringLiteral("SELECT count(*) FROM m_user")).text(0, 0), QStringLiteral("2"));
    }

    void closedConnectionIsAnError()
    {
        rdo_cntl().Term();
        int number = 0;
        QCOMPARE(refusal(QStringLiteral("SELECT 1"), {}, &number), QStringLiteral("no database connection"));
        QCOMPARE(number, 91);
    }

    void namedConnection()
    {
        const QString name = QStringLiteral("bound-named");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            QVERIFY(db.open());
            QCOMPARE(RunBound(db, QStringLiteral("UPDATE m_user SET note = ? WHERE user_id = ?"),
                              {"it's mine", "0000000001"})
                         .changed,
                     1);
            QCOMPARE(RunBound(db, QStringLiteral("SELECT note FROM m_user WHERE user_id = ?"), {"0000000001"})
                         .text(0, 0),
                     QStringLiteral("it's mine"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // The shared connection sees the same row.
        QCOMPARE(RunBound(QStringLiteral("SELECT note FROM m_user WHERE user_id = ?"), {"0000000001"}).text(0, 0),
                 QStringLiteral("it's mine"));
    }
};

QTEST_MAIN(TestBoundStatement)
#include "test_boundstatement.moc"
