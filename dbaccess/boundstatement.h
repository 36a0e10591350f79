#pragma once
// One statement with bound values, run to its end: every row is copied out
// and the query finished before the call returns, so no statement stays open
// (an open one blocks WAL checkpoints and VACUUM). Values from people, files
// and devices go in as '?' parameters, never into the statement text.
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace zq::db {

// This thread's shared connection of rdo_cntl, as it is (neither opened nor
// re-opened here).
QSqlDatabase SharedConnection();

// What a statement gave back: its rows (a select) or how many rows it changed
// (a write; -1 when the driver cannot tell).
struct BoundRows
{
    QStringList fields;
    QList<QVariantList> rows;
    int changed = -1;

    bool isEmpty() const { return rows.isEmpty(); }
    int count() const { return int(rows.size()); }
    QVariant value(int row, int column) const { return rows.value(row).value(column); }
    // The value as text; null (or missing) gives "".
    QString text(int row, int column) const;
};

// Runs `sql` with its '?' placeholders bound to `binds` on `q` (forward-only)
// and leaves the rows to the caller, who finishes the query. Throws DbError
// with the database's reason when the statement is refused.
void StartBound(QSqlQuery &q, const QString &sql, const QVariantList &binds);

// Runs `sql` with its '?' placeholders bound to `binds`, in order, on `db`.
// Throws DbError with the database's own reason when the statement is refused
// or a row cannot be read, and DbError 91 when `db` is not open.
BoundRows RunBound(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});
// The same on this thread's shared connection.
BoundRows RunBound(const QString &sql, const QVariantList &binds = {});

} // namespace zq::db
