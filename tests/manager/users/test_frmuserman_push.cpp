// The user screen's gate permissions against the gate simulator and the real
// user service: granting gates through the gate picker, marking them for
// removal, and the push of the user's pending rows (flags 0, 1, 3 and 2 on
// four gates), also with a gate the log service holds, a gate that does not
// answer and a gate that is full; a daily run due meanwhile waits for the end.
#include "usermanrig.h"

#include "manager/gates/permitpush.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/timersuspend.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/ui/flexgrid.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/windowwait.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using zq::shell::ModeDetail;
using zq::test::UserManRig;

namespace {
const QString kUser = QStringLiteral("0000000050");
const QString kCard = QStringLiteral("305419896");
} // namespace

class TestUserPush : public QObject
{
    Q_OBJECT
    UserManRig m_rig;
    QWidget m_main; // stands in for the main window

    zq::test::ManagerDb &db() { return m_rig.db(); }
    QStringList &messages() { return m_rig.messages(); }
    QStringList ids(int gate) { return m_rig.rig.gateIds(gate); }

private slots:
    void initTestCase()
    {
        const QString err = m_rig.open(4);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::shell::SetMainWindowWidget(&m_main);
    }
    void cleanupTestCase() { zq::shell::SetMainWindowWidget(nullptr); }

    void init() { m_rig.reset(4); }

    void grantsGatesInUseAndMarksRemovals()
    {
        m_rig.addUser(kUser, "許可", 0, kCard);
        db().exec("UPDATE m_gate SET use_flag = 0 WHERE gate_id = '00004'");
        m_rig.permit(kUser, 3, 3);
        auto w = m_rig.screenOn(kUser, ModeDetail);
        w->cmdAddUseGate->click();
        QCOMPARE(messages(), QStringList{"認証方法を選択してください。"});
        messages().clear();

        db().exec("UPDATE m_user SET gauth_type = 2");
        w->m_mode->selectMode(ModeDetail);
        QTimer::singleShot(0, this, [] {
            zq::pickers::frmAssist *dlg = zq::pickers::frmGateAssist().window();
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral(" ゲート選択補助（接続中のゲート）"));
            QCOMPARE(dlg->listedIds(), (QStringList{"00001", "00002", "00003"})); // in use only
            dlg->grid()->setRow(3);
            dlg->grid()->setRowSel(2);
            dlg->cmdSelect()->click();
            dlg->close();
        });
        w->cmdAddUseGate->click();
        QCOMPARE(messages(), QStringList());
        QCOMPARE(m_rig.permits(kUser), (QStringList{"00002:1", "00003:1"})); // a removal taken back
        QVERIFY(w->cmdSendGUser->isEnabled());

        w->msfUserGateList->setRow(1);
        w->msfUserGateList->setRowSel(2);
        w->cmdDeleteUseGate->click();
        QCOMPARE(m_rig.permits(kUser), (QStringList{"00002:3", "00003:3"}));
        QCOMPARE(w->msfUserGateList->Rows(), 3); // listed until pushed
        QCOMPARE(w->msfUserGateList->Row(), 0);
        w->cmdDeleteUseGate->click(); // no current row: nothing
        QCOMPARE(m_rig.permits(kUser), (QStringList{"00002:3", "00003:3"}));
    }

    // By hand: a drag from the third gate up to the first and "通行許可ゲートの
    // 削除" mark all three; the user list highlights the user shown.
    void marksTheGatesChosenByHand()
    {
        m_rig.addUser(kUser, "許可", 2, kCard);
        for (int gate : {1, 2, 3})
            m_rig.permit(kUser, gate, 0);
        auto w = m_rig.screenOn(kUser, ModeDetail);
        w->activateWindow();
        QVERIFY(zq::test::windowActive(w.get()));
        const int shown = w->msfUserList->Row();
        QVERIFY(shown >= 1);
        QCOMPARE(w->msfUserList->TextMatrix(shown, 0), kUser);
        QCOMPARE(w->msfUserList->SelectedRows(), QList<int>{shown});

        zq::test::dragGridRows(w->msfUserGateList, 3, 1);
        QTest::mouseClick(w->cmdDeleteUseGate, Qt::LeftButton);
        QCOMPARE(messages(), QStringList());
        QCOMPARE(m_rig.permits(kUser), (QStringList{"00001:3", "00002:3", "00003:3"}));
    }

    void pushesThePendingRows_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QStringList>("expectedMessages");
        QTest::addColumn<QStringList>("permitsAfter");
        QTest::addColumn<QStringList>("idsOnGates2to4"); // "-" : not asked
        const QStringList done{"00001:0", "00002:0", "00004:0"};
        QTest::newRow("all reachable") << "" << QStringList() << done << QStringList{kCard, "", kCard};
        QTest::newRow("log service holds gate 2") << "lock" << QStringList()
                                                  << QStringList{"00001:0", "00002:1", "00004:0"}
                                                  << QStringList{"", "", kCard};
        QTest::newRow("gate 2 does not answer")
            << "offline" << QStringList{"ゲートへの接続に失敗しました。ゲートの接続を確認してください。"}
            << QStringList{"00001:0", "00002:1", "00004:0"} << QStringList{"-", "", kCard};
        QTest::newRow("gate 2 is full")
            << "full"
            << QStringList{"【3293】ユーザ権限のカードの最大登録数を超えています。反映を中止します。\n\tユーザID = " + kUser}
            << QStringList{"00001:0", "00002:1", "00003:3", "00004:2"} << QStringList{"", kCard, kCard};
    }
    void pushesThePendingRows()
    {
        QFETCH(QString, trouble);
        QFETCH(QStringList, expectedMessages);
        QFETCH(QStringList, permitsAfter);
        QFETCH(QStringList, idsOnGates2to4);
        m_rig.addUser(kUser, "反映", 2, kCard);
        const int flags[] = {0, 1, 3, 2};
        for (int g = 1; g <= 4; ++g) {
            m_rig.permit(kUser, g, flags[g - 1]);
            if (flags[g - 1] != 1)
                QCOMPARE(m_rig.sim().command(QStringLiteral("adduser %1 %2 card user").arg(g).arg(kCard)),
                         QStringLiteral("OK 1"));
        }
        if (trouble == "lock")
            QVERIFY(m_rig.rig.logServiceHolds("00002", true));
        else if (trouble == "offline")
            QCOMPARE(m_rig.sim().command("mode 2 offline"), QStringLiteral("OK offline"));
        else if (trouble == "full")
            QCOMPARE(m_rig.sim().command("cap 2 user card 0"), QStringLiteral("OK"));
        m_rig.sim().command("journal 1 clear");

        // A daily run that comes due during the push waits for its end.
        QStringList seenByDailyRun;
        bool mainDisabledDuringPush = false;
        m_rig.rig.answer = [&](const zq::MsgRequest &) {
            mainDisabledDuringPush = !m_main.isEnabled();
            zq::shell::RunWhenGateJobsDone(QStringLiteral("test"), [&] { seenByDailyRun = m_rig.permits(kUser); });
            return zq::MsgResult::Ok;
        };

        auto w = m_rig.screenOn(kUser, ModeDetail);
        QCOMPARE(w->msfUserGateList->Rows(), 5);
        QVERIFY(w->cmdSendGUser->isEnabled());
        w->cmdSendGUser->click();

        QCOMPARE(messages(), expectedMessages);
        QCOMPARE(m_rig.permits(kUser), permitsAfter);
        QCOMPARE(m_rig.sim().journal(1), QStringList()); // the row in step is not sent
        QCOMPARE(ids(1), QStringList{kCard});
        for (int g = 2; g <= 4; ++g) {
            const QString expected = idsOnGates2to4.value(g - 2);
            if (expected != "-")
                QCOMPARE(ids(g), expected.isEmpty() ? QStringList() : QStringList{expected});
        }
        for (int g = 1; g <= 4; ++g)
            if (!(trouble == "lock" && g == 2))
                QVERIFY(m_rig.rig.lockFree(zq::test::GateJobRig::gateId(g)));
        QVERIFY(m_main.isEnabled());
        // The list as stored afterwards; the button only for rows still pending.
        QCOMPARE(w->msfUserGateList->Rows(), 1 + int(permitsAfter.size()));
        QCOMPARE(w->cmdSendGUser->isEnabled(), trouble != "");
        if (!expectedMessages.isEmpty()) {
            QVERIFY(mainDisabledDuringPush);
            ZQ_TRY_VERIFY(!seenByDailyRun.isEmpty());
            QCOMPARE(seenByDailyRun, permitsAfter);
        }
        QVERIFY(m_rig.rig.logServiceHolds("00002", false));
        m_rig.sim().command("mode 2 online");
    }

    // With the user service gone the push says so at once and sends nothing.
    void aPushWithoutTheUserServiceSaysSoAtOnce()
    {
        m_rig.addUser(kUser, "反映", 2, kCard);
        m_rig.permit(kUser, 1, 1);
        auto w = m_rig.screenOn(kUser, ModeDetail);
        QVERIFY(m_rig.rig.silenceUserService());
        auto revive = qScopeGuard([this] { m_rig.rig.reviveUserService(); });
        QTest::mouseClick(w->cmdSendGUser, Qt::LeftButton);
        QCOMPARE(messages(), QStringList{zq::gates::UserServiceSilentText()});
        QCOMPARE(m_rig.permits(kUser), QStringList{"00001:1"});
        QCOMPARE(ids(1), QStringList());
        QVERIFY(w->cmdSendGUser->isEnabled());
        QVERIFY(m_main.isEnabled());
        QVERIFY(!zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::Supervision));
    }
};

QTEST_MAIN(TestUserPush)
#include "test_frmuserman_push.moc"
