// ReadIniFile: the two [FILE] keys of ZQM2.ini and the messages for missing ones.
#include "manager/shell/inifile.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/withoutcapabilities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Runs ReadIniFile against INI files written to temporary folders and checks its return value, the
// two global paths it fills and the message box it raises. A message handler installed before each
// test stands in for the dialog and collects requests in m_shown, so nothing waits for an
// operator. The keys rows give the content and the raw values expected, which the test resolves
// against the data folder; unreadableFile covers a file that exists but cannot be read.
class TestIniFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QList<zq::MsgRequest> m_shown;

private slots:
    // Qt Test calls this before each data row too, so paths and messages left by one row cannot
    // satisfy the next.
    void init()
    {
        m_shown.clear();
        g_GateLockPath.clear();
        g_TemplatePath.clear();
        zq::setAppTitle(QStringLiteral("ZQ-VELM Manager 2 (Mifare)"));
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_shown << r;
            return zq::MsgResult::Ok;
        });
    }
    void cleanup() { zq::setMsgHandler({}); }

    void keys_data()
    {
        QTest::addColumn<QByteArray>("content"); // nullptr: no file at all
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        // This and tmpl hold the value as parsed, before keys() makes it absolute; empty means the
        // global must stay empty.
        QTest::addColumn<QString>("gateLock");
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("dataDir"); // where relative paths lie; empty: the INI's folder
        const QString bad = QStringLiteral("ZQM2.INIファイルの記述が不正です。(%1)");
        QTest::newRow("both keys")
            << QByteArray("[FILE]\r\nF_GATELOCK=GateLock.dat\r\nF_TEMPLATE=template.dat\r\n") << true
            << QString() << "GateLock.dat" << "template.dat" << QString();
        // The F_GATELOCK under [DATABASE] is a decoy: reading it would yield "wrong". Blanks
        // around the value and the quotes must be gone from the result.
        QTest::newRow("case-insensitive, comments, other sections")
            << QByteArray("[DATABASE]\r\nF_GATELOCK=wrong\r\n; note\r\n[file]\r\nf_gatelock = /x/lock.dat \r\n"
                          "F_Template=\"/x/t.dat\"\r\n")
            << true << QString() << "/x/lock.dat" << "/x/t.dat" << QString();
        // The lock path is expected although the read fails, since F_GATELOCK is stored before
        // F_TEMPLATE is found missing.
        QTest::newRow("template missing")
            << QByteArray("[FILE]\r\nF_GATELOCK=GateLock.dat\r\n") << false << bad.arg("F_TEMPLATE")
            << "GateLock.dat" << QString() << QString();
        QTest::newRow("both missing: only the first message")
            << QByteArray("[FILE]\r\n") << false << bad.arg("F_GATELOCK") << QString() << QString() << QString();
        // F_TEMPLATE is valid here, yet its path stays empty: the read ends at the first bad key.
        QTest::newRow("empty value counts as missing")
            << QByteArray("[FILE]\r\nF_GATELOCK=\r\nF_TEMPLATE=template.dat\r\n") << false
            << bad.arg("F_GATELOCK") << QString() << QString() << QString();
        QTest::newRow("empty template value")
            << QByteArray("[FILE]\r\nF_GATELOCK=a\r\nF_TEMPLATE=\r\n") << false << bad.arg("F_TEMPLATE")
            << "a" << QString() << QString();
        QTest::newRow("no INI file") << QByteArray() << false << bad.arg("F_GATELOCK") << QString()
                                     << QString() << QString();
        // The bytes 83 51 are one CP932 character whose second byte is also ASCII Q, so decoding
        // byte by byte would give another name.
        QTest::newRow("CP932 path")
            << QByteArray("[FILE]\r\nF_GATELOCK=\x83\x51.dat\r\nF_TEMPLATE=t\r\n") << true << QString()
            << QStringLiteral("ゲ.dat") << "t" << QString();
        QTest::newRow("a value is cut to 254 characters")
            << QByteArray("[FILE]\r\nF_GATELOCK=") + QByteArray(300, 'a') + "\r\nF_TEMPLATE=t\r\n" << true
            << QString() << QString(254, QLatin1Char('a')) << "t" << QString();
        // DATA_DIR moves only the relative lock path, to /var/opt/OrvelWorks/ZQM2/GateLock.dat;
        // the absolute template path stays as it is.
        QTest::newRow("a data folder of its own")
            << QByteArray("[FILE]\r\nDATA_DIR=/var/opt/OrvelWorks/ZQM2\r\nF_GATELOCK=GateLock.dat\r\n"
                          "F_TEMPLATE=/x/t.dat\r\n")
            << true << QString() << "GateLock.dat" << "/x/t.dat" << "/var/opt/OrvelWorks/ZQM2";
        // DATA_DIR comes last in the section, so it must apply to keys above it as well.
        QTest::newRow("a data folder relative to the INI's")
            << QByteArray("[FILE]\r\nF_GATELOCK=lock/GateLock.dat\r\nF_TEMPLATE=template.dat\r\nDATA_DIR=../data\r\n")
            << true << QString() << "lock/GateLock.dat" << "template.dat" << m_dir.filePath("../data");
    }
    void keys()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QString, gateLock);
        QFETCH(QString, tmpl);
        QFETCH(QString, dataDir);
        const QDir base(dataDir.isEmpty() ? m_dir.path() : dataDir);
        // An empty value is passed through because absoluteFilePath would turn it into the folder
        // itself. cleanPath folds the ".." of a relative data folder.
        const auto inData = [&base](const QString &v) { return v.isEmpty() ? v : QDir::cleanPath(base.absoluteFilePath(v)); };
        const QString path = m_dir.filePath(QStringLiteral("ZQM2.ini"));
        // m_dir is shared by the rows; without this the "no INI file" row would read its
        // predecessor's file.
        QFile::remove(path);
        if (!content.isEmpty()) {
            // The file object's scope ends before ReadIniFile runs, which flushes and closes it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(ReadIniFile(path), ok);
        QCOMPARE(g_GateLockPath, inData(gateLock));
        QCOMPARE(g_TemplatePath, inData(tmpl));
        if (message.isEmpty()) {
            QVERIFY(m_shown.isEmpty());
        } else {
            QCOMPARE(m_shown.size(), 1);
            QCOMPARE(m_shown[0].text, message);
            QCOMPARE(m_shown[0].title, QStringLiteral("ZQ-VELM Manager 2 (Mifare)"));
            QCOMPARE(m_shown[0].buttons, zq::MsgButtons::Ok);
        }
    }

    // A ZQM2.ini this account may not read is told as such, with the file
    // and the reason, never as a missing key.
    void unreadableFile_data()
    {
        QTest::addColumn<bool>("folder"); // a folder in place of the file, else a file of mode 000
        QTest::addColumn<QString>("reason");
        QTest::newRow("no right to read") << false << "Permission denied";
        QTest::newRow("a folder in its place") << true << "";
    }
    void unreadableFile()
    {
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        // A folder of its own keeps the unreadable entry out of m_dir, where keys() writes the
        // same file name.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZQM2.ini"));
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Both keys are valid, so a failure can come only from the access, not from the
            // content.
            f.write("[FILE]\r\nF_GATELOCK=GateLock.dat\r\nF_TEMPLATE=template.dat\r\n");
            f.close();
            QVERIFY(QFile::setPermissions(path, {}));
        }
        bool read = false;
        {
            // Root passes over mode 000 through these capabilities, so they are dropped just for
            // the read.
            zqtest::WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
            // As root with the capabilities still held the file would be readable, so the test
            // stops here.
            QVERIFY(user.ok() || ::geteuid() != 0);
            read = ReadIniFile(path);
        }
        QVERIFY(!read);
        QCOMPARE(m_shown.size(), 1);
        const QString head = QStringLiteral("ZQM2.INIファイルを読み込めません。\n") + path + QStringLiteral("\n(");
        // For the folder row the reason is empty and contains() is true for it, so only the
        // heading and path are checked.
        QVERIFY2(m_shown[0].text.startsWith(head) && m_shown[0].text.contains(reason), qPrintable(m_shown[0].text));
        QCOMPARE(m_shown[0].icon, zq::MsgIcon::Critical);
    }
};

QTEST_MAIN(TestIniFile)
#include "test_inifile.moc"
