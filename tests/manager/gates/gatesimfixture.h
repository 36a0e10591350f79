#pragma once
// The gate simulator program of the build (ZQ_BIN_DIR/gatesim) with its gates
// on loopback addresses of this test process's own, each on port 3001 (a port
// within the gate port rule: free ports may lie above it), driven through its
// control channel.
#include "tests/devices/gatesimaddress.h"
#include "tests/platform/progresswait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>

class GateSimFixture
{
public:
    ~GateSimFixture() { stop(); }

    // Starts `gates` gates; false (with `error`) when the program did not come up.
    bool start(int gates, QString *error)
    {
        const QString bin = qEnvironmentVariable("ZQ_BIN_DIR");
        m_sim.start(bin + QStringLiteral("/gatesim"), {"--gates", QString::number(gates), "--base",
                                                       gatetest::ownGateBaseAddress(), "--port", "3001",
                                                       "--control-port", "0"});
        QString out;
        if (!m_sim.waitForStarted(zq::test::kStallMs)) {
            *error = QStringLiteral("gatesim did not start: ") + m_sim.errorString();
            return false;
        }
        while (!out.contains(QLatin1String("gatesim: ready"))) {
            if (!m_sim.waitForReadyRead(zq::test::kStallMs)) {
                *error = QStringLiteral("gatesim is not ready: ") + out + QString::fromUtf8(m_sim.readAllStandardError());
                return false;
            }
            out += QString::fromUtf8(m_sim.readAllStandardOutput());
        }
        const QRegularExpression gateLine(QStringLiteral("gate (\\d+) ([\\d.]+):(\\d+)"));
        for (auto it = gateLine.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            m_ip.insert(m.captured(1).toInt(), m.captured(2));
            m_port.insert(m.captured(1).toInt(), m.captured(3));
        }
        const QString controlPort =
            QRegularExpression(QStringLiteral("control [\\d.]+:(\\d+)")).match(out).captured(1);
        m_control.connectToHost(QStringLiteral("127.0.0.1"), controlPort.toUShort());
        if (!m_control.waitForConnected(zq::test::kStallMs) || command(QStringLiteral("ping")) != QLatin1String("OK")) {
            *error = QStringLiteral("no control channel");
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_control.state() == QAbstractSocket::ConnectedState)
            command(QStringLiteral("quit"));
        m_control.abort();
        if (m_sim.state() != QProcess::NotRunning && !m_sim.waitForFinished(zq::test::kStallMs)) {
            m_sim.kill();
            m_sim.waitForFinished();
        }
    }

    QString ip(int gate) const { return m_ip.value(gate); }
    QString port(int gate) const { return m_port.value(gate); }

    // One control line, its reply line.
    QString command(const QString &line)
    {
        m_control.write(line.toUtf8() + "\n");
        m_control.flush();
        QByteArray reply;
        while (!reply.endsWith('\n')) {
            if (!m_control.waitForReadyRead(zq::test::kStallMs))
                return QStringLiteral("ERR no reply");
            reply += m_control.readAll();
        }
        return QString::fromUtf8(reply).trimmed();
    }

    // The gate's requests since the last clear, without the entries of the
    // connection itself (connect, goodbye, lost).
    QStringList journal(int gate)
    {
        const QString r = command(QStringLiteral("journal %1").arg(gate));
        QStringList out;
        for (const QString &e : r.section(QLatin1Char(' '), 2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!e.startsWith(QLatin1String("connect")) && e != QLatin1String("goodbye") && e != QLatin1String("lost"))
                out << e;
        }
        return out;
    }

    QString stateField(int gate, const QString &field)
    {
        const QRegularExpression re(QStringLiteral("\\b%1=(\\S+)").arg(field));
        return re.match(command(QStringLiteral("state %1").arg(gate))).captured(1);
    }

    // True once the gate has no conversation open. A caller's goodbye or
    // close reaches the gate a moment after the library call returned.
    bool waitConversationEnded(int gate)
    {
        return zq::test::waitForStep(QStringLiteral("the end of gate %1's conversation").arg(gate), [&] {
                   return stateField(gate, QStringLiteral("open")) == QLatin1String("0");
               }, zq::test::kStallMs, zq::test::Poll::Sleep, 10).isEmpty();
    }

    // Back to online, no faults, empty journal.
    bool reset(int gates)
    {
        for (int g = 1; g <= gates; ++g) {
            if (command(QStringLiteral("mode %1 online").arg(g)) != QLatin1String("OK online")
                || command(QStringLiteral("clearfaults %1").arg(g)) != QLatin1String("OK")
                || command(QStringLiteral("journal %1 clear").arg(g)) != QLatin1String("OK"))
                return false;
        }
        return true;
    }

private:
    QProcess m_sim;
    QTcpSocket m_control;
    QMap<int, QString> m_ip, m_port;
};
