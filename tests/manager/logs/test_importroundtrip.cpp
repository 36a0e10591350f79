// Export, clear, import: the departments, gates and users of an installation
// come back as the same rows (the imports write today's dates and new gates
// disabled, so the rows start that way).
#include "manager/logs/frmik_export.h"
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/frmik_importgate.h"
#include "manager/logs/frmik_importuser.h"
#include "tests/manager/logs/importfixture.h"


using zq::test::ImportFixture;

// Compares full table contents before and after the trip, so a column that an export drops or an
// import fills differently shows up as a difference. The count messages are checked on the way,
// which tells which of the three imports went wrong.
class TestImportRoundTrip : public QObject
{
    Q_OBJECT
    ImportFixture fx;

    // Appends the rows of four tables into one list, with no mark between tables. Sorting by id
    // makes the result independent of the order in which the imports insert.
    QList<QStringList> everything() const
    {
        QList<QStringList> all;
        for (const char *table : {"m_emp ORDER BY emp_id", "m_gate ORDER BY gate_id", "lock_gate ORDER BY gate_id",
                                  "m_user ORDER BY user_id"})
            all += fx.db->rows(QStringLiteral("SELECT * FROM ") + QLatin1String(table));
        return all;
    }
    // Runs one export through its dialog and returns the path, which the matching import then
    // reads. A failed export is not noticed here but at that import's count message.
    QString exportTo(frmIK_Export::Kind kind, const QString &name)
    {
        const QString path = fx.db->filePath(name);
        frmIK_Export dlg(kind);
        dlg.txtFName()->setText(path);
        dlg.cmdStart()->click();
        return path;
    }

private slots:
    void init() { QVERIFY2(fx.setUp().isEmpty(), "no database"); }
    void cleanup() { fx.tearDown(); }

    void exportClearImport()
    {
        const QString t = ImportFixture::kTodayText;
        fx.db->exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou, regist_dt, refix_dt) VALUES "
                    "('00001', '総務部', '本社', ?, ?), ('00002', 'R''&D', '', ?, ?)",
                    {t, t, t, t});
        fx.db->exec("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, port_no, gate_bikou, gate_mode, "
                    "use_flag, regist_dt, refix_dt) VALUES ('00001', '正面', '本館', '10.0.0.1', '3001', '', 1, 0, ?, ?), "
                    "('00002', '裏口', '本館', '10.0.0.2', '10001', '二階', 2, 0, ?, ?)",
                    {t, t, t, t});
        fx.db->exec("INSERT INTO lock_gate (gate_id, regist_dt, refix_dt) VALUES ('00001', ?, ?), ('00002', ?, ?)",
                    {t, t, t, t});
        // The guser_id values have the form the user import itself gives, "999999999" followed by
        // the ten-digit id; a real card number would not come back the same.
        fx.db->exec("INSERT INTO m_user (user_id, user_name, user_yomi, user_bikou, emp_id, guser_id, gauthority, "
                    "regist_dt, refix_dt) VALUES "
                    "('0000000001', '山田～太郎', 'ﾔﾏﾀﾞ Taro', '', '00001', '9999999990000000001', 1, ?, ?), "
                    "('0000000002', 'O''Brien', 'O''Brien', '備考', '00002', '9999999990000000002', 2, ?, ?), "
                    "('0000000003', '無所属の人', 'Nobody', '', '00000', '9999999990000000003', 1, ?, ?)",
                    {t, t, t, t, t, t});
        // Must be taken before the exports and deletes below, since it is what the final
        // comparison is held against.
        const QList<QStringList> before = everything();

        const QString emps = exportTo(frmIK_Export::Kind::Departments, "emp.csv");
        const QString gates = exportTo(frmIK_Export::Kind::Gates, "gate.csv");
        const QString users = exportTo(frmIK_Export::Kind::Users, "user.csv");
        fx.db->exec("DELETE FROM m_user");
        fx.db->exec("DELETE FROM m_gate");
        fx.db->exec("DELETE FROM lock_gate");
        // "00000" stays because the third user belongs to it. It is also outside the count: two
        // departments are reported, not three.
        fx.db->exec("DELETE FROM m_emp WHERE emp_id <> '00000'");

        // Departments come back before users, because the user import refuses a department that is
        // not registered. The lock_gate rows have no import of their own and must return with the
        // gates.
        frmIK_ImportEmp emp;
        fx.start(emp, emps);
        QCOMPARE(fx.lastLines().last(), QStringLiteral("2件の部署をインポートしました。"));
        frmIK_ImportGate gate;
        fx.start(gate, gates);
        QCOMPARE(fx.lastLines().last(), QStringLiteral("2件のゲートをインポートしました。"));
        frmIK_ImportUser user;
        fx.start(user, users);
        QCOMPARE(fx.lastLines().last(), QStringLiteral("3件のユーザをインポートしました。"));
        QCOMPARE(everything(), before);
    }
};

QTEST_MAIN(TestImportRoundTrip)
#include "test_importroundtrip.moc"
