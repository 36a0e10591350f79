// The daily run's user re-synchronisation: 200 card users permitted on two
// simulated gates and stored there, the real UserpumpMF1 answering the
// manager's mailbox. Printed: the requests carried out per second (per gate
// one purge, then per user a delete and a registration), against the rate the
// user service's tick allows (one request per tick), and their ratio.
//
//   bench_resync [--users N] [--interval-ms MS]
#include "bench/benchsupport.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/operation/frmdaymainte.h"
#include "manager/shell/inifile.h"
#include "platform/ui/messagebox.h"
#include "tests/e2e/installation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace {

constexpr int kGates = 2;

// std::exit runs no destructors of main's locals, so anything that must be tidied up, such as the
// service process, has to be dealt with before a call.
[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_resync: %s\n", qPrintable(why));
    std::exit(1);
}

int argValue(const QStringList &args, const QString &name, int def)
{
    // i > 0 passes over the program name. An option given as the last argument has no value and
    // yields def, while text that is no number yields 0, which main's range check refuses.
    const qsizetype i = args.indexOf(name);
    return i > 0 && i + 1 < args.size() ? args[i + 1].toInt() : def;
}

using zq::bench::scalar;
using zq::bench::waitFor;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int users = argValue(args, QStringLiteral("--users"), 200);
    const int intervalMs = argValue(args, QStringLiteral("--interval-ms"), 100);
    if (users < 1 || users > 900 || intervalMs < 1)
        fail(QStringLiteral("--users 1..900, --interval-ms 1 and more"));

    zq::bench::useBuildFolders();
    QTemporaryDir runtime;
    const QProcessEnvironment env = zq::bench::serviceEnvironment(runtime.path());

    zq::test::Installation inst;
    if (const QString err = inst.open(kGates, QStringLiteral("[INTERVAL]\nUSER_WAIT_SEC=%1\n").arg(intervalMs));
        !err.isEmpty())
        fail(err);
    zq::test::ManagerDb &db = inst.db();
    GateSimFixture &sim = inst.sim();

    // Users 0000000001... with cards 1000000001..., permitted on both gates
    // and already stored there.
    QSqlDatabase conn = QSqlDatabase::database(zq::test::ManagerDb::kConn);
    conn.transaction();
    for (int u = 1; u <= users; ++u) {
        // Padded to ten digits: user 12 becomes 0000000012.
        const QString userId = QStringLiteral("%1").arg(u, 10, 10, QLatin1Char('0'));
        // User 12 gets card 1000000012. The addusers command below starts at 1000000001, so both
        // bases must change together or the gates hold other cards than the database.
        const QString cardId = QString::number(1000000000 + u);
        db.exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type, "
                               "delete_flag) VALUES (?, ?, '00000', ?, 1, 2, 0)"),
                {userId, QStringLiteral("user ") + userId, cardId});
        for (int g = 1; g <= kGates; ++g)
            db.exec(QStringLiteral("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) "
                                   "VALUES (?, ?, 0, 1)"),
                    {userId, zq::test::Installation::gateId(g)});
    }
    conn.commit();
    for (int g = 1; g <= kGates; ++g) {
        const QString r = sim.command(QStringLiteral("addusers %1 %2 1000000001 card user").arg(g).arg(users));
        // The reply has to name the full count, so a gate that took only part of the users ends
        // the run here.
        if (r != QStringLiteral("OK %1").arg(users))
            fail(QStringLiteral("addusers: ") + r);
    }
    db.exec(QStringLiteral("UPDATE set_mainte SET logqz_leave_days = '90', db_mainte_flag = '0', "
                           "set_time_flag = '0', guser_mainte_flag = '1'"));

    g_GateLockPath = inst.folder() + QStringLiteral("/GateLock.dat");
    zqgates::SetTcpComLibraryPath(inst.folder() + QStringLiteral("/libtcpcom.so"));
    QStringList messages;
    // Answers every message box with Ok and keeps its text, since any message counts as a failed
    // run below. The lambda holds a reference to messages, so the handler is removed again before
    // main ends.
    zq::setMsgHandler([&messages](const zq::MsgRequest &r) {
        messages << r.text;
        return zq::MsgResult::Ok;
    });

    QProcess userpump;
    userpump.setWorkingDirectory(inst.folder());
    userpump.setProcessEnvironment(env);
    userpump.setStandardOutputFile(QProcess::nullDevice());
    userpump.setStandardErrorFile(QProcess::nullDevice());
    // Posted before the start with result set back to 0, so a 1 read afterwards is an answer to
    // this request and not a leftover.
    db.exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 298, result = 0 WHERE server_id = 2"));
    userpump.start(inst.folder() + QStringLiteral("/UserpumpMF1"), {});
    if (!userpump.waitForStarted(10000))
        fail(QStringLiteral("UserpumpMF1 did not start"));
    // Waiting for the first answer keeps the service's start-up out of the measured time.
    if (!waitFor([&] { return scalar(db, QStringLiteral("SELECT result FROM t_srv_ctrl WHERE server_id = 2")) == 1; },
                 30))
        fail(QStringLiteral("UserpumpMF1 does not answer"));

    QElapsedTimer clock;
    QStringList failed;
    {
        frmDayMainte run;
        // Started after the form is built, so construction is not timed; its destruction at the
        // end of the block is, because seconds is read after it.
        clock.start();
        // Called directly instead of through a timer; failedGates() is read right after, so the
        // run has to be complete when this call returns.
        run.timStart_Timer();
        failed = run.failedGates();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();

    // The service is stopped before the checks, because a failing check exits without destroying
    // userpump.
    db.exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 299, result = 0 WHERE server_id = 2"));
    if (!userpump.waitForFinished(30000))
        userpump.kill();
    zqgates::SetTcpComLibraryPath(QString());
    zq::setMsgHandler({});

    if (!failed.isEmpty() || !messages.isEmpty())
        fail(QStringLiteral("the run failed: ") + failed.join(QStringLiteral(", ")) + messages.join(' '));
    // Each user has one permit per gate: 200 users on 2 gates must give 400 rows.
    if (scalar(db, QStringLiteral("SELECT count(*) FROM t_gate_permit WHERE sync_flag = 0")) != users * kGates)
        fail(QStringLiteral("not every permission is in step after the run"));
    for (int g = 1; g <= kGates; ++g) {
        // The blank after the count matters: without it "OK 200" would also match a reply of 2000
        // ids.
        if (!sim.command(QStringLiteral("ids %1").arg(g)).startsWith(QStringLiteral("OK %1 ").arg(users)))
            fail(QStringLiteral("gate %1 does not hold every user").arg(g));
    }

    // For 200 users: 2 * (1 + 400) = 802 requests.
    const int requests = kGates * (1 + 2 * users);
    const double rate = requests / seconds;
    // A tick of 100 ms allows 10 requests per second, so 802 requests take at least 80.2 s at a
    // ratio of 1.
    const double allowed = 1000.0 / intervalMs;
    std::printf("re-synchronisation of %d users on %d gates: %d requests in %.1f s\n", users, kGates, requests,
                seconds);
    std::printf("  requests per second:              %8.2f\n", rate);
    std::printf("  allowed by the service's %4d ms tick: %5.2f\n", intervalMs, allowed);
    std::printf("  ratio:                            %8.2f\n", rate / allowed);
    return 0;
}
