// The database component against the bare tools on one database it fills
// itself: (a) LoadGrid of 100,000 log rows into the grid adapter against
// reading the same rows with a bare QSqlQuery, (b) PrintCSV of 1,000,000 rows
// against `sqlite3 -csv` writing the same query to a file, and the peak memory
// of a process that does the LoadGrid of (a).
//
//   bench_dbaccess                  run everything and print the figures
//   bench_dbaccess --grid-rss DB    (internal) LoadGrid once, print peak RSS
#include "dbaccess/rdo_cntl.h"
#include "platform/ui/flexgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Fills a temporary SQLite file with a million rows and times rdo_cntl on it: LoadGrid against a
// plain QSqlQuery read, then PrintCSV against the sqlite3 shell. main opens one connection through
// `shared`, and the short-lived rdo_cntl objects and the bare read all work on it, so it has to
// stay open until PrintCSV is done. For the memory figure the program starts itself again as a
// child process on the same file. A failed step or a wrong row count ends the run with a nonzero
// code, while a missed goal is only printed.
constexpr int kGridRows = 100000;
constexpr int kCsvRows = 1000000;
constexpr int kRepeats = 3;

// The ids run from 1 to 1000000, so "log_id > 900000" leaves 900001 to 1000000, exactly kGridRows
// rows.
const QString kGridWhere = QStringLiteral("log_id > %1").arg(kCsvRows - kGridRows);
const QString kOrder = QStringLiteral("log_id DESC");

// The log list's columns (grid: ten of them, CSV: all thirteen).
struct Column
{
    const char *name;
    const char *format;
    bool grid;
    const char *caption;
};
// The order here is the column order of the grid, the CSV and the shell's SELECT. The number of
// entries with `grid` set must match the setCols(10) calls.
const Column kColumns[] = {
    {"log_dt", "yyyy/mm/dd hh:mm:ss", true, "ログ出力日付"},
    {"log_type", "", true, "ログNo."},
    {"log_message", "", true, "ログ内容"},
    {"user_id", "0000000000", true, "ユーザID"},
    {"user_name", "", true, "ユーザ名"},
    {"emp_id", "00000", false, "部署ID"},
    {"emp_name", "", true, "部署名"},
    {"gate_id", "", false, "ゲートID"},
    {"gate_name", "", true, "ゲート名"},
    {"gate_mode", "", true, "ゲート入退区分"},
    {"ip_addr", "", false, "ゲートIPアドレス"},
    {"zone_name", "", true, "ゾーン名"},
    {"gauth_type_name", "", true, "認証方法"},
};

QString columnList(bool gridOnly)
{
    QStringList names;
    for (const Column &c : kColumns)
        if (c.grid || !gridOnly)
            names << QString::fromLatin1(c.name);
    return names.join(QStringLiteral(", "));
}

void say(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

bool fill(const QString &path)
{
    bool ok = true;
    {
        // The inner block destroys `db` and `q` before removeDatabase, because Qt warns and leaves
        // queries unusable when a connection is removed while objects still refer to it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        const QStringList sql = {
            QStringLiteral("PRAGMA journal_mode = WAL"),
            QStringLiteral("CREATE TABLE log_list (log_id INTEGER PRIMARY KEY AUTOINCREMENT, log_dt TEXT, "
                           "log_type INTEGER, log_message TEXT, user_id TEXT, user_name TEXT, emp_id TEXT, "
                           "emp_name TEXT, gate_id TEXT, gate_name TEXT, gate_mode TEXT, ip_addr TEXT, "
                           "zone_name TEXT, gauth_type_name TEXT)"),
            QStringLiteral(
                "INSERT INTO log_list (log_dt, log_type, log_message, user_id, user_name, emp_id, emp_name, "
                "gate_id, gate_name, gate_mode, ip_addr, zone_name, gauth_type_name) "
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                "SELECT strftime('%Y/%m/%d %H:%M:%S', 1700000000 + x * 30, 'unixepoch'), x % 40, "
                "CASE x % 3 WHEN 0 THEN 'カード認証 OK' WHEN 1 THEN '指紋認証 OK' ELSE '認証エラー' END, "
                "printf('%010d', x % 5000), '利用者' || (x % 5000), printf('%05d', x % 50), "
                "'部署' || (x % 50), printf('%05d', x % 20), 'ゲート' || (x % 20), "
                "CASE x % 2 WHEN 0 THEN '入室' ELSE '退室' END, '127.0.0.' || (x % 20 + 2), "
                "'ゾーン' || (x % 5), CASE x % 2 WHEN 0 THEN 'カード' ELSE '指紋' END FROM c")
                .arg(kCsvRows),
        };
        // `ok` is tested before exec, so after a failed open or statement the remaining ones are
        // skipped.
        for (const QString &s : sql)
            if (ok && !q.exec(s)) {
                say(QStringLiteral("fill failed: ") + q.lastError().text());
                ok = false;
            }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Best of kRepeats, in milliseconds.
double best(const std::function<void()> &run)
{
    // Larger than any real time, so the first run always replaces it. The minimum is kept because
    // other load on the machine can only lengthen a run.
    double ms = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms = std::min(ms, t.nsecsElapsed() / 1e6);
    }
    return ms;
}

void setUpGridQuery(rdo_cntl &r)
{
    r.letDataSource(QStringLiteral("velmqz_v1.log_list"));
    r.letWhere(kGridWhere);
    r.letOrder(kOrder);
    bool first = true;
    for (const Column &c : kColumns)
        if (c.grid) {
            r.SetField(QString::fromLatin1(c.name), QString::fromLatin1(c.format), false, first);
            first = false;
        }
}

// Needs an open connection, since it makes none itself. A new rdo_cntl per call starts with no
// fields from an earlier run, and setRows(1) cuts the grid back to its heading row so that each
// repeat does the same work. The result counts that heading: 100001 for 100000 rows.
qint32 loadGridOnce(zq::FlexGrid &grid)
{
    rdo_cntl r;
    setUpGridQuery(r);
    grid.setRows(1);
    return r.LoadGrid(&grid);
}

// Linux only. A line such as "VmHWM:  123456 kB" loses its six-character label, is trimmed and
// split, and gives 123456. Returns -1 if the file or the line is not there.
long peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs in its own process because the peak never falls by itself: in the parent it would include
// the fill and the repeated loads. Exit code 2 means no connection, 3 a wrong row count.
int gridRssMode(const QString &db)
{
    rdo_cntl r;
    if (!r.InitMDB(db, QString(), QString()))
        return 2;
    // Taken after connecting but before the grid exists, so the caller can tell the load's share
    // from that of the process itself.
    const long before = peakRssKb();
    zq::FlexGrid grid;
    grid.setCols(10);
    const qint32 rows = loadGridOnce(grid);
    std::printf("%ld %ld %d\n", before, peakRssKb(), rows);
    return rows == kGridRows + 1 ? 0 : 3;
}

// The verdict uses the unrounded ratio: with goal 2, 150 ms against 100 ms is 1.50 and met, while
// 2.004 prints as 2.00 yet counts as missed. `what` must hold no place marker such as %2, since
// the later arg calls would fill it.
QString ratioLine(const QString &what, double ours, double theirs, double goal)
{
    const double ratio = ours / theirs;
    return QStringLiteral("%1: %2 ms vs %3 ms, ratio %4 (goal <= %5: %6)")
        .arg(what)
        .arg(ours, 0, 'f', 1)
        .arg(theirs, 0, 'f', 1)
        .arg(ratio, 0, 'f', 2)
        .arg(goal, 0, 'f', 0)
        .arg(ratio <= goal ? QStringLiteral("met") : QStringLiteral("MISSED"));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which picks the platform then. A value
    // already in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Decided before the fill, so the child reads the parent's database instead of building one
    // and starting a child of its own.
    if (args.size() == 3 && args.at(1) == QLatin1String("--grid-rss"))
        return gridRssMode(args.at(2));

    // Deletes the database and both CSV files when main returns, on the error paths as well.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    QElapsedTimer fillTime;
    fillTime.start();
    if (!fill(db))
        return 1;
    say(QStringLiteral("bench_dbaccess: %1 log rows written in %2 s")
            .arg(kCsvRows)
            .arg(fillTime.elapsed() / 1000.0, 0, 'f', 1));

    rdo_cntl shared;
    if (!shared.InitMDB(db, QString(), QString())) {
        say(QStringLiteral("cannot open the database: ") + rdo_cntl::LastConnectError());
        return 1;
    }

    // (a) LoadGrid against a bare read of the same rows into memory.
    zq::FlexGrid grid;
    grid.setCols(10);
    qint32 loaded = 0;
    const double gridMs = best([&] { loaded = loadGridOnce(grid); });
    qsizetype bareRows = 0;
    // Keeps every value in memory, as a grid load must, so the comparison is not with a read that
    // throws its rows away. Freeing the list at the end of the lambda is part of the measured
    // time.
    const double bareMs = best([&] {
        QList<QVariantList> rows;
        QSqlQuery q(QSqlDatabase::database(rdo_cntl::ConnectionName()));
        // Must come before exec to take effect. It spares the driver from caching rows for moving
        // backwards.
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT * FROM log_list WHERE %1 ORDER BY %2").arg(kGridWhere, kOrder));
        const QSqlRecord rec = q.record();
        // SELECT * also returns log_id and the columns the grid leaves out, so the positions are
        // looked up by name, once, outside the row loop.
        QList<int> cols;
        for (const Column &c : kColumns)
            if (c.grid)
                cols << rec.indexOf(QString::fromLatin1(c.name));
        while (q.next()) {
            QVariantList row;
            row.reserve(cols.size());
            for (int c : cols)
                row.append(q.value(c));
            rows.append(row);
        }
        q.finish();
        bareRows = rows.size();
    });
    // Checked before any ratio is printed, because times for different numbers of rows could not
    // be compared.
    if (loaded != kGridRows + 1 || bareRows != kGridRows) {
        say(QStringLiteral("LoadGrid wrote %1 rows, the bare read %2").arg(loaded - 1).arg(bareRows));
        return 1;
    }
    say(ratioLine(QStringLiteral("(a) LoadGrid %1 rows vs bare QSqlQuery read").arg(kGridRows), gridMs, bareMs, 2));

    // Peak memory of a process that loads the grid once.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--grid-rss"), db});
    child.waitForFinished(600000);
    // The child prints "before peak rows". A child that never started leaves empty output, which
    // splits into a single part and fails the size test below.
    const QList<QByteArray> rss = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || rss.size() < 2) {
        say(QStringLiteral("the LoadGrid memory run failed"));
        return 1;
    }
    const double peakMb = rss.at(1).toLong() / 1024.0;
    say(QStringLiteral("(a) LoadGrid %1 rows peak RSS: %2 MB (process before loading %3 MB; goal < 200 MB: %4)")
            .arg(kGridRows)
            .arg(peakMb, 0, 'f', 1)
            .arg(rss.at(0).toLong() / 1024.0, 0, 'f', 1)
            .arg(peakMb < 200 ? QStringLiteral("met") : QStringLiteral("MISSED")));

    // (b) PrintCSV against the sqlite3 shell on the same query.
    const QString ourCsv = dir.filePath(QStringLiteral("ours.csv"));
    const QString shellCsv = dir.filePath(QStringLiteral("sqlite3.csv"));
    qint32 written = 0;
    // Sets no WHERE, so all rows are written, and includes the setup of the fields in the time.
    const double csvMs = best([&] {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("velmqz_v1.log_list"));
        r.letOrder(kOrder);
        bool first = true;
        for (const Column &c : kColumns) {
            r.SetField(QString::fromLatin1(c.name), QString::fromLatin1(c.format), false, first, 0,
                       QString::fromUtf8(c.caption));
            first = false;
        }
        written = r.PrintCSV(ourCsv, QStringLiteral("ゲートログ一覧"));
    });
    shared.Term(); // the shell reads the file alone
    bool shellOk = true;
    // The shell's time includes starting the process and opening the database. Its output goes
    // straight to the file, so no pipe through this program slows it.
    const double shellMs = best([&] {
        QProcess p;
        p.setStandardOutputFile(shellCsv);
        p.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-csv"), db,
                 QStringLiteral("SELECT %1 FROM log_list ORDER BY %2").arg(columnList(false), kOrder)});
        // waitForFinished also returns false when sqlite3 cannot be started, so a missing program
        // ends in the failure message below.
        shellOk = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    });
    if (written != kCsvRows || !shellOk) {
        say(QStringLiteral("PrintCSV wrote %1 rows; sqlite3 %2").arg(written).arg(shellOk ? "ok" : "failed"));
        return 1;
    }
    say(ratioLine(QStringLiteral("(b) PrintCSV %1 rows vs sqlite3 -csv").arg(kCsvRows), csvMs, shellMs, 2)
        + QStringLiteral(" [%1 MB vs %2 MB]")
              .arg(QFileInfo(ourCsv).size() / 1048576.0, 0, 'f', 1)
              .arg(QFileInfo(shellCsv).size() / 1048576.0, 0, 'f', 1));
    return 0;
}
