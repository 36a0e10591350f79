// Test stand-in for LogpumpMF1 / UserpumpMF1. Its server_id comes from its own
// file name ("Logpump..." = 1, otherwise 2). Every 20 ms it reads its row of
// t_srv_ctrl in ./velmqz.db and, while a request is pending, answers it as
// the mode in ./<name>.mode says (read on every tick):
//   normal  status → 1 "稼動中"; stop → 0 "終了", then it ends
//   silent  answers nothing
//   error3  status → 3 "DBエラー"; stop as normal
//   nostop  status as normal; a stop request is ignored (never "終了")
//   quit    ends at once with exit code 7, unasked
// It writes ./<name>.pid when it starts and ./<name>.exit when it ends by a
// stop request. Like the services it runs once: a copy started while another
// of the same name runs from the same folder ends at once with the services'
// exit code for that.
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

QString readMode(const QString &name)
{
    QFile f(name + QStringLiteral(".mode"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("normal");
    return QString::fromUtf8(f.readAll()).trimmed();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

bool answer(QSqlDatabase &db, int serverId, int result, const QString &detail)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE t_srv_ctrl SET result = ?, res_detail = ? WHERE server_id = ?"));
    q.addBindValue(result);
    q.addBindValue(detail);
    q.addBindValue(serverId);
    return q.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    // Its lock in its folder, as the real ones in their data folder, so that
    // tests running side by side never meet.
    zq::SingleInstance instance(name, QDir::currentPath());
    if (!instance.acquire())
        return instance.heldElsewhere() ? zq::kInstanceRunningExitCode : 1;
    const int serverId = name.startsWith(QLatin1String("Logpump")) ? 1 : 2;
    const int statusCode = serverId == 1 ? 198 : 298;
    const int stopCode = serverId == 1 ? 199 : 299;
    writeFile(name + QStringLiteral(".pid"), QByteArray::number(QCoreApplication::applicationPid()));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QStringLiteral("file:velmqz.db?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        return 2;

    for (;;) {
        QThread::msleep(20);
        const QString mode = readMode(name);
        if (mode == QLatin1String("quit"))
            return 7;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT req_cmd, result FROM t_srv_ctrl WHERE server_id = ?"));
        q.addBindValue(serverId);
        if (!q.exec() || !q.next())
            continue;
        const int req = q.value(0).toInt();
        const int result = q.value(1).toInt();
        q.finish();
        if (req == 0 || result != 0 || mode == QLatin1String("silent"))
            continue;
        if (req == statusCode) {
            if (mode == QLatin1String("error3"))
                answer(db, serverId, 3, QStringLiteral("DBエラー"));
            else
                answer(db, serverId, 1, QStringLiteral("稼動中"));
        } else if (req == stopCode && mode != QLatin1String("nostop")) {
            answer(db, serverId, 0, QStringLiteral("終了"));
            writeFile(name + QStringLiteral(".exit"), "stopped");
            return 0;
        }
    }
}
