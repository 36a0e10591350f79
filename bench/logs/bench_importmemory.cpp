// The department import given a file of 100 MB without a line end: the time
// until it is refused and how far the manager's memory grows meanwhile
// (the peak resident size, reset just before the start). The reader keeps no
// more of a line than the longest allowed, so the growth should stay within a
// few MB of that line limit.
#include "bench/logs/benchlogs.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/logs/csvexchange.h"
#include "manager/logs/frmik_importemp.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

constexpr qint64 kFileBytes = 100 * 1024 * 1024;
constexpr double kGoalMb = 8; // growth allowed beyond the line limit

using zq::bench::say;

[[noreturn]] void fail(const QString &why)
{
    zq::bench::fail("bench_importmemory", why);
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read /proc/self/status"));
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    fail(QStringLiteral("no ") + QString::fromLatin1(field));
}

// The peak resident size starts again from the present one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        fail(QStringLiteral("cannot reset the peak resident size"));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("endless.csv"));
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write("1,") != 2)
            fail(QStringLiteral("cannot write the file"));
        const QByteArray piece(1024 * 1024, 'x');
        for (qint64 written = 2; written < kFileBytes; written += piece.size()) {
            if (f.write(piece) != piece.size())
                fail(QStringLiteral("cannot write the file"));
        }
    }
    const QString db = dir.filePath(QStringLiteral("import.db"));
    if (!zq::bench::createInstalledDb(db))
        fail(QStringLiteral("createdb failed"));
    zq::db::DbLogin login;
    login.path = db;
    rdo_cntl shared;
    if (!shared.InitMDB(login))
        fail(QStringLiteral("cannot open the database"));
    QStringList shown;
    zq::setMsgHandler([&](const zq::MsgRequest &r) {
        shown << r.text;
        return zq::MsgResult::Ok;
    });

    double ms = 0;
    qint64 before = 0, peak = 0;
    {
        frmIK_ImportEmp dlg;
        dlg.txtImportFName()->setText(csv);
        before = statusKb("VmRSS");
        resetPeak();
        QElapsedTimer t;
        t.start();
        dlg.cmdStart()->click();
        ms = t.nsecsElapsed() / 1e6;
        peak = statusKb("VmHWM");
    }
    shared.Term();
    if (shown.size() != 1 || !shown.first().contains(QStringLiteral("1行の長さが既定（32767文字）を超えています。")))
        fail(QStringLiteral("the import ended with: ") + shown.join(QStringLiteral(" / ")));

    const double growthMb = (peak - before) / 1024.0;
    const double limitMb = zq::logs::kMaxCsvLineBytes / (1024.0 * 1024.0);
    say(QStringLiteral("department import of a %1 MB file without a line end: refused in %2 ms; memory grew by "
                       "%3 MB (the line limit is %4 MB; goal: within %5 MB of it): %6")
            .arg(kFileBytes / (1024 * 1024))
            .arg(ms, 0, 'f', 1)
            .arg(growthMb, 0, 'f', 2)
            .arg(limitMb, 0, 'f', 2)
            .arg(kGoalMb, 0, 'f', 0)
            .arg(growthMb <= limitMb + kGoalMb ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return 0;
}
