#include "manager/logs/logreadpath.h"

#include "dbaccess/dblogin.h"
#include "manager/logs/importsql.h"

#include <algorithm>
#include <limits>

namespace zq::logs {

namespace {

using zq::db::sqlQuote;

// A filter matching fewer rows than this in the period is read through its
// index at once.
constexpr qint64 kFewRows = 500;
// The walk through the period reads rows in the order they were written and
// sorts nothing: it may read this many times the rows of a name's index
// before that index is worth it.
constexpr qint64 kWalkShare = 2;
// Once the walk's first step found too few rows, a name of fewer rows than
// this many times the next step's limit is read through its index rather
// than walking on: a row walked is read from the table, a row of a name's
// index is counted from the index alone.
constexpr qint64 kIndexShare = 2;
// The first step's limit of rows, and its growth from step to step.
constexpr qint64 kFirstWalk = 4 * kFewRows;
constexpr qint64 kWalkGrowth = 4;

qint64 countOf(const QString &sql)
{
    return FirstRow(sql, {}, 1).value(0).toLongLong();
}

QString periodCondition(const LogListRead &r, const QString &column)
{
    return QStringLiteral("%1 >= %2 AND %1 <= %3").arg(column, r.from, r.to);
}

// The rows of `f` in the period, counted up to `cap`: its index alone is read,
// newest first, so that the rows before the period (read and passed over)
// come last. The pattern is a literal, as in the list's statement: SQLite
// reads a prefix through the index for a literal in every version.
qint64 nameRows(const LogListRead &r, const LogNameFilter &f, qint64 cap)
{
    return countOf(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 AND %3 ORDER BY %4 "
                                  "COLLATE NOCASE DESC, log_dt DESC LIMIT %5)")
                       .arg(r.view, NameCondition(f), periodCondition(r, QStringLiteral("+log_dt")), f.column,
                            QString::number(cap)));
}

// The rows of the period counted up to `cap`, from the date index alone.
qint64 periodRows(const LogListRead &r, qint64 cap)
{
    return countOf(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 ORDER BY log_dt DESC LIMIT %3)")
                       .arg(r.view, periodCondition(r, QStringLiteral("log_dt")), QString::number(cap)));
}

// The rows matching every condition among the period's first `limit` rows
// newest first, counted up to the grid's cap; only the columns checked are
// read.
qint64 walkMatches(const LogListRead &r, qint64 limit)
{
    QStringList conditions;
    for (const LogNameFilter &f : r.filters)
        conditions << NameCondition(f);
    conditions << r.otherConditions;
    return countOf(
        QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM (SELECT user_name, emp_name, gate_name, zone_name, "
                       "gate_mode FROM %1 WHERE %2 ORDER BY log_dt DESC, log_type DESC, log_id DESC LIMIT %3) "
                       "WHERE %4 LIMIT %5)")
            .arg(r.view, periodCondition(r, QStringLiteral("log_dt")), QString::number(limit),
                 conditions.join(QStringLiteral(" AND ")), QString::number(r.rowsWanted)));
}

// The filter whose index holds the fewest rows of the period when they are
// fewer than `cap`, which becomes their number; -1 when none is. Each count
// stops at the fewest found so far.
int fewestNameRows(const LogListRead &r, qint64 &cap)
{
    int best = -1;
    for (int i = 0; i < r.filters.size(); ++i) {
        const qint64 n = nameRows(r, r.filters.at(i), cap);
        if (n < cap) {
            cap = n;
            best = i;
        }
    }
    return best;
}

} // namespace

QString NameCondition(const LogNameFilter &f, bool useIndex)
{
    return (useIndex ? QString() : QStringLiteral("+")) + f.column + QStringLiteral(" like ") + sqlQuote(f.pattern);
}

QString ReadKey(const LogListRead &read)
{
    // Each part with its length, so that no text typed can pass for another.
    QString key;
    auto add = [&key](const QString &part) { key += QString::number(part.size()) + u':' + part; };
    add(read.view);
    add(read.from);
    add(read.to);
    add(QString::number(read.rowsWanted));
    for (const LogNameFilter &f : read.filters) {
        add(f.column);
        add(f.pattern);
    }
    for (const QString &c : read.otherConditions)
        add(c);
    return key;
}

int ChooseStartingFilter(const LogListRead &r)
{
    if (r.filters.isEmpty())
        return -1;
    qint64 fewRows = kFewRows;
    if (const int few = fewestNameRows(r, fewRows); few >= 0)
        return few;

    // Every filter matches many rows on its own; together they may match
    // few, and the walk through the period then reads far for each row
    // shown. The name's index of the fewest rows is worth it when the walk
    // would read clearly more. Counting a broad name whole costs as much as
    // the walk it might spare, so the walk and the counts go step by step,
    // each as far as the step's limit: a choice reads about as many rows as
    // the way it takes. After the first step the counts come before the walk,
    // which reads far more slowly: a choice of a name's index walks little.
    for (qint64 limit = kFirstWalk;; limit *= kWalkGrowth) {
        const bool first = limit == kFirstWalk;
        if (first && walkMatches(r, limit) >= r.rowsWanted)
            return -1; // the walk fills the grid within its first step
        const qint64 periodSize = periodRows(r, limit + 1);
        const bool periodEnds = periodSize <= limit;
        // When the period ends within the step, the walk reads it whole, and
        // a name with fewer rows than its share of them is read through its
        // index; otherwise the walk would read up to the limit.
        qint64 share = periodEnds ? periodSize / kWalkShare : (first ? limit / kWalkShare : limit * kIndexShare);
        if (const int best = fewestNameRows(r, share); best >= 0)
            return best;
        if (periodEnds)
            return -1;
        if (!first && walkMatches(r, limit) >= r.rowsWanted)
            return -1; // the walk fills the grid within the limit
    }
}

} // namespace zq::logs
