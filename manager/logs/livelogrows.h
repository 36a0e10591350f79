#pragma once
// The log list's automatic display kept up to date without its whole
// statement every second. The display table grows only at its end (the log
// service appends, the rowid rises, whatever the log times of the rows) and
// loses rows only to old-log removal. So a tick first checks, by rowid, that
// the rows shown and the last row stored are still there and whether any row
// came; for new rows it runs the list's own statement over just the rows
// shown and the rows new, which orders them and keeps the row count: the grid
// shows exactly what the whole statement would. The whole statement runs
// again for another filter, after a removal, or on a database other than
// SQLite.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class rdo_cntl;
namespace zq {
class FlexGrid;
}

namespace zq::logs {

class LiveLogRows
{
public:
    LiveLogRows() = default;
    ~LiveLogRows();
    LiveLogRows(const LiveLogRows &) = delete;
    LiveLogRows &operator=(const LiveLogRows &) = delete;

    // The next display runs the whole statement.
    void forget();

    // Loads `whole`, the list's statement for the filter `key`, into `grid`
    // and remembers the rows shown. Throws zq::db::DbError as LoadGrid does.
    void showWhole(rdo_cntl &whole, zq::FlexGrid *grid, const QString &key);

    // Brings `grid` up to date for the filter `key` through `live`, which has
    // the statement's data source, columns, order and row count; its condition
    // becomes `conditions` (the filter, written to read through no index) and
    // the rows to read. False, with nothing changed, when only the whole
    // statement can tell: another filter, rows removed, another database, a
    // failed read.
    bool catchUp(rdo_cntl &live, const QStringList &conditions, zq::FlexGrid *grid, const QString &key);

private:
    struct Stored
    {
        qint64 rowid = 0;
        qint64 logId = 0;
    };
    // Remembers the rows of the keys shown (log_dt, log_type, log_id each),
    // read through the date index; false when one is missing.
    bool rememberShown(const QList<QVariantList> &keys);

    bool m_following = false;
    QString m_key;
    Stored m_last;         // the last row stored when the grid was loaded (rowid 0: none)
    QList<Stored> m_shown; // the grid's rows
};

} // namespace zq::logs
