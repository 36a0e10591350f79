#pragma once
// The database login shared by the manager and both services ([DATABASE] of
// ZQM2.ini), opening a Qt SQL connection from it, and the one place where
// values become SQL literals.
//
// [DATABASE]
//   DRIVER = SQLITE (default) | ODBC
//   PATH   = SQLite file; default velmqz.db; a relative path lies in the data
//            folder ([FILE] DATA_DIR, platform/datafolder.h; by default the
//            folder of the INI file, the program folder)
//   DSN    = ODBC data source name; default velmqz_mdb. Only a name: a value
//            that would add keys to the connection (a DRIVER= naming a
//            library to load) is refused before anything is loaded
//   UID    = default gate_manager
//   PWD    = no default; never logged, shown or put into an error text
// UID and PWD reach the driver each as one value, whatever they hold.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>

class QSqlError;

namespace zq::db {

struct DbLogin
{
    QString driver = QStringLiteral("SQLITE"); // "SQLITE" or "ODBC", upper case
    QString path;                              // absolute SQLite file path
    QString dsn = QStringLiteral("velmqz_mdb");
    QString uid = QStringLiteral("gate_manager");
    QString pwd;
    // Tables the database must hold for the connection to count: a file or
    // data source without them is not the installed database, and opening it
    // fails before anything is written to it. readDbLogin fills in
    // installedTables(); empty: no check (tools and tests on plain files).
    QStringList requiredTables;

    bool isSqlite() const { return driver == QLatin1String("SQLITE"); }
    bool isOdbc() const { return driver == QLatin1String("ODBC"); }
};

// Reads [DATABASE] of the INI file; a missing file or key gives the defaults.
// The login it gives requires the installed tables.
DbLogin readDbLogin(const QString &iniPath);

// The tables the installed database comes with (db/schema.sql), in the layout
// before the manager's start-up upgrade, which adds columns and views only.
QStringList installedTables();

// Why `dsn` is not a plain data source name (it holds '=', ';', '{' or '}',
// or reads as a file data source, ".dsn"), or empty when it is one.
QString odbcDsnFault(const QString &dsn);
// One value of an ODBC connection string as the driver must read it: as it is,
// or in braces with every '}' doubled when it holds ';', '=', a brace or
// spaces at either end.
QString odbcValue(const QString &value);
// The connection string of an ODBC login: the data source by name, the
// SQLite ODBC driver's NoCreat, UID and PWD. Empty, with the reason in `why`,
// when the DSN is not a plain name or the login cannot be handed on whole.
QString odbcConnectString(const DbLogin &login, QString *why);

// Adds (replacing an earlier one of that name) and opens the connection
// `connectionName`. SQLite: "file:<path>?mode=rw", so a missing file is a
// failed connection; WAL, synchronous=NORMAL, busy time-out 10 s. ODBC: by
// odbcConnectString (a DSN that is not a plain name fails, nothing loaded),
// asking the SQLite ODBC driver not to create a missing database file (other
// drivers ignore the option). A database without the
// login's required tables is a failed connection too, checked before any
// setting is applied, so such a file stays exactly as it was. On failure the
// connection is removed again and `errorText` (when given) says why, without
// the password.
//
// SQLite follows links when it opens the file and its journals, and Qt's
// driver cannot ask it not to: the file and its journals are checked first
// (refusedDatabaseFile) and a link or another kind of file in their place is
// a failed connection, nothing opened.
bool openDatabase(const QString &connectionName, const DbLogin &login, QString *errorText = nullptr);
// The first of the SQLite file at `path` and its journals (-wal, -shm,
// -journal) that is a link, lies behind a link below the data folder, or is
// no regular file (platform/nolinkpath.h), with that fault's errno in
// `fault`; empty when none is (a missing one is no fault).
QString refusedDatabaseFile(const QString &path, int *fault = nullptr);
// Closes and removes the connection; no-op when there is none.
void closeDatabase(const QString &connectionName);

// Doubles every `quote` inside `text` (the value between two quotes).
QString sqlEscape(const QString &text, const QString &quote = QStringLiteral("'"));
// The SQL text literal of `text`: single quotes doubled, wrapped in quotes.
QString sqlQuote(const QString &text);

// Canonical stored forms: "yyyy/MM/dd HH:mm:ss" and "yyyy/MM/dd".
QString sqlDateTimeText(const QDateTime &dt);
QString sqlDateText(const QDate &d);
// The same, as quoted SQL literals.
QString sqlDateTimeLiteral(const QDateTime &dt);
QString sqlDateLiteral(const QDate &d);

// An error that reaches the caller: a number and a text, the number naming the
// kind of fault (9 subscript out of range, 13 type mismatch, ...; database
// errors carry the driver's native code, or 40002 when it has none).
class DbError : public std::exception
{
public:
    DbError(int number, const QString &text);
    static DbError fromSql(const QSqlError &error);

    int number() const noexcept { return m_number; }
    QString text() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_text;
    QByteArray m_what;
};

// Runtime error numbers used by the database component and its callers.
enum ErrorNumber : int {
    ErrSubscript = 9,
    ErrTypeMismatch = 13,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrInvalidProperty = 380,
    ErrDatabase = 40002,
};

} // namespace zq::db
