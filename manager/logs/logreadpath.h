#pragma once
// Which index the log list's statement reads through. The rows, and their
// order, are the same either way; what differs is how many rows SQLite reads
// to find them: the period newest first (the date index) stops as soon as
// the grid is full, a name's index reads every row of the names it matches.
#include <QList>
#include <QString>
#include <QStringList>

namespace zq::logs {

struct LogNameFilter
{
    QString column;
    QString pattern; // the typed text and "%"
};

// The filter as a condition of the list's statement; without `useIndex`, a
// "+" keeps SQLite from reading through the name's index.
QString NameCondition(const LogNameFilter &f, bool useIndex = true);

// What the log list's statement asks for.
struct LogListRead
{
    QString view;
    QString from, to; // the period's bounds as SQL literals
    QList<LogNameFilter> filters;
    QStringList otherConditions; // the door mode
    int rowsWanted = 0;          // the grid's cap
};

// The whole of what `read` asks for, as one text: equal texts, equal rows.
QString ReadKey(const LogListRead &read);

// The filter whose index the statement should start from, or -1 for the date
// index. Reads only counts, each stopped at the figure that decides; throws
// zq::db::DbError when the database refuses them.
int ChooseStartingFilter(const LogListRead &read);

} // namespace zq::logs
