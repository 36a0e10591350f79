// frmST_DayMainte on a fresh installed database: the row shown, what "ＯＫ"
// stores after typing and leaving the boxes (rounding, two digits), the values
// it refuses (beep, focus back in the box, nothing saved), "キャンセル" and a
// missing settings row.
#include "manager/operation/frmst_daymainte.h"
#include "platform/ui/beep.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/settled.h"
#include "tests/platform/windowwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Runs the real dialog with simulated clicks and keys and judges it by two things: what the
// controls show and what the single settings row holds afterwards. init() builds a database and
// replaces the beeper and the message handler, so that beeps and messages land in m_beeps and
// m_messages; cleanup() takes both out again. The interactive tests share one path: openDialog(),
// typeInto() or clicks on the options, a button, then storedRow() against the expected or the
// earlier row. The _data() slots supply the rows for the test of the same name.
class TestFrmStDayMainte : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;
    // Some tests set this back to 0 midway, so that the count covers only the step that follows.
    int m_beeps = 0;
    QStringList m_messages;

    // The stored row exactly: every value with its storage class.
    QList<QStringList> storedRow() const
    {
        // SQLite's quote() returns a value as an SQL literal: text 07 comes back as '07' with its
        // quotes, a number without them, and a null as the word NULL. A change from text to number
        // is therefore seen as well.
        return m_db->rows(QStringLiteral(
            "SELECT quote(day_mainte_time), quote(logqz_leave_days), quote(db_mainte_flag), quote(set_time_flag), "
            "quote(guser_mainte_flag), quote(last_mainte_dt), quote(db_vers) FROM set_mainte"));
    }
    // Gives null when the window does not become active, so callers must check the pointer before
    // they use it. The caller owns the dialog, which goes away at the end of the test.
    std::unique_ptr<frmST_DayMainte> openDialog()
    {
        auto dlg = std::make_unique<frmST_DayMainte>();
        dlg->show();
        dlg->activateWindow();
        if (!zq::test::windowActive(dlg.get()))
            return nullptr;
        return dlg;
    }
    // Clicks into the box, types `text` over its contents and leaves it with Tab.
    static void typeInto(QLineEdit *box, const QString &text)
    {
        // Nothing is sent after the text, so the focus leaves the box only with the caller's next
        // click on another control.
        QTest::mouseClick(box, Qt::LeftButton);
        ZQ_TRY_COMPARE(QApplication::focusWidget(), box);
        box->selectAll();
        // Deleting the selection is a step of its own because an empty `text` sends no keys: this
        // is how the "empty" rows get an empty box.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = m_db->open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // One test object serves all tests and data rows, so the counts of the previous run have
        // to be cleared here.
        m_beeps = 0;
        m_messages.clear();
        zq::ui::setBeeper([this] { ++m_beeps; });
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            return zq::MsgResult::Ok;
        });
    }
    void cleanup()
    {
        // Both handlers capture this object, so they are removed before the database is released
        // and do not outlast the test.
        zq::ui::setBeeper({});
        zq::setMsgHandler({});
        m_db.reset();
    }

    void showsTheStoredRow()
    {
        m_db->exec(QStringLiteral("UPDATE set_mainte SET day_mainte_time = '0730', logqz_leave_days = '09', "
                                  "db_mainte_flag = '0', set_time_flag = '1', guser_mainte_flag = '1'"));
        // The dialog is not shown here, so the constructor alone has to fill the controls. The
        // index passed to an option button is the flag's stored value: optTimeSet(1) is checked
        // for set_time_flag '1'.
        frmST_DayMainte dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("日次処理の設定"));
        QCOMPARE(dlg.txtHour()->text(), QStringLiteral("07"));
        QCOMPARE(dlg.txtMinute()->text(), QStringLiteral("30"));
        QCOMPARE(dlg.txtLogqz_leave_days()->text(), QStringLiteral("09"));
        QVERIFY(dlg.optDbMainteFlag(0)->isChecked());
        QVERIFY(dlg.optTimeSet(1)->isChecked());
        QVERIFY(dlg.optGUserMainteFlag(1)->isChecked());
    }

    void rounding_data()
    {
        // Halves go to the even neighbour: 2.5 gives 2 and "02", 3.5 gives 4 and "04", .5 gives 0
        // and "00". No range is applied at this level: "095" becomes "95", which the dialog itself
        // refuses as a number of days.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7") << "7" << "07";
        QTest::newRow("2.5 to even") << "2.5" << "02";
        QTest::newRow("3.5 to even") << "3.5" << "04";
        QTest::newRow("2.51") << "2.51" << "03";
        QTest::newRow(".5") << ".5" << "00";
        QTest::newRow("12.") << "12." << "12";
        QTest::newRow("095") << "095" << "95";
    }
    void rounding()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const std::optional<double> n = frmST_DayMainte::BoxNumber(text);
        QVERIFY(n);
        QCOMPARE(frmST_DayMainte::BoxText(*n), shown);
    }

    // What "ＯＫ" stores after the boxes were typed into and left.
    void okStoresTheBoxes_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("storedDays");
        // The hours and minutes also cover both ends of the day, 00:00 and 23:59, and a number
        // with a bare point: "1." with "30" is stored as "0130".
        QTest::newRow("7 -> 07") << "7" << "5" << "7" << "0705" << "07";
        QTest::newRow("2.5 -> 02") << "23" << "59" << "2.5" << "2359" << "02";
        QTest::newRow("3.5 -> 04") << "0" << "0" << "3.5" << "0000" << "04";
        QTest::newRow("limits 1 and 90") << "1." << "30" << "90" << "0130" << "90";
        QTest::newRow("one day") << "12" << "0" << "1" << "1200" << "01";
    }
    void okStoresTheBoxes()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, days);
        QFETCH(QString, time);
        QFETCH(QString, storedDays);
        auto dlg = openDialog();
        QVERIFY(dlg);
        typeInto(dlg->txtHour(), hour);
        typeInto(dlg->txtMinute(), minute);
        typeInto(dlg->txtLogqz_leave_days(), days);
        QTest::mouseClick(dlg->optTimeSet(0), Qt::LeftButton);
        QTest::mouseClick(dlg->optGUserMainteFlag(1), Qt::LeftButton);
        QTest::mouseClick(dlg->cmdOK(), Qt::LeftButton);
        ZQ_TRY_VERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        // In the column order of storedRow(): time, days, then three flags. The first flag was not
        // clicked and is '1'; the next two follow the clicks on options 0 and 1. The last two
        // columns are expected as NULL and '1.1'.
        QCOMPARE(storedRow(), (QList<QStringList>{{"'" + time + "'", "'" + storedDays + "'", "'1'", "'0'", "'1'",
                                                    "NULL", "'1.1'"}}));
        QCOMPARE(m_beeps, 0);
        QCOMPARE(m_messages, QStringList());
    }

    // A refused value: the beep, the focus back in the box, the dialog open,
    // and not a byte of the row changed.
    void refusedValuesSaveNothing_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The limits apply to the rounded value: 0.5 becomes 0, below the lowest 1, and 90.6
        // becomes 91, above the highest 90. The refused number is still shown rounded with two
        // digits, while an empty box and "." hold no number and stay as typed.
        QTest::newRow("days 0") << "txtLogqz_leave_days" << "0" << "00";
        QTest::newRow("days 00") << "txtLogqz_leave_days" << "00" << "00";
        QTest::newRow("days 0.5 rounds to 0") << "txtLogqz_leave_days" << "0.5" << "00";
        QTest::newRow("days 95") << "txtLogqz_leave_days" << "95" << "95";
        QTest::newRow("days 90.6 rounds to 91") << "txtLogqz_leave_days" << "90.6" << "91";
        QTest::newRow("days empty") << "txtLogqz_leave_days" << "" << "";
        QTest::newRow("days .") << "txtLogqz_leave_days" << "." << ".";
        QTest::newRow("hour 25") << "txtHour" << "25" << "25";
        QTest::newRow("hour 24") << "txtHour" << "24" << "24";
        QTest::newRow("hour empty") << "txtHour" << "" << "";
        QTest::newRow("minute 60") << "txtMinute" << "60" << "60";
    }
    void refusedValuesSaveNothing()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Read before the dialog opens, so that a write made merely by opening it would show up
        // too.
        const QList<QStringList> before = storedRow();
        auto dlg = openDialog();
        QVERIFY(dlg);
        auto *edit = dlg->findChild<QLineEdit *>(box);
        QVERIFY(edit);
        typeInto(edit, text);
        QTest::mouseClick(dlg->cmdOK(), Qt::LeftButton);
        // The click both leaves the box and presses the button, so the number of beeps is left
        // open here; the direct call below must give exactly one.
        QVERIFY(m_beeps >= 1);
        ZQ_TRY_COMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), shown);
        QVERIFY(dlg->isVisible());
        // "ＯＫ" pressed again while the focus is in the box: refused again.
        QVERIFY(zq::test::PostedEventsRan());
        m_beeps = 0;
        // Called directly instead of clicked, so that the focus does not leave the box and the
        // refusal has to come from this method itself. Posted events were let through first, so
        // none left over from the first refusal adds to the count.
        dlg->cmdOK_Click();
        QCOMPARE(m_beeps, 1);
        QVERIFY(dlg->isVisible());
        QCOMPARE(storedRow(), before);
        QCOMPARE(m_messages, QStringList());
    }

    void lettersBeepAndAreNotTyped()
    {
        auto dlg = openDialog();
        QVERIFY(dlg);
        for (QLineEdit *box : {dlg->txtHour(), dlg->txtMinute(), dlg->txtLogqz_leave_days()}) {
            m_beeps = 0;
            QTest::mouseClick(box, Qt::LeftButton);
            ZQ_TRY_COMPARE(QApplication::focusWidget(), box);
            const QString before = box->text();
            // Puts the cursor at the end without a selection; otherwise an accepted key could
            // replace selected text. Two keys are typed, hence two beeps.
            box->end(false);
            QTest::keyClicks(box, QStringLiteral("a-"));
            QCOMPARE(box->text(), before);
            QCOMPARE(m_beeps, 2);
        }
    }

    void cancelLeavesTheRowAsItWas()
    {
        // A value the dialog would write otherwise ("09"): Cancel rewrites nothing.
        m_db->exec(QStringLiteral("UPDATE set_mainte SET logqz_leave_days = 9, db_mainte_flag = 1"));
        const QList<QStringList> before = storedRow();
        auto dlg = openDialog();
        QVERIFY(dlg);
        // Both values are ones "ＯＫ" would accept, so an unchanged row is due to Cancel and not to
        // a refusal.
        typeInto(dlg->txtHour(), QStringLiteral("4"));
        typeInto(dlg->txtLogqz_leave_days(), QStringLiteral("30"));
        QTest::mouseClick(dlg->optDbMainteFlag(0), Qt::LeftButton);
        QTest::mouseClick(dlg->cmdCancel(), Qt::LeftButton);
        ZQ_TRY_VERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(storedRow(), before);
    }

    // "キャンセル" closes at once whatever a box holds, without a beep.
    void cancelClosesWhateverTheBoxesHold_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("days 0") << "txtLogqz_leave_days" << "0";
        QTest::newRow("days empty") << "txtLogqz_leave_days" << "";
        QTest::newRow("hour 25") << "txtHour" << "25";
        QTest::newRow("minute .") << "txtMinute" << ".";
    }
    void cancelClosesWhateverTheBoxesHold()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        const QList<QStringList> before = storedRow();
        auto dlg = openDialog();
        QVERIFY(dlg);
        auto *edit = dlg->findChild<QLineEdit *>(box);
        QVERIFY(edit);
        typeInto(edit, text);
        // Counts from here on, so the beeps checked below are those caused by leaving the bad box
        // for the Cancel button.
        m_beeps = 0;
        QTest::mouseClick(dlg->cmdCancel(), Qt::LeftButton);
        ZQ_TRY_VERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(m_beeps, 0);
        QCOMPARE(storedRow(), before);
        QCOMPARE(m_messages, QStringList());
    }

    // Without the settings row nothing can be saved, and the operator is told.
    void missingRowIsAFailure()
    {
        m_db->exec(QStringLiteral("DELETE FROM set_mainte"));
        auto dlg = openDialog();
        QVERIFY(dlg);
        // With no row to read, the boxes show 12 and 90. These are valid, so "ＯＫ" gets past the
        // range checks and fails at storing.
        QCOMPARE(dlg->txtHour()->text(), QStringLiteral("12"));
        QCOMPARE(dlg->txtLogqz_leave_days()->text(), QStringLiteral("90"));
        QTest::mouseClick(dlg->cmdOK(), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{QStringLiteral("設定に失敗しました。")});
        QVERIFY(dlg->isVisible());
        // The table must still be empty: saving does not insert a row in place of the missing one.
        // The failure also leaves one entry in the error log.
        QCOMPARE(m_db->rows(QStringLiteral("SELECT * FROM set_mainte")), QList<QStringList>());
        QCOMPARE(m_db->errorEntries().size(), 1);
    }
};

QTEST_MAIN(TestFrmStDayMainte)
#include "test_frmst_daymainte.moc"
