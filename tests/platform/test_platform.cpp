#include "platform/codepage.h"
#include "platform/datafolder.h"
#include "platform/inifile.h"
#include "platform/textfile.h"
#include "platform/versionnote.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {
// A disk that is full after `room` more bytes: the file size limit of this
// process, with SIGXFSZ ignored so that writes beyond it fail with EFBIG like
// writes to a full disk fail with ENOSPC. Restored when the object goes.
class FullDiskAfter
{
public:
    explicit FullDiskAfter(qint64 fileSize, qint64 room)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = rlim_t(fileSize + room);
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDiskAfter()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void cp932_roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("a,b") << QByteArray("a,b");
        // The wave dash is the character plain SHIFT_JIS tables get wrong.
        QTest::newRow("wave dash") << QStringLiteral("～") << QByteArray("\x81\x60");
        QTest::newRow("halfwidth kana") << QStringLiteral("ﾊﾞｰ") << QByteArray("\xCA\xDE\xB0");
        QTest::newRow("kanji") << QStringLiteral("終了") << QByteArray("\x8F\x49\x97\xB9");
        QTest::newRow("nec circled") << QStringLiteral("①") << QByteArray("\x87\x40");
    }
    void cp932_roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(zq::toCp932(text), bytes);
        QCOMPARE(zq::fromCp932(bytes), text);
    }
    void cp932_unmappableAndInvalid()
    {
        QCOMPARE(zq::toCp932(QStringLiteral("a😀b")), QByteArray("a?b"));
        QCOMPARE(zq::fromCp932(QByteArray("a\x81")), QStringLiteral("a\uFFFD"));
    }

    // Files that must be CP932: a byte sequence it cannot read gives nothing;
    // text saved as UTF-8 is told apart as well-formed UTF-8 beyond ASCII even
    // where CP932 could read it (which reading a file takes: test_encodingevidence).
    void cp932_strict_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cp932");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ASCII") << QByteArray("1,abc") << true << false;
        QTest::newRow("CP932 kanji and wave dash") << zq::toCp932(QStringLiteral("総務部～")) << true << false;
        QTest::newRow("CP932 half-width kana") << zq::toCp932(QStringLiteral("ﾔﾏﾀﾞ")) << true << false;
        // CP932 bytes that are well-formed UTF-8 too, read there as Latin and Hebrew.
        QTest::newRow("CP932 half-width kana, UTF-8 by chance")
            << zq::toCp932(QStringLiteral("31,ﾆｼ,\r\n32,ﾄｳﾖｳ,")) << true << true;
        QTest::newRow("UTF-8 kanji") << QStringLiteral("開発部").toUtf8() << true << true;
        QTest::newRow("UTF-8 hiragana") << QStringLiteral("a,やまだ").toUtf8() << false << true;
        QTest::newRow("UTF-8 full-width digit") << QStringLiteral("１").toUtf8() << false << true;
        QTest::newRow("UTF-8 half-width kana") << QStringLiteral("ﾆｼ").toUtf8() << false << true;
        QTest::newRow("UTF-8 ideographic comma") << QStringLiteral("、").toUtf8() << false << true;
        QTest::newRow("UTF-8 accent") << QStringLiteral("José").toUtf8() << true << true;
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" "1") << false << true;
        QTest::newRow("UTF-8 kanji, then a lone 0x80")
            << QByteArray(QStringLiteral("開発").toUtf8() + "\x80") << false << false;
        QTest::newRow("lone 0x80") << QByteArray("a\x80") << false << false;
        QTest::newRow("cut lead byte") << QByteArray("a\x81") << false << false;
        QTest::newRow("over-long UTF-8") << QByteArray("\xC0\xAF") << true << false;
    }
    void cp932_strict()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cp932);
        QFETCH(bool, utf8);
        const std::optional<QString> text = zq::fromCp932Strict(bytes);
        QCOMPARE(text.has_value(), cp932);
        if (text)
            QCOMPARE(*text, zq::fromCp932(bytes));
        QCOMPARE(zq::isUtf8BeyondAscii(bytes), utf8);
    }

    void ini_profileSemantics()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ZQM2.ini");
        writeFile(path, zq::toCp932(QStringLiteral(
            "; comment\r\n"
            "orphan=1\r\n"
            "[File]\r\n"
            "  f_gatelock = GateLock.dat  \r\n"
            "F_TEMPLATE=\"テンプレート.dat\"\r\n"
            "EMPTY=\r\n"
            "F_GATELOCK=second.dat\r\n"
            "[ interval ]\r\n"
            "WAIT_SEC=1500ms\r\n"
            "NEG=-20\r\n"
            "TEXT=abc\r\n")));
        zq::IniFile ini(path);
        QVERIFY(ini.exists());
        QCOMPARE(ini.getString("FILE", "F_GATELOCK"), QStringLiteral("GateLock.dat"));
        QCOMPARE(ini.getString("file", "f_template"), QStringLiteral("テンプレート.dat"));
        QCOMPARE(ini.value("FILE", "EMPTY"), std::optional<QString>(QString()));
        QCOMPARE(ini.value("FILE", "ORPHAN"), std::nullopt);
        QCOMPARE(ini.getString("FILE", "MISSING", "dflt"), QStringLiteral("dflt"));
        QCOMPARE(ini.getInt("INTERVAL", "WAIT_SEC", 1000), 1500);
        QCOMPARE(ini.getInt("INTERVAL", "NEG", 1000), -20);
        QCOMPARE(ini.getInt("INTERVAL", "TEXT", 1000), 0);
        QCOMPARE(ini.getInt("INTERVAL", "NONE", 1000), 1000);

        zq::IniFile missing(dir.filePath("none.ini"));
        QVERIFY(!missing.exists());
        QCOMPARE(missing.getString("FILE", "F_GATELOCK", "x"), QStringLiteral("x"));
    }

    // [FILE] DATA_DIR names the folder of the written files; without it
    // they lie beside the INI file (the program folder).
    void dataFolder_data()
    {
        QTest::addColumn<QByteArray>("line");  // the [FILE] line; empty: no key
        QTest::addColumn<QString>("folder");   // relative to the INI's folder, or absolute
        QTest::newRow("no key") << QByteArray() << ".";
        QTest::newRow("empty value") << QByteArray("DATA_DIR=") << ".";
        QTest::newRow("absolute") << QByteArray("DATA_DIR=/var/opt/OrvelWorks/ZQM2/") << "/var/opt/OrvelWorks/ZQM2";
        QTest::newRow("relative, case-insensitive key") << QByteArray("data_dir = ../data") << "../data";
        QTest::newRow("commented out") << QByteArray(";DATA_DIR=/var/opt/OrvelWorks/ZQM2") << ".";
    }
    void dataFolder()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString ini = dir.filePath("bin/ZQM2.ini");
        QVERIFY(QDir().mkpath(dir.filePath("bin")));
        writeFile(ini, "[FILE]\r\nF_GATELOCK=GateLock.dat\r\n" + line + "\r\n[DATABASE]\r\nDATA_DIR=/elsewhere\r\n");
        const QString expected = QDir::cleanPath(QDir(dir.filePath("bin")).absoluteFilePath(folder));
        QCOMPARE(zq::dataFolderOf(ini), expected);
        QCOMPARE(zq::dataPathOf(ini, "errorlog.txt"), expected + "/errorlog.txt");
        QCOMPARE(zq::dataPathOf(ini, "sub/GateLock.dat"), expected + "/sub/GateLock.dat");
        QCOMPARE(zq::dataPathOf(ini, "/abs/template.dat"), QStringLiteral("/abs/template.dat"));
    }

    // The running program reads its data folder once: a ZQM2.ini changed
    // while it runs moves nothing until the folder is forgotten. Run in a copy
    // of this program in a folder of its own, with a ZQM2.ini there.
    void dataFolderReadOnce()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath("test_platform");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writeFile(dir.filePath("ZQM2.ini"), "[FILE]\r\nDATA_DIR=/first\r\n");
        QProcess run;
        run.start(copy, {"--data-folder-twice"});
        QVERIFY(run.waitForFinished(-1));
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 QStringList({"/first/errorlog.txt", "/first", "/second/errorlog.txt"}));
    }

    void appendLine_bytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        QVERIFY(zq::appendCp932Line(path, QStringLiteral("2008/07/05,09:04:03,9001,ゲート")));
        QVERIFY(zq::appendCp932Line(path, QStringLiteral("x")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("2008/07/05,09:04:03,9001,\x83\x51\x81\x5B\x83\x67\r\nx\r\n"));
        QVERIFY(!zq::appendCp932Line(dir.filePath("no/such/dir/log.txt"), QStringLiteral("x")));
    }

    // A link in place of the log: followed by default, refused (nothing
    // written anywhere) when asked; a new file is still made.
    void appendLine_linkRule()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("target.txt");
        const QString link = dir.filePath("Patch_Log.txt");
        writeFile(target, "kept\r\n");
        QVERIFY(QFile::link(target, link));
        QVERIFY(!zq::appendCp932Line(link, QStringLiteral("x"), zq::LinkRule::Refuse));
        QCOMPARE(readFile(target), QByteArray("kept\r\n"));
        QVERIFY(zq::appendCp932Line(link, QStringLiteral("x")));
        QCOMPARE(readFile(target), QByteArray("kept\r\nx\r\n"));
        QVERIFY(zq::appendCp932Line(dir.filePath("new.txt"), QStringLiteral("y"), zq::LinkRule::Refuse));
        QCOMPARE(readFile(dir.filePath("new.txt")), QByteArray("y\r\n"));
    }

    void appendLine_allOrNothingOnFullDisk_data()
    {
        QTest::addColumn<int>("room"); // bytes the disk still takes
        QTest::addColumn<bool>("written");
        // "ゲート,9001" is 11 bytes in CP932, 13 with CR LF.
        QTest::newRow("full") << 0 << false;
        QTest::newRow("inside a double-byte character") << 1 << false;
        QTest::newRow("before the LF") << 12 << false;
        QTest::newRow("exactly enough") << 13 << true;
    }
    void appendLine_allOrNothingOnFullDisk()
    {
        QFETCH(int, room);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        QVERIFY(zq::appendCp932Line(path, QStringLiteral("first")));
        bool appended;
        {
            FullDiskAfter disk(QFileInfo(path).size(), room);
            QVERIFY(disk.ok());
            appended = zq::appendCp932Line(path, QStringLiteral("ゲート,9001"));
        }
        QCOMPARE(appended, written);
        // Space is back: the next line starts a line of its own.
        QVERIFY(zq::appendCp932Line(path, QStringLiteral("next")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("first\r\n") + (written ? QByteArray("\x83\x51\x81\x5B\x83\x67,9001\r\n") : QByteArray())
                                  + QByteArray("next\r\n"));
    }

    void versionNote_ofBuiltFile()
    {
        const auto v = zq::readVersionNote(QStringLiteral(VERSIONED_FIXTURE));
        QVERIFY(v.has_value());
        QCOMPARE(v->toString(), QStringLiteral("2.2.0.10"));
        // A program built without the note has no version.
        QCOMPARE(zq::readVersionNote(QStringLiteral("/bin/sh")), std::nullopt);
    }

    void versionNote_malformedFiles()
    {
        QFile fixture(QStringLiteral(VERSIONED_FIXTURE));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray elf = fixture.readAll();
        QTemporaryDir dir;
        const QString path = dir.filePath("bad");
        // Truncations at every interesting length and corrupted headers: never a
        // crash, never a version from damaged data.
        QList<QByteArray> cases{QByteArray(), QByteArray("\x7f" "ELF"), elf.left(52), elf.left(64),
                                elf.left(elf.size() / 2), QByteArray(4096, '\xff')};
        QByteArray hugeTable = elf;
        hugeTable[0x3C] = '\xff'; hugeTable[0x3D] = '\xff'; // shnum 65535
        hugeTable[0x38] = '\xff'; hugeTable[0x39] = '\xff'; // phnum 65535
        cases << hugeTable;
        QByteArray bigEndian = elf;
        bigEndian[5] = 2;
        cases << bigEndian;
        for (const QByteArray &bytes : cases) {
            writeFile(path, bytes);
            const auto v = zq::readVersionNote(path);
            QVERIFY(!v.has_value() || v->toString() == QStringLiteral("2.2.0.10"));
        }
        QVERIFY(!zq::readVersionNote(dir.filePath("missing")).has_value());
    }
};

// --data-folder-twice: the data file as first read, again after ZQM2.ini of
// the program folder names another folder, then once the folder is forgotten.
static int dataFolderTwice()
{
    const QString first = zq::dataFile("errorlog.txt");
    QFile ini(QCoreApplication::applicationDirPath() + "/ZQM2.ini");
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) || ini.write("[FILE]\r\nDATA_DIR=/second\r\n") < 0)
        return 2;
    ini.close();
    const QString again = zq::dataFolder();
    zq::forgetDataFolder();
    const QByteArray out = (first + '\n' + again + '\n' + zq::dataFile("errorlog.txt") + '\n').toLocal8Bit();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--data-folder-twice") == 0)
        return dataFolderTwice();
    TestPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_platform.moc"
