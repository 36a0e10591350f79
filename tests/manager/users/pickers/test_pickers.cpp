// The four pickers over a fresh installed database: the search with its row
// cap and prefix conditions, the rows a selection sends and their order, the
// department-member question, the auto-close box kept between openings, the
// caption of one opening, and every way of closing ending the opener's wait.
#include "manager/shell/public.h"
#include "manager/shell/settinginfo.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/japaneseui.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/windowwait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace zq::pickers;

namespace {

// A screen that records what the pickers send it.
class RecordingScreen : public QWidget, public CallbackTarget
{
public:
    // One entry per callback in order of arrival, kind first, such as "GATE 00001", so a single
    // list comparison checks the kind, the id and the order of sending together.
    QStringList calls;
    void EMP_SetEmpId(const QString &id) override { calls << QStringLiteral("EMP ") + id; }
    void USER_SetUserId(const QString &id) override { calls << QStringLiteral("USER ") + id; }
    void GATE_SetGateId(const QString &id) override { calls << QStringLiteral("GATE ") + id; }
};

// Pads with zeros to ten digits, so userId(7) is "0000000007". At equal length, text order is
// number order, which lets the tests expect rows sorted by id to follow n.
QString userId(int n)
{
    return QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
}

} // namespace

// The tests share one database, one recording screen and the pickers' own objects, whose settings
// outlive a window. init() therefore resets what a test may have left behind, and the tests close
// the window they opened before they end.
class TestPickers : public QObject
{
    Q_OBJECT
    zq::test::ManagerDb m_db;
    QTemporaryDir m_settings;
    RecordingScreen m_screen;
    // Texts of the messages raised since init(), collected by the handler set in initTestCase().
    // An empty list also shows that a search raised no error message.
    QStringList m_questions;
    // Read by the handler each time a message comes up, so a test sets it before the click that
    // raises the question.
    zq::MsgResult m_answer = zq::MsgResult::Ok;

    // Opens the picker as an opener does, without waiting for it.
    frmAssist *open(Picker &p)
    {
        // Set on each opening, so a test that clears the target does not affect the next one that
        // opens a picker through here.
        SetTargetForm(&m_screen);
        frmAssist *dlg = p.Load();
        // Only marks the wait as begun. RunPicker() is the call that blocks until the picker
        // closes; here the test has to go on and drive the window itself.
        BeginPickerWait(dlg);
        dlg->show();
        return dlg;
    }
    // Closes it and lets the window go.
    void closeAndForget(Picker &p)
    {
        // The window may already be gone, for instance after an auto-close, so a null pointer is
        // accepted here.
        if (p.window())
            p.window()->close();
        // The picker may drop its window only after further events have run, so this polls instead
        // of checking once. The next opening then starts without the old window.
        ZQ_TRY_VERIFY(!p.window());
    }
    // Opens the picker as the active window, ready for keys.
    frmAssist *openActive(Picker &p)
    {
        frmAssist *dlg = open(p);
        dlg->activateWindow();
        if (!zq::test::windowActive(dlg))
            return nullptr;
        // The box keeps its state from the last opening. Left checked, it would close the window
        // at the first selection, while the tests go on to use it.
        dlg->chbAutoClose()->setChecked(false);
        return dlg;
    }
    // Text as the input method commits it.
    static void typeJapanese(QWidget *box, const QString &text)
    {
        // Key clicks cannot produce Japanese characters, so the text arrives as a committed input
        // method string. sendEvent() delivers it before returning, so the box already holds the
        // text when the caller presses Enter.
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(box, &e);
    }
    static void clickRow(frmAssist *dlg, int row, Qt::KeyboardModifiers mods = {})
    {
        zq::test::clickGridRow(dlg->grid(), row, mods);
    }
    // Row is where the selection starts and RowSel where it ends, and the end may lie above the
    // start: 5 and 3 cover rows 3 to 5. This needs no active window, and click() runs the button's
    // handlers before it returns, so callers can compare the calls at once.
    void select(frmAssist *dlg, int row, int rowSel)
    {
        dlg->grid()->setRow(row);
        dlg->grid()->setRowSel(rowSel);
        dlg->cmdSelect()->click();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_settings.isValid());
        // setPath() does not affect QSettings objects that already exist, so it has to come before
        // the common objects are made and the settings are used. The stored auto-close state then
        // lands in the temporary folder and not in the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        // The one UI font of the manager: the widths are checked in it.
        QVERIFY(QCoreApplication::instance());
        zq::ui::installJapaneseUi(*qApp);
        InitCommonObjects();
        g_SettingInfo->letAppName(QStringLiteral("ZQ-VELM Manager"));
        const QString err = m_db.open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Answers in place of a message box, which would otherwise wait for a click that nobody
        // makes. It captures this, so cleanupTestCase() takes it out again.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_questions << r.text;
            return m_answer;
        });

        // 25 users, entered out of order; user 25 deleted.
        for (int n : {7, 3, 25, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})
            m_db.exec("INSERT INTO m_user (user_id, user_name, user_bikou, emp_id, guser_id, delete_flag, gauth_type) "
                      "VALUES (?, ?, ?, '00000', ?, ?, 2)",
                      {userId(n), QStringLiteral("利用者%1").arg(n), QString(), userId(n), n == 25 ? 1 : 0});
        // Users 1 and 2 have names that begin with 山, while user 3 merely contains it, which tells
        // a prefix search from a substring search. Users 1 and 5 share the beginning of their
        // remarks in the same way.
        m_db.exec("UPDATE m_user SET user_name = '山田', user_bikou = '営業部' WHERE user_id = ?", {userId(1)});
        // Users 2 and 4 belong to department 00003 and user 3 to 00002. The rest keep '00000',
        // which the member picker treats as having no department.
        m_db.exec("UPDATE m_user SET user_name = '山本', emp_id = '00003' WHERE user_id = ?", {userId(2)});
        m_db.exec("UPDATE m_user SET user_name = '小山', emp_id = '00002' WHERE user_id = ?", {userId(3)});
        m_db.exec("UPDATE m_user SET user_name = 'O''Brien', emp_id = '00003' WHERE user_id = ?", {userId(4)});
        m_db.exec("UPDATE m_user SET user_name = 'Oscar', user_bikou = '営業' WHERE user_id = ?", {userId(5)});
        // The tests expect 00003 in row 3 and 00004 in row 4 of the department picker, so one
        // entry of the installed database has to sort ahead of these four.
        for (const char *emp : {"00002", "00003", "00004", "00005"})
            m_db.exec("INSERT INTO m_emp (emp_id, emp_name) VALUES (?, ?)",
                      {QString::fromLatin1(emp), QStringLiteral("部署") + QString::fromLatin1(emp)});
        // Gate 00002 has use_flag 0. The gate picker lists it all the same unless the opener sets
        // a condition, so the drag over rows 1 to 3 expects three gates.
        m_db.exec("INSERT INTO m_gate (gate_id, gate_name, ip_addr, use_flag) VALUES ('00001', '正面', '10.0.0.1', 1), "
                  "('00002', '裏口', '10.0.0.2', 0), ('00003', '倉庫', '10.0.0.3', 1)");
    }

    void cleanupTestCase()
    {
        zq::setMsgHandler({});
        TermCommonObjects();
    }

    // Runs before each test and each data row. The search condition and the deleted-user switch
    // belong to the picker, not to its window, so they would carry over:
    // showsTwentyRowsByIdUntilToldOtherwise() ends with the switch still on.
    void init()
    {
        m_screen.calls.clear();
        m_questions.clear();
        m_answer = zq::MsgResult::Ok;
        frmUserAssist().g_SearchWhere.clear();
        frmUserAssist().g_bSearchDelUserAdd = false;
    }

    void showsTwentyRowsByIdUntilToldOtherwise()
    {
        frmAssist *dlg = open(frmUserAssist());
        QCOMPARE(dlg->cmbDispMax()->currentText(), QStringLiteral("20"));
        QStringList first20;
        for (int n = 1; n <= 20; ++n)
            first20 << userId(n);
        // Of 24 undeleted users the first 20 are listed, in id order although they were inserted
        // out of order.
        QCOMPARE(dlg->listedIds(), first20);
        QCOMPARE(dlg->grid()->TextMatrix(0, 0), QStringLiteral("ユーザID"));

        // The new limit is applied by the next search, hence the click. The same holds for the
        // deleted-user switch below, which brings the count from 24 to 25.
        dlg->cmbDispMax()->setCurrentText(QStringLiteral("無制限"));
        dlg->cmdSearch()->click();
        QCOMPARE(dlg->listedIds().size(), 24); // the deleted user is not listed
        frmUserAssist().g_bSearchDelUserAdd = true;
        dlg->cmdSearch()->click();
        QCOMPARE(dlg->listedIds().size(), 25);
        closeAndForget(frmUserAssist());
    }

    void searchesByPrefix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bikou");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("name 山") << "山" << "" << QStringList{userId(1), userId(2)};
        QTest::newRow("a quote") << "O'" << "" << QStringList{userId(4)};
        // User 4 has a quote inside the name but no name begins with one, so nothing is found. A
        // quote that reached the SQL text unescaped would break the statement instead.
        QTest::newRow("a lone quote") << "'" << "" << QStringList{};
        QTest::newRow("remarks") << "" << "営業" << QStringList{userId(1), userId(5)};
        // Both conditions must hold: "O" alone finds users 4 and 5, and the remarks leave user 5.
        QTest::newRow("both") << "O" << "営業" << QStringList{userId(5)};
    }
    void searchesByPrefix()
    {
        QFETCH(QString, name);
        QFETCH(QString, bikou);
        QFETCH(QStringList, ids);
        frmAssist *dlg = open(frmUserAssist());
        dlg->txtName()->setText(name);
        dlg->txtBikou()->setText(bikou);
        dlg->cmdSearch()->click();
        QCOMPARE(dlg->listedIds(), ids);
        QCOMPARE(m_questions, QStringList()); // no database error
        closeAndForget(frmUserAssist());
    }

    void sendsTheChosenRowsInOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rowSel");
        QTest::addColumn<QStringList>("calls");
        // The selection starts at row 5 and ends at row 3, yet the ids are sent from the top down:
        // 3, 4, 5.
        QTest::newRow("users chosen from the bottom up")
            << int(PickerKind::User) << 5 << 3 << QStringList{"USER " + userId(3), "USER " + userId(4), "USER " + userId(5)};
        QTest::newRow("gates") << int(PickerKind::Gate) << 1 << 2 << QStringList{"GATE 00001", "GATE 00002"};
        // A department is a single value for the opener, so of rows 2 to 4 just the row where the
        // selection ends is sent.
        QTest::newRow("department: the selection's end only")
            << int(PickerKind::Department) << 2 << 4 << QStringList{"EMP 00004"};
        QTest::newRow("header row: nothing") << int(PickerKind::User) << 0 << 0 << QStringList{};
    }
    void sendsTheChosenRowsInOrder()
    {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(int, rowSel);
        QFETCH(QStringList, calls);
        Picker &p = kind == int(PickerKind::User) ? frmUserAssist()
                    : kind == int(PickerKind::Gate) ? frmGateAssist()
                                                    : frmJobAssist();
        frmAssist *dlg = open(p);
        dlg->chbAutoClose()->setChecked(false);
        select(dlg, row, rowSel);
        QCOMPARE(m_screen.calls, calls);
        QVERIFY(dlg->isVisible()); // without auto-close the picker stays open
        closeAndForget(p);
    }

    // The same with the operator's own mouse and keys: the whole range
    // chosen reaches the screen.
    void sendsTheRangeChosenByHand_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("users: shift+click 5 then 3")
            << int(PickerKind::User) << "shift+click"
            << QStringList{"USER " + userId(3), "USER " + userId(4), "USER " + userId(5)};
        QTest::newRow("users: shift+arrows") << int(PickerKind::User) << "shift+arrows"
                                             << QStringList{"USER " + userId(2), "USER " + userId(3), "USER " + userId(4)};
        QTest::newRow("gates: drag") << int(PickerKind::Gate) << "drag"
                                     << QStringList{"GATE 00001", "GATE 00002", "GATE 00003"};
        QTest::newRow("department: drag sends its end") << int(PickerKind::Department) << "drag"
                                                        << QStringList{"EMP 00003"};
        // The expected calls stay empty here and are filled in by the test from the ids the picker
        // lists.
        QTest::newRow("users: ctrl+A") << int(PickerKind::User) << "ctrl+A" << QStringList();
    }
    void sendsTheRangeChosenByHand()
    {
        QFETCH(int, kind);
        QFETCH(QString, input);
        QFETCH(QStringList, calls);
        Picker &p = kind == int(PickerKind::User) ? frmUserAssist()
                    : kind == int(PickerKind::Gate) ? frmGateAssist()
                                                    : frmJobAssist();
        // Key events need the active window. openActive() returns null when activation fails, and
        // the check below then ends the test.
        frmAssist *dlg = openActive(p);
        QVERIFY(dlg);
        if (input == "shift+click") {
            clickRow(dlg, 5);
            clickRow(dlg, 3, Qt::ShiftModifier);
        } else if (input == "shift+arrows") {
            clickRow(dlg, 2);
            // With Shift held the start stays at row 2 and the end moves down, so two presses
            // select rows 2 to 4.
            QTest::keyClick(dlg->grid(), Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(dlg->grid(), Qt::Key_Down, Qt::ShiftModifier);
        } else if (input == "drag") {
            zq::test::dragGridRows(dlg->grid(), 1, 3); // from the row a search chose
        } else if (input == "ctrl+A") {
            clickRow(dlg, 2);
            QTest::keyClick(dlg->grid(), Qt::Key_A, Qt::ControlModifier);
            for (const QString &id : dlg->listedIds())
                calls << "USER " + id;
            // Guards the comparison below: with an empty list both sides would be empty and match.
            // 20 is the default row limit.
            QCOMPARE(calls.size(), 20);
        }
        QTest::mouseClick(dlg->cmdSelect(), Qt::LeftButton);
        QCOMPARE(m_screen.calls, calls);
        closeAndForget(p);
    }

    // Enter in a search box searches; Enter on the list or a double-click
    // on a row selects, as "選択" does.
    void keyboardSearchesAndSelects()
    {
        frmAssist *dlg = openActive(frmUserAssist());
        QVERIFY(dlg);
        dlg->txtName()->setFocus();
        typeJapanese(dlg->txtName(), QStringLiteral("山"));
        QTest::keyClick(dlg->txtName(), Qt::Key_Return);
        QCOMPARE(dlg->listedIds(), (QStringList{userId(1), userId(2)}));
        // Search conditions add up, so the name has to go first. With 山 still in the box, the
        // remarks search would find user 1 and miss user 5.
        dlg->txtName()->clear();
        dlg->txtBikou()->setFocus();
        typeJapanese(dlg->txtBikou(), QStringLiteral("営業"));
        // Key_Enter is the keypad's key and Key_Return, used above, the main one; both have to
        // start the search.
        QTest::keyClick(dlg->txtBikou(), Qt::Key_Enter);
        QCOMPARE(dlg->listedIds(), (QStringList{userId(1), userId(5)}));
        QCOMPARE(m_screen.calls, QStringList()); // searching selects nothing

        // The list now holds users 1 and 5. The click takes row 1, Down moves to row 2, and Enter
        // sends user 5.
        clickRow(dlg, 1);
        QTest::keyClick(dlg->grid(), Qt::Key_Down);
        QTest::keyClick(dlg->grid(), Qt::Key_Return);
        QCOMPARE(m_screen.calls, QStringList{"USER " + userId(5)});
        zq::test::doubleClickGridRow(dlg->grid(), 1);
        QCOMPARE(m_screen.calls, (QStringList{"USER " + userId(5), "USER " + userId(1)}));
        // A double-click below the last row selects nothing.
        const QPoint last = zq::test::gridRowPoint(dlg->grid(), 2);
        // Row 2 is the last one listed, so three row heights further down is empty space in the
        // list. The event goes to the viewport, which is the part of a scroll area that receives
        // the mouse.
        const QPoint below(last.x(), last.y() + 3 * dlg->grid()->RowHeight());
        QTest::mouseDClick(dlg->grid()->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(m_screen.calls.size(), 2);
        QVERIFY(dlg->isVisible());
        closeAndForget(frmUserAssist());
    }

    // Every shown column is wide enough for its caption and the values
    // listed, in the grid's font (the department-member picker's "部署名"
    // among them).
    void nothingShownIsCut_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("department") << int(PickerKind::Department);
        QTest::newRow("user") << int(PickerKind::User);
        QTest::newRow("department member") << int(PickerKind::DepartmentMember);
        QTest::newRow("gate") << int(PickerKind::Gate);
    }
    void nothingShownIsCut()
    {
        QFETCH(int, kind);
        Picker &p = kind == int(PickerKind::User)               ? frmUserAssist()
                    : kind == int(PickerKind::Gate)             ? frmGateAssist()
                    : kind == int(PickerKind::DepartmentMember) ? frmUserAssist_Job()
                                                                : frmJobAssist();
        // Set before opening, because the member picker leaves out this department's users when it
        // first fills its list.
        p.g_EmpId = QStringLiteral("00002");
        frmAssist *dlg = open(p);
        zq::FlexGrid *g = dlg->grid();
        // Without a data row the inner loop below would check nothing and the test would still
        // pass.
        QVERIFY(g->Rows() > g->FixedRows());
        for (int c = 0; c < g->Cols(); ++c) {
            // A column of width 0 is hidden, so its text does not have to fit.
            if (g->ColWidth(c) == 0)
                continue;
            const QString caption = g->TextMatrix(0, c);
            // The caption is measured in the header's font and the values in the grid's own, since
            // the two can differ. Each needs 8 pixels beyond its text.
            QVERIFY2(g->ColWidth(c) >= g->horizontalHeader()->fontMetrics().horizontalAdvance(caption) + 8,
                     qPrintable(caption));
            for (int r = g->FixedRows(); r < g->Rows(); ++r)
                QVERIFY2(g->ColWidth(c) >= g->fontMetrics().horizontalAdvance(g->TextMatrix(r, c)) + 8,
                         qPrintable(g->TextMatrix(r, c)));
        }
        // The columns still fit the list: no sideways scrolling.
        int total = 0;
        for (int c = 0; c < g->Cols(); ++c)
            total += g->ColWidth(c);
        QVERIFY(total <= g->viewport()->width());
        closeAndForget(p);
    }

    void gatePickerListsWhatTheOpenerAllows()
    {
        // An SQL condition that the picker adds to its search. It must be in place before the
        // opening, which already runs the first search.
        frmGateAssist().g_SearchWhere = QStringLiteral("use_flag = 1");
        frmAssist *dlg = open(frmGateAssist());
        QCOMPARE(dlg->listedIds(), (QStringList{"00001", "00003"}));
        closeAndForget(frmGateAssist());
        // init() clears the condition of the user picker alone, so this test takes back its own.
        // Later openings of the gate picker would otherwise miss gate 00002.
        frmGateAssist().g_SearchWhere.clear();
    }

    void memberPickerAsksBeforeMovingAUser()
    {
        Picker &p = frmUserAssist_Job();
        p.g_EmpId = QStringLiteral("00002");
        frmAssist *dlg = open(p);
        // Users of the department being edited are not listed.
        QVERIFY(!dlg->listedIds().contains(userId(3)));
        // User 3 is left out, so rows 1, 2 and 3 hold users 1, 2 and 4. The row numbers passed to
        // select() below rely on this.
        QCOMPARE(dlg->listedIds().mid(0, 3), (QStringList{userId(1), userId(2), userId(4)}));
        dlg->chbAutoClose()->setChecked(false);
        // Cancel skips the user asked about and does not stop the rest: user 4 is still asked
        // about after user 2 was refused. User 1 has no department and is sent without a question.
        m_answer = zq::MsgResult::Cancel;
        select(dlg, 1, 3); // users 1 (no department), 2 and 4 (another one)
        QCOMPARE(m_questions, (QStringList{"このユーザ「山本」の部署名は既に登録されています。変更しますか？",
                                           "このユーザ「O'Brien」の部署名は既に登録されています。変更しますか？"}));
        QCOMPARE(m_screen.calls, QStringList{"USER " + userId(1)});
        m_questions.clear();
        m_answer = zq::MsgResult::Ok;
        // Row 2 is user 2 again. The question comes up once more, and with Ok the id is sent this
        // time, after the earlier entry for user 1.
        select(dlg, 2, 2);
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_screen.calls, (QStringList{"USER " + userId(1), "USER " + userId(2)}));
        closeAndForget(p);
    }

    void autoCloseIsKeptBetweenOpenings()
    {
        frmAssist *dlg = open(frmGateAssist());
        QVERIFY(!dlg->chbAutoClose()->isChecked()); // default "0"
        dlg->chbAutoClose()->setChecked(true);
        select(dlg, 1, 1);
        QCOMPARE(m_screen.calls, QStringList{"GATE 00001"});
        // The wait has ended by the time the click returns, so it is checked directly, while the
        // window may take a little longer to go and is polled for.
        QVERIFY(!g_bPickerWait);
        ZQ_TRY_VERIFY(!frmGateAssist().window());
        // Selects the section that the following GetData() reads from. The empty default makes a
        // value that was never stored fail the comparison with "1".
        g_SettingInfo->letSectionName(QStringLiteral("frmGateAssist"));
        QCOMPARE(g_SettingInfo->GetData(QStringLiteral("frmGateAssist_CHB"), QString()), QStringLiteral("1"));

        dlg = open(frmGateAssist());
        QVERIFY(dlg->chbAutoClose()->isChecked());
        // Closed without a selection this time: the state of the box has to be kept on that path
        // too.
        dlg->chbAutoClose()->setChecked(false);
        closeAndForget(frmGateAssist());
        dlg = open(frmGateAssist());
        QVERIFY(!dlg->chbAutoClose()->isChecked());
        // Without a target a selection calls nothing, and auto-close still closes.
        dlg->chbAutoClose()->setChecked(true);
        // Has to follow open(), which sets the recording screen as the target.
        SetTargetForm(nullptr);
        m_screen.calls.clear();
        select(dlg, 1, 1);
        QCOMPARE(m_screen.calls, QStringList());
        ZQ_TRY_VERIFY(!frmGateAssist().window());
    }

    void everyCloseEndsTheOpenersWait_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("閉じる") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close box") << "close";
    }
    void everyCloseEndsTheOpenersWait()
    {
        QFETCH(QString, how);
        // RunPicker() blocks until the picker closes, so the closing step is queued beforehand. It
        // runs once RunPicker() processes events, when the window already exists.
        QTimer::singleShot(0, this, [how] {
            frmAssist *dlg = frmUserAssist().window();
            QVERIFY(dlg);
            if (how == "button")
                dlg->cmdClose()->click();
            else if (how == "esc")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                dlg->close();
        });
        // A wait that never ended would fail the test instead of hanging the run.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool hung = false;
        // Ends the wait itself after ten seconds, so that RunPicker() returns and the hung flag
        // fails the test. The timer is local and stops when the test returns, so the reference to
        // hung stays valid.
        connect(&watchdog, &QTimer::timeout, this, [&hung] {
            hung = true;
            EndPickerWait();
        });
        watchdog.start(10000);
        RunPicker(frmUserAssist(), &m_screen);
        QVERIFY(!hung);
        QVERIFY(!g_bPickerWait);
        ZQ_TRY_VERIFY(!frmUserAssist().window());
    }

    void captionHoldsForOneOpening()
    {
        QTimer::singleShot(0, this, [] {
            QCOMPARE(frmUserAssist().window()->windowTitle(), QStringLiteral(" 認証方法確定ユーザ検索"));
            frmUserAssist().window()->close();
        });
        RunPicker(frmUserAssist(), &m_screen, QStringLiteral(" 認証方法確定ユーザ検索"));
        // The first window has to be gone before the second run, which must open a new one to show
        // that the caption was not kept.
        ZQ_TRY_VERIFY(!frmUserAssist().window());
        QTimer::singleShot(0, this, [] {
            QCOMPARE(frmUserAssist().window()->windowTitle(), QStringLiteral("ユーザ検索"));
            frmUserAssist().window()->close();
        });
        // Runs without a caption of its own, so the window must be back to its standard title.
        RunPicker(frmUserAssist(), &m_screen);
    }
};

// Creates the QApplication and runs the private slots in the order they are declared. The class is
// defined in a source file, so its moc output has to be included below it.
QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
