// The user master screen's records over a fresh installed database: the id
// box, registering with the placeholder card id, an id in use or used before,
// authority and authentication changes with their marking of permissions,
// deleting, a department that no longer exists, and a save or delete that
// the database refuses.
#include "usermanrig.h"
#include "tests/db/busybound.h"
#include "tests/manager/shell/droptext.h"
#include "tests/manager/shell/screenstandin.h"
#include "tests/platform/gridinput.h"

#include "manager/shell/shellhooks.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/ui/flexgrid.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/windowwait.h"

#include <QCheckBox>
#include <QClipboard>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using zq::shell::ModeDetail;
using zq::shell::ModeEdit;
using zq::shell::ModeNew;
using zq::shell::ModeView;
using zq::test::chooseDepartment;
using zq::test::leave;
using zq::test::typeId;
using zq::test::UserManRig;

// The rig holds the database, the recorded messages and the answers to questions, and it lives for
// the whole run. init() resets it before each test, and each test then adds the users, fingers and
// permissions it needs.
class TestFrmUserMan : public QObject
{
    Q_OBJECT
    UserManRig m_rig;

    // Short ways into the rig. Both return references, so a test can clear the messages between
    // two steps and compare the second step alone.
    zq::test::ManagerDb &db() { return m_rig.db(); }
    QStringList &messages() { return m_rig.messages(); }

private slots:
    void initTestCase()
    {
        const QString err = m_rig.open(3);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Gate "00003" is the one not in use, while gates 1 and 2 are. The tests on authentication
        // and on deleting choose between gate 1 and gate 3 to get the two cases.
        db().exec("UPDATE m_gate SET use_flag = 0 WHERE gate_id = '00003'");
    }

    void init()
    {
        m_rig.reset(3);
        // Repeated after each reset, so the tests that need a gate not in use do not depend on the
        // state the reset leaves.
        db().exec("UPDATE m_gate SET use_flag = 0 WHERE gate_id = '00003'");
    }

    void registersANewUserAndContinuesInDetailMode()
    {
        auto w = m_rig.screenOn(QString(), ModeView);
        w->m_mode->selectMode(ModeNew);
        QVERIFY(w->cmdRegist->isEnabled());
        // This box filters the user list. While registering there is no list to choose from, so it
        // is off; the department of the new user comes from cmbEmp.
        QVERIFY(!w->cmbEmp2->isEnabled());
        typeId(*w, "123");
        QCOMPARE(w->txtId->text(), QStringLiteral("0000000123"));
        // The placeholder is nine nines followed by the ten-digit id, 19 characters in all. Since
        // the id is part of it, two users without a card do not share a card id.
        QCOMPARE(w->txtCardID->text(), QStringLiteral("9999999990000000123"));
        w->txtName->setText("山田 太郎");
        w->txtNameYomi->setText("Yamada Taro");
        // A quote in the remarks has to reach the database unchanged, which an SQL text glued
        // together from the boxes would not manage.
        w->txtBikou->setText("it's");
        chooseDepartment(w->cmbEmp, 1);
        // The department and gate screens, when open, list the new user too.
        zq::test::ScreenStandIn departments, gates;
        zq::shell::SetLoadedScreen(zq::shell::ScreenDepartments, &departments);
        zq::shell::SetLoadedScreen(zq::shell::ScreenGates, &gates);
        w->cmdRegist->click();
        zq::shell::SetLoadedScreen(zq::shell::ScreenDepartments, nullptr);
        zq::shell::SetLoadedScreen(zq::shell::ScreenGates, nullptr);
        QCOMPARE(departments.calls, QStringList{"ShowEmpUserList"});
        // The gate screen may be told more than this, so its list is searched. The department
        // screen must get exactly the one call.
        QVERIFY(gates.calls.contains("ShowGateUserList"));

        QCOMPARE(messages(), QStringList());
        const QString today = UserManRig::today();
        // The values not typed here are what the screen gives a new user: gauthority 1, gauth_type
        // 0 (no authentication chosen) and delete_flag 0, with both dates set to today.
        QCOMPARE(m_rig.userRow("0000000123", "user_name, user_yomi, user_bikou, emp_id, guser_id, gauthority, "
                                             "gauth_type, delete_flag, regist_dt, refix_dt"),
                 (QStringList{"山田 太郎", "Yamada Taro", "it's", "00001", "9999999990000000123", "1", "0", "0",
                              today, today}));
        QCOMPARE(w->funcMode(), int(ModeDetail));
        QVERIFY(w->m_mode->opbFuncMode(ModeDetail)->isChecked());
        QVERIFY(w->txtName->isReadOnly());
        // The detail controls open because registering moved the screen to detail mode. Reading a
        // card is possible at once, whereas verifying needs a registered card and stays off.
        QVERIFY(w->opbGAuthority[1]->isEnabled()); // the details are open now
        QVERIFY(w->picFpImg[0]->isEnabled());
        QVERIFY(w->cmdReadIC->isEnabled());
        QVERIFY(!w->cmdVerifyIC->isEnabled()); // no card yet
        QCOMPARE(w->lblRegistDT->text(), today);

        // The same id again in mode 2: refused at once, the fields emptied.
        w->m_mode->selectMode(ModeNew);
        typeId(*w, "123");
        QCOMPARE(messages(), QStringList{"このユーザIDは既に登録されています。"});
        QCOMPARE(w->txtId->text(), QString());
        QCOMPARE(w->txtName->text(), QString());
        // The refusal came on leaving the box, before the register button was pressed, and the
        // count shows that the first user is still the single one.
        QCOMPARE(db().column("SELECT count(*) FROM m_user"), QStringList{"1"});
    }

    void placeholderFollowsTheIdAndTheCardType_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("prefix");
        // The card type decides the prefix, and the ten-digit id follows. Type 2 gives 9 + 10 = 19
        // characters, type 1 gives 22 + 10 = 32.
        QTest::newRow("Mifare") << 2 << "999999999";
        QTest::newRow("FeliCa") << 1 << QString(22, QLatin1Char('0'));
    }
    void placeholderFollowsTheIdAndTheCardType()
    {
        QFETCH(int, cardType);
        QFETCH(QString, prefix);
        // Set before the screen is built, so the screen has the type from the start.
        SetCardType(qint16(cardType));
        auto w = m_rig.screenOn(QString(), ModeNew);
        typeId(*w, "5");
        QCOMPARE(w->txtCardID->text(), prefix + "0000000005");
        // A second id in the same window: the placeholder has to be built again from the new id
        // and must not keep the one made for "0000000005".
        typeId(*w, "9999999999");
        QCOMPARE(w->txtCardID->text(), prefix + "9999999999");
        QCOMPARE(w->txtCARD_XXX->text(), QString()); // a placeholder is no card
        // Back to type 2, because other tests expect the placeholder with the nine nines.
        SetCardType(2);
    }

    void idBoxFormatsOnLeavingAndRefusesWhatIsNoId_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message"); // of a registration
        QTest::newRow("digits") << "123" << "0000000123" << "";
        // 1.6 is rounded to 2 before it is padded, the same rule as in the department's id box.
        QTest::newRow("fraction rounds") << "1.6" << "0000000002" << "";
        // Ten nines are more than a 32-bit integer can hold, so the id has to go through a wider
        // type. This row fails if it is narrowed on the way.
        QTest::newRow("largest id") << "9999999999" << "9999999999" << "";
        // Text that is no number stays in the box as typed, so the operator can correct it. The
        // refusal comes with the register button and not on leaving.
        QTest::newRow("no number") << "1.2.3" << "1.2.3" << "ユーザIDを正しく入力してください。";
        // Text no key could type, put in by other means, is no id either.
        for (const char *text : {"-3", "1e20", "1,000", "+5", " 12", "1.5e1"})
            QTest::addRow("\"%s\"", text) << text << text << "ユーザIDを正しく入力してください。";
        QTest::newRow("empty") << "" << "" << "ユーザIDを入力してください。";
    }
    void idBoxFormatsOnLeavingAndRefusesWhatIsNoId()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        auto w = m_rig.screenOn(QString(), ModeNew);
        typeId(*w, typed);
        QCOMPARE(w->txtId->text(), shown);
        // Name and reading are filled in, so the id is the one thing left that can stop the
        // registration.
        w->txtName->setText("n");
        w->txtNameYomi->setText("y");
        w->cmdRegist->click();
        // value(0) gives an empty text when there was no message, which matches the rows that
        // expect success.
        QCOMPARE(messages().value(0), message);
        QCOMPARE(db().column("SELECT user_id FROM m_user"), message.isEmpty() ? QStringList{shown} : QStringList());
    }

    // What the operator pastes (Ctrl+V) or drops into the id box is judged
    // by the rule of the keys: anything else beeps, stays out of the box and
    // registers nobody.
    void pastedAndDroppedIdsFollowTheKeyRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("registered"); // "" : refused
        QTest::newRow("digits") << "12" << "0000000012";
        QTest::newRow("fraction") << "1.6" << "0000000002";
        for (const char *text : {"-3", "1e20", "1,000", "+5", " 12", "1.5e1"})
            QTest::addRow("\"%s\"", text) << text << "";
    }
    void pastedAndDroppedIdsFollowTheKeyRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, registered);
        const bool taken = !registered.isEmpty();
        // Pasting and dropping reach the box by different ways, so each text goes through both.
        // Both rounds run within one init(), which is why the users, messages and beeps are
        // cleared by hand.
        for (const bool drop : {false, true}) {
            db().exec("DELETE FROM m_user");
            messages().clear();
            m_rig.beeps = 0;
            auto w = m_rig.screenOn(QString(), ModeNew);
            w->activateWindow();
            QVERIFY(zq::test::windowActive(w.get()));
            QTest::mouseClick(w->txtId, Qt::LeftButton);
            // The focus may arrive later than the click, so the test waits for it before sending
            // keys.
            ZQ_TRY_COMPARE(QApplication::focusWidget(), w->txtId);
            if (drop) {
                QVERIFY(zq::test::dropText(w->txtId, text));
            } else {
                QGuiApplication::clipboard()->setText(text);
                QTest::keyClick(w->txtId, Qt::Key_V, Qt::ControlModifier);
            }
            // Checked before the box is left, so accepted text is still raw: "1.6" stands as
            // pasted and becomes "0000000002" when Tab moves on.
            QCOMPARE(w->txtId->text(), taken ? text : QString());
            // The text is judged as a whole: one beep for a refused paste, and no part of it
            // stays. "1,000" does not leave "1000" behind.
            QCOMPARE(m_rig.beeps, taken ? 0 : 1);
            QTest::keyClick(w->txtId, Qt::Key_Tab);
            QTest::keyClicks(w->txtName, "n");
            QTest::keyClicks(w->txtNameYomi, "y");
            QTest::mouseClick(w->cmdRegist, Qt::LeftButton);
            // A refused text left the box empty, so the message asks for an id. It is not the one
            // for a malformed id that the previous test gets when the same text is set from code.
            QCOMPARE(messages(), taken ? QStringList() : QStringList{"ユーザIDを入力してください。"});
            QCOMPARE(db().column("SELECT user_id FROM m_user"), taken ? QStringList{registered} : QStringList());
        }
    }

    void aButtonFormatsTheIdTheBoxStillHolds()
    {
        m_rig.addUser("0000000007", "既存");
        auto w = m_rig.screenOn(QString(), ModeNew);
        w->txtId->setText("7"); // the focus never left the box
        w->txtName->setText("n");
        w->txtNameYomi->setText("y");
        // The button has to format the id before it looks the user up. With the raw "7" it would
        // not find "0000000007" and would store a second user instead of refusing.
        w->cmdRegist->click();
        QCOMPARE(messages(), QStringList{"このユーザIDは既に登録されています。"});
        QCOMPARE(m_rig.column("0000000007", "user_name"), QStringLiteral("既存"));
    }

    void anIdUsedBeforeIsRevivedOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void anIdUsedBeforeIsRevivedOnYes()
    {
        QFETCH(bool, yes);
        // The last argument is the delete flag, so this user exists in the table but is deleted.
        // Authentication 2 and the card id belong to the old record and should come back with it.
        m_rig.addUser("0000000042", "昔の人", 2, "305419896", "00001", 1);
        // The answer depends on the kind of box, so a plain notice gets OK even in the row that
        // answers no.
        m_rig.rig.answer = [yes](const zq::MsgRequest &r) {
            return r.buttons == zq::MsgButtons::YesNo ? (yes ? zq::MsgResult::Yes : zq::MsgResult::No)
                                                      : zq::MsgResult::Ok;
        };
        auto w = m_rig.screenOn(QString(), ModeNew);
        typeId(*w, "42");
        // The question comes on leaving the id box; the register button is not pressed in this
        // test.
        QCOMPARE(messages(), QStringList{"以前に使用されたことのあるIDです。使用しますか？"});
        // On no, nothing is written and the box is emptied, so the operator can type another id in
        // the same mode.
        if (!yes) {
            QCOMPARE(w->txtId->text(), QString());
            QCOMPARE(m_rig.column("0000000042", "delete_flag"), QStringLiteral("1"));
            QCOMPARE(w->funcMode(), int(ModeNew));
            return;
        }
        // The revival itself clears the delete flag and stamps the change date. The registration
        // date and the card stay those of the old record.
        QCOMPARE(m_rig.userRow("0000000042", "delete_flag, refix_dt, regist_dt, guser_id"),
                 (QStringList{"0", UserManRig::today(), "2020/01/02", "305419896"}));
        QCOMPARE(w->funcMode(), int(ModeDetail));
        QCOMPARE(w->txtName->text(), QStringLiteral("昔の人"));
        QCOMPARE(w->txtCARD_XXX->text(), QStringLiteral("<<< ICカード登録済み >>>"));
        // The index of a box is its bit in gauth_type, 1 for the fingerprint and 2 for the card.
        // The stored value 2 therefore checks box 2.
        QVERIFY(w->chbAuthType[2]->isChecked());
    }

    // A department deleted while the user was deleted does not stop the
    // revival: the user comes back without a department chosen, and the
    // screen asks for one as it does when such a user is loaded.
    void aUserWhoseDepartmentIsGoneIsRevived()
    {
        // The department has to exist while the user is added and is removed afterwards. That
        // leaves a user row pointing to a department that is gone.
        db().exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00077', '解散部', '')");
        m_rig.addUser("0000000046", "昔の人", 0, QString(), "00077", 1);
        db().exec("DELETE FROM m_emp WHERE emp_id = '00077'");
        m_rig.rig.answer = [](const zq::MsgRequest &r) {
            return r.buttons == zq::MsgButtons::YesNo ? zq::MsgResult::Yes : zq::MsgResult::Ok;
        };
        auto w = m_rig.screenOn(QString(), ModeNew);
        typeId(*w, "46");
        const QString gone = QStringLiteral("このユーザの所属部署は登録されていません。部署名を選択してください。");
        // The notice comes twice because the record is shown twice: once before the question, as
        // the deleted user, and once more after the revival.
        QCOMPARE(messages(), (QStringList{gone, "以前に使用されたことのあるIDです。使用しますか？", gone}));
        // Reviving does not touch the department: the row still says "00077" while the box on the
        // screen shows no choice.
        QCOMPARE(m_rig.userRow("0000000046", "delete_flag, refix_dt, emp_id, user_name"),
                 (QStringList{"0", UserManRig::today(), "00077", "昔の人"}));
        QCOMPARE(w->funcMode(), int(ModeDetail));
        QCOMPARE(w->txtName->text(), QStringLiteral("昔の人"));
        QCOMPARE(w->cmbEmp->currentIndex(), -1);
        messages().clear();

        // The department is chosen as for any such user: in edit mode.
        w->m_mode->selectMode(ModeEdit);
        // Index 1 is "00001", as the last comparison shows. Selecting edit mode has loaded the
        // user again and brought the notice; the update itself adds no message.
        chooseDepartment(w->cmbEmp, 1);
        w->cmdUpdate->click();
        QCOMPARE(messages(), QStringList{gone});
        QCOMPARE(m_rig.column("0000000046", "emp_id"), QStringLiteral("00001"));
    }

    // A revived user gets back the card only while no live user holds it;
    // otherwise the card is refused as a card registration refuses it, and
    // the user comes back without it.
    void aRevivedUserGetsNoCardAnotherHolds_data()
    {
        QTest::addColumn<int>("holderDeleteFlag");
        QTest::newRow("held by a live user") << 0;
        QTest::newRow("held by a deleted user") << 1;
    }
    void aRevivedUserGetsNoCardAnotherHolds()
    {
        QFETCH(int, holderDeleteFlag);
        const bool refused = holderDeleteFlag == 0;
        // Authentication 3 is fingerprint 1 plus card 2. The template added below keeps the
        // fingerprint usable, so when the card is lost 3 - 2 = 1 remains and not 0.
        m_rig.addUser("0000000047", "昔の人", 3, "305419896", "00001", 1);
        m_rig.addFinger("0000000047", 2, 7);
        m_rig.permit("0000000047", 1, 0);
        m_rig.addUser("0000000048", "今の人", 2, "305419896", "00001", holderDeleteFlag);
        m_rig.rig.answer = [](const zq::MsgRequest &r) {
            return r.buttons == zq::MsgButtons::YesNo ? zq::MsgResult::Yes : zq::MsgResult::Ok;
        };
        auto w = m_rig.screenOn(QString(), ModeNew);
        typeId(*w, "47");
        QCOMPARE(messages(), QStringList{"以前に使用されたことのあるIDです。使用しますか？"});
        // When the card is refused, its place is taken by the placeholder built from the user's
        // own id, just as for a user who never had one.
        QCOMPARE(m_rig.userRow("0000000047", "delete_flag, guser_id, gauth_type"),
                 (QStringList{"0", refused ? "9999999990000000047" : "305419896", refused ? "1" : "3"}));
        // The other holder keeps card and authentication in both rows, even when that user is
        // deleted and the revived one gets the same card id.
        QCOMPARE(m_rig.userRow("0000000048", "guser_id, gauth_type"), (QStringList{"305419896", "2"}));
        QCOMPARE(w->funcMode(), int(ModeDetail));
        QCOMPARE(w->txtCARD_XXX->text(), refused ? QStringLiteral("既に利用済みです。UID=0000000048")
                                                 : QStringLiteral("<<< ICカード登録済み >>>"));
        QCOMPARE(w->chbAuthType[2]->isChecked(), !refused);
        QVERIFY(w->chbAuthType[1]->isChecked());
        // The gates hold the user with the card: the changed user goes again.
        QCOMPARE(m_rig.permits("0000000047"), QStringList{refused ? "00001:2" : "00001:0"});
    }

    // Only rows in step become changed; the change is the operator's only.
    void authorityChangeMarksPermissionsInStep()
    {
        m_rig.addUser("0000000001", "佐藤", 2, "305419896");
        // One permission in each of three states. Just the one in state 0 may be marked by the
        // change; 1 and 3 have to stay as they are.
        m_rig.permit("0000000001", 1, 0);
        m_rig.permit("0000000001", 2, 1);
        m_rig.permit("0000000001", 3, 3);
        // The missing registration date must still be missing after the save, which shows that a
        // change of authority does not fill it in.
        db().exec("UPDATE m_user SET regist_dt = NULL WHERE user_id = '0000000001'");
        auto w = m_rig.screenOn("0000000001", ModeDetail);
        QVERIFY(w->opbGAuthority[0]->isChecked());

        // Changes the screen makes itself store nothing.
        w->opbGAuthority[1]->click();
        w->txtGAuthority->setText("2");
        w->m_mode->selectMode(ModeDetail);
        QCOMPARE(m_rig.userRow("0000000001", "gauthority, refix_dt"), (QStringList{"1", "2020/01/02"}));
        // Clicking the option already selected changes nothing.
        QTest::mouseClick(w->opbGAuthority[0], Qt::LeftButton);
        QCOMPARE(m_rig.column("0000000001", "refix_dt"), QStringLiteral("2020/01/02"));

        // The option's index is one less than the stored number: button 1 stores gauthority 2.
        QTest::mouseClick(w->opbGAuthority[1], Qt::LeftButton);
        QCOMPARE(messages(), QStringList());
        QCOMPARE(m_rig.userRow("0000000001", "gauthority, refix_dt, regist_dt IS NULL"),
                 (QStringList{"2", UserManRig::today(), "1"}));
        QCOMPARE(m_rig.permits("0000000001"), (QStringList{"00001:2", "00002:1", "00003:3"}));
        // The gate list shows the new state at once, and the send button is enabled because there
        // is now a changed permission to send.
        QCOMPARE(w->msfUserGateList->TextMatrix(1, 5), QStringLiteral("変更待ち"));
        QVERIFY(w->cmdSendGUser->isEnabled());
    }

    void anAuthenticationTheUserCannotUseIsRefused_data()
    {
        QTest::addColumn<int>("stored");      // gauth_type
        QTest::addColumn<int>("box");         // the box clicked
        QTest::addColumn<int>("permitGate");  // 0: none
        QTest::addColumn<QString>("message"); // "" : stored
        QTest::addColumn<int>("after");
        QTest::newRow("fingerprint without templates") << 0 << 1 << 0
                                                       << "指紋認証を行う為には、指紋の登録が必要です。" << 0;
        QTest::newRow("card without a card") << 0 << 2 << 0 << "ICカードで認証する為には、ICカードの登録が必要です。"
                                             << 0;
        // Box 1 clears the single bit set, so 1 becomes 0. With a permission on a gate in use that
        // would leave no way to authenticate there, and it is refused. The row after it has its
        // permission on gate 3, which is not in use, and stores the 0.
        QTest::newRow("none left with a gate in use")
            << 1 << 1 << 1 << "通行を許可されたゲートがあります。認証方法を指定してください。" << 1;
        QTest::newRow("none left, a gate not in use only") << 1 << 1 << 3 << "" << 0;
    }
    void anAuthenticationTheUserCannotUseIsRefused()
    {
        QFETCH(int, stored);
        QFETCH(int, box);
        QFETCH(int, permitGate);
        QFETCH(QString, message);
        QFETCH(int, after);
        m_rig.addUser("0000000002", "鈴木", stored);
        // The template makes the stored fingerprint authentication a valid one, so a refusal can
        // come just from the permission on the gate.
        if (stored == 1)
            m_rig.addFinger("0000000002", 4, 1);
        if (permitGate)
            m_rig.permit("0000000002", permitGate, 0);
        auto w = m_rig.screenOn("0000000002", ModeDetail);
        QTest::mouseClick(w->chbAuthType[box], Qt::LeftButton);
        QCOMPARE(messages(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(m_rig.column("0000000002", "gauth_type"), QString::number(after));
        // The screen has to agree with the database: after a refusal the clicked box goes back to
        // the stored bit, and after a save it shows the new one.
        QCOMPARE(w->chbAuthType[box]->isChecked(), bool(after & box));
    }

    void deleteIsRefusedWhileAGateCouldHoldTheUser_data()
    {
        QTest::addColumn<int>("gate");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("allGatesShown");
        QTest::newRow("gate in use") << 1 << "通行許可ゲートがある為、削除できません。" << false;
        QTest::newRow("gate not in use") << 3 << "未接続ゲートへの通行許可ゲートがある為、削除できません。" << true;
    }
    void deleteIsRefusedWhileAGateCouldHoldTheUser()
    {
        QFETCH(int, gate);
        QFETCH(QString, message);
        QFETCH(bool, allGatesShown);
        m_rig.addUser("0000000003", "高橋", 2, "777");
        m_rig.permit("0000000003", gate, 0);
        auto w = m_rig.screenOn("0000000003", ModeEdit);
        QVERIFY(w->cmdDelete->isEnabled());
        w->cmdDelete->click();
        // One message and nothing else: the refusal comes before the question whether to delete.
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(m_rig.column("0000000003", "user_name"), QStringLiteral("高橋"));
        QCOMPARE(m_rig.permits("0000000003").size(), 1);
        // A gate not in use is hidden from the list at first. The screen then switches to all
        // gates, so the operator can see the permission that blocks the delete.
        QCOMPARE(w->chbAllGUserList->isChecked(), allGatesShown);
        // One header row and the one permission.
        QCOMPARE(w->msfUserGateList->Rows(), 2); // the blocking row in view
    }

    void deleteRemovesTheUserWithFingersInOneGo()
    {
        m_rig.addUser("0000000004", "田中");
        m_rig.addUser("0000000005", "伊藤");
        m_rig.addFinger("0000000004", 0, 1);
        m_rig.addFinger("0000000004", 3, 2);
        auto w = m_rig.screenOn(QString(), ModeEdit);
        // setRow() does not act for the operator, so the click is emitted by hand to load the user
        // of that row.
        w->msfUserList->setRow(1);
        emit w->msfUserList->Click();
        QCOMPARE(w->txtId->text(), QStringLiteral("0000000004"));
        QVERIFY(w->picFpImg[3]->isEnrolled());
        QVERIFY(!w->picFpImg[3]->isEnabled()); // the details belong to mode 3

        // The database refuses the user's row: nothing is deleted.
        m_rig.refuseUserWrites("DELETE");
        w->cmdDelete->click();
        QCOMPARE(messages(), (QStringList{"ユーザを削除します。よろしいですか？", "削除に失敗しました。\nrefused"}));
        QCOMPARE(db().column("SELECT fp_no FROM l_fptpl WHERE user_id = '0000000004' ORDER BY fp_no"),
                 (QStringList{"0", "3"}));
        QCOMPARE(m_rig.column("0000000004", "user_name"), QStringLiteral("田中"));
        messages().clear();

        // This is the trigger that refuseUserWrites("DELETE") made. With it gone the same click,
        // on the same loaded user, goes through.
        db().exec("DROP TRIGGER refuse_user_delete");
        w->cmdDelete->click();
        QCOMPARE(messages(), QStringList{"ユーザを削除します。よろしいですか？"});
        QCOMPARE(db().column("SELECT user_id FROM m_user"), QStringList{"0000000005"});
        QCOMPARE(db().column("SELECT count(*) FROM l_fptpl"), QStringList{"0"});
        QCOMPARE(w->funcMode(), int(ModeEdit));
        QCOMPARE(w->txtId->text(), QString());
        // The header and the other user. The screen stays in edit mode with nothing loaded, so the
        // delete button is off.
        QCOMPARE(w->msfUserList->Rows(), 2);
        QVERIFY(!w->cmdDelete->isEnabled());
    }

    // A save the database refuses is said, the stored record is shown again
    // and nothing is marked, so the next push sends nothing unsaved.
    void aRefusedSaveShowsTheStoredRecordAndMarksNothing()
    {
        m_rig.addUser("0000000006", "渡辺", 2, "4242");
        m_rig.permit("0000000006", 1, 0);
        m_rig.refuseUserWrites("UPDATE");
        auto w = m_rig.screenOn("0000000006", ModeDetail);
        // A real mouse click, since a change made from code stores nothing. The option is already
        // moved when the database refuses, so the screen has to set it back.
        QTest::mouseClick(w->opbGAuthority[1], Qt::LeftButton);
        QCOMPARE(messages(), QStringList{"更新に失敗しました。\nrefused"});
        QVERIFY(w->opbGAuthority[0]->isChecked());
        QCOMPARE(w->txtGAuthority->text(), QStringLiteral("1"));
        // The permission stays at 0. Were it marked 2, the next sending would treat the user as
        // changed although no change was stored.
        QCOMPARE(m_rig.permits("0000000006"), QStringList{"00001:0"});
        messages().clear();

        w->m_mode->selectMode(ModeEdit);
        w->txtName->setText("渡部");
        w->cmdUpdate->click();
        QCOMPARE(messages(), QStringList{"更新に失敗しました。\nrefused"});
        // Here the typed name gives way to the stored one. The department screen does the opposite
        // and keeps what was typed after a refused update.
        QCOMPARE(w->txtName->text(), QStringLiteral("渡辺"));
    }

    // Every write the database refuses (a trigger's refusal, or the database
    // held by another program) leaves one error-log line with the record and
    // the database's reason under the driver's number; the operator reads our
    // message with the reason under it.
    void refusedWritesLogTheDatabaseReason_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("logged");
        const QString held = QStringLiteral("database is locked");
        // Expected first in the delete rows: the operator confirms, and the database refuses
        // afterwards.
        const QString question = QStringLiteral("ユーザを削除します。よろしいですか？");
        QTest::newRow("register") << "register" << false << QStringList{"登録に失敗しました。\nrefused"}
                                  << "m_user user_id = 0000000031: refused";
        QTest::newRow("update") << "update" << false << QStringList{"更新に失敗しました。\nrefused"}
                                << "m_user user_id = 0000000032: refused";
        QTest::newRow("update, database held") << "update" << true << QStringList{"更新に失敗しました。\n" + held}
                                               << "m_user user_id = 0000000032: " + held;
        QTest::newRow("delete") << "delete" << false << QStringList{question, "削除に失敗しました。\nrefused"}
                                << "m_user user_id = 0000000032: refused";
        QTest::newRow("delete, database held") << "delete" << true << QStringList{question, "削除に失敗しました。\n" + held}
                                               << "m_user user_id = 0000000032: " + held;
        // A removal concerns one permission, so its log text names the table t_gate_permit with
        // both the user and the gate.
        QTest::newRow("permission removal") << "unpermit" << false << QStringList{"削除に失敗しました。\nrefused"}
                                            << "t_gate_permit user_id = 0000000032 gate_id = 00001: refused";
        QTest::newRow("permission removal, database held")
            << "unpermit" << true << QStringList{"削除に失敗しました。\n" + held}
            << "t_gate_permit user_id = 0000000032 gate_id = 00001: " + held;
    }
    void refusedWritesLogTheDatabaseReason()
    {
        QFETCH(QString, action);
        QFETCH(bool, held);
        QFETCH(QStringList, shown);
        QFETCH(QString, logged);
        m_rig.addUser("0000000032", "既存", 2, "4242");
        // Given in the removal rows alone. A permission on a gate in use would make the screen
        // refuse the delete before the database is asked.
        if (action == "unpermit")
            m_rig.permit("0000000032", 1, 0);
        const int logLines = db().errorLines().size();
        testdb::BusyBoundScope shortWait(300);
        // Set once the lock is really taken. The guard then releases it at the end of the test or
        // at a failed comparison, and does nothing in the rows that use a trigger.
        bool holding = false;
        const auto release = qScopeGuard([&] {
            if (holding)
                db().releaseWriteLock();
        });
        // The database refuses the write: held by another program once the
        // screen shows the user, or by a trigger.
        auto refuse = [&](const char *event) {
            if (!held) {
                m_rig.refuseUserWrites(event);
                return;
            }
            db().holdWriteLock();
            holding = true;
        };
        std::unique_ptr<frmUserMan> w;
        if (action == "register") {
            // This trigger can be in place before the screen opens, because opening it inserts no
            // user.
            m_rig.refuseUserWrites("INSERT");
            w = m_rig.screenOn(QString(), ModeNew);
            w->activateWindow();
            QVERIFY(zq::test::windowActive(w.get()));
            QTest::mouseClick(w->txtId, Qt::LeftButton);
            QTest::keyClicks(w->txtId, "31");
            QTest::keyClick(w->txtId, Qt::Key_Tab);
            QTest::keyClicks(w->txtName, "n");
            QTest::keyClicks(w->txtNameYomi, "y");
            QTest::mouseClick(w->cmdRegist, Qt::LeftButton);
        } else if (action == "update") {
            w = m_rig.screenOn("0000000032", ModeEdit);
            refuse("UPDATE");
            QTest::keyClicks(w->txtName, "x");
            QTest::mouseClick(w->cmdUpdate, Qt::LeftButton);
        } else if (action == "delete") {
            w = m_rig.screenOn("0000000032", ModeEdit);
            refuse("DELETE");
            QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        } else {
            w = m_rig.screenOn("0000000032", ModeDetail);
            if (held) {
                db().holdWriteLock();
                holding = true;
            } else {
                // The removal writes to the permissions and not to m_user, so it needs a trigger
                // of its own.
                m_rig.refusePermitUpdates();
            }
            zq::test::clickGridRow(w->msfUserGateList, 1);
            QTest::mouseClick(w->cmdDeleteUseGate, Qt::LeftButton);
        }
        QCOMPARE(messages(), shown);
        const QStringList lines = db().errorLines().mid(logLines);
        QCOMPARE(lines.size(), 1);
        // A line has two fields in front of the driver's number, so the number is field 2 and the
        // text starts at field 3. Taking everything from there on keeps a reason that has commas
        // in it whole.
        QCOMPARE(lines.first().section(QLatin1Char(','), 3), logged);
        QVERIFY2(lines.first().section(QLatin1Char(','), 2, 2).toInt() != 0, qPrintable(lines.first()));
    }

    void aUserWhoseDepartmentIsGoneLoadsWithoutOne()
    {
        db().exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00077', '解散部', '')");
        m_rig.addUser("0000000008", "中村", 0, QString(), "00077");
        // The screen is built while the department still exists. It is deleted behind the screen's
        // back, and the activation that follows reads the departments again.
        auto w = m_rig.screenOn(QString(), ModeView);
        db().exec("DELETE FROM m_emp WHERE emp_id = '00077'");
        w->Form_Activate();
        w->txtId->setText("0000000008");
        w->m_mode->selectMode(ModeEdit);
        QCOMPARE(messages(), QStringList{"このユーザの所属部署は登録されていません。部署名を選択してください。"});
        QCOMPARE(w->txtName->text(), QStringLiteral("中村"));
        QCOMPARE(w->cmbEmp->currentIndex(), -1);
        messages().clear();
        // An update without a chosen department is refused, so the user's old reference is not
        // written back or replaced by a guess.
        w->cmdUpdate->click();
        QCOMPARE(messages(), QStringList{"部署名を選択してください。"});
        messages().clear();
        chooseDepartment(w->cmbEmp, 1);
        w->cmdUpdate->click();
        QCOMPARE(messages(), QStringList());
        QCOMPARE(m_rig.column("0000000008", "emp_id"), QStringLiteral("00001"));
    }

    void listFollowsTheDepartmentFilter()
    {
        // Added out of order, 12 before 11, so the later lists also show that the users are sorted
        // by id. User 14 is deleted and is expected in none of them.
        m_rig.addUser("0000000012", "b", 0, QString(), "00001");
        m_rig.addUser("0000000011", "a", 0, QString(), "00000");
        m_rig.addUser("0000000013", "c", 0, QString(), "00001");
        m_rig.addUser("0000000014", "gone", 0, QString(), "00001", 1);
        auto w = m_rig.screenOn(QString(), ModeView);
        auto listed = [&] {
            QStringList ids;
            for (int r = 1; r < w->msfUserList->Rows(); ++r)
                ids << w->msfUserList->TextMatrix(r, 0);
            return ids;
        };
        QCOMPARE(listed(), QStringList{"0000000011"}); // the first department
        chooseDepartment(w->cmbEmp2, 1);
        // QComboBox sends activated() for a choice by the operator and not for one made from code,
        // so the signal is emitted by hand.
        emit w->cmbEmp2->activated(w->cmbEmp2->currentIndex());
        QCOMPARE(listed(), (QStringList{"0000000012", "0000000013"}));
        w->chbAllUserList->click();
        QVERIFY(!w->cmbEmp2->isEnabled());
        // Filling the list again and again must replace the rows: three reloads still give three
        // users.
        for (int i = 0; i < 3; ++i)
            w->ShowuserList();
        QCOMPARE(listed(), (QStringList{"0000000011", "0000000012", "0000000013"}));
        w->chbAllUserList->click();
        // The filter box was just switched off meanwhile; its department applies again once the
        // box for all users is cleared.
        QCOMPARE(listed(), (QStringList{"0000000012", "0000000013"}));

        // A reload of the departments keeps the filter and the user's department.
        w->txtId->setText("0000000013");
        w->m_mode->selectMode(ModeEdit);
        db().exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00002', '総務部', '')");
        w->EmpRefresh();
        // The texts are compared and not the positions, since the reload fills both boxes anew.
        // The count of 3 shows that it took place: the two departments from before and the new
        // one.
        QCOMPARE(w->cmbEmp2->currentText(), QStringLiteral("営業部"));
        QCOMPARE(w->cmbEmp->currentText(), QStringLiteral("営業部"));
        QCOMPARE(w->cmbEmp->count(), 3);
    }

    void thePickerShowsTheLastUserChosen()
    {
        for (const char *id : {"0000000021", "0000000022", "0000000023"})
            m_rig.addUser(QString::fromLatin1(id), QString::fromLatin1(id).right(2));
        auto w = m_rig.screenOn(QString(), ModeView);
        // Queued before the search button is pressed, because that click returns only after the
        // picker has been closed.
        QTimer::singleShot(0, this, [] {
            zq::pickers::frmAssist *dlg = zq::pickers::frmUserAssist().window();
            QVERIFY(dlg);
            dlg->grid()->setRow(1);
            // Rows 1 to 3 are selected from the top down. The screen can show one user, and it is
            // the last of the range, "0000000023", whose name is its last two digits.
            dlg->grid()->setRowSel(3);
            dlg->cmdSelect()->click();
            dlg->close();
        });
        w->cmdSearch->click();
        QCOMPARE(w->txtId->text(), QStringLiteral("0000000023"));
        QCOMPARE(w->txtName->text(), QStringLiteral("23"));
    }
};

QTEST_MAIN(TestFrmUserMan)
#include "test_frmuserman.moc"
