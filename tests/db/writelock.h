#pragma once
// Another program holding a database's write lock: for as long as a scope
// lasts, or for a while from a thread of its own (the thread under test
// blocks in its busy wait meanwhile); and whether the lock is free now.
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>

#include <utility>

namespace testdb {

// Another program's transaction holding the write lock of `path` for as
// long as this lives.
class WriteLock
{
public:
    explicit WriteLock(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        m_held = db.open() && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool held() const { return m_held; }

private:
    static constexpr const char *kName = "testdb-lock";
    bool m_held = false;
};

// True when no other connection holds the write lock of `path` (a short
// look: the lock is taken and given back at once).
inline bool writeLockFree(const QString &path)
{
    const QString name = QStringLiteral("testdb-free-check");
    bool free = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        QSqlQuery q(db);
        free = db.open() && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (free)
            q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return free;
}

class WriteLockHolder : public QThread
{
public:
    WriteLockHolder(QString path, int holdMs)
        : m_path(std::move(path))
        , m_holdMs(holdMs)
    {
    }
    // Starts the thread and returns once the lock is held.
    bool lock()
    {
        start();
        m_locked.acquire();
        return m_ok;
    }

protected:
    void run() override
    {
        const QString name = QStringLiteral("write-lock-holder");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            QSqlQuery q(db);
            m_ok = db.open() && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (!m_ok)
                qWarning("write lock: %s", qPrintable(q.lastError().text()));
            m_locked.release();
            QThread::msleep(ulong(m_holdMs));
            q.exec(QStringLiteral("COMMIT"));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    QString m_path;
    int m_holdMs;
    QSemaphore m_locked;
    bool m_ok = false;
};

} // namespace testdb
