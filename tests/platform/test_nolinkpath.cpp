// Files and folders of the data folder opened without following links: what
// lies at or below the data folder is refused when any component on the way
// is a link or the end is no regular file (no file is made where a dangling
// link points); outside it only the last component counts.
#include "platform/nolinkpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestNoLinkPath : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;  // the data folder
    QString m_other; // another account's folder, where links point

    QString data(const QString &rel) const { return m_data + QLatin1Char('/') + rel; }
    QString other(const QString &rel) const { return m_other + QLatin1Char('/') + rel; }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString top = m_dir.path() + QStringLiteral("/case");
        QDir(top).removeRecursively();
        m_data = top + QStringLiteral("/data");
        m_other = top + QStringLiteral("/other");
        QVERIFY(QDir().mkpath(m_data + QStringLiteral("/sub")) && QDir().mkpath(m_other + QStringLiteral("/inner")));
        QVERIFY(writeFile(other("private.txt"), "private"));
        QVERIFY(writeFile(data("plain.dat"), "plain"));
        QVERIFY(writeFile(data("sub/plain.dat"), "plain"));
        QVERIFY(QFile::link(other("private.txt"), data("link.dat")));
        QVERIFY(QFile::link(other("missing.txt"), data("dangling.dat")));
        QVERIFY(QFile::link(m_other, data("linkedsub")));
        QVERIFY(QFile::link(other("private.txt"), data("sub/link.dat")));
        QVERIFY(QDir().mkdir(data("folder")));
        QVERIFY(::mkfifo(QFile::encodeName(data("pipe")).constData(), 0600) == 0);
        // Above the data folder a link is the owner's business.
        QVERIFY(QFile::link(m_data, m_dir.path() + QStringLiteral("/case/datalink")));
    }

    // Each entry opened for appending (created when missing) below the data
    // folder: the errno, and nothing written or made where a link points.
    void openBelowTheDataFolder_data()
    {
        QTest::addColumn<QString>("path"); // relative to the data folder
        QTest::addColumn<int>("err");      // 0: opened
        QTest::newRow("plain file") << "plain.dat" << 0;
        QTest::newRow("plain file in a sub-folder") << "sub/plain.dat" << 0;
        QTest::newRow("new file") << "new.dat" << 0;
        QTest::newRow("link to another's file") << "link.dat" << ELOOP;
        QTest::newRow("dangling link") << "dangling.dat" << ELOOP;
        QTest::newRow("link in a sub-folder") << "sub/link.dat" << ELOOP;
        QTest::newRow("file through a linked sub-folder") << "linkedsub/private.txt" << ELOOP;
        QTest::newRow("new file through a linked sub-folder") << "linkedsub/new.txt" << ELOOP;
        QTest::newRow("folder") << "folder" << EISDIR;
        QTest::newRow("pipe") << "pipe" << ENXIO;
        QTest::newRow("below a file") << "plain.dat/x" << ENOTDIR;
        QTest::newRow("missing folder") << "nofolder/x" << ENOENT;
    }
    void openBelowTheDataFolder()
    {
        QFETCH(QString, path);
        QFETCH(int, err);
        const int fd = zq::openNoLink(data(path), O_WRONLY | O_APPEND | O_CREAT, m_data);
        const int got = fd < 0 ? errno : 0;
        if (fd >= 0) {
            QCOMPARE(::write(fd, "x", 1), ssize_t(1));
            ::close(fd);
        }
        QCOMPARE(got, err);
        QCOMPARE(zq::noLinkFault(data(path), m_data), err == ENOENT ? 0 : err);
        QCOMPARE(readAll(other("private.txt")), QByteArray("private"));
        QVERIFY(!QFileInfo::exists(other("missing.txt")));
        QVERIFY(!QFileInfo::exists(other("new.txt")));
    }

    // The same names reached through a link above the data folder (the
    // folder's own chain) are walked from the data folder as named.
    void linkAboveTheDataFolderIsNotChecked()
    {
        const QString viaLink = m_dir.path() + QStringLiteral("/case/datalink");
        const int fd = zq::openNoLink(viaLink + QStringLiteral("/plain.dat"), O_RDONLY, viaLink);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(zq::openNoLink(viaLink + QStringLiteral("/link.dat"), O_RDONLY, viaLink), -1);
        QCOMPARE(errno, ELOOP);
    }

    // Outside the data folder only the last component is refused as a link.
    void outsideTheDataFolder()
    {
        const QString elsewhere = m_dir.path() + QStringLiteral("/case");
        const int fd = zq::openNoLink(data("linkedsub/private.txt"), O_RDONLY, elsewhere + QStringLiteral("/x"));
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(zq::openNoLink(data("link.dat"), O_RDONLY, elsewhere + QStringLiteral("/x")), -1);
        QCOMPARE(errno, ELOOP);
    }

    // Folders: made when missing below the data folder, never through a link.
    void folders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("err");
        QTest::newRow("existing") << "sub" << 0;
        QTest::newRow("made with its parent") << "scan/queue" << 0;
        QTest::newRow("linked folder") << "linkedsub" << ELOOP;
        QTest::newRow("made below a linked folder") << "linkedsub/queue" << ELOOP;
        QTest::newRow("a file") << "plain.dat" << ENOTDIR;
    }
    void folders()
    {
        QFETCH(QString, path);
        QFETCH(int, err);
        const int fd = zq::openFolderNoLink(data(path), true, m_data);
        const int got = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(got, err);
        QCOMPARE(QFileInfo(data(path)).isDir() && !QFileInfo(data(path)).isSymLink(), err == 0);
        QVERIFY(!QFileInfo::exists(other("queue")));
    }

    void liesInFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("in");
        QTest::newRow("itself") << "/var/data" << "/var/data" << true;
        QTest::newRow("below") << "/var/data/a/b" << "/var/data" << true;
        QTest::newRow("same prefix") << "/var/database" << "/var/data" << false;
        QTest::newRow("above") << "/var" << "/var/data" << false;
        QTest::newRow("root folder") << "/x" << "/" << true;
    }
    void liesInFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(bool, in);
        QCOMPARE(zq::liesInFolder(path, root), in);
    }
};

QTEST_GUILESS_MAIN(TestNoLinkPath)
#include "test_nolinkpath.moc"
