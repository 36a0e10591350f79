// The operator's fingerprint identification over the simulated scanner:
// templates listed by v_login_fptpl, compared in the view's order.
#include "manager/identification/frmfplogin.h"
#include "tests/manager/identification/fpdialogfixture.h"
#include "tests/platform/progresswait.h"

using namespace zq::test;

namespace {
using Reports = QList<std::pair<bool, qint32>>;

// Administrators 0000000001 (fingers 11 and 12 as templates 1 and 2) and
// 0000000002 (finger 13, template 3); an ordinary user (finger 14, template
// 4) and a deleted administrator (finger 15, template 5).
void addOperators(FpFixture &fx)
{
    fx.db.exec(QStringLiteral(
        "INSERT INTO m_user (user_id, user_name, gauthority, gauth_type, delete_flag) VALUES "
        "('0000000001', 'a', 2, 1, 0), ('0000000002', 'b', 2, 3, 0), ('0000000003', 'c', 1, 1, 0), "
        "('0000000004', 'd', 2, 1, 1)"));
    fx.db.exec(QStringLiteral("INSERT INTO l_fptpl VALUES ('0000000001', 0, 1, 0), ('0000000001', 4, 2, 0), "
                              "('0000000002', 1, 3, 0), ('0000000003', 0, 4, 0), ('0000000004', 0, 5, 0)"));
    for (int id = 1; id <= 5; ++id)
        fx.writeRecord(id, templateOf(10 + id, 1));
}

void identify(frmFpLogin &d)
{
    BeginPickerWait(&d);
    d.show(); // starts by itself
}
} // namespace

class TestFpLogin : public QObject
{
    Q_OBJECT

private slots:
    void identifiesOperators_data()
    {
        QTest::addColumn<int>("finger");
        QTest::addColumn<int>("found");    // template id reported, 0 = none
        QTest::addColumn<int>("compared"); // templates compared
        QTest::newRow("second template of the first") << 12 << 2 << 2;
        QTest::newRow("administrator with card too") << 13 << 3 << 3;
        QTest::newRow("ordinary user") << 14 << 0 << 3;
        QTest::newRow("deleted administrator") << 15 << 0 << 3;
        QTest::newRow("unknown finger") << 16 << 0 << 3;
    }
    void identifiesOperators()
    {
        QFETCH(int, finger);
        QFETCH(int, found);
        QFETCH(int, compared);
        FpFixture fx;
        addOperators(fx);
        fx.present(finger, 2);
        frmFpLogin d;
        identify(d);
        if (found) {
            ZQ_TRY_VERIFY(!d.isVisible());
            QCOMPARE(fx.target.reports, (Reports{{true, found}}));
            QCOMPARE(info(&d), QStringLiteral("照合しました。"));
            QCOMPARE(fx.sounds, (QStringList{"1", "2", "5"}));
            QVERIFY(!g_bPickerWait);
        } else {
            ZQ_TRY_COMPARE(info(&d), QStringLiteral("照合されませんでした。"));
            QVERIFY(d.isVisible());
            QVERIFY(fx.target.reports.isEmpty());
            QCOMPARE(fx.sounds, (QStringList{"1", "2", "6"}));
            QCOMPARE(fx.beeps, 1);
            QCOMPARE(button(&d, "cmdStopExit")->text(), QStringLiteral("閉じる"));
            button(&d, "cmdStopExit")->click();
            QCOMPARE(fx.target.reports, (Reports{{false, 0}}));
            QVERIFY(!d.isVisible());
        }
        QCOMPARE(fx.calls(QStringLiteral("VerifyMatch")), compared);
        QCOMPARE(fx.calls(QStringLiteral("GetImageWait=1")), 1); // one capture, compared many times
    }

    void firstMatchInViewOrder()
    {
        // Template 3 holds finger 12 as well: the view lists 0000000001's
        // templates first, so template 2 is the one reported.
        FpFixture fx;
        addOperators(fx);
        fx.writeRecord(3, templateOf(12, 1));
        fx.present(12, 2);
        frmFpLogin d;
        identify(d);
        ZQ_TRY_VERIFY(!d.isVisible());
        QCOMPARE(fx.target.reports, (Reports{{true, 2}}));
        // A retry after a failure searches the scanner again; the same
        // object starts by itself at its next showing.
        fx.target.reports.clear();
        fx.present(16, 1);
        identify(d);
        ZQ_TRY_COMPARE(info(&d), QStringLiteral("照合されませんでした。"));
        fx.present(11, 5);
        button(&d, "cmdRetry")->click();
        ZQ_TRY_VERIFY(!d.isVisible());
        QCOMPARE(fx.target.reports, (Reports{{true, 1}}));
        QCOMPARE(fx.calls(QStringLiteral("ScannforDevice")), 3);
    }

    void emptyView()
    {
        FpFixture fx;
        fx.present(11, 1);
        frmFpLogin d;
        identify(d);
        ZQ_TRY_COMPARE(info(&d), QStringLiteral("照合されませんでした。"));
        QCOMPARE(fx.calls(QStringLiteral("VerifyMatch")), 0);
        QVERIFY(!QFile::exists(g_TemplatePath));
        QVERIFY(fx.target.reports.isEmpty());
        d.close(); // the close box: the failure is reported, the wait ends
        QCOMPARE(fx.target.reports, (Reports{{false, 0}}));
        QVERIFY(!g_bPickerWait);
    }

    void manyRowsAndOddIds()
    {
        // 1500 listed templates of 250 administrators, after ids that are no
        // template ids; only the last record was written: the records never
        // written are passed over without a comparison.
        FpFixture fx;
        fx.db.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
            "INSERT INTO m_user (user_id, user_name, gauthority, gauth_type, delete_flag) "
            "SELECT printf('1%09d', i), 'admin', 2, 1, 0 FROM n"));
        fx.db.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1499) "
            "INSERT INTO l_fptpl (user_id, fp_no, tpl_id, edit_flag) "
            "SELECT printf('1%09d', i / 6 + 1), i % 6, i + 1, 0 FROM n"));
        fx.db.exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, gauthority, gauth_type) "
                                  "VALUES ('0000000001', 'odd', 2, 1)"));
        fx.db.exec(QStringLiteral("INSERT INTO l_fptpl VALUES ('0000000001', 0, 0, 0), ('0000000001', 1, -5, 0), "
                                  "('0000000001', 2, 40000, 0), ('0000000001', 3, 'x', 0), "
                                  "('0000000001', 4, 1.5, 0)"));
        fx.writeRecord(1500, templateOf(21, 1));
        fx.present(21, 2);
        frmFpLogin d;
        identify(d);
        ZQ_TRY_VERIFY(!d.isVisible());
        QCOMPARE(fx.target.reports, (Reports{{true, 1500}}));
        QCOMPARE(fx.calls(QStringLiteral("VerifyMatch")), 1);
    }

    // Esc, while the finger is awaited or after no match, reports the
    // failure once, as "閉じる" does.
    void escapeReportsTheFailureOnce_data()
    {
        QTest::addColumn<bool>("afterNoMatch");
        QTest::newRow("while capturing") << false;
        QTest::newRow("after no match") << true;
    }
    void escapeReportsTheFailureOnce()
    {
        QFETCH(bool, afterNoMatch);
        FpFixture fx;
        addOperators(fx);
        FpCaptureDialog::setAttemptIntervalMs(200);
        if (afterNoMatch)
            fx.present(16, 1);
        frmFpLogin d;
        identify(d);
        if (afterNoMatch)
            ZQ_TRY_COMPARE(info(&d), QStringLiteral("照合されませんでした。"));
        else
            ZQ_TRY_VERIFY(fx.calls(QStringLiteral("GetImageWait")) >= 1);
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(fx.target.reports, (Reports{{false, 0}}));
        QVERIFY(!g_bPickerWait);
    }

    void stopThenClose()
    {
        FpFixture fx;
        addOperators(fx);
        FpCaptureDialog::setAttemptIntervalMs(200);
        frmFpLogin d;
        identify(d);
        ZQ_TRY_VERIFY(fx.calls(QStringLiteral("GetImageWait")) >= 1);
        button(&d, "cmdStopExit")->click();
        QCOMPARE(info(&d), QStringLiteral("中止ボタンが押されました。"));
        QVERIFY(fx.target.reports.isEmpty());
        button(&d, "cmdStopExit")->click();
        QCOMPARE(fx.target.reports, (Reports{{false, 0}}));
        QVERIFY(!d.isVisible());
        QVERIFY(!g_bPickerWait);
    }
};

QTEST_MAIN(TestFpLogin)
#include "test_fplogin.moc"
