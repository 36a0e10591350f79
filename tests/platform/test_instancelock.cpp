// The single-instance lock of an installation: one file in its data folder
// that every account of the installation's group takes in turn, never a link
// or anything but a regular file, and the account that holds it named to a
// refused start. Root's refusal of an installation others may write.
#include "platform/rootrun.h"
#include "platform/singleinstance.h"
#include "tests/platform/progresswait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kEvent = QStringLiteral("Logpump_Started");

mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The unprivileged account of the system, when there is one.
bool nobody(uid_t *uid, gid_t *gid)
{
    const struct passwd *pw = ::getpwnam("nobody");
    if (!pw)
        return false;
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return true;
}
} // namespace

class TestInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    // Something other than a regular file where the lock file belongs is
    // never used, never followed and never changed: the lock is refused at
    // once (a FIFO does not hold the start either).
    void refusesAnythingButARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("link to a file") << "link" << ELOOP;
        QTest::newRow("link to nothing") << "dangling" << ELOOP;
        QTest::newRow("folder") << "folder" << EINVAL;
        QTest::newRow("fifo") << "fifo" << EINVAL;
    }
    void refusesAnythingButARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QTemporaryDir data;
        QTemporaryDir elsewhere;
        zq::SingleInstance instance(kEvent, data.path());
        const QByteArray lock = QFile::encodeName(instance.lockFilePath());
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        if (kind == QLatin1String("link")) {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("kept");
            t.close();
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        }
        if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
            QVERIFY(::symlink(QFile::encodeName(target).constData(), lock.constData()) == 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(::mkdir(lock.constData(), 0700) == 0);
        else
            QVERIFY(::mkfifo(lock.constData(), 0600) == 0);

        QVERIFY(!instance.acquire());
        QVERIFY(!instance.heldElsewhere());
        QCOMPARE(instance.error(), error);
        if (kind == QLatin1String("link")) {
            QFile t(target);
            QVERIFY(t.open(QIODevice::ReadOnly));
            QCOMPARE(t.readAll(), QByteArray("kept"));
            QCOMPARE(modeOf(target) & 07777, mode_t(0600));
        }
        QCOMPARE(QFileInfo::exists(target), kind == QLatin1String("link"));
    }

    // The lock file is made open to the folder's group where the folder
    // hands its group to what is made in it (a shared installation), whatever
    // the umask of the account that makes it first; elsewhere its owner's.
    void lockFileModeFollowsTheFolder_data()
    {
        QTest::addColumn<uint>("folderMode");
        QTest::addColumn<uint>("lockMode");
        QTest::newRow("shared data folder") << 02770u << 0660u;
        QTest::newRow("own program folder") << 0755u << 0644u;
    }
    void lockFileModeFollowsTheFolder()
    {
        QFETCH(uint, folderMode);
        QFETCH(uint, lockMode);
        QTemporaryDir data;
        QVERIFY(::chmod(QFile::encodeName(data.path()).constData(), mode_t(folderMode)) == 0);
        const mode_t oldMask = ::umask(077);
        zq::SingleInstance instance(kEvent, data.path());
        const bool held = instance.acquire();
        ::umask(oldMask);
        QVERIFY(held);
        const mode_t mode = modeOf(instance.lockFilePath());
        QVERIFY(S_ISREG(mode));
        QCOMPARE(mode & 07777, mode_t(lockMode));
        // Taken again after its holder has gone, as it is.
        instance.release();
        QVERIFY(instance.acquire());
        QCOMPARE(modeOf(instance.lockFilePath()) & 07777, mode_t(lockMode));
    }

    // A lock held by a process of another account is refused naming that
    // account, found from the process that holds the lock; a lock file this
    // account may not write is still taken.
    void holderOfAnotherAccountNamed()
    {
        uid_t uid;
        gid_t gid;
        if (::geteuid() != 0 || !nobody(&uid, &gid))
            QSKIP("a process of another account can be started only as root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
            QSKIP("setpriv or flock is not installed");
        // Reachable by that account.
        QTemporaryDir data(QStringLiteral("/tmp/zq-instancelock-XXXXXX"));
        QVERIFY(data.isValid());
        QVERIFY(::chmod(QFile::encodeName(data.path()).constData(), 0755) == 0);
        zq::SingleInstance mine(kEvent, data.path());
        QVERIFY(mine.acquire());
        mine.release();

        QProcess holder;
        holder.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid), "--clear-groups",
                      "flock", "-n", mine.lockFilePath(), "-c", "echo locked; exec cat"});
        QVERIFY(holder.waitForStarted(zq::test::kStallMs));
        QByteArray said;
        ZQ_TRY_VERIFY((said += holder.readAllStandardOutput()).contains("locked")
                      || holder.state() == QProcess::NotRunning);
        QVERIFY2(said.contains("locked"), holder.readAllStandardError().constData());

        zq::SingleInstance second(kEvent, data.path());
        QVERIFY(!second.acquire());
        QVERIFY(second.heldElsewhere());
        QCOMPARE(second.holderUid(), qint64(uid));
        QCOMPARE(second.holderAccount(), QStringLiteral("nobody"));

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(zq::test::kStallMs));
        QVERIFY(second.acquire());

        // The other account's file, which this account may not write.
        QVERIFY(::chown(QFile::encodeName(second.lockFilePath()).constData(), uid, gid) == 0);
        second.release();
        QVERIFY(second.acquire());
    }

    // Root runs an installation only root may write; any other is refused,
    // saying why. Other accounts are never refused here.
    void rootRefusedWhereOthersWrite_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("ownedByNobody");
        QTest::addColumn<QString>("why"); // empty: accepted
        QTest::newRow("root's alone") << 0700u << false << QString();
        QTest::newRow("program folder") << 0755u << false << QString();
        QTest::newRow("group's, set-group-id") << 02770u << false << QStringLiteral("root 以外のアカウントも書き込めます");
        QTest::newRow("group-writable") << 0775u << false << QStringLiteral("root 以外のアカウントも書き込めます");
        QTest::newRow("every account's") << 0757u << false << QStringLiteral("root 以外のアカウントも書き込めます");
        QTest::newRow("another account's") << 0755u << true << QStringLiteral("はアカウント nobody のものです");
    }
    void rootRefusedWhereOthersWrite()
    {
        QFETCH(uint, mode);
        QFETCH(bool, ownedByNobody);
        QFETCH(QString, why);
        QTemporaryDir data;
        const QByteArray native = QFile::encodeName(data.path());
        QVERIFY(::chmod(native.constData(), mode_t(mode)) == 0);
        if (::geteuid() != 0) {
            QCOMPARE(zq::RootRunRefusal(data.path()), QString());
            QSKIP("only root is refused");
        }
        uid_t uid;
        gid_t gid;
        if (ownedByNobody) {
            if (!nobody(&uid, &gid))
                QSKIP("no account nobody");
            QVERIFY(::chown(native.constData(), uid, gid) == 0);
        }
        const QString refusal = zq::RootRunRefusal(data.path());
        if (why.isEmpty()) {
            QCOMPARE(refusal, QString());
            return;
        }
        QVERIFY2(refusal.startsWith(QStringLiteral("root では起動できません。データフォルダ ") + data.path()),
                 qPrintable(refusal));
        QVERIFY2(refusal.contains(why), qPrintable(refusal));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "test_instancelock.moc"
