// frmListMix on a fresh installed database with a fixed clock (today is
// 2024/05/10): the automatic display (21 newest rows, new rows on top, filters
// locked, a manual display never reloaded, the active screen only), the
// filters of a manual display, the period checks, the CSV file's bytes and its
// failures, 100,001 matching rows, and the index behind the list's query.
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/datebox.h"
#include "manager/logs/frmlistmix.h"
#include "manager/logs/logshooks.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/withoutcapabilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

// The tests compare these texts with the whole message, so they have to match the screen's wording
// character for character. This one is expected when either end is empty, incomplete or no real
// day; kBadPeriod when both days exist but the first is the later.
const QString kBadDate = QStringLiteral("日付を正しく指定してください。");
const QString kBadPeriod = QStringLiteral("期間の指定を正しく入力してください。");
// This text is also the beginning of kCsvInUse, so only a comparison of the full message tells the
// two failures apart; a test for "contains" or "starts with" would take one for the other.
const QString kCsvFailed = QStringLiteral("CSVファイルの出力に失敗しました。");
const QString kCsvInUse =
    QStringLiteral("CSVファイルの出力に失敗しました。保存先ファイルを開いている場合は閉じてください。");

// The text fields are UTF-8 literals that addDay() converts. kDay fills the struct by position,
// and five neighbouring fields have the same type, so a swapped pair of values still compiles and
// only shows up as wrong rows.
struct LogRow
{
    // Besides log_id, addLog() derives three more columns from it: the message, the user ID and
    // the department ID (id % 3). Id 4 gives "m4", user "4" and department "1".
    int id;
    const char *dt;
    // The filter cases tie the values to the list types: 1 is listed as an authentication log, 30
    // as an operation log and 28 as an error log; list type 3 takes them all.
    int type;
    const char *user;
    const char *emp;
    const char *gate;
    const char *mode;
    const char *zone;
};

// One day of logs (2024/05/09) with the days around it. The message is "m"
// and the id, so a grid row names its log.
const LogRow kDay[] = {
    {1, "2024/05/09 10:00:00", 1, "O'Brien", "総務部", "正面ゲート", "入室", "本館"},
    {2, "2024/05/09 10:00:00", 30, "山田太郎", "総務部", "正面ゲート", "入室", "本館"},
    {3, "2024/05/09 10:00:00", 1, "山田花子", "営業部", "裏口", "退室", "別館"},
    {4, "2024/05/09 09:00:00", 28, "100%加藤", "営業部", "裏口", "退室", "別館"},
    {5, "2024/05/09 00:00:00", 1, "A_B", "経理", "正面ゲート", "入室", "本館"},
    {6, "2024/05/09 23:59:59", 1, "AxB", "経理", "正面ゲート", "退室", "本館"},
    {7, "2024/05/08 23:59:59", 1, "山田一郎", "総務部", "正面ゲート", "入室", "本館"},
    {8, "2024/05/10 00:00:00", 1, "山田次郎", "総務部", "正面ゲート", "入室", "本館"},
};

} // namespace

// Each test function, and each data row of one, runs between init() and cleanup() with its own
// database. The clock, the message handler and the file chooser are global settings that outlive a
// test, so what init() installs has to be taken back in cleanup().
class TestLogList : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;
    // Message texts in the order they were shown. A test that expects no message checks that the
    // list is empty, which also catches a database error the screen reports in a message box.
    QStringList m_messages;
    // The chooser reads this at the moment it is called, so a test may point it elsewhere after
    // init(), as csvFailures() does for the missing folder.
    QString m_chosenFile;
    int m_chooserCalls = 0;

    // The defaults are values that no row of kDay has, so a test that cares only about time and
    // type can leave them out. The IDs are stored short and expected back padded: user "30" as
    // "0000000030" in the grid, department "1" as "00001" in the CSV file.
    void addLog(int id, const QString &dt, int type, const QString &user = QStringLiteral("利用者"),
                const QString &emp = QStringLiteral("部署"), const QString &gate = QStringLiteral("ゲート"),
                const QString &mode = QStringLiteral("入室"), const QString &zone = QStringLiteral("ゾーン"))
    {
        // The varying values are bound, not written into the text, so names such as O'Brien or
        // 100%加藤 reach the table unchanged. The constants for gate ID, address and authentication
        // method reappear literally in the lines csvFile_data() expects.
        m_db->exec(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, guser_id, "
                                  "user_id, user_name, emp_id, emp_name, gate_id, gate_name, gate_mode, ip_addr, "
                                  "zone_name, gauth_type_name, gauth_type) "
                                  "VALUES (?, ?, ?, ?, '1234', ?, ?, ?, ?, '00002', ?, ?, '10.0.0.2', ?, 'カード', 2)"),
                   {id, dt, type, QStringLiteral("m%1").arg(id), QString::number(id), user,
                    QString::number(id % 3), emp, gate, mode, zone});
    }
    // The rows go in by id, which is not their time order (m5 is at midnight, m6 at the day's last
    // second), so a list that came out in insertion order would fail the comparisons.
    void addDay()
    {
        for (const LogRow &r : kDay)
            addLog(r.id, QString::fromUtf8(r.dt), r.type, QString::fromUtf8(r.user), QString::fromUtf8(r.emp),
                   QString::fromUtf8(r.gate), QString::fromUtf8(r.mode), QString::fromUtf8(r.zone));
    }

    // The messages ("m<id>") of the grid's data rows, top to bottom.
    static QStringList shown(const frmListMix &w)
    {
        QStringList out;
        // Starts below the caption row, so a grid without data gives an empty list. Column 2 holds
        // the message, which is the only column needed to identify a log.
        for (int r = w.msfLogGateOpe()->FixedRows(); r < w.msfLogGateOpe()->Rows(); ++r)
            out << w.msfLogGateOpe()->TextMatrix(r, 2);
        return out;
    }
    // Keeps the order given: ids({2, 1}) is m2, m1. The comparisons with shown() therefore check
    // the sort order as well as the set of rows.
    static QStringList ids(const QList<int> &list)
    {
        QStringList out;
        for (int id : list)
            out << QStringLiteral("m%1").arg(id);
        return out;
    }

    // An open list with automatic display switched off and the filter given.
    std::unique_ptr<frmListMix> manual(int listType, const QString &from, const QString &to)
    {
        // The caller owns the window, and as a local of the test function it is destroyed before
        // cleanup() closes the database it reads from.
        auto w = std::make_unique<frmListMix>();
        w->show();
        // Goes before the search, since the filters and both buttons are locked while automatic
        // display is on, and click() on a disabled button does nothing. The name boxes and the
        // door mode keep their initial state for the caller to set.
        w->chbAutoRead()->setChecked(false);
        w->cmbListType()->setCurrentIndex(listType);
        w->imDateFrom()->setText(from);
        w->imDateTo()->setText(to);
        return w;
    }

    QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened gives the same empty result as an empty file, so a test
        // that a file is absent has to ask QFile::exists() instead.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = m_db->open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Has to be in place before a list is built: the constructor already fills in the period
        // from the clock, here 2024/05/03 to 2024/05/10. With the real date the fixed log times
        // would fall outside it.
        zq::setClockOverride([] { return QDateTime(QDate(2024, 5, 10), QTime(12, 0)); });
        m_messages.clear();
        // Answers at once in place of a message box, which would otherwise wait for a click.
        // badPeriod() puts its own handler over this one.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            return zq::MsgResult::Ok;
        });
        m_chooserCalls = 0;
        m_chosenFile = m_db->filePath(QStringLiteral("out.csv"));
        zq::logs::SetCsvFileChooser([this](QWidget *, const zq::logs::CsvFileRequest &r) {
            // The save form for "*.csv" files; anything else chooses nothing.
            ++m_chooserCalls;
            // A request for another form or another file filter gets an empty name, which means
            // cancelled. No file is then written and the comparison of the bytes fails, while
            // m_chooserCalls has still counted the call.
            const bool asExpected =
                r.form == zq::logs::CsvFileRequest::Form::Save && r.filters == QStringList{QStringLiteral("*.csv")};
            return asExpected ? m_chosenFile : QString();
        });
    }
    void cleanup()
    {
        // The handlers capture this, or locals of a test that has already returned, so they are
        // dropped before the next test starts.
        zq::logs::SetCsvFileChooser({});
        zq::setMsgHandler({});
        zq::setClockOverride({});
        m_db.reset();
    }

    void automaticDisplayShowsTheNewest21AndNewRowsOnTop()
    {
        // 30 authentication logs of today, two of them at the same second
        // (the later id first), among rows the list must leave out.
        for (int i = 1; i <= 30; ++i)
            addLog(i, QStringLiteral("2024/05/10 08:%1:00").arg(i == 30 ? 29 : i, 2, 10, QLatin1Char('0')), 1);
        // Later than the 30 authentication logs, so it would take the top row if the automatic
        // display did not filter by type.
        addLog(100, QStringLiteral("2024/05/10 09:00:00"), 30);  // an operation log
        addLog(101, QStringLiteral("2024/05/02 23:59:59"), 1);   // before the period
        // One second past the period's last day, which counts up to 23:59:59. As the newest row of
        // all it would stand on top if the end were not checked.
        addLog(102, QStringLiteral("2024/05/11 00:00:00"), 1);   // after it

        frmListMix w;
        QCOMPARE(w.windowTitle(), QStringLiteral("ゲート認証リスト"));
        QCOMPARE(w.imDateFrom()->displayText(), QStringLiteral("2024/05/03"));
        QCOMPARE(w.imDateTo()->displayText(), QStringLiteral("2024/05/10"));
        QVERIFY(w.chbAutoRead()->isChecked());
        const QList<QWidget *> locked = {w.cmbListType(), w.imDateFrom(),  w.imDateTo(),    w.txtUserName(),
                                         w.txtEmpName(),  w.txtGateName(), w.cmbDoorMode(), w.txtZoneName(),
                                         w.cmdSearch(),   w.cmdPrintCSV()};
        for (QWidget *c : locked)
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        // Only the caption row: building the window loads no data. Rows() counts that row, hence
        // the "1 +" in the comparisons below.
        QCOMPARE(w.msfLogGateOpe()->Rows(), 1);
        QCOMPARE(w.msfLogGateOpe()->TextMatrix(0, 0), QStringLiteral("日時"));

        w.show();
        ZQ_TRY_COMPARE(w.msfLogGateOpe()->Rows(), 1 + frmListMix::kAutoRows);
        // Logs 30 and 29 share 08:29:00, so the higher id leads. Ids 28 down to 10 add 19 rows,
        // which makes 21; ids 1 to 9 no longer fit.
        QStringList expected = ids({30, 29});
        for (int i = 28; i >= 10; --i)
            expected << QStringLiteral("m%1").arg(i);
        QCOMPARE(shown(w), expected);
        const QStringList top = {"2024/05/10 08:29:00", "1", "m30", "0000000030", "利用者", "部署",
                                 "ゲート",              "入室", "ゾーン", "カード"};
        for (int c = 0; c < top.size(); ++c)
            QCOMPARE(w.msfLogGateOpe()->TextMatrix(1, c), top[c]);

        // Newer than every other listed row, so it enters at the top on a timer tick and the
        // oldest, m10, drops out: the row count stays the same.
        addLog(31, QStringLiteral("2024/05/10 11:59:59"), 1);
        ZQ_TRY_COMPARE(w.msfLogGateOpe()->TextMatrix(1, 2), QStringLiteral("m31"));
        QCOMPARE(w.msfLogGateOpe()->Rows(), 1 + frmListMix::kAutoRows);
        QVERIFY(m_messages.isEmpty());

        // Switched off: the filters unlock and the display stays as it is.
        w.chbAutoRead()->setChecked(false);
        for (QWidget *c : locked)
            QVERIFY(c->isEnabled());
        // Same second as m31 but a higher id, so a reload would put it on top. The tick is called
        // directly, so the check needs no waiting.
        addLog(32, QStringLiteral("2024/05/10 11:59:59"), 1);
        w.timAutoRead_Timer();
        QCOMPARE(w.msfLogGateOpe()->TextMatrix(1, 2), QStringLiteral("m31"));
    }

    void manualDisplayIsNeverReloaded()
    {
        addLog(1, QStringLiteral("2024/05/10 08:00:00"), 1);
        auto w = manual(0, QStringLiteral("2024/05/10"), QStringLiteral("2024/05/10"));
        w->cmdSearch()->click();
        QCOMPARE(shown(*w), ids({1}));
        // Matches the displayed filter and is newer than m1, so any reload would show it above m1.
        addLog(2, QStringLiteral("2024/05/10 09:00:00"), 1);
        w->timAutoRead_Timer();
        // Real ticks of the front list's timer, as after the list is brought forward.
        QSignalSpy ticks(w->timAutoRead(), &QTimer::timeout);
        w->timAutoRead()->start();
        ZQ_TRY_VERIFY(!ticks.isEmpty());
        // A tick that finds the list behind another screen stops the timer, as
        // onlyTheScreenInFrontRefreshes() shows. A timer still running after its timeout therefore
        // means the tick got past that check and left the rows alone for the other reason, the
        // manual display.
        QVERIFY(w->timAutoRead()->isActive()); // ticked as the list in front
        QCOMPARE(shown(*w), ids({1}));
    }

    void onlyTheScreenInFrontRefreshes()
    {
        // The main window's screens as its stack holds them: only the page in
        // front is shown.
        QStackedWidget client;
        // The stack takes ownership of its pages in addWidget(), so they are created with new and
        // not deleted here, apart from the one whose closing is tested.
        auto *list = new frmListMix;
        auto *other = new QWidget;
        client.addWidget(list);
        client.addWidget(other);
        client.setCurrentWidget(other); // another screen in front
        client.show();
        list->timAutoRead_Timer();
        // A tick behind another screen not only skips the reading but stops the timer, so a hidden
        // list costs no further queries until it is shown again.
        QVERIFY(!list->timAutoRead()->isActive());
        addLog(1, QStringLiteral("2024/05/10 08:00:00"), 1);
        list->timAutoRead_Timer();
        // Still only the caption row, although a matching log is stored: the tick did not read for
        // a page that is not in front.
        QCOMPARE(list->msfLogGateOpe()->Rows(), 1);

        client.setCurrentWidget(list); // brought forward
        QVERIFY(list->timAutoRead()->isActive());
        ZQ_TRY_COMPARE(shown(*list), ids({1}));

        client.setCurrentWidget(other);
        list->timAutoRead_Timer();
        QVERIFY(!list->timAutoRead()->isActive());
        // Deleting the current page removes it from the stack, which then shows the remaining one.
        // The list gets no call of its own here; being shown has to be enough to restart its
        // timer.
        delete other; // the screen in front closes and uncovers the list
        QVERIFY(list->timAutoRead()->isActive());
        addLog(2, QStringLiteral("2024/05/10 09:00:00"), 1);
        ZQ_TRY_COMPARE(shown(*list), ids({2, 1}));
    }

    // Each case runs on kDay with the period 2024/05/09 only. m7 lies one second before that day
    // and m8 one second after it, so both ends of the period are checked by each case, even where
    // their names match, as with "山田".
    void filters_data()
    {
        QTest::addColumn<int>("listType");
        QTest::addColumn<QStringList>("names"); // user, department, gate, zone
        QTest::addColumn<int>("doorMode");
        QTest::addColumn<QList<int>>("expected");
        const QStringList none = {"", "", "", ""};
        // Newest first; at the same second the higher log type, then the higher id.
        QTest::newRow("one whole day, all logs") << 3 << none << 0 << QList<int>{6, 2, 3, 1, 4, 5};
        QTest::newRow("authentication logs") << 0 << none << 0 << QList<int>{6, 3, 1, 5};
        QTest::newRow("operation logs") << 1 << none << 0 << QList<int>{2};
        QTest::newRow("error logs") << 2 << none << 0 << QList<int>{4};
        QTest::newRow("name with a quote") << 3 << QStringList{"O'Brien", "", "", ""} << 0 << QList<int>{1};
        QTest::newRow("name is a prefix") << 3 << QStringList{"山田", "", "", ""} << 0 << QList<int>{2, 3};
        // The list puts its own % after the typed text, so "%田" becomes "%田%" and finds 田 anywhere
        // in the name, as in 山田太郎 and 山田花子.
        QTest::newRow("typed % matches any text") << 3 << QStringList{"%田", "", "", ""} << 0 << QList<int>{2, 3};
        // Finds AxB (m6) as well as A_B (m5), because the typed characters keep their LIKE meaning
        // and are not escaped.
        QTest::newRow("typed _ matches one character") << 3 << QStringList{"A_B", "", "", ""} << 0 << QList<int>{6, 5};
        QTest::newRow("department") << 3 << QStringList{"", "営業", "", ""} << 0 << QList<int>{3, 4};
        QTest::newRow("gate") << 3 << QStringList{"", "", "正面", ""} << 0 << QList<int>{6, 2, 1, 5};
        QTest::newRow("zone") << 3 << QStringList{"", "", "", "別"} << 0 << QList<int>{3, 4};
        // The names are combined with AND. O'Brien's m1 shares department, gate and zone with m2
        // but not the name, and m3 has the name but another department.
        QTest::newRow("all four names") << 3 << QStringList{"山田", "総務", "正面", "本"} << 0 << QList<int>{2};
        QTest::newRow("entry only") << 3 << none << 1 << QList<int>{2, 1, 5};
        QTest::newRow("exit only") << 3 << none << 2 << QList<int>{6, 3, 4};
        // Pasted raw into the statement, the text would close the literal and its OR would hold
        // for each row. Taken as a name it matches nobody, so the result is empty.
        QTest::newRow("a quote cannot end the value") << 3 << QStringList{"x' OR '1'='1", "", "", ""} << 0
                                                      << QList<int>{};
    }
    void filters()
    {
        QFETCH(int, listType);
        QFETCH(QStringList, names);
        QFETCH(int, doorMode);
        QFETCH(QList<int>, expected);
        addDay();
        auto w = manual(listType, QStringLiteral("2024/05/09"), QStringLiteral("2024/05/09"));
        w->txtUserName()->setText(names[0]);
        w->txtEmpName()->setText(names[1]);
        w->txtGateName()->setText(names[2]);
        w->txtZoneName()->setText(names[3]);
        w->cmbDoorMode()->setCurrentIndex(doorMode);
        w->cmdSearch()->click();
        QCOMPARE(shown(*w), ids(expected));
        QVERIFY(m_messages.isEmpty());
    }

    void badPeriod_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("start cleared") << "" << "2024/05/10" << kBadDate;
        QTest::newRow("end cleared") << "2024/05/03" << "" << kBadDate;
        QTest::newRow("part of a date") << "2024/05/" << "2024/05/10" << kBadDate;
        QTest::newRow("no such day") << "2024/02/30" << "2024/05/10" << kBadDate;
        // Both days exist, so only their order is wrong. Equal days are a valid period, as the
        // one-day cases of the other tests show.
        QTest::newRow("start after end") << "2024/05/10" << "2024/05/09" << kBadPeriod;
    }
    void badPeriod()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        addDay();
        frmListMix w;
        w.show();
        // The automatic display starts with authentication logs, so m2 (type 30) and m4 (type 28)
        // are missing. Waiting for these rows first gives the later check something that a failed
        // tick could wrongly clear.
        ZQ_TRY_COMPARE(shown(w), ids({8, 6, 3, 1, 5, 7}));
        // The period is checked on the next tick; automatic display is off
        // before the message is shown.
        w.chbAutoRead()->setChecked(false);
        w.imDateFrom()->setText(from);
        w.imDateTo()->setText(to);
        w.chbAutoRead()->setChecked(true);
        // Starts as true so that the test also fails if no message is ever shown; only the handler
        // can set it to false.
        bool tickedAtMessage = true;
        zq::setMsgHandler([&](const zq::MsgRequest &r) {
            m_messages << r.text;
            // Read inside the handler, while the message is up. A timer still active at that point
            // could tick behind the open box and raise the same message again.
            tickedAtMessage = w.chbAutoRead()->isChecked() || w.timAutoRead()->isActive();
            return zq::MsgResult::Ok;
        });
        w.timAutoRead_Timer();
        QCOMPARE(m_messages, QStringList{message});
        QVERIFY(!tickedAtMessage);
        QCOMPARE(shown(w), ids({8, 6, 3, 1, 5, 7})); // the previous rows stay
        // The button works here only because the failed check has switched automatic display off
        // and so unlocked it. The export repeats the period check before it asks for a file, hence
        // the second message and no chooser call.
        w.cmdPrintCSV()->click();
        QCOMPARE(m_messages, (QStringList{message, message}));
        QCOMPARE(m_chooserCalls, 0);
    }

    void csvFile_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("doorMode");
        QTest::addColumn<QStringList>("lines");
        const QString caption = QStringLiteral("ログ出力日付,ログNo.,ログ内容,ユーザID,ユーザ名,部署ID,部署名,ゲートID,"
                                               "ゲート名,ゲート入退区分,ゲートIPアドレス,ゾーン名,認証方法");
        // Empty boxes are written as 無指定 and door mode 0 as 入退室. The department IDs come from id %
        // 3: m3 has 00000 and m4 has 00001. The ID and address columns are in the file although
        // the grid does not show them.
        QTest::newRow("one name") << QStringList{"", "営業", "", ""} << 0
                                  << QStringList{"期間： 2024/05/09 ～ 2024/05/09",
                                                 "ログタイプ： 全てのログ",
                                                 "ユーザ名： 無指定",
                                                 "部署名： 営業",
                                                 "ゲート名： 無指定",
                                                 "ゲート入退区分： 入退室",
                                                 "ゾーン名： 無指定",
                                                 "",
                                                 caption,
                                                 "2024/05/09 10:00:00,1,m3,0000000003,山田花子,00000,営業部,00002,裏口,"
                                                 "退室,10.0.0.2,別館,カード",
                                                 "2024/05/09 09:00:00,28,m4,0000000004,100%加藤,00001,営業部,00002,"
                                                 "裏口,退室,10.0.0.2,別館,カード"};
        // Adding the name and the door mode leaves only m3: m4 has the same gate, zone and exit
        // mode, but its user is 100%加藤.
        QTest::newRow("every filter") << QStringList{"山田", "営", "裏", "別"} << 2
                                      << QStringList{"期間： 2024/05/09 ～ 2024/05/09",
                                                     "ログタイプ： 全てのログ",
                                                     "ユーザ名： 山田",
                                                     "部署名： 営",
                                                     "ゲート名： 裏",
                                                     "ゲート入退区分： 退室のみ",
                                                     "ゾーン名： 別",
                                                     "",
                                                     caption,
                                                     "2024/05/09 10:00:00,1,m3,0000000003,山田花子,00000,営業部,00002,"
                                                     "裏口,退室,10.0.0.2,別館,カード"};
    }
    void csvFile()
    {
        QFETCH(QStringList, names);
        QFETCH(int, doorMode);
        QFETCH(QStringList, lines);
        addDay();
        auto w = manual(3, QStringLiteral("2024/05/09"), QStringLiteral("2024/05/09"));
        w->txtUserName()->setText(names[0]);
        w->txtEmpName()->setText(names[1]);
        w->txtGateName()->setText(names[2]);
        w->txtZoneName()->setText(names[3]);
        w->cmbDoorMode()->setCurrentIndex(doorMode);
        QFile::remove(m_chosenFile);
        {
            QFile old(m_chosenFile); // an existing file is replaced
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Longer than the whole expected file, so a writer that did not truncate would leave a
            // tail of x and fail the comparison. The block closes the file, and so flushes it,
            // before the export opens it.
            old.write(QByteArray(5000, 'x'));
        }
        // No search is clicked first: the export takes its rows from the filter boxes and not from
        // the grid, which is still without this filter's result.
        w->cmdPrintCSV()->click();
        QCOMPARE(m_chooserCalls, 1);
        QVERIFY(m_messages.isEmpty());
        // CP932, CR LF after every line, no byte-order mark.
        QCOMPARE(fileBytes(m_chosenFile), zq::toCp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

    void csvProposesTheListTypeAsName()
    {
        QString proposed;
        // Replaces the chooser from init(), so m_chooserCalls is not counted here. It captures a
        // local by reference, which is valid because the click below happens while that local
        // lives.
        zq::logs::SetCsvFileChooser([&](QWidget *, const zq::logs::CsvFileRequest &r) {
            proposed = r.proposed;
            return QString(); // cancelled: nothing happens
        });
        auto w = manual(2, QStringLiteral("2024/05/09"), QStringLiteral("2024/05/09"));
        w->cmdPrintCSV()->click();
        QCOMPARE(proposed, QStringLiteral("エラーログ"));
        QVERIFY(m_messages.isEmpty());
    }

    void csvFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only file") << "readonly" << kCsvInUse;
        QTest::newRow("missing folder") << "missing" << kCsvFailed;
    }
    void csvFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        addDay();
        if (kind == QLatin1String("readonly")) {
            QFile f(m_chosenFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
            f.close();
            // Owner read only: the file exists and can be read back for the last check, but
            // opening it for writing fails. That has to give the message about a file in use, not
            // the general one.
            QVERIFY(QFile::setPermissions(m_chosenFile, QFileDevice::ReadOwner));
        } else {
            // The folder is not created, so the open fails for a reason other than permissions and
            // the general message is expected.
            m_chosenFile = m_db->filePath(QStringLiteral("no such folder/out.csv"));
        }
        auto w = manual(3, QStringLiteral("2024/05/09"), QStringLiteral("2024/05/09"));
        {
            // Root's override of file modes would make the read-only file writable.
            zqtest::WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_FOWNER});
            QVERIFY(user.ok());
            w->cmdPrintCSV()->click();
        }
        QCOMPARE(m_messages, QStringList{message});
        if (kind == QLatin1String("readonly"))
            QCOMPARE(fileBytes(m_chosenFile), QByteArray("keep"));
        else
            QVERIFY(!QFile::exists(m_chosenFile));
    }

    void moreRowsThanTheGridTakes()
    {
        // One more than the grid's limit, the smallest number that shows the cut. The times count
        // seconds and wrap after 86,400, so all rows stay on 2024/05/09: row 100001 lands at
        // 03:46:41.
        const int total = frmListMix::kManualRows + 1;
        m_db->exec(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, user_name, "
                                  "gate_mode) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                  "%1) SELECT x, '2024/05/09 ' || printf('%02d:%02d:%02d', x / 3600 % 24, x / 60 % 60, "
                                  "x % 60), 1, 'm' || x, 'u', '入室' FROM c")
                       .arg(total));
        auto w = manual(0, QStringLiteral("2024/05/09"), QStringLiteral("2024/05/09"));
        w->cmdSearch()->click();
        // The grid stops at its limit without a message, whereas the file below takes the row
        // beyond it too.
        QCOMPARE(w->msfLogGateOpe()->Rows(), 1 + frmListMix::kManualRows);
        w->cmdPrintCSV()->click();
        QVERIFY(m_messages.isEmpty());
        const QByteArray bytes = fileBytes(m_chosenFile);
        // Title block, empty line, caption line, then every matching row.
        QCOMPARE(bytes.count("\r\n"), qsizetype(7 + 1 + 1 + total));
    }

    // The list's query reads few rows whatever the filter: without a name
    // filter, or with names that match many rows, it walks the log-date index
    // backwards and stops after the rows it needs (no sort); with a name that
    // matches few rows it reads just those through that name's index. The
    // rows shown are the same either way.
    void theQueryReadsFewRows_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("automatic"); // the automatic display's 21 rows, else "表示"
        QTest::addColumn<QString>("index");  // the index the statement starts from
        QTest::newRow("no name") << "" << "" << false << "ix_log_velmqz_plus_log_dt";
        QTest::newRow("a name of many rows") << "利用者" << "" << false << "ix_log_velmqz_plus_log_dt";
        // Only the four 山田 rows of kDay match, against about 1,800 of 利用者, so the user index leads
        // straight to them.
        QTest::newRow("a name of few rows") << "山田" << "" << false << "ix_log_velmqz_plus_user_name";
        QTest::newRow("a name of no rows") << "佐藤" << "" << false << "ix_log_velmqz_plus_user_name";
        // Six rows of kDay are in a zone that starts with 本, far fewer than the rows of 利用者, so
        // the zone index is the cheaper start.
        QTest::newRow("the fewer of two names") << "利用者" << "本" << false << "ix_log_velmqz_plus_zone_name";
        QTest::newRow("two names of many rows that meet in many")
            << "利用者" << "ゾーン" << false << "ix_log_velmqz_plus_log_dt";
        // Walking the period would pass over every row of "利用者" to reach
        // the few it shares with "北棟", at the period's start.
        QTest::newRow("two names of many rows that meet in few")
            << "利用者" << "北棟" << false << "ix_log_velmqz_plus_zone_name";
        QTest::newRow("two names that meet in few, automatic")
            << "利用者" << "北棟" << true << "ix_log_velmqz_plus_zone_name";
        // Rows of "鈴木" come after those of "利用者" walking back: all of
        // them for "表示", the newest 21 soon for the automatic display.
        QTest::newRow("a name of the period's start") << "鈴木" << "" << false << "ix_log_velmqz_plus_user_name";
        QTest::newRow("a name of the period's start, automatic")
            << "鈴木" << "" << true << "ix_log_velmqz_plus_log_dt";
    }
    void theQueryReadsFewRows()
    {
        QFETCH(QString, user);
        QFETCH(QString, zone);
        QFETCH(bool, automatic);
        QFETCH(QString, index);
        addDay();
        // Many rows of "利用者" in every list type, over the whole period.
        m_db->exec(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, user_name, "
                                  "emp_name, gate_name, gate_mode, zone_name) WITH RECURSIVE c(x) AS (SELECT 100 "
                                  "UNION ALL SELECT x + 1 FROM c WHERE x < 1899) SELECT x, '2024/05/0' || (3 + x % 7) "
                                  "|| printf(' 12:%02d:00', x % 60), CASE x % 3 WHEN 0 THEN 1 WHEN 1 THEN 30 ELSE 28 "
                                  "END, 'm' || x, '利用者', '部署', 'ゲート', '入室', 'ゾーン' FROM c"));
        // On the period's first day, many rows of another user and zone, and
        // three rows of "利用者" in that zone.
        m_db->exec(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, user_name, "
                                  "emp_name, gate_name, gate_mode, zone_name) WITH RECURSIVE c(x) AS (SELECT 3000 "
                                  "UNION ALL SELECT x + 1 FROM c WHERE x < 4509) SELECT x, '2024/05/03' || printf(' "
                                  "0%d:%02d:00', x % 10, x % 60), CASE x % 3 WHEN 0 THEN 1 WHEN 1 THEN 30 ELSE 28 END, "
                                  "'m' || x, CASE WHEN x < 3003 THEN '利用者' ELSE '鈴木' END, '部署', 'ゲート', '入室', "
                                  "'北棟' FROM c"));
        auto w = manual(0, QStringLiteral("2024/05/03"), QStringLiteral("2024/05/10"));
        for (int type = 0; type < 4; ++type) {
            w->cmbListType()->setCurrentIndex(type);
            w->txtUserName()->setText(user);
            w->txtZoneName()->setText(zone);
            // No door mode for the automatic display: every row of a name
            // passes, so that its newest rows fill the grid soon.
            w->cmbDoorMode()->setCurrentIndex(automatic ? 0 : type % 3);
            // Gives door modes 0, 1, 2, 0 for the four list types, so the index must be chosen the
            // same way with and without a door condition. The generated rows are all entries, so
            // mode 2 can match only rows of kDay.
            if (automatic) {
                // From the second list type on the box is already checked and this changes
                // nothing. The filters can still be set above, since setText() and
                // setCurrentIndex() also work on disabled widgets, and the direct tick then picks
                // them up.
                w->chbAutoRead()->setChecked(true);
                w->timAutoRead_Timer();
            } else {
                w->cmdSearch()->click();
            }
            QString plan;
            for (const QStringList &step : m_db->rows(QStringLiteral("EXPLAIN QUERY PLAN ") + w->LastGridStatement()))
                plan += step.join(QLatin1Char(' ')) + QLatin1Char('\n');
            // The space after the name keeps a longer index name with the same beginning from
            // matching.
            QVERIFY2(plan.contains(QStringLiteral("USING INDEX ") + index + u' '), qPrintable(plan));
            // SQLite reports this step when it sorts the whole result, for which it must first
            // read every matching row. A sort of only the rows that share one log_dt is worded
            // differently and is allowed.
            if (index.endsWith(QLatin1String("log_dt")))
                QVERIFY2(!plan.contains(QStringLiteral("B-TREE FOR ORDER BY")), qPrintable(plan));
            // The rows the plain statement (no index chosen) gives.
            QString plain = w->LastGridStatement();
            // A unary plus leaves the value unchanged but keeps SQLite from using an index for
            // that term. Without the marks the planner chooses freely, so the same filter is
            // answered by an independent route. Only the columns this test filters on need the
            // replacement.
            plain.replace(QStringLiteral("+log_dt"), QStringLiteral("log_dt"));
            plain.replace(QStringLiteral("+user_name"), QStringLiteral("user_name"));
            plain.replace(QStringLiteral("+zone_name"), QStringLiteral("zone_name"));
            const QStringList expected = m_db->column(QStringLiteral("SELECT log_message FROM (") + plain + u')')
                                             .mid(0, automatic ? frmListMix::kAutoRows : -1);
            // Checks the data itself: of m3000 to m3002, the only 利用者 rows in 北棟, just m3000 has
            // type 1. Without this, two empty results would pass as equal.
            if (zone == QStringLiteral("北棟") && type == 0)
                QCOMPARE(expected, QStringList{QStringLiteral("m3000")});
            QStringList shown;
            // The local list hides the class's shown(), so the rows are read here directly; row 0
            // is the caption.
            for (int r = 1; r < w->msfLogGateOpe()->Rows(); ++r)
                shown << w->msfLogGateOpe()->TextMatrix(r, 2);
            QCOMPARE(shown, expected);
        }
    }

    void theMenuOpensTheList()
    {
        zq::shell::ShellHooks hooks;
        RegisterLogsHooks(hooks);
        // Checked before the call, as an entry that was not registered is empty and cannot be
        // called.
        QVERIFY(bool(hooks.screens[zq::shell::ScreenLogList]));
        QWidget parent;
        QWidget *screen = hooks.screens[zq::shell::ScreenLogList](&parent);
        QVERIFY(qobject_cast<frmListMix *>(screen));
        // The parent has to own the screen, since the caller gets a plain pointer; here it is
        // destroyed together with the local parent.
        QCOMPARE(screen->parentWidget(), &parent);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code is included after it;
// without that the test would not link.
QTEST_MAIN(TestLogList)
#include "test_loglist.moc"
