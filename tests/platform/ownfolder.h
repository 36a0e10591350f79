#pragma once
// Every test program writes only in a folder of its own: the manager's error
// log, which by default lies beside the running program (tests-bin, shared by
// every test program and every run), starts in this program's temporary
// folder (tests/platform/ownfolder.cpp, linked into every test program).
#include <QString>

namespace zq::test {

// The error log of this test program when a test names none: a test that
// pointed the log elsewhere goes back to it (not to the program folder).
QString ownErrorLogPath();

// Names a folder the test made outside its own (one that must lie beside the
// build's programs) to the test harness, which removes it when the test
// program ends, however it ends (tests/hangwatch: ZQ_TEST_ELSEWHERE). The
// test still removes it itself when it goes on to the end.
void removeWithTheRun(const QString &path);

} // namespace zq::test
