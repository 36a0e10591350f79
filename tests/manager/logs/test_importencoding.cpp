// The encoding of an import file, decided once from the whole file through
// the real import screens (departments, users, gates): names in many scripts
// and symbol classes, saved as UTF-8 or as CP932, alone in a file and at line
// 5000 of 10000. A file only UTF-8 reads (or with a UTF-8 byte-order mark)
// is refused at the line that decides it before anything else is asked; a
// file that reads both ways with different text is shown both ways and read
// only when the operator takes it as CP932; a file only CP932 reads, or
// ASCII, is imported without a question.
#include "manager/logs/frmik_export.h"
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/frmik_importgate.h"
#include "manager/logs/frmik_importuser.h"
#include "tests/manager/logs/importfixture.h"

#include <QCheckBox>

using zq::test::ImportFixture;

namespace {

enum Kind { Departments, Users, Gates };
// Where the name lies: alone in a one-line file, or on line 5000 of 10000
// whose other lines are ASCII, CP932 kanji or UTF-8 kanji.
enum Place { OneLine, AmongAscii, AmongCp932, AmongUtf8 };
constexpr int kLines = 10000;
constexpr int kDeepLine = 5000;

const QString kUtf8Refusal = QStringLiteral("ファイルがUTF-8で保存されています。"
                                            "ファイルをShift_JIS（CP932）で保存してからインポートしてください。");

QString refusal(int line)
{
    return QStringLiteral("インポートファイルの %1件目にエラーがありました。\r\n").arg(line) + kUtf8Refusal
           + QStringLiteral("インポートを中止します。");
}

// A record of `kind` numbered `id` whose name (department name, user name,
// gate zone) is `name`; users without department columns.
QByteArray recordLine(int kind, int id, const QByteArray &name)
{
    const QByteArray n = QByteArray::number(id);
    switch (kind) {
    case Users:
        return n + "," + name + ",Yomi,,1\r\n";
    case Gates:
        return n + "," + name + ",Gate,10." + QByteArray::number(id / 250) + "." + QByteArray::number(id % 250)
               + ".1,10001,,1\r\n";
    default:
        return n + "," + name + ",\r\n";
    }
}

QByteArray fileOf(int kind, int place, const QByteArray &name)
{
    if (place == OneLine)
        return recordLine(kind, 1, name);
    QByteArray file;
    file.reserve(kLines * 40);
    for (int id = 1; id <= kLines; ++id) {
        const QString filler = QStringLiteral("部署%1").arg(id);
        const QByteArray other = place == AmongAscii   ? "n" + QByteArray::number(id)
                                 : place == AmongCp932 ? zq::toCp932(filler)
                                                       : filler.toUtf8();
        file += recordLine(kind, id, id == kDeepLine ? name : other);
    }
    return file;
}

std::unique_ptr<frmIK_Import> importOf(int kind)
{
    switch (kind) {
    case Users: {
        auto dlg = std::make_unique<frmIK_ImportUser>();
        // No department columns: the lines hold nothing but the name beyond ASCII.
        dlg->findChild<QCheckBox *>(QStringLiteral("chbEmp"))->click();
        return dlg;
    }
    case Gates:
        return std::make_unique<frmIK_ImportGate>();
    default:
        return std::make_unique<frmIK_ImportEmp>();
    }
}

const char *const kKindName[] = {"departments", "users", "gates"};
const char *const kPlaceName[] = {"one line", "line 5000 among ASCII", "line 5000 among CP932",
                                  "line 5000 among UTF-8"};
const char *const kFinished[] = {"件の部署をインポートしました。", "件のユーザをインポートしました。",
                                 "件のゲートをインポートしました。"};

} // namespace

class TestImportEncoding : public QObject
{
    Q_OBJECT
    ImportFixture fx;

    // The name stored for record `id` of `kind`; empty when there is none.
    QStringList storedName(int kind, int id) const
    {
        static const char *const sql[] = {"SELECT emp_name FROM m_emp WHERE emp_id = '%1'",
                                          "SELECT user_name FROM m_user WHERE user_id = '%1'",
                                          "SELECT zone_name FROM m_gate WHERE gate_id = '%1'"};
        const int width = kind == Users ? 10 : 5;
        return fx.db->column(QString::fromLatin1(sql[kind]).arg(id, width, 10, QLatin1Char('0')));
    }
    QString rowCounts() const
    {
        return fx.db
            ->column("SELECT count(*) FROM m_emp UNION ALL SELECT count(*) FROM m_user UNION ALL "
                     "SELECT count(*) FROM m_gate")
            .join(u' ');
    }

private slots:
    void init() { QVERIFY2(fx.setUp().isEmpty(), "no database"); }
    void cleanup() { fx.tearDown(); }

    void decision_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("place");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("refused");   // the file refused as UTF-8 (lines of a one-line file: 1)
        QTest::addColumn<bool>("asked");    // the question of a file read both ways
        QTest::addColumn<bool>("asCp932");  // the operator's answer: take it as CP932
        QTest::addColumn<QString>("stored"); // the name stored; empty: nothing imported
        const auto utf8 = [](const char16_t *t) { return QString::fromUtf16(t).toUtf8(); };
        const auto cp932 = [](const char16_t *t) { return zq::toCp932(QString::fromUtf16(t)); };
        struct Case
        {
            const char *what;
            QByteArray name;
            bool refused, asked, asCp932;
            QString stored;
        };
        // What the operator of each does when asked: a UTF-8 file is cancelled,
        // a CP932 file taken.
        const QList<Case> cases{
            {"UTF-8 Vietnamese", utf8(u"Phạm Minh Đức"), false, true, false, {}},
            {"UTF-8 Cyrillic", utf8(u"Иванов"), false, true, false, {}},
            {"UTF-8 Cyrillic CP932 cannot read", utf8(u"Пётр"), true, false, false, {}},
            {"UTF-8 simplified Chinese", utf8(u"张伟"), true, false, false, {}},
            {"UTF-8 Thai", utf8(u"สมชาย"), false, true, false, {}},
            {"UTF-8 Devanagari", utf8(u"राजेश"), true, false, false, {}},
            {"UTF-8 Kangxi radical", utf8(u"⾦田"), false, true, false, {}},
            {"UTF-8 copyright sign", utf8(u"©"), false, true, false, {}},
            {"UTF-8 section sign", utf8(u"§"), false, true, false, {}},
            {"UTF-8 e acute", utf8(u"é"), false, true, false, {}},
            {"UTF-8 kanji touching ASCII", utf8(u"亜A"), false, true, false, {}},
            {"UTF-8 beyond the BMP", utf8(u"𠮷野"), true, false, false, {}},
            {"CP932 half-width kana and digit", cp932(u"ﾅｶ1"), false, true, true, QStringLiteral("ﾅｶ1")},
            {"CP932 level-2 kanji", cp932(u"蝸溯搗"), false, true, true, QStringLiteral("蝸溯搗")},
            {"CP932 kanji", cp932(u"総務部"), false, false, false, QStringLiteral("総務部")},
            {"ASCII", "Tokyo", false, false, false, QStringLiteral("Tokyo")},
        };
        for (int kind : {Departments, Users, Gates}) {
            for (const Case &c : cases) {
                QTest::addRow("%s, %s, %s", kKindName[kind], c.what, kPlaceName[OneLine])
                    << kind << int(OneLine) << c.name << (c.refused ? 1 : 0) << c.asked << c.asCp932 << c.stored;
                // Deep in a long file, writing its 10000 records for one name the
                // operator takes (the decision is the same for the others).
                if (c.stored.isEmpty() || c.name == cp932(u"ﾅｶ1"))
                    QTest::addRow("%s, %s, %s", kKindName[kind], c.what, kPlaceName[AmongAscii])
                        << kind << int(AmongAscii) << c.name << (c.refused ? kDeepLine : 0) << c.asked
                        << c.asCp932 << c.stored;
            }
            // A CP932 file: no question whatever its line 5000 holds, nothing mojibake.
            QTest::addRow("%s, CP932 ﾅｶ1, %s", kKindName[kind], kPlaceName[AmongCp932])
                << kind << int(AmongCp932) << cp932(u"ﾅｶ1") << 0 << false << false << QStringLiteral("ﾅｶ1");
            if (kind == Departments)
                QTest::addRow("%s, CP932 蝸溯搗, %s", kKindName[kind], kPlaceName[AmongCp932])
                    << kind << int(AmongCp932) << cp932(u"蝸溯搗") << 0 << false << false << QStringLiteral("蝸溯搗");
            // A UTF-8 file whose line 5000 only UTF-8 reads: refused there, before anything is asked.
            QTest::addRow("%s, UTF-8 张伟, %s", kKindName[kind], kPlaceName[AmongUtf8])
                << kind << int(AmongUtf8) << utf8(u"张伟") << kDeepLine << false << false << QString();
            QTest::addRow("%s, UTF-8 Vietnamese, %s", kKindName[kind], kPlaceName[AmongUtf8])
                << kind << int(AmongUtf8) << utf8(u"Phạm Minh Đức") << 0 << true << false << QString();
        }
    }
    void decision()
    {
        QFETCH(int, kind);
        QFETCH(int, place);
        QFETCH(QByteArray, name);
        QFETCH(int, refused);
        QFETCH(bool, asked);
        QFETCH(bool, asCp932);
        QFETCH(QString, stored);
        const QString before = rowCounts();
        fx.takeAsCp932 = asCp932 ? zq::MsgResult::Yes : zq::MsgResult::No;
        const std::unique_ptr<frmIK_Import> dlg = importOf(kind);
        fx.start(*dlg, fx.rawFile(fileOf(kind, place, name)));
        const int lines = place == OneLine ? 1 : kLines;
        const int at = place == OneLine ? 1 : kDeepLine;
        if (refused) {
            QCOMPARE(fx.texts(), QStringList{refusal(refused)}); // nothing asked before
            QCOMPARE(fx.shown.first().icon, zq::MsgIcon::Critical);
        } else if (asked) {
            const zq::MsgRequest &q = fx.shown.first();
            QCOMPARE(q.buttons, zq::MsgButtons::YesNo);
            QCOMPARE(q.icon, zq::MsgIcon::Question);
            // The first line that reads two ways, both ways.
            const int first = place == AmongUtf8 ? 1 : at;
            QVERIFY2(q.text.contains(QStringLiteral("インポートファイルの %1件目：").arg(first)), qPrintable(q.text));
            if (first == at) {
                const QByteArray line = recordLine(kind, at, name).chopped(2);
                QVERIFY2(q.text.contains(QStringLiteral("CP932として読んだ場合： ") + zq::fromCp932(line)),
                         qPrintable(q.text));
                QVERIFY2(q.text.contains(QStringLiteral("UTF-8として読んだ場合： ") + QString::fromUtf8(line)),
                         qPrintable(q.text));
            }
            if (!asCp932)
                QCOMPARE(fx.shown.size(), 1); // cancelled: nothing more
        } else {
            QCOMPARE(fx.shown.first().buttons, zq::MsgButtons::OkCancel); // the first record's confirmation
        }
        if (stored.isEmpty()) {
            QCOMPARE(rowCounts(), before);
        } else {
            QCOMPARE(fx.lastLines().last(), QString::number(lines) + QString::fromUtf8(kFinished[kind]));
            QCOMPARE(storedName(kind, at), QStringList{stored});
        }
    }

    // The question shows the line as each encoding reads it, says what each
    // answer does, and Enter cancels.
    void questionText()
    {
        frmIK_ImportEmp dlg;
        fx.start(dlg, fx.rawFile(QStringLiteral("1,abc,\r\n61,Phạm Minh Đức,\r\n").toUtf8()));
        QCOMPARE(fx.texts(),
                 QStringList{QStringLiteral(
                     "このファイルはCP932（Shift_JIS）とUTF-8のどちらとしても読めますが、読み方によって内容が異なります。\r\n"
                     "インポートファイルの 2件目：\r\n"
                     "  CP932として読んだ場合： 61,Ph蘯｡m Minh ﾄ雪ｻｩc,\r\n"
                     "  UTF-8として読んだ場合： 61,Phạm Minh Đức,\r\n"
                     "\r\n"
                     "CP932（Shift_JIS）のファイルとしてインポートしますか？\r\n"
                     "（UTF-8で保存したファイルの場合は「いいえ」を選び、Shift_JIS（CP932）で保存してからインポートしてください。）")});
        QCOMPARE(fx.shown.first().defaultButton, std::optional<zq::MsgResult>(zq::MsgResult::No));
        QCOMPARE(fx.db->column("SELECT count(*) FROM m_emp"), QStringList{"1"});
    }

    // A UTF-8 byte-order mark decides on line 1, whatever follows.
    void byteOrderMark()
    {
        frmIK_ImportEmp dlg;
        fx.start(dlg, fx.rawFile("\xEF\xBB\xBF" "1,abc,\r\n2," + zq::toCp932(QStringLiteral("総務部")) + ",\r\n"));
        QCOMPARE(fx.texts(), QStringList{refusal(1)});
    }

    // A department named "ﾅｶ1" exported and imported again: the file reads
    // both ways, the operator takes it as CP932, the name comes back. Beside
    // a kanji name the file is CP932 alone, and nothing is asked.
    void halfWidthKanaRoundTrip()
    {
        fx.db->exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00001', 'ﾅｶ1', '')");
        const QString path = fx.db->filePath(QStringLiteral("emp.csv"));
        const auto exportAndClear = [&] {
            frmIK_Export out(frmIK_Export::Kind::Departments);
            out.txtFName()->setText(path);
            out.cmdStart()->click();
            fx.db->exec("DELETE FROM m_emp WHERE emp_id <> '00000'");
        };
        exportAndClear();
        fx.takeAsCp932 = zq::MsgResult::Yes;
        frmIK_ImportEmp dlg;
        fx.start(dlg, path);
        QCOMPARE(fx.shown.first().buttons, zq::MsgButtons::YesNo);
        QCOMPARE(fx.lastLines().last(), QStringLiteral("1件の部署をインポートしました。"));
        QCOMPARE(storedName(Departments, 1), QStringList{"ﾅｶ1"});

        fx.db->exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00002', '総務部', '')");
        exportAndClear();
        fx.takeAsCp932 = zq::MsgResult::No;
        fx.start(dlg, path);
        QCOMPARE(fx.shown.first().buttons, zq::MsgButtons::OkCancel);
        QCOMPARE(fx.lastLines().last(), QStringLiteral("2件の部署をインポートしました。"));
        QCOMPARE(storedName(Departments, 1), QStringList{"ﾅｶ1"});
        QCOMPARE(storedName(Departments, 2), QStringList{"総務部"});
    }
};

QTEST_MAIN(TestImportEncoding)
#include "test_importencoding.moc"
