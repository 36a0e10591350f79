// The user screen's card and fingers: cards read on the simulated Mifare
// reader through the card dialog (registering, verifying, removing, a card
// another user holds, a card whose save fails, card changes while a gate may
// hold the old card), and fingers enrolled, verified and deleted through the
// fingerprint dialogs on the simulated scanner, with the last finger guarded.
#include "usermanrig.h"

#include "manager/identification/frmcardassist.h"
#include "manager/identification/frmfpdelete.h"
#include "manager/identification/frmfpenroll.h"
#include "manager/identification/frmfpverify.h"
#include "platform/ui/flexgrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using zq::shell::ModeDetail;
using zq::test::UserManRig;

class TestUserCredentials : public QObject
{
    Q_OBJECT
    UserManRig m_rig;

    zq::test::ManagerDb &db() { return m_rig.db(); }
    QStringList &messages() { return m_rig.messages(); }
    void tell(const QString &line)
    {
        QVERIFY2(m_rig.cardReader.ctl(line).startsWith(QLatin1String("OK")), qPrintable(line));
    }

    // Presses a card button; once the dialog is up, `meanwhile` runs and the
    // card is laid on the reader. Returns when the dialog has closed.
    void readCard(QPushButton *button, const QString &card, const std::function<void()> &meanwhile = {})
    {
        QVERIFY(button->isEnabled());
        QTimer::singleShot(0, this, [this, card, meanwhile] {
            if (meanwhile)
                meanwhile();
            tell(QStringLiteral("card ") + card);
        });
        zq::test::DialogGuard guard(CardAssist());
        button->click();
        QVERIFY(guard.closedInTime());
        tell(QStringLiteral("nocard"));
    }

private slots:
    void initTestCase()
    {
        const QString err = m_rig.open(2);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(m_rig.startCardReader());
    }

    void init()
    {
        m_rig.reset(2);
        tell(QStringLiteral("nocard"));
    }

    void registersTheCardReadAndMarksThePermissions()
    {
        m_rig.addUser("0000000001", "山田");
        auto w = m_rig.screenOn("0000000001", ModeDetail);
        QCOMPARE(w->txtCARD_XXX->text(), QString());
        QVERIFY(!w->cmdVerifyIC->isEnabled());
        // Permissions granted elsewhere while the dialog is open.
        readCard(w->cmdReadIC, "305419896", [this] {
            m_rig.permit("0000000001", 1, 0);
            m_rig.permit("0000000001", 2, 1);
        });
        QCOMPARE(messages(), QStringList());
        QCOMPARE(m_rig.userRow("0000000001", "guser_id, refix_dt"), (QStringList{"305419896", UserManRig::today()}));
        QCOMPARE(w->txtCARD_XXX->text(), QStringLiteral("<<< ICカード登録済み >>>"));
        QCOMPARE(m_rig.permits("0000000001"), (QStringList{"00001:2", "00002:1"}));
        QVERIFY(w->cmdVerifyIC->isEnabled());
        QVERIFY(!w->cmdReadIC->isEnabled()); // a gate holds the user now
    }

    void aCardAnotherUserHoldsIsRefused()
    {
        m_rig.addUser("0000000010", "持ち主", 2, "305419896");
        m_rig.addUser("0000000011", "別人");
        auto w = m_rig.screenOn("0000000011", ModeDetail);
        readCard(w->cmdReadIC, "305419896");
        QCOMPARE(messages(), QStringList());
        QCOMPARE(w->txtCARD_XXX->text(), QStringLiteral("既に利用済みです。UID=0000000010"));
        QCOMPARE(m_rig.column("0000000011", "guser_id"), QStringLiteral("9999999990000000011"));
    }

    void verifiesAgainstTheStoredCard_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("message");
        QTest::newRow("stored card") << "305419896" << "照合されました。";
        QTest::newRow("other card") << "12" << "照合に失敗しました。";
    }
    void verifiesAgainstTheStoredCard()
    {
        QFETCH(QString, card);
        QFETCH(QString, message);
        m_rig.addUser("0000000012", "照合", 2, "305419896");
        auto w = m_rig.screenOn("0000000012", ModeDetail);
        QVERIFY(!w->cmdDeleteIC->isEnabled()); // the card box is ticked
        readCard(w->cmdVerifyIC, card);
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(m_rig.userRow("0000000012", "guser_id, refix_dt"), (QStringList{"305419896", "2020/01/02"}));
    }

    void removesTheCardAndMarksThePermissions()
    {
        m_rig.addUser("0000000013", "返却", 0, "305419896");
        auto w = m_rig.screenOn("0000000013", ModeDetail);
        QVERIFY(w->cmdDeleteIC->isEnabled());
        // A permission granted elsewhere since the screen looked.
        m_rig.permit("0000000013", 1, 0);
        w->cmdDeleteIC->click();
        QCOMPARE(messages(), QStringList());
        QCOMPARE(m_rig.column("0000000013", "guser_id"), QStringLiteral("9999999990000000013"));
        QCOMPARE(w->txtCARD_XXX->text(), QString());
        QCOMPARE(m_rig.permits("0000000013"), QStringList{"00001:2"});
    }

    // A gate not in use holds the old card as well: no card change while the
    // user holds any permission, listed or not.
    void noCardChangeWhileAnyGateMayHoldTheCard()
    {
        db().exec("UPDATE m_gate SET use_flag = 0 WHERE gate_id = '00002'");
        m_rig.addUser("0000000014", "休止中", 0, "305419896");
        m_rig.permit("0000000014", 2, 0);
        auto w = m_rig.screenOn("0000000014", ModeDetail);
        QCOMPARE(w->msfUserGateList->Rows(), 1); // not listed
        QVERIFY(w->cmdVerifyIC->isEnabled());
        QVERIFY(!w->cmdReadIC->isEnabled());
        QVERIFY(!w->cmdDeleteIC->isEnabled());
        w->chbAllGUserList->click();
        QCOMPARE(w->msfUserGateList->Rows(), 2);
        QVERIFY(!w->cmdReadIC->isEnabled());
        QVERIFY(!w->cmdSendGUser->isEnabled());
    }

    void aCardWhoseSaveFailedIsNotKept_data()
    {
        QTest::addColumn<bool>("databaseRefuses"); // else the record fails the input checks
        QTest::addColumn<QString>("message");
        QTest::newRow("database refuses") << true << "更新に失敗しました。\nrefused";
        QTest::newRow("no romaji name") << false << "ユーザ名（ローマ字）を入力してください。";
    }
    void aCardWhoseSaveFailedIsNotKept()
    {
        QFETCH(bool, databaseRefuses);
        QFETCH(QString, message);
        m_rig.addUser("0000000015", "失敗");
        if (databaseRefuses)
            m_rig.refuseUserWrites("UPDATE");
        else
            db().exec("UPDATE m_user SET user_yomi = ''");
        auto w = m_rig.screenOn("0000000015", ModeDetail);
        // A permission granted elsewhere while the dialog is open.
        readCard(w->cmdReadIC, "305419896", [this] { m_rig.permit("0000000015", 1, 0); });
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(w->txtCardID->text(), QStringLiteral("9999999990000000015"));
        QCOMPARE(w->txtCARD_XXX->text(), QString());
        QCOMPARE(m_rig.column("0000000015", "guser_id"), QStringLiteral("9999999990000000015"));
        QCOMPARE(m_rig.permits("0000000015"), QStringList{"00001:0"}); // nothing to send again
    }

    void twoFingersEnrolledAndTheLastOneGuarded()
    {
        m_rig.addUser("0000000020", "指紋");
        m_rig.permit("0000000020", 1, 0);
        auto w = m_rig.screenOn("0000000020", ModeDetail);
        QTest::mouseClick(w->opbFpFuncMode[1], Qt::LeftButton);
        QCOMPARE(w->lblInfo->text(), QStringLiteral("登録したい指をクリックしてください。"));
        for (int fp : {0, 3}) {
            m_rig.presentFinger(quint32(fp + 1), 2);
            zq::test::DialogGuard guard(frmFpEnroll::Instance());
            QTest::mouseClick(w->picFpImg[fp], Qt::LeftButton); // returns once the dialog has closed
            QVERIFY(guard.closedInTime());
            QVERIFY(w->picFpImg[fp]->isEnrolled());
        }
        QCOMPARE(db().rows("SELECT fp_no, edit_flag FROM l_fptpl WHERE user_id = '0000000020' ORDER BY fp_no"),
                 (QList<QStringList>{{"0", "0"}, {"3", "0"}}));
        QCOMPARE(m_rig.permits("0000000020"), QStringList{"00001:2"}); // the gate gets the fingers again
        QVERIFY(!w->picFpImg[1]->isEnrolled());

        // Verifying: a finger with its template is compared; one without
        // opens nothing.
        QTest::mouseClick(w->opbFpFuncMode[0], Qt::LeftButton);
        const int taken = m_rig.takenCount();
        m_rig.presentFinger(4, 1);
        {
            zq::test::DialogGuard guard(frmFpVerify::Instance());
            QTest::mouseClick(w->picFpImg[3], Qt::LeftButton);
            QVERIFY(guard.closedInTime()); // closed by itself after the match
        }
        QCOMPARE(m_rig.takenCount(), taken + 1);
        QTest::mouseClick(w->picFpImg[1], Qt::LeftButton);
        QVERIFY(!frmFpVerify::Instance()->isVisible());

        QTest::mouseClick(w->chbAuthType[1], Qt::LeftButton);
        QCOMPARE(m_rig.column("0000000020", "gauth_type"), QStringLiteral("1"));

        QTest::mouseClick(w->opbFpFuncMode[2], Qt::LeftButton);
        zq::test::whenShown(frmFpDelete::Instance(), [] {
            frmFpDelete::Instance()->findChild<QPushButton *>(QStringLiteral("cmdDelete"))->click();
        });
        {
            zq::test::DialogGuard guard(frmFpDelete::Instance());
            QTest::mouseClick(w->picFpImg[0], Qt::LeftButton);
            QVERIFY(guard.closedInTime());
        }
        QCOMPARE(db().column("SELECT fp_no FROM l_fptpl WHERE user_id = '0000000020'"), QStringList{"3"});
        QVERIFY(!w->picFpImg[0]->isEnrolled());
        QCOMPARE(messages(), QStringList());

        QTest::mouseClick(w->picFpImg[3], Qt::LeftButton);
        QCOMPARE(messages(), QStringList{"指紋の登録数がゼロになります。先に認証方法を変更してください。"});
        QVERIFY(!frmFpDelete::Instance()->isVisible());
        QCOMPARE(db().column("SELECT fp_no FROM l_fptpl WHERE user_id = '0000000020'"), QStringList{"3"});
    }
};

QTEST_MAIN(TestUserCredentials)
#include "test_frmuserman_credentials.moc"
