// The master screens as pages of the main window, worked with the mouse and
// the keyboard: a screen the toolbar sends behind runs none of its checks,
// opens no message, takes no key and leaves the sub-title strip to the screen
// in front; its check runs once the operator really leaves its id box in
// front again.
#include "manager/shell/shellhooks.h"

#include "manager/gates/gateshooks.h"
#include "manager/logs/logshooks.h"
#include "manager/shell/frmsubtitle.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/users/usershooks.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/personinput.h"
#include "tests/manager/shell/shelltestutil.h"
#include "tests/manager/shell/testfolder.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/windowwait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

using namespace zq::shell;

namespace {

QRadioButton *modeOption(QWidget *screen, int mode)
{
    for (QRadioButton *b : screen->findChildren<QRadioButton *>(QStringLiteral("opbFuncMode"))) {
        if (b->property("Index").toInt() == mode)
            return b;
    }
    return nullptr;
}

// A click on the option's caption.
void clickCaption(QRadioButton *option)
{
    QStyleOptionButton opt;
    opt.initFrom(option);
    opt.text = option->text();
    const QRect caption = option->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, option);
    QTest::mouseClick(option, Qt::LeftButton, {}, caption.center());
}

// Keys as the keyboard sends them: to whatever control has the focus.
void typeIntoWindow(QWidget *window, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

} // namespace

class TestScreenSwitch : public QObject
{
    Q_OBJECT

    std::unique_ptr<shelltest::TestFolder> m_folder;
    shelltest::RecordingLauncher m_launcher;
    std::unique_ptr<mdifZQVM> m_main;
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        zq::ui::installPersonInput(*qApp);
        setServiceLauncher(&m_launcher);
        // Every question is answered No: nothing is revived from here.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            return r.buttons == zq::MsgButtons::YesNo ? zq::MsgResult::No : zq::MsgResult::Ok;
        });
    }
    void cleanupTestCase()
    {
        zq::setMsgHandler({});
        setServiceLauncher(nullptr);
    }

    void init()
    {
        m_folder = std::make_unique<shelltest::TestFolder>();
        QCOMPARE(m_folder->createDb(), QString());
        m_folder->writeIni();
        for (const char *sql :
             {"INSERT INTO m_emp (emp_id, emp_name, emp_bikou) VALUES ('00001', '総務部', '')",
              "INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, guser_id, gauthority, gauth_type, "
              "delete_flag) VALUES ('0000000001', '山田', 'やまだ', '00001', '9999999990000000001', 1, 0, 0)",
              "INSERT INTO m_user (user_id, user_name, user_yomi, emp_id, guser_id, gauthority, gauth_type, "
              "delete_flag) VALUES ('0000000009', '佐藤', 'さとう', '00001', '9999999990000000009', 1, 0, 1)"})
            QVERIFY2(m_folder->exec(QString::fromUtf8(sql)), sql);

        // The screens of the three areas, nothing else of theirs.
        ShellHooks all;
        RegisterUsersHooks(all);
        RegisterGatesHooks(all);
        RegisterLogsHooks(all);
        shellHooks() = ShellHooks{};
        for (int s = 0; s < ScreenCount; ++s)
            shellHooks().screens[s] = all.screens[s];
        shellHooks().databaseOpened = all.databaseOpened;

        mdifZQVM::Options opt;
        opt.programFolder = m_folder->path();
        opt.endProgram = [](int) {};
        opt.wait = [](int) {};
        m_main = std::make_unique<mdifZQVM>(qint16(2), opt);
        ZQ_TRY_VERIFY(m_main->isStarted());
        // A gate as its screen stores one, in the upgraded layout.
        for (const char *sql :
             {"INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag, port_no) "
              "VALUES ('00001', 'gate 00001', 'zone', '127.0.0.2', 1, 0, '3001')",
              "INSERT INTO lock_gate (gate_id, lock_flg, server_id) VALUES ('00001', 0, 0)"})
            QVERIFY2(m_folder->exec(QString::fromUtf8(sql)), sql);
        m_main->show();
        m_main->activateWindow();
        QVERIFY(zq::test::windowActive(m_main.get()));
        m_messages.clear();
    }
    void cleanup()
    {
        m_main.reset();
        shellHooks() = ShellHooks{};
        m_folder.reset();
    }

    // In 新規登録 the operator types an id that exists (or, on the user
    // screen, one that was deleted) and clicks another screen's toolbar
    // button: no message opens, the keys typed next reach the screen in
    // front, not the hidden id box, and the strip is the front screen's. Back
    // in front, leaving the box runs the check.
    void aScreenSentBehindActsNoMore_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QString>("message");
        const QString view = QStringLiteral("情報照会");
        const QString list = QStringLiteral("一覧表示");
        QTest::newRow("部署 → ゲート") << 0 << "00001" << 2 << view << "この部署IDは既に登録されています。";
        QTest::newRow("部署 → ログ") << 0 << "00001" << 3 << list << "この部署IDは既に登録されています。";
        QTest::newRow("ユーザ → 部署") << 1 << "0000000001" << 0 << view << "このユーザIDは既に登録されています。";
        QTest::newRow("ユーザ(削除済み) → ゲート")
            << 1 << "0000000009" << 2 << view << "以前に使用されたことのあるIDです。使用しますか？";
        QTest::newRow("ゲート → ユーザ") << 2 << "00001" << 1 << view << "このゲートIDは既に登録されています。";
        QTest::newRow("ゲート → ログ") << 2 << "00001" << 3 << list << "このゲートIDは既に登録されています。";
    }
    void aScreenSentBehindActsNoMore()
    {
        QFETCH(int, screen);
        QFETCH(QString, id);
        QFETCH(int, target);
        QFETCH(QString, strip);
        QFETCH(QString, message);

        QTest::mouseClick(m_main->cmdMenu(screen), Qt::LeftButton);
        QWidget *behind = m_main->frontScreen();
        QVERIFY(behind);
        QRadioButton *newMode = modeOption(behind, ModeNew);
        QVERIFY(newMode);
        clickCaption(newMode);
        QVERIFY(newMode->isChecked());
        auto *box = behind->findChild<QLineEdit *>(QStringLiteral("txtId"));
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
        ZQ_TRY_VERIFY(box->hasFocus());
        typeIntoWindow(m_main.get(), id);
        QCOMPARE(box->text(), id);
        QCOMPARE(m_messages, QStringList());

        QTest::mouseClick(m_main->cmdMenu(target), Qt::LeftButton);
        QWidget *front = m_main->frontScreen();
        QVERIFY(front && front != behind && !behind->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(m_main->subTitle()->labelCaption(1), strip);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && front->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : QStringLiteral("none")));
        typeIntoWindow(m_main.get(), QStringLiteral("7"));
        QCOMPARE(box->text(), id);
        QCOMPARE(m_messages, QStringList());

        // Back in front, the box has the focus again; leaving it is the check.
        QTest::mouseClick(m_main->cmdMenu(screen), Qt::LeftButton);
        QCOMPARE(m_main->frontScreen(), behind);
        ZQ_TRY_VERIFY(box->hasFocus());
        QTest::keyClick(m_main->windowHandle(), Qt::Key_Tab);
        ZQ_TRY_COMPARE(m_messages, QStringList{message});
        QVERIFY(box->text().isEmpty());
    }
};

QTEST_MAIN(TestScreenSwitch)
#include "test_screenswitch.moc"
