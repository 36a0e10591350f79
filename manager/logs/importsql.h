#pragma once
// The imports' (and the log list's counts') statements on the manager's
// shared connection. Every value from a file or a filter box goes in as a
// bound parameter, never into the statement text.
// A statement the database refuses throws zq::db::DbError.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class rdo_cntl;

namespace zq::logs {

// The first row of `sql`, each of its `columns` columns as text (null as "");
// every column "" when there is no row.
QStringList FirstRow(const QString &sql, const QVariantList &binds, int columns);

// Runs `sql` and answers how many rows it changed.
int ExecBound(const QString &sql, const QVariantList &binds);

// The columns and values of one row to insert or overwrite.
struct RowValues
{
    QStringList columns;
    QVariantList values;
    void add(const QString &column, const QVariant &value)
    {
        columns << column;
        values << value;
    }
    // Adds `column` only when `now` differs from the stored `old`; true when so.
    bool addIfChanged(const QString &column, const QString &old, const QString &now)
    {
        if (old == now)
            return false;
        add(column, now);
        return true;
    }
};

// INSERT INTO `table` (columns) VALUES (?, ...).
void InsertRow(const QString &table, const RowValues &row);

// Overwrites the row of `table` whose `keyColumn` is `key` with `changes` and
// refix_dt = `day`. Nothing happens (false) when `changes` is empty; an
// update that changes no row has failed and throws DbError.
bool OverwriteRow(const QString &table, const QString &keyColumn, const QString &key, RowValues changes,
                  const QString &day);

// One record's write as one unit: begun on construction (on SQLite with the
// write lock taken at once), rolled back on destruction unless committed, so
// a record is written whole or not at all.
class RecordWrite
{
public:
    RecordWrite();
    ~RecordWrite();
    RecordWrite(const RecordWrite &) = delete;
    RecordWrite &operator=(const RecordWrite &) = delete;
    void commit();

private:
    std::unique_ptr<rdo_cntl> m_db;
    bool m_open = false;
};

} // namespace zq::logs
