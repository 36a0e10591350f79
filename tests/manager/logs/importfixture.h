#pragma once
// Test fixture of the CSV imports: a fresh manager database, CSV files in its
// folder, every message box recorded and answered (the first record's
// confirmation with `confirm`, the question of a file that reads both as
// CP932 and as UTF-8 with `takeAsCp932`), and stand-ins for the open master screens
// that count the list reloads asked of them.
#include "manager/logs/importframe.h"
#include "manager/shell/shellhooks.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/manager/shell/screenstandin.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace zq::test {

class ImportFixture
{
public:
    static inline const QDate kToday{2024, 6, 3};
    static inline const QString kTodayText = QStringLiteral("2024/06/03");

    std::unique_ptr<ManagerDb> db;
    QList<zq::MsgRequest> shown;
    zq::MsgResult confirm = zq::MsgResult::Ok;
    zq::MsgResult takeAsCp932 = zq::MsgResult::No;
    ScreenStandIn screens[3]; // departments, users, gates

    // Empty on success.
    QString setUp()
    {
        db = std::make_unique<ManagerDb>();
        const QString err = db->open();
        shown.clear();
        confirm = zq::MsgResult::Ok;
        takeAsCp932 = zq::MsgResult::No;
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            shown << r;
            switch (r.buttons) {
            case zq::MsgButtons::OkCancel:
                return confirm;
            case zq::MsgButtons::YesNo:
                return takeAsCp932;
            default:
                return zq::MsgResult::Ok;
            }
        });
        zq::setClockOverride([] { return QDateTime(kToday, QTime(9, 30)); });
        for (int s = 0; s < 3; ++s)
            zq::shell::SetLoadedScreen(zq::shell::Screen(s), &screens[s]);
        return err;
    }
    void tearDown()
    {
        for (int s = 0; s < 3; ++s)
            zq::shell::SetLoadedScreen(zq::shell::Screen(s), nullptr);
        zq::setClockOverride({});
        zq::setMsgHandler({});
        db.reset();
    }

    // A CSV file of `lines` (CP932, each ended by CR LF) in the test's folder.
    QString csv(const QStringList &lines, const QString &name = QStringLiteral("import.csv")) const
    {
        const QString path = db->filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const QString &l : lines)
                f.write(zq::toCp932(l) + "\r\n");
        }
        return path;
    }

    // A file of exactly `bytes` in the test's folder (files as other programs make them).
    QString rawFile(const QByteArray &bytes, const QString &name = QStringLiteral("raw.csv")) const
    {
        const QString path = db->filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }

    // Starts the import of `path` on `dlg`.
    void start(frmIK_Import &dlg, const QString &path)
    {
        shown.clear();
        for (ScreenStandIn &s : screens)
            s.calls.clear();
        dlg.txtImportFName()->setText(path);
        dlg.cmdStart()->click();
    }

    // The line a failed write adds to its message: where the import stopped
    // and how many records before it were written.
    static QString stoppedAt(int record)
    {
        return QStringLiteral("インポートファイルの %1件目の登録に失敗したため、中止しました。それより前の %2件は登録されています。")
            .arg(record)
            .arg(record - 1);
    }

    QStringList texts() const
    {
        QStringList out;
        for (const zq::MsgRequest &r : shown)
            out << r.text;
        return out;
    }
    // The last line of each message, which says what happened.
    QStringList lastLines() const
    {
        QStringList out;
        for (const zq::MsgRequest &r : shown)
            out << r.text.split(QStringLiteral("\r\n")).last();
        return out;
    }
};

} // namespace zq::test
