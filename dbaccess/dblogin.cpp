#include "dblogin.h"

#include "platform/inifile.h"
#include "platform/datafolder.h"
#include "platform/nolinkpath.h"
#include "platform/programfolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zq::db {

namespace {
const QString kSection = QStringLiteral("DATABASE");

// Keeps the password out of anything that may be shown or logged.
QString scrub(QString text, const DbLogin &login)
{
    if (!login.pwd.isEmpty()) {
        text.replace(odbcValue(login.pwd), QStringLiteral("***")); // as a connection string carries it
        text.replace(login.pwd, QStringLiteral("***"));
    }
    return text;
}

// SQLite URI file names treat '?', '#' and '%' specially.
QString uriPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('%'), QLatin1String("%25"));
    p.replace(QLatin1Char('?'), QLatin1String("%3f"));
    p.replace(QLatin1Char('#'), QLatin1String("%23"));
    return p;
}

// The names of the tables the connection reaches. SQLite's catalogue is read
// with a statement of our own: the driver's table list turns every failure
// (not a database file, a damaged one, no room for the shared-memory file)
// into an empty list, which would pass for a database without tables.
bool readTableNames(const QSqlDatabase &db, const DbLogin &login, QStringList *names, QString *why)
{
    if (!login.isSqlite()) {
        *names = db.tables(QSql::Tables);
        if (!db.lastError().isValid())
            return true;
        *why = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        while (q.next())
            *names << q.value(0).toString();
        if (!q.lastError().isValid())
            return true;
    }
    *why = QStringLiteral("cannot read database file %1: %2").arg(login.path, q.lastError().text());
    return false;
}

// The connection reaches the installed database: every required table is
// there. Only reads the catalogue, so a foreign file is left untouched. A
// catalogue that cannot be read keeps the driver's reason.
bool hasRequiredTables(const QSqlDatabase &db, const DbLogin &login, QString *why)
{
    if (login.requiredTables.isEmpty())
        return true;
    QStringList present;
    if (!readTableNames(db, login, &present, why))
        return false;
    for (QString &t : present)
        t = t.toLower();
    QStringList missing;
    for (const QString &t : login.requiredTables)
        if (!present.contains(t.toLower()))
            missing << t;
    if (missing.isEmpty())
        return true;
    const QString where = login.isOdbc() ? QStringLiteral("data source ") + login.dsn : login.path;
    QStringList named = missing.mid(0, 3);
    if (missing.size() > named.size())
        named << QStringLiteral("...");
    *why = QStringLiteral("%1 is not the installed database (missing tables: %2)").arg(where, named.join(QStringLiteral(", ")));
    return false;
}

// errno when an existing file cannot be read and written by this process (its
// effective ids and rights), else 0. A missing file is left to the open.
int unwritableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, name.constData(), F_OK, AT_EACCESS) != 0)
        return 0;
    return ::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// What Qt's ODBC driver must be given for the driver manager to receive
// `connect` exactly: Qt takes a name holding ".dsn" for a file data source,
// passes a text holding DRIVER= or SERVER= as it is, and puts "DSN=" before
// anything else. Empty when no name gives `connect`.
QString qtOdbcDatabaseName(const QString &connect)
{
    if (connect.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return QString();
    if (connect.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || connect.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return connect;
    return connect.mid(4); // without the leading "DSN=", which Qt puts back
}

} // namespace

QString refusedDatabaseFile(const QString &path, int *fault)
{
    const QString folder = dataFolder();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (const int e = noLinkFault(file, folder)) {
            if (fault)
                *fault = e;
            return file;
        }
    }
    return QString();
}

namespace {

bool runPragmas(QSqlDatabase &db, QString *why)
{
    QSqlQuery q(db);
    for (const char *sql : {"PRAGMA busy_timeout = 10000", "PRAGMA journal_mode = WAL",
                            "PRAGMA synchronous = NORMAL"}) {
        if (!q.exec(QString::fromLatin1(sql))) {
            *why = q.lastError().text();
            return false;
        }
        q.finish();
    }
    return true;
}
} // namespace

DbLogin readDbLogin(const QString &iniPath)
{
    const IniFile ini(iniPath);
    DbLogin login;
    login.driver = ini.getString(kSection, QStringLiteral("DRIVER"), QStringLiteral("SQLITE")).trimmed().toUpper();
    if (login.driver.isEmpty())
        login.driver = QStringLiteral("SQLITE");
    QString path = ini.getString(kSection, QStringLiteral("PATH"), QStringLiteral("velmqz.db"));
    if (path.isEmpty())
        path = QStringLiteral("velmqz.db");
    login.path = dataPathOf(iniPath.isEmpty() ? programFile(QStringLiteral("ZQM2.ini")) : iniPath, path);
    login.dsn = ini.getString(kSection, QStringLiteral("DSN"), QStringLiteral("velmqz_mdb"));
    login.uid = ini.getString(kSection, QStringLiteral("UID"), QStringLiteral("gate_manager"));
    login.pwd = ini.getString(kSection, QStringLiteral("PWD"));
    login.requiredTables = installedTables();
    return login;
}

QStringList installedTables()
{
    return {QStringLiteral("m_user"),          QStringLiteral("m_emp"),          QStringLiteral("m_gate"),
            QStringLiteral("lock_gate"),       QStringLiteral("t_gate_permit"),  QStringLiteral("l_fptpl"),
            QStringLiteral("set_mainte"),      QStringLiteral("t_srv_ctrl"),     QStringLiteral("t_userreq"),
            QStringLiteral("t_autolog_info"),  QStringLiteral("log_velmqz"),     QStringLiteral("log_velmqz_raw"),
            QStringLiteral("log_velmqz_plus"), QStringLiteral("m_gauthority"),   QStringLiteral("m_gauth_type"),
            QStringLiteral("m_sync_flag"),     QStringLiteral("m_glog_define")};
}

QString odbcDsnFault(const QString &dsn)
{
    if (dsn.trimmed().isEmpty())
        return QStringLiteral("no ODBC data source name (DSN) is set");
    for (const QChar c : {QLatin1Char('='), QLatin1Char(';'), QLatin1Char('{'), QLatin1Char('}')}) {
        if (dsn.contains(c))
            return QStringLiteral("ODBC data source name (DSN) \"%1\" refused: a name may not hold '%2' "
                                  "(no other connection key, such as DRIVER=, is taken from it); nothing was loaded")
                .arg(dsn, c);
    }
    if (dsn.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return QStringLiteral("ODBC data source name (DSN) \"%1\" refused: a name may not hold \".dsn\" "
                              "(it would be read as a file data source); nothing was loaded")
            .arg(dsn);
    return QString();
}

QString odbcValue(const QString &value)
{
    const bool plain = value.trimmed() == value
        && std::none_of(value.begin(), value.end(), [](QChar c) {
               return c == QLatin1Char(';') || c == QLatin1Char('=') || c == QLatin1Char('{') || c == QLatin1Char('}');
           });
    if (plain)
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

QString odbcConnectString(const DbLogin &login, QString *why)
{
    if (const QString fault = odbcDsnFault(login.dsn); !fault.isEmpty()) {
        *why = fault;
        return QString();
    }
    // NoCreat: the SQLite ODBC driver fails on a missing database file
    // instead of making a new empty one there.
    QString connect = QStringLiteral("DSN=") + login.dsn + QStringLiteral(";NoCreat=1");
    if (!login.uid.isEmpty())
        connect += QStringLiteral(";UID=") + odbcValue(login.uid);
    if (!login.pwd.isEmpty())
        connect += QStringLiteral(";PWD=") + odbcValue(login.pwd);
    if (qtOdbcDatabaseName(connect).isEmpty()) {
        *why = QStringLiteral("UID or PWD of data source %1 holds \".dsn\", which the ODBC layer would take for a "
                              "file data source; nothing was loaded")
                   .arg(login.dsn);
        return QString();
    }
    return connect;
}

void closeDatabase(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool openDatabase(const QString &connectionName, const DbLogin &login, QString *errorText)
{
    closeDatabase(connectionName);
    QString why;
    bool ok = false;
    {
        QSqlDatabase db;
        if (login.isSqlite()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            db.setDatabaseName(QStringLiteral("file:") + uriPath(login.path) + QStringLiteral("?mode=rw"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=10000"));
            // SQLite opens a file it may not write read-only without a word,
            // and every later write would fail: such a file is no connection.
            int fault = 0;
            if (const QString refused = refusedDatabaseFile(login.path, &fault); !refused.isEmpty())
                why = QStringLiteral("refused database file %1: %2").arg(refused, noLinkFaultText(fault));
            else if (const int err = unwritableFile(login.path))
                why = QStringLiteral("cannot write database file %1: %2").arg(login.path, QString::fromLocal8Bit(std::strerror(err)));
            else if (!db.open())
                why = QStringLiteral("cannot open database file %1: %2").arg(login.path, db.lastError().text());
            else
                ok = hasRequiredTables(db, login, &why) && runPragmas(db, &why);
        } else if (login.isOdbc()) {
            // UID and PWD go inside the connection string, each one value
            // (Qt would append them unquoted); a DSN that is no plain name is
            // refused before the driver manager is reached.
            const QString connect = odbcConnectString(login, &why);
            if (!connect.isEmpty()) {
                db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
                db.setDatabaseName(qtOdbcDatabaseName(connect));
                if (!db.open()) {
                    why = QStringLiteral("cannot connect to data source %1 as %2: %3")
                              .arg(login.dsn, login.uid, db.lastError().text());
                } else if (hasRequiredTables(db, login, &why)) {
                    ok = true;
                    // A data source over SQLite takes the same settings;
                    // others refuse these statements, which is harmless.
                    QString ignored;
                    runPragmas(db, &ignored);
                }
            }
        } else {
            why = QStringLiteral("unknown database DRIVER \"%1\" (SQLITE or ODBC)").arg(login.driver);
        }
        if (!ok && db.isValid())
            db.close();
    }
    if (!ok) {
        if (QSqlDatabase::contains(connectionName))
            QSqlDatabase::removeDatabase(connectionName);
        if (errorText)
            *errorText = scrub(why, login);
    }
    return ok;
}

QString sqlEscape(const QString &text, const QString &quote)
{
    if (quote.isEmpty())
        return text;
    QString out = text;
    out.replace(quote, quote + quote);
    return out;
}

QString sqlQuote(const QString &text)
{
    return QLatin1Char('\'') + sqlEscape(text) + QLatin1Char('\'');
}

QString sqlDateTimeText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString sqlDateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

QString sqlDateTimeLiteral(const QDateTime &dt)
{
    return sqlQuote(sqlDateTimeText(dt));
}

QString sqlDateLiteral(const QDate &d)
{
    return sqlQuote(sqlDateText(d));
}

DbError::DbError(int number, const QString &text)
    : m_number(number), m_text(text), m_what(QString::number(number).toUtf8() + ": " + text.toUtf8())
{
}

DbError DbError::fromSql(const QSqlError &error)
{
    bool ok = false;
    int n = error.nativeErrorCode().toInt(&ok);
    if (!ok || n == 0)
        n = ErrDatabase;
    // The database's own reason ("database is locked", a trigger's message);
    // the driver's wording ("Unable to fetch row", translated for the UI)
    // only when the database gave none, as it never says why.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("database error");
    return DbError(n, text);
}

} // namespace zq::db
