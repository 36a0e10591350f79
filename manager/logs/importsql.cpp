/*
 * Builds and runs the parameterised statements of the imports and wraps a record's write in a
 * transaction. InsertRow and OverwriteRow both go through ExecBound, and a DbError thrown while a
 * RecordWrite is open leads to its rollback.
 */
#include "manager/logs/importsql.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/rdo_cntl.h"

namespace zq::logs {

QStringList FirstRow(const QString &sql, const QVariantList &binds, int columns)
{
    const zq::db::BoundRows q = zq::db::RunBound(sql, binds);
    QStringList out;
    for (int i = 0; i < columns; ++i)
        out << q.text(0, i);
    return out;
}

int ExecBound(const QString &sql, const QVariantList &binds) { return zq::db::RunBound(sql, binds).changed; }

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
    // The key goes last because its mark is last. One changed column `a` gives "SET a = ?,
    // refix_dt = ? WHERE ...", with three values in that order.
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
        // The destructor may run while another exception is unwinding, where a second one escaping
        // would end the program.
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
    // Cleared only after CommitTrans returns, so a commit that throws is still rolled back by the
    // destructor.
    m_open = false;
}

} // namespace zq::logs
