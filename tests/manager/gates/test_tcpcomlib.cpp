// How the manager binds the gate controller library: by absolute path at the
// first gate call; a missing library or function makes every gate call fail
// and is written to the error log once, whatever the number of calls.
#include "gatetestsupport.h"
#include "manager/gates/gatecalls.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/shell/errorlog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestTcpComLib : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString errorLog() const { return m_dir.filePath(QStringLiteral("errorlog.txt")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SetErrorLogPath(errorLog());
    }
    void init() { QFile::remove(errorLog()); }
    void cleanupTestCase() { zqgates::SetTcpComLibraryPath(QString()); }

    void binding_data()
    {
        const QString bin = qEnvironmentVariable("ZQ_BIN_DIR");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("complete") << bin + QStringLiteral("/libtcpcom.so") << QStringList();
        const QString none = m_dir.filePath(QStringLiteral("libtcpcom.so"));
        QTest::newRow("library missing")
            << none << QStringList{QStringLiteral("48,DLL の読み込みでエラーが発生しました。(%1)").arg(none)};
        // A library that offers none of the tcp_ names: the serial twin.
        QTest::newRow("function missing") << bin + QStringLiteral("/libhostcom.so")
                                          << QStringList{QStringLiteral("453,DLL 内のエントリ ポイント tcp_ConnectDevice が見つかりません。")};
        // Never what the loader's search path would find.
        QTest::newRow("name without a folder")
            << QStringLiteral("libtcpcom.so")
            << QStringList{QStringLiteral("48,DLL の読み込みでエラーが発生しました。(libtcpcom.so)")};
    }
    void binding()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, logged);
        zqgates::SetTcpComLibraryPath(path);
        QCOMPARE(zqgates::TcpComLibraryPath(), path);
        const zqgates::TcpComApi *api = zqgates::tcpComApi();
        QCOMPARE(api != nullptr, logged.isEmpty());
        if (api) {
            QVERIFY(api->ConnectDevice && api->DisConnectDevice && api->PollDevice && api->ConfigureEEPROMSetting
                    && api->SetDeviceTime && api->ReadDeviceProperties && api->SetDeviceProperties);
            // The same binding for every call.
            QCOMPARE(zqgates::tcpComApi(), api);
            return;
        }
        // Every gate call fails without a crash; the log has one line.
        QVERIFY(!TestGateConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1")));
        QVERIFY(!SetGateTime(QStringLiteral("127.0.0.1"), QStringLiteral("1")));
        QVERIFY(!zqgates::tcpComApi());
        QCOMPARE(gatetest::errorLogLines(errorLog()), logged);
        // A new path binds afresh (and may log again).
        zqgates::SetTcpComLibraryPath(qEnvironmentVariable("ZQ_BIN_DIR") + QStringLiteral("/libtcpcom.so"));
        QVERIFY(zqgates::tcpComApi());
        QCOMPARE(gatetest::errorLogLines(errorLog()), logged);
    }
};

QTEST_MAIN(TestTcpComLib)
#include "test_tcpcomlib.moc"
