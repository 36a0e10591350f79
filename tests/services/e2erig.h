#pragma once
// End-to-end rig: a temporary program folder holding copies of the service
// programs and gate libraries, its own ZQM2.ini, gate lock file and a fresh
// database (scripts/createdb and the manager's start-up upgrade), the gate
// simulator on loopback addresses of this test's own with free ports, and the
// service processes.
// Everything started is stopped again when the rig goes away.
#include "common/gatelockfile.h"
#include "tests/devices/gatesimaddress.h"
#include "tests/platform/progresswait.h"
#include "tests/services/svcdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace zq::test {

class ServiceRig
{
public:
    struct GateEndpoint
    {
        QString address;
        int port = 0;
    };

    ~ServiceRig() { tearDown(); }

    // The port the simulated gates listen on (set before setUp); a gate port
    // by the common rule (free ports may lie above it). The test's own
    // loopback addresses keep a fixed port from clashing with other tests.
    int simulatorPort = 3001;

    QString folder() const { return m_dir->path(); }
    QString file(const QString &name) const { return QDir(folder()).filePath(name); }
    QString dbPath() const { return file(QStringLiteral("velmqz.db")); }
    const GateEndpoint &gate(int n) const { return m_gates.at(std::size_t(n - 1)); }
    int gateCount() const { return int(m_gates.size()); }

    // Prepares the folder, the database and `gates` simulated gates. The INI
    // keys in `ini` ("SECTION/KEY" -> value) are added to the defaults.
    bool setUp(int gates, qint16 cardType = 2, const std::map<QString, QString> &ini = {})
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_bin = qEnvironmentVariable("ZQ_BIN_DIR");
        if (!m_dir->isValid() || m_bin.isEmpty())
            return fail(QStringLiteral("no temporary folder or ZQ_BIN_DIR"));
        for (const char *name : {"LogpumpMF1", "Logpump1", "UserpumpMF1", "Userpump1", "libtcpcom.so", "libhostcom.so"}) {
            if (!QFile::copy(QDir(m_bin).filePath(QLatin1String(name)), file(QLatin1String(name))))
                return fail(QStringLiteral("cannot copy %1 from %2").arg(QLatin1String(name), m_bin));
        }
        std::map<QString, QString> keys = {
            {"FILE/F_GATELOCK", "GateLock.dat"}, {"FILE/F_TEMPLATE", "template.dat"},
            {"DATABASE/DRIVER", "SQLITE"},       {"DATABASE/PATH", "velmqz.db"},
            {"INTERVAL/WAIT_SEC", "100"},        {"INTERVAL/LOG_WAIT_INTERVAL", "1"},
            {"INTERVAL/USER_WAIT_SEC", "100"},
        };
        for (const auto &[k, v] : ini)
            keys[k] = v;
        QByteArray text;
        QString section;
        for (const auto &[k, v] : keys) {
            const QString s = k.section('/', 0, 0);
            if (s != section)
                text += "[" + s.toLatin1() + "]\r\n";
            section = s;
            text += k.section('/', 1).toLatin1() + "=" + v.toUtf8() + "\r\n";
        }
        if (!writeFile(file("ZQM2.ini"), text) || !writeFile(file("GateLock.dat"), QByteArray()))
            return fail(QStringLiteral("cannot write the program folder"));
        QDir(folder()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(file("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QString err = prepareServiceDb(dbPath(), cardType);
        if (!err.isEmpty())
            return fail(err);
        zq::db::DbLogin login;
        login.path = dbPath();
        m_conn = QStringLiteral("rig_%1").arg(quintptr(this));
        QString why;
        if (!zq::db::openDatabase(m_conn, login, &why))
            return fail(why);
        return gates == 0 || startSimulator(gates);
    }

    void tearDown()
    {
        for (auto &[name, p] : m_services) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(zq::test::kStallMs);
            }
        }
        m_services.clear();
        if (m_sim) {
            if (m_sim->state() != QProcess::NotRunning) {
                ctl(QStringLiteral("quit"));
                if (!m_sim->waitForFinished(zq::test::kStallMs)) {
                    m_sim->kill();
                    m_sim->waitForFinished(zq::test::kStallMs);
                }
            }
            m_sim.reset();
        }
        m_control.reset();
        if (!m_conn.isEmpty())
            zq::db::closeDatabase(m_conn);
        m_conn.clear();
    }

    QString error() const { return m_error; }

    // --- database --------------------------------------------------------------
    QList<QStringList> rows(const QString &sql) { return queryRows(m_conn, sql); }
    QStringList column(const QString &sql) { return queryColumn(m_conn, sql); }
    void exec(const QString &sql) { queryRows(m_conn, sql); }
    int count(const QString &tableAndWhere) { return column("SELECT COUNT(*) FROM " + tableAndWhere).value(0).toInt(); }

    // Gate n in m_gate (id n, 5 digits), in use, with its lock row.
    void registerGate(int n, int gateMode = 1)
    {
        exec(QStringLiteral("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag, port_no) "
                            "VALUES ('%1', 'ゲート%2', '本館', '%3', %4, 1, '%5')")
                 .arg(gateId(n)).arg(n).arg(gate(n).address).arg(gateMode).arg(gate(n).port));
        exec(QStringLiteral("INSERT INTO lock_gate (gate_id, regist_dt, refix_dt) VALUES ('%1', '2024/01/01', '2024/01/01')")
                 .arg(gateId(n)));
    }
    static QString gateId(int n) { return QString::asprintf("%05d", n); }

    void postSrv(int server, int cmd)
    {
        exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = %1, result = 0, res_detail = '' WHERE server_id = %2")
                 .arg(cmd).arg(server));
    }
    // result, res_detail, req_arg1, req_arg2 of the row once `cmd` is answered.
    QStringList waitSrvAnswer(int server, int cmd)
    {
        QStringList row;
        waitFor([&] {
            row = rows(QStringLiteral("SELECT req_cmd, result, res_detail, req_arg1, req_arg2 FROM t_srv_ctrl "
                                      "WHERE server_id = %1").arg(server)).value(0);
            return row.value(0).toInt() == cmd && (row.value(1) != "0" || row.value(2) == "終了");
        }, QStringLiteral("the answer to request %1 of service %2").arg(cmd).arg(server));
        return row.mid(1);
    }

    // The automatic log file takes every log type with the log type and the
    // gate id after the date and time.
    void autoLogEveryRecord(const QString &path)
    {
        QStringList items;
        for (int i = 1; i <= 13; ++i)
            items << QStringLiteral("item_%1 = %2").arg(i).arg(i == 1 || i == 7 ? 1 : 0);
        exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = 5, file_path = '%1', %2 WHERE id = 1")
                 .arg(path, items.join(QStringLiteral(", "))));
    }
    // Empty when each of `records` records (all of distinct gate and time) is
    // once in the archive, once in the display table and once in the
    // automatic log file, and no row waits; else what is wrong.
    QString everyRecordOnce(int records, const QString &autoLog)
    {
        QStringList wrong;
        const auto expect = [&](const QString &what, const QString &sql) {
            const QString n = column(sql).value(0);
            if (n != QString::number(records))
                wrong << QStringLiteral("%1: %2").arg(what, n);
        };
        expect(QStringLiteral("archive rows"), QStringLiteral("SELECT COUNT(*) FROM log_velmqz_raw"));
        expect(QStringLiteral("archived events"),
               QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT gate_id, log_dt FROM log_velmqz_raw)"));
        expect(QStringLiteral("display rows"), QStringLiteral("SELECT COUNT(*) FROM log_velmqz_plus"));
        expect(QStringLiteral("display rows of archived ids"),
               QStringLiteral("SELECT COUNT(*) FROM log_velmqz_plus WHERE log_id IN (SELECT log_id FROM log_velmqz_raw)"));
        if (const int waiting = count(QStringLiteral("log_velmqz")); waiting != 0)
            wrong << QStringLiteral("rows waiting: %1").arg(waiting);
        QFile f(autoLog);
        if (!f.open(QIODevice::ReadOnly))
            return (wrong << QStringLiteral("no automatic log file")).join(QStringLiteral("; "));
        const QByteArray text = f.readAll();
        QList<QByteArray> lines = text.split('\n');
        if (!text.endsWith("\r\n"))
            wrong << QStringLiteral("the file does not end with CR LF");
        lines.removeAll(QByteArray());
        const qsizetype all = lines.size();
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        if (all != records || lines.size() != records)
            wrong << QStringLiteral("automatic log lines: %1, distinct %2").arg(all).arg(lines.size());
        return wrong.join(QStringLiteral("; "));
    }

    // --- processes ---------------------------------------------------------------
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), file("run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TCPCOM_CONNECT_TIMEOUT_MS"), QStringLiteral("1500"));
        env.insert(QStringLiteral("TCPCOM_REPLY_TIMEOUT_MS"), QStringLiteral("1500"));
        return env;
    }
    QProcess *startService(const QString &program)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setWorkingDirectory(folder());
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(file(program), {});
        if (!p->waitForStarted(zq::test::kStallMs))
            return nullptr;
        QProcess *raw = p.get();
        m_services[program + QString::number(m_serial++)] = std::move(p);
        return raw;
    }
    // Posts the stop request and waits for "終了" and the end of the process.
    bool stopService(QProcess *p, int server)
    {
        postSrv(server, server == 1 ? 199 : 299);
        const QStringList a = waitSrvAnswer(server, server == 1 ? 199 : 299);
        return a.value(0) == "0" && a.value(1) == "終了" && p->waitForFinished(zq::test::kStallMs)
            && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }

    // --- simulator ---------------------------------------------------------------
    QString ctl(const QString &command)
    {
        if (!m_control) {
            m_control = std::make_unique<QTcpSocket>();
            m_control->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_controlPort));
            if (!m_control->waitForConnected(zq::test::kStallMs))
                return QStringLiteral("ERR no control connection");
        }
        m_control->write(command.toUtf8() + "\n");
        m_control->waitForBytesWritten(zq::test::kStallMs);
        QElapsedTimer t;
        t.start();
        while (!m_control->canReadLine() && t.elapsed() < zq::test::kStallMs)
            m_control->waitForReadyRead(100);
        return QString::fromUtf8(m_control->readLine()).trimmed();
    }
    // One value of "state G".
    QString gateState(int n, const QString &key)
    {
        const QString s = ctl(QStringLiteral("state %1").arg(n));
        const QRegularExpression re(QStringLiteral("(?:^| )%1=(\\S*)").arg(key));
        return re.match(s).captured(1);
    }
    // No gate saw two conversations at once.
    bool noOverlaps()
    {
        for (int n = 1; n <= gateCount(); ++n)
            if (gateState(n, QStringLiteral("overlaps")) != QStringLiteral("0"))
                return false;
        return true;
    }

    // --- waiting -----------------------------------------------------------------
    // One step of the services' work (an answer, a row stored): false, with
    // the reason logged, once it has not come for kStallMs. The rig only
    // watches other processes, so the test's event loop does not run.
    static bool waitFor(const std::function<bool()> &done, const QString &what = QStringLiteral("the services"))
    {
        const QString stall = waitForStep(what, done, kStallMs, Poll::Sleep);
        if (!stall.isEmpty())
            qWarning("%s", qPrintable(stall));
        return stall.isEmpty();
    }
    // Work that is measured (`progress`, e.g. rows copied): waited for while
    // the measure moves. Empty once `done` holds, else the stall.
    static QString waitWhileProgressing(const QString &what, const std::function<bool()> &done,
                                        const std::function<qint64()> &progress)
    {
        return zq::test::waitWhileProgressing(what, done, progress, kStallMs, Poll::Sleep);
    }

private:
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    bool startSimulator(int gates)
    {
        m_sim = std::make_unique<QProcess>();
        m_sim->setProcessChannelMode(QProcess::SeparateChannels);
        m_sim->start(QDir(m_bin).filePath(QStringLiteral("gatesim")),
                     {QStringLiteral("--gates"), QString::number(gates), QStringLiteral("--base"),
                      gatetest::ownGateBaseAddress(), QStringLiteral("--port"), QString::number(simulatorPort),
                      QStringLiteral("--control-port"), QStringLiteral("0")});
        if (!m_sim->waitForStarted(zq::test::kStallMs))
            return fail(QStringLiteral("gatesim did not start"));
        const QRegularExpression gateLine(QStringLiteral("^gatesim: gate (\\d+) ([0-9.]+):(\\d+)"));
        const QRegularExpression controlLine(QStringLiteral("^gatesim: control [0-9.]+:(\\d+)"));
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (!m_sim->canReadLine()) {
                if (t.elapsed() > zq::test::kStallMs || m_sim->state() == QProcess::NotRunning)
                    return fail(QStringLiteral("gatesim is not ready: ") + QString::fromLocal8Bit(m_sim->readAllStandardError()));
                m_sim->waitForReadyRead(100);
                continue;
            }
            const QString line = QString::fromLocal8Bit(m_sim->readLine()).trimmed();
            if (const auto m = gateLine.match(line); m.hasMatch())
                m_gates.push_back({m.captured(2), m.captured(3).toInt()});
            else if (const auto c = controlLine.match(line); c.hasMatch())
                m_controlPort = c.captured(1).toInt();
            else if (line == QLatin1String("gatesim: ready"))
                break;
        }
        return int(m_gates.size()) == gates && m_controlPort > 0;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_conn;
    QString m_error;
    std::unique_ptr<QProcess> m_sim;
    std::unique_ptr<QTcpSocket> m_control;
    int m_controlPort = 0;
    std::vector<GateEndpoint> m_gates;
    std::map<QString, std::unique_ptr<QProcess>> m_services;
    int m_serial = 0;
};

// A test's cleanup: no gate saw two conversations at once, then the rig ends.
inline void endRig(std::unique_ptr<ServiceRig> &rig)
{
    const bool apart = !rig || rig->gateCount() == 0 || rig->noOverlaps();
    rig.reset();
    QVERIFY2(apart, "a gate saw two conversations at once");
}

} // namespace zq::test
