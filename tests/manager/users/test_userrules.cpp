// The user master's rules without the screen, on a fresh manager database:
// the checks of a user, the save, a change of credentials with the marking of
// the permissions as one unit, the revival of an id used before and the
// deletion.
#include "manager/users/userrules.h"
#include "tests/manager/operation/managerdb.h"

#include <QtTest>

using namespace zq::users;

namespace {

// The baseline record of every test here: with no authentication ticked and no permissions it
// passes the checks, so a test changes only the field it is about. Its type 0 and authority 1
// equal what addUser stores when called with type 0, which leaves the authority as the only
// credential that credentialsAndMarksAreOneUnit changes.
UserRecord storable()
{
    UserRecord u;
    u.userId = QStringLiteral("0000000001");
    u.name = QStringLiteral("佐藤");
    u.yomi = QStringLiteral("Sato");
    u.empId = QStringLiteral("00001");
    // The number of a user without a card: 999999999 followed by the ten-digit user id, 19 digits
    // in all. The revival test expects the same form for user 0000000005.
    u.guserId = QStringLiteral("9999999990000000001");
    u.gauthType = QStringLiteral("0");
    u.gauthority = QStringLiteral("1");
    u.deleteFlag = QStringLiteral("0");
    u.registDt = QStringLiteral("2020/01/02");
    u.refixDt = QStringLiteral("2024/04/01");
    return u;
}

} // namespace

class TestUserRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;

    // Valid only between init and cleanup, since the database object exists just for one test run.
    zq::test::ManagerDb &db() { return *m_db; }

    // Inserts the row directly, past the rules under test. The fixed name 'n', authority 1 and
    // dates of 2020/01/02 differ from most of what storable holds, so a test can tell a stored
    // value from one the rules wrote.
    void addUser(const QString &id, int gauthType, const QString &card, const QString &emp, int deleteFlag)
    {
        db().exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, user_yomi, user_bikou, emp_id, guser_id, "
                                 "gauthority, gauth_type, delete_flag, regist_dt, refix_dt) "
                                 "VALUES (?, 'n', 'y', '', ?, ?, 1, ?, ?, '2020/01/02', '2020/01/02')"),
                  {id, emp, card, gauthType, deleteFlag});
    }
    // Gates are numbered from 00001 in the order of the flags: {0, 1, 3} gives gate 00001 flag 0,
    // 00002 flag 1 and 00003 flag 3. The count restarts with each call, so a second call for the
    // same user would name the same gates again.
    void addPermits(const QString &id, std::initializer_list<int> flags)
    {
        int gate = 0;
        for (int flag : flags) {
            db().exec(QStringLiteral("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) "
                                     "VALUES (?, ?, ?, 1)"),
                      {id, QStringLiteral("%1").arg(++gate, 5, 10, QLatin1Char('0')), flag});
        }
    }
    // The gate ids are zero-padded, so sorting them as text returns the flags in the order
    // addPermits was given them.
    QStringList flags(const QString &id)
    {
        return db().column(QStringLiteral("SELECT sync_flag FROM t_gate_permit WHERE user_id = '%1' ORDER BY gate_id")
                               .arg(id));
    }
    // A missing user gives an empty list, and value(0) on that an empty string, so a comparison
    // fails instead of reading out of range.
    QStringList user(const QString &id, const char *columns)
    {
        return db().rows(QStringLiteral("SELECT %1 FROM m_user WHERE user_id = '%2'")
                             .arg(QString::fromLatin1(columns), id))
            .value(0);
    }
    // Makes every later statement of this kind fail on the table as soon as it touches a row.
    // ABORT undoes only the failing statement and leaves an open transaction standing, so undoing
    // the earlier steps is left to the rules under test.
    void refuse(const char *what, const char *table)
    {
        db().exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %3 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                      .arg(QString::fromLatin1(what).toLower(), QString::fromLatin1(table), QString::fromLatin1(what)));
    }

private slots:
    // Runs before each data row too, so no row sees users or triggers left by another.
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = db().open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        db().exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00001', '営業部', '')");
    }
    void cleanup() { m_db.reset(); }

    void checksInTheScreensOrder_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("ticks"); // 1 fingerprint, 2 card
        QTest::addColumn<int>("fingers");
        QTest::addColumn<bool>("holdsCard");
        QTest::addColumn<int>("permits");
        QTest::addColumn<QString>("message");
        QTest::newRow("storable") << "" << "" << 0 << 0 << false << 0 << "";
        QTest::newRow("no id") << "userId" << "" << 0 << 0 << false << 0 << "ユーザIDを入力してください。";
        QTest::newRow("short id") << "userId" << "123" << 0 << 0 << false << 0 << "ユーザIDを正しく入力してください。";
        // Ten characters long, so the length alone would let it pass, and a plain conversion to a
        // number would accept the sign; only a check for digits refuses it.
        QTest::newRow("no number") << "userId" << "-000000003" << 0 << 0 << false << 0
                                   << "ユーザIDを正しく入力してください。";
        QTest::newRow("no name") << "name" << "" << 0 << 0 << false << 0 << "ユーザ名を入力してください。";
        QTest::newRow("no yomi") << "yomi" << "" << 0 << 0 << false << 0
                                 << "ユーザ名（ローマ字）を入力してください。";
        QTest::newRow("no department") << "empId" << "" << 0 << 0 << false << 0 << "部署名を選択してください。";
        // Both types are ticked and the card is there, so the missing fingers alone cause the
        // refusal; the next row turns this round.
        QTest::newRow("fingerprint without fingers") << "" << "" << 3 << 0 << true << 0
                                                     << "指紋認証を行う為には、指紋の登録が必要です。";
        QTest::newRow("card without a card") << "" << "" << 3 << 1 << false << 0
                                             << "ICカードで認証する為には、ICカードの登録が必要です。";
        // Registered fingers and a card are not enough: with a permission present, one of the
        // types must be ticked. Without permissions, as in the first row, no type at all is
        // accepted.
        QTest::newRow("none with a permission") << "" << "" << 0 << 1 << true << 1
                                                << "通行を許可されたゲートがあります。認証方法を指定してください。";
        QTest::newRow("both backed, permissions") << "" << "" << 3 << 2 << true << 2 << "";
    }
    void checksInTheScreensOrder()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, ticks);
        QFETCH(int, fingers);
        QFETCH(bool, holdsCard);
        QFETCH(int, permits);
        QFETCH(QString, message);
        UserRecord u = storable();
        if (field == QLatin1String("userId"))
            u.userId = value;
        else if (field == QLatin1String("name"))
            u.name = value;
        else if (field == QLatin1String("yomi"))
            u.yomi = value;
        else if (field == QLatin1String("empId"))
            u.empId = value;
        AuthSupport auth;
        // The ticks are bits: 3 sets both types, 0 neither.
        auth.fingerprint = ticks & 1;
        auth.card = ticks & 2;
        auth.fingerCount = fingers;
        auth.holdsCard = holdsCard;
        auth.permitsShown = permits;
        QCOMPARE(UserCheckMessage(CheckUser(u, auth)), message);
    }

    void saveWritesEveryColumn()
    {
        addUser("0000000001", 0, "9999999990000000001", "00000", 0);
        UserRecord u = storable();
        u.bikou = QStringLiteral("it's");
        // An empty registration date is written as NULL over the stored 2020/01/02, which the
        // query below reads back as 1.
        u.registDt.clear();
        QVERIFY(UserRules(2).Save(u));
        QCOMPARE(user("0000000001", "user_name, user_yomi, user_bikou, emp_id, gauthority, regist_dt IS NULL, refix_dt"),
                 (QStringList{"佐藤", "Sato", "it's", "00001", "1", "1", "2024/04/01"}));
        // Without a department chosen, the stored one stays.
        u.empId.clear();
        QVERIFY(UserRules(2).Save(u));
        // 00001 comes from the first save; the user was inserted with 00000.
        QCOMPARE(user("0000000001", "emp_id").value(0), QStringLiteral("00001"));
    }

    // The credentials and the marks go together: rows in step become
    // changed, rows to add or remove keep their flag, and a refused part
    // leaves both as they were.
    void credentialsAndMarksAreOneUnit_data()
    {
        QTest::addColumn<QString>("refusedTable");
        QTest::newRow("stored") << "";
        QTest::newRow("user refused") << "m_user";
        QTest::newRow("marks refused") << "t_gate_permit";
    }
    void credentialsAndMarksAreOneUnit()
    {
        QFETCH(QString, refusedTable);
        addUser("0000000001", 0, "9999999990000000001", "00001", 0);
        addPermits("0000000001", {0, 1, 3});
        // The trigger fires per updated row, so the refusal of the marks needs the permission with
        // flag 0, the one that changes. Refusing each table in turn shows the unit holds whichever
        // statement runs first.
        if (!refusedTable.isEmpty())
            refuse("UPDATE", refusedTable.toLatin1().constData());
        UserRecord u = storable();
        u.gauthority = QStringLiteral("2");
        const bool stored = refusedTable.isEmpty();
        QCOMPARE(UserRules(2).SaveChangedCredentials(u), stored);
        QCOMPARE(user("0000000001", "gauthority").value(0), stored ? QStringLiteral("2") : QStringLiteral("1"));
        QCOMPARE(flags("0000000001"), stored ? (QStringList{"2", "1", "3"}) : (QStringList{"0", "1", "3"}));
    }

    void revival_data()
    {
        QTest::addColumn<QString>("emp");
        QTest::addColumn<int>("holderDeleteFlag"); // -1: nobody else holds the card
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("takenBy");
        QTest::newRow("department gone") << "00077" << -1 << "305419896" << "3" << "";
        // The live holder keeps the card. The revived user gets the number built from the own id,
        // and type 3 loses its card bit (2) and becomes 1.
        QTest::newRow("card held by a live user") << "00001" << 0 << "9999999990000000005" << "1" << "0000000006";
        QTest::newRow("card held by a deleted user") << "00001" << 1 << "305419896" << "3" << "";
    }
    void revival()
    {
        QFETCH(QString, emp);
        QFETCH(int, holderDeleteFlag);
        QFETCH(QString, card);
        QFETCH(QString, type);
        QFETCH(QString, takenBy);
        addUser("0000000005", 3, "305419896", emp, 1);
        if (holderDeleteFlag >= 0)
            addUser("0000000006", 2, "305419896", "00001", holderDeleteFlag);
        UserRecord u = storable();
        u.userId = QStringLiteral("0000000005");
        u.guserId = QStringLiteral("305419896");
        u.gauthType = QStringLiteral("3");
        u.empId.clear(); // as the screen shows a department that is gone
        const Revival r = UserRules(2).Revive(u, QStringLiteral("2024/04/01"));
        QVERIFY(r.revived);
        QCOMPARE(r.cardTakenBy, takenBy);
        // The stored name "n" and department stay although the record passed in has another name
        // and no department: revival does not save the record's other fields.
        QCOMPARE(user("0000000005", "delete_flag, refix_dt, emp_id, guser_id, gauth_type, user_name"),
                 (QStringList{"0", "2024/04/01", emp, card, type, "n"}));
    }

    // The caller learns of the failure from revived, and the user stays marked as deleted.
    void aRefusedRevivalLeavesTheUserDeleted()
    {
        addUser("0000000005", 0, "9999999990000000005", "00001", 1);
        refuse("UPDATE", "m_user");
        UserRecord u = storable();
        u.userId = QStringLiteral("0000000005");
        QVERIFY(!UserRules(2).Revive(u, QStringLiteral("2024/04/01")).revived);
        QCOMPARE(user("0000000005", "delete_flag").value(0), QStringLiteral("1"));
    }

    void deletionIsOneUnit()
    {
        addUser("0000000001", 1, "9999999990000000001", "00001", 0);
        addPermits("0000000001", {3});
        db().exec("INSERT INTO l_fptpl (user_id, fp_no, tpl_id, edit_flag) VALUES ('0000000001', 2, 7, 0)");
        const UserRules rules(2);
        QCOMPARE(rules.PermitCount("0000000001"), 1);
        // Only the delete of the user row is refused, so the permission and the l_fptpl row
        // survive just when their deletion is undone with it.
        refuse("DELETE", "m_user");
        QVERIFY(!rules.Delete("0000000001"));
        QCOMPARE(rules.PermitCount("0000000001"), 1);
        QCOMPARE(db().column("SELECT count(*) FROM l_fptpl"), QStringList{"1"});
        // The name is the one refuse builds, with the statement in lower case.
        db().exec("DROP TRIGGER refuse_delete_m_user");
        QVERIFY(rules.Delete("0000000001"));
        QCOMPARE(rules.PermitCount("0000000001"), 0);
        QCOMPARE(db().column("SELECT count(*) FROM l_fptpl"), QStringList{"0"});
        QCOMPARE(db().column("SELECT count(*) FROM m_user"), QStringList{"0"});
    }

    void cardHolderIsAnotherLiveUser()
    {
        addUser("0000000001", 2, "305419896", "00001", 0);
        addUser("0000000002", 2, "4242", "00001", 1);
        const UserRules rules(2);
        QCOMPARE(rules.CardHolder("305419896", "0000000003"), QStringLiteral("0000000001"));
        // The second argument is the user being checked, whose own card is no conflict.
        QCOMPARE(rules.CardHolder("305419896", "0000000001"), QString());
        QCOMPARE(rules.CardHolder("4242", "0000000003"), QString());
        // The text must be compared as a value. Spliced into the SQL, its quotes would make the
        // condition true for other rows and return a user.
        QCOMPARE(rules.CardHolder("' OR '1'='1", "0000000003"), QString());
    }
};

QTEST_MAIN(TestUserRules)
#include "test_userrules.moc"
