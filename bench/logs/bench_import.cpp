// The user import of a 10,000-line file (both passes: every record checked
// twice, with its lookups, and written as one unit each) against a bare loop
// that inserts the same rows into an installed database, one commit per row,
// through the manager's own driver and in the sqlite3 shell; and what the
// screen's progress (pass and count shown, the window repainted, twice a
// second and more) costs the import.
#include "bench/logs/benchlogs.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/logs/frmik_importuser.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>
#include <time.h>

namespace {

constexpr int kUsers = 10000;
const QString kDay = QStringLiteral("2024/06/03");

using zq::bench::say;

[[noreturn]] void fail(const QString &why)
{
    zq::bench::fail("bench_import", why);
}

void createDb(const QString &path)
{
    if (!zq::bench::createInstalledDb(path))
        fail(QStringLiteral("createdb failed"));
}

// The values of user i as the import writes them.
QVariantList userValues(int i)
{
    const QString id = QString::number(i).rightJustified(10, QLatin1Char('0'));
    return {id, QStringLiteral("利用者%1").arg(i), QStringLiteral("User %1").arg(i), QStringLiteral("999999999") + id,
            QStringLiteral("00000"), QStringLiteral("備考"), 1, kDay, kDay};
}

// The processor time of this thread, in ms: what the import itself spends,
// less moved by other programs on a busy machine than the wall clock.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double importMs(const QString &db, const QString &csv, double *cpuMs = nullptr)
{
    zq::db::DbLogin login;
    login.path = db;
    rdo_cntl shared;
    if (!shared.InitMDB(login))
        fail(QStringLiteral("cannot open the database"));
    QString last;
    zq::setMsgHandler([&](const zq::MsgRequest &r) {
        last = r.text;
        return zq::MsgResult::Ok;
    });
    frmIK_ImportUser dlg;
    dlg.txtImportFName()->setText(csv);
    QElapsedTimer t;
    const double cpu0 = threadCpuMs();
    t.start();
    dlg.cmdStart()->click();
    const double ms = t.nsecsElapsed() / 1e6;
    if (cpuMs)
        *cpuMs = threadCpuMs() - cpu0;
    if (last != QStringLiteral("%1件のユーザをインポートしました。").arg(kUsers))
        fail(QStringLiteral("the import ended with: ") + last);
    shared.Term();
    return ms;
}

double insertLoopMs(const QString &db)
{
    zq::db::DbLogin login;
    login.path = db;
    const QString conn = QStringLiteral("bench_insert");
    QString why;
    if (!zq::db::openDatabase(conn, login, &why))
        fail(why);
    double ms = 0;
    {
        QSqlDatabase d = QSqlDatabase::database(conn);
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT INTO m_user (user_id, user_name, user_yomi, guser_id, emp_id, user_bikou, "
                                 "gauthority, refix_dt, regist_dt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= kUsers; ++i) {
            d.transaction();
            for (const QVariant &v : userValues(i))
                q.addBindValue(v);
            if (!q.exec())
                fail(q.lastError().text());
            d.commit();
        }
        ms = t.nsecsElapsed() / 1e6;
    }
    zq::db::closeDatabase(conn);
    return ms;
}

// The same rows as 10,000 INSERT statements fed to the sqlite3 shell, each
// its own commit, with the manager's connection settings.
double sqliteShellMs(const QString &db)
{
    QByteArray script = "PRAGMA busy_timeout = 10000;\nPRAGMA synchronous = NORMAL;\n";
    for (int i = 1; i <= kUsers; ++i) {
        QStringList literals;
        for (const QVariant &v : userValues(i))
            literals << (v.typeId() == QMetaType::Int ? v.toString()
                                                      : QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        script += "INSERT INTO m_user (user_id, user_name, user_yomi, guser_id, emp_id, user_bikou, gauthority, "
                  "refix_dt, regist_dt) VALUES ("
                  + literals.join(QStringLiteral(", ")).toUtf8() + ");\n";
    }
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {db});
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0
        || !p.readAllStandardError().isEmpty())
        fail(QStringLiteral("sqlite3 failed"));
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("users.csv"));
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the file"));
        QString text;
        for (int i = 1; i <= kUsers; ++i)
            text += QStringLiteral("%1,利用者%1,User %1,00000,無所属,備考,1\r\n").arg(i);
        f.write(zq::toCp932(text));
    }
    zq::setClockOverride([] { return QDateTime(QDate(2024, 6, 3), QTime(9, 0)); });

    const QString importDb = dir.filePath(QStringLiteral("import.db"));
    const QString loopDb = dir.filePath(QStringLiteral("loop.db"));
    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    createDb(importDb);
    createDb(loopDb);
    createDb(shellDb);
    const double ours = importMs(importDb, csv);
    // The import with its progress and with the progress never shown after
    // the start of a pass, taken in turns on fresh databases, best of three
    // each (the machine's load moves single runs by a tenth).
    double wall[2] = {1e300, 1e300}, cpu[2] = {1e300, 1e300}; // [0] without, [1] with the progress
    for (int round = 0; round < 3; ++round) {
        for (const int shown : {0, 1}) {
            const QString db = dir.filePath(QStringLiteral("round%1%2.db").arg(round).arg(shown));
            createDb(db);
            frmIK_Import::setProgressInterval(shown ? 250 : std::numeric_limits<int>::max());
            double cpuMs = 0;
            wall[shown] = std::min(wall[shown], importMs(db, csv, &cpuMs));
            cpu[shown] = std::min(cpu[shown], cpuMs);
        }
    }
    frmIK_Import::setProgressInterval(250);
    const double loop = insertLoopMs(loopDb);
    const double shell = sqliteShellMs(shellDb);
    const auto line = [&](const QString &against, double theirs) {
        say(QStringLiteral("user import of %1 lines (two passes) vs %2, one commit per row: %3 ms vs %4 ms, ratio %5")
                .arg(kUsers)
                .arg(against)
                .arg(ours, 0, 'f', 1)
                .arg(theirs, 0, 'f', 1)
                .arg(ours / theirs, 0, 'f', 2));
    };
    line(QStringLiteral("a bare insert loop on the same driver"), loop);
    line(QStringLiteral("the same INSERTs in the sqlite3 shell"), shell);
    say(QStringLiteral("user import of %1 lines with its progress vs without, best of 3 each: %2 ms vs %3 ms "
                       "(%4 %), processor time %5 ms vs %6 ms: the progress costs %7 %")
            .arg(kUsers)
            .arg(wall[1], 0, 'f', 1)
            .arg(wall[0], 0, 'f', 1)
            .arg((wall[1] / wall[0] - 1) * 100, 0, 'f', 1)
            .arg(cpu[1], 0, 'f', 1)
            .arg(cpu[0], 0, 'f', 1)
            .arg((cpu[1] / cpu[0] - 1) * 100, 0, 'f', 1));
    return 0;
}
