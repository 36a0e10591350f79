// The log service's post-processing against a backlog: with 1,000 and with
// 100,000 rows pending in log_velmqz (and 2,000 users), the time to find the
// next pending rows (the lookup of a tick, 5 rows), the time of a whole
// post-processing tick (5 rows copied, their automatic log lines written),
// and for comparison the same lookup through the view
// v_make_log_velmqz_plusX_M. The goal: a tick costs the same at both sizes.
//
//   bench_pendinglookup
#include "services/logpump/logservice.h"
#include "tests/manager/operation/managerdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_pendinglookup: %s\n", qPrintable(why));
    std::exit(1);
}

constexpr int kUsers = 2000;

// Milliseconds per call of `f`, over `runs` calls.
template <typename F>
double msPerCall(int runs, F f)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i)
        f();
    // Nanoseconds to milliseconds, then the mean over all runs; a single slow call is spread over
    // them and does not show.
    return t.nsecsElapsed() / 1e6 / runs;
}

// Writes the users first, then `pending` log rows that cycle through them, all in one transaction
// so that SQLite does not commit 100,000 times.
void fill(zq::test::ManagerDb &db, int pending)
{
    QSqlDatabase conn = QSqlDatabase::database(zq::test::ManagerDb::kConn);
    conn.transaction();
    QSqlQuery q(conn);
    q.prepare(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
                             "VALUES (?, ?, '00000', ?, 1, ?)"));
    for (int u = 1; u <= kUsers; ++u) {
        const QString userId = QStringLiteral("%1").arg(u, 10, 10, QLatin1Char('0'));
        // Every fourth user gets the 19-digit form, the others a short number: user 4 has
        // 9999999990000000004, user 1 has 305419897.
        const bool card = u % 4 != 0;
        // Values bind by position, so the calls must keep the order of the placeholders; after
        // exec() the next addBindValue starts again at the first.
        q.addBindValue(userId);
        q.addBindValue(QStringLiteral("user %1").arg(u));
        q.addBindValue(card ? QString::number(305419896 + u) : QStringLiteral("999999999") + userId);
        q.addBindValue(card ? 2 : 1);
        if (!q.exec())
            fail(q.lastError().text());
    }
    q.prepare(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt, gate_seq) "
                             "VALUES ('00001', ?, 1, ?, ?)"));
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < pending; ++i) {
        // With 1,000 rows only users 1 to 1,000 occur; with 100,000 each of the 2,000 users occurs
        // 50 times.
        const int u = 1 + i % kUsers;
        // Must build the same id as the user loop above, or the log rows would belong to no user
        // in m_user.
        q.addBindValue(u % 4 != 0 ? QString::number(305419896 + u)
                                  : QStringLiteral("999999999%1").arg(u, 10, 10, QLatin1Char('0')));
        // One second apart, so times rise with the row order: the last of 100,000 rows falls on
        // 2024/01/02 03:46:39.
        q.addBindValue(start.addSecs(i).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        q.addBindValue(i + 1);
        if (!q.exec())
            fail(q.lastError().text());
    }
    conn.commit();
    // Run after the rows are in, so that SQLite's planner chooses indexes by statistics of the
    // filled tables.
    db.exec(QStringLiteral("ANALYZE"));
}

struct Figures
{
    double lookupMs = 0, tickMs = 0, viewMs = 0;
};

Figures measure(int pending)
{
    // A fresh database for each size, so the second measurement inherits nothing from the first.
    zq::test::ManagerDb db;
    if (const QString err = db.open(); !err.isEmpty())
        fail(err);
    zq::logpump::LogpumpSettings settings;
    settings.gateLockPath = db.filePath(QStringLiteral("GateLock.dat"));
    // Adds the service's columns and indexes, as at every start.
    zq::logpump::LogService svc(db.login(), 2, settings, zq::gate::TcpComFunctions());
    fill(db, pending);
    db.exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = 5, file_path = ?, item_1 = 1, item_3 = 1, "
                           "item_7 = 1 WHERE id = 1"),
            {db.filePath(QStringLiteral("auto.log"))});

    Figures f;
    zq::logpump::CRsGateLogPlus rs(db.login(), 2);
    QList<zq::logpump::PendingLogRow> rows;
    f.lookupMs = msPerCall(200, [&] {
        if (!rs.pendingRows(zq::logpump::LogService::kStepsPerTick, &rows) || rows.size() < 5)
            fail(QStringLiteral("lookup: ") + rs.errorText());
    });
    // 40 ticks of 5 rows handle 200 rows in all, and a tick with fewer than 5 is a failure; the
    // backlog must therefore never be smaller than 200.
    f.tickMs = msPerCall(40, [&] {
        if (svc.processPending(zq::logpump::LogService::kStepsPerTick) != 5)
            fail(QStringLiteral("post-processing: ") + svc.postProcessError());
    });
    QSqlQuery view(QSqlDatabase::database(zq::test::ManagerDb::kConn));
    f.viewMs = msPerCall(1, [&] {
        if (!view.exec(QStringLiteral("SELECT * FROM v_make_log_velmqz_plusX_M WHERE write_ok_flag <> 7 "
                                      "ORDER BY write_ok_flag ASC, log_id ASC LIMIT 5")))
            fail(view.lastError().text());
        // SQLite produces rows as they are stepped through, so they are all fetched to count the
        // full cost of the query.
        while (view.next()) {
        }
        view.finish();
    });
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZQ_SOURCE_DIR"))
        qputenv("ZQ_SOURCE_DIR", ZQ_DEFAULT_SOURCE_DIR);
    std::printf("pending-row lookup of the log service (Mifare build, %d users, fresh SQLite database)\n", kUsers);
    std::printf("  %8s  %14s  %22s  %20s\n", "pending", "lookup (5 rows)", "post-processing tick", "through the view");
    for (int pending : {1000, 100000}) {
        const Figures f = measure(pending);
        std::printf("  %8d  %11.3f ms  %19.3f ms  %17.1f ms\n", pending, f.lookupMs, f.tickMs, f.viewMs);
        // Shows the first line before the long second measurement, even when the output goes to a
        // pipe.
        std::fflush(stdout);
    }
    return 0;
}
