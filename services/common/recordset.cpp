/*
 * Runs SQL on a named Qt connection that belongs to one RecordSet and is opened on demand by
 * ensureOpen. Queries, schema checks and beginTransaction pass through ensureOpen first, then look
 * the connection up by name; database failures leave their text in m_errorText. m_inTransaction
 * ties the transaction calls together: begin sets it, commit and rollback clear it, and the
 * destructor uses it to undo unfinished work.
 */
#include "recordset.h"
#include "common/ownschema.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace zq::svc {
namespace {
// Shared by all record sets, whatever their class name: the first object gets "#1", the next "#2".
// The atomic step keeps names distinct across threads; relaxed order is enough, as only uniqueness
// counts.
QAtomicInt g_serial;

QString errorTextOf(const QSqlError &e)
{
    QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("database error") : t;
}
} // namespace

RecordSet::RecordSet(const QString &className, const zq::db::DbLogin &login)
    : m_connection(QStringLiteral("%1#%2").arg(className).arg(g_serial.fetchAndAddRelaxed(1) + 1))
    , m_login(login)
{
}

RecordSet::~RecordSet()
{
    // The rollback needs the connection, so it has to come before the close.
    if (m_inTransaction)
        rollbackTransaction();
    zq::db::closeDatabase(m_connection);
}

bool RecordSet::ensureOpen()
{
    // The `false` stops Qt from opening the connection on its own. Asking isOpen() as well as
    // m_open lets a connection that was closed meanwhile be opened again.
    if (m_open && QSqlDatabase::database(m_connection, false).isOpen())
        return true;
    QString why;
    m_open = zq::db::openDatabase(m_connection, m_login, &why);
    if (!m_open)
        m_errorText = why;
    return m_open;
}

bool RecordSet::select(const QString &sql, QList<QSqlRecord> *rows, int maxRows)
{
    if (rows)
        rows->clear();
    if (!ensureOpen())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        m_errorText = errorTextOf(q.lastError());
        return false;
    }
    // The count is tested before next(), so with maxRows 2 no third row is fetched, and 0 fetches
    // none. Without `rows` the limit has no effect and the whole result is stepped through.
    while ((maxRows < 0 || !rows || rows->size() < maxRows) && q.next()) {
        if (rows)
            rows->append(q.record());
    }
    // A step error ends next() early; it must not pass for the end of the rows.
    const QSqlError err = q.lastError();
    // The error is copied before this call because finish() resets the query's last error.
    q.finish();
    if (err.isValid()) {
        m_errorText = errorTextOf(err);
        // Rows read before the error stay in `rows`, so only the return value tells a partial
        // result from a complete one.
        return false;
    }
    return true;
}

bool RecordSet::execute(const QString &sql, int *rowsAffected)
{
    if (rowsAffected)
        *rowsAffected = 0;
    if (!ensureOpen())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql)) {
        m_errorText = errorTextOf(q.lastError());
        return false;
    }
    // Qt gives -1 here when the driver cannot tell the number.
    if (rowsAffected)
        *rowsAffected = q.numRowsAffected();
    q.finish();
    return true;
}

bool RecordSet::columnsOf(const QString &table, QStringList *names)
{
    names->clear();
    if (!ensureOpen())
        return false;
    // The driver's own column list: no statement of ours on the table.
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QSqlRecord r = db.record(table);
    if (r.isEmpty()) {
        const QSqlError e = db.lastError();
        m_errorText = e.isValid() ? errorTextOf(e) : QStringLiteral("no such table: %1").arg(table);
        return false;
    }
    for (int i = 0; i < r.count(); ++i)
        names->append(r.fieldName(i).toLower());
    return true;
}

bool RecordSet::hasNeededColumns(const QList<Needed> &needs)
{
    if (!ensureOpen())
        return false;
    QStringList missing;
    for (const Needed &need : needs) {
        QStringList wanted = need.columns;
        // Adds our own columns for this table to the caller's list. Table names must match in case
        // here, while the column check below ignores case.
        for (const auto &c : zq::schema::kOwnColumns) {
            if (QLatin1String(c.table.data(), qsizetype(c.table.size())) == need.table)
                wanted << QString::fromLatin1(c.column.data(), qsizetype(c.column.size()));
        }
        QStringList have;
        if (!columnsOf(need.table, &have)) {
            // The connection is open: a table the driver cannot describe is
            // not there.
            missing << need.table;
            // A missing table is reported by its name alone, without its columns.
            continue;
        }
        for (const QString &column : std::as_const(wanted)) {
            if (!have.contains(column.toLower()))
                missing << need.table + QLatin1Char('.') + column;
        }
    }
    if (missing.isEmpty())
        return true;
    m_errorText = missingSchemaText(missing);
    return false;
}

QString missingSchemaText(const QStringList &missing)
{
    return QStringLiteral("データベースの表・列がありません[%1]").arg(missing.join(QStringLiteral(", ")));
}

// `odbcCall` points to a QSqlDatabase member such as commit and is used only when the login is not
// SQLite. SQLite gets its statement as text, which is what allows BEGIN IMMEDIATE instead of Qt's
// plain BEGIN.
bool RecordSet::transactionStatement(const char *sqliteStatement, bool (QSqlDatabase::*odbcCall)())
{
    if (m_login.isSqlite())
        return execute(QString::fromLatin1(sqliteStatement));
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if ((db.*odbcCall)())
        return true;
    m_errorText = errorTextOf(db.lastError());
    return false;
}

bool RecordSet::beginTransaction()
{
    if (!ensureOpen())
        return false;
    m_inTransaction = transactionStatement("BEGIN IMMEDIATE", &QSqlDatabase::transaction);
    return m_inTransaction;
}

bool RecordSet::commitTransaction()
{
    if (!m_inTransaction)
        return false;
    if (!transactionStatement("COMMIT", &QSqlDatabase::commit)) {
        // A failed commit can leave the transaction open, so it is undone here and the caller need
        // not roll back.
        rollbackTransaction();
        return false;
    }
    m_inTransaction = false;
    return true;
}

void RecordSet::rollbackTransaction()
{
    if (!m_inTransaction)
        return;
    // Cleared before the early return below, so a lost connection also ends the transaction and
    // the rollback is tried once only.
    m_inTransaction = false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return;
    if (m_login.isSqlite()) {
        // Keeps the error text of the failure that led here.
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
    } else {
        db.rollback();
    }
}

QString textOf(const QSqlRecord &row, const char *column)
{
    // A column that is not in the row gives an invalid value, which counts as null, so a
    // misspelled name reads as empty text.
    const QVariant v = row.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

qint32 intOf(const QSqlRecord &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    if (v.isNull())
        return 0;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // Only the low 32 bits are kept: 4294967297 reads as 1.
    if (ok)
        return qint32(n);
    // Text that is no whole number ends up as 0.
    return qint32(v.toString().trimmed().toLongLong());
}

} // namespace zq::svc
