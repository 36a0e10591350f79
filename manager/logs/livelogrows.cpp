#include "manager/logs/livelogrows.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "dbaccess/rowreader.h"
#include "platform/ui/flexgrid.h"

#include <QHash>
#include <optional>

namespace zq::logs {

namespace {

const QString kTable = QStringLiteral("log_velmqz_plus");

// The rowid exists on SQLite only; other databases run the whole statement.
bool onSqlite()
{
    return zq::db::SharedConnection().driverName() == QLatin1String("QSQLITE");
}

QString numbers(const QList<qint64> &values)
{
    QStringList out;
    for (qint64 v : values)
        out << QString::number(v);
    return out.join(QStringLiteral(", "));
}

// The key columns of the row a reader is on; empty when one is null, which
// the row-value match of the tick would never find again.
QVariantList keyOf(const zq::db::RowReader &r)
{
    QVariantList key;
    for (const char *column : {"log_dt", "log_type", "log_id"}) {
        const int i = r.indexOf(QString::fromLatin1(column));
        if (i < 0 || r.isNull(i))
            return {};
        key << r.value(i);
    }
    return key;
}

// Sets the observer for one LoadGrid and always takes it away again.
struct ObservedLoad
{
    rdo_cntl &query;
    ObservedLoad(rdo_cntl &q, std::function<void(const zq::db::RowReader &)> observer)
        : query(q)
    {
        query.letRowObserver(std::move(observer));
    }
    ~ObservedLoad() { query.letRowObserver({}); }
    ObservedLoad(const ObservedLoad &) = delete;
    ObservedLoad &operator=(const ObservedLoad &) = delete;
};

} // namespace

LiveLogRows::~LiveLogRows()
{
    zq::db::DropKeptStatements(this);
}

void LiveLogRows::forget()
{
    m_following = false;
    m_key.clear();
    m_last = {};
    m_shown.clear();
}

void LiveLogRows::showWhole(rdo_cntl &whole, zq::FlexGrid *grid, const QString &key)
{
    forget();
    bool follow = onSqlite();
    Stored last;
    if (follow) {
        // Read before the statement: a row stored meanwhile is read again by
        // the next tick, never missed.
        try {
            const zq::db::BoundRows r =
                zq::db::RunBound(QStringLiteral("SELECT rowid, log_id FROM %1 ORDER BY rowid DESC LIMIT 1").arg(kTable));
            bool integer = true;
            if (!r.isEmpty())
                last = {r.value(0, 0).toLongLong(), r.value(0, 1).toLongLong(&integer)};
            follow = integer;
        } catch (const zq::db::DbError &) {
            follow = false;
        }
    }
    QList<QVariantList> keys;
    bool keyless = false;
    {
        ObservedLoad load(whole, [&](const zq::db::RowReader &r) {
            if (!follow)
                return;
            QVariantList k = keyOf(r);
            keyless = keyless || k.isEmpty();
            keys << k;
        });
        whole.LoadGrid(grid);
    }
    if (!follow || keyless)
        return;
    try {
        if (!rememberShown(keys))
            return;
    } catch (const zq::db::DbError &) {
        return;
    }
    m_last = last;
    m_key = key;
    m_following = true;
}

bool LiveLogRows::rememberShown(const QList<QVariantList> &keys)
{
    m_shown.clear();
    if (keys.isEmpty())
        return true;
    // The date index holds the three columns: one search per row.
    QStringList terms;
    QVariantList binds;
    for (const QVariantList &k : keys) {
        terms << QStringLiteral("(log_dt IS ? AND log_type IS ? AND log_id IS ?)");
        binds << k;
    }
    const zq::db::BoundRows r =
        zq::db::RunBound(QStringLiteral("SELECT rowid, log_id FROM %1 WHERE %2").arg(kTable, terms.join(QStringLiteral(" OR "))),
                         binds);
    if (r.count() != keys.size())
        return false; // removed meanwhile (or stored twice): the whole statement again
    for (int i = 0; i < r.count(); ++i) {
        bool integer = false;
        m_shown << Stored{r.value(i, 0).toLongLong(), r.value(i, 1).toLongLong(&integer)};
        if (!integer)
            return false;
    }
    return true;
}

bool LiveLogRows::catchUp(rdo_cntl &live, const QStringList &conditions, zq::FlexGrid *grid, const QString &key)
{
    if (!m_following || key != m_key || conditions.isEmpty())
        return false;
    try {
        // Are the rows shown and the last row stored still there, and which
        // row is stored last now? The statement stays the same between rows
        // coming, so it is kept prepared.
        QList<qint64> known;
        if (m_last.rowid > 0)
            known << m_last.rowid;
        for (const Stored &s : std::as_const(m_shown))
            known << s.rowid;
        QString check = QStringLiteral("SELECT rowid, log_id FROM %1 WHERE rowid = (SELECT max(rowid) FROM %1)").arg(kTable);
        if (!known.isEmpty())
            check += QStringLiteral(" OR rowid IN (%1)").arg(numbers(known));
        QHash<qint64, std::optional<qint64>> found; // rowid: log_id, if a number
        qint64 newest = 0;
        {
            zq::db::RowReader r(zq::db::SharedConnection(), check, {}, this);
            while (r.next()) {
                const qint64 rowid = r.value(0).toLongLong();
                bool integer = false;
                const qint64 logId = r.value(1).toLongLong(&integer);
                found.insert(rowid, integer ? std::optional<qint64>(logId) : std::nullopt);
                newest = std::max(newest, rowid);
            }
        }
        auto stillThere = [&](const Stored &s) {
            const auto it = found.constFind(s.rowid);
            return it != found.cend() && *it == s.logId;
        };
        // A row gone (old-log removal, the nightly run) may have been one
        // shown, and a rowid freed at the end is given again: the whole
        // statement tells.
        if ((m_last.rowid > 0 && !stillThere(m_last)) || newest < m_last.rowid) {
            forget();
            return false;
        }
        for (const Stored &s : std::as_const(m_shown)) {
            if (!stillThere(s)) {
                forget();
                return false;
            }
        }
        if (newest == m_last.rowid)
            return true; // nothing stored since

        // The rows stored since, by rowid: the order they came in, whatever
        // their log time or log_id.
        const QString range = QStringLiteral("rowid > %1 AND rowid <= %2").arg(m_last.rowid).arg(newest);
        QHash<qint64, qint64> rowOfLogId;
        for (const Stored &s : std::as_const(m_shown))
            rowOfLogId.insert(s.logId, s.rowid);
        {
            zq::db::RowReader r(zq::db::SharedConnection(),
                                QStringLiteral("SELECT rowid, log_id, log_dt IS NULL OR log_type IS NULL OR log_id IS NULL "
                                               "FROM %1 WHERE %2")
                                    .arg(kTable, range));
            while (r.next()) {
                bool integer = false;
                const qint64 logId = r.value(1).toLongLong(&integer);
                // A row the key match cannot find, or a log_id seen twice:
                // the whole statement.
                if (!integer || r.value(2).toLongLong() != 0 || rowOfLogId.contains(logId)) {
                    forget();
                    return false;
                }
                rowOfLogId.insert(logId, r.value(0).toLongLong());
            }
        }

        // The list's statement over the rows shown and the rows new.
        QString rows = range;
        QList<qint64> shownRows;
        for (const Stored &s : std::as_const(m_shown))
            shownRows << s.rowid;
        if (!shownRows.isEmpty())
            rows = QStringLiteral("rowid IN (%1) OR %2").arg(numbers(shownRows), range);
        live.letWhere(conditions.first());
        for (qsizetype i = 1; i < conditions.size(); ++i)
            live.letWhereS(conditions.at(i));
        live.letWhereS(QStringLiteral("(log_dt, log_type, log_id) IN (SELECT log_dt, log_type, log_id FROM %1 WHERE %2)")
                           .arg(kTable, rows));
        QList<qint64> logIds;
        {
            ObservedLoad load(live, [&](const zq::db::RowReader &r) {
                const int i = r.indexOf(QStringLiteral("log_id"));
                logIds << (i < 0 ? -1 : r.value(i).toLongLong());
            });
            live.LoadGrid(grid);
        }
        const std::optional<qint64> newestLogId = found.value(newest);
        QList<Stored> shown;
        for (qint64 logId : std::as_const(logIds)) {
            const auto it = rowOfLogId.constFind(logId);
            if (it == rowOfLogId.cend()) {
                forget(); // the grid is right; the next tick runs the whole statement
                return true;
            }
            shown << Stored{*it, logId};
        }
        m_shown = shown;
        if (!newestLogId) {
            forget();
            return true;
        }
        m_last = {newest, *newestLogId};
        return true;
    } catch (const zq::db::DbError &) {
        forget();
        return false;
    }
}

} // namespace zq::logs
