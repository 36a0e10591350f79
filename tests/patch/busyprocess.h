#pragma once
// A running process that keeps a file in use, as a running manager or service
// keeps its program and libraries: either the file is the process's executable
// (a copy of /bin/sleep), a library mapped into it (a copy of the fixture
// library, preloaded), or the executable of a program that /proc does not show
// (a copy of the fixture program, as another user's program looks to us).
// Stopped again when the object goes.
#include <QProcess>
#include <QString>

namespace zqpatch::test {

class BusyProcess
{
public:
    enum Kind { Executable, Library, HiddenExecutable };

    BusyProcess() = default;
    BusyProcess(const BusyProcess &) = delete;
    BusyProcess &operator=(const BusyProcess &) = delete;
    ~BusyProcess() { stop(); }

    // Puts the file at `path` and starts the process; true once the process
    // really has the file as its executable or in its mappings. `fixture` is
    // the library to map (Library) or the program to run (HiddenExecutable).
    bool start(Kind kind, const QString &path, const QString &fixture = QString());
    void stop();

private:
    QProcess m_process;
};

} // namespace zqpatch::test
