// frmST_AutoLog on a fresh installed database: how each stored mode opens, what
// "ＯＫ" saves or refuses, the unusable stored file that disables "キャンセル",
// the item columns, the file chooser, and the file check itself.
#include "manager/logs/autologfile.h"
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/frmst_autolog.h"
#include "manager/logs/logshooks.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/platform/withoutcapabilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {
// Drives the automatic log settings dialog against a database made anew for each test. A typical
// test stores a mode and path with setRow, loads the dialog through opened, works its widgets and
// reads the table back with row. The order matters, because the dialog takes its values from the
// table while loading. Message boxes are recorded and answered at once, so a refused save shows as
// a recorded text, a dialog still visible and an unchanged row. The fileCheck cases call the path
// check directly, without a dialog.
const QString kFileError = QStringLiteral(
    "出力先ファイル名を正しく指定して下さい。もしくは、自動ログ出力「しない」を選択して下さい。");
const QString kNoType = QStringLiteral("出力するログタイプを選択してください。");
} // namespace

class TestAutoLog : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;
    // Collects texts from init onwards, including those raised while a dialog loads, so comparing
    // it with a one-element list also proves that nothing else was shown.
    QStringList m_messages;

    // Changes just the mode and the path of row 1; the item columns keep their installed values.
    void setRow(int mode, const QString &path)
    {
        // An empty path is stored as empty text, as the dialog saves it.
        m_db->exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = ?, file_path = ? WHERE id = 1"),
                   {mode, path.isEmpty() ? QStringLiteral("") : path});
    }
    // Gives fifteen texts: mode at 0, path at 1, items 1 to 13 at 2 to 14. Tests therefore take
    // mid(0, 2) for mode and path and mid(2) for the items. Without a row 1 the result is an empty
    // list.
    QStringList row() const
    {
        return m_db->rows(QStringLiteral("SELECT log_mode, file_path, item_1, item_2, item_3, item_4, item_5, item_6, "
                                         "item_7, item_8, item_9, item_10, item_11, item_12, item_13 "
                                         "FROM t_autolog_info WHERE id = 1"))
            .value(0);
    }
    // A dialog after its load.
    std::unique_ptr<frmST_AutoLog> opened()
    {
        auto dlg = std::make_unique<frmST_AutoLog>();
        dlg->show();
        // Calling the load handler directly fills the widgets before this returns, so tests need
        // not wait for a timer.
        dlg->timStart_Timer();
        return dlg;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no stored row
    // or message carries over.
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = m_db->open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_messages.clear();
        // Answering at once keeps a message box from blocking the test.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            return zq::MsgResult::Ok;
        });
    }
    // Runs even after a failed check has left a test early. Both handlers are global and may hold
    // references to this object or to a finished test's locals, so they are removed here.
    void cleanup()
    {
        zq::setMsgHandler({});
        zq::logs::SetCsvFileChooser({});
        m_db.reset();
    }

    // With mode 0 the path is not checked, neither on loading nor on saving: a path in a missing
    // folder opens without a message, and two blanks are stored untrimmed.
    void modeZeroOpensOffAndSavesAnyPath()
    {
        const QString bad = m_db->filePath(QStringLiteral("nofolder/log.csv"));
        setRow(0, bad);
        auto dlg = opened();
        QVERIFY(dlg->optLogWrite(0)->isChecked());
        QVERIFY(!dlg->optLogWrite(1)->isChecked());
        QCOMPARE(dlg->cmbListType()->currentIndex(), -1);
        QVERIFY(dlg->cmdCancel()->isEnabled());
        QVERIFY(m_messages.isEmpty());

        dlg->txtFName()->setText(QStringLiteral("  "));
        dlg->cmdOK()->click();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(row().mid(0, 2), (QStringList{"0", "  "}));
        QVERIFY(!QFileInfo::exists(bad));
    }

    // A known mode m selects list index m - 1, so mode 4 opens at index 3. The unknown mode 9
    // still opens as "する", but with nothing selected in the list.
    void storedModeOpens_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<QString>("listText");
        QTest::newRow("1 auth") << 1 << 0 << "認証ログ";
        QTest::newRow("2 operation") << 2 << 1 << "操作ログ";
        QTest::newRow("3 error") << 3 << 2 << "エラーログ";
        QTest::newRow("4 all") << 4 << 3 << "全てのログ";
        QTest::newRow("9 unknown") << 9 << -1 << "";
    }
    void storedModeOpens()
    {
        QFETCH(int, mode);
        QFETCH(int, listIndex);
        QFETCH(QString, listText);
        const QString path = m_db->filePath(QStringLiteral("auto.csv"));
        setRow(mode, path);
        auto dlg = opened();
        QVERIFY(dlg->optLogWrite(1)->isChecked());
        QCOMPARE(dlg->cmbListType()->currentIndex(), listIndex);
        QCOMPARE(dlg->cmbListType()->currentText(), listText);
        QCOMPARE(dlg->txtFName()->text(), path);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(dlg->cmdCancel()->isEnabled());
        // Opening checks the file by creating it.
        QVERIFY(QFileInfo::exists(path));
    }

    // The path would be usable here, so the missing list type is the sole reason for the refusal,
    // and the row keeps mode 0.
    void okWithoutListTypeIsRefused()
    {
        setRow(0, QString());
        auto dlg = opened();
        dlg->optLogWrite(1)->setChecked(true);
        dlg->txtFName()->setText(m_db->filePath(QStringLiteral("auto.csv")));
        dlg->cmdOK()->click();
        QCOMPARE(m_messages, QStringList{kNoType});
        QVERIFY(dlg->isVisible());
        QCOMPARE(row().mid(0, 2), (QStringList{"0", ""}));
    }

    // Neither "する" nor "しない" (the row did not load): "ＯＫ" asks for a
    // list type instead of saving "しない" unasked.
    void okWithNeitherChoiceAsksForAListType()
    {
        m_db->exec(QStringLiteral("DELETE FROM t_autolog_info WHERE id = 1"), {});
        auto dlg = opened();
        QVERIFY(!dlg->optLogWrite(0)->isChecked());
        QVERIFY(!dlg->optLogWrite(1)->isChecked());
        dlg->cmdOK()->click();
        QCOMPARE(m_messages, QStringList{kNoType});
        QVERIFY(dlg->isVisible());
        // The mode text stays empty too: the refused "ＯＫ" has not turned the missing choice into
        // mode 0.
        QCOMPARE(dlg->txtLogMode()->text(), QString());
    }

    void unusablePathIsRefused_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing folder") << "missing/auto.csv";
        QTest::newRow("empty") << "";
        QTest::newRow("a folder") << ".";
    }
    void unusablePathIsRefused()
    {
        QFETCH(QString, relative);
        setRow(0, QString());
        auto dlg = opened();
        // The empty case bypasses filePath, so the dialog gets an empty text and not a path built
        // from the folder.
        const QString path = relative.isEmpty() ? QString() : m_db->filePath(relative);
        dlg->optLogWrite(1)->setChecked(true);
        // A list type must be chosen, or kNoType would be shown instead of the path error.
        dlg->cmbListType()->setCurrentIndex(3);
        dlg->txtFName()->setText(path);
        dlg->cmdOK()->click();
        QCOMPARE(m_messages, QStringList{kFileError});
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->txtFName()->text(), path); // the operator's input stays
        QCOMPARE(row().mid(0, 2), (QStringList{"0", ""}));
    }

    // A file replaced by a link (another account of a shared installation
    // may do that) is refused on saving, the file named on its own line; the
    // file linked to stays as it was.
    void linkIsRefusedOnSave()
    {
        setRow(0, QString());
        const QString other = m_db->filePath(QStringLiteral("private.txt"));
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("own") == 3);
        f.close();
        const QString link = m_db->filePath(QStringLiteral("auto.csv"));
        QVERIFY(QFile::link(other, link));
        auto dlg = opened();
        QTest::mouseClick(dlg->optLogWrite(1), Qt::LeftButton);
        dlg->cmbListType()->setCurrentIndex(3);
        // keyClicks inserts into what the field already holds, so it is emptied first.
        dlg->txtFName()->clear();
        QTest::keyClicks(dlg->txtFName(), link);
        QTest::mouseClick(dlg->cmdOK(), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{kFileError + QStringLiteral("\n%1: リンクは使えません").arg(link)});
        QVERIFY(dlg->isVisible());
        QCOMPARE(row().mid(0, 2), (QStringList{"0", ""}));
        QFile back(other);
        QVERIFY(back.open(QIODevice::ReadOnly));
        // The check opens files to test them; unchanged content shows that it did not follow the
        // link and truncate or write to its target.
        QCOMPARE(back.readAll(), QByteArray("own"));
    }

    void missingFileInExistingFolderIsCreatedAndSaved()
    {
        setRow(0, QString());
        auto dlg = opened();
        const QString path = m_db->filePath(QStringLiteral("new.csv"));
        QVERIFY(!QFileInfo::exists(path));
        dlg->optLogWrite(1)->setChecked(true);
        // List index 1 is saved as mode 2, the reverse of the mapping used on loading.
        dlg->cmbListType()->setCurrentIndex(1);
        dlg->txtFName()->setText(path);
        dlg->cmdOK()->click();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(row().mid(0, 2), (QStringList{"2", path}));
    }

    // Follows one dialog from a stored path in a missing folder to a successful save. Loading
    // reports the path and disables "キャンセル"; from then on a save with a usable path is the way
    // out.
    void unusableStoredFileDisablesCancelUntilSaved()
    {
        setRow(4, m_db->filePath(QStringLiteral("gone/auto.csv")));
        auto dlg = opened();
        QCOMPARE(m_messages, QStringList{kFileError});
        QVERIFY(!dlg->cmdCancel()->isEnabled());

        // Neither Esc, nor the close box, nor the button leaves the dialog.
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        dlg->close();
        // The handler is called directly because click() does nothing on a disabled button; the
        // handler itself must refuse to close as well.
        dlg->cmdCancel_Click();
        QVERIFY(dlg->isVisible());

        // Still refused with the same path; accepted once the path is usable.
        dlg->cmdOK()->click();
        QVERIFY(dlg->isVisible());
        const QString path = m_db->filePath(QStringLiteral("auto.csv"));
        dlg->txtFName()->setText(path);
        dlg->cmdOK()->click();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(!dlg->isVisible());
        // The test never touches the list: mode 4 was loaded as index 3 and is saved as 4 again.
        QCOMPARE(row().mid(0, 2), (QStringList{"4", path}));
    }

    // Box i belongs to column item_(i + 1), so ticking boxes 10 and 11 must store 1 in item_11 and
    // item_12 and 0 in the ten before them. The 7 planted in item_13 has to come back unchanged,
    // which shows that saving leaves that column alone.
    void itemsStoreOnlyTheTickedBoxes()
    {
        // The installed row ticks items 1 to 12; item_13 is never written.
        m_db->exec(QStringLiteral("UPDATE t_autolog_info SET item_13 = 7 WHERE id = 1"));
        setRow(0, QString());
        auto dlg = opened();
        for (int i = 0; i < 12; ++i) {
            // Each box is checked as ticked before it is changed, so the zeros read later come
            // from the save and not from the installed row.
            QVERIFY(dlg->chbItem(i)->isChecked());
            dlg->chbItem(i)->setChecked(i == 10 || i == 11);
        }
        QCOMPARE(dlg->chbItem(10)->text(), QStringLiteral("ゾーン名"));
        QCOMPARE(dlg->chbItem(11)->text(), QStringLiteral("認証方法"));
        dlg->cmdOK()->click();
        QCOMPARE(row().mid(2), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1", "1", "7"}));

        // Loaded back as stored.
        auto again = opened();
        for (int i = 0; i < 12; ++i)
            QCOMPARE(again->chbItem(i)->isChecked(), i >= 10);
    }

    void cancelSavesNothing()
    {
        // The path must be usable, since a failed check on loading would disable "キャンセル".
        setRow(1, m_db->filePath(QStringLiteral("auto.csv")));
        const QStringList before = row();
        auto dlg = opened();
        dlg->optLogWrite(0)->setChecked(true);
        dlg->chbItem(0)->setChecked(false);
        dlg->txtFName()->setText(QStringLiteral("other.csv"));
        dlg->cmdCancel()->click();
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        // Compares all fifteen columns, so a partial save of the mode, the path or an item would
        // be noticed.
        QCOMPARE(row(), before);
    }

    void fileSearchReplacesThePathUnlessCancelled()
    {
        setRow(0, QStringLiteral("old.csv"));
        auto dlg = opened();
        QString answer = m_db->filePath(QStringLiteral("chosen.csv"));
        zq::logs::SetCsvFileChooser([&answer](QWidget *, const zq::logs::CsvFileRequest &) { return answer; });
        dlg->cmdFileSearch()->click();
        QCOMPARE(dlg->txtFName()->text(), answer);
        answer.clear();
        dlg->cmdFileSearch()->click();
        QCOMPARE(dlg->txtFName()->text(), m_db->filePath(QStringLiteral("chosen.csv")));
    }

    void menuOpensTheDialogModally()
    {
        zq::shell::ShellHooks hooks;
        RegisterLogsHooks(hooks);
        QVERIFY(bool(hooks.dialogs[zq::shell::DialogAutoLogSettings]));
        // Answered by "キャンセル" once the dialog has loaded.
        QTimer::singleShot(500, [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *dlg = qobject_cast<frmST_AutoLog *>(w); dlg && dlg->isVisible())
                    dlg->cmdCancel()->click();
            }
        });
        hooks.dialogs[zq::shell::DialogAutoLogSettings](nullptr);
        QVERIFY(m_messages.isEmpty());
    }

    // The kind tells fileCheck how to prepare the path; usable is the answer expected from
    // AutoLogFileUsable. The "blank" case is refused here although the dialog saves blanks in mode
    // 0, where it skips this check.
    void fileCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("new file") << "new" << true;
        QTest::newRow("existing file") << "existing" << true;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("blank") << "blank" << false;
        QTest::newRow("missing folder") << "missing" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("read-only file") << "readonly" << false;
    }
    void fileCheck()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("f.csv"));
        if (kind == "existing" || kind == "readonly") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep\r\n");
            f.close();
            if (kind == "readonly")
                QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        } else if (kind == "empty") {
            path.clear();
        } else if (kind == "blank") {
            path = QStringLiteral("   ");
        } else if (kind == "missing") {
            path = dir.filePath(QStringLiteral("no/f.csv"));
        } else if (kind == "folder") {
            path = dir.path();
        }
        {
            // Root's override of file modes would make the read-only file writable.
            zqtest::WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_FOWNER});
            // If the capabilities could not be dropped, a run as root could open the read-only
            // file, and that case would fail for the wrong reason.
            QVERIFY(user.ok());
            QCOMPARE(zq::logs::AutoLogFileUsable(path), usable);
        }
        if (kind == "new")
            QCOMPARE(QFileInfo(path).size(), 0);
        if (kind == "existing") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The check may create a file but must not empty an existing one, which could hold
            // earlier log lines.
            QCOMPARE(f.readAll(), QByteArray("keep\r\n"));
        }
    }
};

// The dialogs are widgets and need the QApplication that this macro creates in a widgets build.
QTEST_MAIN(TestAutoLog)
#include "test_autolog.moc"
