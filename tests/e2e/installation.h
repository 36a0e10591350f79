#pragma once
// Test fixture: a working installation in a temporary program folder, the way
// scripts/run prepares build/bin: the service programs and the gate libraries
// of the build, ZQM2.ini, a freshly created installed database (upgraded as the
// manager's start leaves it) and the gates of a running gate simulator
// registered as enabled gates with their lock_gate rows.
#include "tests/manager/gates/gatesimfixture.h"
#include "tests/manager/operation/managerdb.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace zq::test {

class Installation
{
public:
    // The folder is made beside the build's program folder, so the programs
    // can be hard-linked into it (copied where that fails).
    Installation()
        : m_db(QDir(binDir()).absoluteFilePath(QStringLiteral("..")))
    {
    }

    static QString binDir() { return qEnvironmentVariable("ZQ_BIN_DIR"); }

    // Empty on success, else what went wrong. `ini` is added to ZQM2.ini.
    QString open(int gates, const QString &extraIni = QString())
    {
        if (const QString err = m_db.open(); !err.isEmpty())
            return err;
        for (const char *name : {"LogpumpMF1", "UserpumpMF1", "libtcpcom.so", "libhostcom.so"}) {
            const QString from = QDir(binDir()).filePath(QString::fromLatin1(name));
            const QString to = m_db.filePath(QString::fromLatin1(name));
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0
                && !QFile::copy(from, to))
                return QStringLiteral("cannot place ") + from;
        }
        QFile ini(m_db.filePath(QStringLiteral("ZQM2.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ZQM2.ini");
        QString text = QStringLiteral("[FILE]\nF_GATELOCK=GateLock.dat\nF_TEMPLATE=template.dat\n"
                                      "[DATABASE]\nDRIVER=SQLITE\nPATH=velmqz.db\n")
            + extraIni;
        ini.write(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toLatin1());
        ini.close();

        QString why;
        if (!m_sim.start(gates, &why))
            return why;
        for (int g = 1; g <= gates; ++g)
            m_db.addGate(gateId(g), m_sim.ip(g), m_sim.port(g));
        return QString();
    }

    static QString gateId(int gate) { return QStringLiteral("%1").arg(gate, 5, 10, QLatin1Char('0')); }

    QString folder() const { return m_db.folder(); }
    ManagerDb &db() { return m_db; }
    GateSimFixture &sim() { return m_sim; }

private:
    ManagerDb m_db;
    GateSimFixture m_sim;
};

} // namespace zq::test
