// The gate master screen over a fresh installed database, the gate simulator
// and the real user service: registering with the field rules, the connection
// switch, deleting, the push of permissions, and the door and alarm settings
// on the device.
#include "gatejobrig.h"
#include "manager/gates/frmgateman.h"
#include "manager/gates/permitpush.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/shellhooks.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/hourglass.h"
#include "tests/db/busybound.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/windowwait.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using zq::test::GateJobRig;

namespace {

// The box loses the focus to another control, as a Tab does.
void leave(QWidget *box)
{
    // Sent straight to the box, so the box need not hold the real focus or sit in an active
    // window. sendEvent is synchronous: the screen has reacted to the leaving by the time this
    // returns.
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &e);
}

// The fields as text, the way an operator types them, so that a row can hold input no number type
// could, such as "1.2.3" or an octet of "300". ip has one string for each address box.
struct GateInput
{
    QString id, zone, name, ip[4], port;
};

// Types a whole gate into the screen. The id goes first and its box is left before the rest is
// typed, because leaving it can load a stored gate or empty the fields, which would wipe out input
// already made.
void fill(frmGateMan &w, const GateInput &in)
{
    w.txtId->setText(in.id);
    leave(w.txtId);
    // Sets the edit text rather than an index, so a zone that is not in the list, or an empty one,
    // can be entered too.
    w.cmbZone->setEditText(in.zone);
    w.txtName->setText(in.name);
    for (int i = 0; i < 4; ++i)
        w.txtIP[i]->setText(in.ip[i]);
    // Sent after all four boxes are filled, so whatever the screen does on leaving the address
    // sees the complete address.
    leave(w.txtIP[3]);
    w.txtPort->setText(in.port);
}

// The property block with every byte set to a value of its own.
QString patternBlock()
{
    // The result is 48 hex digits for 24 bytes, 0x40 to 0x57: byte 15 is "4f" and byte 17 is "51".
    // With no two bytes alike, a write that shifts or clears a neighbouring byte shows in a
    // comparison.
    QString hex;
    for (int i = 0; i < 24; ++i)
        hex += QStringLiteral("%1").arg(0x40 + i, 2, 16, QLatin1Char('0'));
    return hex;
}

// Works on its own copy, so the caller's block stays as it was. Byte 15 is at characters 30 and
// 31. The value must lie in 0 to 255: a larger one gives a third digit and would move all the
// bytes after it.
QString withByte(QString hex, int byte, int value)
{
    hex.replace(byte * 2, 2, QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')));
    return hex;
}

// A main window for the screens to hold still, as the manager's is.
struct MainWindowStandIn
{
    MainWindowStandIn()
    {
        // The waiting text's place, as in the manager's status bar.
        waitText = new QLabel(window.statusBar());
        // The window alone is registered with the shell and the label is not handed over, so keep
        // this name as it is.
        waitText->setObjectName(QStringLiteral("StatusBar1_Wait"));
        waitText->hide();
        window.statusBar()->addPermanentWidget(waitText);
        window.resize(400, 300);
        window.show();
        // Registered last, when the window is shown and its status bar is complete.
        zq::shell::SetMainWindowWidget(&window);
    }
    // The body runs before the members are destroyed, so the shell has let go of the window before
    // it goes. In a test this object is declared ahead of the screen, which makes it outlive the
    // screen.
    ~MainWindowStandIn() { zq::shell::SetMainWindowWidget(nullptr); }
    QMainWindow window;
    // Owned by the status bar through Qt's parent link, so nothing deletes it here.
    QLabel *waitText = nullptr;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget. Returning true would swallow the paint that is
        // being counted.
        return false;
    }
};

} // namespace

// Lets a GateInput travel as a column of test data through addColumn and QFETCH. The macro has to
// stand outside any namespace, after the complete type.
Q_DECLARE_METATYPE(GateInput)

class TestFrmGateMan : public QObject
{
    Q_OBJECT
    GateJobRig m_rig;

    zq::test::ManagerDb &db() { return m_rig.db(); }
    // The stored gate as name, zone, address, port, use flag and gate mode, in that order. A gate
    // that does not exist gives an empty list, which the deletion test relies on.
    QStringList gateRow(const QString &id)
    {
        return db().rows(QStringLiteral("SELECT gate_name, zone_name, ip_addr, port_no, use_flag, gate_mode "
                                        "FROM m_gate WHERE gate_id = '%1'").arg(id)).value(0);
    }
    // Index 4 is use_flag in the column order of gateRow. For an absent gate the result is an
    // empty string, not "0".
    QString storedUseFlag(const QString &id) { return gateRow(id).value(4); }
    // Each permission as "user:flag", sorted by user so that lists compare directly. In these
    // tests 0 is a permission the gate already has, 1 one still to be sent and 3 one marked for
    // removal, whose row goes at the next push.
    QStringList permits(const QString &gate)
    {
        QStringList out;
        for (const QStringList &r : db().rows(QStringLiteral("SELECT user_id, sync_flag FROM t_gate_permit "
                                                            "WHERE gate_id = '%1' ORDER BY user_id").arg(gate)))
            out << r.join(QLatin1Char(':'));
        return out;
    }
    // The screen on gate `id` in mode `mode`.
    std::unique_ptr<frmGateMan> screenOn(const QString &id, int mode)
    {
        auto w = std::make_unique<frmGateMan>();
        w->show();
        // The id is set without leaving the box; selecting the mode afterwards is what loads the
        // gate. In detail mode an enabled gate is also contacted then, so messages and a changed
        // use flag can already be there when this returns.
        w->txtId->setText(id);
        w->m_mode->selectMode(mode);
        return w;
    }

private slots:
    void initTestCase()
    {
        // The two gates are 00001 and 00002. They are shared by all the tests, and init() brings
        // them back to a known state before each one.
        const QString err = m_rig.open(2);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(m_rig.startUserService());
    }

    // Runs before every test and every data row. Database, simulator and message list are shared,
    // so whatever one test leaves behind has to be undone here or the next one starts from a wrong
    // state.
    void init()
    {
        QVERIFY(m_rig.sim().reset(2));
        QCOMPARE(m_rig.sim().command("clear 1"), QStringLiteral("OK"));
        QCOMPARE(m_rig.sim().command("clear 2"), QStringLiteral("OK"));
        // Has to come before the statements below: a trigger left on m_gate by an earlier row
        // would abort the update of use_flag.
        db().exec("DROP TRIGGER IF EXISTS refuse_write"); // a test's refused writes
        db().exec("DELETE FROM t_gate_permit");
        db().exec("DELETE FROM m_user");
        // Removes gates that tests registered, such as 00003, together with their lock rows in the
        // next statement. The refusal test counts exactly two rows in each table.
        db().exec("DELETE FROM m_gate WHERE gate_id NOT IN ('00001', '00002')");
        db().exec("DELETE FROM lock_gate WHERE gate_id NOT IN ('00001', '00002')");
        // A test may have disabled a gate, and so does merely viewing a gate that is silent.
        db().exec("UPDATE m_gate SET use_flag = 1");
        db().exec("DROP TRIGGER IF EXISTS keep_gate");
        // Gives up the hold on gate 1 that the test with a busy log service takes and does not
        // release itself.
        QVERIFY(m_rig.logServiceHolds("00001", false));
        // The tests compare the whole list of messages, so one left over from before would fail
        // them.
        m_rig.messages.clear();
        m_rig.answer = nullptr;
    }

    void registersAGateAndContinuesInDetailMode()
    {
        frmGateMan w;
        w.show();
        w.m_mode->selectMode(zq::shell::ModeNew);
        // The button is available as soon as the mode is chosen, with the fields still empty; the
        // input is checked on the click.
        QVERIFY(w.cmdRegist->isEnabled());
        // Leaving the id box pads "3" to "00003". The octet "000" is typed on purpose: it is
        // stored as "0".
        fill(w, {"3", "本館", "通用口", {"127", "000", "0", "9"}, "3001"});
        QCOMPARE(w.txtId->text(), QStringLiteral("00003"));
        // Shows up as the last column of the stored row, gate_mode "2".
        w.opbGateMode[2]->click();
        w.cmdRegist->click();

        QCOMPARE(m_rig.messages, QStringList());
        // Saved disabled, the address as the library takes it.
        QCOMPARE(gateRow("00003"), (QStringList{"通用口", "本館", "127.0.0.9", "3001", "0", "2"}));
        // Every gate needs its row in lock_gate as well, and registering has to create it.
        QCOMPARE(db().column("SELECT count(*) FROM lock_gate WHERE gate_id = '00003'"), QStringList{"1"});
        QCOMPARE(w.funcMode(), int(zq::shell::ModeDetail));
        QVERIFY(w.m_mode->opbFuncMode(zq::shell::ModeDetail)->isChecked());
        // Reads the colours as well as the checked state: the highlight must have moved from the
        // button for new to the one for detail, although no one clicked a mode button.
        QCOMPARE(w.m_mode->opbFuncMode(zq::shell::ModeDetail)->property("BackColor").toInt(), 0xC0E0FF);
        QCOMPARE(w.m_mode->opbFuncMode(zq::shell::ModeNew)->property("BackColor").toInt(), 0xEDE7DA);
        QCOMPARE(w.m_mode->opbFuncMode(zq::shell::ModeView)->property("BackColor").toInt(), 0xC0FFFF);
        QVERIFY(w.txtName->isReadOnly());
        QVERIFY(w.cmdPollGate->isEnabled());
        QCOMPARE(w.cmdPollGate->text(), QStringLiteral("ゲートを有効にする"));
        QVERIFY(!w.optDoorMode[0]->isEnabled()); // a disabled gate is not contacted
        // One heading row and three gates: the two of the rig and the new one.
        QVERIFY(w.msfGateList->Rows() == 4);

        // The same id again in mode 2: refused at once, the fields emptied.
        w.m_mode->selectMode(zq::shell::ModeNew);
        w.txtId->setText("3");
        leave(w.txtId);
        // The refusal comes from leaving the box, without a click on the register button. "3" is
        // compared in its padded form, or it would not match the stored 00003.
        QCOMPARE(m_rig.messages, QStringList{"このゲートIDは既に登録されています。"});
        QCOMPARE(w.txtId->text(), QString());
        QCOMPARE(w.txtIP[0]->text(), QString());
    }

    void idBoxFormatsOnLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits") << "2" << "00002";
        // 1.6 rounds up to 2 and is then padded like any other number.
        QTest::newRow("fraction rounds") << "1.6" << "00002";
    }
    void idBoxFormatsOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // No mode is selected here: a new screen already formats the id and loads the gate when
        // the box is left.
        frmGateMan w;
        w.txtId->setText(typed);
        leave(w.txtId);
        QCOMPARE(w.txtId->text(), shown);
        // The rig names its gates "gate " and the id, so for "2" the name reads "gate 00002". An
        // id that was formatted but not loaded would leave the name empty.
        QCOMPARE(w.txtName->text(), QStringLiteral("gate ") + shown); // and that gate is loaded
    }

    void refusesWhatTheGatesCannotUse_data()
    {
        QTest::addColumn<GateInput>("in");
        QTest::addColumn<QString>("message");
        // Input that would be accepted. Every row below spoils one part of it, so the message can
        // come only from that part.
        const GateInput ok{"9", "本館", "通用口", {"127", "0", "0", "9"}, "3001"};
        // Copies the good input and lets the row change the copy, so no row sees the change of
        // another.
        auto with = [&](auto change) {
            GateInput g = ok;
            change(g);
            return g;
        };
        const QString badIp = QStringLiteral("IPアドレスを正しく入力してください。");
        const QString badPort = QStringLiteral("ポート番号を正しく入力して下さい。");
        QTest::newRow("id empty") << with([](GateInput &g) { g.id = ""; }) << "ゲートIDを入力してください。";
        // An empty id and an unreadable one get different messages, hence a lone dot as a row of
        // its own.
        QTest::newRow("id dot") << with([](GateInput &g) { g.id = "."; }) << "ゲートIDを正しく入力してください。";
        QTest::newRow("id three parts") << with([](GateInput &g) { g.id = "1.2.3"; })
                                        << "ゲートIDを正しく入力してください。";
        QTest::newRow("zone empty") << with([](GateInput &g) { g.zone = ""; }) << "ゾーンを入力してください。";
        QTest::newRow("name empty") << with([](GateInput &g) { g.name = ""; }) << "ゲート名を入力してください。";
        QTest::newRow("ip box empty") << with([](GateInput &g) { g.ip[3] = ""; }) << badIp;
        QTest::newRow("octet 300") << with([](GateInput &g) { g.ip[1] = "300"; }) << badIp;
        // Each box holds something, but joined they read 127.0.0.9.1, one part too many.
        QTest::newRow("five parts") << with([](GateInput &g) { g.ip[3] = "9.1"; }) << badIp;
        // The dot in the box makes the joined address 12..0.0.9, with an empty part in it.
        QTest::newRow("dot in a box") << with([](GateInput &g) { g.ip[0] = "12."; }) << badIp;
        QTest::newRow("port empty") << with([](GateInput &g) { g.port = ""; }) << "ポート番号を入力して下さい。";
        QTest::newRow("port fraction") << with([](GateInput &g) { g.port = "30.01"; }) << badPort;
        QTest::newRow("port 0") << with([](GateInput &g) { g.port = "0"; }) << badPort;
        QTest::newRow("port 70000") << with([](GateInput &g) { g.port = "70000"; }) << badPort;
        // 49152 would fit a 16-bit port, unlike 70000, so this row holds the screen to a lower
        // limit than the size of the number alone.
        QTest::newRow("port 49152") << with([](GateInput &g) { g.port = "49152"; }) << badPort;
        // A number, and one that could be padded to 00000, yet not accepted as an id.
        QTest::newRow("id 0") << with([](GateInput &g) { g.id = "0"; }) << "ゲートIDを正しく入力してください。";
        // Asked of the simulator while the rows are built. That works because initTestCase has run
        // by then; init() has not, so a data function must not count on what it prepares.
        const QStringList ip1 = m_rig.sim().ip(1).split('.');
        QTest::newRow("address of gate 1") << with([&](GateInput &g) {
            for (int i = 0; i < 4; ++i)
                g.ip[i] = ip1.value(i);
        }) << "このIPアドレスは既に利用されております。GID = 00001";
    }
    void refusesWhatTheGatesCannotUse()
    {
        QFETCH(GateInput, in);
        QFETCH(QString, message);
        frmGateMan w;
        w.m_mode->selectMode(zq::shell::ModeNew);
        fill(w, in);
        w.cmdRegist->click();
        // Looks at the first message alone, since further ones may follow it.
        QCOMPARE(m_rig.messages.value(0), message);
        // Both tables are counted, so a refused registration may not leave even half of a gate
        // behind.
        QCOMPARE(db().column("SELECT count(*) FROM m_gate"), QStringList{"2"});
        QCOMPARE(db().column("SELECT count(*) FROM lock_gate"), QStringList{"2"});
    }

    void enablesOnlyAGateThatAnswers_data()
    {
        QTest::addColumn<QString>("simMode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("useFlag");
        QTest::addColumn<QString>("caption");
        QTest::newRow("online") << "online" << "ゲートへの接続に成功しました。このゲートは利用可能です。" << "1"
                                << "ゲートを無効にする";
        QTest::newRow("offline") << "offline" << "ゲートへの接続に失敗しました。このゲートは利用出来ません。" << "0"
                                 << "ゲートを有効にする";
    }
    void enablesOnlyAGateThatAnswers()
    {
        QFETCH(QString, simMode);
        QFETCH(QString, message);
        QFETCH(QString, useFlag);
        QFETCH(QString, caption);
        // The gate starts disabled, so opening the screen does not contact it and the message list
        // is still empty at the first check.
        db().exec("UPDATE m_gate SET use_flag = 0 WHERE gate_id = '00002'");
        // The answer is compared because a mode that was not taken over would make the row test
        // the other case.
        QCOMPARE(m_rig.sim().command("mode 2 " + simMode), "OK " + simMode);
        auto w = screenOn("00002", zq::shell::ModeDetail);
        QVERIFY(w->cmdPollGate->isEnabled());

        // Choosing "ZQ-VELM有効" by hand never enables a gate.
        QTest::mouseClick(w->opbUseFlag[1], Qt::LeftButton);
        QCOMPARE(m_rig.messages,
                 QStringList{"【接続確認】を行ってください。ゲートへの接続が成功すると【有効】になります。"});
        // The click is taken back: the option for disabled is checked again and, as the next line
        // shows, nothing was stored.
        QVERIFY(w->opbUseFlag[0]->isChecked());
        QCOMPARE(storedUseFlag("00002"), QStringLiteral("0"));
        m_rig.messages.clear();

        w->cmdPollGate->click();
        QCOMPARE(m_rig.messages, QStringList{message});
        QCOMPARE(storedUseFlag("00002"), useFlag);
        QCOMPARE(w->cmdPollGate->text(), caption);
        // The door settings live on the device, so they can be used only once the gate has
        // answered.
        QCOMPARE(w->optDoorMode[0]->isEnabled(), useFlag == "1");
        // Holds for both rows: a failed connection has to give the gate's lock back just as a
        // successful one does.
        QVERIFY(m_rig.lockFree("00002"));
        // Enabling also sets the clock of the gate, which the simulator's journal records.
        if (useFlag == "1")
            QVERIFY(m_rig.sim().journal(2).join(';').contains("settime"));

        // Switching off does not talk to the gate.
        m_rig.sim().command("journal 2 clear");
        // In the online row this click disables the gate. In the offline row the button still
        // offers enabling, so it is another failed attempt: the flag stays 0, and a gate that is
        // offline journals nothing.
        w->cmdPollGate->click();
        QCOMPARE(storedUseFlag("00002"), QStringLiteral("0"));
        QCOMPARE(m_rig.sim().journal(2), QStringList());
    }

    void viewingAGateItCannotReach_data()
    {
        QTest::addColumn<bool>("logServiceHolds");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("useFlag");
        // A gate the log service is busy with is not a dead gate.
        QTest::newRow("lock held") << true << "ゲートへのアクセスに失敗しました。数秒後に再度実行してください。" << "1";
        QTest::newRow("gate silent") << false << "ゲートへの接続に失敗しました。このゲートは利用出来ません。" << "0";
    }
    void viewingAGateItCannotReach()
    {
        // Chooses the cause of the failure. The gate itself is online in the row with the held
        // lock; the screen just cannot get at it.
        QFETCH(bool, logServiceHolds);
        QFETCH(QString, message);
        QFETCH(QString, useFlag);
        if (logServiceHolds)
            QVERIFY(m_rig.logServiceHolds("00001", true));
        else
            m_rig.sim().command("mode 1 offline");
        auto w = screenOn("00001", zq::shell::ModeDetail);
        // The message is there right after opening, because showing an enabled gate in detail mode
        // contacts it.
        QCOMPARE(m_rig.messages, QStringList{message});
        // Viewing can write: a silent gate is stored as disabled, while one whose lock is held
        // keeps its 1.
        QCOMPARE(storedUseFlag("00001"), useFlag);
        QCOMPARE(w->txtUseFlag->text(), useFlag);
        // The settings are locked in both rows, even where the gate remains enabled, since no
        // values could be read from the device.
        QVERIFY(!w->optDoorMode[0]->isEnabled());
        QVERIFY(!w->optAlarm[0]->isEnabled());
    }

    void deletesGateAndPermissionsTogether()
    {
        m_rig.addCardUser("0000000001");
        // Gives the gate a permission, so that the deletion has rows in two tables to remove.
        m_rig.permit("0000000001", "00002", 0);
        auto w = screenOn("00002", zq::shell::ModeEdit);
        // The gate is still enabled here, so the deletion is refused before the question about
        // permitted users is even asked.
        w->cmdDelete->click();
        QCOMPARE(m_rig.messages,
                 QStringList{"ゲートが接続中の為、削除できません。ゲートを無効にしてから行ってください。"});
        m_rig.messages.clear();

        // Changed behind the screen's back, so the id and the mode are set again further down to
        // make the screen read the gate anew.
        db().exec("UPDATE m_gate SET use_flag = 0 WHERE gate_id = '00002'");
        // Refuses only the gate's own row. The permissions are deleted before it, so a rollback
        // has something to bring back. The text in RAISE arrives in the message as the database's
        // reason.
        db().exec("CREATE TRIGGER keep_gate BEFORE DELETE ON m_gate BEGIN SELECT RAISE(ABORT, 'refused'); END");
        w->txtId->setText("00002");
        w->m_mode->selectMode(zq::shell::ModeEdit);
        w->cmdDelete->click();
        // With no answer set on the rig the question counts as accepted, and the deletion goes on
        // to its failure.
        QCOMPARE(m_rig.messages.size(), 2); // the question about the permitted users, then the failure
        QVERIFY(m_rig.messages[0].startsWith("このゲートには通行許可ユーザが設定されています。\n"));
        QCOMPARE(m_rig.messages[1], QStringLiteral("削除に失敗しました。\nrefused"));
        QCOMPARE(permits("00002"), QStringList{"0000000001:0"}); // rolled back with the gate
        QCOMPARE(gateRow("00002").value(4), QStringLiteral("0"));
        m_rig.messages.clear();

        db().exec("DROP TRIGGER keep_gate");
        // Clicked again without loading the gate: the failed attempt left it on the screen.
        w->cmdDelete->click();
        QCOMPARE(m_rig.messages.size(), 1);
        QCOMPARE(permits("00002"), QStringList());
        QCOMPARE(gateRow("00002"), QStringList());
        // The lock row outlives the gate, so registering the same id later meets a row that
        // already exists.
        QCOMPARE(db().column("SELECT count(*) FROM lock_gate WHERE gate_id = '00002'"), QStringList{"1"});
        QCOMPARE(w->funcMode(), int(zq::shell::ModeEdit));
        QCOMPARE(w->txtId->text(), QString());
        // Put the gate back for the other tests (its lock_gate row is still there).
        db().exec("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag, port_no) "
                  "VALUES ('00002', 'gate 00002', 'zone', ?, 1, 1, ?)",
                  {m_rig.sim().ip(2), m_rig.sim().port(2)});
    }

    void pushesPendingPermissionsUnderTheLock()
    {
        for (const char *id : {"0000000001", "0000000002", "0000000003", "0000000004"})
            m_rig.addCardUser(QString::fromLatin1(id));
        m_rig.permit("0000000001", "00001", 0);
        m_rig.permit("0000000002", "00001", 1);
        m_rig.permit("0000000003", "00001", 1);
        m_rig.permit("0000000004", "00001", 0);
        // Rows with flag 0 claim that the gate has the user, so the simulator is given users 1 and
        // 4 to make that true.
        QCOMPARE(m_rig.sim().command("adduser 1 0000000001 card user"), QStringLiteral("OK 1"));
        QCOMPARE(m_rig.sim().command("adduser 1 0000000004 card user"), QStringLiteral("OK 1"));

        auto w = screenOn("00001", zq::shell::ModeDetail);
        QVERIFY(w->cmdSendGUser->isEnabled()); // two rows to add
        // Marking rows 4 up to 4: the removal of user 4.
        w->msfGateUserList->setRow(4);
        w->cmdDeleteGateUser->click();
        // Marking changes the flag from 0 to 3 and nothing else. The row and the user on the gate
        // stay until the push.
        QCOMPARE(permits("00001"), (QStringList{"0000000001:0", "0000000002:1", "0000000003:1", "0000000004:3"}));
        QCOMPARE(w->msfGateUserList->Row(), 0); // no current row after the reload
        QVERIFY(w->cmdSendGUser->isEnabled());

        w->cmdSendGUser->click();
        QCOMPARE(m_rig.messages, QStringList());
        // One push does both directions: users 2 and 3 are added and user 4 is removed.
        QCOMPARE(m_rig.gateIds(1), (QStringList{"0000000001", "0000000002", "0000000003"}));
        QCOMPARE(permits("00001"), (QStringList{"0000000001:0", "0000000002:0", "0000000003:0"}));
        QVERIFY(m_rig.lockFree("00001"));
        // The heading and three users; the row of user 4 is gone from the table as well as from
        // the list.
        QCOMPARE(w->msfGateUserList->Rows(), 4);
        for (int r = 1; r < 4; ++r)
            QCOMPARE(w->msfGateUserList->TextMatrix(r, 5), QStringLiteral("済"));
        // Nothing is pending any more, so there is nothing to send.
        QVERIFY(!w->cmdSendGUser->isEnabled());
        QCOMPARE(w->txtUseFlagMsg->text(), QStringLiteral("接続中"));
    }

    void marksARangeAndStopsAtACapacityRefusal()
    {
        for (const char *id : {"0000000011", "0000000012", "0000000013", "0000000014"})
            m_rig.addCardUser(QString::fromLatin1(id));
        for (const char *id : {"0000000011", "0000000012", "0000000013", "0000000014"})
            m_rig.permit(QString::fromLatin1(id), "00001", 0);
        auto w = screenOn("00001", zq::shell::ModeDetail);
        // Rows 2 to 4, chosen from the bottom up.
        w->msfGateUserList->setRow(4);
        // The end of the range lies above its start. Rows 2 to 4 must be marked whichever end was
        // chosen first; row 1, user 11, stays as it is.
        w->msfGateUserList->setRowSel(2);
        w->cmdDeleteGateUser->click();
        QCOMPARE(permits("00001"),
                 (QStringList{"0000000011:0", "0000000012:3", "0000000013:3", "0000000014:3"}));

        // Re-permit them all: the first two fit on the gate, the third does not.
        db().exec("UPDATE t_gate_permit SET sync_flag = 1");
        // Two users fit. 11 and 12 are taken, 13 is refused, and 14 is not tried at all.
        QCOMPARE(m_rig.sim().command("cap 1 user card 2"), QStringLiteral("OK"));
        // The flags were changed directly in the database, so the list has to be read again before
        // the screen knows that there is something to send.
        w->ShowGateUserList();
        w->cmdSendGUser->click();
        QCOMPARE(m_rig.messages,
                 QStringList{"【3293】ユーザ権限のカードの最大登録数を超えています。反映を中止します。\n\tユーザID = 0000000013"});
        // What was sent before the refusal stays recorded as sent. The refused user and the one
        // after it keep flag 1, so a later push takes up from there.
        QCOMPARE(permits("00001"),
                 (QStringList{"0000000011:0", "0000000012:0", "0000000013:1", "0000000014:1"}));
        QVERIFY(m_rig.lockFree("00001"));
        QVERIFY(w->cmdSendGUser->isEnabled());
    }

    // By hand: shift+click rows 1 then 3 and "通行許可の解除" mark all three.
    // The gate list highlights the gate shown: after a click, a reload and
    // the gate picker's choice.
    void handChosenRangeAndTheShownGate()
    {
        for (const char *id : {"0000000031", "0000000032", "0000000033"}) {
            m_rig.addCardUser(QString::fromLatin1(id));
            m_rig.permit(QString::fromLatin1(id), "00001", 0);
        }
        auto w = screenOn("00001", zq::shell::ModeDetail);
        w->activateWindow();
        // Activation is up to the window system and takes time, so the test waits for it before it
        // sends mouse input.
        QVERIFY(zq::test::windowActive(w.get()));
        QCOMPARE(w->msfGateList->SelectedRows(), QList<int>{1});

        zq::test::clickGridRow(w->msfGateUserList, 1);
        zq::test::clickGridRow(w->msfGateUserList, 3, Qt::ShiftModifier);
        QTest::mouseClick(w->cmdDeleteGateUser, Qt::LeftButton);
        QCOMPARE(m_rig.messages, QStringList());
        // Flag 3 on all three without a message: the range was marked, and no gate was written to.
        QCOMPARE(permits("00001"), (QStringList{"0000000031:3", "0000000032:3", "0000000033:3"}));
        // The id, authority, authentication type and status show whole (the
        // names give way).
        const zq::FlexGrid *users = w->msfGateUserList;
        // Compares each cell's text with the width its column has, heading rows left out. Columns
        // 1 and 2 hold the names and are free to be cut.
        for (int c : {0, 3, 4, 5})
            for (int r = users->FixedRows(); r < users->Rows(); ++r)
                QVERIFY2(users->ColWidth(c) >= users->fittingColWidth(c, {users->TextMatrix(r, c)}),
                         qPrintable(users->TextMatrix(r, c)));

        zq::test::clickGridRow(w->msfGateList, 2);
        QCOMPARE(w->txtId->text(), QStringLiteral("00002"));
        w->ShowgateList();
        QCOMPARE(w->msfGateList->SelectedRows(), QList<int>{2});
        // The click on the search button does not return until the picker is closed, so its
        // operation is queued beforehand and runs from the picker's event loop.
        QTimer::singleShot(0, this, [] {
            zq::pickers::frmAssist *dlg = zq::pickers::frmGateAssist().window();
            QVERIFY(dlg);
            zq::test::doubleClickGridRow(dlg->grid(), 1);
            // Without this the click below would go on waiting.
            dlg->close();
        });
        w->cmdSearch->click();
        QCOMPARE(w->txtId->text(), QStringLiteral("00001"));
        QCOMPARE(w->msfGateList->SelectedRows(), QList<int>{1});
        // The highlight and the current row have to agree, or an action on the current row would
        // hit another gate than the one shown.
        QCOMPARE(w->msfGateList->Row(), 1);
    }

    void doorAndAlarmChanges_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("value"); // -1: the device is not written
        // The door setting is byte 15 of the property block and the alarm byte 17. Columns two to
        // four give the way of input, the byte and the value expected in it.
        QTest::newRow("door always unlocked by mouse") << "door2" << true << 15 << 2;
        // Selecting a door option with the space key must leave the device alone, whereas the
        // alarm option below is written either way.
        QTest::newRow("door by keyboard") << "door2" << false << 15 << -1;
        QTest::newRow("alarm on by mouse") << "alarm1" << true << 17 << 1;
        QTest::newRow("alarm on by keyboard") << "alarm1" << false << 17 << 1;
    }
    void doorAndAlarmChanges()
    {
        QFETCH(QString, control);
        QFETCH(bool, byMouse);
        QFETCH(int, byte);
        QFETCH(int, value);
        // Bytes 15 and 17 are set to 0, so the screen opens with the first door and alarm options
        // checked. For the door row byte 15 goes from "4f" to "00" here and to "02" by the click,
        // and the other 23 bytes must come back unchanged.
        const QString block = withByte(withByte(patternBlock(), 15, 0), 17, 0);
        QCOMPARE(m_rig.sim().command("props 1 " + block), "OK " + block);
        auto w = screenOn("00001", zq::shell::ModeDetail);
        QVERIFY(w->optDoorMode[0]->isChecked());
        QVERIFY(w->optAlarm[0]->isChecked());
        // Opening the screen has already talked to the gate; cleared here, the journal shows just
        // what the choice causes.
        m_rig.sim().command("journal 1 clear");

        QRadioButton *option = control == "door2" ? w->optDoorMode[2] : w->optAlarm[1];
        if (byMouse)
            QTest::mouseClick(option, Qt::LeftButton);
        else
            QTest::keyClick(option, Qt::Key_Space);
        QCOMPARE(m_rig.messages, QStringList());
        // The whole block is compared, not the one byte, so a change that damages another property
        // is noticed.
        QCOMPARE(m_rig.sim().command("props 1"), "OK " + (value < 0 ? block : withByte(block, byte, value)));
        // An empty journal says more than an unchanged block: the gate was not even asked.
        if (value < 0)
            QCOMPARE(m_rig.sim().journal(1), QStringList());
        QVERIFY(m_rig.lockFree("00001"));
    }

    void aRefusedChangeShowsTheDeviceValueAgain()
    {
        QCOMPARE(m_rig.sim().command("door 1 1"), QStringLiteral("OK 1"));
        auto w = screenOn("00001", zq::shell::ModeDetail);
        QVERIFY(w->optDoorMode[1]->isChecked());
        // Taken offline after the screen has read the value 1. Earlier, the screen would have
        // found a silent gate and locked the options.
        m_rig.sim().command("mode 1 offline");
        QTest::mouseClick(w->optDoorMode[2], Qt::LeftButton);
        QCOMPARE(m_rig.messages, QStringList{"デバイスの設定に失敗しました。"});
        // The option clicked is given up again for the value the device still has.
        QVERIFY(w->optDoorMode[1]->isChecked());
        QCOMPARE(w->txtDoorMode->text(), QStringLiteral("1"));
        m_rig.sim().command("mode 1 online");
        // Asks the simulated device itself, once it is back, that the refused change left no
        // trace.
        QCOMPARE(m_rig.sim().command("door 1"), QStringLiteral("OK 1"));
    }

    // A database error in the list reload after the push: the main window
    // is given back all the same.
    void theMainWindowComesBackAfterAFailedReload()
    {
        MainWindowStandIn main;
        m_rig.addCardUser("0000000031");
        m_rig.permit("0000000031", "00001", 1);
        auto w = screenOn("00001", zq::shell::ModeDetail);
        QVERIFY(w->cmdSendGUser->isEnabled());
        // The definition is read before the view is dropped, as the guard below needs it to create
        // the view again.
        const QString view = db().column("SELECT sql FROM sqlite_master WHERE name = 'v_gate_user_list'").value(0);
        QVERIFY(!view.isEmpty());
        db().exec("DROP VIEW v_gate_user_list");
        // A failing check returns from the test at once. The guard restores the view even then,
        // because the user list of later tests depends on it.
        auto restoreView = qScopeGuard([&] { db().exec(view); });

        QTest::mouseClick(w->cmdSendGUser, Qt::LeftButton);
        // The push itself worked; what fails is reading the list afterwards.
        QCOMPARE(m_rig.gateIds(1), QStringList{"0000000031"});
        QCOMPARE(m_rig.messages.size(), 1); // the database error of the reload
        // The window is disabled during the push, and an error on the way out must not leave the
        // operator with a dead main window.
        QVERIFY(main.window.isEnabled());
        QVERIFY(m_rig.lockFree("00001"));
    }

    // The screen never says a gate is enabled or disabled when the database
    // kept it otherwise: it says the write failed, logs it and shows the
    // stored state.
    void aRefusedSwitchShowsWhatIsStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("byOption");
        QTest::newRow("enabling") << "0" << false;
        QTest::newRow("disabling") << "1" << false;
        QTest::newRow("disabling by the option") << "1" << true;
    }
    void aRefusedSwitchShowsWhatIsStored()
    {
        QFETCH(QString, stored);
        QFETCH(bool, byOption);
        MainWindowStandIn main;
        db().exec("UPDATE m_gate SET use_flag = ? WHERE gate_id = '00002'", {stored});
        auto w = screenOn("00002", zq::shell::ModeDetail);
        // Opening has to be quiet, so that the message checked later can come only from the
        // switch.
        QCOMPARE(m_rig.messages, QStringList());
        db().exec("CREATE TRIGGER refuse_write BEFORE UPDATE ON m_gate BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // The log is not emptied between tests, so new lines are counted from here.
        const int logLines = db().errorLines().size();

        if (byOption)
            QTest::mouseClick(w->opbUseFlag[0], Qt::LeftButton);
        else
            QTest::mouseClick(w->cmdPollGate, Qt::LeftButton);
        // In the enabling row the gate does answer, yet no success is announced: the refused write
        // is the one message.
        QCOMPARE(m_rig.messages, QStringList{"更新に失敗しました。\nrefused"});
        QCOMPARE(db().errorLines().size(), logLines + 1);
        QVERIFY(db().errorLines().constLast().contains("gate_id = 00002"));
        QCOMPARE(storedUseFlag("00002"), stored);
        QCOMPARE(w->txtUseFlag->text(), stored);
        // The option's index equals the stored flag, 0 for disabled and 1 for enabled.
        QCOMPARE(w->opbUseFlag[stored.toInt()]->isChecked(), true);
        QCOMPARE(w->txtUseFlagMsg->text(), stored == "1" ? QStringLiteral("接続中") : QStringLiteral("未接続"));
        QCOMPARE(w->cmdPollGate->text(),
                 stored == "1" ? QStringLiteral("ゲートを無効にする") : QStringLiteral("ゲートを有効にする"));
        QVERIFY(main.window.isEnabled());
        QVERIFY(w->cmdPollGate->isEnabled());
        QVERIFY(m_rig.lockFree("00002"));
    }

    // A refused update is said and logged; the input stays to try again and
    // the gate keeps its stored connection state.
    void aRefusedUpdateKeepsTheInput()
    {
        auto w = screenOn("00002", zq::shell::ModeEdit);
        QVERIFY(w->cmdUpdate->isEnabled());
        db().exec("CREATE TRIGGER refuse_write BEFORE UPDATE ON m_gate BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // Cleared and then typed key by key, so the box reports an edit as it would for an
        // operator.
        w->txtName->clear();
        QTest::keyClicks(w->txtName, QStringLiteral("North gate"));
        w->txtIP[3]->setText("99"); // a new address would need a new connection check
        leave(w->txtIP[3]);
        QTest::mouseClick(w->cmdUpdate, Qt::LeftButton);

        QCOMPARE(m_rig.messages, QStringList{"更新に失敗しました。\nrefused"});
        QVERIFY(db().errorLines().constLast().contains("gate_id = 00002"));
        // The table keeps the old name while the box, checked below, keeps the new one: the screen
        // is not reloaded after a refusal.
        QCOMPARE(gateRow("00002").value(0), QStringLiteral("gate 00002"));
        QCOMPARE(storedUseFlag("00002"), QStringLiteral("1"));
        QCOMPARE(w->txtUseFlag->text(), QStringLiteral("1"));
        QCOMPARE(w->txtName->text(), QStringLiteral("North gate"));
    }

    // A gate and its lock_gate row are written together or not at all.
    void registersTheGateAndItsLockRowAsOneUnit_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("the gate refused") << "m_gate";
        QTest::newRow("the lock row refused") << "lock_gate";
    }
    void registersTheGateAndItsLockRowAsOneUnit()
    {
        QFETCH(QString, refused);
        // %1 is the table whose insert is refused. One row stops the gate and the other its lock
        // row, so both ways of leaving half a gate are tried.
        db().exec(QStringLiteral("CREATE TRIGGER refuse_write BEFORE INSERT ON %1 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(refused));
        frmGateMan w;
        w.show();
        w.m_mode->selectMode(zq::shell::ModeNew);
        fill(w, {"4", "本館", "裏口", {"127", "0", "0", "19"}, "3001"});
        QTest::mouseClick(w.cmdRegist, Qt::LeftButton);

        QCOMPARE(m_rig.messages.size(), 1);
        QVERIFY2(m_rig.messages[0].startsWith("登録に失敗しました。"), qPrintable(m_rig.messages[0]));
        QVERIFY(db().errorLines().constLast().contains("gate_id = 00004"));
        // Whichever of the two inserts was refused, the other must be gone as well, so both counts
        // are 0.
        QCOMPARE(db().column("SELECT count(*) FROM m_gate WHERE gate_id = '00004'"), QStringList{"0"});
        QCOMPARE(db().column("SELECT count(*) FROM lock_gate WHERE gate_id = '00004'"), QStringList{"0"});
        QCOMPARE(w.funcMode(), int(zq::shell::ModeDetail)); // a failed registration goes on in mode 3
    }

    // Every write the database refuses (a trigger's refusal, or the database
    // held by another program) leaves one error-log line with the record and
    // the database's reason under the driver's number; the operator reads our
    // message with the reason under it.
    void refusedWritesLogTheDatabaseReason_data()
    {
        QTest::addColumn<QString>("table"); // refused by a trigger on it; "": the database held
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        // SQLite's own text for a database another connection holds.
        const QString held = QStringLiteral("database is locked");
        QTest::newRow("register: the gate") << "m_gate" << "INSERT" << "register" << "登録に失敗しました。\nrefused"
                                            << "m_gate, lock_gate gate_id = 00004: refused";
        QTest::newRow("register: its lock row") << "lock_gate" << "INSERT" << "register"
                                                << "登録に失敗しました。\nrefused"
                                                << "m_gate, lock_gate gate_id = 00004: refused";
        QTest::newRow("update") << "m_gate" << "UPDATE" << "update" << "更新に失敗しました。\nrefused"
                                << "m_gate gate_id = 00002: refused";
        QTest::newRow("update, database held") << "" << "" << "update" << "更新に失敗しました。\n" + held
                                               << "m_gate gate_id = 00002: " + held;
        QTest::newRow("disable by the button") << "m_gate" << "UPDATE" << "disable button"
                                               << "更新に失敗しました。\nrefused"
                                               << "m_gate use_flag gate_id = 00002: refused";
        QTest::newRow("disable by the button, database held") << "" << "" << "disable button"
                                                              << "更新に失敗しました。\n" + held
                                                              << "m_gate use_flag gate_id = 00002: " + held;
        QTest::newRow("disable by the option") << "m_gate" << "UPDATE" << "disable option"
                                               << "更新に失敗しました。\nrefused"
                                               << "m_gate use_flag gate_id = 00002: refused";
        QTest::newRow("delete") << "m_gate" << "DELETE" << "delete" << "削除に失敗しました。\nrefused"
                                << "m_gate gate_id = 00002: refused";
        // With the database held, the first statement of a deletion fails already, and that is the
        // one on t_gate_permit. In the row above the trigger lets it pass, so the log names m_gate
        // there.
        QTest::newRow("delete, database held") << "" << "" << "delete" << "削除に失敗しました。\n" + held
                                               << "t_gate_permit gate_id = 00002: " + held;
        QTest::newRow("permission removal") << "t_gate_permit" << "UPDATE" << "unpermit"
                                            << "削除に失敗しました。\nrefused"
                                            << "t_gate_permit user_id = 0000000051 gate_id = 00002: refused";
        QTest::newRow("permission removal, database held")
            << "" << "" << "unpermit" << "削除に失敗しました。\n" + held
            << "t_gate_permit user_id = 0000000051 gate_id = 00002: " + held;
    }
    void refusedWritesLogTheDatabaseReason()
    {
        QFETCH(QString, table);
        QFETCH(QString, event);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        MainWindowStandIn main;
        m_rig.addCardUser("0000000051");
        // Given in this row alone. In the deletion rows a permission would bring up the question
        // about permitted users, and exactly one message is expected.
        if (action == "unpermit")
            m_rig.permit("0000000051", "00002", 0);
        // An enabled gate is refused before anything is written, so the failure under test would
        // not be reached.
        if (action == "delete")
            db().exec("UPDATE m_gate SET use_flag = 0 WHERE gate_id = '00002'");
        std::unique_ptr<frmGateMan> w;
        if (action == "register") {
            // Opened without an id; fill() enters it once the mode for new gates is on.
            w = screenOn(QString(), zq::shell::ModeNew);
            fill(*w, {"4", "本館", "裏口", {"127", "0", "0", "19"}, "3001"});
        } else {
            w = screenOn("00002", action == "update" || action == "delete" ? zq::shell::ModeEdit
                                                                           : zq::shell::ModeDetail);
        }
        // In place before the lock is taken, so the writes of the held rows give up soon.
        testdb::BusyBoundScope shortWait(300);
        // Comes after the screen has opened, so that the refusal meets the action under test and
        // not the loading.
        if (table.isEmpty())
            db().holdWriteLock();
        else
            db().exec(QStringLiteral("CREATE TRIGGER refuse_write BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                          .arg(event, table));
        // A lock still held would block the clean-up of the next test, so it is released even when
        // a check fails. The trigger needs no guard, since init() drops it.
        const auto release = qScopeGuard([&] {
            if (table.isEmpty())
                db().releaseWriteLock();
        });
        const int logLines = db().errorLines().size();

        if (action == "register") {
            QTest::mouseClick(w->cmdRegist, Qt::LeftButton);
        } else if (action == "update") {
            w->txtName->clear();
            QTest::keyClicks(w->txtName, QStringLiteral("North gate"));
            QTest::mouseClick(w->cmdUpdate, Qt::LeftButton);
        } else if (action == "disable button") {
            QTest::mouseClick(w->cmdPollGate, Qt::LeftButton);
        } else if (action == "disable option") {
            QTest::mouseClick(w->opbUseFlag[0], Qt::LeftButton);
        } else if (action == "delete") {
            QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        } else {
            // The sole permission of the gate is in row 1, below the heading.
            zq::test::clickGridRow(w->msfGateUserList, 1);
            QTest::mouseClick(w->cmdDeleteGateUser, Qt::LeftButton);
        }

        QCOMPARE(m_rig.messages, QStringList{message});
        const QStringList lines = db().errorLines().mid(logLines);
        QCOMPARE(lines.size(), 1);
        // Takes everything from the fourth field to the end of the line, so a comma inside the
        // text survives, as in "m_gate, lock_gate gate_id = 00004: refused".
        QCOMPARE(lines.first().section(QLatin1Char(','), 3), logged);
        // The third field. toInt gives 0 for text that is no number, so the check below catches a
        // missing number as well as a zero.
        const int code = lines.first().section(QLatin1Char(','), 2, 2).toInt();
        QVERIFY2(code != 0, qPrintable(lines.first())); // the driver's number
    }

    // With the user service gone, the push says so at once and sends
    // nothing; once the service answers again the push goes through.
    void aPushWithoutTheUserServiceSaysSoAtOnce()
    {
        MainWindowStandIn main;
        m_rig.addCardUser("0000000041");
        m_rig.permit("0000000041", "00001", 1);
        auto w = screenOn("00001", zq::shell::ModeDetail);
        QVERIFY(m_rig.silenceUserService());
        // Covers an early return from a failed check; later tests need the service.
        auto restart = qScopeGuard([this] { m_rig.reviveUserService(); });
        const QStringList mailbox = db().column("SELECT req_seq FROM t_userreq");

        QTest::mouseClick(w->cmdSendGUser, Qt::LeftButton);
        QCOMPARE(m_rig.messages, QStringList{zq::gates::UserServiceSilentText()});
        // The same requests as before: the push stopped before it wrote one. A request left here
        // would be carried out late, when the service is back.
        QCOMPARE(db().column("SELECT req_seq FROM t_userreq"), mailbox);
        QCOMPARE(permits("00001"), QStringList{"0000000041:1"});
        // The permission is still pending, so the operator can simply try again.
        QVERIFY(w->cmdSendGUser->isEnabled());
        QVERIFY(main.window.isEnabled());
        QVERIFY(m_rig.lockFree("00001"));

        // The service is brought back in the next line, where the result is checked; the guard
        // would do it a second time.
        restart.dismiss();
        QVERIFY(m_rig.reviveUserService());
        m_rig.messages.clear();
        QTest::mouseClick(w->cmdSendGUser, Qt::LeftButton);
        QCOMPARE(m_rig.messages, QStringList());
        QCOMPARE(permits("00001"), QStringList{"0000000041:0"});
    }

    // A wait for the user service shows that the manager waits: the
    // hourglass and a status text, while the windows keep painting.
    void aLongWaitShowsThatItWaits()
    {
        MainWindowStandIn main;
        PaintCounter painted;
        // The counter is declared after the window and so destroyed before it. Qt drops an event
        // filter by itself when the filter object goes.
        main.window.installEventFilter(&painted);
        m_rig.addCardUser("0000000051");
        m_rig.permit("0000000051", "00001", 1);
        auto w = screenOn("00001", zq::shell::ModeDetail);
        // The service ends without the supervision noticing: the push starts
        // and its request waits until the limit.
        m_rig.killUserService();
        auto restart = qScopeGuard([this] { QVERIFY(m_rig.startUserService()); });
        // The pauses are global to the process. They are saved here and put back by the guard, or
        // later tests would run with the short limit.
        const zqgates::GatePauses before = zqgates::gatePauses();
        auto pauses = qScopeGuard([before] { zqgates::setGatePauses(before); });
        zqgates::GatePauses p = before;
        // The notice appears after 200 ms and the wait ends at 1500 ms. That leaves about 1300 ms
        // for it to be seen, some 65 ticks of the probe.
        p.waitNoticeMs = 200;
        p.answerTimeoutMs = 1500;
        zqgates::setGatePauses(p);

        const QString waiting = QStringLiteral("ユーザ配信サービスの応答を待っています・・・");
        // -1 means that the notice has not been seen yet; afterwards it holds the paint count at
        // that moment.
        int paintsWhenSeen = -1;
        bool paintedWhileWaiting = false;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, this, [&] {
            // Label, text and hourglass have to be there in the same tick. The first such tick
            // notes the paint count, and a later one must find it higher, which proves that a
            // paint got through during the wait.
            if (main.waitText->isVisible() && main.waitText->text() == waiting && zq::hourglassShown()) {
                if (paintsWhenSeen < 0)
                    paintsWhenSeen = painted.paints;
                else if (painted.paints > paintsWhenSeen)
                    paintedWhileWaiting = true;
            }
            // Asks for a repaint on every tick. The request is carried out by the event loop, so
            // the count stands still if the wait does not let events through.
            main.window.update();
        });
        probe.start();
        // Returns when the push has given up. The probe fires inside this call, from the events
        // the wait lets through.
        QTest::mouseClick(w->cmdSendGUser, Qt::LeftButton);
        probe.stop();

        QVERIFY(paintsWhenSeen >= 0);
        QVERIFY(paintedWhileWaiting);
        QCOMPARE(m_rig.messages,
                 QStringList{"【9120】ユーザ配信サービスから応答がありません。反映を中止します。\n\tユーザID = 0000000051"});
        // Notice and hourglass have to go after a failed wait too, not just after an answer.
        QVERIFY(main.waitText->isHidden());
        QVERIFY(!zq::hourglassShown());
        QVERIFY(main.window.isEnabled());
        QCOMPARE(permits("00001"), QStringList{"0000000051:1"});
    }

    void pickersReportToTheScreen()
    {
        m_rig.addCardUser("0000000021", "青木");
        m_rig.addCardUser("0000000022", "石井");
        m_rig.addCardUser("0000000023", "上田");
        // Inserted directly, with authentication type 0, to have a user the picker must leave out.
        db().exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
                  "VALUES ('0000000024', '認証なし', '00000', '0000000024', 1, 0)");
        auto w = screenOn("00001", zq::shell::ModeDetail);

        // The gate picker: the last chosen gate stays shown.
        QTimer::singleShot(0, this, [] {
            zq::pickers::frmAssist *dlg = zq::pickers::frmGateAssist().window();
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("ゲート選択補助"));
            // Two gates are selected although the screen shows one at a time. Both are reported,
            // and the later one, 00002, is what remains.
            dlg->grid()->setRow(1);
            dlg->grid()->setRowSel(2);
            dlg->cmdSelect()->click();
            // Selecting leaves the picker open, so it has to be closed for the click on the search
            // button to return.
            dlg->cmdClose()->click();
        });
        w->cmdSearch->click();
        QCOMPARE(w->txtId->text(), QStringLiteral("00002"));

        // The user picker lists only users with an authentication type.
        QTimer::singleShot(0, this, [] {
            zq::pickers::frmAssist *dlg = zq::pickers::frmUserAssist().window();
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral(" 認証方法確定ユーザ検索"));
            QCOMPARE(dlg->listedIds(), (QStringList{"0000000021", "0000000022", "0000000023"}));
            // Chosen from row 3 up to row 1: all three users must be reported, whatever the
            // direction.
            dlg->grid()->setRow(3);
            dlg->grid()->setRowSel(1);
            dlg->cmdSelect()->click();
            dlg->close();
        });
        w->cmdAddGateUser->click();
        // The permissions go to 00002, the gate taken from the first picker, not to the one the
        // screen was opened with. Flag 1 means that they still wait for a push.
        QCOMPARE(permits("00002"), (QStringList{"0000000021:1", "0000000022:1", "0000000023:1"}));
        QCOMPARE(w->msfGateUserList->Rows(), 4);
    }
};

// Makes a QApplication, which the widgets need, and runs the slots. The test class is declared in
// a source file, so its generated meta-object code is included below it.
QTEST_MAIN(TestFrmGateMan)
#include "test_frmgateman.moc"
