// A gate imported from a CSV file is visited by the log service: the import
// writes its lock_gate row with it. The gate starts disabled, as on the gate
// screen; once its connection is confirmed there (here: its use_flag set),
// the log service collects its records.
#include "dbaccess/rdo_cntl.h"
#include "manager/logs/frmik_importgate.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/services/e2erig.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using zq::test::ServiceRig;

class TestImportGateE2e : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServiceRig> m_rig;

private slots:
    void init() { m_rig = std::make_unique<ServiceRig>(); }
    void cleanup()
    {
        zq::setMsgHandler({});
        zq::test::endRig(m_rig);
    }

    void importedGateIsCollected()
    {
        ServiceRig &rig = *m_rig;
        rig.simulatorPort = 10001; // the import's port when the file has none
        QVERIFY2(rig.setUp(1), qPrintable(rig.error()));
        QStringList shown;
        zq::setMsgHandler([&](const zq::MsgRequest &r) {
            shown << r.text;
            return zq::MsgResult::Ok;
        });
        const QString csv = rig.file("gates.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(zq::toCp932(QStringLiteral("1,本館,正面,%1,,1\r\n").arg(rig.gate(1).address)));
        }
        {
            zq::db::DbLogin login;
            login.path = rig.dbPath();
            rdo_cntl main;
            QVERIFY(main.InitMDB(login));
            frmIK_ImportGate dlg;
            dlg.findChild<QCheckBox *>(QStringLiteral("chbPortNo"))->click();
            dlg.txtImportFName()->setText(csv);
            dlg.cmdStart()->click();
            main.Term();
        }
        QCOMPARE(shown.value(1), QStringLiteral("1件のゲートをインポートしました。"));
        QCOMPARE(rig.rows("SELECT m_gate.gate_id, ip_addr, port_no, use_flag, lock_flg FROM m_gate "
                          "JOIN lock_gate ON lock_gate.gate_id = m_gate.gate_id"),
                 (QList<QStringList>{{"00001", rig.gate(1).address, "10001", "0", "0"}}));

        QVERIFY(rig.ctl("addlogs 1 3 1 305419896 20240101000000").startsWith("OK"));
        rig.exec("UPDATE m_gate SET use_flag = 1 WHERE gate_id = '00001'");
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        QVERIFY(ServiceRig::waitFor([&] { return rig.count("log_velmqz_plus WHERE gate_id = '00001'") == 3; }));
        QVERIFY(rig.stopService(svc, 1));
    }
};

QTEST_MAIN(TestImportGateE2e)
#include "test_importgate_e2e.moc"
