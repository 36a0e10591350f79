// The old-log removal shared by the start-up check and the daily run: the
// cut-off at the start of the day N days back, both log copies and only them,
// and a retention outside 1 to 90 days that removes nothing.
#include "manager/operation/oldlogs.h"
#include "platform/clock.h"
#include "tests/manager/operation/managerdb.h"

#include <QTest>

// Each test runs on its own freshly opened database. It pins the clock, fills the log tables
// through addLogRows, calls the removal and reads the surviving log_dt texts back through times.
// cutoffText is the exception: it hands the moment and the days straight to the cut-off function.
class TestOldLogs : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;

    // Puts the same times into the raw copy, the plus copy and the unprocessed table, so one list
    // drives all three comparisons. Ids restart at 1 on every call and are shared by raw and plus,
    // so a second call in the same test would repeat them.
    void addLogRows(const QStringList &times)
    {
        int id = 1;
        for (const QString &t : times) {
            m_db->exec(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt) "
                                      "VALUES (?, '00001', 'g', 1, ?)"),
                       {id, t});
            m_db->exec(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, gate_id) "
                                      "VALUES (?, ?, 1, '00001')"),
                       {id, t});
            m_db->exec(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) "
                                      "VALUES ('00001', 'g', 1, ?)"),
                       {t});
            ++id;
        }
    }
    // The table name is pasted into the statement because SQL cannot bind a name as a value. The
    // year-first texts sort in time order, so expected lists must be written oldest first.
    QStringList times(const QString &table) const
    {
        return m_db->column(QStringLiteral("SELECT log_dt FROM %1 ORDER BY log_dt").arg(table));
    }
    // Takes a QVariant so that a test can store null, text or a number in the column, not only
    // valid integers.
    void setRetention(const QVariant &days)
    {
        m_db->exec(QStringLiteral("UPDATE set_mainte SET logqz_leave_days = ? WHERE mainte_id = 1"), {days});
    }

private slots:
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = m_db->open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanup()
    {
        // The override is set through a free function and would outlive the test, so an empty one
        // is put back here.
        zq::setClockOverride({});
        m_db.reset();
    }

    // Each row crosses a calendar edge. From 2008/07/05, 5 days lead to 06/30, 30 more to 05/31,
    // 31 more to 04/30 and the last 24 to 04/06, which makes 90. The time of day in "now" must not
    // show in the result.
    void cutoffText_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("cutoff");
        QTest::newRow("90 days") << QDateTime(QDate(2008, 7, 5), QTime(14, 0)) << 90 << "2008/04/06 00:00:00";
        QTest::newRow("leap day") << QDateTime(QDate(2008, 3, 1), QTime(0, 0, 5)) << 1 << "2008/02/29 00:00:00";
        QTest::newRow("year back") << QDateTime(QDate(2009, 1, 2), QTime(23, 59, 59)) << 2 << "2008/12/31 00:00:00";
    }
    void cutoffText()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(QString, cutoff);
        QCOMPARE(OldLogsCutoffText(now, days), cutoff);
    }

    // With 90 days the cut-off is 2008/04/06 00:00:00. The row one second earlier goes and the row
    // exactly on it stays, so the comparison has to be strictly "before".
    void removesRowsBeforeTheCutoffFromBothCopies()
    {
        zq::setClockOverride([] { return QDateTime(QDate(2008, 7, 5), QTime(14, 0)); });
        setRetention(90);
        addLogRows({"2007/12/31 10:00:00", "2008/04/05 23:59:59", "2008/04/06 00:00:00", "2008/07/05 13:59:00"});
        // Called without an argument, the removal takes the retention that setRetention stored, so
        // the row and the clock must both be set before this call.
        QCOMPARE(DeleteOldLogs(), OldLogsResult::Deleted);
        const QStringList kept{"2008/04/06 00:00:00", "2008/07/05 13:59:00"};
        QCOMPARE(times("log_velmqz_plus"), kept);
        QCOMPARE(times("log_velmqz_raw"), kept);
        // Rows not yet post-processed are the log service's.
        QCOMPARE(times("log_velmqz").size(), 4);
        QVERIFY(m_db->errorLines().isEmpty());
    }

    // "shown" is the text expected between the brackets of the error line; null and empty text
    // both give empty brackets. The value 1.5 lies between 1 and 90 but is still refused, so a
    // range test alone is not enough.
    void retentionOutsideTheRangeRemovesNothing_data()
    {
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << QVariant(0) << "0";
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("empty text") << QVariant(QString()) << "";
        QTest::newRow("91") << QVariant(91) << "91";
        QTest::newRow("negative") << QVariant(-3) << "-3";
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << "abc";
        QTest::newRow("fraction") << QVariant(QStringLiteral("1.5")) << "1.5";
    }
    void retentionOutsideTheRangeRemovesNothing()
    {
        QFETCH(QVariant, days);
        QFETCH(QString, shown);
        zq::setClockOverride([] { return QDateTime(QDate(2008, 7, 5), QTime(14, 0)); });
        setRetention(days);
        // Both rows would be lost if a bad value were used as it is: 0 days would put the cut-off
        // at 2008/07/05 00:00:00, after 2008/07/04 23:59:59.
        addLogRows({"2001/01/01 00:00:00", "2008/07/04 23:59:59"});
        QCOMPARE(DeleteOldLogs(), OldLogsResult::RetentionInvalid);
        QCOMPARE(times("log_velmqz_plus").size(), 2);
        QCOMPARE(times("log_velmqz_raw").size(), 2);
        // The whole list is compared, so a missing entry fails as well as a second one.
        QCOMPARE(m_db->errorEntries(),
                 QStringList{QStringLiteral("9003,ログの保存日数が1～90日ではないため、古いログを消去しません。[%1]")
                                 .arg(shown)});
    }

    // Both ends of the range are accepted, also as text and with a leading zero. From 2008/07/05,
    // 1 day gives a cut-off of 2008/07/04 00:00:00, which drops the row at 2008/07/03 23:59:59.
    void retentionLimitsAreTaken_data()
    {
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("1") << QVariant(1) << QStringList{"2008/07/04 00:00:00", "2008/07/05 08:00:00"};
        QTest::newRow("90 as text 90") << QVariant(QStringLiteral("90"))
                                       << QStringList{"2008/04/06 00:00:00", "2008/07/03 23:59:59",
                                                      "2008/07/04 00:00:00", "2008/07/05 08:00:00"};
        QTest::newRow("01") << QVariant(QStringLiteral("01"))
                            << QStringList{"2008/07/04 00:00:00", "2008/07/05 08:00:00"};
    }
    void retentionLimitsAreTaken()
    {
        QFETCH(QVariant, days);
        QFETCH(QStringList, kept);
        zq::setClockOverride([] { return QDateTime(QDate(2008, 7, 5), QTime(14, 0)); });
        addLogRows({"2008/04/05 12:00:00", "2008/04/06 00:00:00", "2008/07/03 23:59:59", "2008/07/04 00:00:00",
                    "2008/07/05 08:00:00"});
        // The daily run passes the retention of the row it loaded.
        setRetention(0);
        // The stored 0 would be refused, so Deleted can only come from the value passed in.
        QCOMPARE(DeleteOldLogs(days), OldLogsResult::Deleted);
        QCOMPARE(times("log_velmqz_plus"), kept);
        QCOMPARE(times("log_velmqz_raw"), kept);
    }
};

// Supplies main with an application object and runs the private slots. The moc include below is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestOldLogs)
#include "test_oldlogs.moc"
