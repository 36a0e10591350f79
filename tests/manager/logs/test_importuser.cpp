// The user import on a fresh manager database: automatic ids (also beyond
// 32 bits, and past ten digits), files refused in the checking pass with
// nothing written, overwriting (only what differs; a changed authority marks
// the permissions), writes the database refuses, automatic department
// registration, the 0-line file, the confirmation, values with quotes, the
// start refusals and the option boxes.
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/frmik_importuser.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/public.h"
#include "tests/manager/logs/importfixture.h"

#include <QCheckBox>
#include <QRadioButton>

using zq::test::ImportFixture;

namespace {

// Choices for one run of the dialog. Tests fill it by position as {start, off, on}, so the order
// of the fields matters. An empty Options leaves the dialog as it opens, with the ids read from
// the file.
struct Options
{
    QString start;                   // not empty: automatic ids from this number
    QStringList off;                 // boxes to untick ("chbBikou" ...)
    QStringList on;                  // boxes to tick ("chbAutoEmpId", "chbOverWrite")
};

// The column order must match the list newUser builds, because rows are compared by position.
const QString kUserColumns = QStringLiteral(
    "SELECT user_id, user_name, user_yomi, emp_id, user_bikou, gauthority, guser_id, regist_dt, refix_dt "
    "FROM m_user ORDER BY user_id");

// A user row as an import of today writes it (card type 2).
QStringList newUser(const QString &id, const QString &name, const QString &yomi, const QString &emp = "00000",
                    const QString &remark = "", const QString &authority = "1")
{
    // The placeholder card number is nine nines and the ten-digit id: "0000000005" gives
    // "9999999990000000005". The id must therefore be passed already padded.
    return {id, name, yomi, emp, remark, authority, "999999999" + id, ImportFixture::kTodayText,
            ImportFixture::kTodayText};
}

} // namespace

// Lets Options travel through a test data column and QFETCH. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Options)

class TestImportUser : public QObject
{
    Q_OBJECT
    ImportFixture fx;

    // Finds a box by its object name. The callers use the result without a null check, so the name
    // must be one the dialog has.
    QCheckBox *box(frmIK_ImportUser &dlg, const char *name)
    {
        return dlg.findChild<QCheckBox *>(QLatin1String(name));
    }
    // Clicks the boxes the way an operator sets the options.
    void setOptions(frmIK_ImportUser &dlg, const Options &o)
    {
        // A click toggles, so a box already in the wanted state is left alone. Real clicks also
        // run the dialog's rules, and one box may change others; that is why the state is read
        // again for each name.
        for (const QString &name : o.off)
            if (box(dlg, qPrintable(name))->isChecked())
                box(dlg, qPrintable(name))->click();
        for (const QString &name : o.on)
            if (!box(dlg, qPrintable(name))->isChecked())
                box(dlg, qPrintable(name))->click();
        // The option has to be clicked first: it enables the number field, which then shows
        // "0000000001". The text set afterwards replaces that.
        if (!o.start.isEmpty()) {
            dlg.optId(1)->click();
            dlg.txtId()->setText(o.start);
        }
    }
    // One whole import with a dialog of its own: options first, then the file and the start. The
    // dialog is gone on return, so tests judge the run by the database, the collected messages and
    // the screens' calls.
    void run(const QStringList &lines, const Options &o = {})
    {
        frmIK_ImportUser dlg;
        setOptions(dlg, o);
        fx.start(dlg, fx.csv(lines));
    }
    QList<QStringList> users() const { return fx.db->rows(kUserColumns); }
    // Joins the calls screen by screen, not in the order of time. Comparing with kAllRefreshes
    // thus proves the order within one screen, but not between screens.
    QStringList refreshes() const
    {
        return fx.screens[0].calls + fx.screens[1].calls + fx.screens[2].calls;
    }
    // Expected after an import that ran to its end, even one of 0 lines. A refused or stopped
    // import is expected to leave the list empty.
    const QStringList kAllRefreshes{"ShowEmpList", "ShowEmpUserList", "ShowuserList",
                                    "EmpRefresh",  "ShowgateList",    "ShowGateUserList"};

private slots:
    void init() { QVERIFY2(fx.setUp().isEmpty(), "no database"); }
    void cleanup()
    {
        // placeholderByCardType changes the card type, and the setting would outlast that test. Qt
        // Test runs cleanup after a failed test too, so the next one starts from type 2 again.
        SetCardType(2);
        fx.tearDown();
    }

    // The same ids in both passes, counted from the start number in 64 bits;
    // an id past ten digits fails the length check before anything is written.
    void automaticIds_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("last");
        QTest::newRow("from 101") << "0000000101" << 3 << QStringList{"0000000101", "0000000102", "0000000103"}
                                  << "3件のユーザをインポートしました。";
        QTest::newRow("beyond 32 bits") << "3000000000" << 2 << QStringList{"3000000000", "3000000001"}
                                        << "2件のユーザをインポートしました。";
        // The start number is rounded, not cut off: 1.6 gives id 2.
        QTest::newRow("1.6 is 2") << "1.6" << 1 << QStringList{"0000000002"} << "1件のユーザをインポートしました。";
        // The first record would still fit with 9999999999, but the second becomes 10000000000,
        // eleven digits. The whole file is refused, so no ids are expected.
        QTest::newRow("past ten digits")
            << "9999999999" << 2 << QStringList{}
            << "ユーザIDの長さが既定（10文字）を超えています。インポートを中止します。";
    }
    void automaticIds()
    {
        QFETCH(QString, start);
        QFETCH(int, lines);
        QFETCH(QStringList, ids);
        QFETCH(QString, last);
        QStringList file;
        // With automatic ids the lines carry no id column and begin with the name, followed by
        // romanised name, department id, department name, remark and authority.
        for (int i = 1; i <= lines; ++i)
            file << QStringLiteral("利用者%1,User %1,00000,無所属,,1").arg(i);
        run(file, {start, {}, {}});
        QList<QStringList> expected;
        // In the refused case ids is empty, so the same comparison demands an empty table.
        for (int i = 0; i < ids.size(); ++i)
            expected << newUser(ids[i], QStringLiteral("利用者%1").arg(i + 1), QStringLiteral("User %1").arg(i + 1));
        QCOMPARE(users(), expected);
        QCOMPARE(fx.lastLines().last(), last);
        // This holds for the refused case as well, because the confirmation with the first
        // record's id is shown before the file is checked.
        QVERIFY(fx.shown.first().text.startsWith(QStringLiteral("1件目のデータ：\r\n  ユーザID\t\t: ")
                                                 + zq::shell::FormatIdText(start, 10) + QStringLiteral("（自動ID）")));
        QCOMPARE(refreshes(), ids.isEmpty() ? QStringList{} : kAllRefreshes);
    }

    void placeholderByCardType_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("guserId");
        // The file's id 42 is padded to "0000000042" in both cases. Type 2 puts nine nines before
        // it, 19 characters in all; type 1 puts 22 zeros before it, 32 in all.
        QTest::newRow("Mifare") << 2 << "9999999990000000042";
        QTest::newRow("FeliCa") << 1 << QString(22, u'0') + "0000000042";
    }
    void placeholderByCardType()
    {
        QFETCH(int, cardType);
        QFETCH(QString, guserId);
        // Has to come before the run, as the placeholder is formed while the import writes the
        // user.
        SetCardType(qint16(cardType));
        run({"42,山田,Yamada,00000,無所属,,2"});
        QCOMPARE(fx.db->column("SELECT guser_id FROM m_user"), QStringList{guserId});
    }

    // Files refused in the checking pass: the confirmation, the refusal, and
    // nothing written.
    void refusedBeforeWriting_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("refusal"); // the line before "インポートを中止します。", or the last line
        // Starts with the comma, so that an id can be put in front: "1" + a is
        // "1,A,A,00000,無所属,,1".
        const QString a = QStringLiteral(",A,A,00000,無所属,,1");
        // Ids are compared after padding: "1" and "01" both become "0000000001", so records 1 and
        // 3 clash although their texts differ.
        QTest::newRow("the same id twice")
            << Options{} << QStringList{"1" + a, "2" + a, "01" + a}
            << "インポートファイル内の 1件目と 3件目のユーザIDが重複しています。";
        QTest::newRow("one department id, two names")
            << Options{} << QStringList{"1,A,A,00000,無所属,,1", "2,B,B,00000,営業,,1"}
            << "インポートファイル内の 1件目と 2件目の部署に、同一IDで異なる部署名が設定されています。";
        // Record 2 lies between the clashing ones and is in order, so the message must name
        // records 1 and 3, not simply two neighbours.
        QTest::newRow("one new department name under two ids")
            << Options{{}, {}, {"chbAutoEmpId"}}
            << QStringList{"1,A,A,00010,営業,,1", "2,B,B,00000,無所属,,1", "3,C,C,00011,営業,,1"}
            << "インポートファイル内の 1件目と 3件目の部署に、同一部署名で異なる部署IDが設定されています。";
        // Id 7 is the user stored at the start of the test. Record 1 is valid by itself, yet it
        // must not be written either.
        QTest::newRow("a registered id") << Options{} << QStringList{"1" + a, "7" + a}
                                         << "ユーザIDが既に使用されています。インポートを中止します。";
        // A fresh database has just department "00000", so 00009 is unknown, and automatic
        // registration is off.
        QTest::newRow("an unknown department")
            << Options{} << QStringList{"1,A,A,00009,営業,,1"}
            << "部署が未登録か、または部署ID・部署名の組み合わせが不正です。インポートを中止します。";
        QTest::newRow("a full-width romanised name")
            << Options{} << QStringList{"1,A,Ａ,00000,無所属,,1"}
            << "ユーザ名（ローマ字）に全角文字が含まれています。インポートを中止します。";
        // The second line ends after the name. Columns that are not there read as empty, so the
        // romanised name is reported as not entered.
        QTest::newRow("a missing column") << Options{} << QStringList{"1" + a, "2,B"}
                                          << "ユーザ名（ローマ字）が未入力です。インポートを中止します。";
    }
    void refusedBeforeWriting()
    {
        QFETCH(Options, options);
        QFETCH(QStringList, lines);
        QFETCH(QString, refusal);
        // Serves the registered-id case, and in the other cases shows that a refused import leaves
        // existing users alone.
        fx.db->exec("INSERT INTO m_user (user_id, user_name, user_yomi, emp_id) VALUES ('0000000007', 'x', 'x', '00000')");
        run(lines, options);
        // Two messages and no more: the question, then one refusal. The check ends at the first
        // problem instead of listing them all.
        QCOMPARE(fx.shown.size(), 2);
        QCOMPARE(fx.shown[0].icon, zq::MsgIcon::Question);
        QCOMPARE(fx.shown[1].icon, zq::MsgIcon::Critical);
        QVERIFY2(fx.shown[1].text.contains(refusal), qPrintable(fx.shown[1].text));
        QCOMPARE(fx.db->column("SELECT user_id FROM m_user"), QStringList{"0000000007"});
        QCOMPARE(fx.db->column("SELECT emp_id FROM m_emp"), QStringList{"00000"});
        QCOMPARE(refreshes(), QStringList{});
    }

    // Overwriting writes only what differs; a changed authority marks the
    // user's permissions in step as changed, the others keep their flag.
    void overwrite_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("flags"); // sync_flag of the permissions to gates 1, 2, 3
        // The authority goes from 1 to 2. The permission with flag 0 becomes 2, while those
        // already at 1 and 3 keep their flags.
        QTest::newRow("authority") << "5,山田,Yamada,00000,無所属,旧,2"
                                   << QStringList{"山田", "旧", "2", ImportFixture::kTodayText} << QStringList{"2", "1", "3"};
        // The remark is written and the change date becomes today, but the permissions stay as
        // they were because the authority is the same.
        QTest::newRow("remark") << "5,山田,Yamada,00000,無所属,新,1" << QStringList{"山田", "新", "1", ImportFixture::kTodayText}
                                << QStringList{"0", "1", "3"};
        // Nothing differs, so the row is not written at all; the old change date 2020/01/02 is the
        // proof.
        QTest::newRow("identical") << "5,山田,Yamada,00000,無所属,旧,1" << QStringList{"山田", "旧", "1", "2020/01/02"}
                                   << QStringList{"0", "1", "3"};
    }
    void overwrite()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, flags);
        // The stored values are chosen to give a needless write away: card number 1234 is not a
        // placeholder, and both dates lie in the past and differ from each other.
        fx.db->exec("INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, user_bikou, guser_id, gauthority, "
                    "gauth_type, regist_dt, refix_dt) VALUES ('0000000005', '山田', 'Yamada', '00000', '旧', '1234', "
                    "1, 2, '2020/01/01', '2020/01/02')");
        fx.db->exec("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) VALUES "
                    "('0000000005', '00001', 0, 1), ('0000000005', '00002', 1, 1), ('0000000005', '00003', 3, 1)");
        // The second line is a user not yet stored. With overwriting on, such a user is still
        // inserted, and the count of 2 covers both records, even when the first was identical.
        run({line, "6,鈴木,Suzuki,00000,無所属,,1"}, {{}, {}, {"chbOverWrite"}});
        QCOMPARE(fx.lastLines(), (QStringList{"ユーザのインポートを開始します。インポートしますか？",
                                              "2件のユーザをインポートしました。"}));
        QCOMPARE(fx.db->rows("SELECT user_name, user_bikou, gauthority, refix_dt FROM m_user "
                             "WHERE user_id = '0000000005'"),
                 QList<QStringList>{stored});
        // What the file does not carry is never changed.
        QCOMPARE(fx.db->rows("SELECT guser_id, gauth_type, regist_dt FROM m_user WHERE user_id = '0000000005'"),
                 (QList<QStringList>{{"1234", "2", "2020/01/01"}}));
        QCOMPARE(fx.db->column("SELECT sync_flag FROM t_gate_permit ORDER BY gate_id"), flags);
        QCOMPARE(fx.db->column("SELECT user_id FROM m_user ORDER BY user_id"),
                 (QStringList{"0000000005", "0000000006"}));
    }

    // A write the database refuses stops the import with the records before
    // it kept. With overwriting on, only a user that was found is overwritten:
    // a refused insert of a new user is no overwrite, and an overwrite that
    // changes no row is no success.
    void writeFailures_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("record"); // where the import stops
        QTest::addColumn<QString>("reason"); // under the message
        // RAISE(ABORT) makes the insert fail with the text "refused", which has to reappear as the
        // reason under the message.
        QTest::newRow("insert refused") << false
                                        << "BEFORE INSERT ON m_user WHEN NEW.user_id = '0000000002' "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                                        << "登録に失敗しました。" << 2 << "refused";
        // Same refusal with overwriting on. The message must still be the one for a failed
        // registration, since user 2 was not found and there is nothing to overwrite.
        QTest::newRow("insert refused, overwriting on")
            << true << "BEFORE INSERT ON m_user WHEN NEW.user_id = '0000000002' BEGIN SELECT RAISE(ABORT, 'refused'); END"
            << "登録に失敗しました。" << 2 << "refused";
        // RAISE(IGNORE) skips the row without an error, so the UPDATE itself succeeds. The number
        // of changed rows is what reveals that nothing was written.
        QTest::newRow("overwrite changing no row")
            << true << "BEFORE UPDATE ON m_user WHEN OLD.user_id = '0000000003' BEGIN SELECT RAISE(IGNORE); END"
            << "上書き登録に失敗しました。" << 3 << "m_user: the overwrite of 0000000003 changed no row";
    }
    void writeFailures()
    {
        QFETCH(bool, overwrite);
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        QFETCH(int, record);
        QFETCH(QString, reason);
        // The stored name differs from the one in the file, so an overwrite has something to
        // write. Without the overwrite option the file leaves id 3 out, as the check would refuse
        // it before any write.
        fx.db->exec("INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, guser_id, regist_dt, refix_dt) "
                    "VALUES ('0000000003', '旧', 'Old', '00000', '9999999990000000003', '2020/01/01', '2020/01/01')");
        fx.db->exec("CREATE TRIGGER refuse " + trigger);
        const QString a = QStringLiteral(",新,New,00000,無所属,,1");
        QStringList lines{"1" + a, "2" + a, "4" + a};
        // Inserted at index 2 the line becomes record 3, giving the ids 1, 2, 3, 4. Record 4 then
        // shows that nothing after the failure is written.
        if (overwrite)
            lines.insert(2, "3" + a);
        run(lines, {{}, {}, overwrite ? QStringList{"chbOverWrite"} : QStringList{}});
        QCOMPARE(fx.texts().last(), message + "\r\n" + ImportFixture::stoppedAt(record) + "\n" + reason);
        QCOMPARE(fx.shown.last().icon, zq::MsgIcon::Critical);
        QCOMPARE(fx.shown.size(), 2); // the confirmation and the failure: no count
        // The overwrite message, told by its first character, means a stop at record 3, so users 1
        // and 2 were added to the stored 3. A refused insert stops at record 2 and leaves 1 and 3.
        const QStringList kept = message.startsWith(u'上') ? QStringList{"0000000001", "0000000002", "0000000003"}
                                                          : QStringList{"0000000001", "0000000003"};
        QCOMPARE(fx.db->column("SELECT user_id FROM m_user ORDER BY user_id"), kept);
        QCOMPARE(fx.db->column("SELECT user_name FROM m_user WHERE user_id = '0000000003'"), QStringList{"旧"});
        // Even though earlier records were kept, a stopped import refreshes no screen.
        QCOMPARE(refreshes(), QStringList{});
        QCOMPARE(fx.db->errorEntries().size(), 1);
    }

    // A new department on several lines is registered once and counted once;
    // when its registration fails the user joins "00000" after a warning.
    void automaticDepartments_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("registered") << false;
        QTest::newRow("registration refused") << true;
    }
    void automaticDepartments()
    {
        QFETCH(bool, refused);
        // The trigger has no WHEN part, so it refuses any new department.
        if (refused)
            fx.db->exec("CREATE TRIGGER refuse BEFORE INSERT ON m_emp BEGIN SELECT RAISE(ABORT, 'refused'); END");
        run({"1,A,A,00010,営業,,1", "2,B,B,00010,営業,,1", "3,C,C,00000,無所属,,1"}, {{}, {}, {"chbAutoEmpId"}});
        const QString emp = refused ? "00000" : "00010";
        QCOMPARE(fx.db->column("SELECT emp_id FROM m_user ORDER BY user_id"), (QStringList{emp, emp, "00000"}));
        const QString warning = QStringLiteral("部署の自動登録に失敗しました。無所属として登録します。");
        // The placeholder for the number of departments is filled in below: 0 when registration
        // was refused, 1 when it worked.
        const QString done = QStringLiteral("3件のユーザをインポートしました。\r\n%1件の部署を自動登録しました。");
        // The confirmation is skipped with mid(1). When refused, the department is still missing
        // at record 2, so it is tried again and warned about again: two warnings. When registered,
        // record 2 finds it, and the count stays 1.
        QCOMPARE(fx.texts().mid(1),
                 (refused ? QStringList{warning, warning, done.arg(0)} : QStringList{done.arg(1)}));
        const QList<QStringList> registered{{"00010", "営業", ImportFixture::kTodayText, ImportFixture::kTodayText}};
        QCOMPARE(fx.db->rows("SELECT emp_id, emp_name, regist_dt, refix_dt FROM m_emp WHERE emp_id <> '00000'"),
                 (refused ? QList<QStringList>{} : registered));
    }

    // With no first record to describe there is no confirmation, just the count. The import still
    // counts as completed, so the screens are refreshed.
    void emptyFile()
    {
        run({});
        QCOMPARE(fx.texts(), QStringList{"0件のユーザをインポートしました。"});
        QCOMPARE(fx.shown.first().icon, zq::MsgIcon::Information);
        QCOMPARE(refreshes(), kAllRefreshes);
    }

    // The first record, described, before anything happens; Cancel ends the
    // import with nothing written.
    void confirmation()
    {
        // The answer the fixture gives to the question; it has to be set before the run.
        fx.confirm = zq::MsgResult::Cancel;
        run({"12,山田 太郎,Yamada Taro,3,営業,本社,1"}, {{}, {}, {}});
        // Values appear as the file has them: ids 12 and 3 are not padded. Department 3 is not
        // registered, yet no refusal follows, because Cancel ends the import before the check.
        QCOMPARE(fx.texts(), QStringList{QStringLiteral("1件目のデータ：\r\n"
                                                       "  ユーザID\t\t: 12\r\n"
                                                       "  ユーザ名\t: 山田 太郎\r\n"
                                                       "  ユーザ名（ﾛｰﾏ字）\t: Yamada Taro\r\n"
                                                       "  部署ID\t\t: 3\r\n"
                                                       "  部署名\t\t: 営業\r\n"
                                                       "  備考\t\t: 本社\r\n"
                                                       "  権限\t\t: 1\r\n"
                                                       "\r\nユーザのインポートを開始します。インポートしますか？")});
        QCOMPARE(fx.shown.first().buttons, zq::MsgButtons::OkCancel);
        QCOMPARE(users(), QList<QStringList>{});
    }

    // Quotes in values are stored as they are and found again; the department
    // named alone gives its id.
    void valuesWithQuotes()
    {
        fx.db->exec("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00004', 'R''&D')");
        // With chbEmpId off the fourth field is the department name, so R'&D has to be looked up
        // to get 00004. The remark would end the statement and empty m_emp if it were pasted into
        // the SQL text.
        run({"1,O'Brien,O'Brien,R'&D,'); DELETE FROM m_emp; --,2"}, {{}, {"chbEmpId"}, {}});
        QCOMPARE(fx.lastLines().last(), QStringLiteral("1件のユーザをインポートしました。"));
        QCOMPARE(users(), (QList<QStringList>{newUser("0000000001", "O'Brien", "O'Brien", "00004",
                                                      "'); DELETE FROM m_emp; --", "2")}));
        // Both departments are still there, so the remark was stored as text and not run.
        QCOMPARE(fx.db->column("SELECT emp_id FROM m_emp"), (QStringList{"00000", "00004"}));
    }

    // Without the department columns every user goes to "00000", which must
    // be registered as "無所属".
    void withoutDepartmentColumns_data()
    {
        QTest::addColumn<QString>("noDepartmentName");
        QTest::addColumn<QString>("last");
        QTest::newRow("00000 is 無所属") << "無所属" << "1件のユーザをインポートしました。";
        QTest::newRow("00000 renamed") << "なし"
                                       << "部署が未登録か、または部署ID・部署名の組み合わせが不正です。インポートを中止します。";
    }
    void withoutDepartmentColumns()
    {
        QFETCH(QString, noDepartmentName);
        QFETCH(QString, last);
        fx.db->exec("UPDATE m_emp SET emp_name = ? WHERE emp_id = '00000'", {noDepartmentName});
        // Unticking chbEmp removes both department fields, so the line is id, name, romanised
        // name, remark, authority.
        run({"1,A,A,,2"}, {{}, {"chbEmp"}, {}});
        QCOMPARE(fx.lastLines().last(), last);
        // Also holds after the renaming: the confirmation shows the fixed pair 00000 and 無所属, not
        // the name in m_emp. The check that follows then finds that the pair does not match.
        QVERIFY(fx.shown.first().text.contains(QStringLiteral("  部署ID\t\t: 00000\r\n  部署名\t\t: 無所属\r\n")));
        // The success message begins with the count 1, which tells the two cases apart.
        QCOMPARE(fx.db->column("SELECT emp_id FROM m_user"),
                 (last.startsWith(u'1') ? QStringList{"00000"} : QStringList{}));
    }

    void startRefusals_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QString>("file"); // "-": none, "missing": a file that does not exist
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        // Both column boxes can be unticked while chbEmp stays on. The dialog allows that state
        // and refuses it at the start.
        QTest::newRow("department without columns")
            << Options{{}, {"chbEmpId", "chbEmpName"}, {}} << "import.csv"
            << "部署をインポート項目に含める場合、部署ID・部署名のどちらか、または両方をONにして下さい。"
            << int(zq::MsgIcon::Warning);
        QTest::newRow("no file") << Options{} << "-" << "インポートファイルを指定してください。"
                                 << int(zq::MsgIcon::Warning);
        QTest::newRow("missing file") << Options{} << "missing" << "ファイルのオープンに失敗しました。"
                                      << int(zq::MsgIcon::Critical);
        // "1..2" cannot be read as a number, so the start is refused although the file is there.
        QTest::newRow("start number") << Options{"1..2", {}, {}} << "import.csv" << "先頭IDを正しく入力してください。"
                                      << int(zq::MsgIcon::Warning);
    }
    void startRefusals()
    {
        QFETCH(Options, options);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(int, icon);
        // Written in every case, so that a refusal over the options cannot come from a missing
        // file.
        const QString present = fx.csv({"1,A,A,00000,無所属,,1"});
        frmIK_ImportUser dlg;
        setOptions(dlg, options);
        fx.start(dlg, file == "-" ? QString() : file == "missing" ? fx.db->filePath("missing.csv") : present);
        // A single message means the start was refused before the confirmation was asked.
        QCOMPARE(fx.texts(), QStringList{message});
        QCOMPARE(int(fx.shown.first().icon), icon);
        QCOMPARE(users(), QList<QStringList>{});
    }

    // "参照..." asks for a file that exists.
    void fileSearch()
    {
        frmIK_ImportUser dlg;
        const QString answer = fx.csv({});
        zq::logs::CsvFileRequest asked;
        // Stands in for the file dialog, which would wait for an operator; it keeps the request
        // for the checks below and answers with a path.
        zq::logs::SetCsvFileChooser([&](QWidget *, const zq::logs::CsvFileRequest &r) {
            asked = r;
            return answer;
        });
        dlg.cmdFileSearch()->click();
        // The chooser refers to local variables of this test, so it has to be taken out before
        // they go out of scope.
        zq::logs::SetCsvFileChooser({});
        QCOMPARE(dlg.txtImportFName()->text(), answer);
        QCOMPARE(asked.form, zq::logs::CsvFileRequest::Form::OpenExisting);
        QCOMPARE(asked.filters, (QStringList{"*.csv", "*.*"}));
    }

    // The option boxes keep the combinations the import can read.
    void optionBoxes()
    {
        frmIK_ImportUser dlg;
        QVERIFY(!dlg.txtId()->isEnabled());
        dlg.optId(1)->click();
        QVERIFY(dlg.txtId()->isEnabled());
        QCOMPARE(dlg.txtId()->text(), QStringLiteral("0000000001"));
        // The user name is required: clicking its box leaves it ticked.
        box(dlg, "chbUserName")->click();
        QVERIFY(box(dlg, "chbUserName")->isChecked());

        // Without departments the three dependent boxes are cleared as well as disabled, so no
        // hidden tick remains in force.
        box(dlg, "chbEmp")->click();
        for (const char *name : {"chbEmpId", "chbEmpName", "chbAutoEmpId"})
            QVERIFY(!box(dlg, name)->isEnabled() && !box(dlg, name)->isChecked());
        // Ticking chbEmp again brings both columns back, but automatic registration is merely
        // offered; the operator has to choose it anew.
        box(dlg, "chbEmp")->click();
        QVERIFY(box(dlg, "chbEmpId")->isChecked() && box(dlg, "chbEmpName")->isChecked());
        QVERIFY(box(dlg, "chbAutoEmpId")->isEnabled() && !box(dlg, "chbAutoEmpId")->isChecked());

        // Automatic registration needs both department columns.
        box(dlg, "chbAutoEmpId")->click();
        // While automatic registration is on, removing a column is turned down with a message, and
        // both ticks stay.
        box(dlg, "chbEmpName")->click();
        QCOMPARE(fx.texts(), QStringList{"部署の自動登録をおこなう場合、部署IDと部署名をインポート項目に含める必要があります。"});
        QVERIFY(box(dlg, "chbEmpName")->isChecked() && box(dlg, "chbAutoEmpId")->isChecked());
        // Once automatic registration is off, a column may go. That disables the registration box,
        // and it becomes available again when the column returns.
        box(dlg, "chbAutoEmpId")->click();
        box(dlg, "chbEmpId")->click();
        QVERIFY(!box(dlg, "chbAutoEmpId")->isEnabled() && !box(dlg, "chbAutoEmpId")->isChecked());
        box(dlg, "chbEmpId")->click();
        QVERIFY(box(dlg, "chbAutoEmpId")->isEnabled());
    }
};

QTEST_MAIN(TestImportUser)
#include "test_importuser.moc"
