#pragma once
// A running process that keeps a file in use, as a running manager or service
// keeps its program and libraries: either the file is the process's executable
// (a copy of /bin/sleep) or a library mapped into it (a copy of the fixture
// library, preloaded). Stopped again when the object goes.
#include <QProcess>
#include <QString>

namespace zqpatch::test {

class BusyProcess
{
public:
    enum Kind { Executable, Library };

    BusyProcess() = default;
    BusyProcess(const BusyProcess &) = delete;
    BusyProcess &operator=(const BusyProcess &) = delete;
    ~BusyProcess() { stop(); }

    // Puts the file at `path` and starts the process; true once the process
    // really has the file as its executable or in its mappings.
    bool start(Kind kind, const QString &path, const QString &fixtureLibrary);
    void stop();

private:
    QProcess m_process;
};

} // namespace zqpatch::test
