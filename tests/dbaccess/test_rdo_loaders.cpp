// Grids, lists and bound controls filled by rdo_cntl, and its CSV output.
#include "dbaccess/rdo_cntl.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/hourglass.h"
#include "platform/ui/listcontrol.h"
#include "platform/ui/messagebox.h"
#include "testdb.h"
#include "tests/platform/withoutcapabilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include <sys/stat.h>

using zq::db::DbError;
using zq::FlexGrid;

// Runs Qt Test cases against an SQLite file that is created anew for each run and opened through a
// temporary rdo_cntl, whose connection outlives it and is shared by the rdo_cntl objects the tests
// create. A typical case sets the source, order, limit and fields on such an object, calls one
// loader or writer, then compares the returned number, the text of LastStatement and what arrived
// in the widget, table or CSV file. Message boxes are diverted into a list, so their texts can be
// compared as well. After each run the shared connection is closed, which lets the next run start
// from its own file.
class TestRdoLoaders : public QObject
{
    Q_OBJECT
private:
    // Holds the databases and the CSV files of the whole run; QTemporaryDir deletes the folder
    // with its contents when the test object goes. CSV names are not numbered per test, so two
    // tests using the same name would share a file.
    QTemporaryDir m_dir;
    QString m_db;
    // Incremented before use, so the first database is l1.db. Qt calls init() for each data row
    // too, so loadGridEmptyResult uses up two numbers.
    int m_n = 0;
    QStringList m_messages;

    // Reads without the Text flag, so CR LF pairs stay visible to the comparison. A file that
    // cannot be opened gives an empty array, just as an empty file does; where that difference
    // matters, the caller has to check that the file exists.
    QByteArray readFile(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void initTestCase()
    {
        // Answers Ok at once and records the text, so no box waits for a click during an
        // unattended run. The handler is installed once and captures this object, while init()
        // empties the list it fills.
        zq::setMsgHandler([this](const zq::MsgRequest &req) {
            m_messages << req.text;
            return zq::MsgResult::Ok;
        });
    }

    void init()
    {
        m_messages.clear();
        m_db = m_dir.filePath(QStringLiteral("l%1.db").arg(++m_n));
        // The rows are picked for their edge cases: a gate_id that is not a number, a name with a
        // comma, a NULL date and both flag values. The codes run 1, 2, 0 in insertion order, so
        // ordering by code gives a different sequence from ordering by rowid. No column is
        // declared unique.
        QVERIFY(testdb::create(m_db, {
            QStringLiteral("CREATE TABLE m_gate (gate_id TEXT, gate_name TEXT, enable_flag INTEGER, "
                           "updated TEXT, code INTEGER)"),
            QStringLiteral("INSERT INTO m_gate VALUES ('1', '正面玄関', 1, '2024/01/05 07:08:09', 1)"),
            QStringLiteral("INSERT INTO m_gate VALUES ('2', 'Back, door', 0, NULL, 2)"),
            QStringLiteral("INSERT INTO m_gate VALUES ('x', 'Side', 1, '2024/12/31 23:59:58', 0)"),
            QStringLiteral("CREATE TABLE empty_t (a TEXT)"),
        }));
        QVERIFY(rdo_cntl().InitMDB(m_db, QString(), QString()));
    }
    void cleanup()
    {
        rdo_cntl().Term();
        // Runs after each test, including those in which a loader threw, so an hourglass left on
        // by an error path fails here.
        QVERIFY(!zq::hourglassShown());
    }

    void loadGridFormatsAndColours()
    {
        FlexGrid g;
        g.setCols(4);
        rdo_cntl r;
        // The part before the dot does not reach the SQL: the statement checked below reads from
        // plain m_gate.
        r.letDataSource(QStringLiteral("velmqz_v1.m_gate"));
        r.letOrder(QStringLiteral("rowid"));
        // The fourth argument starts the field list afresh; later SetField calls append columns.
        // The colour belongs to this field's column, which is why column 0 is 0x0000FF below and
        // column 1 stays 0.
        r.SetField(QStringLiteral("gate_id"), QStringLiteral("00000"), false, true, 0x0000FF);
        r.SetField(QStringLiteral("gate_name"));
        // An empty name still takes up a column, so "updated" lands in column 3 and not in column
        // 2.
        r.SetField(QString());
        r.SetField(QStringLiteral("updated"), QStringLiteral("yyyy/mm/dd"));
        // The result counts the fixed row as well: 1 fixed row + 3 records = 4. It is not the
        // number of records.
        QCOMPARE(r.LoadGrid(&g), 4);
        QCOMPARE(r.LastStatement(), QStringLiteral("Select * from m_gate Order by rowid"));
        QCOMPARE(g.Rows(), 4);
        QCOMPARE(g.Row(), 1);
        QVERIFY(g.Redraw());
        QCOMPARE(g.TextMatrix(1, 0), QStringLiteral("00001"));
        QCOMPARE(g.TextMatrix(3, 0), QStringLiteral("x")); // not a number: unchanged
        QCOMPARE(g.TextMatrix(1, 1), QStringLiteral("正面玄関"));
        QCOMPARE(g.TextMatrix(1, 3), QStringLiteral("2024/01/05"));
        QCOMPARE(g.TextMatrix(2, 3), QString()); // null date
        QCOMPARE(g.CellForeColorAt(2, 0), 0x0000FF);
        QCOMPARE(g.CellForeColorAt(2, 1), 0);
        QCOMPARE(r.Control(), &g);
        // The model leaves out the fixed row that Rows() includes, hence 3 against 4.
        QCOMPARE(g.model()->rowCount(), 3);
    }

    void loadGridEmptyResult_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("rows");
        QTest::newRow("from the fixed rows") << -1 << 1;
        QTest::newRow("start row 5") << 5 << 5;
    }
    // With no records LoadGrid returns 0, not the number of fixed rows, and cuts the grid back to
    // where filling would have begun. From 8 rows, the default start leaves the 1 fixed row, and
    // start row 5 leaves rows 0 to 4.
    void loadGridEmptyResult()
    {
        QFETCH(int, startRow);
        QFETCH(int, rows);
        FlexGrid g;
        g.setRows(8);
        rdo_cntl r;
        r.letDataSource(QStringLiteral("empty_t"));
        r.SetField(QStringLiteral("a"), QString(), false, true);
        QCOMPARE(r.LoadGrid(&g, startRow), 0);
        QCOMPARE(g.Rows(), rows);
    }

    void loadGridRowCapInMdbMode()
    {
        FlexGrid g;
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.letOrder(QStringLiteral("rowid"));
        r.letLimit(QStringLiteral("2"));
        r.SetField(QStringLiteral("gate_name"), QString(), false, true);
        // The limit of 2 is applied while filling, since the statement carries no Limit clause in
        // this mode: 1 fixed row + 2 records = 3.
        QCOMPARE(r.LoadGrid(&g), 3);
        QVERIFY(!r.LastStatement().contains(QStringLiteral("Limit")));
        QCOMPARE(g.Rows(), 3);
        // The cap counts from the fixed rows, also with a start row.
        g.setRows(1);
        // A null control means the grid of the previous call. With a cap of 2 the last row that
        // may be filled is row 2, so starting there leaves room for one record, the first of the
        // result.
        QCOMPARE(r.LoadGrid(nullptr, 2), 3);
        QCOMPARE(g.TextMatrix(2, 0), QStringLiteral("正面玄関"));
        // Covers text that is no number, the special values a floating-point parser may accept,
        // and a number far too large for a row count. Each must raise DbError instead of being
        // turned into some arbitrary cap.
        for (const char *limit : {"abc", "nan", "inf", "1e30"}) {
            r.letLimit(QString::fromLatin1(limit));
            QVERIFY_THROWS_EXCEPTION(DbError, r.LoadGrid());
        }
    }

    void loadGridLimitOutsideMdbMode()
    {
        // Replaces the connection that init() opened in the other mode. Here the limit becomes
        // part of the SQL, and the result is 1 fixed row + 1 record = 2.
        QVERIFY(rdo_cntl().Init(m_db, QString(), QString()));
        FlexGrid g;
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.letLimit(QStringLiteral("1"));
        r.SetField(QStringLiteral("gate_name"), QString(), false, true);
        QCOMPARE(r.LoadGrid(&g), 2);
        QCOMPARE(r.LastStatement(), QStringLiteral("Select * from m_gate Limit 1"));
    }

    // The database file is open in this process.
    bool fileOpen() const
    {
        // The links under /proc/self/fd show resolved paths, so the database path must be resolved
        // too, or a symbolic link in the temporary folder's path would hide a match.
        const QString file = QFileInfo(m_db).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        // QDir::System keeps entries whose targets are not ordinary files, such as sockets and
        // pipes, in the listing.
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == file)
                return true;
        return false;
    }

    // A grid's statement can stay prepared between fills (the log list
    // reloads every second); it must still see rows and columns added
    // meanwhile, hold nothing between fills, and never keep the connection
    // from closing.
    void loadGridKeepsItsStatementPrepared()
    {
        FlexGrid g;
        rdo_cntl r;
        r.letKeepPrepared(true);
        r.letDataSource(QStringLiteral("m_gate"));
        r.letOrder(QStringLiteral("rowid"));
        r.letLimit(QStringLiteral("1")); // the read stops inside the result
        r.SetField(QStringLiteral("gate_name"), QString(), false, true);
        QCOMPARE(r.LoadGrid(&g), 2);
        // Another program changes the table while the statement is kept.
        const QStringList change = {
            QStringLiteral("PRAGMA busy_timeout = 0"),
            QStringLiteral("INSERT INTO m_gate VALUES ('4', '裏口', 1, NULL, 4)"),
            QStringLiteral("ALTER TABLE m_gate ADD COLUMN floor TEXT"),
            QStringLiteral("UPDATE m_gate SET floor = gate_id || 'F'"),
        };
        // testdb::create runs the statements on the existing file here. With busy_timeout at 0 a
        // lock still held by the kept statement fails the change at once instead of being waited
        // for.
        QVERIFY(testdb::create(m_db, change));
        // Nothing holds the log open: a checkpoint can empty it entirely.
        QCOMPARE(testdb::rows(m_db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).value(0).section(u'|', 0, 0),
                 QStringLiteral("0"));

        r.letLimit(QString());
        // Starts the field list again, so gate_name stays column 0 and the newly added floor
        // becomes column 1.
        r.SetField(QStringLiteral("gate_name"), QString(), false, true);
        r.SetField(QStringLiteral("floor"));
        // 1 fixed row + the 3 original records + the one inserted meanwhile = 5; the empty limit
        // has lifted the cap of 1.
        QCOMPARE(r.LoadGrid(&g), 5);
        QCOMPARE(r.LastStatement(), QStringLiteral("Select * from m_gate Order by rowid"));
        QCOMPARE(g.TextMatrix(4, 0), QStringLiteral("裏口"));
        QCOMPARE(g.TextMatrix(4, 1), QStringLiteral("4F"));

        // Closing drops the kept statement, so the file is really closed.
        r.Term();
        QVERIFY(!fileOpen());

        // A keeper that goes takes its statement along: the connection then
        // closes by itself too (as at the program's end).
        QVERIFY(rdo_cntl().InitMDB(m_db, QString(), QString()));
        {
            // Lives in its own block so that its destructor runs before the connection is closed
            // below.
            rdo_cntl gone;
            gone.letKeepPrepared(true);
            gone.letDataSource(QStringLiteral("m_gate"));
            gone.SetField(QStringLiteral("gate_name"), QString(), false, true);
            QCOMPARE(gone.LoadGrid(&g), 5);
        }
        // Closes through Qt and not through Term(), so Term() cannot be what releases the
        // statement. The false argument fetches the connection without opening it again.
        QSqlDatabase::database(rdo_cntl::ConnectionName(), false).close();
        QVERIFY(!fileOpen());
    }

    void loadGridErrorsReachTheCaller()
    {
        FlexGrid g;
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.SetField(QStringLiteral("no_column"), QString(), false, true);
        // The SQL itself is valid, because it selects *; the error comes from looking up the field
        // in the result.
        QVERIFY_THROWS_EXCEPTION(DbError, r.LoadGrid(&g));
        QVERIFY(g.Redraw()); // the grid is not left frozen
        QLineEdit notAGrid;
        // A control of the wrong kind raises DbError here, whereas LoadCombo and LoadComboSimple
        // show a message and return false.
        QVERIFY_THROWS_EXCEPTION(DbError, r.LoadGrid(&notAGrid));
    }

    void loadCombo()
    {
        QComboBox c;
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.letDataField(QStringLiteral("gate_name"));
        r.letCodeField(QStringLiteral("code"));
        r.letOrder(QStringLiteral("code"));
        // The second argument is the code to select, not a position. Ordered by code the items are
        // Side (0), the front entrance (1) and "Back, door" (2), so code 2 selects index 2.
        QVERIFY(r.LoadCombo(&c, 2));
        // LoadCombo adds the <> '0' condition on the data field by itself, as no Where was set.
        // The comparison is exact, down to the two spaces before Order.
        QCOMPARE(r.LastStatement(), QStringLiteral("Select * from m_gate Where gate_name <> '0'  Order by code"));
        QCOMPARE(c.count(), 3);
        QCOMPARE(zq::listItemData(&c, 1), 1);
        QCOMPARE(c.currentIndex(), 2);
        QCOMPARE(c.currentText(), QStringLiteral("Back, door"));
        r.letWhere(QStringLiteral("enable_flag = 1"));
        QVERIFY(r.LoadCombo()); // the control is remembered
        QCOMPARE(c.count(), 2);
        // The condition 0 is false for each record. The list must then be emptied, not left with
        // its old items, and the result is false.
        r.letWhere(QStringLiteral("0"));
        QVERIFY(!r.LoadCombo());
        QCOMPARE(c.count(), 0);
    }

    void loadComboWithoutCodeFieldNeverSelects()
    {
        QListWidget l;
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.letDataField(QStringLiteral("gate_name"));
        // Without a code field the items carry 0, which equals the code asked for, and still
        // nothing may be selected.
        QVERIFY(r.LoadCombo(&l, 0));
        QCOMPARE(l.count(), 3);
        QCOMPARE(l.currentRow(), -1);
        QCOMPARE(zq::listItemData(&l, 0), 0);
    }

    void loadComboOnATextBox()
    {
        QLineEdit t;
        rdo_cntl r;
        // With the connection closed and no database name, the calls can succeed in reporting the
        // wrong control only if they check it before touching the database.
        r.Term();
        r.letDBName(QString()); // no database access would be possible either
        QVERIFY(!r.LoadCombo(&t));
        QVERIFY(!r.LoadComboSimple(&t));
        QCOMPARE(m_messages, (QStringList{"ComboBOX又はListBoxに対応しております",
                                          "ComboBOX又はListBoxに対応しております"}));
        // A refused control is not remembered for later calls without an argument.
        QCOMPARE(r.Control(), nullptr);
    }

    void loadComboSimple()
    {
        QComboBox c;
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.letDataField(QStringLiteral("enable_flag"));
        r.letCodeField(QStringLiteral("enable_flag"));
        r.letOrder(QStringLiteral("enable_flag"));
        QVERIFY(r.LoadComboSimple(&c, 1));
        // Only the data field is selected, so the code field has to be the same column. Unlike
        // LoadCombo, no <> '0' condition is added, and the value 0 stays in the list.
        QCOMPARE(r.LastStatement(), QStringLiteral("Select DISTINCT enable_flag from m_gate Order by enable_flag"));
        QCOMPARE(c.count(), 2);
        QCOMPARE(c.currentIndex(), 1);
        r.letCodeField(QStringLiteral("code")); // not in the statement's result
        QVERIFY_THROWS_EXCEPTION(DbError, r.LoadComboSimple(&c));
    }

    void loadBind()
    {
        QLineEdit name;
        QLabel when;
        QCheckBox enabled;
        QComboBox code;
        // The codes are deliberately out of step with the positions: code 1 sits at index 2, so
        // selecting by position instead of by code would be noticed.
        for (int i : {7, 2, 1}) {
            code.addItem(QStringLiteral("c%1").arg(i));
            zq::setListItemData(&code, code.count() - 1, i);
        }
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.letWhere(QStringLiteral("gate_id = '1'"));
        r.SetBind(QStringLiteral("gate_name"), &name, false, true);
        r.SetBind(QStringLiteral("updated"), &when);
        r.SetBind(QStringLiteral("enable_flag"), &enabled);
        r.SetBind(QStringLiteral("code"), &code);
        QVERIFY(r.LoadBind());
        QCOMPARE(name.text(), QStringLiteral("正面玄関"));
        QCOMPARE(when.text(), QStringLiteral("2024/01/05 07:08:09"));
        QVERIFY(enabled.isChecked());
        QCOMPARE(code.currentIndex(), 2);
        // No row: every control unchanged.
        name.setText(QStringLiteral("keep"));
        r.letWhere(QStringLiteral("gate_id = 'none'"));
        QVERIFY(!r.LoadBind(false));
        QCOMPARE(name.text(), QStringLiteral("keep"));
        // A code no item carries is refused by the combo box, also one beyond
        // 32 bits (1 + 2^32 must not wrap round to the item carrying 1).
        r.letWhere(QStringLiteral("gate_id = 'x'"));
        // Row x has code 0, while the items carry 7, 2 and 1.
        QVERIFY_THROWS_EXCEPTION(DbError, r.LoadBind());
        QVERIFY(r.Execute(QStringLiteral("UPDATE m_gate SET code = 4294967297 WHERE gate_id = 'x'")));
        QVERIFY_THROWS_EXCEPTION(DbError, r.LoadBind());
    }

    void bindWriters()
    {
        QLineEdit id, name;
        QComboBox code;
        code.addItem(QStringLiteral("seven"));
        zq::setListItemData(&code, 0, 7);
        code.setCurrentIndex(0);
        id.setText(QStringLiteral("9"));
        name.setText(QStringLiteral("Gate 'Nine'"));
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        // The third argument marks gate_id as the key: UpdateBind builds its WHERE from it,
        // although no letWhere is called on this object.
        r.SetBind(QStringLiteral("gate_id"), &id, true, true);
        r.SetBind(QStringLiteral("gate_name"), &name);
        // The value written is the item's code 7, formatted to 00007, not its text or its index 0.
        r.SetBind(QStringLiteral("code"), &code, false, false, QStringLiteral("00000"));
        QVERIFY(r.InsertBind());
        QCOMPARE(r.LastStatement(), QStringLiteral("INSERT INTO m_gate ( gate_id,gate_name,code ) VALUES "
                                                   "( '9','Gate ''Nine''','00007' )"));
        // The table has no unique column, so SQLite would accept a second row '9'. The refusal
        // comes from InsertBind itself, which returns false and leaves the reason in errMsg.
        QVERIFY(!r.InsertBind());
        QCOMPARE(r.errMsg().toString(), QStringLiteral("既に登録されています。"));
        name.setText(QStringLiteral("Renamed"));
        QVERIFY(r.UpdateBind());
        QCOMPARE(r.LastStatement(), QStringLiteral("UPDATE m_gate SET gate_id = '9',gate_name = 'Renamed',"
                                                   "code = '00007' WHERE gate_id = '9'"));
        // A combo box at position 0 gives its text.
        rdo_cntl first;
        first.letDataSource(QStringLiteral("m_gate"));
        // No field is marked as key on this object, so the condition of the UPDATE comes from
        // letWhere.
        first.letWhere(QStringLiteral("gate_id = '9'"));
        first.SetBind(QStringLiteral("gate_name"), &code, false, true);
        QVERIFY(first.UpdateBindEx());
        QCOMPARE(first.LastStatement(), QStringLiteral("UPDATE m_gate SET gate_name = 'seven' WHERE gate_id = '9'"));
        // A combo box without a selection makes the method fail.
        code.setCurrentIndex(-1);
        QVERIFY(!r.UpdateBind());
        // The name box still holds "Renamed", so finding 'seven' shows that the failed UpdateBind
        // wrote nothing. The code reads 7 and not 00007 because the INTEGER column converts the
        // quoted text.
        QCOMPARE(testdb::rows(m_db, QStringLiteral("SELECT gate_name, code FROM m_gate WHERE gate_id = '9'")),
                 QStringList{"seven|7"});
    }

    void printCsvBytes()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.letOrder(QStringLiteral("rowid"));
        // The last argument is the column's heading. A field without one gets an empty cell in the
        // heading line, which therefore reads ID, empty, 空, empty.
        r.SetField(QStringLiteral("gate_id"), QStringLiteral("00000"), false, true, 0, QStringLiteral("ID"));
        r.SetField(QStringLiteral("gate_name"));
        r.SetField(QString(), QString(), false, false, 0, QStringLiteral("空"));
        r.SetField(QStringLiteral("updated"), QStringLiteral("yyyy/mm/dd hh:mm:ss"));
        const QString path = m_dir.filePath(QStringLiteral("out.csv"));
        // Counts the records alone; the title and heading lines are not included, and unlike
        // LoadGrid nothing is added for a fixed row.
        QCOMPARE(r.PrintCSV(path, QStringLiteral("Title")), 3);
        // Spelled out in bytes because the file is Shift_JIS with CR LF line ends, while this
        // source holds Unicode text. The comma in "Back, door" is written as it is, without
        // quotes, and a NULL date gives an empty cell.
        const QByteArray expected = QByteArray("Title\r\n")
                                    + "ID,,\x8b\xf3,\r\n"                                  // 空
                                    + "00001,\x90\xb3\x96\xca\x8c\xba\x8a\xd6,,2024/01/05 07:08:09\r\n" // 正面玄関
                                    + "00002,Back, door,,\r\n"
                                    + "x,Side,,2024/12/31 23:59:58\r\n";
        QCOMPARE(readFile(path), expected);
    }

    void printCsvDataOnly()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("empty_t"));
        r.SetField(QStringLiteral("a"), QString(), false, true);
        const QString path = m_dir.filePath(QStringLiteral("empty.csv"));
        // Makes sure that the file found afterwards was created by this call. With no title,
        // headings or records it must exist and hold zero bytes.
        QFile::remove(path);
        QCOMPARE(r.PrintCSV(path), 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(readFile(path), QByteArray());
    }

    void printCsvFailures()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.SetField(QStringLiteral("gate_id"), QString(), false, true);
        const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/x.csv"));
        // Missing folders are not created; the failure comes back as a negative number, not as an
        // exception.
        QCOMPARE(r.PrintCSV(missing), -76);
        QVERIFY(!QFile::exists(missing));
        r.SetField(QStringLiteral("no_column"));
        const QString path = m_dir.filePath(QStringLiteral("partial.csv"));
        // The unknown column is noticed after the file has been opened, so the call fails but
        // leaves a file behind.
        QVERIFY(r.PrintCSV(path) < 0);
        QVERIFY(QFile::exists(path));
        r.letDataSource(QStringLiteral("no_table"));
        // A statement that cannot run at all throws, in contrast to the failures above, which are
        // returned as numbers.
        QVERIFY_THROWS_EXCEPTION(DbError, r.PrintCSV(path));
    }

    // A file or folder we may not write is "Permission denied" (-70), the
    // number whose message tells the operator to close the file; a folder
    // named as the file stays "Path/File access error" (-75).
    void printCsvRefusedOpens()
    {
        rdo_cntl r;
        r.letDataSource(QStringLiteral("m_gate"));
        r.SetField(QStringLiteral("gate_id"), QString(), false, true);
        const QString readOnlyFile = m_dir.filePath(QStringLiteral("kept.csv"));
        QFile f(readOnlyFile);
        // The content serves as a marker: if a refused open truncated the file, the comparison at
        // the end would fail.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("kept") == 4);
        f.close();
        const QString readOnlyFolder = m_dir.filePath(QStringLiteral("sealed"));
        QVERIFY(QDir().mkpath(readOnlyFolder));
        QVERIFY(::chmod(QFile::encodeName(readOnlyFile).constData(), 0444) == 0);
        QVERIFY(::chmod(QFile::encodeName(readOnlyFolder).constData(), 0555) == 0);
        {
            // Root may ignore permission bits through these capabilities, so without dropping them
            // the chmod calls would refuse nothing when the tests run as root.
            zqtest::WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
            QVERIFY(user.ok());
            QCOMPARE(r.PrintCSV(readOnlyFile), -70);
            QCOMPARE(r.PrintCSV(readOnlyFolder + QStringLiteral("/new.csv")), -70);
            QCOMPARE(r.PrintCSV(readOnlyFolder), -75);
        }
        QVERIFY(::chmod(QFile::encodeName(readOnlyFolder).constData(), 0755) == 0);
        QCOMPARE(readFile(readOnlyFile), QByteArray("kept"));
        QVERIFY(!QFile::exists(readOnlyFolder + QStringLiteral("/new.csv")));
    }
};

// Supplies main() with a QApplication, which must exist before the tests can create widgets.
QTEST_MAIN(TestRdoLoaders)
#include "test_rdo_loaders.moc"
