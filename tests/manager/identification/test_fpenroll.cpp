// The fingerprint enrol, verify and delete dialogs over the simulated scanner,
// a fresh database and a template file of the test's own.
#include "manager/identification/frmfpdelete.h"
#include "manager/identification/frmfpenroll.h"
#include "manager/identification/frmfpverify.h"
#include "manager/shell/timersuspend.h"
#include "tests/manager/identification/fpdialogfixture.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/settled.h"

#include "platform/ui/personinput.h"
#include "tests/platform/windowwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

using namespace zq::test;

namespace {
const QString kUser = QStringLiteral("0000000007");

// The manager's connection waits only briefly for a lock another connection
// holds (it waits seconds in use).
void shortenBusyWait()
{
    // SQLite keeps busy_timeout per connection, so it is set on the manager's named connection,
    // the one whose write has to give up. The test's own connection, which holds the lock, is not
    // touched. Both callers build the fixture before they call this.
    QSqlQuery q(QSqlDatabase::database(rdo_cntl::ConnectionName()));
    QVERIFY(q.exec(QStringLiteral("PRAGMA busy_timeout = 200")));
}

// A template because SetFpInfo is called on the concrete dialog class. The wait begins and the
// finger is set before show(), which does not block, so the test goes on at once and calls
// StartEnroll or StartVerify itself.
template <class Dialog>
void open(Dialog &d, qint16 fp, const QString &user = kUser)
{
    BeginPickerWait(&d);
    d.SetFpInfo(user, fp, QStringLiteral("山田 太郎"), GetFingerName(fp));
    d.show();
}
// The caption of the button tells the state: "中止" while a capture may run, "閉じる" once it has
// stopped and the next press closes the dialog.
bool stopped(QWidget *d) { return button(d, "cmdStopExit")->text() == QStringLiteral("閉じる"); }
} // namespace

// Each test builds its own FpFixture and declares it before the dialog, so the dialog is destroyed
// first and never outlives the scanner and database it uses. Captures are queued with present()
// and the run is then judged by reports, rows, template file, sounds, beeps and messages.
class TestFpEnroll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zq::ui::installPersonInput(*qApp); }

    // Each dialog opens with the focus on its first button, not on the
    // read-only name box above it.
    void dialogsOpenOnTheirFirstUsableControl_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("focus");
        QTest::newRow("enrol") << "frmFpEnroll" << "cmdStopExit";
        QTest::newRow("verify") << "frmFpVerify" << "cmdStopExit";
        QTest::newRow("delete") << "frmFpDelete" << "cmdDelete";
    }
    void dialogsOpenOnTheirFirstUsableControl()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, focus);
        FpFixture fx;
        // The generic parameter keeps the concrete type that open() needs. Only the return value
        // is converted to the common QDialog pointer.
        auto opened = [](auto d) -> std::unique_ptr<QDialog> {
            open(*d, 2);
            return d;
        };
        std::unique_ptr<QDialog> d = dialog == QLatin1String("frmFpEnroll")   ? opened(std::make_unique<frmFpEnroll>())
                                     : dialog == QLatin1String("frmFpVerify") ? opened(std::make_unique<frmFpVerify>())
                                                                              : opened(std::make_unique<frmFpDelete>());
        // Qt has a focus widget only in the active window, so activation comes before the
        // comparison. While there is none yet, the polled expression gives an empty name instead
        // of following a null pointer.
        d->activateWindow();
        QVERIFY(zq::test::windowActive(d.get()));
        QVERIFY(d->findChild<QLineEdit *>(QStringLiteral("txtName"))->isReadOnly());
        ZQ_TRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
        d->reject();
    }

    void enrolStoresTheTemplate()
    {
        FpFixture fx;
        frmFpEnroll d;
        fx.present(1, 1);
        fx.present(1, 2);
        open(d, 2);
        QVERIFY(g_bPickerWait);
        d.StartEnroll();
        ZQ_TRY_VERIFY(!d.isVisible());

        // A report is the outcome and the template id. The table was empty, so the first id is 1.
        QCOMPARE(fx.target.reports, (QList<std::pair<bool, qint32>>{{true, 1}}));
        // The columns are user_id, fp_no, tpl_id and edit_flag. The flag must be back at 0 when
        // the enrolment is complete.
        QCOMPARE(fx.fptpl(), (QList<QStringList>{{kUser, "2", "1", "0"}}));
        const Template tpl = templateOf(1, 1);
        // The template of the first capture is what gets stored; the second capture only has to
        // match it. A record is 800 bytes and id 1 is the first one in the file.
        QCOMPARE(fx.templateFile(), QByteArray(tpl.data(), 800));
        // Each capture gives 1 and then 2, and the stored template adds 11. The failure tests rely
        // on 11 being absent.
        QCOMPARE(fx.sounds, (QStringList{"1", "2", "1", "2", "11"}));
        QCOMPARE(fx.beeps, 1);
        QCOMPARE(info(&d), QStringLiteral("登録されました。"));
        QVERIFY(!g_bPickerWait);
        QVERIFY(!zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::Supervision));

        // The same object again: re-enrolling the finger keeps its id and
        // overwrites its record in place; another finger gets the next id.
        fx.present(1, 3);
        fx.present(1, 4);
        open(d, 2);
        d.StartEnroll();
        ZQ_TRY_VERIFY(!d.isVisible());
        const Template again = templateOf(1, 3);
        // The whole file is compared, so this shows both that record 1 now holds the new first
        // capture and that no second record was appended.
        QCOMPARE(fx.templateFile(), QByteArray(again.data(), 800));
        // Without a callback target it stores all the same and closes.
        SetTargetForm(nullptr);
        fx.present(2, 1);
        fx.present(2, 2);
        open(d, 5);
        d.StartEnroll();
        ZQ_TRY_VERIFY(!d.isVisible());
        QCOMPARE(fx.fptpl(), (QList<QStringList>{{kUser, "2", "1", "0"}, {kUser, "5", "2", "0"}}));
        // Id 2 occupies bytes 800 to 1599, so the file ends at 2 * 800 = 1600.
        QCOMPARE(fx.templateFile().size(), 1600);
        QCOMPARE(d.tplId(), qint16(2));
        // Three enrolments were stored, but the last had no target, so the count stays at the two
        // reports before it.
        QCOMPARE(fx.target.reports.size(), 2);
    }

    // The rows stop the enrolment at successive stages, and the sounds show how far it came: none
    // without a scanner, 1 while waiting for a finger, 1 and 2 after an image, and a second pair
    // once the first image has given a template.
    void enrolRefusals_data()
    {
        QTest::addColumn<QList<int>>("fingers"); // finger numbers to present, 0 = blank
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("two fingers") << QList<int>{1, 2} << "照合されませんでした。"
                                     << QStringList{"1", "2", "1", "2", "6"} << 2 << false;
        // The blank image comes first and fails as a template, so the good capture queued behind
        // it is never asked for and only one pair of sounds is heard.
        QTest::newRow("blank image") << QList<int>{0, 1} << "テンプレート作成失敗" << QStringList{"1", "2"} << 0
                                     << false;
        QTest::newRow("no finger") << QList<int>{} << "タイムアウトしました。" << QStringList{"1"} << 0 << false;
        QTest::newRow("no scanner") << QList<int>{1, 1} << "指紋ｽｷｬﾅを接続してやり直して下さい。" << QStringList{}
                                    << 1 << true;
    }
    void enrolRefusals()
    {
        QFETCH(QList<int>, fingers);
        QFETCH(QString, message);
        QFETCH(QStringList, sounds);
        QFETCH(int, beeps);
        QFETCH(bool, unplugged);
        FpFixture fx;
        // The number rises only for real fingers, because the blank branch does not evaluate
        // capture++. The list {1, 1} thus gives captures 1 and 2 of finger 1, two different images
        // of the same finger.
        quint32 capture = 1;
        for (int f : fingers)
            fx.present(f ? zq::fp::fingerCapture(f, capture++) : zq::fp::blankImage());
        // The simulator takes the mere presence of this file as a missing scanner. Opening it for
        // writing creates it, which has to happen before StartEnroll looks for the device.
        if (unplugged)
            QFile(fx.scanner->folder() + QStringLiteral("/unplugged")).open(QIODevice::WriteOnly);
        frmFpEnroll d;
        open(d, 0);
        d.StartEnroll();
        ZQ_TRY_COMPARE(info(&d), message);
        // Nothing of the capture is left to run, no sound still to come.
        ZQ_TRY_VERIFY(zq::test::NoTimerRunning(&d));
        QVERIFY(zq::test::PostedEventsRan());
        QCOMPARE(fx.sounds, sounds);
        QCOMPARE(fx.beeps, beeps);
        QVERIFY(fx.fptpl().isEmpty());
        QVERIFY(!QFile::exists(g_TemplatePath));
        QVERIFY(!zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::Supervision));
        if (unplugged) {
            // "中止" with "リトライ" disabled; a first press makes it "閉じる".
            QCOMPARE(button(&d, "cmdStopExit")->text(), QStringLiteral("中止"));
            QVERIFY(!button(&d, "cmdRetry")->isEnabled());
            button(&d, "cmdStopExit")->click();
        }
        QVERIFY(stopped(&d));
        QVERIFY(button(&d, "cmdRetry")->isEnabled());
        // With nothing queued, exactly kAttempts reads return 0 before the dialog gives up.
        if (message == QStringLiteral("タイムアウトしました。"))
            QCOMPARE(fx.calls(QStringLiteral("GetImageWait=0")), FpCaptureDialog::kAttempts);
        button(&d, "cmdStopExit")->click(); // "閉じる"
        QVERIFY(!d.isVisible());
        // There is one failed report in all, even in the unplugged case, which takes two presses
        // to close.
        QCOMPARE(fx.target.reports, (QList<std::pair<bool, qint32>>{{false, 0}}));
        QVERIFY(!g_bPickerWait);
    }

    void stopRetryAndEsc()
    {
        FpFixture fx;
        frmFpEnroll d;
        // A long pause between attempts: the stop lands between two of them.
        FpCaptureDialog::setAttemptIntervalMs(300);
        // Nothing is queued for the scanner, so the capture keeps trying until it is stopped.
        open(d, 1);
        d.StartEnroll();
        ZQ_TRY_VERIFY(fx.calls(QStringLiteral("GetImageWait")) >= 1);
        // The supervision timer is suspended for as long as a capture runs. After a stop it is
        // released only when the capture notices, hence the polling below; after Esc it is already
        // released when the key press returns.
        QVERIFY(zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::Supervision));
        button(&d, "cmdStopExit")->click();
        QCOMPARE(info(&d), QStringLiteral("中止ボタンが押されました。"));
        QVERIFY(stopped(&d));
        const int attempts = fx.calls(QStringLiteral("GetImageWait"));
        ZQ_TRY_VERIFY(!zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::Supervision));
        // The capture noticed the stop and ended without another attempt.
        ZQ_TRY_VERIFY(zq::test::NoTimerRunning(&d));
        QVERIFY(zq::test::PostedEventsRan());
        QCOMPARE(fx.calls(QStringLiteral("GetImageWait")), attempts);

        // "リトライ" starts over with the scanner search and a new template.
        FpCaptureDialog::setAttemptIntervalMs(5);
        // These are queued only now, because the first run would have consumed them. The attempt
        // interval belongs to the class and not to this dialog, so the 300 ms would otherwise slow
        // the retry as well.
        fx.present(3, 1);
        fx.present(3, 2);
        button(&d, "cmdRetry")->click();
        ZQ_TRY_VERIFY(!d.isVisible());
        // One search came from StartEnroll and one from the retry.
        QCOMPARE(fx.calls(QStringLiteral("ScannforDevice")), 2);
        // The stop itself reported nothing, so the success after the retry is the only entry.
        QCOMPARE(fx.target.reports, (QList<std::pair<bool, qint32>>{{true, 1}}));

        // Esc closes without a report and still ends the opener's wait; the
        // next use starts from the dialog's first look.
        fx.target.reports.clear();
        // Without this the wait below would be satisfied at once by the GetImageWait calls of the
        // earlier runs, and Esc could arrive before the new capture had begun.
        fx.scanner->clearTrace();
        open(d, 1);
        d.StartEnroll();
        ZQ_TRY_VERIFY(fx.calls(QStringLiteral("GetImageWait")) >= 1);
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QVERIFY(!g_bPickerWait);
        QVERIFY(fx.target.reports.isEmpty());
        QVERIFY(!zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::Supervision));
        open(d, 1);
        QCOMPARE(info(&d), QStringLiteral("指を置いて下さい。"));
        QCOMPARE(button(&d, "cmdStopExit")->text(), QStringLiteral("中止"));
        d.close();
        QVERIFY(!g_bPickerWait);
    }

    void failedWritesStoreNothing_data()
    {
        QTest::addColumn<QString>("setup"); // SQL run first
        QTest::addColumn<bool>("rowExists"); // the finger already has tpl_id 1
        QTest::addColumn<bool>("fileIsFolder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged"); // the error-log line's text starts so
        const QString failed = QStringLiteral("指紋情報の登録に失敗しました。");
        const QString row = QStringLiteral("frmFpEnroll: l_fptpl user_id = %1 fp_no = 4").arg(kUser);
        QTest::newRow("insert refused")
            << "CREATE TRIGGER t BEFORE INSERT ON l_fptpl BEGIN SELECT RAISE(ABORT, 'no'); END" << false << false
            << failed << row + ": no";
        // The finger needs an existing row here, so that the dialog updates instead of inserting.
        // The refused step is setting edit_flag to 1, and the old record must still be in the file
        // afterwards.
        QTest::newRow("mark refused")
            << "CREATE TRIGGER t BEFORE UPDATE ON l_fptpl BEGIN SELECT RAISE(ABORT, 'no'); END" << true << false
            << failed << row + " edit_flag = 1: no";
        // BEGIN IMMEDIATE takes SQLite's write lock without changing anything, so the dialog can
        // still read but its insert is refused.
        QTest::newRow("database locked") << "BEGIN IMMEDIATE" << false << false << failed
                                         << row + ": database is locked";
        // The template path is made a folder, so the file cannot be written and the new row must
        // not remain either. The log text is given only up to the reason, as the check compares
        // just its beginning.
        QTest::newRow("template file unwritable") << QString() << false << true << failed
                                                  << "frmFpEnroll: template 1: ";
        // The ids 1 to 32767 go to users '9000000001' onwards, none of them kUser. The next id
        // would be 32768, one more than a qint16 can hold.
        QTest::newRow("ids used up")
            << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) "
               "INSERT INTO l_fptpl (user_id, fp_no, tpl_id, edit_flag) SELECT printf('9%09d', i), 0, i, 0 FROM n"
            << false << false << "指紋の登録数が上限に達しているため、登録できません。"
            << row + ": new template id 32768 is out of range";
    }
    void failedWritesStoreNothing()
    {
        QFETCH(QString, setup);
        QFETCH(bool, rowExists);
        QFETCH(bool, fileIsFolder);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        FpFixture fx;
        // Finger 9 differs from the finger 4 enrolled below, so an overwritten record would show
        // in the file comparison.
        const Template old = templateOf(9, 1);
        if (rowExists) {
            fx.db.exec(QStringLiteral("INSERT INTO l_fptpl VALUES (?, 4, 1, 0)"), {kUser});
            fx.writeRecord(1, old);
        }
        if (!setup.isEmpty())
            fx.db.exec(setup);
        // A lock held by another connection: the dialog's write gives up soon.
        const auto unlock = qScopeGuard([&] {
            // Only the locked case has a transaction open. The guard is declared after the
            // fixture, so it rolls back before the fixture goes, also when a check fails and
            // returns early.
            if (setup.startsWith(QLatin1String("BEGIN")))
                fx.db.exec(QStringLiteral("ROLLBACK"));
        });
        shortenBusyWait();
        if (fileIsFolder)
            QVERIFY(QDir().mkpath(g_TemplatePath));
        // Counted after the setup SQL, which may itself have added 32767 rows.
        const QString rowsBefore = fx.db.column(QStringLiteral("SELECT count(*) FROM l_fptpl")).join(',');
        const QByteArray fileBefore = fx.templateFile();

        frmFpEnroll d;
        fx.present(4, 1);
        fx.present(4, 2);
        open(d, 4);
        d.StartEnroll();
        // A failed save closes the dialog by itself, unlike the refusals during capture, which
        // leave it open for a retry.
        ZQ_TRY_VERIFY(!d.isVisible());
        QCOMPARE(fx.messages, QStringList{message});
        QCOMPARE(fx.target.reports, (QList<std::pair<bool, qint32>>{{false, 0}}));
        QCOMPARE(fx.db.column(QStringLiteral("SELECT count(*) FROM l_fptpl")).join(','), rowsBefore);
        QCOMPARE(fx.templateFile(), fileBefore);
        QCOMPARE(fx.db.column(QStringLiteral("SELECT count(*) FROM l_fptpl WHERE user_id = '%1'").arg(kUser)),
                 QStringList{rowExists ? "1" : "0"});
        QVERIFY(!fx.sounds.contains(QStringLiteral("11")));
        QCOMPARE(fx.db.errorLines().size(), 1);
        // The database's reason under the driver's number, not 0.
        const QString line = fx.db.errorLines().constFirst();
        // Everything from the fourth comma-separated field on is taken, so commas inside the text
        // do not cut it short.
        QVERIFY2(line.section(QLatin1Char(','), 3).startsWith(logged), qPrintable(line));
        // toInt() also gives 0 for a missing or non-numeric field, so this fails for those too.
        QVERIFY2(line.section(QLatin1Char(','), 2, 2).toInt() != 0, qPrintable(line));
    }

    void deleteDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("logged"); // the error-log line's text, if any
        const QString row = QStringLiteral("frmFpDelete: l_fptpl user_id = %1 fp_no = 3: ").arg(kUser);
        QTest::newRow("削除") << "cmdDelete" << "" << true << QStringList{} << "";
        QTest::newRow("中止") << "cmdStopExit" << "" << false << QStringList{} << "";
        QTest::newRow("delete fails")
            << "cmdDelete" << "CREATE TRIGGER t BEFORE DELETE ON l_fptpl BEGIN SELECT RAISE(ABORT, 'no'); END" << false
            << QStringList{"削除に失敗しました。\nno"} << row + "no";
        QTest::newRow("database locked") << "cmdDelete" << "BEGIN IMMEDIATE" << false
                                         << QStringList{"削除に失敗しました。\ndatabase is locked"}
                                         << row + "database is locked";
    }
    void deleteDialog()
    {
        QFETCH(QString, button);
        QFETCH(QString, refuse); // SQL run before the dialog opens
        QFETCH(bool, deleted);
        QFETCH(QStringList, messages);
        QFETCH(QString, logged);
        FpFixture fx;
        // Fingers and template ids run in opposite order, finger 3 with id 2 and finger 4 with id
        // 1, so a mix-up of the two would delete the wrong row and show below.
        fx.db.exec(QStringLiteral("INSERT INTO l_fptpl VALUES (?, 3, 2, 0), (?, 4, 1, 0)"), {kUser, kUser});
        fx.writeRecord(1, templateOf(1, 1));
        fx.writeRecord(2, templateOf(2, 1));
        const QByteArray file = fx.templateFile();
        if (!refuse.isEmpty())
            fx.db.exec(refuse);
        bool locked = refuse.startsWith(QLatin1String("BEGIN")); // held by the test's own connection
        auto unlock = [&] {
            // The flag is cleared as it is read, so the call after the click and the one from the
            // guard together roll back only once.
            if (std::exchange(locked, false))
                fx.db.exec(QStringLiteral("ROLLBACK"));
        };
        const auto unlockAtEnd = qScopeGuard(unlock);
        shortenBusyWait();

        frmFpDelete d;
        open(d, 3);
        QCOMPARE(info(&d), QStringLiteral("指紋データ削除します。よろしいですか？"));
        QVERIFY(d.isLoaded());
        // The helper is qualified because the fetched string named button hides it. The delete,
        // including any wait for the lock, is finished when the click returns, so the checks below
        // need no polling.
        QTest::mouseClick(zq::test::button(&d, qPrintable(button)), Qt::LeftButton);
        unlock();
        const QStringList lines = fx.db.errorLines();
        QCOMPARE(lines.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty()) {
            QCOMPARE(lines.first().section(QLatin1Char(','), 3), logged);
            QVERIFY2(lines.first().section(QLatin1Char(','), 2, 2).toInt() != 0, qPrintable(lines.first()));
        }
        QVERIFY(!d.isVisible());
        QVERIFY(!d.isLoaded());
        QVERIFY(!g_bPickerWait);
        // A cancelled and a failed delete report alike, as false with id 0; only the message and
        // the log tell them apart.
        QCOMPARE(fx.target.reports, (QList<std::pair<bool, qint32>>{{deleted, 0}}));
        QCOMPARE(fx.messages, messages);
        QCOMPARE(fx.fptpl().size(), deleted ? 1 : 2);
        // With finger 3 deleted the first row left is finger 4 with id 1; otherwise finger 3 with
        // id 2 still leads.
        QCOMPARE(fx.fptpl().first(), (QStringList{kUser, deleted ? "4" : "3", deleted ? "1" : "2", "0"}));
        QCOMPARE(fx.templateFile(), file); // the record stays
    }

    void verifyDialog()
    {
        FpFixture fx;
        // Only finger 1 has a usable template. Finger 2 names record 3 of a file that gets two,
        // and finger 5 has id 40000, above the 32767 of a qint16.
        fx.db.exec(QStringLiteral("INSERT INTO l_fptpl VALUES (?, 1, 1, 0), (?, 2, 3, 0), (?, 5, 40000, 0)"),
                   {kUser, kUser, kUser});
        fx.writeRecord(1, templateOf(6, 1));
        fx.writeRecord(2, templateOf(7, 1)); // record 3 stays beyond the end
        frmFpVerify d;

        // Match: sounds 1, 2, then 5 as it closes; nothing is reported.
        fx.present(6, 2);
        open(d, 1);
        // The template is read while the dialog opens, before any capture, so the result is known
        // as soon as open() returns.
        QVERIFY(d.templateLoaded());
        d.StartVerify();
        ZQ_TRY_VERIFY(!d.isVisible());
        QCOMPARE(fx.sounds, (QStringList{"1", "2", "5"}));
        QCOMPARE(info(&d), QStringLiteral("照合しました。"));

        // Another finger: no match, stopped.
        fx.sounds.clear();
        // Finger 7 does have a template in the file, as record 2. It must still fail, because the
        // comparison is with the record of the chosen finger only.
        fx.present(7, 2);
        open(d, 1);
        d.StartVerify();
        ZQ_TRY_VERIFY(stopped(&d));
        QCOMPARE(info(&d), QStringLiteral("照合されませんでした。"));
        QCOMPARE(fx.sounds, (QStringList{"1", "2", "6"}));
        QCOMPARE(fx.beeps, 1);
        button(&d, "cmdStopExit")->click();
        QVERIFY(!d.isVisible());

        // No template for the finger (no row, id out of range, record never
        // written): the message, and no capture against what the buffer held
        // before, although finger 6 lies on the scanner.
        fx.present(6, 3);
        // In turn: no row at all, a record beyond the end of the file, and an id out of range.
        for (qint16 fp : {0, 2, 5}) {
            fx.messages.clear();
            fx.scanner->clearTrace();
            open(d, fp);
            QCOMPARE(fx.messages, QStringList{"指紋情報の取得に失敗しました。"});
            QVERIFY(!d.templateLoaded());
            d.StartVerify();
            // No capture was started.
            QVERIFY(zq::test::NoTimerRunning(&d));
            QVERIFY(zq::test::PostedEventsRan());
            QVERIFY(fx.scanner->trace().isEmpty());
            // The capture of finger 6 is still waiting in the queue after every round, so no round
            // consumed it.
            QCOMPARE(fx.queued(), 1);
            QVERIFY(stopped(&d));
            // A retry could not help without a template to compare with, so only closing is
            // offered.
            QVERIFY(!button(&d, "cmdRetry")->isEnabled());
            button(&d, "cmdStopExit")->click();
            QVERIFY(!d.isVisible());
        }
        // This covers the whole test: neither a match, nor a mismatch, nor a missing template is
        // reported to the opener.
        QVERIFY(fx.target.reports.isEmpty());
        QVERIFY(fx.fptpl().size() == 3);
    }
};

QTEST_MAIN(TestFpEnroll)
#include "test_fpenroll.moc"
