// The template file: 800-byte records, record n at (n - 1) * 800.
#include "common/tplfile.h"
#include "platform/filelock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Two different seeds differ at every byte. Within one record the values repeat only after 256
// bytes, because 7 is odd, so a read that starts a few bytes off does not compare equal.
zq::FpTemplate pattern(char seed)
{
    zq::FpTemplate t;
    for (int i = 0; i < zq::kTplRecordSize; ++i)
        t[i] = char(seed + i * 7);
    return t;
}
QByteArray bytesOf(const zq::FpTemplate &t) { return QByteArray(t.data(), t.size()); }
// A file that cannot be opened gives an empty array, the same as an empty file; the size checks in
// the tests tell a missing file from a written one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The tests write through TplData and then look at the raw bytes of the file, so the layout is
// checked apart from the reading code. The directory and m_tpl are shared by all tests; init gives
// each one a missing template.dat and the right path again.
class TestTplFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;
    zq::TplData m_tpl;

private slots:
    // Qt Test runs this before each test function and each data row. Setting the path again
    // matters after the tests that point m_tpl elsewhere.
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("template.dat"));
        QFile::remove(m_path);
        m_tpl.InitTplFile(m_path);
    }

    void recordsFollowEachOther()
    {
        for (qint16 id = 1; id <= 3; ++id)
            QCOMPARE(m_tpl.PutTplData(id, pattern(char('a' + id))), qint16(zq::TplData::Done));
        const QByteArray all = fileBytes(m_path);
        // Three records of 800 bytes, with no header and nothing between them.
        QCOMPARE(all.size(), 2400);
        QCOMPARE(all.mid(0, 800), bytesOf(pattern('b')));
        QCOMPARE(all.mid(800, 800), bytesOf(pattern('c')));
        for (qint16 id = 1; id <= 3; ++id) {
            zq::FpTemplate got;
            QCOMPARE(m_tpl.GetTplData(id, got), qint16(zq::TplData::Done));
            QCOMPARE(bytesOf(got), bytesOf(pattern(char('a' + id))));
        }
    }

    void writeBeyondEndLeavesZeroGap()
    {
        // Record 5 starts at (5 - 1) * 800 = 3200 and ends at 4000, so records 1 to 4 become the
        // gap.
        qint16 id = 5;
        QCOMPARE(m_tpl.PutTplData(id, pattern('x')), qint16(zq::TplData::Done));
        const QByteArray all = fileBytes(m_path);
        QCOMPARE(all.size(), 4000);
        QCOMPARE(all.left(3200), QByteArray(3200, '\0'));
        QCOMPARE(all.mid(3200), bytesOf(pattern('x')));
        // A gap record that was never written reads as zeros.
        qint16 gap = 2;
        // Filled with other bytes first, so the zeros compared below must come from the read.
        zq::FpTemplate got = pattern('q');
        QCOMPARE(m_tpl.GetTplData(gap, got), qint16(zq::TplData::Done));
        QCOMPARE(bytesOf(got), QByteArray(800, '\0'));
    }

    void overwriteChangesOnlyThatRecord()
    {
        for (qint16 id = 1; id <= 3; ++id)
            m_tpl.PutTplData(id, pattern(char(id)));
        const QByteArray before = fileBytes(m_path);
        // Record 2 covers bytes 800 to 1599; the parts before and after it are compared with the
        // earlier copy.
        qint16 id = 2;
        QCOMPARE(m_tpl.PutTplData(id, pattern('z')), qint16(zq::TplData::Done));
        const QByteArray after = fileBytes(m_path);
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.left(800), before.left(800));
        QCOMPARE(after.mid(800, 800), bytesOf(pattern('z')));
        QCOMPARE(after.mid(1600), before.mid(1600));
    }

    void unreadableRecords_data()
    {
        QTest::addColumn<bool>("createFile");
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("id");
        QTest::newRow("no file") << false << 0 << 1;
        // 1600 bytes hold records 1 and 2; record 3 would start exactly at the end.
        QTest::newRow("beyond the end") << true << 1600 << 3;
        // Record 2 starts at 800 and has only 200 of its 800 bytes, which must not be returned as
        // a template.
        QTest::newRow("short record") << true << 1000 << 2;
        // The offset would be (0 - 1) * 800 = -800, before the start of the file.
        QTest::newRow("id 0") << true << 1600 << 0;
        QTest::newRow("negative id") << true << 1600 << -4;
    }
    void unreadableRecords()
    {
        QFETCH(bool, createFile);
        QFETCH(int, fileSize);
        QFETCH(int, id);
        if (createFile) {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(fileSize, 'k'));
        }
        qint16 tplId = qint16(id);
        zq::FpTemplate got = pattern('p');
        QCOMPARE(m_tpl.GetTplData(tplId, got), qint16(zq::TplData::FileError));
        QVERIFY(!m_tpl.lastError().isEmpty());
        // The buffer held a pattern before the call: a failed read clears it, so a caller cannot
        // go on with the template of an earlier read.
        QCOMPARE(bytesOf(got), QByteArray(800, '\0'));
        // A reader never creates the file.
        QCOMPARE(QFile::exists(m_path), createFile);
    }

    void pathTakesEffectAtNextCall()
    {
        qint16 id = 1;
        m_tpl.PutTplData(id, pattern('1'));
        const QString other = m_dir.filePath(QStringLiteral("other.dat"));
        m_tpl.InitTplFile(other);
        QCOMPARE(m_tpl.tplFilePath(), other);
        m_tpl.PutTplData(id, pattern('2'));
        // Each file holds exactly one record, so the second write left the first file alone.
        QCOMPARE(fileBytes(m_path), bytesOf(pattern('1')));
        QCOMPARE(fileBytes(other), bytesOf(pattern('2')));
    }

    void heldFileIsNotReadHalfWritten()
    {
        qint16 id = 1;
        m_tpl.PutTplData(id, pattern('1'));
        zq::ExclusiveFile writer;
        QVERIFY(writer.open(m_path));
        zq::FpTemplate got;
        // While another handle holds the file exclusively, the read ends with FileError; the same
        // call succeeds once the writer has closed.
        QCOMPARE(m_tpl.GetTplData(id, got), qint16(zq::TplData::FileError));
        writer.close();
        QCOMPARE(m_tpl.GetTplData(id, got), qint16(zq::TplData::Done));
        QCOMPARE(bytesOf(got), bytesOf(pattern('1')));
    }

    void unwritablePathFails()
    {
        // The parent folders do not exist, and writing does not create them.
        m_tpl.InitTplFile(m_dir.filePath(QStringLiteral("no/such/folder/template.dat")));
        qint16 id = 1;
        QCOMPARE(m_tpl.PutTplData(id, pattern('1')), qint16(zq::TplData::FileError));
        QVERIFY(!m_tpl.lastError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTplFile)
#include "test_tplfile.moc"
