// The three master screens as the person works them with the keyboard and the
// accessibility interface, with the set-up every window program makes at its
// start: Tab goes round each screen in the order of its layout, through the
// grids, into the right half; "toggle" and "press" on a check box or option
// run the same handler as a click.
#include "manager/gates/frmgateman.h"
#include "manager/shell/public.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/users/frmjobman.h"
#include "manager/users/frmuserman.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/personinput.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/manager/shell/shelltestutil.h"
#include "tests/platform/personactions.h"
#include "tests/platform/windowwait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

using zq::shell::ModeDetail;
using zq::shell::ModeEdit;
using zq::shell::ModeView;

namespace {

QStringList listed(const zq::FlexGrid *grid)
{
    QStringList out;
    for (int r = grid->FixedRows(); r < grid->Rows(); ++r)
        out << grid->TextMatrix(r, 0);
    return out;
}

// A screen as the main window opens it: shown, activated, on record `id` in
// mode `mode`, and the active window.
template <typename Screen>
std::unique_ptr<Screen> screenOn(const QString &id, int mode)
{
    auto w = std::make_unique<Screen>();
    w->show();
    w->activateWindow();
    if (!zq::test::windowActive(w.get()))
        return nullptr;
    w->Form_Activate();
    w->txtId->setText(id);
    w->m_mode->selectMode(mode);
    return w;
}

// The ids of the rows highlighted as the record shown.
QStringList marked(zq::FlexGrid *grid)
{
    QStringList out;
    for (int r = grid->FixedRows(); r < grid->Rows(); ++r) {
        grid->setRow(r);
        grid->setCol(1);
        if (grid->CellBackColor() == kMarkedRowBackColor)
            out << grid->TextMatrix(r, 0);
    }
    return out;
}

} // namespace

class TestMasterKeys : public QObject
{
    Q_OBJECT
    zq::test::ManagerDb m_db;
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        zq::ui::installPersonInput(*qApp);
        InitCommonObjects();
        g_SettingInfo->letAppName(QStringLiteral("ZQ-VELM Manager"));
        const QString err = m_db.open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::setClockOverride([] { return QDateTime(QDate(2024, 4, 1), QTime(9, 30)); });
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            return zq::MsgResult::Ok;
        });
        m_db.exec("INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00001', '総務部', '')");
        const char *users[][3] = {{"0000000001", "山田", "00001"}, {"0000000002", "佐藤", "00001"},
                                  {"0000000003", "高橋", "00000"}};
        for (const auto &u : users)
            m_db.exec("INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, guser_id, gauthority, gauth_type, "
                      "delete_flag) VALUES (?, ?, 'yomi', ?, ?, 1, 0, 0)",
                      {QString::fromLatin1(u[0]), QString::fromUtf8(u[1]), QString::fromLatin1(u[2]),
                       QStringLiteral("999999999") + QString::fromLatin1(u[0])});
        m_db.addGate(QStringLiteral("00001"), QStringLiteral("127.0.0.2"), QStringLiteral("3001"), 0);
    }

    void cleanupTestCase()
    {
        zq::setMsgHandler({});
        zq::setClockOverride({});
        TermCommonObjects();
    }

    void init() { m_messages.clear(); }

    // From the mode options, Tab goes round the whole screen in the order of
    // its layout: through the list grid (not from cell to cell) on to the
    // right half, its buttons and its grid, and back to the mode options.
    void tabGoesRoundEachScreenInLayoutOrder_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("部署管理") << 0;
        QTest::newRow("ユーザ管理") << 1;
        QTest::newRow("ゲート管理") << 2;
    }
    void tabGoesRoundEachScreenInLayoutOrder()
    {
        QFETCH(int, screen);
        std::unique_ptr<QWidget> w;
        QWidget *first = nullptr;
        QList<QWidget *> mustReach;
        QList<QWidget *> oneOf; // an exclusive group: Tab stops at one option of it
        if (screen == 0) {
            auto s = screenOn<frmJobMan>(QStringLiteral("00001"), ModeDetail);
            QVERIFY(s);
            first = s->m_mode->opbFuncMode(ModeDetail);
            mustReach = {s->txtId, s->cmdSearch, s->msfEmpList, s->cmdAddEmpUser, s->cmdDeleteEmpUser,
                         s->msfEmpUserList};
            w = std::move(s);
        } else if (screen == 1) {
            auto s = screenOn<frmUserMan>(QStringLiteral("0000000001"), ModeDetail);
            QVERIFY(s);
            first = s->m_mode->opbFuncMode(ModeDetail);
            mustReach = {s->txtId,          s->cmdSearch,      s->cmbEmp2,          s->chbAllUserList,
                         s->msfUserList,    s->chbAuthType[2], s->chbAuthType[1],   s->cmdAddUseGate,
                         s->cmdDeleteUseGate, s->chbAllGUserList, s->msfUserGateList};
            oneOf = {s->opbGAuthority[0], s->opbGAuthority[1]};
            w = std::move(s);
        } else {
            auto s = screenOn<frmGateMan>(QStringLiteral("00001"), ModeDetail);
            QVERIFY(s);
            first = s->m_mode->opbFuncMode(ModeDetail);
            mustReach = {s->txtId, s->cmdSearch, s->msfGateList, s->cmdPollGate, s->cmdAddGateUser,
                         s->msfGateUserList};
            oneOf = {s->opbUseFlag[0], s->opbUseFlag[1]};
            w = std::move(s);
        }
        const QList<QWidget *> reached = zq::test::TabRound(w.get(), first);
        QVERIFY(reached.size() > 1);
        const QString disorder = zq::test::OutOfLayoutOrder(w.get(), reached);
        QVERIFY2(disorder.isEmpty(), qPrintable(disorder));
        for (QWidget *c : mustReach)
            QVERIFY2(reached.contains(c), qPrintable(c->objectName()));
        if (!oneOf.isEmpty()) {
            int stops = 0;
            for (QWidget *c : oneOf)
                stops += int(reached.contains(c));
            QCOMPARE(stops, 1);
        }
        // The round ends where it began.
        QCOMPARE(QApplication::focusWidget(), first);
        QCOMPARE(m_messages, QStringList());
    }

    // Ticking 全ユーザ表示 with the mouse lists every user with the one shown
    // highlighted; unticking goes back to the department, which lists nobody
    // shown here.
    void allUsersListHighlightsTheUserShown()
    {
        auto w = screenOn<frmUserMan>(QStringLiteral("0000000001"), ModeEdit);
        QVERIFY(w);
        QCOMPARE(listed(w->msfUserList), QStringList{"0000000003"});
        auto click = [](QCheckBox *box) {
            QStyleOptionButton opt;
            opt.initFrom(box);
            QTest::mouseClick(box, Qt::LeftButton, {},
                              box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &opt, box).center());
        };
        click(w->chbAllUserList);
        QVERIFY(w->chbAllUserList->isChecked());
        QCOMPARE(listed(w->msfUserList), (QStringList{"0000000001", "0000000002", "0000000003"}));
        QCOMPARE(marked(w->msfUserList), QStringList{"0000000001"});
        click(w->chbAllUserList);
        QVERIFY(!w->chbAllUserList->isChecked());
        QCOMPARE(listed(w->msfUserList), QStringList{"0000000003"});
        QCOMPARE(marked(w->msfUserList), QStringList());
    }

    // "全ユーザ表示", the mode options and the authority and authentication
    // boxes run their handlers when the accessibility interface toggles or
    // presses them, as for a click.
    void accessibilityActionsRunTheHandlers_data()
    {
        zq::test::AccessibleActionRows();
    }
    void accessibilityActionsRunTheHandlers()
    {
        QFETCH(QString, action);
        m_db.exec("UPDATE m_user SET gauthority = 1, gauth_type = 0");
        auto w = screenOn<frmUserMan>(QString(), ModeView);
        QVERIFY(w);
        QCOMPARE(listed(w->msfUserList), QStringList{"0000000003"}); // the first department

        QVERIFY(zq::test::AccessibleAction(w->chbAllUserList, action));
        QVERIFY(w->chbAllUserList->isChecked());
        QVERIFY(!w->cmbEmp2->isEnabled());
        QCOMPARE(listed(w->msfUserList), (QStringList{"0000000001", "0000000002", "0000000003"}));
        QVERIFY(zq::test::AccessibleAction(w->chbAllUserList, action));
        QVERIFY(!w->chbAllUserList->isChecked());
        QVERIFY(w->cmbEmp2->isEnabled());
        QCOMPARE(listed(w->msfUserList), QStringList{"0000000003"});

        w->txtId->setText(QStringLiteral("0000000001"));
        QVERIFY(zq::test::AccessibleAction(w->m_mode->opbFuncMode(ModeEdit), action));
        QCOMPARE(w->funcMode(), int(ModeEdit));
        QVERIFY(!w->txtName->isReadOnly());
        QVERIFY(w->cmdUpdate->isEnabled());
        QVERIFY(zq::test::AccessibleAction(w->m_mode->opbFuncMode(ModeDetail), action));
        QCOMPARE(w->funcMode(), int(ModeDetail));
        QVERIFY(w->opbGAuthority[1]->isEnabled());

        // The authority is stored as by a click.
        QVERIFY(zq::test::AccessibleAction(w->opbGAuthority[1], action));
        QVERIFY(w->opbGAuthority[1]->isChecked());
        QCOMPARE(m_db.column("SELECT gauthority FROM m_user WHERE user_id = '0000000001'"), QStringList{"2"});
        // The card box without a card: refused with the message, shown as stored.
        QVERIFY(zq::test::AccessibleAction(w->chbAuthType[2], action));
        QCOMPARE(m_messages, QStringList{"ICカードで認証する為には、ICカードの登録が必要です。"});
        QVERIFY(!w->chbAuthType[2]->isChecked());
        QCOMPARE(m_db.column("SELECT gauth_type FROM m_user WHERE user_id = '0000000001'"), QStringList{"0"});
    }
};

QTEST_MAIN(TestMasterKeys)
#include "test_masterkeys.moc"
