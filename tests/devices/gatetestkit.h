// Small fixtures shared by the gate channel tests: the TCP library bound by
// name as its callers bind it, and an in-process gate simulator.
#pragma once

#include "devices/gatesim/simulator.h"
#include "devices/hostcom/hostcom.h"
#include "devices/tcpcom/tcpcom.h"
#include "devices/tcpcom/tcpcombinding.h"
#include "tests/platform/progresswait.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace gatetest {

inline QString binFile(const char *name)
{
    return qEnvironmentVariable("ZQ_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

// The tcp_ functions, bound by name as the programs bind them.
struct Tcpcom : zq::gate::TcpComFunctions {
    zq::gate::LibraryFile library;

    bool load()
    {
        const char *const names[] = { TCPCOM_FUNCTION_NAMES, TCPCOM_ABORT_FUNCTION_NAME };
        return zq::gate::bindLibrary(library, binFile(TCPCOM_LIBRARY_FILE).toStdString(), names, this).ok();
    }
};

// A simulator in this process with `count` gates on 127.0.<subnet>.2 ..., free ports.
class Sim {
public:
    bool start(int count, int subnet)
    {
        zq::gatesim::Options o;
        o.gates = zq::gatesim::gateRange("127.0." + std::to_string(subnet) + ".2", count, 0);
        o.controlPort = 0;
        std::string error;
        if (!sim.start(o, error)) {
            qWarning("gate simulator: %s", error.c_str());
            return false;
        }
        return true;
    }
    // One control command; the reply without "OK " (QFAIL-friendly: empty on ERR).
    QString ctl(const QString &line)
    {
        const QString reply = QString::fromStdString(sim.command(line.toStdString()));
        if (!reply.startsWith(QLatin1String("OK"))) {
            qWarning("control '%s' answered '%s'", qPrintable(line), qPrintable(reply));
            lastError = reply;
            return QString();
        }
        return reply.size() > 3 ? reply.mid(3) : QString::fromLatin1("");   // empty, not null
    }
    // key=value of "state G".
    QString state(int gate, const QString &key)
    {
        for (const QString &kv : ctl(QStringLiteral("state %1").arg(gate)).split(QLatin1Char(' ')))
            if (kv.startsWith(key + QLatin1Char('=')))
                return kv.mid(key.size() + 1);
        return QString();
    }
    // Journal entries of gate G, in order.
    QStringList journal(int gate)
    {
        const QString j = ctl(QStringLiteral("journal %1").arg(gate));
        const int space = j.indexOf(QLatin1Char(' '));
        return space < 0 ? QStringList() : j.mid(space + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    QByteArray address(int gate) const { return QByteArray::fromStdString(sim.gateAddress(gate)); }
    int port(int gate) const { return sim.gatePort(gate); }

    zq::gatesim::Simulator sim;
    QString lastError;
};

// The function names a shared library exports that begin with `prefix`, sorted.
inline QStringList exportedFunctions(const QString &file, const QString &prefix)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), { QStringLiteral("-D"), QStringLiteral("--defined-only"), file });
    if (!nm.waitForFinished(zq::test::kStallMs) || nm.exitCode() != 0)
        return { QStringLiteral("<nm failed>") };
    QStringList names;
    for (const QString &line : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() == 3 && f[1] == QLatin1String("T") && f[2].startsWith(prefix))
            names << f[2];
    }
    names.sort();
    return names;
}

inline QStringList sortedNames(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QLatin1String(n);
    out.sort();
    return out;
}

inline QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QByteArray patternBytes(int size, int seed)
{
    QByteArray b(size, 0);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

} // namespace gatetest

