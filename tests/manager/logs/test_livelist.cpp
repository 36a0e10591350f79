// The log list's automatic display between whole statements: after each step
// of a sequence (new rows, late rows of older times as a gate's backlog after
// an outage, rows stored with a lower log_id, removals of shown and of old
// rows, a filter that no new row meets, more new rows than the grid takes),
// one tick of the screen leaves the grid equal to the plain statement's
// result; and a tick that follows new rows reads them, not the rows stored
// before: it runs fewer SQLite instructions than there are stored rows (the
// work, counted by SQLite, not the time).
#include "dbaccess/boundstatement.h"
#include "manager/logs/datebox.h"
#include "manager/logs/frmlistmix.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/platform/windowwait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSqlDriver>
#include <QTest>
#include <dlfcn.h>

namespace {

// Stored before the sequence: one row every 50 s from the period's first
// day on, a few before and after the period.
constexpr int kBaseRows = 12000;
constexpr int kBaseId = 100000;

// Counts the SQLite virtual-machine instructions run on this thread's shared
// connection while it lives.
class VmSteps
{
public:
    VmSteps()
    {
        void *lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        m_set = lib ? reinterpret_cast<SetHandler>(dlsym(lib, "sqlite3_progress_handler")) : nullptr;
        const QVariant h = zq::db::SharedConnection().driver()->handle();
        if (m_set && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            m_db = *static_cast<void *const *>(h.constData());
            m_set(m_db, 1, &VmSteps::step, this);
        }
    }
    ~VmSteps()
    {
        if (m_db)
            m_set(m_db, 0, nullptr, nullptr);
    }
    VmSteps(const VmSteps &) = delete;
    VmSteps &operator=(const VmSteps &) = delete;
    bool counting() const { return m_db != nullptr; }
    qint64 steps() const { return m_steps; }

private:
    using SetHandler = void (*)(void *, int, int (*)(void *), void *);
    static int step(void *self)
    {
        ++static_cast<VmSteps *>(self)->m_steps;
        return 0;
    }
    SetHandler m_set = nullptr;
    void *m_db = nullptr;
    qint64 m_steps = 0;
};

struct Filter
{
    int listType = 3;
    QString user, gate, zone;
    int doorMode = 0;
};

} // namespace

Q_DECLARE_METATYPE(Filter)

class TestLiveList : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;
    QStringList m_messages;
    int m_nextId = 200000; // new rows
    int m_lowId = 1000;    // rows stored late with a lower log_id
    int m_minute = 0;      // new rows' times, after every stored row

    // A row of id `id` at `dt`: its gate decides zone and door (gates 0, 1 in
    // 北棟, 2, 3 in 南棟; even gates entries, odd exits); type and user by id.
    static QString rowsSelect(const QString &ids, const QString &dt)
    {
        return QStringLiteral("SELECT %1, %2, CASE WHEN x % 5 = 0 THEN 30 WHEN x % 7 = 0 THEN 28 ELSE 1 END, "
                              "'m' || x, '利用者' || (x % 3), '部署', 'ゲート' || (x % 4), CASE WHEN x % 4 < 2 "
                              "THEN '北棟' ELSE '南棟' END, CASE WHEN x % 2 = 0 THEN '入室' ELSE '退室' END, "
                              "'カード' FROM (%3)")
            .arg(QStringLiteral("x"), dt, ids);
    }
    void store(const QString &select)
    {
        m_db->exec(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, user_name, "
                                  "emp_name, gate_name, zone_name, gate_mode, gauth_type_name) ")
                   + select);
    }
    // `n` rows from id `first` on, at `dt` (an expression of x).
    void storeRows(int first, int n, const QString &dt)
    {
        store(rowsSelect(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT %1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                        "%2) SELECT x FROM c")
                             .arg(first)
                             .arg(first + n - 1),
                         dt));
    }

    static QString plainStatement(const Filter &f)
    {
        const char *views[] = {"v_log_velmqz_plus_1", "v_log_velmqz_plus_2", "v_log_velmqz_plus_3",
                               "v_log_velmqz_plus_4"};
        QString sql = QStringLiteral("SELECT log_message, log_dt FROM %1 WHERE log_dt >= '2024/05/03 00:00:00' AND "
                                     "log_dt <= '2024/05/10 23:59:59'")
                          .arg(QLatin1String(views[f.listType]));
        const std::pair<const char *, QString> names[] = {
            {"user_name", f.user}, {"gate_name", f.gate}, {"zone_name", f.zone}};
        for (const auto &[column, text] : names) {
            if (!text.isEmpty())
                sql += QStringLiteral(" AND %1 like '%2%'").arg(QLatin1String(column), text);
        }
        if (f.doorMode > 0)
            sql += QStringLiteral(" AND gate_mode = '%1'").arg(f.doorMode == 1 ? QStringLiteral("入室") : QStringLiteral("退室"));
        return sql + QStringLiteral(" ORDER BY log_dt DESC, log_type DESC, log_id DESC LIMIT 21");
    }
    QStringList expected(const Filter &f) const { return m_db->column(QStringLiteral("SELECT log_message FROM (") + plainStatement(f) + u')'); }

    static QStringList shown(const frmListMix &w)
    {
        QStringList out;
        for (int r = w.msfLogGateOpe()->FixedRows(); r < w.msfLogGateOpe()->Rows(); ++r)
            out << w.msfLogGateOpe()->TextMatrix(r, 2);
        return out;
    }

    // The filter set as the operator does: automatic display off, the boxes
    // typed into, the lists chosen by key, automatic display on again.
    static void setFilter(frmListMix &w, const Filter &f)
    {
        QTest::mouseClick(w.chbAutoRead(), Qt::LeftButton);
        QVERIFY(!w.chbAutoRead()->isChecked());
        const std::pair<QLineEdit *, QString> boxes[] = {
            {w.txtUserName(), f.user}, {w.txtGateName(), f.gate}, {w.txtZoneName(), f.zone}};
        for (const auto &[box, text] : boxes) {
            box->setFocus();
            // Committed by the input method, as Japanese is typed.
            QInputMethodEvent typed;
            typed.setCommitString(text);
            QCoreApplication::sendEvent(box, &typed);
            QCOMPARE(box->text(), text);
        }
        const std::pair<QComboBox *, int> lists[] = {{w.cmbListType(), f.listType}, {w.cmbDoorMode(), f.doorMode}};
        for (const auto &[combo, index] : lists) {
            combo->setFocus();
            for (int i = 0; i < index; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
            QCOMPARE(combo->currentIndex(), index);
        }
        QTest::mouseClick(w.chbAutoRead(), Qt::LeftButton);
        QVERIFY(w.chbAutoRead()->isChecked());
    }

    // Runs one step of a sequence on the database; true when the tick after
    // it may run the whole statement (rows shown removed).
    bool runStep(const QString &step, const Filter &f)
    {
        const QStringList words = step.split(u' ');
        const QString what = words.at(0);
        const int n = words.value(1).toInt();
        if (what == QLatin1String("new")) {
            // After every stored row, a second apart.
            storeRows(m_nextId, n, QStringLiteral("strftime('%Y/%m/%d %H:%M:%S', '2024-05-10 13:00:00', '+%1 minutes', "
                                                  "'+' || (x - %2) || ' seconds')")
                                       .arg(m_minute)
                                       .arg(m_nextId));
            m_nextId += n;
            ++m_minute;
        } else if (what == QLatin1String("late")) {
            // A gate's backlog: times among the rows shown and older.
            storeRows(m_nextId, n, QStringLiteral("strftime('%Y/%m/%d %H:%M:%S', '2024-05-09 22:40:00', '-' || ((x - "
                                                  "%1) * 3970) || ' seconds')")
                                       .arg(m_nextId));
            m_nextId += n;
        } else if (what == QLatin1String("lowid")) {
            // Stored now with a log_id below the rows shown, newest in time.
            storeRows(m_lowId, n, QStringLiteral("'2024/05/10 23:00:00'"));
            m_lowId += n;
        } else if (what == QLatin1String("removeShown")) {
            // Old-log removal with a cut-off inside the rows shown.
            const QList<QStringList> rows = m_db->rows(plainStatement(f));
            const QString cutoff = rows.size() > 4 ? rows.at(4).at(1) : QStringLiteral("2024/05/10 23:59:59");
            m_db->exec(QStringLiteral("DELETE FROM log_velmqz_plus WHERE log_dt < ?"), {cutoff});
            return true;
        } else if (what == QLatin1String("removeOld")) {
            // The nightly removal of rows before the period: none is shown.
            m_db->exec(QStringLiteral("DELETE FROM log_velmqz_plus WHERE log_dt < '2024/05/03 00:00:00'"));
        } else if (what == QLatin1String("replaceLast")) {
            // The row stored last goes and new rows come before the next
            // tick: the first of them takes the rowid of the row gone.
            m_db->exec(QStringLiteral("DELETE FROM log_velmqz_plus WHERE rowid = (SELECT max(rowid) FROM "
                                      "log_velmqz_plus)"));
            runStep(QStringLiteral("new %1").arg(n), f);
            return true;
        } else if (what != QLatin1String("idle")) {
            qFatal("unknown step %s", qPrintable(step));
        }
        return false;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = m_db->open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::setClockOverride([] { return QDateTime(QDate(2024, 5, 10), QTime(12, 0)); });
        m_messages.clear();
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            return zq::MsgResult::Ok;
        });
        m_nextId = 200000;
        m_lowId = 1000;
        m_minute = 0;
        storeRows(kBaseId, kBaseRows,
                  QStringLiteral("strftime('%Y/%m/%d %H:%M:%S', '2024-05-03 00:00:00', '+' || ((x - %1) * 50) || ' "
                                 "seconds')")
                      .arg(kBaseId));
        storeRows(1, 5, QStringLiteral("'2024/05/02 12:00:0' || x")); // before the period
        storeRows(6, 5, QStringLiteral("'2024/05/11 00:00:0' || x")); // after it
    }
    void cleanup()
    {
        zq::setMsgHandler({});
        zq::setClockOverride({});
        m_db.reset();
    }

    void eachTickShowsThePlainStatementsRows_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("steps");
        const std::pair<const char *, Filter> filters[] = {
            {"no filter", Filter{}},
            {"authentication logs", Filter{0, {}, {}, {}, 0}},
            {"a user", Filter{3, QStringLiteral("利用者1"), {}, {}, 0}},
            {"a gate", Filter{3, {}, QStringLiteral("ゲート2"), {}, 0}},
            {"gate and zone that meet", Filter{3, {}, QStringLiteral("ゲート3"), QStringLiteral("南棟"), 0}},
            {"gate and zone that never meet", Filter{3, {}, QStringLiteral("ゲート0"), QStringLiteral("南棟"), 0}},
            {"an exit gate, entries only", Filter{3, {}, QStringLiteral("ゲート1"), {}, 1}},
        };
        const std::pair<const char *, QStringList> sequences[] = {
            {"new rows", {"idle", "new 1", "new 3", "idle", "new 2"}},
            {"more new rows than the grid takes", {"new 60", "new 1"}},
            {"late rows", {"new 5", "late 40", "lowid 3", "late 1"}},
            {"removals",
             {"new 4", "removeOld", "late 3", "replaceLast 8", "new 2", "removeShown", "new 3", "late 5"}},
        };
        for (const auto &[sequence, steps] : sequences) {
            for (const auto &[name, filter] : filters)
                QTest::addRow("%s, %s", sequence, name) << filter << steps;
        }
    }
    void eachTickShowsThePlainStatementsRows()
    {
        QFETCH(Filter, filter);
        QFETCH(QStringList, steps);
        frmListMix w;
        w.show();
        QVERIFY(zq::test::windowExposed(&w));
        setFilter(w, filter);
        w.timAutoRead_Timer(); // the first display of the filter: the whole statement
        QCOMPARE(shown(w), expected(filter));
        for (const QString &step : steps) {
            const bool removesShown = runStep(step, filter);
            VmSteps work;
            QVERIFY(work.counting());
            w.timAutoRead_Timer();
            const qint64 instructions = work.steps();
            QVERIFY2(shown(w) == expected(filter), qPrintable(step));
            // Reading the stored rows once would take more instructions.
            if (!removesShown)
                QVERIFY2(instructions < kBaseRows,
                         qPrintable(QStringLiteral("%1: %2 instructions").arg(step).arg(instructions)));
        }
        QVERIFY(m_messages.isEmpty());
    }
};

QTEST_MAIN(TestLiveList)
#include "test_livelist.moc"
