#pragma once
// Base of the services' record-set classes (CRsSrvCtrl, CRsGateLog ...): one
// database connection per record set, opened from the shared database login at
// its first use and kept until the record set goes away. A query copies its
// rows out and finishes the statement at once; statements that change data run
// on the connection of the record set they belong to. A database error is
// caught here: its text stays with the record set and the call returns false.
#include "dbaccess/dblogin.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>


namespace zq::svc {

class RecordSet
{
public:
    // `className` names the connection (made unique per object), so each record
    // set of a process has a connection of its own.
    RecordSet(const QString &className, const zq::db::DbLogin &login);
    virtual ~RecordSet();
    RecordSet(const RecordSet &) = delete;
    RecordSet &operator=(const RecordSet &) = delete;

    // Runs `sql` and copies out at most `maxRows` rows (all when negative).
    bool select(const QString &sql, QList<QSqlRecord> *rows, int maxRows = -1);
    // Runs a statement that changes data; `rowsAffected` when wanted.
    bool execute(const QString &sql, int *rowsAffected = nullptr);
    // The column names of `table` (lower case).
    bool columnsOf(const QString &table, QStringList *names);
    // A table or view a service works on and the columns it reads or writes
    // there (the columns of our own, common/ownschema.h, come on their own).
    struct Needed
    {
        QString table;
        QStringList columns;
    };
    // Whether all of `needs` is there: the tables and views, the columns the
    // caller names and our own columns of those tables. The manager's start
    // adds what an older layout lacks; a service never changes the schema.
    // When anything is missing the error text names all of it, in one
    // status text (missingSchemaText); a database that cannot be read gives
    // its own error text.
    bool hasNeededColumns(const QList<Needed> &needs);

    // One unit of work on this record set's connection. SQLite takes the write
    // lock at the start (BEGIN IMMEDIATE), so the unit never fails half-way for
    // a lock another program holds.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_inTransaction; }

    // The text of the last database error of this record set; cleared by no
    // call, so a caller may read it after a failure.
    QString errorText() const { return m_errorText; }
    QString connectionName() const { return m_connection; }

protected:
    void setErrorText(const QString &text) { m_errorText = text; }

private:
    bool ensureOpen();
    // SQLite takes the statement; other drivers the database call.
    bool transactionStatement(const char *sqliteStatement, bool (QSqlDatabase::*odbcCall)());

    QString m_connection;
    zq::db::DbLogin m_login;
    bool m_open = false;
    bool m_inTransaction = false;
    QString m_errorText;
};

// The status text of a database that lacks what a service needs: each
// missing table or view by its name, each missing column as "table.column".
QString missingSchemaText(const QStringList &missing);

// Value helpers for rows copied out of a query: NULL reads as empty / 0.
QString textOf(const QSqlRecord &row, const char *column);
qint32 intOf(const QSqlRecord &row, const char *column);

} // namespace zq::svc
