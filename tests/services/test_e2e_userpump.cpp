// The user service as a program, end to end with the gate simulator and a
// fresh database: registrations of card and fingerprint users with their exact
// profiles and templates, deletion, the purge, a capacity refusal, the status
// and stop requests, and the idle service without its serial library.
#include "common/tplfile.h"
#include "tests/services/e2erig.h"

#include <QCryptographicHash>

using zq::test::ServiceRig;

namespace {
// Fills a template of kTplRecordSize bytes from n alone, so the same number gives the same bytes
// in the template file and in the expected digest. Byte 0 is n * 37: 37, 74, 111 and 148 for
// templates 1 to 4, so no two of them are equal.
zq::FpTemplate tplPattern(int n)
{
    zq::FpTemplate t;
    // i * 11 alone would repeat every 256 bytes. The i >> 5 term moves each further block of 256
    // by 8, so data stored at a wrong offset changes the digest.
    for (int i = 0; i < zq::kTplRecordSize; ++i)
        t[i] = char((n * 37 + i * 11 + (i >> 5)) & 0xff);
    return t;
}
// Hashes the whole record to 64 lower-case hex digits, the form in which the simulator's "user"
// reply lists a stored template.
QString digest(int n)
{
    const zq::FpTemplate t = tplPattern(n);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(t.data(), t.size()), QCryptographicHash::Sha256).toHex());
}
} // namespace

// Each test gets its own rig. The usual path is to add users, start the service, write a request
// row, and then ask the simulator what the gate holds.
class TestE2eUserpump : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServiceRig> m_rig;
    // Comes from the rig's startService and is not deleted here; cleanup() only clears the pointer
    // once the rig is gone.
    QProcess *m_svc = nullptr;
    int m_seq = 0;

    ServiceRig &rig() { return *m_rig; }
    // Writes one command into the request row and blocks until the service has replaced result 0,
    // then returns {result, detail}. The ids may stay empty for a command that concerns the whole
    // gate, as with 217.
    QStringList request(int cmd, const QString &userId = QString(), const QString &guserId = QString(),
                        int gauthority = 1, int gauthType = 2)
    {
        // The command and result = 0 go into one UPDATE, so an earlier answer cannot be taken for
        // the new one. The increment gives each request of a test a new req_seq, starting at 1.
        rig().exec(QStringLiteral("UPDATE t_userreq SET req_cmd = %1, ip_addr = '%2', user_id = '%3', guser_id = '%4', "
                                  "gauthority = %5, gauth_type = %6, result = 0, detail = '', port_no = '%7', "
                                  "req_seq = %8 WHERE req_id = '1'")
                       .arg(cmd).arg(rig().gate(1).address, userId, guserId).arg(gauthority).arg(gauthType)
                       .arg(rig().gate(1).port).arg(++m_seq));
        QStringList answer;
        // An empty table also ends the wait, because a missing value is not "0"; the empty answer
        // then fails the caller's comparison.
        ServiceRig::waitFor([&] {
            answer = rig().rows("SELECT result, detail FROM t_userreq").value(0);
            return answer.value(0) != "0";
        }, QStringLiteral("the answer to user request %1").arg(cmd));
        return answer;
    }
    // Enters a user and, for each template id, a record in the template file and a row linking it.
    // {1, 2} gives fp_no 0 with tpl_id 1 and fp_no 1 with tpl_id 2. The tests call this before
    // they start the service.
    void addUser(const QString &userId, const QString &guserId, int gauthority, int gauthType,
                 const QList<int> &templates = {})
    {
        rig().exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
                                  "VALUES ('%1', 'u%1', '00000', '%2', %3, %4)")
                       .arg(userId, guserId).arg(gauthority).arg(gauthType));
        zq::TplData t;
        t.InitTplFile(rig().file("template.dat"));
        int fp = 0;
        for (int id : templates) {
            qint16 n = qint16(id);
            // A failed comparison returns from addUser only: the link row is not written, and the
            // calling test runs on, already marked as failed.
            QCOMPARE(t.PutTplData(n, tplPattern(id)), qint16(0));
            rig().exec(QStringLiteral("INSERT INTO l_fptpl (user_id, fp_no, tpl_id) VALUES ('%1', %2, %3)")
                           .arg(userId).arg(fp++).arg(id));
        }
    }
    // The profile records the gate took since the last call, as its journal
    // tells them: id, administrator flag, the fingerprint mode and the
    // template's digest as sent.
    QStringList downloadsSinceLast()
    {
        // Drops the first two words of the reply and splits the rest at the semicolons. The
        // clearing below makes the next call start from an empty journal.
        const QStringList journal = rig().ctl("journal 1").section(' ', 2).split(';', Qt::SkipEmptyParts);
        rig().ctl("journal 1 clear");
        return journal.filter(QRegularExpression(QStringLiteral("^download")));
    }
    // Builds the expected journal entry of one fingerprint download. The administrator flag is
    // fixed at 0, so it suits ordinary users only. The journal carries the first 16 digits of the
    // digest, not all 64.
    static QString fingerDownload(const QString &id, int mode, int tpl)
    {
        return QStringLiteral("downloadfinger:%1:0:%2:%3=0").arg(id).arg(mode).arg(digest(tpl).left(16));
    }

private slots:
    void init()
    {
        m_rig = std::make_unique<ServiceRig>();
        m_seq = 0;
        // A failure here makes Qt Test skip the test function, so no test runs on a rig that is
        // half set up.
        QVERIFY2(rig().setUp(1), qPrintable(rig().error()));
        rig().registerGate(1);
    }
    // Runs after failed tests too. The overlap check has to come before the reset, since it asks
    // the rig.
    void cleanup()
    {
        QVERIFY2(rig().noOverlaps(), "a gate saw two conversations at once");
        m_rig.reset();
        m_svc = nullptr;
    }

    // Takes one user of each kind through registration: gauth_type 2 is stored as card, 1 as
    // finger and 3 as cardfinger. Authority 2 becomes admin=1.
    void registerAndDelete()
    {
        addUser("0000000001", "305419896", 2, 2);
        addUser("0000000042", "987654321", 1, 1, {1, 2});
        addUser("0000000043", "555000111", 1, 3, {3});
        m_svc = rig().startService("UserpumpMF1");
        QVERIFY(m_svc);

        QCOMPARE(request(201, "0000000001", "305419896", 2, 2), (QStringList{"1", "0"}));
        QCOMPARE(rig().ctl("user 1 305419896"), QStringLiteral("OK id=305419896 kind=card admin=1 templates=0 digests=-"));
        QCOMPARE(downloadsSinceLast(), QStringList{"downloadcard:305419896:1=0"});

        // A fingerprint-only user with a card: stored under the fingerprint id.
        QCOMPARE(request(201, "0000000042", "987654321", 1, 1), (QStringList{"1", "0"}));
        // The stored id is nine nines followed by the ten-digit user_id, so 0000000042 becomes
        // 9999999990000000042. Each of the two templates causes a download of its own.
        QCOMPARE(rig().ctl("user 1 9999999990000000042"),
                 QStringLiteral("OK id=9999999990000000042 kind=finger admin=0 templates=2 digests=%1,%2")
                     .arg(digest(1), digest(2)));
        QCOMPARE(downloadsSinceLast(), (QStringList{fingerDownload("9999999990000000042", 191, 1),
                                                    fingerDownload("9999999990000000042", 191, 2)}));
        // Nothing may be left under the card number, or the card would count as a second user.
        QCOMPARE(rig().ctl("user 1 987654321"), QStringLiteral("ERR not stored"));

        QCOMPARE(request(201, "0000000043", "555000111", 1, 3), (QStringList{"1", "0"}));
        QCOMPARE(rig().ctl("user 1 555000111"),
                 QStringLiteral("OK id=555000111 kind=cardfinger admin=0 templates=1 digests=%1").arg(digest(3)));
        QCOMPARE(downloadsSinceLast(), QStringList{fingerDownload("555000111", 127, 3)});

        // Registering again replaces, not adds.
        QCOMPARE(request(201, "0000000042", "987654321", 1, 1), (QStringList{"1", "0"}));
        // The blank after the 2 keeps a longer number such as 20 from matching.
        QVERIFY(rig().ctl("user 1 9999999990000000042").contains("templates=2 "));

        QCOMPARE(request(202, "0000000001", "305419896"), (QStringList{"1", "0"}));
        QCOMPARE(rig().ctl("user 1 305419896"), QStringLiteral("ERR not stored"));
        // The request row carries the card number and the default gauth_type 2, yet the entry
        // under the long fingerprint id has to go.
        QCOMPARE(request(202, "0000000042", "987654321"), (QStringList{"1", "0"}));
        QCOMPARE(rig().ctl("user 1 9999999990000000042"), QStringLiteral("ERR not stored"));
        // A user who is not on the gate: done all the same.
        QCOMPARE(request(202, "0000000001", "305419896"), (QStringList{"1", "0"}));
        QCOMPARE(rig().ctl("ids 1"), QStringLiteral("OK 1 555000111"));
        QVERIFY(rig().stopService(m_svc, 2));
    }

    // Six users are put straight on the gate, and two may stay. 1003 is permitted on the other
    // gate only, 1004 has use_flag 0, and 1005 and 1006 are not in the database. 1002 stays
    // although its sync_flag is 1.
    void purgeLeavesExactlyThePermittedIds()
    {
        addUser("0000000001", "1001", 1, 2);
        addUser("0000000002", "1002", 2, 2);
        addUser("0000000003", "1003", 1, 2);
        addUser("0000000004", "1004", 1, 2);
        // A second gate registered at the same address, on another port.
        rig().exec(QStringLiteral("INSERT INTO m_gate (gate_id, gate_name, ip_addr, gate_mode, use_flag, port_no) "
                                  "VALUES ('00002', 'other', '%1', 1, 1, '%2')")
                       .arg(rig().gate(1).address).arg(rig().gate(1).port + 1));
        rig().exec("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) VALUES "
                   "('0000000001', '00001', 0, 1), ('0000000002', '00001', 1, 1), "
                   "('0000000003', '00002', 0, 1), ('0000000004', '00001', 0, 0)");
        QVERIFY(rig().ctl("adduser 1 1001 card user").startsWith("OK"));
        QVERIFY(rig().ctl("adduser 1 1002 card admin").startsWith("OK"));
        QVERIFY(rig().ctl("adduser 1 1003 card user").startsWith("OK"));
        QVERIFY(rig().ctl("adduser 1 1004 card admin").startsWith("OK"));
        QVERIFY(rig().ctl("adduser 1 1005 finger user 2").startsWith("OK"));
        QVERIFY(rig().ctl("adduser 1 1006 none user").startsWith("OK"));
        m_svc = rig().startService("UserpumpMF1");
        QVERIFY(m_svc);
        QCOMPARE(request(217), (QStringList{"1", "0"}));
        // The reply gives the count first and marks administrators with a star. 1004 was one too,
        // so that rank does not save an entry.
        QCOMPARE(rig().ctl("ids 1"), QStringLiteral("OK 2 1001 1002*"));
        QVERIFY(rig().stopService(m_svc, 2));
    }

    // The gate takes two fingerprint templates and the user has four. The third is refused with
    // 3293, and the first two stay stored rather than being rolled back.
    void capacityRefusalKeepsWhatWasStored()
    {
        QVERIFY(rig().ctl("cap 1 user finger 2").startsWith("OK"));
        addUser("0000000042", "9999999990000000042", 1, 1, {1, 2, 3, 4});
        m_svc = rig().startService("UserpumpMF1");
        QVERIFY(m_svc);
        QCOMPARE(request(201, "0000000042", "9999999990000000042", 1, 1), (QStringList{"2", "3293"}));
        QCOMPARE(rig().ctl("user 1 9999999990000000042"),
                 QStringLiteral("OK id=9999999990000000042 kind=finger admin=0 templates=2 digests=%1,%2")
                     .arg(digest(1), digest(2)));
        rig().postSrv(2, 298);
        // The status answer reflects the failed request: 4 with the error code in place of the 1
        // of an untroubled service.
        QCOMPARE(rig().waitSrvAnswer(2, 298).mid(0, 2), (QStringList{"4", "更新エラー[3293]"}));
        QVERIFY(rig().stopService(m_svc, 2));
    }

    // Asks for the status before and after a request to an offline gate. The same query turns from
    // 1 to 2 and names the gate's address.
    void statusStopAndGateErrors()
    {
        m_svc = rig().startService("Userpump1");
        QVERIFY(m_svc);
        rig().postSrv(2, 298);
        QCOMPARE(rig().waitSrvAnswer(2, 298).mid(0, 2), (QStringList{"1", "稼動中"}));
        QVERIFY(rig().ctl("mode 1 offline").startsWith("OK"));
        QCOMPARE(request(202, "0000000001", "1001"), (QStringList{"2", "20100"}));
        rig().postSrv(2, 298);
        QCOMPARE(rig().waitSrvAnswer(2, 298).mid(0, 2),
                 (QStringList{"2", QStringLiteral("<<< Device ERROR-[%1] >>>").arg(rig().gate(1).address)}));
        QVERIFY(rig().ctl("mode 1 online").startsWith("OK"));
        QVERIFY(rig().stopService(m_svc, 2));
    }

    void idleWithoutTheSerialLibrary()
    {
        // Must happen before the start, so that the service finds no library when it loads.
        QVERIFY(QFile::remove(rig().file("libhostcom.so")));
        m_svc = rig().startService("UserpumpMF1");
        QVERIFY(m_svc);
        rig().postSrv(2, 298);
        rig().exec("UPDATE t_userreq SET req_cmd = 202, result = 0 WHERE req_id = '1'");
        // It runs on without a timer: nothing is ever answered.
        QVERIFY(!m_svc->waitForFinished(3000));
        QCOMPARE(rig().column("SELECT result FROM t_srv_ctrl WHERE server_id = 2"), QStringList{"0"});
        QCOMPARE(rig().column("SELECT result FROM t_userreq"), QStringList{"0"});
        QCOMPARE(rig().gateState(1, "conversations"), QStringLiteral("0"));
    }
};

// The test needs no widgets, so a QCoreApplication is enough. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestE2eUserpump)
#include "test_e2e_userpump.moc"
