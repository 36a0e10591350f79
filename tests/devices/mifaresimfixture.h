#pragma once
// mifaresim, the Mifare reader simulator, as a real process on a
// pseudo-terminal of its own: linked as port n under a temporary folder (the
// path pattern <dir>/COM%1), its control channel on a free loopback port. The
// destructor stops it again.
#include "tests/platform/progresswait.h"
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

class MifareSimProcess
{
public:
    explicit MifareSimProcess(int port = 5) : m_port(port) {}
    ~MifareSimProcess() { stop(); }

    bool start()
    {
        m_proc.setProgram(QDir(qEnvironmentVariable("ZQ_BIN_DIR")).filePath(QStringLiteral("mifaresim")));
        m_proc.setArguments({QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--pattern"),
                             pattern(), QStringLiteral("--control-port"), QStringLiteral("0")});
        m_proc.start();
        if (!m_proc.waitForStarted(zq::test::kStallMs))
            return false;
        QByteArray out;
        while (!out.contains("mifaresim: ready\n")) {
            if (!m_proc.waitForReadyRead(zq::test::kStallMs))
                return false;
            out += m_proc.readAllStandardOutput();
        }
        static const QRegularExpression control(QStringLiteral("mifaresim: control [0-9.]+:(\\d+)"));
        m_controlPort = quint16(control.match(QString::fromLatin1(out)).captured(1).toUInt());
        return m_controlPort != 0;
    }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        ctl(QStringLiteral("quit"));
        if (!m_proc.waitForFinished(zq::test::kStallMs)) {
            m_proc.kill();
            m_proc.waitForFinished(zq::test::kStallMs);
        }
    }

    // Device path pattern of the ports: "%1" = port number.
    QString pattern() const { return m_dir.filePath(QStringLiteral("COM%1")); }
    QString link() const { return pattern().arg(m_port); }
    int port() const { return m_port; }
    QProcess &process() { return m_proc; }

    // One control command; its reply line ("" when the simulator is gone).
    QString ctl(const QString &line)
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), m_controlPort);
        if (!s.waitForConnected(zq::test::kStallMs))
            return QString();
        s.write(line.toLatin1() + '\n');
        while (!s.canReadLine()) {
            if (!s.waitForReadyRead(zq::test::kStallMs))
                return QString();
        }
        return QString::fromLatin1(s.readLine()).trimmed();
    }

private:
    int m_port;
    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_controlPort = 0;
};

