#pragma once
// Reads the rows of one select statement on a connection and always finishes
// it (no statement stays open). On the SQLite driver the rows come straight
// from the SQLite library behind Qt's connection (same handle, same
// transaction), which saves the per-value variants of the Qt driver: a
// million-row CSV file or a 100,000-row grid is then bound by SQLite itself.
// Other drivers, and statements with bound values, go through QSqlQuery.
//
// A statement run again and again (a list refreshed every second) can be kept
// prepared between runs for a keeper (the object that runs it): parsing it
// costs as much as reading a screenful of rows. A kept statement is reset when
// its reader finishes, so it holds no lock or snapshot. A connection with
// statements left cannot close: its kept statements are dropped before it
// closes, and a keeper's when the keeper goes.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace zq::db {

class RowReader
{
public:
    // Runs `sql`; throws DbError when the database refuses it. With a
    // `keeper`, the statement is taken from those kept prepared for it, and
    // kept again after this reader.
    RowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {},
              const void *keeper = nullptr);
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // The result's columns; those of a kept statement are certain only after
    // the first next(), which sees a schema changed since it was kept.
    QStringList fieldNames() const { return m_names; }
    int fieldCount() const { return int(m_names.size()); }
    // Case-insensitive, like QSqlRecord::indexOf; -1 when missing.
    int indexOf(const QString &name) const;

    // Moves to the next row; false after the last. Throws DbError on a failed step.
    bool next();
    // The value of the current row as text (valueText: null gives "").
    QString text(int column) const;
    // Appends text(column) to `out` without a temporary string where possible.
    void appendText(int column, QString &out) const;
    bool isNull(int column) const;
    QVariant value(int column) const;

    void finish();

private:
    void readNames();

    struct Native;
    Native *m_native = nullptr;
    std::optional<QSqlQuery> m_query;
    QStringList m_names;
};

// Finalizes the statements kept prepared on `db` (done before it closes), or
// for `keeper` (done when it goes).
void DropKeptStatements(const QSqlDatabase &db);
void DropKeptStatements(const void *keeper);

} // namespace zq::db
