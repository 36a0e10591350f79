// The department and gate imports on a fresh manager database: the
// department rules (overwriting, "00000", widths of automatic ids,
// duplicates), gates written with their lock_gate row and disabled, the
// default port, rewritten addresses, refusals before anything is written,
// writes the database refuses, the screens refreshed, and the menu.
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/frmik_importgate.h"
#include "tests/manager/logs/importfixture.h"
#include "tests/manager/logs/menudialog.h"

#include <QCheckBox>
#include <QRadioButton>

using zq::test::ImportFixture;

// Drives the real import dialogs with small CSV files against a database, then compares the stored
// rows, the message texts and the refresh calls recorded by three fake screens. The data-driven
// slots take their cases from the matching _data function, seed what the case needs, call run and
// read the results back through the shared fixture. Since init and cleanup surround each data row,
// a case starts from a new setup and cannot lean on rows left by an earlier one. A last pair of
// slots checks which dialog each menu entry opens.
class TestImportEmpGate : public QObject
{
    Q_OBJECT
    ImportFixture fx;

    // Runs an import; `untick` names boxes to untick, `start` (when not
    // empty) numbers the ids automatically, `overwrite` ticks chbOverWrite.
    template <class Import>
    void run(const QStringList &lines, const QStringList &untick = {}, const QString &start = {},
             bool overwrite = false)
    {
        Import dlg;
        // A click toggles, so this unticks a box only if the dialog starts with it ticked. A name
        // that matches no check box gives a null pointer here.
        for (const QString &name : untick)
            dlg.template findChild<QCheckBox *>(name)->click();
        if (overwrite)
            dlg.template findChild<QCheckBox *>(QStringLiteral("chbOverWrite"))->click();
        if (!start.isEmpty()) {
            // With automatic numbering the lines carry no id column: "営業," is a name and an empty
            // remark, and the first record takes the id in `start`.
            dlg.optId(1)->click();
            dlg.txtId()->setText(start);
        }
        // The dialog is gone when run returns, so callers judge the outcome by what the fixture
        // kept: messages, screens and database.
        fx.start(dlg, fx.csv(lines));
    }
    QList<QStringList> empRows() const
    {
        // Leaves out the 00000 department, which the database holds before any import, so expected
        // lists name only seeded and imported rows.
        return fx.db->rows("SELECT emp_id, emp_name, emp_bikou, regist_dt, refix_dt FROM m_emp "
                           "WHERE emp_id <> '00000' ORDER BY emp_id");
    }
    QList<QStringList> gateRows() const
    {
        // The left join keeps a gate that has no lock_gate row in the result, with nulls in the
        // last two columns, so a missing row shows up as a difference instead of hiding the gate.
        return fx.db->rows("SELECT m_gate.gate_id, zone_name, gate_name, ip_addr, port_no, gate_bikou, gate_mode, "
                           "use_flag, m_gate.regist_dt, lock_flg, lock_gate.regist_dt FROM m_gate "
                           "LEFT JOIN lock_gate ON lock_gate.gate_id = m_gate.gate_id ORDER BY m_gate.gate_id");
    }
    void seedDepartment() const
    {
        // The two old dates differ from each other and from today, so a test can tell which of
        // them an overwrite touched.
        fx.db->exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou, regist_dt, refix_dt) "
                    "VALUES ('00007', '旧名', '本社', '2020/01/01', '2020/01/02')");
        fx.db->exec("INSERT INTO m_user (user_id, user_name, emp_id) VALUES ('0000000001', '山田', '00007')");
    }

private slots:
    void init() { QVERIFY2(fx.setUp().isEmpty(), "no database"); }
    void cleanup() { fx.tearDown(); }

    void departments_data()
    {
        const QString t = ImportFixture::kTodayText;
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("last");
        const QList<QStringList> seeded{{"00007", "旧名", "本社", "2020/01/01", "2020/01/02"}};
        // Ids are padded to five digits, so 8 is stored as 00008, and an empty remark is stored as
        // an empty string, not as null.
        QTest::newRow("new") << QStringList{"8,営業,二階", "9,総務,"} << QString() << false
                             << (seeded + QList<QStringList>{{"00008", "営業", "二階", t, t}, {"00009", "総務", "", t, t}})
                             << "2件の部署をインポートしました。";
        // 7 is padded to 00007 and so finds the seeded row. The registration date stays
        // 2020/01/01; only the name and refix_dt change.
        QTest::newRow("overwrite: a new name")
            << QStringList{"7,新名,本社"} << QString() << true
            << QList<QStringList>{{"00007", "新名", "本社", "2020/01/01", t}} << "1件の部署をインポートしました。";
        // An overwrite with equal values still counts as one imported department, but refix_dt
        // keeps 2020/01/02.
        QTest::newRow("overwrite: identical")
            << QStringList{"00007,旧名,本社"} << QString() << true << seeded << "1件の部署をインポートしました。";
        QTest::newRow("registered, no overwrite") << QStringList{"8,営業,", "7,新名,"} << QString() << false << seeded
                                                  << "部署IDが既に使用されています。インポートを中止します。";
        // The first record would get 99999 and the second 100000, which has six digits. The first
        // is not written either.
        QTest::newRow("automatic ids past five digits")
            << QStringList{"営業,", "総務,"} << "99999" << false << seeded
            << "部署IDの長さが既定（5文字）を超えています。インポートを中止します。";
        // Overwriting is ticked to show that it does not open the 00000 department to change.
        QTest::newRow("00000") << QStringList{"0,なし,"} << QString() << true << seeded
                               << "部署ID=00000（無所属）はインポートできません。インポートを中止します。";
        // 1 and 00001 are the same id once padded, so records 1 and 3 clash. The last line is the
        // general one; departments() checks the line naming both records.
        QTest::newRow("the same id twice") << QStringList{"1,営業,", "2,総務,", "00001,経理,"} << QString() << false
                                           << seeded << "インポートを中止します。";
    }
    void departments()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, start);
        QFETCH(bool, overwrite);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, last);
        seedDepartment();
        run<frmIK_ImportEmp>(lines, {}, start, overwrite);
        QCOMPARE(empRows(), rows);
        QCOMPARE(fx.lastLines().last(), last);
        // QLatin1String makes this compare the text; two plain char pointers would be compared by
        // address.
        if (QTest::currentDataTag() == QLatin1String("the same id twice"))
            QVERIFY(fx.texts().last().contains(QStringLiteral("インポートファイル内の 1件目と 3件目の部署IDが重複しています。")));
        // The department's users stay in it.
        QCOMPARE(fx.db->column("SELECT emp_id FROM m_user"), QStringList{"00007"});
        const bool done = last.endsWith(QStringLiteral("インポートしました。"));
        // The outer parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(fx.screens[0].calls, (done ? QStringList{"ShowEmpList", "ShowEmpUserList"} : QStringList{}));
        QCOMPARE(fx.screens[1].calls, (done ? QStringList{"ShowuserList", "EmpRefresh"} : QStringList{}));
        QCOMPARE(fx.screens[2].calls, QStringList{});
    }

    // Only a department that was found is overwritten, and an overwrite that
    // changes no row is no success.
    void departmentWriteFailures_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason"); // under the message
        QTest::newRow("insert refused") << "BEFORE INSERT ON m_emp WHEN NEW.emp_id = '00008' "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                                        << "登録に失敗しました。" << "refused";
        // RAISE(IGNORE) skips the update without an error, so the failure can be noticed only from
        // the number of rows changed.
        QTest::newRow("overwrite changing no row")
            << "BEFORE UPDATE ON m_emp BEGIN SELECT RAISE(IGNORE); END" << "上書き登録に失敗しました。"
            << "m_emp: the overwrite of 00007 changed no row";
    }
    void departmentWriteFailures()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        seedDepartment();
        fx.db->exec("CREATE TRIGGER refuse " + trigger);
        // Tells the two cases apart by the first character of the message: 登 for the insert, 上 for
        // the overwrite.
        const bool insert = message.startsWith(u'登');
        run<frmIK_ImportEmp>({"1,経理,", insert ? "8,営業," : "7,新名,", "9,総務,"}, {}, {}, true);
        // The first message is the confirmation of record 1 and is skipped; exactly one more, the
        // failure at record 2, may follow.
        QCOMPARE(fx.texts().mid(1), QStringList{message + "\r\n" + ImportFixture::stoppedAt(2) + "\n" + reason});
        // Records are kept one by one: 00001 stays although record 2 failed, 00007 keeps its old
        // name, and record 3 is never reached.
        QCOMPARE(fx.db->column("SELECT emp_id || emp_name FROM m_emp ORDER BY emp_id"),
                 (QStringList{"00000無所属", "00001経理", "00007旧名"}));
        QCOMPARE(fx.screens[0].calls, QStringList{});
    }

    // Gates: written with their lock_gate row, disabled until their
    // connection is confirmed; the checks' rewritten values are stored.
    void gates_data()
    {
        const QString t = ImportFixture::kTodayText;
        QTest::addColumn<QStringList>("untick");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("last");
        // The seeded gate is in use (use_flag 1) and has null dates, so any change an import made
        // to it would show.
        const QList<QStringList> seeded{{"00005", "zone", "gate 00005", "10.0.0.9", "3001", "<null>", "1", "1", "<null>", "0", "<null>"}};
        QTest::newRow("every column")
            << QStringList{} << QStringList{"1,本館,正面,192.168.000.010,010001,受付前,2"}
            << (QList<QStringList>{{"00001", "本館", "正面", "192.168.0.10", "10001", "受付前", "2", "0", t, "0", t}}
                + seeded)
            << "1件のゲートをインポートしました。";
        // With three boxes unticked a line has four fields. The port falls back to 10001 and the
        // mode to 1; the remark becomes an empty string.
        QTest::newRow("without port, remark and mode")
            << QStringList{"chbPortNo", "chbBikou", "chbGateMode"} << QStringList{"2,別館,裏口,10.0.0.2"}
            << (QList<QStringList>{{"00002", "別館", "裏口", "10.0.0.2", "10001", "", "1", "0", t, "0", t}} + seeded)
            << "1件のゲートをインポートしました。";
        QTest::newRow("the same address twice")
            << QStringList{} << QStringList{"1,z,a,10.0.0.1,3001,,1", "2,z,b,10.0.0.01,3001,,1"} << seeded
            << "インポートを中止します。";
        QTest::newRow("a registered id third")
            << QStringList{} << QStringList{"1,z,a,10.0.0.1,3001,,1", "2,z,b,10.0.0.2,3001,,1", "5,z,c,10.0.0.3,3001,,1"}
            << seeded << "ゲートIDが既に使用されています。インポートを中止します。";
        QTest::newRow("a registered address") << QStringList{} << QStringList{"1,z,a,10.0.0.9,3001,,1"} << seeded
                                              << "IPアドレスが既に使用されています。インポートを中止します。";
        // 0 and 49152 lie just outside the two ends of the allowed range, 1 to 49151.
        QTest::newRow("port 0") << QStringList{} << QStringList{"1,z,a,10.0.0.1,0,,1"} << seeded
                                << "ポート番号が1～49151の範囲を超えています。インポートを中止します。";
        QTest::newRow("port 49152") << QStringList{} << QStringList{"1,z,a,10.0.0.1,49152,,1"} << seeded
                                    << "ポート番号が1～49151の範囲を超えています。インポートを中止します。";
        QTest::newRow("gate id 0") << QStringList{} << QStringList{"0,z,a,10.0.0.1,3001,,1"} << seeded
                                   << "ゲートID=00000はインポートできません。インポートを中止します。";
    }
    void gates()
    {
        QFETCH(QStringList, untick);
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, last);
        fx.db->exec("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag, port_no) "
                    "VALUES ('00005', 'gate 00005', 'zone', '10.0.0.9', 1, 1, '3001')");
        fx.db->exec("INSERT INTO lock_gate (gate_id, lock_flg, server_id) VALUES ('00005', 0, 0)");
        run<frmIK_ImportGate>(lines, untick);
        QCOMPARE(gateRows(), rows);
        QCOMPARE(fx.lastLines().last(), last);
        if (QTest::currentDataTag() == QLatin1String("the same address twice"))
            QVERIFY(fx.texts().last().contains(QStringLiteral("インポートファイル内の 1件目と 2件目のIPアドレスが重複しています。")));
        // The first message is the confirmation, which must already show the values filled in for
        // the unticked columns, marking port and mode as defaults.
        if (!untick.isEmpty())
            QVERIFY(fx.texts().first().contains(QStringLiteral("  ポート番号\t: 10001（省略時設定）\r\n  備考\t\t: \r\n"
                                                               "  入退室区分\t: 1（省略時設定）\r\n")));
        const bool done = last.endsWith(QStringLiteral("インポートしました。"));
        QCOMPARE(fx.screens[2].calls, (done ? QStringList{"ShowgateList"} : QStringList{}));
        QCOMPARE(fx.screens[0].calls + fx.screens[1].calls, QStringList{});
    }

    // The gate and its lock_gate row are one write: neither stays alone.
    void gateWriteFailure()
    {
        // The refusal hits lock_gate, not m_gate, so gate 00002 is absent afterwards only if its
        // m_gate row is taken back or never kept.
        fx.db->exec("CREATE TRIGGER refuse BEFORE INSERT ON lock_gate WHEN NEW.gate_id = '00002' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        run<frmIK_ImportGate>({"1,z,a,10.0.0.1,3001,,1", "2,z,b,10.0.0.2,3001,,1", "3,z,c,10.0.0.3,3001,,1"});
        QCOMPARE(fx.texts().mid(1), QStringList{"登録に失敗しました。\r\n" + ImportFixture::stoppedAt(2) + "\nrefused"});
        // The database's reason, with the record, is in the error log.
        QVERIFY(fx.db->errorLines().join('\n').contains(QStringLiteral("refused")));
        QVERIFY(fx.db->errorLines().join('\n').contains(QStringLiteral("インポートファイルの 2件目")));
        // Gate 00001 was complete before the failure and stays; the import stops at record 2, so
        // 00003 is in neither table.
        QCOMPARE(fx.db->column("SELECT gate_id FROM m_gate"), QStringList{"00001"});
        QCOMPARE(fx.db->column("SELECT gate_id FROM lock_gate"), QStringList{"00001"});
    }

    void theMenuOpensEachImport_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("idOption");
        QTest::newRow("users") << int(zq::shell::DialogImportUser) << "frmIK_ImportUser" << "ユーザをインポート"
                               << "optUID";
        QTest::newRow("departments") << int(zq::shell::DialogImportEmp) << "frmIK_ImportEmp" << "部署をインポート"
                                     << "optEmpID";
        QTest::newRow("gates") << int(zq::shell::DialogImportGate) << "frmIK_ImportGate" << "ゲートをインポート"
                               << "optGateID";
    }
    void theMenuOpensEachImport()
    {
        QFETCH(int, dialog);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, idOption);
        QStringList seen;
        QVERIFY(zq::test::openFromMenu(dialog, [&](QDialog *w) {
            auto *dlg = qobject_cast<frmIK_Import *>(w);
            // A failed check in here leaves only the lambda. `seen` then stays empty, so the
            // comparison after the menu call fails as well.
            QVERIFY(dlg);
            seen << dlg->objectName() << dlg->windowTitle() << dlg->optId(0)->objectName();
        }));
        QCOMPARE(seen, (QStringList{name, title, idOption}));
    }
};

QTEST_MAIN(TestImportEmpGate)
#include "test_importempgate.moc"
