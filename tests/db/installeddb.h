#pragma once
// Test fixture: a freshly created installed database, made by scripts/createdb
// exactly as an installation makes it. The script is found through the
// ZQ_SOURCE_DIR environment variable that CTest sets for every test.
#include "tests/platform/progresswait.h"
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace zq::test {

struct CreateDbResult
{
    int exitCode = -1;
    QString output; // stdout and stderr together
};

// Runs scripts/createdb with `args` (normally one file path).
inline CreateDbResult runCreateDb(const QStringList &args)
{
    const QString root = qEnvironmentVariable("ZQ_SOURCE_DIR");
    if (root.isEmpty())
        return {-1, QStringLiteral("ZQ_SOURCE_DIR is not set")};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(root + QStringLiteral("/scripts/createdb"), args);
    if (!p.waitForFinished(zq::test::kStallMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("createdb did not finish: ") + p.errorString()};
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, out};
}

// Creates a new installed database at `path`; an empty text on success, else
// what went wrong.
inline QString createInstalledDb(const QString &path)
{
    const CreateDbResult r = runCreateDb({path});
    return r.exitCode == 0 ? QString() : QStringLiteral("createdb failed (%1): %2").arg(r.exitCode).arg(r.output);
}

// Every row of `sql` on the connection `connection`, each column as text
// ("<null>" for NULL). A statement that fails ends the test program: the
// fixtures' own statements are not what a test examines.
inline QList<QStringList> queryRows(const QString &connection, const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QList<QStringList> out;
    while (q.next()) {
        QStringList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << r;
    }
    return out;
}

// The first column of every row.
inline QStringList queryColumn(const QString &connection, const QString &sql)
{
    QStringList out;
    for (const QStringList &r : queryRows(connection, sql))
        out << r.value(0);
    return out;
}

// The columns of `table`, in table order.
inline QStringList tableColumns(const QString &connection, const QString &table)
{
    return queryColumn(connection, QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table));
}

} // namespace zq::test
