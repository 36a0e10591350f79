// The CSV exchange format and the import's field checks: reading lines (CR LF,
// LF, CR, chunk borders), splitting them, describing a record, every check
// with its exact message, and the checks against the database.
#include "manager/gates/gatefields.h"
#include "manager/logs/checkimportitems.h"
#include "manager/logs/csvexchange.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using zq::logs::CheckImportItems;
using zq::logs::ImportRecord;

namespace {

// Ends with CR LF, so the "\r\n" that fullMessage() puts next shows as a blank line between the
// record and the error text. It must stay above kRecord, which copies it during static
// initialisation.
const QString kDescription = QStringLiteral("3件目のデータ：\r\n  部署ID\t\t: 7\r\n");
// The 3 is the record number that comes back in the expected texts as "3件目". fullMessage() has
// that number written out, so change both together.
const ImportRecord kRecord{3, kDescription};

// Builds the whole text expected from a failing check: the record's description, a blank line, the
// line naming record 3, then the reason. The tests compare the complete string, so a changed space
// or line end fails them.
QString fullMessage(const QString &lastLine)
{
    return kDescription + QStringLiteral("\r\nインポートファイルの 3件目にエラーがありました。\r\n") + lastLine;
}

} // namespace

// Each data function fills a table, and the function of the same name runs once per row. Message
// boxes are caught by a handler and collected in m_shown, so a test can compare what the operator
// would have read, and nothing waits for a click.
class TestCsvExchange : public QObject
{
    Q_OBJECT
    QList<zq::MsgRequest> m_shown;

    // Reduces the collected requests to their texts in the order shown. Comparing the whole list
    // also catches a message too many or one that is missing.
    QStringList texts() const
    {
        QStringList out;
        for (const zq::MsgRequest &r : m_shown)
            out << r.text;
        return out;
    }

private slots:
    void init()
    {
        // init() runs before each data row, so messages of one row cannot count in the next.
        m_shown.clear();
        // The handler answers Ok at once, which lets the checks run without a user. It captures
        // this, so cleanup() takes it out again after each row.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_shown << r;
            return zq::MsgResult::Ok;
        });
    }
    void cleanup() { zq::setMsgHandler({}); }

    void readLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("a,b\r\nc\r\n") << QStringList{"a,b", "c"};
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{"a", "b"};
        // No bytes give no lines at all, whereas a single CR LF gives one empty line. The text
        // before an end is a line even when it is empty, but nothing follows a final line end.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("empty line inside") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
        // Just the order CR LF counts as one end. Here the LF closes "a", and the CR then closes
        // an empty line before "b".
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        // Mixes double-byte characters, half-width katakana and "～", which CP932 maps to U+FF5E
        // while the strict Shift_JIS table maps the same bytes to U+301C. A reader using the wrong
        // table would return a different character.
        QTest::newRow("CP932") << zq::toCp932(QStringLiteral("山田,ﾔﾏﾀﾞ,～\r\n")) << QStringList{"山田,ﾔﾏﾀﾞ,～"};
        // CR as the last byte of the first 64 KiB read, LF the first of the next.
        QTest::newRow("CR LF across reads") << QByteArray(1000, 'x') + "\r\n" + QByteArray(64533, 'y') + "\r\nz"
                                            << QStringList{QString(1000, u'x'), QString(64533, u'y'), "z"};
        // The longest line (32767 double-byte characters) across reads.
        QTest::newRow("longest line across reads")
            << QByteArray(30000, 'a') + "\r\n" + zq::toCp932(QString(32767, u'名')) + "\r\nb"
            << QStringList{QString(30000, u'a'), QString(32767, u'名'), "b"};
    }
    void readLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing writes out QFile's buffer. The reader opens the same path next and would
        // otherwise find the data missing or cut short.
        f.close();

        zq::logs::CsvLineReader reader;
        QVERIFY(reader.open(path));
        for (int pass = 0; pass < 2; ++pass) { // the imports read the file twice
            QStringList read;
            QString line;
            // readLine() returns false both at the end of the file and on a read error, which is
            // why readFailed() is asked after the loop.
            while (reader.readLine(line))
                read << line;
            QCOMPARE(read, lines);
            QVERIFY(!reader.readFailed());
            QVERIFY(reader.rewind());
        }
        // The reader still has the first file open here, so this also covers a failed open() on a
        // reader already in use.
        QVERIFY(!reader.open(dir.filePath(QStringLiteral("missing.csv"))));
    }

    // A line beyond the longest allowed is cut where no line of 32767 CP932
    // characters reaches, refused as too long, and ends the reading: nothing
    // of it beyond that is kept, however long it is.
    void lineBeyondLimit_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<qint64>("size"); // the file's size; the rest is NUL bytes, never written
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("tooLong"); // the line refused as too long
        // The bytes after "1," are NULs with no CR or LF among them, so the whole file is one
        // line. The list of expected lines is empty because the returned text is checked by its
        // length alone.
        QTest::newRow("100 MB without a line end")
            << QByteArray("1,") << qint64(100) * 1024 * 1024 << QStringList{} << 1;
        QTest::newRow("one byte over, then more lines")
            << QByteArray("1,a\r\n" + QByteArray(int(zq::logs::kMaxCsvLineBytes) + 1, 'x') + "\r\n3,b\r\n") << qint64(0)
            << QStringList{"1,a", QString(int(zq::logs::kMaxCsvLineBytes) + 1, u'x')} << 2;
        // 32767 characters of two bytes are 65534 bytes, and the "x" makes 65535. The line has
        // 32768 characters, so a limit counted in characters would have to be set differently from
        // this one in bytes.
        QTest::newRow("double-byte characters, one byte over")
            << QByteArray(zq::toCp932(QString(32767, u'名')) + "x") << qint64(0)
            << QStringList{QString(32767, u'名') + "x"} << 1;
        // Cut inside a character: still too long, not a byte CP932 cannot read.
        QTest::newRow("double-byte characters, cut inside one")
            << zq::toCp932(QString(32768, u'名') + "\r\n") << qint64(0)
            << QStringList{QString(32767, u'名') + QChar(0xFFFD)} << 1;
    }
    void lineBeyondLimit()
    {
        QFETCH(QByteArray, start);
        QFETCH(qint64, size);
        QFETCH(QStringList, lines);
        QFETCH(int, tooLong);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(start);
        // Growing the file adds NUL bytes without building 100 MB in memory. A size of 0 means the
        // file stays as written above.
        if (size > 0)
            QVERIFY(f.resize(size));
        f.close();

        zq::logs::CsvLineReader reader;
        QVERIFY(reader.open(path));
        QCOMPARE(reader.lineCount(), tooLong);
        for (int pass = 0; pass < 2; ++pass) {
            QString line;
            for (int n = 1; n <= tooLong; ++n) {
                QVERIFY(reader.readLine(line));
                // Compares two conditions, so the fault must be set on the last line read and must
                // not be set on the good lines before it.
                QCOMPARE(reader.fault() == zq::logs::CsvLineFault::TooLong, n == tooLong);
                // Skips the text comparison for the 100 MB row, which gives no expected line.
                if (n <= lines.size())
                    QCOMPARE(line, lines[n - 1]);
            }
            // The size is in characters and the limit in bytes. A CP932 character takes at least
            // one byte, so a line cut at limit + 1 bytes cannot decode to more characters than
            // that.
            QVERIFY2(line.size() <= zq::logs::kMaxCsvLineBytes + 1, qPrintable(QString::number(line.size())));
            QVERIFY(!reader.readLine(line)); // nothing after it
            // A line that is too long is a fault of the content, not a read error, and the two are
            // reported separately.
            QVERIFY(!reader.readFailed());
            QVERIFY(reader.rewind());
        }
    }

    void split_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        // 151 names joined by commas give 150 commas. Both long rows below use this list, so their
        // expected fields are f1 to f100.
        QStringList many;
        for (int i = 1; i <= 151; ++i)
            many << QStringLiteral("f%1").arg(i);
        QTest::newRow("three") << "a,b,c" << QStringList{"a", "b", "c"};
        // Splitting never gives zero fields here: an empty line has one empty field, and a single
        // comma separates two.
        QTest::newRow("empty line") << "" << QStringList{""};
        QTest::newRow("only a comma") << "," << QStringList{"", ""};
        // Quotes have no special meaning for the splitter. They stay in the field, and
        // ChkFieldText later refuses a field that starts with one.
        QTest::newRow("spaces and quotes kept") << " a ,\"b\"" << QStringList{" a ", "\"b\""};
        // Fields after the hundredth are dropped: f101 to f151 neither appear nor get joined to
        // f100. The row after this one has exactly 100 and loses nothing.
        QTest::newRow("150 commas") << many.join(u',') << many.mid(0, 100);
        QTest::newRow("100 fields") << many.mid(0, 100).join(u',') << many.mid(0, 100);
    }
    void split()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        const zq::logs::CsvFields f = zq::logs::SplitCsvLine(line);
        QCOMPARE(f.count(), fields.size());
        // field() counts from 1, while the expected list counts from 0.
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(f.field(i + 1), fields[i]);
        // Asking one past the end gives an empty string, so a caller can read a missing column
        // without testing the count first.
        QCOMPARE(f.field(f.count() + 1), QString()); // a field the line lacks
    }

    void describeRecords()
    {
        using namespace zq::logs;
        // The true marks the ID as automatic and adds "（自動ID）" to its line. Columns in the last
        // list get "（省略時設定）". The empty remark still has its line, so the layout does not depend
        // on which values are filled.
        QCOMPARE(DescribeRecord({RecordKind::User, 12, {"0000000101", "山田", "Yamada", "00001", "総務部", "", "1"},
                                 true, {UserColumn::Authority}}),
                 QStringLiteral("12件目のデータ：\r\n"
                                "  ユーザID\t\t: 0000000101（自動ID）\r\n"
                                "  ユーザ名\t: 山田\r\n"
                                "  ユーザ名（ﾛｰﾏ字）\t: Yamada\r\n"
                                "  部署ID\t\t: 00001\r\n"
                                "  部署名\t\t: 総務部\r\n"
                                "  備考\t\t: \r\n"
                                "  権限\t\t: 1（省略時設定）\r\n"));
        // With the flag false and no columns listed, no line carries a mark. The ID stays "7", so
        // the description shows the value as handed in, without padding it to five digits.
        QCOMPARE(DescribeRecord({RecordKind::Department, 1, {"7", "営業部", "二課"}, false, {}}),
                 QStringLiteral("1件目のデータ：\r\n  部署ID\t\t: 7\r\n  部署名\t\t: 営業部\r\n  備考\t\t: 二課\r\n"));
        QCOMPARE(DescribeRecord({RecordKind::Gate, 2, {"1", "本館", "正面", "10.0.0.01", "10001", "", "1"}, false,
                                 {GateColumn::Port, GateColumn::Mode}}),
                 QStringLiteral("2件目のデータ：\r\n"
                                "  ゲートID\t\t: 1\r\n"
                                "  ゾーン\t\t: 本館\r\n"
                                "  ゲート名\t\t: 正面\r\n"
                                "  IPアドレス\t: 10.0.0.01\r\n"
                                "  ポート番号\t: 10001（省略時設定）\r\n"
                                "  備考\t\t: \r\n"
                                "  入退室区分\t: 1（省略時設定）\r\n"));
    }

    void duplicateTexts_data()
    {
        QTest::addColumn<int>("kind");
        // The text from right after the second record number to the end of that sentence. It
        // varies with the kind, and the rest of the message is the same for each.
        QTest::addColumn<QString>("middle");
        using K = zq::logs::DuplicateKind;
        QTest::newRow("user id") << int(K::UserId) << "件目のユーザIDが重複しています。";
        // This kind and the next are opposites: here one ID comes with two names, there one name
        // comes with two IDs.
        QTest::newRow("user department")
            << int(K::UserDepartmentName) << "件目の部署に、同一IDで異なる部署名が設定されています。";
        QTest::newRow("new department name under two ids")
            << int(K::UserDepartmentId) << "件目の部署に、同一部署名で異なる部署IDが設定されています。";
        QTest::newRow("department id") << int(K::DepartmentId) << "件目の部署IDが重複しています。";
        QTest::newRow("gate id") << int(K::GateId) << "件目のゲートIDが重複しています。";
        QTest::newRow("gate address") << int(K::GateIpAddress) << "件目のIPアドレスが重複しています。";
    }
    void duplicateTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, middle);
        // The kind travels through the data table as an int and is cast back here. With records 1
        // and 3 the sentence starts "1件目と 3件目の", and the description comes first as in the other
        // messages.
        QCOMPARE(zq::logs::InFileDuplicateText(kDescription, 1, 3, zq::logs::DuplicateKind(kind)),
                 kDescription + QStringLiteral("\r\nインポートファイル内の 1件目と 3") + middle
                     + QStringLiteral("\r\nインポートを中止します。"));
    }

    void fieldChecks_data()
    {
        // Names the method that fieldChecks() calls. A new name needs its own branch there, or the
        // row ends in QFAIL.
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("label");
        // The length for "fix" and "max". The other checks do not read it, and their rows pass 0.
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");   // the value after a passing check
        QTest::addColumn<QString>("message"); // the last line of a failing one; "" passes
        const QString required = QStringLiteral("が未入力です。インポートを中止します。");
        const QString numeric = QStringLiteral("が数字ではありません。インポートを中止します。");
        const QString oneTwo = QStringLiteral("権限に1, 2以外の値が入力されています。インポートを中止します。");
        const QString ipShape = QStringLiteral("IPアドレスの値が不正です。インポートを中止します。");
        const QString portRange = QStringLiteral("ポート番号が1～49151の範囲を超えています。インポートを中止します。");
        // Builds the range message for one part of the address, with the parts counted from 1 at
        // the left.
        auto ipRange = [](int part) {
            return QStringLiteral("IPアドレスの%1番目の値が0～255の範囲を超えています。インポートを中止します。").arg(part);
        };
        // Takes the columns in the order in which they are added above. Rows that fail give "" for
        // the value after the check, which fieldChecks() does not compare in that case.
        auto row = [](const char *name, const char *check, const char *label, int n, const QString &value,
                      const QString &after, const QString &message) {
            QTest::newRow(name) << QString::fromLatin1(check) << QString::fromUtf8(label) << n << value << after
                                << message;
        };
        row("required: empty", "required", "ユーザ名", 0, "", "", QStringLiteral("ユーザ名") + required);
        // Just an empty field counts as missing; the value is not trimmed first.
        row("required: a space is a value", "required", "ユーザ名", 0, " ", " ", "");
        row("numeric: digits", "numeric", "ユーザID", 0, "0123", "0123", "");
        // Emptiness is left to ChkRequired, so an optional number can go through this check
        // unfilled.
        row("numeric: empty passes", "numeric", "ユーザID", 0, "", "", "");
        row("numeric: leading space", "numeric", "ユーザID", 0, " 1", "", QStringLiteral("ユーザID") + numeric);
        // The full-width digit is a digit to Unicode, and QChar::isDigit() would accept it. The
        // check must take the ASCII digits alone.
        row("numeric: full-width digit", "numeric", "ユーザID", 0, "１", "", QStringLiteral("ユーザID") + numeric);
        row("numeric: sign", "numeric", "部署ID", 0, "-1", "", QStringLiteral("部署ID") + numeric);
        // The check also rewrites the value: "1" with length 10 gains nine zeros in front. Code
        // that runs after it sees the padded ID.
        row("fix length: padded", "fix", "ユーザID", 10, "1", "0000000001", "");
        row("fix length: exact", "fix", "部署ID", 5, "12345", "12345", "");
        row("fix length: eleven digits", "fix", "ユーザID", 10, "12345678901", "",
            QStringLiteral("ユーザIDの長さが既定（10文字）を超えています。インポートを中止します。"));
        // Length is counted in characters. 25 kanji take 50 bytes in CP932 and still pass a limit
        // of 25.
        row("max length: 25 characters", "max", "ユーザ名", 25, QString(25, u'漢'), QString(25, u'漢'), "");
        row("max length: 26 characters", "max", "ユーザ名", 25, QString(26, u'a'), "",
            QStringLiteral("ユーザ名の長さが既定（25文字）を超えています。インポートを中止します。"));
        const QString fullWidth = QStringLiteral("ユーザ名（ローマ字）に全角文字が含まれています。インポートを中止します。");
        row("single-byte: ASCII", "hankaku", "ユーザ名（ローマ字）", 0, "Yamada Taro", "Yamada Taro", "");
        // Half-width katakana take one byte each in CP932, so they pass beside ASCII.
        row("single-byte: half-width katakana", "hankaku", "ユーザ名（ローマ字）", 0, "ﾔﾏﾀﾞ ﾀﾛｳ", "ﾔﾏﾀﾞ ﾀﾛｳ", "");
        row("single-byte: full-width letter", "hankaku", "ユーザ名（ローマ字）", 0, "Ｙamada", "", fullWidth);
        row("single-byte: kana", "hankaku", "ユーザ名（ローマ字）", 0, "やまだ", "", fullWidth);
        // "é" has no CP932 code. It is refused with the same message as a full-width character.
        row("single-byte: not in CP932", "hankaku", "ユーザ名（ローマ字）", 0, "José", "", fullWidth);
        row("one or two: 1", "onetwo", "権限", 0, "1", "1", "");
        row("one or two: 2", "onetwo", "権限", 0, "2", "2", "");
        row("one or two: 3", "onetwo", "権限", 0, "3", "", oneTwo);
        // The value is compared as text, so "01" is refused although its number is 1. An empty
        // value is refused too, unlike in ChkNumeric.
        row("one or two: 01", "onetwo", "権限", 0, "01", "", oneTwo);
        row("one or two: empty", "onetwo", "権限", 0, "", "", oneTwo);
        row("no department: 00000", "nodept", "", 0, "00000", "",
            QStringLiteral("部署ID=00000（無所属）はインポートできません。インポートを中止します。"));
        row("no department: 00001", "nodept", "", 0, "00001", "00001", "");
        row("no gate: 00000", "nogate", "", 0, "00000", "",
            QStringLiteral("ゲートID=00000はインポートできません。インポートを中止します。"));
        row("no gate: 00001", "nogate", "", 0, "00001", "00001", "");
        // The parts are read as decimal numbers and written back without leading zeros: "001"
        // becomes 1 and "010" becomes 10, not the octal 8.
        row("ip: leading zeros dropped", "ip", "", 0, "192.168.001.010", "192.168.1.10", "");
        // The point at the end opens a fifth, empty part. The number of parts is judged first, so
        // this gives the shape message and not the one for an empty part.
        row("ip: trailing point", "ip", "", 0, "192.168.1.1.", "", ipShape);
        row("ip: three parts", "ip", "", 0, "192.168.1", "", ipShape);
        row("ip: empty part 2", "ip", "", 0, "192..1.1", "",
            QStringLiteral("IPアドレスの2番目が未入力です。インポートを中止します。"));
        row("ip: letters in part 3", "ip", "", 0, "192.168.a.1", "",
            QStringLiteral("IPアドレスの3番目が数字ではありません。インポートを中止します。"));
        row("ip: 256", "ip", "", 0, "192.168.1.256", "", ipRange(4));
        row("ip: 99999", "ip", "", 0, "192.168.1.99999", "", ipRange(4));
        // This number exceeds even 64 bits (about 1.8e19). It must be reported as out of range,
        // not wrap round to a small value or count as not numeric.
        row("ip: twenty digits", "ip", "", 0, "99999999999999999999.0.0.1", "", ipRange(1));
        row("port: 49151", "port", "ポート番号", 0, "49151", "49151", "");
        row("port: 0, which no gate listens on", "port", "ポート番号", 0, "0", "", portRange);
        row("port: 1", "port", "ポート番号", 0, "00001", "1", "");
        // Six characters are fine as long as the number is in range: "010001" is stored as
        // "10001".
        row("port: leading zero", "port", "ポート番号", 0, "010001", "10001", "");
        row("port: 49152", "port", "ポート番号", 0, "49152", "", portRange);
        row("port: twenty digits", "port", "ポート番号", 0, "99999999999999999999", "", portRange);
        // A valid TCP port, but above the accepted maximum of 49151.
        row("port: 65535", "port", "ポート番号", 0, "65535", "", portRange);
        const QString quoted = QStringLiteral("が「\"」で始まっています。「\"」で囲まれた項目は読み込めません。"
                                              "「\"」を付けずに保存してからインポートしてください。インポートを中止します。");
        const QString control = QStringLiteral("に制御文字が含まれています。インポートを中止します。");
        // A quote is refused just as the first character. Here a space comes first and a pair of
        // quotes follows later, and the value passes unchanged.
        row("text: spaces, a quote inside", "text", "備考", 0, " 2F \"A\"", " 2F \"A\"", "");
        row("text: empty", "text", "備考", 0, "", "", "");
        row("text: quoted", "text", "部署名", 0, "\"営業", "", QStringLiteral("部署名") + quoted);
        row("text: a lone quote", "text", "備考", 0, "\"", "", QStringLiteral("備考") + quoted);
        // The NUL is added as a QChar, because a plain C string would end at it and the test value
        // would lose its second half.
        row("text: NUL", "text", "部署名", 0, QStringLiteral("部") + QChar(0) + QStringLiteral("署"), "",
            QStringLiteral("部署名") + control);
        row("text: tab", "text", "備考", 0, "a\tb", "", QStringLiteral("備考") + control);
        row("text: unit separator", "text", "備考", 0, "a\x1F", "", QStringLiteral("備考") + control);
        row("text: DEL", "text", "備考", 0, "\x7F", "", QStringLiteral("備考") + control);
        // U+0080 is a control character in Unicode, but this check lets it pass. The refused ones
        // in these rows are below U+0020 or U+007F.
        row("text: U+0080 and beyond", "text", "備考", 0, QStringLiteral("\u0080～ｱ"), QStringLiteral("\u0080～ｱ"), "");
    }
    void fieldChecks()
    {
        QFETCH(QString, check);
        QFETCH(QString, label);
        QFETCH(int, n);
        QFETCH(QString, value);
        QFETCH(QString, after);
        QFETCH(QString, message);
        // No database is opened in this test, so these checks must work on the value alone.
        CheckImportItems c;
        // The checks return true when the value is refused, the reverse of the usual meaning of a
        // bool result.
        bool failed = true;
        if (check == "required")
            failed = c.ChkRequired(value, label, kRecord);
        else if (check == "numeric")
            failed = c.ChkNumeric(value, label, kRecord);
        else if (check == "fix")
            failed = c.ChkFixLength(value, n, label, kRecord);
        else if (check == "max")
            failed = c.ChkMaxLength(value, n, label, kRecord);
        else if (check == "hankaku")
            failed = c.ChkHankaku(value, label, kRecord);
        else if (check == "onetwo")
            failed = c.ChkOneTwo(value, label, kRecord);
        else if (check == "nodept")
            failed = c.ChkNoDeptId(value, kRecord);
        else if (check == "nogate")
            failed = c.ChkNoGateId(value, kRecord);
        else if (check == "ip")
            failed = c.ChkIpAddress(value, kRecord);
        else if (check == "port")
            failed = c.ChkPortNo(value, label, kRecord);
        else if (check == "text")
            failed = c.ChkFieldText(value, label, kRecord);
        else
            QFAIL("unknown check");

        if (message.isEmpty()) {
            QVERIFY(!failed);
            // The value was passed to the check and may have been rewritten by it, for example
            // padded or stripped of zeros. Checks that do not rewrite have the same text in both
            // columns.
            QCOMPARE(value, after);
            QVERIFY(m_shown.isEmpty());
        } else {
            QVERIFY(failed);
            // Exactly one message may appear for a refused value. This also makes the first()
            // calls below valid, as QCOMPARE leaves the test on a mismatch.
            QCOMPARE(texts(), QStringList{fullMessage(message)});
            QCOMPARE(m_shown.first().icon, zq::MsgIcon::Critical);
            QCOMPARE(m_shown.first().buttons, zq::MsgButtons::Ok);
        }
    }

    // What the gate screen stores, the gate import takes, and nothing else:
    // an exported gate always imports again.
    void portRuleOfScreenAndImport_data()
    {
        QTest::addColumn<QString>("port");
        for (const char *p : {"1", "3001", "10001", "49151", "49152", "65535", "0", "00000", "99999", "030001"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void portRuleOfScreenAndImport()
    {
        QFETCH(QString, port);
        CheckImportItems c;
        // ChkPortNo may rewrite its argument ("010001" becomes "10001"), so it gets a copy and the
        // two screen functions below judge the text as typed.
        QString value = port;
        const bool imports = !c.ChkPortNo(value, QStringLiteral("ポート番号"), kRecord);
        // The table holds no expected result: the test demands that both sides agree. Which ports
        // pass is fixed by the port rows of fieldChecks, so a new limit has to be changed on both
        // sides and there.
        QCOMPARE(imports, zq::gates::IsPortText(port));
        QCOMPARE(imports, zq::gates::GatePortValue(port).has_value());
        QCOMPARE(zq::gates::IsGateIdText(QStringLiteral("0")), false);
    }

    void databaseChecks()
    {
        // Declared before the checks object and therefore destroyed after it, so the database
        // outlives the object that queries it.
        zq::test::ManagerDb db;
        const QString err = db.open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        db.exec(QStringLiteral("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES "
                               "('00001', '総務部', 'a'), ('00002', '営業部', ''), ('00003', '営業部', ''), "
                               "('00004', 'O''Neil部', '')"));
        db.exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, user_bikou, gauthority) "
                               "VALUES ('0000000001', '山田', 'Yamada', '00001', 'r', 2)"));
        db.addGate(QStringLiteral("00001"), QStringLiteral("10.0.0.1"), QStringLiteral("3001"));
        CheckImportItems c;

        const QString inUse = QStringLiteral("が既に使用されています。インポートを中止します。");
        // Returns true when the ID is found, shows the message, and leaves the row it found in
        // userRec(). The comparison below reads that row.
        QVERIFY(c.ChkUserIdUsed(QStringLiteral("0000000001"), QStringLiteral("ユーザID"), kRecord));
        const zq::logs::UserRow &u = c.userRec();
        // Read before the next ChkUserIdUsed call, which replaces the record. The authority is
        // stored as the number 2 and arrives as the text "2".
        QCOMPARE((QStringList{u.user_id, u.user_name, u.user_yomi, u.emp_id, u.user_bikou, u.gauthority}),
                 (QStringList{"0000000001", "山田", "Yamada", "00001", "r", "2"}));
        QVERIFY(!c.ChkUserIdUsed(QStringLiteral("0000000002"), QStringLiteral("ユーザID"), kRecord));
        QCOMPARE(c.userRec().user_name, QString()); // a missing row reads empty
        QVERIFY(c.ChkEmpIdUsed(QStringLiteral("00001"), QStringLiteral("部署ID"), kRecord));
        QCOMPARE(c.empRec().emp_bikou, QStringLiteral("a"));
        QVERIFY(!c.ChkEmpIdUsed(QStringLiteral("00009"), QStringLiteral("部署ID"), kRecord));
        QVERIFY(c.ChkGateIdUsed(QStringLiteral("00001"), QStringLiteral("ゲートID"), kRecord));
        QCOMPARE(c.gateRec().port_no, QStringLiteral("3001"));
        QVERIFY(!c.ChkGateIdUsed(QStringLiteral("00002"), QStringLiteral("ゲートID"), kRecord));
        QVERIFY(c.ChkIpAddrUsed(QStringLiteral("10.0.0.1"), QStringLiteral("IPアドレス"), kRecord));
        QVERIFY(!c.ChkIpAddrUsed(QStringLiteral("10.0.0.2"), QStringLiteral("IPアドレス"), kRecord));
        // The quotes must be matched as part of the address. If they ended the SQL string, the
        // condition would hold for the one gate in the table and the check would return true.
        QVERIFY(!c.ChkIpAddrUsed(QStringLiteral("x' OR '1'='1"), QStringLiteral("IPアドレス"), kRecord));
        // Four lookups found something and each gave one message, in the order of the calls. The
        // five that found nothing must stay silent.
        QCOMPARE(texts(), (QStringList{fullMessage(QStringLiteral("ユーザID") + inUse),
                                       fullMessage(QStringLiteral("部署ID") + inUse),
                                       fullMessage(QStringLiteral("ゲートID") + inUse),
                                       fullMessage(QStringLiteral("IPアドレス") + inUse)}));
    }

    void departmentPairs_data()
    {
        // Chooses the method: true for ChkEmpPairAuto, false for ChkEmpPair. They differ in what
        // may be unknown or left empty, and in their message.
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("idAfter");
        QTest::newRow("auto: registered pair") << true << "00001" << "総務部" << true << "00001";
        // ChkEmpPairAuto accepts a department when neither its ID nor its name is registered. If
        // just one of them is known, as in the rows "new id, known name" and "known id, new name",
        // the pair is refused.
        QTest::newRow("auto: both new") << true << "00009" << "新部署" << true << "00009";
        QTest::newRow("auto: id of another name") << true << "00001" << "営業部" << false << "00001";
        QTest::newRow("auto: new id, known name") << true << "00009" << "総務部" << false << "00009";
        QTest::newRow("auto: known id, new name") << true << "00001" << "新部署" << false << "00001";
        QTest::newRow("pair: id alone") << false << "00001" << "" << true << "00001";
        QTest::newRow("pair: name alone fills the id") << false << "" << "総務部" << true << "00001";
        QTest::newRow("pair: name with a quote") << false << "" << "O'Neil部" << true << "00004";
        // Two departments have this name and the lower ID wins. The table gets 00003 before 00002,
        // so taking the first row inserted would give the wrong one.
        QTest::newRow("pair: shared name takes the first id") << false << "" << "営業部" << true << "00002";
        // A name two departments share still belongs to each of them.
        QTest::newRow("pair: second of a shared name") << false << "00003" << "営業部" << true << "00003";
        QTest::newRow("auto: second of a shared name") << true << "00003" << "営業部" << true << "00003";
        QTest::newRow("pair: both match") << false << "00001" << "総務部" << true << "00001";
        // Passes although the test itself inserts no department 00000.
        QTest::newRow("pair: no department") << false << "00000" << "無所属" << true << "00000";
        QTest::newRow("pair: unknown id") << false << "00009" << "" << false << "00009";
        QTest::newRow("pair: unknown name") << false << "" << "無い部署" << false << "";
        // ChkEmpPair needs at least one half of the pair. With both empty it fails and the ID
        // stays empty.
        QTest::newRow("pair: neither") << false << "" << "" << false << "";
        QTest::newRow("pair: mismatch") << false << "00001" << "営業部" << false << "00001";
    }
    void departmentPairs()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(bool, passes);
        QFETCH(QString, idAfter);
        zq::test::ManagerDb db;
        const QString err = db.open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        db.exec(QStringLiteral("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', '総務部'), "
                               "('00003', '営業部'), ('00002', '営業部'), ('00004', 'O''Neil部')"));
        CheckImportItems c;
        // The ID goes in as a variable because ChkEmpPair fills it when just the name is given: ""
        // with 総務部 comes back as 00001.
        const bool failed = automatic ? c.ChkEmpPairAuto(id, name, kRecord) : c.ChkEmpPair(id, name, kRecord);
        QCOMPARE(!failed, passes);
        // Compared for refused rows as well: a failed check must leave the ID as it was.
        QCOMPARE(id, idAfter);
        const QString last = automatic
                                 ? QStringLiteral("部署IDと部署名の組み合わせが登録済データと異なります。インポートを中止します。")
                                 : QStringLiteral("部署が未登録か、または部署ID・部署名の組み合わせが不正です。"
                                                  "インポートを中止します。");
        QCOMPARE(texts(), passes ? QStringList{} : QStringList{fullMessage(last)});
    }
};

QTEST_MAIN(TestCsvExchange)
#include "test_csvexchange.moc"
