#pragma once
// What the installation tests share: cmake --install of the build, the program
// folder as installed, the processes of an installed program, whole files.
#include "tests/platform/progresswait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <functional>

namespace installtest {

// Runs a program to its end; its exit code, or -1 when it did not start or
// did not end within `timeoutMs`. Standard output and error go to `output`.
inline int runProgram(const QString &program, const QStringList &args, QString *output = nullptr,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                      const QString &workingDirectory = QString(), int timeoutMs = 300000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(program, args);
    if (!p.waitForStarted(zq::test::kStallMs)) {
        if (output)
            *output = program + QStringLiteral(" did not start: ") + p.errorString();
        return -1;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        if (output)
            *output = program + QStringLiteral(" did not finish: ") + QString::fromLocal8Bit(p.readAll());
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs cmake --install of the build, into `destDir` unless it is empty;
// empty on success, else what cmake said.
inline QString runInstall(const QString &destDir, const QStringList &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (destDir.isEmpty())
        env.remove(QStringLiteral("DESTDIR"));
    else
        env.insert(QStringLiteral("DESTDIR"), destDir);
    QString out;
    const int code = runProgram(QStringLiteral(ZQ_CMAKE_COMMAND),
                                QStringList{"--install", QStringLiteral(ZQ_BUILD_DIR)} + extra, &out, env);
    return code == 0 ? QString() : (out.isEmpty() ? QStringLiteral("cmake --install failed") : out);
}

// The program folder as installed (without DESTDIR).
inline QString installedFolder()
{
    const QString dir = QStringLiteral(ZQM2_INSTALL_DIR);
    return QDir::isAbsolutePath(dir) ? dir : QStringLiteral(ZQ_INSTALL_PREFIX "/") + dir;
}

// The menu entry of the manager as installed (without DESTDIR).
inline QString installedMenuEntry()
{
    return QStringLiteral(ZQ_INSTALL_PREFIX "/share/applications/Orvel Works/")
        + (ZQ_FELICA_BUILD ? QStringLiteral("ZQ-VELM Manager 2.desktop")
                           : QStringLiteral("ZQ-VELM Manager 2 (Mifare).desktop"));
}

inline QString manifestPath() { return QStringLiteral(ZQ_BUILD_DIR "/install_manifest.txt"); }

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QStringList manifest()
{
    return QString::fromLocal8Bit(readAll(manifestPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Pids of the running processes whose program is `program`.
inline QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && !wanted.isEmpty()
            && QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() == wanted)
            pids << pid;
    }
    return pids;
}

// Every file and folder below `folder`, relative to it, sorted.
inline QStringList treeOf(const QString &folder)
{
    QStringList out;
    const QDir root(folder);
    const std::function<void(const QString &)> walk = [&](const QString &dir) {
        for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                            | QDir::System)) {
            out << root.relativeFilePath(fi.filePath());
            if (fi.isDir() && !fi.isSymLink())
                walk(fi.filePath());
        }
    };
    walk(folder);
    out.sort();
    return out;
}

// The installed manager of `folder`, started by a test (directly, or through
// a command that starts it as another account) and always ended again with
// its services, also when the test stops half way.
class ManagerRun
{
public:
    explicit ManagerRun(const QString &folder)
        : m_services{folder + QStringLiteral("/" ZQ_LOG_SERVICE), folder + QStringLiteral("/" ZQ_USER_SERVICE)}
    {
    }
    ~ManagerRun()
    {
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.kill();
            m_manager.waitForFinished();
        }
        for (const QString &s : m_services)
            for (qint64 pid : processesOf(s))
                ::kill(pid_t(pid), SIGKILL);
    }
    ManagerRun(const ManagerRun &) = delete;
    ManagerRun &operator=(const ManagerRun &) = delete;

    // Starts `program` with `args` from the root folder, in the environment
    // `env` with the offscreen display.
    bool start(const QString &program, const QStringList &args, QProcessEnvironment env)
    {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_manager.setProcessEnvironment(env);
        m_manager.setWorkingDirectory(QDir::rootPath());
        m_manager.setProcessChannelMode(QProcess::ForwardedChannels);
        m_manager.start(program, args);
        return m_manager.waitForStarted(zq::test::kStallMs);
    }

    qint64 pid() const { return m_manager.processId(); }
    // The log service's and the user service's programs.
    const QStringList &services() const { return m_services; }
    bool servicesRunOnce() const
    {
        return processesOf(m_services[0]).size() == 1 && processesOf(m_services[1]).size() == 1;
    }

    // Ends the manager as the system's end does (SIGTERM); empty once it
    // ended with 0 and stopped both services, else what went wrong.
    QString end(int timeoutMs = 120000)
    {
        ::kill(pid_t(m_manager.processId()), SIGTERM);
        if (!m_manager.waitForFinished(timeoutMs))
            return QStringLiteral("the manager did not end");
        if (m_manager.exitStatus() != QProcess::NormalExit || m_manager.exitCode() != 0)
            return QStringLiteral("the manager ended with %1").arg(m_manager.exitCode());
        QElapsedTimer since;
        since.start();
        while (!processesOf(m_services[0]).isEmpty() || !processesOf(m_services[1]).isEmpty()) {
            if (since.elapsed() > timeoutMs)
                return QStringLiteral("a service outlived the manager");
            QThread::msleep(50);
        }
        return QString();
    }

private:
    QProcess m_manager;
    QStringList m_services;
};

} // namespace installtest
