#pragma once
// Another program holding a database's write lock for a while, from a thread
// of its own (the thread under test blocks in its busy wait meanwhile).
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>

#include <utility>

namespace testdb {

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
