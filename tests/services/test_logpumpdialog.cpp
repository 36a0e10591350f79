// The log service's window: binding the gate library and its messages, the
// interval label, the settings dialogs, the closing by hand, the notification
// icon, the start and the stop through t_srv_ctrl; and its INI keys.
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "services/logpump/logpumpdialog.h"
#include "tests/platform/progresswait.h"
#include "tests/services/svcdb.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using zq::logpump::LogpumpDialog;
using zq::logpump::LogpumpSettings;

// Counts the show events of the object it watches.
struct ShowCounter : QObject
{
    // Grows by one per show event, a minimised show included, and is not lowered when the window
    // hides again.
    int count = 0;
    // Returns false so that the watched window still receives the event; the filter only observes.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++count;
        return false;
    }
};

// Builds the dialog inside the test process and works its widgets directly. All tests share one
// temporary folder and database, while the recorded messages and the prepared answer are reset for
// each.
class TestLogpumpDialog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    zq::db::DbLogin m_login;
    // Messages raised since init(), in order; tests that expect one check both the count and the
    // text.
    QList<zq::MsgRequest> m_shown;
    // Read at the moment a message is raised, so a test can change it between two calls.
    zq::MsgResult m_answer = zq::MsgResult::Ok;

    // Runs `step` on the modal dialog that the next call opens.
    template <typename D>
    void onModal(std::function<void(D *)> step)
    {
        // The timer fires only when events are next handled, which is inside the dialog's own
        // modal loop. So onModal has to be called before the dialog is opened, and the step has to
        // close it, or the opening call does not return. The step is captured by copy because
        // onModal has returned by then.
        QTimer::singleShot(0, this, [step] {
            // Gives null if no modal window is open or if it is of another type than D.
            auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
            QVERIFY(d);
            step(d);
        });
    }

private slots:
    void initTestCase()
    {
        m_login.path = m_dir.filePath(QStringLiteral("velmqz.db"));
        // Returns an empty string on success, otherwise the error text, which becomes the failure
        // message.
        const QString err = zq::test::prepareServiceDb(m_login.path);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void init()
    {
        m_shown.clear();
        m_answer = zq::MsgResult::Ok;
        // Records each message and answers at once, so no test waits for a click.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_shown << r;
            return m_answer;
        });
    }
    // The handler holds a pointer to this object, so it is taken out after each test.
    void cleanup() { zq::setMsgHandler({}); }

    void settingsFromTheIniFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QList<int>>("values"); // waitSec, logWaitInterval, icon, year, month, day
        QTest::addColumn<QString>("lock");
        // An empty INI has to give usable values: 1000 and 5 for the intervals, no icon and no
        // start date, shown as three zeros.
        QTest::newRow("defaults") << QByteArray() << QList<int>{1000, 5, 0, 0, 0, 0} << "GateLock.dat";
        // Sets each key to something other than its default, so a key that is not read shows up.
        // The icon is switched on by the word DISP, and the year has two digits.
        QTest::newRow("set") << QByteArray("[INTERVAL]\r\nWAIT_SEC=250\r\nLOG_WAIT_INTERVAL=2\r\n[ICON SECTION]\r\n"
                                           "DISP_ICON_IN_SYSTEM_TRAY=DISP\r\n[LOG SECTION]\r\nSTART_YEAR=24\r\n"
                                           "START_MONTH=2\r\nSTART_DAY=29\r\n[FILE]\r\nF_GATELOCK=lock/gl.dat\r\n")
                             << QList<int>{250, 2, 1, 24, 2, 29} << "lock/gl.dat";
        // The lock file lies in the data folder, where the manager takes it.
        QTest::newRow("data folder") << QByteArray("[FILE]\r\nDATA_DIR=data\r\n")
                                     << QList<int>{1000, 5, 0, 0, 0, 0} << "data/GateLock.dat";
    }
    void settingsFromTheIniFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QList<int>, values);
        QFETCH(QString, lock);
        const QString path = m_dir.filePath(QStringLiteral("ZQM2.ini"));
        QFile f(path);
        // The rows share one file name; truncating removes the keys of the row before.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
        // Closing writes out the buffered text before the settings are read from the same path.
        f.close();
        const LogpumpSettings s = zq::logpump::readLogpumpSettings(path);
        // Gathered in the order of the "values" column, with the icon flag turned into 0 or 1.
        QCOMPARE((QList<int>{s.waitSec, s.logWaitInterval, int(s.dispIcon), s.startYear, s.startMonth, s.startDay}),
                 values);
        // A relative lock path is taken from the folder of the INI file, not from the working
        // directory.
        QCOMPARE(s.gateLockPath, m_dir.filePath(lock));
    }

    // The request interval is the product of the two settings: 4 times 500 gives 2000, beside the
    // plain 500 of the log interval. The library is not bound here, so the label does not depend
    // on it.
    void intervalLabel()
    {
        LogpumpSettings s;
        s.waitSec = 500;
        s.logWaitInterval = 4;
        LogpumpDialog dlg(m_login, 2, s, m_dir.path());
        QCOMPARE(dlg.intervalText(), QStringLiteral("リクエスト発行間隔[2000] ㍉秒   ログ取得間隔[500] ㍉秒"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Logpump"));
    }

    // One row for each way the binding can end. An empty message stands for success; the other
    // rows use a folder with no library, or one whose library lacks the named function.
    void bindingTheGateLibrary_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("library missing") << m_dir.path() << "<<< tcpcom.dll LoadLibrary ERROR >>>";
        QTest::newRow("function missing") << QStringLiteral(PARTIAL_TCPCOM_DIR)
                                          << "<<< tcp_SetIdStringFormat GetProcAddress ERROR >>>";
        QTest::newRow("abort missing") << QStringLiteral(NO_ABORT_TCPCOM_DIR)
                                       << "<<< tcp_AbortConnection GetProcAddress ERROR >>>";
        QTest::newRow("complete") << qEnvironmentVariable("ZQ_BIN_DIR") << "";
    }
    void bindingTheGateLibrary()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        LogpumpDialog dlg(m_login, 2, LogpumpSettings(), folder);
        // The return value has to agree with the message: true exactly when none is expected.
        QCOMPARE(dlg.bindGateLibrary(), message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(m_shown.isEmpty());
            // The service object exists only after a successful binding; the failing rows check
            // that it stays null.
            QVERIFY(dlg.service());
        } else {
            // Exactly one message: the binding stops at the first thing it cannot find.
            QCOMPARE(m_shown.size(), 1);
            QCOMPARE(m_shown[0].text, message);
            QCOMPARE(m_shown[0].icon, zq::MsgIcon::Critical);
            QVERIFY(!dlg.service());
        }
    }

    // Opens the interval dialogs three times on one window and follows the label: 5 times 750
    // gives 3750, the cancelled 9 leaves it at that, and 2 times 750 gives 1500.
    void intervalDialogs()
    {
        LogpumpSettings s;
        LogpumpDialog dlg(m_login, 2, s, m_dir.path());
        onModal<zq::logpump::IntervalDialog>([this](zq::logpump::IntervalDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("IDC_1011"));
            QVERIFY(edit);
            QCOMPARE(edit->text(), QStringLiteral("1000"));
            edit->setText(QStringLiteral("abc"));
            // Text that is not a number must neither close the dialog nor reach the settings. The
            // same dialog then takes a valid value.
            d->accept();
            QVERIFY(d->isVisible()); // refused, still open
            QCOMPARE(m_shown.size(), 1);
            QCOMPARE(m_shown[0].text, QStringLiteral("入力された値が範囲を超えています！"));
            QCOMPARE(m_shown[0].icon, zq::MsgIcon::Critical);
            edit->setText(QStringLiteral("750"));
            d->accept();
        });
        dlg.openLogIntervalDialog();
        QCOMPARE(dlg.intervalText(), QStringLiteral("リクエスト発行間隔[3750] ㍉秒   ログ取得間隔[750] ㍉秒"));

        onModal<zq::logpump::IntervalDialog>([](zq::logpump::IntervalDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("IDC_1010"));
            QVERIFY(edit);
            QCOMPARE(edit->text(), QStringLiteral("5"));
            edit->setText(QStringLiteral("9"));
            d->reject(); // cancel changes nothing
        });
        dlg.openRequestIntervalDialog();
        // Had the cancelled 9 been taken over, the label would show 6750.
        QCOMPARE(dlg.intervalText(), QStringLiteral("リクエスト発行間隔[3750] ㍉秒   ログ取得間隔[750] ㍉秒"));

        onModal<zq::logpump::IntervalDialog>([](zq::logpump::IntervalDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("IDC_1010"))->setText(QStringLiteral("2"));
            d->accept();
        });
        dlg.openRequestIntervalDialog();
        QCOMPARE(dlg.intervalText(), QStringLiteral("リクエスト発行間隔[1500] ㍉秒   ログ取得間隔[750] ㍉秒"));
    }

    void startDateDialog()
    {
        LogpumpDialog dlg(m_login, 2, LogpumpSettings(), qEnvironmentVariable("ZQ_BIN_DIR"));
        // Needed first, because the chosen date is read back from the service, which exists only
        // after the binding.
        QVERIFY(dlg.bindGateLibrary());
        onModal<zq::logpump::StartDateDialog>([](zq::logpump::StartDateDialog *d) {
            auto *with = d->findChild<QRadioButton *>(QStringLiteral("IDC_1006"));
            auto *without = d->findChild<QRadioButton *>(QStringLiteral("IDC_1007"));
            auto *cal = d->findChild<QCalendarWidget *>(QStringLiteral("IDC_1009"));
            QVERIFY(with && without && cal);
            // With no date set, the dialog opens on the choice without a date, and the calendar is
            // locked until the other button is clicked.
            QVERIFY(without->isChecked());
            QVERIFY(!cal->isEnabled());
            with->click();
            QVERIFY(cal->isEnabled());
            cal->setSelectedDate(QDate(2024, 2, 29));
            d->accept();
        });
        dlg.openStartDateDialog();
        // A reference kept across the second dialog, so the last comparison sees the service's
        // current settings without fetching them again.
        const LogpumpSettings &s = dlg.service()->settings();
        QCOMPARE((QList<int>{s.startYear, s.startMonth, s.startDay}), (QList<int>{24, 2, 29}));

        // The stored 24, 2, 29 has to come back as 29 February 2024. Choosing "without" then
        // clears all three numbers instead of keeping the old date.
        onModal<zq::logpump::StartDateDialog>([](zq::logpump::StartDateDialog *d) {
            QVERIFY(d->findChild<QRadioButton *>(QStringLiteral("IDC_1006"))->isChecked());
            QCOMPARE(d->findChild<QCalendarWidget *>(QStringLiteral("IDC_1009"))->selectedDate(), QDate(2024, 2, 29));
            d->findChild<QRadioButton *>(QStringLiteral("IDC_1007"))->click();
            d->accept();
        });
        dlg.openStartDateDialog();
        QCOMPARE((QList<int>{s.startYear, s.startMonth, s.startDay}), (QList<int>{0, 0, 0}));
    }

    // Tries both answers on one window. With No the close is refused and ended is not emitted.
    void closingByHand()
    {
        LogpumpDialog dlg(m_login, 2, LogpumpSettings(), m_dir.path());
        QSignalSpy ended(&dlg, &LogpumpDialog::ended);
        m_answer = zq::MsgResult::No;
        dlg.close();
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].text, QStringLiteral("システムを終了してよろしいですか？"));
        QCOMPARE(m_shown[0].icon, zq::MsgIcon::Question);
        QCOMPARE(m_shown[0].buttons, zq::MsgButtons::YesNo);
        QCOMPARE(ended.count(), 0);
        m_answer = zq::MsgResult::Yes;
        dlg.findChild<QPushButton *>(QStringLiteral("IDOK"))->click();
        // One signal in total: the refused attempt before it left nothing pending.
        QCOMPARE(ended.count(), 1);
    }

    void aboutBox()
    {
        LogpumpDialog dlg(m_login, 2, LogpumpSettings(), m_dir.path());
        QString title, text;
        // The texts are copied out while the box is open and checked after it has closed. Every
        // label is joined into one string, so an extra one would show.
        onModal<QDialog>([&](QDialog *d) {
            title = d->windowTitle();
            for (auto *l : d->findChildren<QLabel *>())
                text += l->text();
            d->accept();
        });
        dlg.showAbout();
        QCOMPARE(title, QStringLiteral("Logpumpのﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(text, QStringLiteral("Logpump Version 1.0"));
    }

    void runsHiddenAndStopsOnRequest()
    {
        const QString lock = m_dir.filePath(QStringLiteral("GateLock.dat"));
        QFile(lock).open(QIODevice::WriteOnly);
        LogpumpSettings s;
        // A short wait keeps the test quick: with the default count of 5, requests are due every
        // 250 milliseconds.
        s.waitSec = 50;
        s.dispIcon = true; // no notification area on this platform: no icon
        s.gateLockPath = lock;
        LogpumpDialog dlg(m_login, 2, s, qEnvironmentVariable("ZQ_BIN_DIR"));
        QVERIFY(dlg.bindGateLibrary());
        QSignalSpy ended(&dlg, &LogpumpDialog::ended);
        // Declared after the dialog, so it is destroyed first; Qt drops a destroyed filter by
        // itself. It is installed before the start, so that a brief show during startup is counted
        // too.
        ShowCounter shows;
        dlg.installEventFilter(&shows);
        dlg.startService();
        // Compared with what the platform offers, so the check also holds where there is a
        // notification area.
        QCOMPARE(dlg.hasTrayIcon(), QSystemTrayIcon::isSystemTrayAvailable());

        // The ticks run (a status query is answered) without the window ever
        // being shown, not even minimised.
        const QString conn = QStringLiteral("dialog_inspect");
        QString why;
        QVERIFY(zq::db::openDatabase(conn, m_login, &why));
        // Clears the result together with posting the command, so the 1 awaited below can only be
        // a new answer. The row is that of server_id 1, not of the 2 passed to the constructor.
        zq::test::queryRows(conn, "UPDATE t_srv_ctrl SET req_cmd = 198, result = 0, res_detail = '' WHERE server_id = 1");
        // The service works inside this process, so the check has to be repeated while its ticks
        // get their turn.
        ZQ_TRY_COMPARE(zq::test::queryRows(conn, "SELECT result FROM t_srv_ctrl WHERE server_id = 1"),
                                  (QList<QStringList>{{"1"}}));
        QCOMPARE(shows.count, 0);
        QVERIFY(!dlg.isVisible());
        zq::test::queryRows(conn, "UPDATE t_srv_ctrl SET req_cmd = 199, result = 0, res_detail = '' WHERE server_id = 1");
        // The end is awaited through the signal, because the final result is 0, the same value the
        // request itself has just written.
        ZQ_TRY_COMPARE(ended.count(), 1);
        QCOMPARE(zq::test::queryRows(conn, "SELECT result, res_detail FROM t_srv_ctrl WHERE server_id = 1"),
                 (QList<QStringList>{{"0", "終了"}}));
        zq::db::closeDatabase(conn);
        // Checked again because ending must not bring the window up either.
        QCOMPARE(shows.count, 0);
        // No message while it ran or ended.
        QVERIFY(m_shown.isEmpty());
    }
};

// The dialogs are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestLogpumpDialog)
#include "test_logpumpdialog.moc"
