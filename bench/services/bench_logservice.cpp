// The log service under the collect-all request 125: ten simulated gates hold
// 5,000 log records each; the real LogpumpMF1 drains them into a fresh
// database in one pass, while a supervision like the manager's posts a status
// query whenever the last one was answered. Printed: the time of the whole
// pass, records per second stored by the service (upload and insert), its
// post-processing rate, the longest time a status query waited for its answer
// (the manager restarts a service after 60 s), and a bare loop inserting the
// same rows into the same database in the same run, with the ratio. Then the
// idle CPU use of both services over 60 s while the supervision asks them for
// their status every 5 s.
//
//   bench_logservice [--idle-seconds N]
#include "bench/benchsupport.h"
#include "tests/e2e/installation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kGates = 10;
constexpr int kRecordsPerGate = 5000;
constexpr int kRecords = kGates * kRecordsPerGate;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_logservice: %s\n", qPrintable(why));
    std::exit(1);
}

// One service process of the installation, ended however the bench ends.
class Service
{
public:
    Service(const QString &folder, const QString &program, const QProcessEnvironment &env)
    {
        m_proc.setWorkingDirectory(folder);
        m_proc.setProcessEnvironment(env);
        m_proc.setProgram(folder + QLatin1Char('/') + program);
        // Their windows' platform chatter is no figure.
        m_proc.setStandardOutputFile(QProcess::nullDevice());
        m_proc.setStandardErrorFile(QProcess::nullDevice());
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            fail(program + QStringLiteral(" did not start"));
    }
    ~Service()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    qint64 pid() const { return m_proc.processId(); }
    bool waitEnded(int ms) { return m_proc.waitForFinished(ms); }

    // User plus system CPU time so far, in seconds (/proc/<pid>/stat).
    double cpuSeconds() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray stat = f.readAll();
        // Fields after the command name (which may hold spaces): state is 3.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
        return ticks / double(sysconf(_SC_CLK_TCK));
    }

private:
    QProcess m_proc;
};

using zq::bench::scalar;
using zq::bench::waitFor;

void postRequest(zq::test::ManagerDb &db, int server, int code)
{
    db.exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = ?, result = 0, res_detail = '' WHERE server_id = ?"),
            {code, server});
}

bool answered(zq::test::ManagerDb &db, int server)
{
    return scalar(db, QStringLiteral("SELECT result <> 0 OR res_detail = '終了' FROM t_srv_ctrl WHERE server_id = %1")
                          .arg(server))
        != 0;
}

void stopService(zq::test::ManagerDb &db, Service &svc, int server)
{
    waitFor([&] { return answered(db, server); }, 60);
    postRequest(db, server, server == 1 ? 199 : 299);
    if (!svc.waitEnded(30000))
        fail(QStringLiteral("a service did not stop"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int idleSeconds = 60;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--idle-seconds")); i > 0 && i + 1 < args.size())
        idleSeconds = args[i + 1].toInt();

    zq::bench::useBuildFolders();
    QTemporaryDir runtime;
    const QProcessEnvironment env = zq::bench::serviceEnvironment(runtime.path());

    zq::test::Installation inst;
    if (const QString err = inst.open(kGates); !err.isEmpty())
        fail(err);
    zq::test::ManagerDb &db = inst.db();
    GateSimFixture &sim = inst.sim();
    for (int g = 1; g <= kGates; ++g) {
        const QString r = sim.command(QStringLiteral("addlogs %1 %2 1 %3 20240101000000 1")
                                          .arg(g)
                                          .arg(kRecordsPerGate)
                                          .arg(QStringLiteral("000000%1234").arg(g)));
        if (!r.startsWith(QLatin1String("OK")))
            fail(QStringLiteral("addlogs: ") + r);
    }
    // The lock file exists once a manager has locked any gate; the log service
    // visits no gate before.
    QFile lock(inst.folder() + QStringLiteral("/GateLock.dat"));
    if (!lock.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot create GateLock.dat"));
    lock.close();

    // --- the collect-all pass of the log service -------------------------
    postRequest(db, 1, 125);
    const QString seq = QStringLiteral("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'log_velmqz'), 0)");
    const QString done = QStringLiteral("SELECT count(*) FROM log_velmqz_raw");
    QElapsedTimer clock;
    double answered125 = 0, firstStored = 0, allStored = 0, allProcessed = 0;
    qint64 longestWaitMs = 0;
    int statusAnswers = 0;
    {
        Service logpump(inst.folder(), QStringLiteral("LogpumpMF1"), env);
        clock.start();
        QElapsedTimer unanswered;
        unanswered.start();
        // The supervision: a new status query as soon as the last request is
        // answered; how long the longest one waited.
        const auto supervise = [&] {
            if (answered(db, 1)) {
                if (answered125 == 0)
                    answered125 = clock.nsecsElapsed() / 1e9;
                else
                    ++statusAnswers;
                unanswered.restart();
                postRequest(db, 1, 198);
            }
            longestWaitMs = std::max(longestWaitMs, unanswered.elapsed());
        };
        if (!waitFor([&] { supervise(); return scalar(db, seq) > 0; }, 60))
            fail(QStringLiteral("no record stored within 60 s"));
        firstStored = clock.nsecsElapsed() / 1e9;
        if (!waitFor([&] { supervise(); return scalar(db, seq) >= kRecords; }, 900))
            fail(QStringLiteral("not every record stored within 900 s"));
        allStored = clock.nsecsElapsed() / 1e9;
        if (!waitFor([&] { supervise(); return scalar(db, done) >= kRecords; }, 900))
            fail(QStringLiteral("not every row post-processed within 900 s"));
        allProcessed = clock.nsecsElapsed() / 1e9;
        stopService(db, logpump, 1);
    }
    if (scalar(db, QStringLiteral("SELECT count(*) FROM log_velmqz_plus")) != kRecords)
        fail(QStringLiteral("log_velmqz_plus does not hold every record"));
    if (scalar(db, QStringLiteral("SELECT count(*) FROM log_velmqz_raw")) != kRecords)
        fail(QStringLiteral("log_velmqz_raw holds a record twice"));

    // --- a bare loop inserting the same rows into the same database ----------
    QList<QStringList> rows = db.rows(QStringLiteral("SELECT gate_id, guser_id, log_type, log_dt FROM log_velmqz_raw "
                                                     "ORDER BY log_id"));
    QSqlQuery insert(QSqlDatabase::database(zq::test::ManagerDb::kConn));
    if (!insert.prepare(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES (?, ?, ?, ?)")))
        fail(insert.lastError().text());
    QElapsedTimer bare;
    bare.start();
    for (const QStringList &r : rows) {
        for (int i = 0; i < 4; ++i)
            insert.bindValue(i, r[i]);
        if (!insert.exec())
            fail(insert.lastError().text());
    }
    const double bareSeconds = bare.nsecsElapsed() / 1e9;

    const double storeSeconds = allStored - firstStored;
    const double serviceRate = (kRecords - 1) / storeSeconds;
    const double bareRate = rows.size() / bareSeconds;
    std::printf("collect-all request 125: %d gates x %d records, fresh SQLite database (WAL, synchronous=NORMAL)\n",
                kGates, kRecordsPerGate);
    std::printf("  whole pass              %6d records in %7.3f s (request answered after %.3f s)\n", kRecords,
                allProcessed, answered125);
    std::printf("  status queries answered during the pass: %d, longest wait for an answer %.3f s "
                "(the manager's limit: 60 s)\n",
                statusAnswers, longestWaitMs / 1e3);
    std::printf("  log service stored      %6d records in %7.3f s = %9.0f records/s (upload and insert)\n",
                kRecords, storeSeconds, serviceRate);
    std::printf("  log service processed   %6d rows    in %7.3f s = %9.0f rows/s (raw and display copies)\n", kRecords,
                allProcessed - allStored, kRecords / (allProcessed - allStored));
    std::printf("  bare insert loop        %6lld rows    in %7.3f s = %9.0f rows/s (prepared, one commit per row)\n",
                qlonglong(rows.size()), bareSeconds, bareRate);
    std::printf("  ratio log service / bare loop: %.3f\n", serviceRate / bareRate);
    std::fflush(stdout);

    // --- idle CPU of both services ---------------------------------------------
    db.exec(QStringLiteral("DELETE FROM log_velmqz"));
    postRequest(db, 1, 198);
    postRequest(db, 2, 298);
    Service logpump(inst.folder(), QStringLiteral("LogpumpMF1"), env);
    Service userpump(inst.folder(), QStringLiteral("UserpumpMF1"), env);
    if (!waitFor([&] { return answered(db, 1) && answered(db, 2); }, 60))
        fail(QStringLiteral("the services did not answer their status queries"));
    const double log0 = logpump.cpuSeconds(), user0 = userpump.cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < idleSeconds * 1000) {
        QThread::msleep(5000 - int(idle.elapsed() % 5000));
        // The manager's supervision: a new status query once answered.
        for (int server : {1, 2}) {
            if (answered(db, server))
                postRequest(db, server, server == 1 ? 198 : 298);
        }
    }
    const double wall = idle.nsecsElapsed() / 1e9;
    const double logCpu = logpump.cpuSeconds() - log0, userCpu = userpump.cpuSeconds() - user0;
    std::printf("idle over %.0f s (status query every 5 s, gates visited at the normal cadence):\n", wall);
    std::printf("  LogpumpMF1  %.3f s CPU = %.2f %% of one core\n", logCpu, 100 * logCpu / wall);
    std::printf("  UserpumpMF1 %.3f s CPU = %.2f %% of one core\n", userCpu, 100 * userCpu / wall);
    stopService(db, logpump, 1);
    stopService(db, userpump, 2);
    for (int g = 1; g <= kGates; ++g) {
        if (sim.stateField(g, QStringLiteral("overlaps")) != QLatin1String("0"))
            fail(QStringLiteral("gate %1 saw two conversations at once").arg(g));
    }
    return 0;
}
