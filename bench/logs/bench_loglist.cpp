// The gate log list on an installed database (upgraded as the manager's start
// does) holding 1,000,000 display log rows: (a) the automatic display without
// a filter, with each filter and with pairs of broad filters that share no
// row (a gate and a zone, a gate and a door mode it never logs), while a row
// is stored before every tick as the log service does (mostly new, every
// fifth a late one of an older time); goal for each: the median tick under
// 1 ms and the slowest under 20 ms, the first excepted (the whole statement
// for the new filter, with the choice of index), which stays under 20 ms or
// at most 1.5 times the same statement in the sqlite3 shell (its start taken
// out); (b) the CSV
// output of 100,001 matching rows with its title block against `sqlite3 -csv`
// writing the same rows.
#include "bench/logs/benchlogs.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/datebox.h"
#include "manager/logs/frmlistmix.h"
#include "manager/shell/upgradedbschema.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace {

constexpr int kRows = 1000000;
constexpr int kCsvRows = 100001; // all of April
constexpr int kTicks = 200;
constexpr int kFilterTicks = 50;
constexpr int kRounds = 5;
constexpr int kCsvRepeats = 3;
const QDateTime kNow(QDate(2024, 5, 10), QTime(12, 0));

using zq::bench::say;

[[noreturn]] void fail(const QString &why)
{
    zq::bench::fail("bench_loglist", why);
}

// Runs the sqlite3 shell on `db` with `input` on stdin; its standard output.
QByteArray shell(const QStringList &args, const QByteArray &input, const QString &outFile = QString())
{
    QProcess p;
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    p.start(QStringLiteral("sqlite3"), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("sqlite3 failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    return p.readAllStandardOutput();
}

void createAndFill(const QString &db)
{
    if (!zq::bench::createInstalledDb(db))
        fail(QStringLiteral("createdb failed"));
    // April: the rows of the CSV output; the last eight days: the rest, one
    // every ~0.7 s, mostly passages, with operation and error logs between.
    const QByteArray fill = QStringLiteral(
        "BEGIN;\n"
        "INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, guser_id, user_id, user_name, emp_id, "
        "emp_name, gate_id, gate_name, gate_mode, ip_addr, zone_name, gauth_type_name, gauth_type, regist_dt, refix_dt) "
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
        "SELECT x, CASE WHEN x <= %2 "
        "  THEN strftime('%Y/%m/%d %H:%M:%S', 1711929600 + (x - 1) * 25, 'unixepoch') "
        "  ELSE strftime('%Y/%m/%d %H:%M:%S', 1714694400 + (x - %2) * 691200 / (%1 - %2), 'unixepoch') END, "
        "CASE WHEN x % 10 = 0 THEN 30 WHEN x % 17 = 0 THEN 28 ELSE 1 END, '認証しました。', x, x % 5000, "
        "'利用者' || (x % 5000), printf('%05d', x % 50), '部署' || (x % 50), printf('%05d', x % 20), "
        "'ゲート' || (x % 20), CASE x % 2 WHEN 0 THEN '入室' ELSE '退室' END, '127.0.0.' || (x % 20 + 2), "
        "'ゾーン' || (x % 5), 'カード', 2, '2024/05/10 12:00:00', '2024/05/10 12:00:00' FROM c;\n"
        "COMMIT;\n")
                                .arg(kRows)
                                .arg(kCsvRows)
                                .toUtf8();
    shell({db}, fill);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

QString ratioLine(const QString &what, double ours, double theirs)
{
    return QStringLiteral("%1: %2 ms vs %3 ms, ratio %4")
        .arg(what)
        .arg(ours, 0, 'f', 3)
        .arg(theirs, 0, 'f', 3)
        .arg(ours / theirs, 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("velmqz.db"));
    QElapsedTimer fillTime;
    fillTime.start();
    createAndFill(db);
    say(QStringLiteral("bench_loglist: %1 display log rows written in %2 s")
            .arg(kRows)
            .arg(fillTime.elapsed() / 1000.0, 0, 'f', 1));

    zq::db::DbLogin login;
    login.path = db;
    rdo_cntl shared;
    if (!shared.InitMDB(login))
        fail(QStringLiteral("cannot open the database: ") + rdo_cntl::LastConnectError());
    zq::setClockOverride([] { return kNow; });
    zq::setMsgHandler([](const zq::MsgRequest &r) -> zq::MsgResult { fail(QStringLiteral("message: ") + r.text); });

    QElapsedTimer upgradeTime;
    upgradeTime.start();
    UpgradeDbSchema(2);
    say(QStringLiteral("bench_loglist: the start-up upgrade took %1 s").arg(upgradeTime.elapsed() / 1000.0, 0, 'f', 1));

    // (a) one automatic-display tick, without and with each filter.
    frmListMix list;
    list.show();
    // One run of `times` copies of `one` in a fresh shell process.
    auto shellRun = [&](const QByteArray &one, int times) {
        QByteArray script = ".output /dev/null\n";
        for (int i = 0; i < times; ++i)
            script += one;
        QElapsedTimer t;
        t.start();
        shell({db}, script);
        return t.nsecsElapsed() / 1e6;
    };
    struct Filter
    {
        const char *name;
        int listType;
        const char16_t *user, *emp, *gate, *zone;
        int doorMode;
    };
    const Filter filters[] = {
        {"none", 0, u"", u"", u"", u"", 0},
        {"list type 操作ログ", 1, u"", u"", u"", u"", 0},
        {"list type エラーログ", 2, u"", u"", u"", u"", 0},
        {"list type 全てのログ", 3, u"", u"", u"", u"", 0},
        {"one user's name", 0, u"利用者1234", u"", u"", u"", 0},
        {"a name prefix of many users", 0, u"利用者1", u"", u"", u"", 0},
        {"a user name of no log", 0, u"該当者なし", u"", u"", u"", 0},
        {"department name", 0, u"", u"部署17", u"", u"", 0},
        {"gate name", 0, u"", u"", u"ゲート13", u"", 0},
        {"zone name", 0, u"", u"", u"", u"ゾーン3", 0},
        {"door mode 退室のみ", 0, u"", u"", u"", u"", 2},
        // Two filters together, each of many rows, that no row meets: gate 3
        // lies in zone 3 and logs exits only.
        {"gate and zone, sharing no row", 0, u"", u"", u"ゲート3", u"ゾーン4", 0},
        {"gate and door mode 入室のみ, sharing no row", 0, u"", u"", u"ゲート3", u"", 1},
    };
    // The log service's connection: one row stored before every tick.
    const QString service = QStringLiteral("bench_service");
    QString why;
    if (!zq::db::openDatabase(service, login, &why))
        fail(QStringLiteral("cannot open the service's connection: ") + why);
    QSqlQuery store(QSqlDatabase::database(service));
    if (!store.prepare(QStringLiteral(
            "INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, guser_id, user_id, user_name, emp_id, "
            "emp_name, gate_id, gate_name, gate_mode, ip_addr, zone_name, gauth_type_name, gauth_type, regist_dt, "
            "refix_dt) VALUES (?, ?, ?, '認証しました。', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'カード', 2, "
            "'2024/05/10 12:00:00', '2024/05/10 12:00:00')")))
        fail(QStringLiteral("cannot prepare the insert: ") + store.lastError().text());
    qint64 nextId = kRows;
    auto storeRow = [&] {
        const qint64 x = ++nextId;
        // Mostly the newest time; every fifth row late, as a gate's backlog.
        const QDateTime at = QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC)
                                 .addSecs(x % 5 == 0 ? -7200 : (x - kRows) % 40000);
        const QVariantList values = {x,
                                     at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                                     x % 10 == 0 ? 30 : (x % 17 == 0 ? 28 : 1),
                                     x,
                                     x % 5000,
                                     QStringLiteral("利用者%1").arg(x % 5000),
                                     QStringLiteral("%1").arg(x % 50, 5, 10, QLatin1Char('0')),
                                     QStringLiteral("部署%1").arg(x % 50),
                                     QStringLiteral("%1").arg(x % 20, 5, 10, QLatin1Char('0')),
                                     QStringLiteral("ゲート%1").arg(x % 20),
                                     x % 2 == 0 ? QStringLiteral("入室") : QStringLiteral("退室"),
                                     QStringLiteral("127.0.0.%1").arg(x % 20 + 2),
                                     QStringLiteral("ゾーン%1").arg(x % 5)};
        for (int i = 0; i < values.size(); ++i)
            store.bindValue(i, values.at(i));
        if (!store.exec())
            fail(QStringLiteral("the service's insert failed: ") + store.lastError().text());
    };
    // Sub-millisecond figures move by half from one moment to the next on a
    // shared machine, for a second or more: every filter is measured once a
    // round, both sides in turn, over several rounds, and each side's best
    // round counts. A round of ours is the first tick (the filter is new: the
    // whole statement), then the median and the slowest of the ticks after
    // it; a round of the shell runs the first tick's statement, with the
    // grid's cap as the statement's limit, as often in one shell process,
    // less a run of as many trivial statements (the shell's start and its
    // reading of a script), each the best of its runs.
    struct Figures
    {
        double first = 1e300;   // the whole statement for the new filter
        double ours = 1e300;    // the median tick after it
        double slowest = 1e300; // the slowest tick after it
        double shellRunMs = 1e300;
        double trivialRunMs = 1e300;
        int rows = 0;
        QString statement;
    };
    QList<Figures> figures(std::size(filters));
    for (int round = 0; round < kRounds; ++round) {
        for (size_t n = 0; n < std::size(filters); ++n) {
            const Filter &f = filters[n];
            Figures &fig = figures[qsizetype(n)];
            list.cmbListType()->setCurrentIndex(f.listType);
            list.txtUserName()->setText(QString::fromUtf16(f.user));
            list.txtEmpName()->setText(QString::fromUtf16(f.emp));
            list.txtGateName()->setText(QString::fromUtf16(f.gate));
            list.txtZoneName()->setText(QString::fromUtf16(f.zone));
            list.cmbDoorMode()->setCurrentIndex(f.doorMode);
            const int ticks = n == 0 ? kTicks : kFilterTicks;
            QList<double> tickMs;
            QString firstStatement;
            for (int i = 0; i < ticks; ++i) {
                storeRow();
                QElapsedTimer t;
                t.start();
                list.timAutoRead_Timer();
                tickMs << t.nsecsElapsed() / 1e6;
                if (i == 0)
                    firstStatement = list.LastGridStatement();
            }
            fig.first = std::min(fig.first, tickMs.takeFirst());
            fig.ours = std::min(fig.ours, median(tickMs));
            fig.slowest = std::min(fig.slowest, *std::max_element(tickMs.cbegin(), tickMs.cend()));
            fig.rows = list.msfLogGateOpe()->Rows() - 1;
            fig.statement = firstStatement;
            const QByteArray statement = (fig.statement + QStringLiteral(" LIMIT 21;\n")).toUtf8();
            fig.shellRunMs = std::min(fig.shellRunMs, shellRun(statement, ticks));
            fig.trivialRunMs = std::min(fig.trivialRunMs, shellRun("SELECT 1;\n", ticks));
        }
    }
    if (figures.first().rows != frmListMix::kAutoRows)
        fail(QStringLiteral("the tick showed %1 rows").arg(figures.first().rows));
    bool goalMet = true;
    for (size_t n = 0; n < std::size(filters); ++n) {
        const Figures &fig = figures.at(qsizetype(n));
        const int ticks = n == 0 ? kTicks : kFilterTicks;
        const double shellMs = (fig.shellRunMs - fig.trivialRunMs) / ticks;
        const bool met =
            fig.ours < 1 && fig.slowest < 20 && (fig.first < 20 || fig.first <= 1.5 * std::max(shellMs, 0.001));
        goalMet = goalMet && met;
        say(QStringLiteral("(a) automatic display, filter %1 (%2 rows), best of %3 rounds of %4 ticks, a row stored "
                           "before each: median tick %5 ms, slowest after the first %6 ms; ")
                .arg(QString::fromUtf8(filters[n].name))
                .arg(fig.rows)
                .arg(kRounds)
                .arg(ticks)
                .arg(fig.ours, 0, 'f', 3)
                .arg(fig.slowest, 0, 'f', 3)
            + ratioLine(QStringLiteral("first tick vs its statement in the sqlite3 shell"), fig.first, shellMs)
            + (met ? QString() : QStringLiteral(" GOAL MISSED"))
            + (n == 0 || !met ? QStringLiteral(" [statement: %1]").arg(fig.statement) : QString()));
    }
    say(QStringLiteral("(a) goal (each filter's median tick < 1 ms, its slowest after the first < 20 ms, its first "
                       "< 20 ms or <= 1.5 x the shell): %1")
            .arg(goalMet ? "met" : "missed"));
    store.finish();
    store = QSqlQuery();
    zq::db::closeDatabase(service);

    // (b) the CSV output of April.
    list.txtUserName()->clear();
    list.txtEmpName()->clear();
    list.txtGateName()->clear();
    list.txtZoneName()->clear();
    list.cmbDoorMode()->setCurrentIndex(0);
    list.chbAutoRead()->setChecked(false);
    list.cmbListType()->setCurrentIndex(3);
    list.imDateFrom()->setText(QStringLiteral("2024/04/01"));
    list.imDateTo()->setText(QStringLiteral("2024/04/30"));
    const QString ours = dir.filePath(QStringLiteral("ours.csv"));
    zq::logs::SetCsvFileChooser([&](QWidget *, const zq::logs::CsvFileRequest &) { return ours; });
    double csvMs = 1e300;
    for (int i = 0; i < kCsvRepeats; ++i) {
        QElapsedTimer t;
        t.start();
        list.cmdPrintCSV_Click();
        csvMs = std::min(csvMs, t.nsecsElapsed() / 1e6);
    }
    shared.Term(); // the shell reads the file alone
    const QString theirs = dir.filePath(QStringLiteral("sqlite3.csv"));
    const QByteArray select =
        "SELECT log_dt, log_type, log_message, printf('%010d', user_id), user_name, emp_id, emp_name, gate_id, "
        "gate_name, gate_mode, ip_addr, zone_name, gauth_type_name FROM v_log_velmqz_plus_4 "
        "WHERE log_dt >= '2024/04/01 00:00:00' AND log_dt <= '2024/04/30 23:59:59' "
        "ORDER BY log_dt DESC, log_type DESC, log_id DESC;\n";
    double shellCsvMs = 1e300;
    for (int i = 0; i < kCsvRepeats; ++i) {
        QElapsedTimer t;
        t.start();
        shell({QStringLiteral("-csv"), db}, select, theirs);
        shellCsvMs = std::min(shellCsvMs, t.nsecsElapsed() / 1e6);
    }
    QFile f(ours);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no CSV file"));
    const qsizetype lines = f.readAll().count("\r\n");
    if (lines != 9 + kCsvRows)
        fail(QStringLiteral("the CSV file has %1 lines").arg(lines));
    say(ratioLine(QStringLiteral("(b) CSV output of %1 rows, best of %2, vs sqlite3 -csv").arg(kCsvRows).arg(kCsvRepeats),
                  csvMs, shellCsvMs)
        + QStringLiteral(" [%1 MB vs %2 MB]")
              .arg(QFileInfo(ours).size() / 1048576.0, 0, 'f', 1)
              .arg(QFileInfo(theirs).size() / 1048576.0, 0, 'f', 1));
    return 0;
}
