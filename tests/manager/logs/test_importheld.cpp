// The imports under a database another program holds. The import dialog is
// opened inside the menu's handler, as the main window opens it; a tick of
// the supervision inside the dialog's loop that waited its bound out leaves
// the import a bound of its own, and every record waits for a lock held a
// moment as any one operation does. A record the database refuses (the lock
// never let go, a trigger) is told with the database's reason under the
// message.
#include "dbaccess/busywait.h"
#include "dbaccess/dblogin.h"
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/importsql.h"
#include "manager/shell/handlerguard.h"
#include "platform/ui/modalwait.h"
#include "tests/db/busybound.h"
#include "tests/manager/logs/importfixture.h"

#include <QScopeGuard>
#include <QTimer>

#include <functional>

using zq::test::ImportFixture;

namespace {

constexpr int kBoundMs = 300;

// The department import, with `beforeRecord` run as the writing pass comes
// to each record (its number in the file).
class WatchedImport : public frmIK_ImportEmp
{
public:
    std::function<void(int record)> beforeRecord;

protected:
    bool writeRecord(QStringList &values) override
    {
        if (beforeRecord)
            beforeRecord(values.value(0).toInt());
        return frmIK_ImportEmp::writeRecord(values);
    }
};

// `lines` departments "00001" to ..., one a line.
QStringList departments(int lines)
{
    QStringList out;
    for (int i = 1; i <= lines; ++i)
        out << QStringLiteral("%1,部署%1,").arg(i);
    return out;
}

// Opens `dlg` as the menu does (inside the menu's handler, in a modal loop),
// runs `use` inside that loop, then closes the dialog with Esc.
void openAndUse(frmIK_Import &dlg, const std::function<void()> &use)
{
    zq::shell::RunGuarded(nullptr, [&] {
        QTimer::singleShot(0, &dlg, [&] {
            use();
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        zq::ui::execDialog(dlg);
    });
}

} // namespace

class TestImportHeld : public QObject
{
    Q_OBJECT
private:
    ImportFixture fx;

    QStringList storedIds() const { return fx.db->column(QStringLiteral("SELECT emp_id FROM m_emp ORDER BY emp_id")); }

private slots:
    void init() { QCOMPARE(fx.setUp(), QString()); }
    void cleanup()
    {
        zq::db::SetBusyWaitObserver({});
        fx.tearDown();
    }

    // Inside the dialog's loop a tick finds the database held all along and
    // waits its bound out. Then the import starts; as it comes to record 20
    // another program takes the write lock, and lets it go once the import
    // is seen waiting for it: every record is written.
    void aLockHeldAMomentAfterATickSpentItsBound()
    {
        testdb::BusyBoundScope shortWait(kBoundMs);
        const int lines = 40;
        const QString path = fx.csv(departments(lines));
        bool held = false;
        int waitsSeen = 0;
        zq::db::SetBusyWaitObserver([&] {
            ++waitsSeen;
            if (held) {
                fx.db->releaseWriteLock();
                held = false;
            }
        });
        const auto letGo = qScopeGuard([&] {
            if (held)
                fx.db->releaseWriteLock();
        });
        WatchedImport dlg;
        dlg.beforeRecord = [&](int record) {
            if (record == 20) {
                fx.db->holdWriteLock();
                held = true;
                waitsSeen = 0;
            }
        };
        QString tickReason;
        zq::db::BusyWaits tickWaits;
        openAndUse(dlg, [&] {
            fx.db->holdWriteLock();
            {
                const zq::db::BusyOperation tick;
                try {
                    zq::logs::ExecBound(QStringLiteral("UPDATE m_emp SET emp_bikou = emp_bikou"), {});
                } catch (const zq::db::DbError &e) {
                    tickReason = e.text();
                }
                tickWaits = zq::db::OperationWaits();
            }
            fx.db->releaseWriteLock();
            fx.shown.clear();
            dlg.txtImportFName()->setText(path);
            QTest::mouseClick(dlg.cmdStart(), Qt::LeftButton);
        });
        QCOMPARE(tickReason, QStringLiteral("database is locked"));
        QCOMPARE(tickWaits.refused, 1);
        QCOMPARE(waitsSeen, 1); // the import met the lock once and waited for it
        QVERIFY(!held);
        QCOMPARE(fx.lastLines().last(), QStringLiteral("%1件の部署をインポートしました。").arg(lines));
        QCOMPARE(storedIds().size(), lines + 1); // with "00000"
        QCOMPARE(fx.db->errorLines(), QStringList());
    }

    // A record the database refuses stops the import where it is; the
    // operator reads why under the message, and the error log has it with
    // the record.
    void aRefusedRecordTellsTheReason_data()
    {
        QTest::addColumn<bool>("heldForGood");
        QTest::addColumn<QString>("reason");
        QTest::newRow("held by another program") << true << "database is locked";
        QTest::newRow("refused by a trigger") << false << "refused";
    }
    void aRefusedRecordTellsTheReason()
    {
        QFETCH(bool, heldForGood);
        QFETCH(QString, reason);
        testdb::BusyBoundScope shortWait(kBoundMs);
        if (!heldForGood)
            fx.db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON m_emp WHEN NEW.emp_id = '00003' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QString path = fx.csv(departments(5));
        bool held = false;
        const auto letGo = qScopeGuard([&] {
            if (held)
                fx.db->releaseWriteLock();
        });
        WatchedImport dlg;
        dlg.beforeRecord = [&](int record) {
            if (heldForGood && record == 3) {
                fx.db->holdWriteLock();
                held = true;
            }
        };
        openAndUse(dlg, [&] {
            dlg.txtImportFName()->setText(path);
            QTest::mouseClick(dlg.cmdStart(), Qt::LeftButton);
        });
        QCOMPARE(fx.texts().mid(1),
                 QStringList{QStringLiteral("登録に失敗しました。\r\n") + ImportFixture::stoppedAt(3) + u'\n' + reason});
        QCOMPARE(fx.shown.last().icon, zq::MsgIcon::Critical);
        QCOMPARE(storedIds(), (QStringList{"00000", "00001", "00002"}));
        const QStringList logged = fx.db->errorLines();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().endsWith(QStringLiteral("インポートファイルの 3件目: ") + reason), qPrintable(logged.first()));
    }
};

QTEST_MAIN(TestImportHeld)
#include "test_importheld.moc"
