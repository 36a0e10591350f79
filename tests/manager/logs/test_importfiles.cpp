// The imports under files as an office makes them: text that is not CP932
// (UTF-8 with or without a byte-order mark, UTF-16, bytes CP932 cannot read)
// is refused with the line it was found on and nothing written, before the
// first record is shown (how a file
// that reads both as CP932 and as UTF-8 is settled: test_importencoding); a
// line too long is refused, also one of 100 MB without a line end; a field in quotes or with a
// control character is refused in every import; no message carries a value
// longer than its column; and a running import shows its pass and count,
// repaints, and cannot be closed or started again.
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/frmik_importgate.h"
#include "manager/logs/frmik_importuser.h"
#include "manager/shell/timersuspend.h"
#include "tests/manager/logs/importfixture.h"
#include "tests/platform/jiskanji.h"

#include <QLabel>
#include <QRadioButton>
#include <QTimer>

using zq::test::ImportFixture;

namespace {
QString refusal(int line, const QString &what)
{
    return QStringLiteral("インポートファイルの %1件目にエラーがありました。\r\n").arg(line) + what
           + QStringLiteral("インポートを中止します。");
}
const QString kSave = QStringLiteral("ファイルをShift_JIS（CP932）で保存してからインポートしてください。");
const QString kNotCp932 = QStringLiteral("Shift_JIS（CP932）として読めない文字があります。") + kSave;
const QString kQuoted = QStringLiteral("が「\"」で始まっています。「\"」で囲まれた項目は読み込めません。"
                                       "「\"」を付けずに保存してからインポートしてください。インポートを中止します。");
const QString kControl = QStringLiteral("に制御文字が含まれています。インポートを中止します。");

// The UTF-16 forms of `text`, without a byte-order mark.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (const QChar ch : text) {
        const char high = char(ch.unicode() >> 8), low = char(ch.unicode() & 0xFF);
        out += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return out;
}

enum Kind { Departments, Users, Gates };
std::unique_ptr<frmIK_Import> importOf(int kind)
{
    switch (kind) {
    case Users:
        return std::make_unique<frmIK_ImportUser>();
    case Gates:
        return std::make_unique<frmIK_ImportGate>();
    default:
        return std::make_unique<frmIK_ImportEmp>();
    }
}
} // namespace

class TestImportFiles : public QObject
{
    Q_OBJECT
    ImportFixture fx;

    QStringList departments() const { return fx.db->column("SELECT emp_id || emp_name FROM m_emp ORDER BY emp_id"); }

private slots:
    void init() { QVERIFY2(fx.setUp().isEmpty(), "no database"); }
    void cleanup()
    {
        frmIK_Import::setProgressInterval(250);
        fx.tearDown();
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("autoIds");
        QTest::addColumn<QString>("message"); // the last message; "" imports
        QTest::addColumn<int>("shown");       // messages in all
        const QByteArray kaihatsu = QStringLiteral("开发部").toUtf8(); // no CP932
        QTest::newRow("UTF-8 CP932 cannot read")
            << QByteArray("4," + kaihatsu + ",UTF8\r\n") << false
            << refusal(1, QStringLiteral("ファイルがUTF-8で保存されています。") + kSave) << 1;
        QTest::newRow("UTF-8 with a byte-order mark, automatic ids")
            << QByteArray("\xEF\xBB\xBF" + QStringLiteral("開発部").toUtf8() + ",a\r\n") << true
            << refusal(1, QStringLiteral("ファイルがUTF-8で保存されています。") + kSave) << 1;
        QTest::newRow("UTF-8, LF only, Chinese from line 2, refused before the first record is shown")
            << QByteArray("1,abc,\n2," + kaihatsu + ",\n") << false
            << refusal(2, QStringLiteral("ファイルがUTF-8で保存されています。") + kSave) << 1;
        QTest::newRow("UTF-16LE with byte-order mark")
            << QByteArray("\xFF\xFE" + utf16(QStringLiteral("1,総務部,\r\n"), false)) << false
            << refusal(1, QStringLiteral("ファイルがUTF-16（Unicode）で保存されています。") + kSave) << 1;
        QTest::newRow("a CP932 user-defined character")
            << QByteArray(zq::toCp932(QStringLiteral("1,総務部,\r\n2,")) + "\xF0\x40,\r\n") << false
            << refusal(2, kNotCp932) << 1;
        QTest::newRow("UTF-16LE without byte-order mark")
            << utf16(QStringLiteral("1,総務部,\r\n2,営業部,本社\r\n"), false) << false
            << refusal(1, QStringLiteral("ファイルがUTF-16（Unicode）で保存されています。") + kSave) << 1;
        QTest::newRow("UTF-16BE without byte-order mark, automatic ids")
            << utf16(QStringLiteral("総務部,\r\n"), true) << true
            << refusal(1, QStringLiteral("ファイルがUTF-16（Unicode）で保存されています。") + kSave) << 1;
        QTest::newRow("a byte CP932 cannot read on line 3")
            << QByteArray(zq::toCp932(QStringLiteral("1,総務部,\r\n2,営業部,\r\n3,経理")) + "\x80\r\n") << false
            << refusal(3, kNotCp932) << 1;
        // Bytes that read neither as CP932 nor as UTF-8, deep in a file whose
        // first lines are fine: refused at that line before anything is shown.
        QTest::newRow("a byte read neither way on line 3 of 5, ASCII around it")
            << QByteArray("1,abc,\r\n2,def,\r\n3,gh\x80,\r\n4,ij,\r\n5,kl,\r\n") << false << refusal(3, kNotCp932) << 1;
        QTest::newRow("a byte read neither way on line 3 of 5, CP932 around it, automatic ids")
            << QByteArray(zq::toCp932(QStringLiteral("総務部,\r\n営業部,\r\n経理")) + "\x80,\r\n"
                          + zq::toCp932(QStringLiteral("人事部,\r\n開発部,\r\n")))
            << true << refusal(3, kNotCp932) << 1;
        QTest::newRow("UTF-8 only on line 2, CP932 only on line 4: refused at line 2")
            << QByteArray("1,abc,\n2," + kaihatsu + ",\n3,def,\n4," + zq::toCp932(QStringLiteral("総務部")) + ",\n5,x,\n")
            << false << refusal(2, kNotCp932) << 1;
        QTest::newRow("CP932 from a spreadsheet")
            << zq::toCp932(QStringLiteral("1,総務部,～本社\r\n2,ｿﾄ,\r\n")) << false << QString() << 2;
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, autoIds);
        QFETCH(QString, message);
        QFETCH(int, shown);
        frmIK_ImportEmp dlg;
        if (autoIds)
            dlg.optId(1)->setChecked(true);
        fx.start(dlg, fx.rawFile(bytes));
        QCOMPARE(fx.shown.size(), shown);
        if (message.isEmpty()) {
            QCOMPARE(fx.lastLines().last(), QStringLiteral("2件の部署をインポートしました。"));
            QCOMPARE(departments(), (QStringList{"00000無所属", "00001総務部", "00002ｿﾄ"}));
            QCOMPARE(fx.db->column("SELECT emp_bikou FROM m_emp WHERE emp_id = '00001'"), QStringList{"～本社"});
        } else {
            QCOMPARE(fx.texts().last(), message);
            QCOMPARE(fx.shown.last().icon, zq::MsgIcon::Critical);
            QCOMPARE(departments(), QStringList{"00000無所属"});
        }
    }

    // A file of every two-kanji name whose first kanji starts a UTF-8
    // sequence (the partners taking turns), each line well-formed UTF-8 too:
    // asked about once, and taken as CP932, every name stored as it is.
    void everyKanjiThatStartsUtf8()
    {
        QList<QByteArray> kanji, partners; // partners: second byte ASCII, so the name stays UTF-8
        for (const zq::test::JisKanji &k : zq::test::AllJisKanji()) {
            if (zq::test::StartsUtf8(k))
                kanji << k.bytes;
            if (uchar(k.bytes[0]) <= 0x9F && uchar(k.bytes[1]) <= 0x7E)
                partners << k.bytes;
        }
        QByteArray file;
        QStringList expected{"00000無所属"};
        for (const QByteArray &k : kanji) {
            const QByteArray name = k + partners.at(expected.size() % partners.size());
            if (!zq::isUtf8BeyondAscii(name))
                continue;
            file += name + ",\r\n";
            expected << QStringLiteral("%1").arg(expected.size(), 5, 10, QLatin1Char('0')) + zq::fromCp932(name);
        }
        frmIK_ImportEmp dlg;
        dlg.optId(1)->setChecked(true);
        fx.takeAsCp932 = zq::MsgResult::Yes;
        fx.start(dlg, fx.rawFile(file));
        QCOMPARE(fx.shown.first().buttons, zq::MsgButtons::YesNo);
        QCOMPARE(fx.shown.size(), 3); // the question, the first record's confirmation, the count
        QCOMPARE(fx.lastLines().last(), QStringLiteral("%1件の部署をインポートしました。").arg(expected.size() - 1));
        QCOMPARE(departments(), expected);
    }

    // A field that a spreadsheet quoted, or that holds a control character,
    // stops every import at its line, naming the field; nothing is written.
    void refusedFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("autoIds");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("lastLine");
        const auto cp932 = [](const char16_t *text) { return zq::toCp932(QString::fromUtf16(text)); };
        QTest::newRow("department name quoted around a comma")
            << int(Departments) << false << cp932(u"20,\"営業,東京\",備考\r\n") << 1 << "部署名" + kQuoted;
        QTest::newRow("quoted department id")
            << int(Departments) << false << cp932(u"1,総務部,\r\n\"2\",営業部,\r\n") << 2 << "部署ID" + kQuoted;
        QTest::newRow("quoted user name")
            << int(Users) << false << cp932(u"1,\"山田\",Yamada,00000,無所属,,1\r\n") << 1 << "ユーザ名" + kQuoted;
        QTest::newRow("quoted gate remark")
            << int(Gates) << false << cp932(u"1,本館,正面,10.0.0.1,10001,\"2F\",1\r\n") << 1 << "備考" + kQuoted;
        QTest::newRow("NUL in a department name")
            << int(Departments) << false << QByteArray(cp932(u"1,部") + '\0' + cp932(u"署,\r\n")) << 1
            << "部署名" + kControl;
        QTest::newRow("NUL in a department name, automatic ids")
            << int(Departments) << true << QByteArray(cp932(u"部") + '\0' + cp932(u"署,\r\n")) << 1
            << "部署名" + kControl;
        QTest::newRow("tab in a department remark on line 2")
            << int(Departments) << false << cp932(u"1,総務部,\r\n2,営業部,本社\t2F\r\n") << 2 << "備考" + kControl;
        QTest::newRow("escape in a romanised user name")
            << int(Users) << false << cp932(u"1,山田,Yama\x1B" u"da,00000,無所属,,1\r\n") << 1
            << "ユーザ名（ローマ字）" + kControl;
        QTest::newRow("DEL in a user's department name")
            << int(Users) << false << cp932(u"1,山田,Yamada,00000,無所\x7F属,,1\r\n") << 1 << "部署名" + kControl;
        QTest::newRow("unit separator in a gate zone")
            << int(Gates) << false << cp932(u"1,本\x1F館,正面,10.0.0.1,10001,,1\r\n") << 1 << "ゾーン" + kControl;
    }
    void refusedFields()
    {
        QFETCH(int, kind);
        QFETCH(bool, autoIds);
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, lastLine);
        const QStringList before = fx.db->column("SELECT count(*) FROM m_emp UNION ALL SELECT count(*) FROM m_user "
                                                 "UNION ALL SELECT count(*) FROM m_gate");
        const std::unique_ptr<frmIK_Import> dlg = importOf(kind);
        if (autoIds)
            dlg->optId(1)->setChecked(true);
        fx.start(*dlg, fx.rawFile(bytes));
        QCOMPARE(fx.shown.size(), 2); // the first record's confirmation, then the refusal
        QCOMPARE(fx.shown.last().icon, zq::MsgIcon::Critical);
        QVERIFY2(fx.texts().last().endsWith(QStringLiteral("\r\n\r\nインポートファイルの %1件目にエラーがありました。\r\n")
                                                .arg(line)
                                            + lastLine),
                 qPrintable(fx.texts().last()));
        QCOMPARE(fx.db->column("SELECT count(*) FROM m_emp UNION ALL SELECT count(*) FROM m_user "
                               "UNION ALL SELECT count(*) FROM m_gate"),
                 before);
    }

    // A file of 100 MB without a line end is refused at its first line, read
    // no further than the longest line allowed (sparse: its disk blocks are
    // never written).
    void endlessLine()
    {
        const QString path = fx.rawFile("1,");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(100 * 1024 * 1024));
        }
        frmIK_ImportEmp dlg;
        fx.start(dlg, path);
        QCOMPARE(fx.texts(), QStringList{refusal(1, QStringLiteral("1行の長さが既定（32767文字）を超えています。"))});
        QCOMPARE(departments(), QStringList{"00000無所属"});
    }

    // A line beyond 32767 characters is refused before anything shows its
    // values; a value beyond its column is shown cut, with "…".
    void longLines()
    {
        frmIK_ImportEmp dlg;
        fx.start(dlg, fx.csv({"1,総務部,", "2," + QString(40000, u'x') + ",", "3,経理,"}));
        QCOMPARE(fx.texts().last(),
                 refusal(2, QStringLiteral("1行の長さが既定（32767文字）を超えています。")));
        QCOMPARE(departments(), QStringList{"00000無所属"});

        fx.start(dlg, fx.csv({"1," + QString(32000, u'名') + "," + QString(700, u'b')}));
        QCOMPARE(fx.shown.size(), 2); // the confirmation and the length message
        for (const zq::MsgRequest &r : fx.shown) {
            QVERIFY2(r.text.size() < 400, qPrintable(QString::number(r.text.size())));
            QVERIFY(r.text.contains(QStringLiteral("  部署名\t\t: ") + QString(25, u'名') + QStringLiteral("…\r\n")));
            QVERIFY(r.text.contains(QStringLiteral("  備考\t\t: ") + QString(25, u'b') + QStringLiteral("…\r\n")));
        }
        QCOMPARE(fx.lastLines().last(),
                 QStringLiteral("部署名の長さが既定（25文字）を超えています。インポートを中止します。"));

        // Values within their columns are shown whole.
        frmIK_ImportGate gate;
        fx.start(gate, fx.csv({"1,本館,正面,192.168.000.010,0010001,,1"}));
        QVERIFY(fx.texts().first().contains(QStringLiteral("  IPアドレス\t: 192.168.000.010\r\n  ポート番号\t: 0010001\r\n")));
    }

    // While the import runs the screen tells the pass and the count, lets
    // events through (the window repaints), and refuses to close or start
    // again; afterwards everything is as before.
    void progress()
    {
        frmIK_Import::setProgressInterval(0);
        frmIK_ImportEmp dlg;
        dlg.show();
        QStringList seen; // the progress at each message
        zq::setMsgHandler([&](const zq::MsgRequest &r) {
            fx.shown << r;
            seen << dlg.lblProgress()->text();
            return zq::MsgResult::Ok;
        });
        QStringList during;
        QTimer::singleShot(0, &dlg, [&] {
            during << dlg.lblProgress()->text()
                   << (zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::DailyTrigger)
                               && zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::Supervision)
                           ? "timers held"
                           : "timers free");
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QTest::mouseClick(dlg.cmdClose(), Qt::LeftButton);
            QTest::mouseClick(dlg.cmdStart(), Qt::LeftButton);
            during << (dlg.isVisible() ? "open" : "closed") << (dlg.importRunning() ? "running" : "idle");
        });
        const QString path = fx.csv({"1,総務部,", "2,営業部,", "3,経理,"});
        dlg.txtImportFName()->setText(path);
        QTest::mouseClick(dlg.cmdStart(), Qt::LeftButton);
        QCOMPARE(during, (QStringList{"チェック中： 0 / 3 件", "timers held", "open", "running"}));
        QVERIFY(!zq::shell::IsMainTimerSuspended(zq::shell::MainTimer::DailyTrigger));
        QCOMPARE(seen, (QStringList{"チェック中： 0 / 3 件", "登録中： 3 / 3 件"}));
        QCOMPARE(fx.lastLines().last(), QStringLiteral("3件の部署をインポートしました。"));
        QCOMPARE(fx.shown.size(), 2); // no second import
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.importRunning());
        QCOMPARE(dlg.lblProgress()->text(), QString());
        QVERIFY(dlg.cmdStart()->isEnabled() && dlg.cmdClose()->isEnabled() && dlg.txtImportFName()->isEnabled());
        QVERIFY(!dlg.txtId()->isEnabled()); // locked before, locked after

        // A write that fails tells the pass and count it reached.
        seen.clear();
        fx.db->exec("CREATE TRIGGER refuse BEFORE INSERT ON m_emp WHEN NEW.emp_id = '00006' "
                    "BEGIN SELECT RAISE(ABORT, 'busy'); END");
        dlg.txtImportFName()->setText(fx.csv({"4,a,", "5,b,", "6,c,"}));
        QTest::mouseClick(dlg.cmdStart(), Qt::LeftButton);
        QCOMPARE(seen, (QStringList{"チェック中： 0 / 3 件", "登録中： 2 / 3 件"}));
        QCOMPARE(fx.texts().last(), QStringLiteral("登録に失敗しました。\r\n") + ImportFixture::stoppedAt(3) + "\nbusy");
    }
};

QTEST_MAIN(TestImportFiles)
#include "test_importfiles.moc"
