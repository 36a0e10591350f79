/*
 * Runs SQL with bound values and turns driver failures into DbError exceptions. RunBound checks
 * the connection, lets StartBound execute, then copies the rows or the change count into a
 * BoundRows that no longer depends on the query. A failure throws, so no partial result reaches
 * the caller.
 */
#include "dbaccess/boundstatement.h"

#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"

#include <QSqlError>
#include <QSqlRecord>

namespace zq::db {

QSqlDatabase SharedConnection() { return QSqlDatabase::database(rdo_cntl::ConnectionName(), false); }

QString BoundRows::text(int row, int column) const
{
    const QVariant v = value(row, column);
    return v.isNull() ? QString() : v.toString();
}

void StartBound(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    q.setForwardOnly(true);
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        // A failed prepare skips exec, so lastError() still carries the reason for the prepare.
        ok = ok && q.exec();
    }
    if (!ok)
        throw DbError::fromSql(q.lastError());
}

BoundRows RunBound(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    if (!db.isOpen())
        throw DbError(91, QStringLiteral("no database connection"));
    QSqlQuery q(db);
    StartBound(q, sql, binds);
    BoundRows out;
    if (q.isSelect()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            out.fields << rec.fieldName(i);
        while (q.next()) {
            QVariantList row;
            row.reserve(out.fields.size());
            for (int i = 0; i < out.fields.size(); ++i)
                row << q.value(i);
            out.rows << row;
        }
        // next() returns false both after the last row and on a read error; lastError() tells the
        // two apart.
        if (q.lastError().isValid()) {
            // Copied first, because finish() clears the query's last error.
            const DbError error = DbError::fromSql(q.lastError());
            q.finish();
            throw error;
        }
    } else {
        out.changed = q.numRowsAffected();
    }
    q.finish();
    return out;
}

BoundRows RunBound(const QString &sql, const QVariantList &binds)
{
    return RunBound(SharedConnection(), sql, binds);
}

} // namespace zq::db
