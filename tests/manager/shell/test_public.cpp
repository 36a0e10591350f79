// The shared helpers of the manager's screens: settings store, finger names,
// control locking, grid row marking, the pseudo-modal wait and the callback
// target.
#include "shelltestutil.h"

#include "manager/shell/numerickeys.h"
#include "manager/shell/public.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/wintool.h"
#include "platform/ui/beep.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/infolabel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

namespace {

// Runs the screens' helper functions as Qt Test cases, with two small fakes for the parties of a
// picker exchange. init() creates the global objects before each data row, and cleanup() destroys
// them, empties the stored settings and clears the wait flag, so no row depends on what an earlier
// one left. Screen records callbacks as strings; Picker looks up the registered target, hands it
// the chosen id and ends the wait when it is hidden. Tests that count beeps install a counting
// beeper and put an empty one back at the end.
class Screen : public QWidget, public CallbackTarget
{
public:
    QStringList calls;
    void USER_SetUserId(const QString &id) override { calls << QStringLiteral("user:") + id; }
    void FP_SetTplId(bool result, qint32 fp_id) override
    {
        // The bool is formatted as a number, so (true, 7) is recorded as "fp:1:7".
        calls << QStringLiteral("fp:%1:%2").arg(result).arg(fp_id);
    }
};

// A picker: reports to the target and ends the wait in its unload.
class Picker : public QDialog
{
public:
    // Closing must not free the dialog: pickerWait() deletes it itself once the wait is over,
    // except in the row that deletes it during the wait.
    Picker() { setAttribute(Qt::WA_DeleteOnClose, false); }
    void pick(const QString &id)
    {
        if (CallbackTarget *t = TargetForm())
            t->USER_SetUserId(id);
    }

protected:
    // Accept, Escape and close all hide the dialog, so this one override ends the wait for the
    // three of them. Deleting a visible Picker does not come here: when the base destructor hides
    // the dialog, the derived part is already gone. That row therefore needs the wait to notice
    // the destruction by itself.
    void hideEvent(QHideEvent *e) override
    {
        EndPickerWait();
        QDialog::hideEvent(e);
    }
};

} // namespace

class TestPublic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The redirection comes before clear(), which empties whatever settings location is in
        // force when it is called.
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        QSettings(QStringLiteral("ZQ-VELM Manager")).clear();
    }
    void init()
    {
        InitCommonObjects();
        // Only possible after InitCommonObjects(), as the pointer is null without it. The name is
        // the one cleanup() clears, so values saved by a test do not reach the next.
        g_SettingInfo->letAppName(QStringLiteral("ZQ-VELM Manager"));
    }
    void cleanup()
    {
        TermCommonObjects();
        QSettings(QStringLiteral("ZQ-VELM Manager")).clear();
        // A failed check leaves a test function at once, so pickerWait() could end with the flag
        // still set.
        g_bPickerWait = false;
    }

    // Numbers run from the left middle finger inwards to the thumb, then from the right thumb
    // outwards. 6 and -1 lie just outside 0 to 5 on either side and give the name for unknown.
    void fingerNames_data()
    {
        QTest::addColumn<int>("no");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "左手 中指";
        QTest::newRow("1") << 1 << "左手 人差指";
        QTest::newRow("2") << 2 << "左手 親指";
        QTest::newRow("3") << 3 << "右手 親指";
        QTest::newRow("4") << 4 << "右手 人差指";
        QTest::newRow("5") << 5 << "右手 中指";
        QTest::newRow("6") << 6 << "不明";
        QTest::newRow("-1") << -1 << "不明";
    }
    void fingerNames()
    {
        QFETCH(int, no);
        QTEST(GetFingerName(qint16(no)), "name");
    }

    void cardType()
    {
        SetCardType(1);
        QCOMPARE(GetCardType(), qint16(1));
        SetCardType(2);
        QCOMPARE(GetCardType(), qint16(2));
    }

    void commonObjectsLifecycle()
    {
        QVERIFY(g_SettingInfo && g_WinTool);
        QCOMPARE(g_SettingInfo->SectionName(), QStringLiteral("Any"));
        // Both pointers must be null after the teardown, and a second start must give the default
        // section again. The objects are left alive for cleanup() to destroy.
        TermCommonObjects();
        QVERIFY(!g_SettingInfo && !g_WinTool);
        InitCommonObjects();
        QCOMPARE(g_SettingInfo->SectionName(), QStringLiteral("Any"));
    }

    // Values live per section; absent keys give the default.
    void settingsSectionsAndDefaults()
    {
        g_SettingInfo->letSectionName(QStringLiteral("frmUserAssist"));
        QCOMPARE(g_SettingInfo->GetData(QStringLiteral("frmUserAssist_CHB"), QStringLiteral("0")), QStringLiteral("0"));
        g_SettingInfo->SaveData(QStringLiteral("frmUserAssist_CHB"), QStringLiteral("1"));
        QCOMPARE(g_SettingInfo->GetData(QStringLiteral("frmUserAssist_CHB"), QStringLiteral("0")), QStringLiteral("1"));
        g_SettingInfo->letSectionName(QStringLiteral("frmGateAssist"));
        // The same key under another section is absent, so the default comes back although "1" was
        // saved a moment ago.
        QCOMPARE(g_SettingInfo->GetData(QStringLiteral("frmUserAssist_CHB"), QStringLiteral("0")), QStringLiteral("0"));
        // Another store object (the next run) reads the same values.
        clSettingInfo next;
        next.letAppName(QStringLiteral("ZQ-VELM Manager"));
        next.letSectionName(QStringLiteral("frmUserAssist"));
        // The default here is empty, so "1" can only come from the stored value.
        QCOMPARE(next.GetData(QStringLiteral("frmUserAssist_CHB"), QString()), QStringLiteral("1"));
    }

    // The first run keeps the design position; a saved one is restored;
    // -9999 and values that are not numbers count as absent.
    void windowPosition()
    {
        g_SettingInfo->letSectionName(QStringLiteral("frmJobAssist"));
        QWidget w;
        w.setGeometry(40, 50, 300, 200);
        g_SettingInfo->GetPos(&w);
        QCOMPARE(w.pos(), QPoint(40, 50));
        QCOMPARE(w.size(), QSize(300, 200));

        w.move(120, 80);
        w.resize(420, 260);
        g_SettingInfo->SavePos(&w);
        QWidget again;
        again.setGeometry(40, 50, 300, 200);
        g_SettingInfo->GetPos(&again);
        QCOMPARE(again.pos(), QPoint(120, 80));
        QCOMPARE(again.size(), QSize(420, 260));

        // Only two of the four saved values are spoilt, which shows that each falls back alone.
        // Left 120 and height 260 are still restored, while top and width return to the design
        // values 50 and 300.
        g_SettingInfo->SaveData(QStringLiteral("Top"), QStringLiteral("-9999"));
        g_SettingInfo->SaveData(QStringLiteral("width"), QStringLiteral("wide"));
        QWidget third;
        third.setGeometry(40, 50, 300, 200);
        g_SettingInfo->GetPos(&third);
        QCOMPARE(third.pos(), QPoint(120, 50));
        QCOMPARE(third.size(), QSize(300, 260));
    }

    // Grids keep design widths for new columns and ignore stored ones they
    // no longer have.
    void gridColumns()
    {
        g_SettingInfo->letSectionName(QStringLiteral("frmUserMan1"));
        zq::FlexGrid grid;
        grid.setCols(3);
        // Widths 50, 51 and 52 differ, so a width restored to the wrong column would show.
        for (int c = 0; c < 3; ++c)
            grid.setColWidth(c, 50 + c);
        QFont f = grid.font();
        f.setPointSize(12);
        grid.setFont(f);
        g_SettingInfo->SetMsfInfo(&grid);
        QCOMPARE(g_SettingInfo->GetData(QStringLiteral("cols"), QString()), QStringLiteral("3"));
        QCOMPARE(g_SettingInfo->GetData(QStringLiteral("ColW2"), QString()), QStringLiteral("52"));

        // Three stored widths meet four columns: the first three take 50 to 52 and the fourth
        // keeps its 90. The font size of 12 is restored along with them.
        zq::FlexGrid wider;
        wider.setCols(4);
        for (int c = 0; c < 4; ++c)
            wider.setColWidth(c, 90);
        g_SettingInfo->GetMsfInfo(&wider);
        QCOMPARE(wider.ColWidth(0), 50);
        QCOMPARE(wider.ColWidth(2), 52);
        QCOMPARE(wider.ColWidth(3), 90);
        QCOMPARE(wider.font().pointSize(), 12);

        zq::FlexGrid narrower;
        narrower.setCols(2);
        narrower.setColWidth(1, 70);
        // An unreadable width for column 0 must not stop column 1 from getting its stored 51. The
        // stored count of 3 does not widen the grid, which stays at two columns.
        g_SettingInfo->SaveData(QStringLiteral("ColW0"), QStringLiteral("x"));
        g_SettingInfo->GetMsfInfo(&narrower);
        QCOMPARE(narrower.ColWidth(1), 51);
        QCOMPARE(narrower.Cols(), 2);
    }

    void lockControls()
    {
        QLineEdit txt;
        LockTextBox(&txt, true);
        QVERIFY(txt.isReadOnly());
        QCOMPARE(txt.palette().color(QPalette::Base), zq::colorFromBgr(kLockedBackColor));
        LockTextBox(&txt, false);
        QVERIFY(!txt.isReadOnly());
        QCOMPARE(txt.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

        QComboBox cmb;
        LockComboBox(&cmb, true);
        QVERIFY(!cmb.isEnabled());
        // The combo box is locked by disabling it, so the locked colour has to be in the Disabled
        // group, the one used to paint it then.
        QCOMPARE(cmb.palette().color(QPalette::Disabled, QPalette::Base), zq::colorFromBgr(kLockedBackColor));
        LockComboBox(&cmb, false);
        QVERIFY(cmb.isEnabled());
    }

    // Numeric boxes take digits, "." and Backspace; any other typed character
    // beeps and is not inserted; keys that type nothing keep their meaning.
    void numericKeys()
    {
        int beeps = 0;
        zq::ui::setBeeper([&] { ++beeps; });
        QLineEdit box;
        InstallNumericKeys(&box);
        QTest::keyClicks(&box, QStringLiteral("12a.3 -x"));
        QCOMPARE(box.text(), QStringLiteral("12.3"));
        // Of the eight characters typed, "a", the space, "-" and "x" are refused, which makes four
        // beeps and leaves "12.3".
        QCOMPARE(beeps, 4);
        // Backspace turns "12.3" into "12.", Left steps in front of the point and Delete removes
        // it, leaving "12".
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, Qt::Key_Left);
        QTest::keyClick(&box, Qt::Key_Delete);
        QCOMPARE(box.text(), QStringLiteral("12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier); // pastes nothing allowed
        QCOMPARE(box.text(), QStringLiteral("12"));
        // The four from typing plus one for the paste; Backspace, Left and Delete added none.
        QCOMPARE(beeps, 5);
        // The installed beeper refers to the local counter, so it is replaced before the counter
        // goes out of scope.
        zq::ui::setBeeper({});
    }

    // The guidance line takes the text and its 0x00BBGGRR colour; red errors beep.
    void guidanceLine()
    {
        int beeps = 0;
        zq::ui::setBeeper([&] { ++beeps; });
        QLabel label;
        zq::ui::ShowInfoOn(&label, QStringLiteral("読み取り中"), zq::ui::kInfoBlue, false);
        QCOMPARE(label.text(), QStringLiteral("読み取り中"));
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
        zq::ui::ShowInfoOn(&label, QStringLiteral("失敗"), zq::ui::kInfoRed, true);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // Two messages but one beep: the blue one passes false as its last argument and stays
        // silent.
        QCOMPARE(beeps, 1);
        zq::ui::setBeeper({});
    }

    // The grid has four rows with row 0 fixed, so 1 to 3 can be marked; 0, 4 and -1 must be
    // ignored.
    void markGridRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("marks");
        QTest::newRow("first data row") << 1 << true;
        QTest::newRow("last row") << 3 << true;
        QTest::newRow("fixed row") << 0 << false;
        QTest::newRow("row count") << 4 << false;
        QTest::newRow("negative") << -1 << false;
    }
    void markGridRow()
    {
        QFETCH(int, row);
        QFETCH(bool, marks);
        zq::FlexGrid grid;
        grid.setCols(3);
        grid.setRows(4);
        grid.setFixedRows(1);
        // The current cell starts at row 2, which no data row asks for, so a refused call that
        // still moved it would be noticed.
        grid.setRow(2);
        grid.setCol(0);
        MarkGridRow(&grid, row, true);
        if (!marks) {
            QCOMPARE(grid.Row(), 2);
            QCOMPARE(grid.Col(), 0);
            return;
        }
        QCOMPARE(grid.Row(), row);
        // Marking leaves the current cell in the last column of the marked row.
        QCOMPARE(grid.Col(), 2);
        grid.setCol(0);
        // CellBackColor() reads the current cell, hence the setCol() before each reading; -1 is
        // what an unmarked cell gives.
        QCOMPARE(grid.CellBackColor(), -1); // column 0 is left alone
        for (int c = 1; c < 3; ++c) {
            grid.setCol(c);
            QCOMPARE(grid.CellBackColor(), kMarkedRowBackColor);
        }
        MarkGridRow(&grid, row, false);
        grid.setCol(1);
        QCOMPARE(grid.CellBackColor(), -1);
    }

    // The opener waits until the picker closes, however it closes; timers
    // keep running and the picker's result reaches the opener meanwhile.
    void pickerWait_data()
    {
        // The text selects the branch taken in the timer's handler; "delete" falls to the last
        // one.
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "accept";
        QTest::newRow("escape") << "escape";
        QTest::newRow("window close") << "close";
        QTest::newRow("destroyed") << "delete";
    }
    void pickerWait()
    {
        QFETCH(QString, how);
        Screen screen;
        auto *picker = new Picker;
        SetTargetForm(&screen);
        // Called before show(), because Qt applies a change of modality only when the window is
        // next shown.
        BeginPickerWait(picker);
        QVERIFY(g_bPickerWait);
        QCOMPARE(picker->windowModality(), Qt::ApplicationModal);
        picker->show();
        // Timers keep running during the wait: the picker closes from the
        // third tick of one, whatever the machine's load.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(5);
        // The locals captured by reference outlive the wait, and the picker pointer is copied.
        // Acting on the third tick alone keeps later ticks from touching a picker that is already
        // closed or deleted.
        connect(&timer, &QTimer::timeout, [&, picker] {
            if (++ticks != 3)
                return;
            // The choice is reported before the picker closes, so the opener has it by the time
            // the wait returns.
            picker->pick(QStringLiteral("0000000001"));
            if (how == QLatin1String("accept"))
                picker->accept();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(picker, Qt::Key_Escape);
            else if (how == QLatin1String("close"))
                picker->close();
            else
                delete picker;
        });
        timer.start();
        WaitPickerClose(picker);
        QVERIFY(!g_bPickerWait);
        QVERIFY(ticks >= 3);
        QCOMPARE(screen.calls, QStringList{"user:0000000001"});
        // In the "delete" row the handler has already destroyed the picker, and a second delete
        // would be undefined behaviour.
        if (how != QLatin1String("delete"))
            delete picker;
    }

    // A dialog shown with exec() has closed before the wait starts: the wait
    // must not hang.
    void pickerWaitAfterModalDialog()
    {
        // A plain QDialog, so nothing in this test calls EndPickerWait(). The reject after 10 ms
        // ends exec(), and the wait then has to return for a dialog that is no longer open.
        QDialog dialog;
        BeginPickerWait(&dialog);
        QTimer::singleShot(10, &dialog, &QDialog::reject);
        dialog.exec();
        WaitPickerClose(&dialog);
        QVERIFY(!g_bPickerWait);
    }

    // A closed screen is never called; no target, no call.
    void callbackTargetIsGuarded()
    {
        auto *screen = new Screen;
        SetTargetForm(screen);
        // The CallbackTarget part of a Screen need not start at the same address as its QWidget
        // part, so the cast gives the pointer that the lookup should return.
        QCOMPARE(TargetForm(), static_cast<CallbackTarget *>(screen));
        delete screen;
        QVERIFY(g_TargetForm.isNull());
        QVERIFY(!TargetForm());

        // A live widget that does not implement CallbackTarget gives no target either.
        QWidget notATarget;
        SetTargetForm(&notATarget);
        QVERIFY(!TargetForm());
    }

    void winOrder()
    {
        QWidget w;
        clWinTool tool;
        QVERIFY(tool.SetWinOrder(&w, -1));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Qt hides a window when its flags are changed, so the visibility checks show that it is
        // shown again after each change of order.
        QVERIFY(w.isVisible());
        QVERIFY(tool.SetWinOrder(&w, -2));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w.isVisible());
        QVERIFY(tool.SetWinOrder(&w, 0));
        QVERIFY(!tool.SetWinOrder(nullptr, 0));
    }
};

// The test class is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestPublic)
#include "test_public.moc"
