// The user service's tick in-process, against a fake gate library: user
// registrations with their exact profile records and templates, deletions,
// the purge of users the database does not permit, every detail code, the
// status it reports and the answers to the control requests.
#include "common/tplfile.h"
#include "services/userpump/userservice.h"
#include "tests/services/fakegate.h"
#include "tests/services/svcdb.h"

#include <QTemporaryDir>
#include <QTest>

using zq::userpump::UserService;

namespace {
// A profile record as the gate must receive it, built byte by byte.
std::vector<std::uint8_t> profileBytes(const std::string &id, bool admin, std::uint32_t mode)
{
    // The record is 64 bytes when mode is 0 and 80 bytes otherwise. Everything starts as zero, so
    // the bytes after the id and between the set fields are part of what the test compares.
    std::vector<std::uint8_t> p(mode ? 80 : 64, 0);
    // No length check here: the id must stay below 48 bytes, or the administrator flag at offset
    // 48 overwrites its end. The longest id used in these tests has 19 characters.
    std::memcpy(p.data(), id.data(), id.size());
    p[48] = admin ? 1 : 0;
    // Only the low byte of mode is stored. The values used here, 0, 127 and 191, fit in it, and
    // the following bytes stay zero.
    p[52] = std::uint8_t(mode);
    // Offset 68 exists only in the 80-byte form, so the write has to stay under this condition.
    if (mode)
        p[68] = 2;
    return p;
}
// Gives each template number its own recognisable content, so a test can tell which template
// arrived and in what order. Template 3 starts with 93, 100, 107; template 9 starts with 279 &
// 0xff = 23. The first byte differs for all n from 0 to 255.
zq::FpTemplate tplPattern(int n)
{
    zq::FpTemplate t;
    for (int i = 0; i < zq::kTplRecordSize; ++i)
        t[i] = char((n * 31 + i * 7) & 0xff);
    return t;
}
// The same pattern in the byte type that the fake gate's stored templates are compared in.
std::vector<std::uint8_t> tplBytes(int n)
{
    const zq::FpTemplate t = tplPattern(n);
    return std::vector<std::uint8_t>(t.begin(), t.end());
}
} // namespace

// Each test sets up the fake gate's users, writes one request into t_userreq, builds a UserService
// and calls tick() by hand. It then compares the answer in the row, the service's status and what
// is left on the gate. The fake gate is global state, so init() has to reset it before every test.
class TestUserService : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    zq::db::DbLogin m_login;
    zq::userpump::UserpumpSettings m_settings;
    // Number of the latest request written. init() does not reset it, so it keeps rising over the
    // whole run; tests may compare with it but not assume a start value.
    int m_seq = 0;
    const QString kConn = QStringLiteral("inspect");

    void exec(const QString &sql) { zq::test::queryRows(kConn, sql); }
    QList<QStringList> rows(const QString &sql) { return zq::test::queryRows(kConn, sql); }

    // Valid only after init() has added the gate, since reset() comes first there.
    fakegate::Gate &gate() { return fakegate::state().gates[0]; }
    // Overwrites the single mailbox row, so the row with req_id '1' must already exist and an
    // unanswered request is lost. Result and detail are cleared as well, so whatever answer()
    // reads later was written after this call. The defaults describe a card-only user without
    // administrator rights.
    void request(int cmd, const QString &userId = "0000000042", const QString &guserId = "305419896",
                 int gauthority = 1, int gauthType = 2, const QString &ip = "127.0.0.2", const QString &port = "3001")
    {
        // QString::arg replaces the lowest numbered placeholder left, so the chain must follow the
        // numbering: cmd fills %1, the three-string call fills %2 to %4 together, and the rest
        // fill %5 to %8.
        exec(QStringLiteral("UPDATE t_userreq SET req_cmd = %1, ip_addr = '%2', user_id = '%3', guser_id = '%4', "
                            "gauthority = %5, gauth_type = %6, result = 0, detail = '', port_no = '%7', req_seq = %8 "
                            "WHERE req_id = '1'")
                 .arg(cmd).arg(ip, userId, guserId).arg(gauthority).arg(gauthType).arg(port).arg(++m_seq));
    }
    // Both columns come back as text, so success reads {"1", "0"}. With no row the list is empty.
    QStringList answer() { return rows("SELECT result, detail FROM t_userreq").value(0); }
    // fp_no counts up from 0 in list order while tpl_id is free, so {9, 3} gives finger 0 template
    // 9 and finger 1 template 3.
    void templates(const QString &userId, const QList<int> &tplIds)
    {
        int fp = 0;
        for (int id : tplIds)
            exec(QStringLiteral("INSERT INTO l_fptpl (user_id, fp_no, tpl_id) VALUES ('%1', %2, %3)").arg(userId).arg(fp++).arg(id));
    }
    // Stores each template under its id with the pattern of that same id, which is why
    // tplBytes(id) is the expected content later. A failed QCOMPARE in here marks the test as
    // failed but returns only from this helper; the calling test runs on.
    void writeTemplates(const QList<int> &ids)
    {
        zq::TplData t;
        t.InitTplFile(m_settings.templatePath);
        for (int id : ids) {
            qint16 n = qint16(id);
            QCOMPARE(t.PutTplData(n, tplPattern(id)), qint16(0));
        }
    }
    std::vector<std::string> storedIds()
    {
        std::vector<std::string> ids;
        for (const auto &[id, u] : gate().users)
            ids.push_back(id);
        return ids;
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees the users, failures or database of the one before.
    void init()
    {
        fakegate::state().reset();
        fakegate::state().add("127.0.0.2", 3001);
        m_dir = std::make_unique<QTemporaryDir>();
        m_login = zq::db::DbLogin();
        m_login.path = m_dir->filePath(QStringLiteral("velmqz.db"));
        const QString err = zq::test::openServiceDb(m_login.path, kConn);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_settings.templatePath = m_dir->filePath(QStringLiteral("template.dat"));
        // Both gates share one address and differ only in port. The fake library has just the one
        // at 3001, so a lookup by address alone would be ambiguous.
        exec("INSERT INTO m_gate (gate_id, gate_name, ip_addr, gate_mode, use_flag, port_no) VALUES "
             "('00001', 'a', '127.0.0.2', 1, 1, '3001'), ('00002', 'b', '127.0.0.2', 1, 1, '3002')");
    }
    // The connection must be closed before the next init() opens the same name again and replaces
    // the temporary directory that holds the database file.
    void cleanup() { zq::db::closeDatabase(kConn); }

    // gauthType 1 is fingerprint only, 2 card only, 3 both. A fingerprint-only user is stored
    // under 999999999 followed by the ten-digit user id, so 0000000042 becomes
    // 9999999990000000042, whatever card id the request carries. A card-only user gets no
    // templates even though the test always supplies two.
    void registrations_data()
    {
        QTest::addColumn<QString>("guserId");
        QTest::addColumn<int>("gauthority");
        QTest::addColumn<int>("gauthType");
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("templates");
        QTest::newRow("card only") << "305419896" << 1 << 2 << "305419896" << 0 << 0;
        QTest::newRow("card only, administrator") << "305419896" << 2 << 2 << "305419896" << 0 << 0;
        QTest::newRow("fingerprint only with a card id") << "305419896" << 1 << 1 << "9999999990000000042" << 191 << 2;
        QTest::newRow("fingerprint only, placeholder id") << "9999999990000000042" << 2 << 1 << "9999999990000000042" << 191 << 2;
        QTest::newRow("card and fingerprint") << "305419896" << 1 << 3 << "305419896" << 127 << 2;
    }
    void registrations()
    {
        QFETCH(QString, guserId);
        QFETCH(int, gauthority);
        QFETCH(int, gauthType);
        QFETCH(QString, storedId);
        QFETCH(int, mode);
        QFETCH(int, templates);
        // Old records under both ids are replaced.
        gate().users[guserId.toStdString()];
        // Indexing alone inserts an empty entry. In the placeholder row both ids are the same, so
        // there is only one old record.
        gate().users["9999999990000000042"];
        // The file is filled in the order 3, 9 and the table rows in the order 9, 3, so the check
        // below can tell table order from file order.
        writeTemplates({3, 9});
        // The fetched local variable templates hides the method of that name, hence this->.
        this->templates("0000000042", {9, 3});
        request(201, "0000000042", guserId, gauthority, gauthType);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"1", "0"}));
        QCOMPARE(svc.status().result, zq::svc::SrvRunning);
        QCOMPARE(svc.status().text, QStringLiteral("稼動中"));
        // The whole list is compared, which also proves that the old record under the other id is
        // gone.
        QCOMPARE(storedIds(), std::vector<std::string>{storedId.toStdString()});
        // This index would create a missing user, so the check of the stored ids has to come
        // first.
        const auto &u = gate().users[storedId.toStdString()];
        QVERIFY(u.profile == profileBytes(storedId.toStdString(), gauthority == 2, std::uint32_t(mode)));
        QCOMPARE(int(u.templates.size()), templates);
        // The size check above has already returned on a mismatch, so a nonzero count here means
        // both entries exist.
        if (templates) {
            // In the order l_fptpl gives them.
            QVERIFY(u.templates[0] == tplBytes(9));
            QVERIFY(u.templates[1] == tplBytes(3));
        }
        QCOMPARE(fakegate::state().overlapping, 0);
    }

    // With no rows in l_fptpl there is nothing to identify the user by, and the request still
    // counts as done: the old record is removed and no new one is written.
    void fingerprintUserWithoutTemplates()
    {
        gate().users["9999999990000000042"];
        request(201, "0000000042", "305419896", 1, 1);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"1", "0"}));
        QVERIFY(gate().users.empty());
    }

    // Unlike a user with no template rows, this one has rows whose templates cannot be read. The
    // request fails with 20103 before any delete, so the user's existing record keeps working.
    void unreadableTemplatesDeleteNothing()
    {
        gate().users["305419896"];
        templates("0000000042", {1, 2}); // no template file at all
        request(201, "0000000042", "305419896", 1, 3);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"2", "20103"}));
        QCOMPARE(svc.status().result, zq::svc::SrvUpdateError);
        QCOMPARE(svc.status().text, QStringLiteral("更新エラー[20103]"));
        QCOMPARE(fakegate::state().count("Delete"), 0);
        QCOMPARE(storedIds(), std::vector<std::string>{"305419896"});
    }

    // A single unreadable template is skipped and the request still succeeds: of 1, 7 and 2, only
    // 7 is missing from the file, so two are sent. Of twelve readable ones, ten are sent.
    void readableTemplatesAreSent_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("inFile");
        QTest::addColumn<int>("sent");
        QTest::newRow("one unreadable") << QList<int>{1, 7, 2} << QList<int>{1, 2} << 2;
        QTest::newRow("twelve rows") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                                     << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << 10;
    }
    void readableTemplatesAreSent()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, inFile);
        QFETCH(int, sent);
        writeTemplates(inFile);
        templates("0000000042", rows);
        request(201, "0000000042", "9999999990000000042", 1, 1);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"1", "0"}));
        QCOMPARE(int(gate().users["9999999990000000042"].templates.size()), sent);
    }

    // The gate has room for two of the four templates. The request is answered as failed, but the
    // user and the first two templates stay on the gate; nothing is rolled back.
    void capacityKeepsTheTemplatesStoredBefore()
    {
        writeTemplates({1, 2, 3, 4});
        templates("0000000042", {1, 2, 3, 4});
        gate().templateCapacity = 2;
        request(201, "0000000042", "9999999990000000042", 1, 1);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"2", "3293"}));
        QCOMPARE(svc.status().text, QStringLiteral("更新エラー[3293]"));
        const auto &u = gate().users["9999999990000000042"];
        QCOMPARE(int(u.templates.size()), 2);
        QVERIFY(u.templates[0] == tplBytes(1) && u.templates[1] == tplBytes(2));
    }

    // The expected status is 2 when the gate cannot be reached and 4 when the request itself
    // fails. The detail goes into the answer; the status text shows it only for status 4, while a
    // device error names the address instead.
    void failures_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("gauthType");
        QTest::addColumn<QString>("failOp");
        QTest::addColumn<int>("failCode");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("pollOk");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString device = QStringLiteral("<<< Device ERROR-[127.0.0.2] >>>");
        QTest::newRow("gate off") << 201 << 2 << "" << 0 << false << true << QStringList{"2", "20100"} << 2 << device;
        QTest::newRow("no poll answer") << 202 << 2 << "" << 0 << true << false << QStringList{"2", "20101"} << 2 << device;
        // With no usable authentication type, or an unknown command, the detail is the command
        // number itself: 201 here, 230 in the next row.
        QTest::newRow("no authentication") << 201 << 0 << "" << 0 << true << true << QStringList{"2", "201"} << 4 << "更新エラー[201]";
        QTest::newRow("unknown request") << 230 << 2 << "" << 0 << true << true << QStringList{"2", "230"} << 4 << "更新エラー[230]";
        // The same refused Delete is reported differently by command: 20105 when a registration
        // cannot clear the old record, 1 when a deletion was asked for.
        QTest::newRow("old card record stays") << 201 << 2 << "Delete" << 3202 << true << true
                                               << QStringList{"2", "20105"} << 4 << "更新エラー[20105]";
        QTest::newRow("delete refused") << 202 << 2 << "Delete" << 3202 << true << true << QStringList{"2", "1"} << 4
                                        << "更新エラー[1]";
        // Here the library's own code, 3006, is passed through as the detail.
        QTest::newRow("existence check lost in transport")
            << 202 << 2 << "QueryUserProfileExistence" << 3006 << true << true << QStringList{"2", "3006"} << 4
            << "更新エラー[3006]";
    }
    void failures()
    {
        QFETCH(int, cmd);
        QFETCH(int, gauthType);
        QFETCH(QString, failOp);
        QFETCH(int, failCode);
        QFETCH(bool, online);
        QFETCH(bool, pollOk);
        QFETCH(QStringList, answer);
        QFETCH(int, status);
        QFETCH(QString, text);
        // Gives the rows with a failing Delete a record to delete.
        gate().users["305419896"];
        gate().online = online;
        gate().pollOk = pollOk;
        // The rows without an injected failure leave failOp empty, and no entry is made for them.
        if (!failOp.isEmpty())
            gate().fail[failOp.toStdString()] = std::uint16_t(failCode);
        request(cmd, "0000000042", "305419896", 1, gauthType);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(this->answer(), answer);
        QCOMPARE(svc.status().result, status);
        QCOMPARE(svc.status().text, text);
    }

    // Deleting by card id also removes the fingerprint id derived from the user id, while the
    // unrelated user "1" stays. A user who is not on the gate counts as deleted, so repeating a
    // deletion gives success.
    void deletions_data()
    {
        QTest::addColumn<QString>("guserId");
        QTest::addColumn<QStringList>("onGate");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("card user and its fingerprint id")
            << "305419896" << QStringList{"305419896", "9999999990000000042", "1"} << QStringList{"1"};
        QTest::newRow("not on the gate") << "305419896" << QStringList{"1"} << QStringList{"1"};
        QTest::newRow("placeholder id") << "9999999990000000042" << QStringList{"9999999990000000042"} << QStringList{};
    }
    void deletions()
    {
        QFETCH(QString, guserId);
        QFETCH(QStringList, onGate);
        QFETCH(QStringList, left);
        for (const QString &id : onGate)
            gate().users[id.toStdString()];
        request(202, "0000000042", guserId);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"1", "0"}));
        std::vector<std::string> expected;
        for (const QString &id : left)
            expected.push_back(id.toStdString());
        QCOMPARE(storedIds(), expected);
    }

    // A user stays only with a permit for exactly this gate and use_flag 1. 111 and 333 stay,
    // although their sync_flag differs (0 and 3). 222 goes because its permit is for gate 00002 on
    // port 3002, 444 because its use_flag is 0, and 555 because the database does not know it.
    void purgeKeepsWhatThisGatePermits()
    {
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) VALUES "
             "('0000000001', 'a', '00000', '111', 1, 2), ('0000000002', 'b', '00000', '222', 1, 2), "
             "('0000000003', 'c', '00000', '333', 2, 2), ('0000000004', 'd', '00000', '444', 2, 2)");
        // 111 and 333 here; 222 only on the other gate at the same address.
        exec("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) VALUES "
             "('0000000001', '00001', 0, 1), ('0000000003', '00001', 3, 1), ('0000000002', '00002', 0, 1), "
             "('0000000004', '00001', 0, 0)");
        for (const char *id : {"111", "222", "333", "444", "555"})
            gate().users[id];
        // 444 is listed as a master as well, which does not save it from the purge.
        gate().masterIds = {"333", "444"};
        request(217);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"1", "0"}));
        QCOMPARE(storedIds(), (std::vector<std::string>{"111", "333"}));
        QCOMPARE(fakegate::state().count("DeleteAllUnassignUserId"), 1);
    }

    // No permits exist, so 111 would be purged if the listing worked. An incomplete list must not
    // lead to deletions: the answer is 20104 and the user stays.
    void purgeStopsAtAFailedRead()
    {
        gate().users["111"];
        gate().fail["GetUserProfileIdByIndex"] = 3006;
        request(217);
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(answer(), (QStringList{"2", "20104"}));
        QCOMPARE(storedIds(), std::vector<std::string>{"111"});
    }

    void answerGoesOnlyToTheRequestRead()
    {
        request(202);
        zq::userpump::CRsGateUser rs(m_login);
        std::optional<zq::userpump::MailboxRow> read;
        QVERIFY(rs.pendingRequest(&read));
        QVERIFY(read && read->reqSeq == m_seq);
        // Raises m_seq, so the row read above now carries an outdated number.
        request(201); // the manager writes a new request meanwhile
        // Returns true even though no row is changed: a request replaced in the meantime is not an
        // error. The new request must still show result 0, ready to be taken.
        QVERIFY(rs.answer(*read, 1, 0));
        QCOMPARE(rows("SELECT req_cmd, result, req_seq FROM t_userreq"),
                 (QList<QStringList>{{"201", "0", QString::number(m_seq)}}));
    }

    // One service object runs through three ticks, because the status reported by the second comes
    // from the first.
    void controlRequests()
    {
        UserService svc(m_login, m_settings, fakegate::api());
        // The first tick fails on purpose, leaving a device error that differs from the success
        // the second tick ends with.
        gate().online = false;
        request(201);
        svc.tick();
        exec("UPDATE t_srv_ctrl SET req_cmd = 298, result = 0, res_detail = '' WHERE server_id = 2");
        request(202, "0000000042", "1");
        gate().online = true;
        svc.tick();
        // The status of the tick before, then this tick's request.
        QCOMPARE(rows("SELECT req_cmd, result, res_detail FROM t_srv_ctrl WHERE server_id = 2"),
                 (QList<QStringList>{{"298", "2", "<<< Device ERROR-[127.0.0.2] >>>"}}));
        QCOMPARE(answer(), (QStringList{"1", "0"}));
        // Command 299 stops the service. It is handled before the mailbox, so the request written
        // next to it stays unanswered with result 0.
        exec("UPDATE t_srv_ctrl SET req_cmd = 299, result = 0, res_detail = '' WHERE server_id = 2");
        request(202);
        svc.tick();
        QVERIFY(svc.stopRequested());
        QCOMPARE(rows("SELECT req_cmd, result, res_detail FROM t_srv_ctrl WHERE server_id = 2"),
                 (QList<QStringList>{{"299", "0", "終了"}}));
        QCOMPARE(answer(), (QStringList{"0", ""})); // left for the next start
    }

    // The manager's start adds the request number (and, to an older layout,
    // the gate port); a service never changes the schema. Without them a
    // request is not taken, since its answer could not name it, and the
    // very first status answer is a service error naming all that is
    // missing.
    void mailboxWithoutRequestNumberIsNotTaken_data()
    {
        QTest::addColumn<QStringList>("drop");
        QTest::addColumn<QString>("text");
        QTest::newRow("request number") << QStringList{"req_seq"}
                                        << QStringLiteral("データベースの表・列がありません[t_userreq.req_seq]");
        QTest::newRow("older layout")
            << QStringList{"port_no", "req_seq"}
            << QStringLiteral("データベースの表・列がありません[t_userreq.port_no, t_userreq.req_seq]");
    }
    void mailboxWithoutRequestNumberIsNotTaken()
    {
        QFETCH(QStringList, drop);
        QFETCH(QString, text);
        // Written by hand because the statement must run before the columns are dropped, and
        // without req_seq. It is otherwise a complete registration, so an untouched gate shows
        // that the missing column alone held it back.
        exec("UPDATE t_userreq SET req_cmd = 201, ip_addr = '127.0.0.2', user_id = '0000000042', "
             "guser_id = '305419896', gauthority = 1, gauth_type = 2, result = 0, port_no = '3001'");
        for (const QString &column : drop)
            zq::test::withoutColumn(kConn, "t_userreq", column);
        exec("UPDATE t_srv_ctrl SET req_cmd = 298, result = 0, res_detail = '' WHERE server_id = 2");
        UserService svc(m_login, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(rows("SELECT req_cmd, result, res_detail FROM t_srv_ctrl WHERE server_id = 2"),
                 (QList<QStringList>{{"298", "3", text}}));
        QCOMPARE(svc.status().result, zq::svc::SrvServiceError);
        QCOMPARE(answer().value(0), QStringLiteral("0"));
        QVERIFY(gate().users.empty());
        // Each row is a one-element list with a column name. This confirms that the service did
        // not add the column itself.
        QVERIFY(!rows("SELECT name FROM pragma_table_info('t_userreq')").contains(QStringList{"req_seq"}));
    }

    // The same service object must recover: the tick after the table returns reports running
    // again, without a restart.
    void mailboxReadErrorIsAServiceError()
    {
        UserService svc(m_login, m_settings, fakegate::api());
        // With this setting SQLite does not rewrite references to the table in views and trigger
        // bodies when it is renamed, so renaming it away and back leaves them as they were.
        exec("PRAGMA legacy_alter_table = ON");
        exec("ALTER TABLE t_userreq RENAME TO t_userreq_gone");
        svc.tick();
        QCOMPARE(svc.status().result, zq::svc::SrvServiceError);
        QVERIFY(svc.status().text.contains(QStringLiteral("t_userreq")));
        exec("ALTER TABLE t_userreq_gone RENAME TO t_userreq");
        svc.tick();
        QCOMPARE(svc.status().result, zq::svc::SrvRunning);
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUserService)
#include "test_userservice.moc"
