#include "manager/logs/importsql.h"

#include "dbaccess/rdo_cntl.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace zq::logs {

namespace {
QSqlQuery prepared(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(QSqlDatabase::database(rdo_cntl::ConnectionName(), false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw zq::db::DbError::fromSql(q.lastError());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw zq::db::DbError::fromSql(q.lastError());
    return q;
}
} // namespace

QStringList FirstRow(const QString &sql, const QVariantList &binds, int columns)
{
    QSqlQuery q = prepared(sql, binds);
    QStringList out;
    if (q.next()) {
        for (int i = 0; i < columns; ++i)
            out << (q.value(i).isNull() ? QString() : q.value(i).toString());
    } else {
        out = QStringList(columns, QString());
    }
    q.finish();
    return out;
}

int ExecBound(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = prepared(sql, binds);
    const int changed = q.numRowsAffected();
    q.finish();
    return changed;
}

void InsertRow(const QString &table, const RowValues &row)
{
    const QString marks = QStringList(row.columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    ExecBound(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + row.columns.join(QStringLiteral(", "))
                  + QStringLiteral(") VALUES (") + marks + QLatin1Char(')'),
              row.values);
}

bool OverwriteRow(const QString &table, const QString &keyColumn, const QString &key, RowValues changes,
                  const QString &day)
{
    if (changes.columns.isEmpty())
        return false;
    changes.add(QStringLiteral("refix_dt"), day);
    changes.values << key;
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                        + changes.columns.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? WHERE ") + keyColumn
                        + QStringLiteral(" = ?");
    if (ExecBound(sql, changes.values) != 1)
        throw zq::db::DbError(zq::db::ErrDatabase,
                              QStringLiteral("%1: the overwrite of %2 changed no row").arg(table, key));
    return true;
}

RecordWrite::RecordWrite()
    : m_db(std::make_unique<rdo_cntl>())
{
    m_db->BeginTrans();
    m_open = true;
}

RecordWrite::~RecordWrite()
{
    if (m_open) {
        try {
            m_db->RollbackTrans();
        } catch (const zq::db::DbError &) {
            // The connection has gone; nothing of the unit stays.
        }
    }
}

void RecordWrite::commit()
{
    m_db->CommitTrans();
    m_open = false;
}

} // namespace zq::logs
