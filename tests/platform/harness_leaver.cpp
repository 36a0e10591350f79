// A test program that leaves everything behind, for the test of the test
// harness (test_hangwatch.sh): a child in its process group, a child in a
// session of its own (as a service the manager starts), a folder outside its
// own; then it ends as ZQ_LEAVER_END says: "hang" (silent for ever), "fail"
// (a wait that fails) or "pass". What it made is written to the file
// ZQ_LEAVER_REPORT names ("pid N", "folder PATH" lines).
#include "tests/platform/ownfolder.h"
#include "tests/platform/progresswait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <unistd.h>

class HarnessLeaver : public QObject
{
    Q_OBJECT

    QFile m_report{qEnvironmentVariable("ZQ_LEAVER_REPORT")};

    void report(const QByteArray &line)
    {
        m_report.write(line + '\n');
        m_report.flush();
    }

    // A child in our process group, never waited for.
    static pid_t startInGroup()
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("sleep", "sleep", "1000", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    // A grandchild in a new session: neither our child nor in our group.
    static pid_t startInOwnSession()
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return -1;
        if (::fork() == 0) {
            ::setsid();
            const pid_t grandchild = ::fork();
            if (grandchild == 0) {
                ::execlp("sleep", "sleep", "1000", static_cast<char *>(nullptr));
                ::_exit(127);
            }
            ::write(ends[1], &grandchild, sizeof grandchild);
            ::_exit(0);
        }
        ::close(ends[1]);
        pid_t pid = -1;
        if (::read(ends[0], &pid, sizeof pid) != sizeof pid)
            pid = -1;
        ::close(ends[0]);
        return pid;
    }

private slots:
    void leaveEverything()
    {
        QVERIFY(m_report.open(QIODevice::WriteOnly | QIODevice::Append));
        report("folder " + QFile::encodeName(QDir::currentPath()));
        const pid_t inGroup = startInGroup();
        QVERIFY(inGroup > 0);
        report("pid " + QByteArray::number(inGroup));
        const pid_t alone = startInOwnSession();
        QVERIFY(alone > 0);
        report("pid " + QByteArray::number(alone));
        QTemporaryDir elsewhere(QFileInfo(m_report.fileName()).absolutePath() + QStringLiteral("/zqtest-XXXXXX"));
        QVERIFY(elsewhere.isValid());
        elsewhere.setAutoRemove(false);
        zq::test::removeWithTheRun(elsewhere.path());
        report("folder " + QFile::encodeName(elsewhere.path()));

        const QString end = qEnvironmentVariable("ZQ_LEAVER_END");
        if (end == QLatin1String("hang")) {
            for (;;)
                QThread::sleep(1000);
        }
        if (end == QLatin1String("fail"))
            ZQ_TRY_VERIFY(::kill(inGroup, 0) != 0); // it never ends by itself
    }

    void nextFunction() { qInfo("the next test function ran"); }
};

QTEST_GUILESS_MAIN(HarnessLeaver)
#include "harness_leaver.moc"
