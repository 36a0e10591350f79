// Binding a gate controller library by name: only by absolute path, every
// name looked up in order, the first one missing reported, tcp_ names put
// into their fields and other names only checked.
#include "devices/hostcom/hostcom.h"
#include "devices/tcpcom/tcpcombinding.h"

#include <QtTest>

using zq::gate::BindResult;
using zq::gate::LibraryFile;
using zq::gate::TcpComFunctions;

namespace {
// The result is absolute only while ZQ_BIN_DIR holds an absolute path: "/b" and "x.so" give
// "/b/x.so". An unset variable gives "/x.so".
std::string binFile(const char *name)
{
    return (qEnvironmentVariable("ZQ_BIN_DIR") + QLatin1Char('/') + QLatin1String(name)).toStdString();
}
// Counts the non-null function pointers by expanding the bindable list once per field, so a field
// added to that list is counted with no change here.
int boundFields(const TcpComFunctions &t)
{
    int n = 0;
#define COUNT_FIELD(name) n += t.name != nullptr;
    ZQ_TCPCOM_BINDABLE(COUNT_FIELD)
#undef COUNT_FIELD
    return n;
}
} // namespace

class TestTcpComBinding : public QObject
{
    Q_OBJECT

private slots:
    void everyFunctionOfTheLibrary()
    {
        LibraryFile lib;
        TcpComFunctions t;
        // The list macro expands to several comma-separated names; the abort function is appended
        // separately, hence the + 1 in the expected count.
        const char *const names[] = { TCPCOM_FUNCTION_NAMES, TCPCOM_ABORT_FUNCTION_NAME };
        const BindResult r = zq::gate::bindLibrary(lib, binFile(TCPCOM_LIBRARY_FILE), names, &t);
        QVERIFY2(r.ok(), r.error.c_str());
        QVERIFY(lib.isOpen());
        QCOMPARE(boundFields(t), TCPCOM_FUNCTION_COUNT + 1);
        // Comparing addresses catches a function stored in the wrong field, which the count alone
        // would miss.
        QCOMPARE(reinterpret_cast<void *>(t.PollDevice), lib.resolve("tcp_PollDevice"));
        QCOMPARE(reinterpret_cast<void *>(t.AbortConnection), lib.resolve(TCPCOM_ABORT_FUNCTION_NAME));
    }

    void onlyTheNamesAsked()
    {
        LibraryFile lib;
        TcpComFunctions t;
        const char *const names[] = { "tcp_ConnectDevice", "tcp_SetDeviceTime" };
        QVERIFY(zq::gate::bindLibrary(lib, binFile(TCPCOM_LIBRARY_FILE), names, &t).ok());
        QCOMPARE(boundFields(t), 2);
        QVERIFY(t.ConnectDevice && t.SetDeviceTime && !t.PollDevice);
    }

    void otherNamesAreOnlyLookedUp()
    {
        LibraryFile lib;
        TcpComFunctions t;
        const char *const names[] = { HOSTCOM_FUNCTION_NAMES, HOSTCOM_ABORT_FUNCTION_NAME };
        QVERIFY(zq::gate::bindLibrary(lib, binFile(HOSTCOM_LIBRARY_FILE), names, &t).ok());
        QCOMPARE(boundFields(t), 0);
        // Without a table the names are still looked up, here through a LibraryFile that has
        // already been bound once.
        QVERIFY(zq::gate::bindLibrary(lib, binFile(HOSTCOM_LIBRARY_FILE), names, nullptr).ok());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("libraryMissing");
        QTest::addColumn<QString>("missingFunction");
        const QString bin = qEnvironmentVariable("ZQ_BIN_DIR");
        QTest::newRow("no such file") << bin + "/libnothing.so" << true << "";
        // The system loader would search its own library path for a bare name, so this row expects
        // a refusal even though the library exists in the program folder.
        QTest::newRow("not absolute") << "libtcpcom.so" << true << "";
        QTest::newRow("relative with a folder") << "./bin/libtcpcom.so" << true << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("first name missing") << bin + "/libhostcom.so" << false << "tcp_ConnectDevice";
        QTest::newRow("a later name missing") << bin + "/libtcpcom.so" << false << "tcp_NoSuchFunction";
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(bool, libraryMissing);
        QFETCH(QString, missingFunction);
        LibraryFile lib;
        TcpComFunctions t;
        // The order matters to the rows: libhostcom.so fails at the first name, libtcpcom.so at
        // the third, after two names were found.
        const char *const names[] = { "tcp_ConnectDevice", "tcp_PollDevice", "tcp_NoSuchFunction", "tcp_SetDeviceTime" };
        const BindResult r = zq::gate::bindLibrary(lib, path.toStdString(), names, &t);
        QVERIFY(!r.ok());
        QCOMPARE(r.libraryMissing, libraryMissing);
        QCOMPARE(QString::fromStdString(r.missingFunction), missingFunction);
        // Only a missing library comes with error text; a missing function leaves it empty and is
        // told by missingFunction.
        QCOMPARE(r.error.empty(), !libraryMissing);
        // Nothing half-bound is left behind.
        QVERIFY(!lib.isOpen());
        // In the last row two functions had already resolved, so zero shows that they do not stay
        // in the table.
        QCOMPARE(boundFields(t), 0);
        QVERIFY(!lib.resolve("tcp_ConnectDevice"));
    }
};

QTEST_GUILESS_MAIN(TestTcpComBinding)
#include "test_tcpcombinding.moc"
