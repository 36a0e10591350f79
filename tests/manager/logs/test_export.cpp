// The three CSV exports on a fresh installed database: the exact bytes for
// some column choices, the empty table, values that the format cannot carry
// (refused, nothing written), the refusals before writing, write failures, the
// file dialog and the menu.
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/frmik_export.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/logs/menudialog.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/platform/withoutcapabilities.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Kind = frmIK_Export::Kind;
// QTest carries column values in a QVariant, which needs the enum known as a metatype. Without
// this, addColumn<Kind> and QFETCH(Kind, ...) would not compile on Qt versions that do not
// register types by themselves.
Q_DECLARE_METATYPE(frmIK_Export::Kind)

class TestExport : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;
    // Filled by the handler from init(). Tests that export more than once clear it in between, so
    // each comparison sees the messages of one run.
    QList<zq::MsgRequest> m_shown;
    QString m_path;

    QStringList texts() const
    {
        QStringList out;
        for (const zq::MsgRequest &r : m_shown)
            out << r.text;
        return out;
    }
    // A file that cannot be opened gives "<missing>" and not an empty array, so an absent file is
    // never taken for the empty one that an export without rows must write.
    QByteArray fileBytes() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFile(const QByteArray &bytes) const
    {
        // Opening with WriteOnly empties an existing file. The QFile closes as it goes out of
        // scope, so the bytes are on disk before the export opens the path.
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Runs an export with the boxes `ticked` (all when empty).
    void run(Kind kind, const QList<int> &ticked = {})
    {
        // A new dialog for each run, so ticks from an earlier run do not carry over. The messages
        // and the file are ready for checking when click() returns.
        frmIK_Export dlg(kind);
        for (int i = 0; i < dlg.itemCount(); ++i)
            dlg.chbItem(i)->setChecked(ticked.isEmpty() || ticked.contains(i));
        dlg.txtFName()->setText(m_path);
        dlg.cmdStart()->click();
    }
    void addRows()
    {
        // The NULL remark must come out as an empty field: "00002,営業部," keeps its last comma.
        m_db->exec(QStringLiteral("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES "
                                  "('00001', '総務部', '本社'), ('00002', '営業部', NULL)"));
        // A real value that is a whole number is stored, and written, as the integer.
        m_db->exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, user_bikou, gauthority, "
                                  "delete_flag) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {"0000000002", "鈴木～花子", "ｽｽﾞｷ Hanako", "00002", "", 2.0, 0});
        // User 1 is added after user 2, so the expected lines show that the export sorts by ID.
        // User 3 has delete_flag 1 and must not appear or be counted.
        m_db->exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, user_bikou, gauthority, "
                                  "delete_flag) VALUES ('0000000001', '山田太郎', 'Yamada Taro', '00001', '備考', 1, 0), "
                                  "('0000000003', '削除済', 'Deleted', '00001', '', 1, 1)"));
        // Gate 2 goes in before gate 1, again to show that the order comes from the ID and not
        // from insertion.
        m_db->addGate(QStringLiteral("00002"), QStringLiteral("10.0.0.2"), QStringLiteral("3001"));
        m_db->addGate(QStringLiteral("00001"), QStringLiteral("10.0.0.1"), QStringLiteral("10001"));
        m_db->exec(QStringLiteral("UPDATE m_gate SET gate_bikou = '二階', gate_mode = 2 WHERE gate_id = '00002'"));
    }

private slots:
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = m_db->open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // m_path is set anew before each row, which lets writeFailures() change it without
        // affecting what runs later.
        m_path = m_db->filePath(QStringLiteral("export.csv"));
        m_shown.clear();
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_shown << r;
            return zq::MsgResult::Ok;
        });
    }
    void cleanup()
    {
        zq::setMsgHandler({});
        // The chooser set in fileSearchFillsTheName() holds references to that test's local
        // variables, so it must not stay installed once the test has returned.
        zq::logs::SetCsvFileChooser({});
        m_db.reset();
    }

    void exactBytes_data()
    {
        QTest::addColumn<Kind>("kind");
        // Column numbers counted from 0, in the order of the dialog's boxes. An empty list means
        // that all are ticked.
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("done");
        // The department name is not stored with the user; it is looked up in m_emp by the user's
        // emp_id, 00001 giving 総務部.
        QTest::newRow("users, every column")
            << Kind::Users << QList<int>{}
            << QStringList{"0000000001,山田太郎,Yamada Taro,00001,総務部,備考,1",
                           "0000000002,鈴木～花子,ｽｽﾞｷ Hanako,00002,営業部,,2"}
            << "2件のユーザをエクスポートしました。";
        // Columns 1, 2 and 6 are the name, the romanised name and the authority. Fields left out
        // take their commas with them.
        QTest::newRow("users, names and authority")
            << Kind::Users << QList<int>{1, 2, 6} << QStringList{"山田太郎,Yamada Taro,1", "鈴木～花子,ｽｽﾞｷ Hanako,2"}
            << "2件のユーザをエクスポートしました。";
        QTest::newRow("departments, without 00000")
            << Kind::Departments << QList<int>{} << QStringList{"00001,総務部,本社", "00002,営業部,"}
            << "2件の部署をエクスポートしました。";
        QTest::newRow("gates, every column")
            << Kind::Gates << QList<int>{}
            << QStringList{"00001,zone,gate 00001,10.0.0.1,10001,,1", "00002,zone,gate 00002,10.0.0.2,3001,二階,2"}
            << "2件のゲートをエクスポートしました。";
        QTest::newRow("gates, only the id") << Kind::Gates << QList<int>{0} << QStringList{"00001", "00002"}
                                            << "2件のゲートをエクスポートしました。";
    }
    void exactBytes()
    {
        QFETCH(Kind, kind);
        QFETCH(QList<int>, ticked);
        QFETCH(QStringList, lines);
        QFETCH(QString, done);
        addRows();
        // Longer than any of the exports in the table, so bytes left over from the old file would
        // show in the comparison.
        writeFile(QByteArray(3000, 'x')); // replaced
        run(kind, ticked);
        QCOMPARE(texts(), QStringList{done});
        QCOMPARE(m_shown.first().icon, zq::MsgIcon::None);
        // The last line has its CR LF too, which is why one is added after the join.
        QCOMPARE(fileBytes(), zq::toCp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

    void emptyTableWritesAnEmptyFile()
    {
        // An export without rows still replaces the file. The result has no bytes at all, not even
        // a line end, and the message counts 0.
        writeFile("old contents\r\n");
        run(Kind::Gates);
        QCOMPARE(texts(), QStringList{QStringLiteral("0件のゲートをエクスポートしました。")});
        QCOMPARE(fileBytes(), QByteArray());
    }

    void valuesTheFormatCannotCarryAreRefused()
    {
        addRows();
        // User 1 gets a comma in the name. User 2 gets line breaks in two fields, one CR LF and
        // one lone LF, and both kinds must be refused.
        m_db->exec(QStringLiteral("UPDATE m_user SET user_name = '山田,太郎' WHERE user_id = '0000000001'"));
        m_db->exec(QStringLiteral("UPDATE m_user SET user_bikou = ?, user_yomi = ? WHERE user_id = '0000000002'"),
                   {QStringLiteral("一行目\r\n二行目"), QStringLiteral("Suzuki\nHanako")});
        writeFile("kept\r\n");
        run(Kind::Users);
        // All offending rows are listed in a single message, one line per row, with the row's
        // fields in column order and joined by "、".
        QCOMPARE(texts(),
                 QStringList{QStringLiteral("次のデータにカンマ（,）または改行が含まれているため、エクスポートできません。"
                                            "ファイルは出力していません。\n"
                                            "  ユーザID 0000000001：ユーザ名\n"
                                            "  ユーザID 0000000002：ユーザ名（ローマ字）、備考")});
        QCOMPARE(m_shown.first().icon, zq::MsgIcon::Critical);
        // The values are checked before the file is opened for writing, so the old contents
        // survive a refusal.
        QCOMPARE(fileBytes(), QByteArray("kept\r\n"));

        // Columns that are not exported do not matter.
        m_shown.clear();
        // Leaves out columns 1, 2 and 5, the ones that hold the commas and line breaks, so the
        // same rows can now be exported.
        run(Kind::Users, {0, 3, 4, 6});
        QCOMPARE(texts(), QStringList{QStringLiteral("2件のユーザをエクスポートしました。")});
        QCOMPARE(fileBytes(), QByteArray("0000000001,00001,") + zq::toCp932(QStringLiteral("総務部"))
                                  + ",1\r\n0000000002,00002," + zq::toCp932(QStringLiteral("営業部")) + ",2\r\n");
    }

    // A character CP932 cannot hold is written as "?", and the operator is
    // told after the count: how many fields lost one, and the first row.
    void charactersCp932CannotHoldAreTold()
    {
        addRows();
        // "𠮷" lies outside the 16-bit range and takes two QChars, but must become one "?". User 2
        // loses a character in two fields this way.
        m_db->exec(QStringLiteral("UPDATE m_user SET user_name = '𠮷田', user_bikou = 'Phạm' "
                                  "WHERE user_id = '0000000002'"));
        // Two characters are lost here but in one field, so the total is 3 fields and not 4. User
        // 1 is named as the first row because the export runs by ID, although it was changed last.
        m_db->exec(QStringLiteral("UPDATE m_user SET user_bikou = 'Đức' WHERE user_id = '0000000001'"));
        run(Kind::Users);
        QCOMPARE(texts(), (QStringList{QStringLiteral("2件のユーザをエクスポートしました。"),
                                       QStringLiteral("Shift_JIS（CP932）で表せない文字を含む項目が 3 件あり、"
                                                      "その文字は「?」に置き換えて出力しました。"
                                                      "ファイルの内容はデータベースの内容と異なります。\n最初のデータ：\n"
                                                      "  ユーザID 0000000001：備考")}));
        QCOMPARE(m_shown.last().icon, zq::MsgIcon::Warning);
        QCOMPARE(fileBytes(), zq::toCp932(QStringLiteral("0000000001,山田太郎,Yamada Taro,00001,総務部,??c,1\r\n"
                                                         "0000000002,?田,ｽｽﾞｷ Hanako,00002,営業部,Ph?m,2\r\n")));

        // A column not exported does not count; the first row is the first that lost one.
        m_shown.clear();
        // With just the ID and the name exported, the loss in user 1's remark no longer matters,
        // and user 2's name is the single field counted.
        run(Kind::Users, {0, 1});
        QCOMPARE(texts().last(), QStringLiteral("Shift_JIS（CP932）で表せない文字を含む項目が 1 件あり、"
                                                "その文字は「?」に置き換えて出力しました。"
                                                "ファイルの内容はデータベースの内容と異なります。\n最初のデータ：\n"
                                                "  ユーザID 0000000002：ユーザ名"));
        // Nothing lost, nothing more said.
        m_shown.clear();
        run(Kind::Users, {0, 2});
        QCOMPARE(texts(), QStringList{QStringLiteral("2件のユーザをエクスポートしました。")});
    }

    void refusedBeforeWriting_data()
    {
        QTest::addColumn<bool>("anyTicked");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no column") << false << "export.csv" << "エクスポートする項目を選択して下さい。";
        QTest::newRow("no file name") << true << "" << "エクスポートファイルを指定してください。";
    }
    void refusedBeforeWriting()
    {
        QFETCH(bool, anyTicked);
        QFETCH(QString, file);
        QFETCH(QString, message);
        // Does not use run(), because there an empty list means all boxes and the case with no box
        // ticked could not be expressed.
        frmIK_Export dlg(Kind::Departments);
        for (int i = 0; i < dlg.itemCount(); ++i)
            dlg.chbItem(i)->setChecked(anyTicked && i == 1);
        // The table's file name just says whether a name is given. A non-empty one is replaced by
        // m_path, which lies in the test's own folder.
        dlg.txtFName()->setText(file.isEmpty() ? QString() : m_path);
        dlg.cmdStart()->click();
        QCOMPARE(texts(), QStringList{message});
        QCOMPARE(m_shown.first().icon, zq::MsgIcon::Warning);
        // Nothing has created the file in this test, so its absence shows that the refusal came
        // before any write.
        QVERIFY(!QFile::exists(m_path));
    }

    void writeFailures_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        // The hint to close the file is expected where the file exists but cannot be written. With
        // a missing folder it would mislead, so the message there is shorter.
        QTest::newRow("read-only file") << true
                                        << "CSVファイルの出力に失敗しました。保存先ファイルを開いている場合は閉じてください。";
        QTest::newRow("missing folder") << false << "CSVファイルの出力に失敗しました。";
    }
    void writeFailures()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        addRows();
        if (readOnly) {
            writeFile("keep");
            // The file has to be written first; afterwards its mode no longer allows it.
            QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner));
        } else {
            m_path = m_db->filePath(QStringLiteral("missing/export.csv"));
        }
        {
            // Root's override of file modes would make the read-only file writable.
            zqtest::WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_FOWNER});
            // If the capabilities could not be dropped, a run as root would write the file and the
            // row would fail for the wrong reason. The block limits the dropped rights to the
            // export itself.
            QVERIFY(user.ok());
            run(Kind::Departments);
        }
        QCOMPARE(texts(), QStringList{message});
        QCOMPARE(m_shown.first().icon, zq::MsgIcon::None);
    }

    void fileSearchFillsTheName()
    {
        frmIK_Export dlg(Kind::Users);
        QString answer = m_path;
        zq::logs::CsvFileRequest asked;
        // Captures answer by reference, so changing the variable later changes what the next click
        // gets, without installing the chooser again.
        zq::logs::SetCsvFileChooser([&](QWidget *, const zq::logs::CsvFileRequest &r) {
            asked = r;
            return answer;
        });
        dlg.cmdFileSearch()->click();
        QCOMPARE(dlg.txtFName()->text(), m_path);
        QCOMPARE(asked.form, zq::logs::CsvFileRequest::Form::Open);
        QCOMPARE(asked.filters, (QStringList{"*.csv", "*.*"}));
        // An empty answer stands for a cancelled dialog. The name chosen before must stay in the
        // field instead of being cleared.
        answer.clear(); // cancelled
        dlg.cmdFileSearch()->click();
        QCOMPARE(dlg.txtFName()->text(), m_path);
    }

    void theMenuOpensEachExport_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // The order matters: these captions stand at the positions that the other tests tick by
        // number, such as 6 for ゲート権限.
        QTest::addColumn<QStringList>("items");
        QTest::newRow("users") << int(zq::shell::DialogExportUser) << "frmIK_ExportUser" << "ユーザをエクスポート"
                               << QStringList{"ユーザID", "ユーザ名", "ユーザ名（ローマ字）", "部署ID", "部署名", "備考",
                                              "ゲート権限"};
        QTest::newRow("departments") << int(zq::shell::DialogExportEmp) << "frmIK_ExportEmp" << "部署をエクスポート"
                                     << QStringList{"部署ID", "部署名", "備考"};
        QTest::newRow("gates") << int(zq::shell::DialogExportGate) << "frmIK_ExportGate" << "ゲートをエクスポート"
                               << QStringList{"ゲートID", "ゾーン", "ゲート名", "IPアドレス", "ポート番号", "備考",
                                              "入退室区分"};
    }
    void theMenuOpensEachExport()
    {
        QFETCH(int, dialog);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        QStringList seen;
        // The function given here runs with the dialog opened from the menu. It notes the texts in
        // seen, and they are compared after the call has returned.
        QVERIFY(zq::test::openFromMenu(dialog, [&](QDialog *w) {
            auto *dlg = qobject_cast<frmIK_Export *>(w);
            QVERIFY(dlg);
            seen << dlg->objectName() << dlg->windowTitle();
            for (int i = 0; i < dlg->itemCount(); ++i) {
                // Each box must start ticked, so an export without changes takes all columns.
                QVERIFY(dlg->chbItem(i)->isChecked());
                seen << dlg->chbItem(i)->text();
            }
        }));
        // Comparing one combined list also checks the number of boxes and their order. If the
        // function above stopped early, the list would be short and the test would fail here.
        QCOMPARE(seen, QStringList{name} << title << items);
    }
};

QTEST_MAIN(TestExport)
#include "test_export.moc"
