#pragma once
// The user screen tests' installation: the gate job rig (a fresh upgraded
// database, the gate simulator with its gates, the real user service, every
// message box answered and recorded), the simulated fingerprint scanner with
// the template file in the program folder, and, for the card tests, the
// Mifare reader simulator as a process of its own.
#include "tests/devices/mifaresimfixture.h"
#include "tests/manager/gates/gatejobrig.h"

#include "devices/fpscanner/fingergen.h"
#include "devices/fpscanner/fpsim.h"
#include "devices/mifare/serialmifare.h"
#include "manager/identification/cardreaders.h"
#include "manager/identification/fpcapturedialog.h"
#include "manager/identification/fpdevice.h"
#include "manager/users/frmuserman.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/ui/beep.h"
#include "dbaccess/dblogin.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

namespace zq::test {

class UserManRig
{
public:
    ~UserManRig()
    {
        SetFpScannerDevice(nullptr);
        SetMifareLibrary(nullptr);
        zq::setSoundPlayer({});
        zq::ui::setBeeper({});
        g_TemplatePath.clear();
    }

    // Empty on success, else what went wrong.
    QString open(int gates)
    {
        if (const QString err = rig.open(gates); !err.isEmpty())
            return err;
        if (!rig.startUserService())
            return QStringLiteral("the user service did not start");
        SetCardType(2);
        g_TemplatePath = rig.inst().folder() + QStringLiteral("/template.dat");
        m_scanner = std::make_shared<zq::fp::SimScanner>(rig.inst().folder() + QStringLiteral("/fpscan"));
        SetFpScannerDevice(m_scanner);
        FpCaptureDialog::setAttemptIntervalMs(5);
        zq::setSoundPlayer([](const QString &) { return true; });
        zq::ui::setBeeper([this] { ++beeps; });
        db().exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00001', '営業部', '')");
        return QString();
    }

    // The Mifare reader simulator on port 1, used by the card dialog.
    bool startCardReader()
    {
        if (!cardReader.start())
            return false;
        SetMifareLibrary(std::make_unique<zq::mifare::SerialMifareReader>(
            zq::mifare::SerialSettings{cardReader.pattern(), 1000}));
        return cardReader.ctl(QStringLiteral("delay 0")).startsWith(QLatin1String("OK"));
    }

    // Back to two enabled gates in the simulator and no users.
    void reset(int gates)
    {
        QVERIFY(sim().reset(gates));
        for (int g = 1; g <= gates; ++g)
            QCOMPARE(sim().command(QStringLiteral("clear %1").arg(g)), QStringLiteral("OK"));
        // A test's refusing triggers go first: they would refuse the clearing.
        for (const char *sql : {"DROP TRIGGER IF EXISTS refuse_user_update", "DROP TRIGGER IF EXISTS refuse_user_delete",
                                "DROP TRIGGER IF EXISTS refuse_user_insert", "DROP TRIGGER IF EXISTS refuse_permit_update",
                                "DELETE FROM t_gate_permit", "DELETE FROM l_fptpl", "DELETE FROM m_user",
                                "DELETE FROM m_emp WHERE emp_id NOT IN ('00000', '00001')", "UPDATE m_gate SET use_flag = 1"})
            db().exec(QString::fromLatin1(sql));
        for (int g = 1; g <= gates; ++g)
            QVERIFY(rig.logServiceHolds(GateJobRig::gateId(g), false));
        rig.messages.clear();
        rig.answer = nullptr;
        beeps = 0;
    }

    // A user as the screen stores one (placeholder card id unless given).
    void addUser(const QString &id, const QString &name, int gauthType = 0, const QString &card = QString(),
                 const QString &emp = QStringLiteral("00000"), int deleteFlag = 0)
    {
        db().exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, user_yomi, user_bikou, emp_id, guser_id, "
                                 "gauthority, gauth_type, delete_flag, regist_dt, refix_dt) "
                                 "VALUES (?, ?, 'yomi', '', ?, ?, 1, ?, ?, '2020/01/02', '2020/01/02')"),
                  {id, name, emp, card.isEmpty() ? QStringLiteral("999999999") + id : card, gauthType, deleteFlag});
    }
    void permit(const QString &userId, int gate, int syncFlag)
    {
        rig.permit(userId, GateJobRig::gateId(gate), syncFlag);
    }
    // "gate:flag" of the user's permissions, by gate.
    QStringList permits(const QString &userId)
    {
        QStringList out;
        for (const QStringList &r : db().rows(QStringLiteral("SELECT gate_id, sync_flag FROM t_gate_permit WHERE "
                                                            "user_id = '%1' ORDER BY gate_id").arg(userId)))
            out << r.join(QLatin1Char(':'));
        return out;
    }
    QStringList userRow(const QString &id, const char *columns)
    {
        return db().rows(QStringLiteral("SELECT %1 FROM m_user WHERE user_id = '%2'")
                             .arg(QString::fromLatin1(columns), id))
            .value(0);
    }
    QString column(const QString &id, const char *column) { return userRow(id, column).value(0); }
    // The first template of a finger stored for a user (as an enrolment leaves it).
    void addFinger(const QString &userId, int fp, int tplId)
    {
        db().exec(QStringLiteral("INSERT INTO l_fptpl (user_id, fp_no, tpl_id, edit_flag) VALUES (?, ?, ?, 0)"),
                  {userId, fp, tplId});
    }
    // Captures of a finger laid on the scanner glass, taken in this order (an
    // enrolment takes two: the template and its verification test).
    void presentFinger(quint32 finger, int captures)
    {
        QDir().mkpath(m_scanner->queueFolder());
        for (int i = 0; i < captures; ++i) {
            const QString name = QStringLiteral("%1.png").arg(++m_queued, 4, 10, QLatin1Char('0'));
            QVERIFY(zq::fp::saveImageFile(zq::fp::fingerCapture(finger, quint32(m_queued)),
                                          QDir(m_scanner->queueFolder()).filePath(name)));
        }
    }
    // Captures the scanner has taken so far.
    int takenCount() const { return int(QDir(m_scanner->takenFolder()).entryList(QDir::Files).size()); }

    // Every statement that changes m_user (or deletes or inserts its rows)
    // fails with the reason "refused".
    void refuseUserWrites(const char *what)
    {
        db().exec(QStringLiteral("CREATE TRIGGER refuse_user_%1 BEFORE %2 ON m_user BEGIN SELECT RAISE(ABORT, "
                                 "'refused'); END")
                      .arg(QString::fromLatin1(what).toLower(), QString::fromLatin1(what)));
    }
    // Every change of a permission fails with the reason "refused".
    void refusePermitUpdates()
    {
        db().exec(QStringLiteral("CREATE TRIGGER refuse_permit_update BEFORE UPDATE ON t_gate_permit BEGIN "
                                 "SELECT RAISE(ABORT, 'refused'); END"));
    }

    // The screen as the main window opens it: loaded, then activated; then
    // the user `id` in mode `mode`.
    std::unique_ptr<frmUserMan> screenOn(const QString &id, int mode)
    {
        auto w = std::make_unique<frmUserMan>();
        w->show();
        w->Form_Activate();
        w->txtId->setText(id);
        w->m_mode->selectMode(mode);
        return w;
    }

    static QString today() { return zq::db::sqlDateText(zq::now().date()); }

    ManagerDb &db() { return rig.db(); }
    GateSimFixture &sim() { return rig.sim(); }
    QStringList &messages() { return rig.messages; }

    GateJobRig rig;
    MifareSimProcess cardReader{1};
    int beeps = 0;

private:
    std::shared_ptr<zq::fp::SimScanner> m_scanner;
    int m_queued = 0;
};

// Closes a dialog that is still open after `ms`, so a dialog that never ends
// fails its test instead of hanging it.
class DialogGuard
{
public:
    DialogGuard(QDialog *dialog, int ms = 30000)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, dialog, &QDialog::reject);
        m_timer.start(ms);
    }
    // The dialog closed by itself.
    bool closedInTime() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// Runs `act` once `dialog` is shown (checked between events).
inline void whenShown(QWidget *dialog, std::function<void()> act)
{
    auto *poll = new QTimer(dialog);
    QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, act] {
        if (!dialog->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        act();
    });
    poll->start(20);
}

// The box loses the focus to another control, as a Tab does.
inline void leave(QWidget *box)
{
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &e);
}

// Types an id into the box and leaves it.
inline void typeId(frmUserMan &w, const QString &id)
{
    w.txtId->setText(id);
    leave(w.txtId);
}

// Selects the department with that code in a department list.
inline void chooseDepartment(QComboBox *box, int code)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == code)
            box->setCurrentIndex(i);
}

} // namespace zq::test
