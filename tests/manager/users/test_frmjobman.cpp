// The department master screen over a fresh installed database: registering,
// the mode table, updating, the delete rules, moving members out into "00000"
// and in through the department-member picker with its question, failed
// writes shown and logged, the open user screen told, and the menu's hook.
#include "dbaccess/busywait.h"
#include "manager/shell/public.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/users/frmjobman.h"
#include "manager/users/frmuserman.h"
#include "manager/users/pickers/frmassist.h"
#include "manager/users/usershooks.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "tests/db/busybound.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/manager/shell/screenstandin.h"
#include "tests/manager/shell/shelltestutil.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/windowwait.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using zq::shell::ModeDetail;
using zq::shell::ModeEdit;
using zq::shell::ModeNew;
using zq::shell::ModeView;

namespace {

// The box loses the focus to another control, as a Tab does.
void leave(QWidget *box)
{
    // sendEvent() delivers the event at once, so whatever the box does on losing the focus has
    // finished when leave() returns. The application's real focus does not move, which is why this
    // also works on a window that was not activated.
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &e);
}

// Pads to ten decimal digits: userId(7) gives "0000000007". With a fixed width, text order equals
// number order, so lists read with ORDER BY user_id can be compared with ids written in ascending
// order.
QString userId(int n)
{
    return QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
}

// The day of the clock override set in initTestCase(), in the form the database stores. The two
// have to change together, or the comparisons of written dates fail.
const QString kToday = QStringLiteral("2024/04/01");

} // namespace

class TestFrmJobMan : public QObject
{
    Q_OBJECT
    zq::test::ManagerDb m_db;
    // The user screen as the department screen reaches it: by method name.
    zq::test::ScreenStandIn m_userScreen;
    // Every message box: its text, and the errors' icon.
    QStringList m_messages;
    // Called after the text and icon are recorded and before the answer is chosen. init() does not
    // empty it, so a test that sets it has to reset it before the locals it captured go away.
    std::function<void()> m_onMessage; // run as each message is shown
    // Runs parallel to m_messages: the icon at index i belongs to the text at index i.
    QList<zq::MsgIcon> m_icons;
    // The answer to a question whose text contains the key (else OK).
    QHash<QString, zq::MsgResult> m_answers;

    // Returns a screen that is loaded and in the wanted mode. The id is put in without leaving the
    // box, so it is the mode selection that formats it and loads the department. That is why the
    // id has to be set before the mode, and why "1" would serve as well as "00001".
    std::unique_ptr<frmJobMan> screenOn(const QString &id, int mode)
    {
        auto w = std::make_unique<frmJobMan>();
        w->show();
        w->Form_Activate();
        w->txtId->setText(id);
        w->m_mode->selectMode(mode);
        return w;
    }
    // Gives name, remarks, registration date and change date in that order, or an empty list when
    // there is no such department. A null date comes back as the word NULL, which keeps it apart
    // from an empty text. The id goes straight into the SQL text, so it must hold no quote.
    QStringList department(const QString &id)
    {
        return m_db.rows(QStringLiteral("SELECT emp_name, emp_bikou, coalesce(regist_dt, 'NULL'), "
                                        "coalesce(refix_dt, 'NULL') FROM m_emp WHERE emp_id = '%1'").arg(id)).value(0);
    }
    QStringList departmentIds() { return m_db.column("SELECT emp_id FROM m_emp ORDER BY emp_id"); }
    // Reads m_user without regard to delete_flag, so a deleted user counts as a member here: for
    // "00003" the rows of init() give user 6, although the screen treats that department as free
    // of members.
    QStringList membersOf(const QString &emp)
    {
        return m_db.column(QStringLiteral("SELECT user_id FROM m_user WHERE emp_id = '%1' ORDER BY user_id").arg(emp));
    }
    // Reads the ids from column 0 and skips the header rows. The grids here have one header row,
    // so the id at index i of the result stands in grid row i + 1; several tests compute a row
    // that way.
    static QStringList listed(const zq::FlexGrid *grid)
    {
        QStringList out;
        for (int r = grid->FixedRows(); r < grid->Rows(); ++r)
            out << grid->TextMatrix(r, 0);
        return out;
    }

private slots:
    void initTestCase()
    {
        // Test mode redirects the standard paths, so it has to be on before anything asks for one
        // of them.
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        InitCommonObjects();
        g_SettingInfo->letAppName(QStringLiteral("ZQ-VELM Manager"));
        const QString err = m_db.open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // A fixed clock makes the dates that the screen writes predictable. Without it the
        // comparisons with kToday would hold on one day only.
        zq::setClockOverride([] { return QDateTime(QDate(2024, 4, 1), QTime(9, 30)); });
        // Stands in for the message box, so no test waits for an operator. It records the request,
        // runs the hook, then looks for an answer. The order in which a QHash is walked is not
        // defined, so the keys of m_answers should be chosen so that no text contains two of them.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            m_icons << r.icon;
            if (m_onMessage)
                m_onMessage();
            for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it)
                if (r.text.contains(it.key()))
                    return it.value();
            return zq::MsgResult::Ok;
        });
        zq::shell::SetLoadedScreen(zq::shell::ScreenUsers, &m_userScreen);
    }

    // The handler captures this and the shell holds a pointer to a member, so both are taken back
    // while the test object still exists.
    void cleanupTestCase()
    {
        zq::shell::SetLoadedScreen(zq::shell::ScreenUsers, nullptr);
        zq::setMsgHandler({});
        zq::setClockOverride({});
        TermCommonObjects();
    }

    void init()
    {
        // The triggers go first. One left behind by refusedWritesAreShownAndLogged() would refuse
        // the statements below: keep_emp_rows aborts the DELETE on m_emp, and keep_emp can abort
        // the INSERT.
        for (const char *t : {"keep_emp", "keep_emp_rows", "keep_user"})
            m_db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(t)));
        m_db.exec("DELETE FROM m_user");
        // "00000" comes from the installation and is kept, not rebuilt. What a test writes into it
        // stays for the tests after it, as the new name does that updatesTheDepartmentShown()
        // gives it.
        m_db.exec("DELETE FROM m_emp WHERE emp_id <> '00000'");
        m_db.exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou, regist_dt, refix_dt) VALUES "
                  "('00001', '総務部', '本社', '2020/01/01', '2020/02/01'), "
                  "('00002', '営業部', '', '2020/01/01', '2020/02/01'), "
                  "('00003', '開発部', '', '2020/01/01', '2020/02/01')");
        // Users 1-3 in 00001, 4 without a department, 5 in 00002, 6 deleted in 00003.
        const struct
        {
            // Ids are built from n by userId(). The name is a UTF-16 literal because it is
            // converted with fromUtf16(), while the department is plain ASCII.
            int n;
            const char16_t *name;
            const char *emp;
            int deleted;
        } users[] = {{1, u"山田", "00001", 0}, {2, u"佐藤", "00001", 0}, {3, u"鈴木", "00001", 0},
                     {4, u"高橋", "00000", 0}, {5, u"田中", "00002", 0}, {6, u"伊藤", "00003", 1}};
        // Each user gets the same change date, 2020/02/01. A later SELECT DISTINCT refix_dt that
        // returns this single value therefore proves that no user row was stamped by the screen.
        for (const auto &u : users)
            m_db.exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, delete_flag, regist_dt, refix_dt) "
                      "VALUES (?, ?, ?, ?, ?, '2020/01/01', '2020/02/01')",
                      {userId(u.n), QString::fromUtf16(u.name), QString::fromLatin1(u.emp), userId(u.n), u.deleted});
        m_messages.clear();
        m_icons.clear();
        m_answers.clear();
        m_userScreen.calls.clear();
    }

    void registersAndContinuesInDetailMode()
    {
        frmJobMan w;
        w.show();
        w.Form_Activate();
        QCOMPARE(listed(w.msfEmpList), (QStringList{"00000", "00001", "00002", "00003"}));
        w.m_mode->selectMode(ModeNew);
        // Leaving the box pads the number to the five digits of a department id, so "7" becomes
        // "00007" and the later checks look for that form.
        w.txtId->setText("7");
        leave(w.txtId);
        QCOMPARE(w.txtId->text(), QStringLiteral("00007"));
        QVERIFY(w.cmdRegist->isEnabled());
        w.txtName->setText("経理部");
        w.txtBikou->setText("別館");
        w.cmdRegist->click();

        // A successful registration is silent. The list is compared as a whole, so an unexpected
        // warning fails the test too.
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(department("00007"), (QStringList{"経理部", "別館", kToday, kToday}));
        // The mode is visible in two places, the value from funcMode() and the option button that
        // is checked. Both are tested because registering changes the mode from code, not by a
        // click on the button.
        QCOMPARE(w.funcMode(), int(ModeDetail));
        QVERIFY(w.m_mode->opbFuncMode(ModeDetail)->isChecked());
        QVERIFY(w.txtName->isReadOnly());
        QVERIFY(w.cmdAddEmpUser->isEnabled()); // ready for adding members
        QVERIFY(listed(w.msfEmpList).contains("00007"));
        // The whole list is compared, so the user screen must be told exactly once. A second
        // EmpRefresh would fail here.
        QCOMPARE(m_userScreen.calls, QStringList{"EmpRefresh"});

        // The same id again in mode 2: refused at once, the fields emptied.
        w.m_mode->selectMode(ModeNew);
        w.txtId->setText("7");
        leave(w.txtId);
        QCOMPARE(m_messages, QStringList{"この部署IDは既に登録されています。"});
        QCOMPARE(w.txtId->text(), QString());
        QCOMPARE(w.txtName->text(), QString());
        QVERIFY(!w.cmdRegist->isEnabled());
    }

    void refusesIncompleteInput_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The three refusals have different texts: an empty id, an empty name, and an id that is
        // filled in but is no number. "1.2.3" is made of digits and points alone and still belongs
        // to the third kind.
        QTest::newRow("register without id") << int(ModeNew) << "" << "経理部" << "部署IDを入力してください。";
        QTest::newRow("register without name") << int(ModeNew) << "8" << "" << "部署名を入力してください。";
        QTest::newRow("register with no number") << int(ModeNew) << "1.2.3" << "経理部"
                                                 << "部署IDを正しく入力してください。";
        // Text no key could type, put in by other means, is no id either.
        for (const char *text : {"-3", "1e2", "1,000", "+5", " 12", "1.5e1"})
            QTest::addRow("register with \"%s\"", text) << int(ModeNew) << text << "経理部"
                                                       << "部署IDを正しく入力してください。";
        QTest::newRow("update without name") << int(ModeEdit) << "00001" << "" << "部署名を入力してください。";
    }
    void refusesIncompleteInput()
    {
        QFETCH(int, mode);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Taken before any input, so the comparison at the end shows that a refused registration
        // added no row. The name of "00001" is read as well, because a refused update would not
        // change the list of ids.
        const QStringList before = departmentIds();
        // For an update the department is loaded by screenOn(). For a registration the mode comes
        // first and the id is typed afterwards, then the box is left as an operator would leave
        // it.
        auto w = screenOn(mode == ModeEdit ? id : QString(), mode);
        if (mode == ModeNew) {
            w->txtId->setText(id);
            leave(w->txtId);
        }
        // The name goes in last because loading a department fills this box. In the update row the
        // loaded name is overwritten with an empty one, which is what the button has to refuse.
        w->txtName->setText(name);
        (mode == ModeNew ? w->cmdRegist : w->cmdUpdate)->click();
        QCOMPARE(m_messages, QStringList{message});
        // Refused input carries the warning icon, whereas a write refused by the database carries
        // the critical one, as refusedWritesAreShownAndLogged() checks.
        QCOMPARE(m_icons, QList<zq::MsgIcon>{zq::MsgIcon::Warning});
        QCOMPARE(departmentIds(), before);
        QCOMPARE(department("00001").value(0), QStringLiteral("総務部"));
        QCOMPARE(w->funcMode(), mode);
    }

    void idBoxFormatsOnLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("left");
        QTest::newRow("digits") << "3" << "00003" << "開発部" << true;
        // 1.6 is rounded, not cut off: it becomes 2 and is shown as "00002". The expected name
        // shows that the rounded id is also the one loaded.
        QTest::newRow("fraction rounds") << "1.6" << "00002" << "営業部" << true;
        // A shortcut can act while the box still has the focus.
        QTest::newRow("a mode chosen without leaving") << "1" << "00001" << "総務部" << false;
    }
    void idBoxFormatsOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        QFETCH(bool, left);
        // The window is neither shown nor activated and no mode is chosen first, so the load has
        // to come from the box itself, or from the mode selection in the last row.
        frmJobMan w;
        w.txtId->setText(typed);
        if (left)
            leave(w.txtId);
        else
            w.m_mode->selectMode(ModeEdit);
        QCOMPARE(w.txtId->text(), shown);
        QCOMPARE(w.txtName->text(), name); // and that department is loaded
    }

    void modeTableEnablesTheButtons_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<bool>("nameOpen");
        // The controls that stay usable in each mode except registering. The other rows add to
        // this list the buttons that need a loaded department.
        const QStringList look{"cmdSearch", "msfEmpList"};
        QTest::newRow("look up") << int(ModeView) << "00001" << look << false;
        QTest::newRow("edit, found") << int(ModeEdit) << "00001"
                                     << (look + QStringList{"cmdUpdate", "cmdDelete"}) << true;
        // "00009" is in no row of init(). The name box opens by mode alone, whereas the update and
        // delete buttons also need a department that was found, so here the box is open and both
        // buttons are off.
        QTest::newRow("edit, not found") << int(ModeEdit) << "00009" << look << true;
        QTest::newRow("register") << int(ModeNew) << "" << QStringList{"cmdRegist"} << true;
        QTest::newRow("details, found") << int(ModeDetail) << "00001"
                                        << (look + QStringList{"cmdAddEmpUser", "cmdDeleteEmpUser"}) << false;
        QTest::newRow("details, not found") << int(ModeDetail) << "00009" << look << false;
    }
    void modeTableEnablesTheButtons()
    {
        QFETCH(int, mode);
        QFETCH(QString, id);
        QFETCH(QStringList, enabled);
        QFETCH(bool, nameOpen);
        auto w = screenOn(id, mode);
        QStringList on;
        // These seven are compared with the table by object name, so a row lists exactly what is
        // enabled and whatever it leaves out must be disabled. A control added to the screen is
        // not covered until it is added here.
        for (QWidget *c : std::initializer_list<QWidget *>{w->cmdSearch, w->msfEmpList, w->cmdRegist, w->cmdUpdate,
                                                          w->cmdDelete, w->cmdAddEmpUser, w->cmdDeleteEmpUser})
            if (c->isEnabled())
                on << c->objectName();
        // The table lists names by meaning and the loop collects them in its own order, so both
        // sides are sorted before they are compared.
        std::sort(on.begin(), on.end());
        std::sort(enabled.begin(), enabled.end());
        QCOMPARE(on, enabled);
        QCOMPARE(!w->txtName->isReadOnly(), nameOpen);
        // The id can be typed in register mode alone. Tests in other modes still set it, because
        // setText() works on a read-only QLineEdit.
        QCOMPARE(w->txtId->isReadOnly(), mode != ModeNew);
    }

    void updatesTheDepartmentShown_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("registDate");
        QTest::newRow("registered here") << "00001" << "2020/01/01";
        // "00000" has a null registration date. An update writes the change date and leaves the
        // registration date as it is, so the null has to survive.
        QTest::newRow("without a registration date") << "00000" << "NULL";
    }
    void updatesTheDepartmentShown()
    {
        QFETCH(QString, id);
        QFETCH(QString, registDate);
        auto w = screenOn(QString(), ModeEdit);
        // Chosen in the grid.
        w->msfEmpList->setRow(listed(w->msfEmpList).indexOf(id) + 1);
        // setRow() moves the row from code. The signal is emitted by hand to stand for the
        // operator's click, and it is what brings the department into the boxes.
        emit w->msfEmpList->Click();
        QCOMPARE(w->txtId->text(), id);
        w->txtName->setText("人事部");
        // The quote would break an SQL text put together from the box's content. It has to arrive
        // in the database unchanged.
        w->txtBikou->setText("O'Neil");
        w->cmdUpdate->click();
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(department(id), (QStringList{"人事部", "O'Neil", registDate, kToday}));
        QCOMPARE(w->lblRefixDT->text(), kToday);
        // The row is looked up again because the list may have been filled anew by the update.
        // Column 1 is the name, so the new one shows without reopening the screen.
        QCOMPARE(w->msfEmpList->TextMatrix(listed(w->msfEmpList).indexOf(id) + 1, 1), QStringLiteral("人事部"));
        QCOMPARE(m_userScreen.calls, QStringList{"EmpRefresh"});
    }

    void deleteRules_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // The setup moves user 4 to "00002" and leaves "00000" without members. The refusal then
        // rests on the id alone and not on the rule about live members.
        QTest::newRow("no department, even without members")
            << "00000" << "UPDATE m_user SET emp_id = '00002' WHERE emp_id = '00000'" << "部署ID=00000は削除できません。";
        QTest::newRow("live members") << "00001" << "" << "所属ユーザがいる為、削除できません。";
        QTest::newRow("a deleted member only: deleted") << "00003" << "" << "";
    }
    void deleteRules()
    {
        QFETCH(QString, id);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        if (!setup.isEmpty())
            m_db.exec(setup);
        // Read after the setup statement, so it is the state the screen starts from. For a refused
        // delete it stays the expected state; for an accepted one just the shown id is taken out
        // of it.
        const QStringList before = departmentIds();
        auto w = screenOn(id, ModeEdit);
        QVERIFY(w->cmdDelete->isEnabled());
        w->cmdDelete->click();
        QStringList expected = before;
        if (message.isEmpty()) {
            QCOMPARE(m_messages, QStringList()); // no question either
            expected.removeOne(id);
            QCOMPARE(w->txtId->text(), QString());
            QCOMPARE(w->txtName->text(), QString());
            // After a delete the screen stays in edit mode with empty boxes, ready for the next
            // department to be chosen.
            QCOMPARE(w->funcMode(), int(ModeEdit));
            QVERIFY(!listed(w->msfEmpList).contains(id));
            QCOMPARE(m_userScreen.calls, QStringList{"EmpRefresh"});
        } else {
            QCOMPARE(m_messages, QStringList{message});
            QCOMPARE(w->txtId->text(), id);
        }
        QCOMPARE(departmentIds(), expected); // exactly the shown department, or none
    }

    void removesMembersIntoNoDepartment()
    {
        auto w = screenOn("00001", ModeDetail);
        QCOMPARE(listed(w->msfEmpUserList), (QStringList{userId(1), userId(2), userId(3)}));
        // No member chosen since the list was loaded: nothing happens.
        w->cmdDeleteEmpUser->click();
        QCOMPARE(membersOf("00001").size(), 3);

        // The row is below the end of the selection, so the range runs upwards from 3 to 1. All
        // three members have to be taken whatever the direction.
        w->msfEmpUserList->setRow(3);
        w->msfEmpUserList->setRowSel(1);
        w->cmdDeleteEmpUser->click();
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(membersOf("00001"), QStringList());
        QCOMPARE(listed(w->msfEmpUserList), QStringList());
        // The users themselves stay, untouched but for their department.
        QCOMPARE(m_db.column("SELECT DISTINCT refix_dt FROM m_user"), QStringList{"2020/02/01"});
        // One call for three members: the user screen is told once per click, and the earlier
        // click without a selection told it nothing.
        QCOMPARE(m_userScreen.calls, QStringList{"ShowuserList"});

        w->txtId->setText("0");
        leave(w->txtId);
        // User 4 was in "00000" from the start, and the three moved users join it. "0" was padded
        // on leaving, as any other number is.
        QCOMPARE(listed(w->msfEmpUserList), (QStringList{userId(1), userId(2), userId(3), userId(4)}));

        // Without members the department goes, without a question.
        w->txtId->setText("00001");
        w->m_mode->selectMode(ModeEdit);
        w->cmdDelete->click();
        QCOMPARE(m_messages, QStringList());
        QVERIFY(!departmentIds().contains("00001"));
    }

    // By hand: a drag over three members and "所属ユーザの削除" move all
    // three. The department list highlights the department shown, or none:
    // after a reload, a click, a typed id.
    void membersChosenByHandAndTheShownDepartment()
    {
        auto w = screenOn("00001", ModeDetail);
        w->activateWindow();
        // Real mouse input follows, so the test goes on only once the window is active.
        QVERIFY(zq::test::windowActive(w.get()));
        QCOMPARE(listed(w->msfEmpList), (QStringList{"00000", "00001", "00002", "00003"}));
        // Row 0 is the header and "00000" stands in row 1, so "00001" is row 2. In the same way
        // "00002" is row 3 and "00003" row 4 below.
        QCOMPARE(w->msfEmpList->SelectedRows(), QList<int>{2});
        QCOMPARE(w->msfEmpUserList->SelectedRows(), QList<int>()); // no member chosen yet

        zq::test::dragGridRows(w->msfEmpUserList, 1, 3);
        QTest::mouseClick(w->cmdDeleteEmpUser, Qt::LeftButton);
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(membersOf("00001"), QStringList());
        QCOMPARE(membersOf("00000"), (QStringList{userId(1), userId(2), userId(3), userId(4)}));

        zq::test::clickGridRow(w->msfEmpList, 3);
        QCOMPARE(w->txtId->text(), QStringLiteral("00002"));
        // A reload fills the grid again, which could drop or move the highlight. It has to come
        // back on row 3, both as the current row and as the selection.
        w->ShowEmpList();
        QCOMPARE(w->msfEmpList->Row(), 3);
        QCOMPARE(w->msfEmpList->SelectedRows(), QList<int>{3});
        w->txtId->setText("3");
        leave(w->txtId);
        QCOMPARE(w->msfEmpList->SelectedRows(), QList<int>{4});
        w->txtId->setText("9"); // not listed: nothing highlighted
        leave(w->txtId);
        // Row 0 is the header and stands for no current department. A highlight left on row 4
        // would show a department other than the one in the id box.
        QCOMPARE(w->msfEmpList->Row(), 0);
        QCOMPARE(w->msfEmpList->SelectedRows(), QList<int>());
    }

    void addsMembersThroughThePicker()
    {
        auto w = screenOn("00002", ModeDetail);
        QCOMPARE(listed(w->msfEmpUserList), QStringList{userId(5)});
        // The key is the quoted name in the question. Users 2 and 3 match no key and get the
        // default OK, so just user 1 stays where it is.
        m_answers.insert(QStringLiteral("「山田」"), zq::MsgResult::Cancel);
        QStringList pickerListed;
        // Queued before the button is pressed, because the click returns only after the picker has
        // been closed. The picker's own event loop then runs this, and everything it captures by
        // reference is still alive.
        QTimer::singleShot(0, this, [&] {
            zq::pickers::frmAssist *dlg = zq::pickers::frmUserAssist_Job().window();
            QVERIFY(dlg);
            pickerListed = dlg->listedIds();
            // Selects all four rows from the bottom up. The questions are still expected in list
            // order, users 1, 2 and 3.
            dlg->grid()->setRow(4);
            dlg->grid()->setRowSel(1);
            dlg->cmdSelect()->click();
            // Choosing users and closing the picker are separate steps here; the window has to be
            // closed for the click below to return.
            dlg->close();
        });
        w->cmdAddEmpUser->click();

        QCOMPARE(zq::pickers::frmUserAssist_Job().g_EmpId, QStringLiteral("00002"));
        // Neither members nor deleted users are offered.
        QCOMPARE(pickerListed, (QStringList{userId(1), userId(2), userId(3), userId(4)}));
        // Users of another department are asked for; one without is not.
        QCOMPARE(m_messages, (QStringList{"このユーザ「山田」の部署名は既に登録されています。変更しますか？",
                                          "このユーザ「佐藤」の部署名は既に登録されています。変更しますか？",
                                          "このユーザ「鈴木」の部署名は既に登録されています。変更しますか？"}));
        // User 1 was declined, 2 and 3 were confirmed, 4 came without a question and 5 was there
        // before. The list on the screen must show the same four without being reopened.
        QCOMPARE(membersOf("00002"), (QStringList{userId(2), userId(3), userId(4), userId(5)}));
        QCOMPARE(membersOf("00001"), QStringList{userId(1)});
        QCOMPARE(listed(w->msfEmpUserList), membersOf("00002"));
        QCOMPARE(m_db.column("SELECT DISTINCT refix_dt FROM m_user"), QStringList{"2020/02/01"});
        QCOMPARE(m_userScreen.calls, QStringList{"ShowuserList"});
    }

    // A write the database refuses (a trigger's refusal, or the database held
    // by another program): the operator is told, with the database's reason
    // under our message, the error log has the record and the reason, and
    // nothing else changes.
    void refusedWritesAreShownAndLogged_data()
    {
        QTest::addColumn<QString>("trigger"); // "": the database held by another program
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        // SQLite's own text for a database that another connection keeps locked. The triggers
        // raise "kept" instead, so the expected text tells which of the two refusals was met.
        const QString held = QStringLiteral("database is locked");
        // The trigger names used in these rows are the ones init() drops. A trigger with a new
        // name has to be added there as well.
        QTest::newRow("register") << "CREATE TRIGGER keep_emp BEFORE INSERT ON m_emp BEGIN SELECT RAISE(ABORT, 'kept'); END"
                                  << "register" << "登録に失敗しました。\nkept" << "m_emp emp_id = 00009: kept";
        QTest::newRow("update") << "CREATE TRIGGER keep_emp BEFORE UPDATE ON m_emp BEGIN SELECT RAISE(ABORT, 'kept'); END"
                                << "update" << "更新に失敗しました。\nkept" << "m_emp emp_id = 00003: kept";
        QTest::newRow("update, database held") << "" << "update" << "更新に失敗しました。\n" + held
                                               << "m_emp emp_id = 00003: " + held;
        QTest::newRow("delete") << "CREATE TRIGGER keep_emp_rows BEFORE DELETE ON m_emp BEGIN SELECT RAISE(ABORT, 'kept'); END"
                                << "delete" << "削除に失敗しました。\nkept" << "m_emp emp_id = 00003: kept";
        QTest::newRow("delete, database held") << "" << "delete" << "削除に失敗しました。\n" + held
                                               << "m_emp emp_id = 00003: " + held;
        // The member rows work on user 1 alone, so one message and one log line are expected. The
        // logged record names the department the user should have gone to.
        QTest::newRow("member out") << "CREATE TRIGGER keep_user BEFORE UPDATE ON m_user BEGIN SELECT RAISE(ABORT, 'kept'); END"
                                    << "member" << "削除に失敗しました。\nkept"
                                    << "m_user user_id = " + userId(1) + " emp_id = 00000: kept";
        QTest::newRow("member out, database held") << "" << "member" << "削除に失敗しました。\n" + held
                                                   << "m_user user_id = " + userId(1) + " emp_id = 00000: " + held;
    }
    void refusedWritesAreShownAndLogged()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        if (!trigger.isEmpty())
            m_db.exec(trigger);
        // The log keeps growing over the run, so the lines present before the action are counted
        // and skipped later.
        const int logLines = m_db.errorLines().size();
        const QString id = action == "member"     ? QStringLiteral("00001")
                           : action == "register" ? QString()
                                                  : QStringLiteral("00003");
        auto w = screenOn(id, action == "member" ? ModeDetail : action == "register" ? ModeNew : ModeEdit);
        const QStringList stored = department(id);
        const QStringList ids = departmentIds();
        // Opening the screen may already have told the user screen something. From here on just
        // the refused action counts.
        m_userScreen.calls.clear();
        // Shortens the wait for a held database within this test, so the rows without a trigger do
        // not each take the full time-out.
        testdb::BusyBoundScope shortWait(300);
        // The lock is taken after the screen has loaded and the stored values were read, so the
        // write is what meets it.
        if (trigger.isEmpty())
            m_db.holdWriteLock();
        // A failing QCOMPARE returns from the function. The guard gives the lock back in that case
        // too; otherwise the statements in the next init() would find the database held.
        const auto release = qScopeGuard([&] {
            if (trigger.isEmpty())
                m_db.releaseWriteLock();
        });
        if (action == "register") {
            QTest::keyClicks(w->txtId, "9");
            leave(w->txtId);
            QTest::keyClicks(w->txtName, "Jinji");
            QTest::mouseClick(w->cmdRegist, Qt::LeftButton);
        } else if (action == "update") {
            // keyClicks() inserts into the text that is there, so the loaded name has to be
            // removed first.
            w->txtName->clear();
            QTest::keyClicks(w->txtName, "Jinji");
            QTest::mouseClick(w->cmdUpdate, Qt::LeftButton);
        } else if (action == "delete") {
            QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        } else {
            zq::test::clickGridRow(w->msfEmpUserList, 1);
            QTest::mouseClick(w->cmdDeleteEmpUser, Qt::LeftButton);
        }
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(m_icons, QList<zq::MsgIcon>{zq::MsgIcon::Critical});
        const QStringList log = m_db.errorEntries().mid(logLines);
        QCOMPARE(log.size(), 1);
        // An entry is the driver's number, a comma, then the record and the reason. Everything
        // from the second field on is compared, and the number is checked just for not being zero,
        // since its value differs with the kind of refusal.
        QCOMPARE(log.first().section(',', 1), logged);
        QVERIFY2(log.first().section(',', 0, 0).toInt() != 0, qPrintable(log.first())); // the driver's number
        QCOMPARE(departmentIds(), ids);
        QCOMPARE(department(id), stored);
        QCOMPARE(membersOf("00001").size(), 3);
        // A refused registration has no stored department to compare the boxes with, so the rest
        // does not apply to it.
        if (action == "register")
            return;
        // The screen shows the department as the operator left it.
        QCOMPARE(w->txtId->text(), id);
        QCOMPARE(w->lblRefixDT->text(), stored.value(3));
        if (action == "update")
            QCOMPARE(w->txtName->text(), QStringLiteral("Jinji"));
        if (action != "member")
            QCOMPARE(m_userScreen.calls, QStringList());
    }

    // One click whose statements each find the database held by another
    // program (three members moved out at once) waits one bound in all, the
    // busy time-out every connection has, not one per member: the first move
    // waits it out, the others are refused at once, each told with the
    // reason, and the click is over within two bounds. The lock is let go
    // only after the messages came.
    void membersMovedOutUnderAHeldDatabaseWaitOneBound()
    {
        // The times below are measured against the usual bound, so this makes sure that no
        // shortened one is in force.
        QCOMPARE(zq::db::BusyBound(), zq::db::kBusyBoundMs);
        auto w = screenOn("00001", ModeDetail);
        QCOMPARE(membersOf("00001").size(), 3);
        QElapsedTimer clock;
        QList<qint64> shownAt;
        QList<int> waits;
        // Notes for each message when it came and how many waits the operation had counted by
        // then. The lambda refers to locals, so the guard below empties the hook before they are
        // destroyed, even when a comparison fails.
        m_onMessage = [&] {
            shownAt << clock.elapsed();
            waits << zq::db::OperationWaits().waits;
        };
        const auto unhook = qScopeGuard([this] { m_onMessage = {}; });
        m_db.holdWriteLock();
        // The lock is normally released in the body, before the checks. The flag keeps the guard
        // from releasing it a second time.
        bool holding = true;
        const auto release = qScopeGuard([&] {
            if (holding)
                m_db.releaseWriteLock();
        });
        zq::test::clickGridRow(w->msfEmpUserList, 1);
        // A plain click and a shift click select rows 1 to 3. The clock starts after them, so the
        // time taken by choosing the members is not counted.
        zq::test::clickGridRow(w->msfEmpUserList, 3, Qt::ShiftModifier);
        clock.start();
        QTest::mouseClick(w->cmdDeleteEmpUser, Qt::LeftButton);
        const qint64 total = clock.elapsed();
        m_db.releaseWriteLock();
        holding = false;

        QCOMPARE(m_messages, QStringList(3, QStringLiteral("削除に失敗しました。\ndatabase is locked")));
        // Three waits, one for each member, would take at least three bounds. One wait plus three
        // quick refusals stays below two.
        QVERIFY2(total < 2 * zq::db::kBusyBoundMs, qPrintable(QString::number(total)));
        // The count is 1 at the first message and still 1 at the third: the second and third moves
        // were refused without waiting again.
        QCOMPARE(waits, (QList<int>{1, 1, 1}));
        // The first message must not come before the bound has run out, which shows that the first
        // move did wait. value(0) gives 0 when no message came, so the check fails instead of
        // reading past the end.
        QVERIFY2(shownAt.value(0) >= zq::db::kBusyBoundMs, qPrintable(QString::number(shownAt.value(0))));
        QCOMPARE(membersOf("00001").size(), 3);
    }

    // A list the database cannot read: our message with the database's
    // reason after it (not the driver's English alone), the reason logged,
    // and the screen goes on.
    void aListThatCannotBeReadIsToldInJapanese()
    {
        auto w = screenOn("00001", ModeView);
        // The view's own CREATE statement is saved before the view is dropped. The guard runs it
        // again at the end, because the later tests read the members through the same view.
        const QString view = m_db.column("SELECT sql FROM sqlite_master WHERE name = 'v_emp_user'").value(0);
        QVERIFY(!view.isEmpty());
        m_db.exec("DROP VIEW v_emp_user");
        const auto restore = qScopeGuard([&] { m_db.exec(view); });
        const int logLines = m_db.errorLines().size();

        zq::test::clickGridRow(w->msfEmpList, 3); // 00000, 00001, 00002
        QCOMPARE(m_messages, QStringList{"データベースの処理に失敗しました。\nno such table: v_emp_user"});
        QCOMPARE(m_icons, QList<zq::MsgIcon>{zq::MsgIcon::Critical});
        const QStringList log = m_db.errorEntries().mid(logLines);
        QCOMPARE(log.size(), 1);
        // A failed read concerns no single record, so the reason follows the number directly. In
        // the entries of refused writes the table and the id stand between the two.
        QVERIFY2(log.first().endsWith(",no such table: v_emp_user") && log.first().section(',', 0, 0).toInt() != 0,
                 qPrintable(log.first()));
        QCOMPARE(w->txtId->text(), QStringLiteral("00002")); // the department is shown
    }

    void keepsTheGridLayouts()
    {
        {
            // The inner block closes and destroys this window before the next one is built, so the
            // second can have the width only from what was stored.
            frmJobMan w;
            w.msfEmpList->setColWidth(2, 120); // the remarks column, hidden at first
            w.close();
        }
        frmJobMan w;
        QCOMPARE(w.msfEmpList->ColWidth(2), 120);
        w.msfEmpList->setColWidth(2, 0);
    }

    void theMenuOpensBothScreens()
    {
        zq::shell::ShellHooks hooks;
        RegisterUsersHooks(hooks);
        // Checked before the call, because calling an empty function object would throw. The same
        // holds for the user screen below.
        QVERIFY(bool(hooks.screens[zq::shell::ScreenDepartments]));
        QWidget parent;
        QWidget *screen = hooks.screens[zq::shell::ScreenDepartments](&parent);
        QVERIFY(qobject_cast<frmJobMan *>(screen));
        // The screen belongs to the parent it was given, so both screens are destroyed with it and
        // the test deletes neither.
        QCOMPARE(screen->parentWidget(), &parent);
        // The user screen's menu item as well.
        QVERIFY(bool(hooks.screens[zq::shell::ScreenUsers]));
        screen = hooks.screens[zq::shell::ScreenUsers](&parent);
        QVERIFY(qobject_cast<frmUserMan *>(screen));
        QCOMPARE(screen->parentWidget(), &parent);
    }
};

// The class is declared in a .cpp with Q_OBJECT, so the generated .moc has to be included after
// it; the test slots are found through that meta-object.
QTEST_MAIN(TestFrmJobMan)
#include "test_frmjobman.moc"
