// ConnectFailureNotes for an ODBC login: the data source named, and a DSN
// refused as no plain name says why below it.
#include "manager/shell/connectnote.h"

#include <QTemporaryDir>
#include <QTest>

class TestConnectNote : public QObject
{
    Q_OBJECT

private slots:
    void odbcDataSource_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a name") << "velmqz_mdb" << false;
        QTest::newRow("a driver library") << "DRIVER=/home/x/x.so" << true;
    }
    void odbcDataSource()
    {
        QFETCH(QString, dsn);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        zq::db::DbLogin login;
        login.driver = QStringLiteral("ODBC");
        login.dsn = dsn;
        const QStringList notes = zq::shell::ConnectFailureNotes(login, dir.filePath(QStringLiteral("errorlog.txt")));
        QCOMPARE(notes.value(0), QStringLiteral("データソース: ") + dsn);
        if (refused)
            QCOMPARE(notes.value(1), zq::db::odbcDsnFault(dsn));
        QCOMPARE(notes.size(), refused ? 2 : 1);
    }
};

QTEST_GUILESS_MAIN(TestConnectNote)
#include "test_connectnote.moc"
