// frmLogin with the simulated desktop devices: the Mifare reader as mifaresim
// on a pseudo-terminal, the fingerprint scanner on a queue folder. Cards and
// fingers of administrators log in, everything else fails with no limit on
// the attempts, and the window cannot be closed but by a login or "終了".
#include "devices/mifare/serialmifare.h"
#include "manager/identification/cardreaders.h"
#include "manager/identification/frmcardassist.h"
#include "manager/identification/frmfplogin.h"
#include "manager/operation/frmlogin.h"
#include "manager/operation/operationhooks.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/zqmstart.h"
#include "platform/singleinstance.h"
#include "platform/ui/japaneseui.h"
#include "tests/devices/mifaresimfixture.h"
#include "tests/manager/identification/fpdialogfixture.h"
#include "tests/manager/shell/shelltestutil.h"
#include "tests/manager/shell/testfolder.h"
#include "tests/platform/progresswait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <csignal>

using namespace zq::test;

namespace {

const QString kSuccess = QStringLiteral("管理者認証に成功しました。");
const QString kFailure = QStringLiteral("管理者認証に失敗しました。");
const QString kEndQuestion = QStringLiteral("終了します。よろしいですか？");
const QString kAdminCard = QStringLiteral("305419896");

// 0000000001 administrator with a card; 0000000002 an ordinary user with a
// card; 0000000003 a deleted administrator with a card; 0000000004 an
// administrator by fingerprint (finger 11, template 1), without a card;
// 0000000005 an administrator whose guser_id is empty.
void addUsers(FpFixture &fx)
{
    fx.db.exec(QStringLiteral(
        "INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type, delete_flag) VALUES "
        "('0000000001', 'admin', '00000', '305419896', 2, 2, 0), "
        "('0000000002', 'user', '00000', '1001', 1, 2, 0), "
        "('0000000003', 'deleted admin', '00000', '1002', 2, 2, 1), "
        "('0000000004', 'finger admin', '00000', '9999999990000000004', 2, 1, 0), "
        "('0000000005', 'odd admin', '00000', '', 2, 2, 0)"));
    fx.db.exec(QStringLiteral("INSERT INTO l_fptpl VALUES ('0000000004', 3, 1, 0), ('0000000002', 0, 2, 0)"));
    fx.writeRecord(1, templateOf(11, 1));
    fx.writeRecord(2, templateOf(12, 1));
}

QLabel *infoLabel(QWidget *login) { return login->findChild<QLabel *>(QStringLiteral("lblInfo")); }
QColor infoColour(QWidget *login) { return infoLabel(login)->palette().color(QPalette::WindowText); }

QList<bool> buttonsEnabled(QWidget *login)
{
    QList<bool> out;
    for (const char *name : {"cmdFpLogin", "cmdICLogin", "cmdExit"})
        out << button(login, name)->isEnabled();
    return out;
}
const QList<bool> kUsable{true, true, true};
const QList<bool> kLocked{false, false, false};

// Acts on windows that run in modal loops of their own, from the event loop:
// `step` is called every 20 ms until it answers true.
class Operator : public QObject
{
public:
    explicit Operator(std::function<bool()> step)
        : m_step(std::move(step))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_step())
                m_timer.stop();
        });
        m_timer.start();
    }
    bool done() const { return !m_timer.isActive(); }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

// The real manager program (stand-in services) with an administrator in its
// database, started until its login window is shown; a style plugin of the
// test's own plays the operator inside it and presses "終了" once `go` exists.
struct RealProgramAtLogin
{
    shelltest::TestFolder folder;
    QTemporaryDir runtime;
    QProcess manager;
    QString log;
    QString go;
    QVariantList logRow;
    QVariantList userRow;

    ~RealProgramAtLogin()
    {
        if (manager.state() != QProcess::NotRunning) {
            manager.kill();
            manager.waitForFinished();
        }
        folder.killFakeServices();
    }

    QStringList noted() const
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }

    bool servicesStarted()
    {
        return QFile::exists(folder.file(QStringLiteral("LogpumpMF1.pid")))
               || QFile::exists(folder.file(QStringLiteral("UserpumpMF1.pid")));
    }

    bool startAtLogin()
    {
        if (!folder.createDb().isEmpty())
            return false;
        folder.writeIni();
        if (!folder.installFakeServices()
            || !folder.exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, guser_id, gauthority, gauth_type) "
                                           "VALUES ('0000000001', 'admin', '305419896', 2, 2)")))
            return false;
        logRow = folder.srvRow(1);
        userRow = folder.srvRow(2);
        log = folder.file(QStringLiteral("operator.log"));
        go = folder.file(QStringLiteral("go"));
        QProcessEnvironment operatorEnv;
        operatorEnv.insert(QStringLiteral("QT_STYLE_OVERRIDE"), QStringLiteral("zqoperator"));
        operatorEnv.insert(QStringLiteral("QT_PLUGIN_PATH"), QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
        operatorEnv.insert(QStringLiteral("ZQ_OPERATOR_LOG"), log);
        operatorEnv.insert(QStringLiteral("ZQ_OPERATOR_GO"), go);
        if (!folder.startManager(manager, runtime.path(), operatorEnv))
            return false;
        // Started when the window shows (the program's start is what takes
        // time here, not the test's own work).
        const auto shown = [this] { return noted().contains(QStringLiteral("login shown")); };
        zq::test::waitForStep(QStringLiteral("the operator's login shown"),
                              [&] { return shown() || manager.state() == QProcess::NotRunning; });
        return shown();
    }
};

frmLogin *openLogin() { return qobject_cast<frmLogin *>(QApplication::activeModalWidget()); }

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
    MifareSimProcess sim{5};
    std::unique_ptr<FpFixture> fx;

    void tell(const QString &line) { QVERIFY2(sim.ctl(line).startsWith(QLatin1String("OK")), qPrintable(line)); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        QVERIFY(sim.start());
    }

    void init()
    {
        SetMifareLibrary(std::make_unique<zq::mifare::SerialMifareReader>(zq::mifare::SerialSettings{sim.pattern(), 1000}));
        tell(QStringLiteral("nocard"));
        SetCardType(2);
        fx = std::make_unique<FpFixture>();
        addUsers(*fx);
    }

    void cleanup()
    {
        fx.reset();
        SetMifareLibrary(nullptr);
        QVERIFY(!g_bPickerWait);
    }

    // A card on the simulated reader: an administrator's logs in (blue, no
    // beep, the buttons stay locked, the window closes about 3 s later by
    // itself); any other card fails (red, a beep, the buttons usable again).
    void cardLogin_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("success");
        QTest::newRow("administrator") << kAdminCard << true;
        QTest::newRow("ordinary user") << "1001" << false;
        QTest::newRow("deleted administrator") << "1002" << false;
        QTest::newRow("nobody's card") << "77" << false;
    }
    void cardLogin()
    {
        QFETCH(QString, card);
        QFETCH(bool, success);
        frmLogin login;
        login.show();
        QCOMPARE(buttonsEnabled(&login), kUsable);
        tell(QStringLiteral("card ") + card);
        // Returns once the card dialog has read the card and closed.
        QTest::mouseClick(button(&login, "cmdICLogin"), Qt::LeftButton);
        QElapsedTimer sinceResult;
        sinceResult.start();
        QVERIFY(!CardAssist()->isVisible());
        if (success) {
            QCOMPARE(info(&login), kSuccess);
            QCOMPARE(infoColour(&login), QColor(0, 0, 255));
            QCOMPARE(fx->beeps, 0);
            QCOMPARE(buttonsEnabled(&login), kLocked);
            QVERIFY(login.isVisible() && !login.loggedIn());
            ZQ_TRY_VERIFY(!login.isVisible());
            QVERIFY2(sinceResult.elapsed() >= 2500, qPrintable(QString::number(sinceResult.elapsed())));
            QVERIFY(login.loggedIn());
            QCOMPARE(login.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(info(&login), kFailure);
            QCOMPARE(infoColour(&login), QColor(255, 0, 0));
            QCOMPARE(fx->beeps, 1);
            QCOMPARE(buttonsEnabled(&login), kUsable);
            QVERIFY(login.isVisible() && !login.loggedIn());
        }
    }

    // Ids no reader delivers (a quote, a placeholder, an empty id, a leading
    // zero) match nobody, change nothing and raise no database error; after
    // any number of failures the administrator's card still logs in.
    void idsTheReadersNeverDeliverAndNoAttemptLimit()
    {
        const QString users = QStringLiteral("SELECT * FROM m_user ORDER BY user_id");
        const QList<QStringList> before = fx->db.rows(users);
        frmLogin login;
        login.show();
        const QStringList ids{kAdminCard + QStringLiteral("' OR '1'='1"),
                              QStringLiteral("x' OR gauthority = 2 OR guser_id = '"),
                              QStringLiteral("1'; DELETE FROM m_user; --"),
                              QStringLiteral("9999999990000000004"),
                              QString(),
                              QStringLiteral("0") + kAdminCard};
        for (const QString &id : ids) {
            login.CARD_SetCardId(id);
            QVERIFY2(info(&login) == kFailure, qPrintable(id));
            QCOMPARE(buttonsEnabled(&login), kUsable);
        }
        QCOMPARE(fx->beeps, ids.size());
        QCOMPARE(fx->db.rows(users), before);
        QVERIFY(!QFile::exists(fx->db.errorLogPath()));
        QVERIFY(fx->messages.isEmpty());

        login.CARD_SetCardId(kAdminCard);
        QCOMPARE(info(&login), kSuccess);
        ZQ_TRY_VERIFY(login.loggedIn());
    }

    // A finger on the simulated scanner: an administrator's template logs in;
    // another finger leaves frmFpLogin stopped, and its "閉じる" reports the
    // failure.
    void fingerprintLogin_data()
    {
        QTest::addColumn<int>("finger");
        QTest::addColumn<bool>("success");
        QTest::newRow("administrator") << 11 << true;
        QTest::newRow("ordinary user") << 12 << false;
        QTest::newRow("unknown finger") << 13 << false;
    }
    void fingerprintLogin()
    {
        QFETCH(int, finger);
        QFETCH(bool, success);
        fx->present(finger, 2);
        frmLogin login;
        login.show();
        frmFpLogin *dialog = frmFpLogin::Instance();
        Operator closeAfterNoMatch([dialog] {
            if (!dialog->isVisible() || info(dialog) != QStringLiteral("照合されませんでした。"))
                return false;
            button(dialog, "cmdStopExit")->click();
            return true;
        });
        QTest::mouseClick(button(&login, "cmdFpLogin"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(closeAfterNoMatch.done(), !success);
        if (success) {
            QCOMPARE(info(&login), kSuccess);
            QCOMPARE(buttonsEnabled(&login), kLocked);
            ZQ_TRY_VERIFY(login.loggedIn() && !login.isVisible());
        } else {
            QCOMPARE(info(&login), kFailure);
            QCOMPARE(infoColour(&login), QColor(255, 0, 0));
            QCOMPARE(buttonsEnabled(&login), kUsable);
            QVERIFY(login.isVisible());
        }
    }

    // Every way out of the fingerprint dialog without a match is a failed
    // login, as "中止" and "閉じる" are: Esc and the close box too.
    void leavingTheFingerprintDialogFails_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close box") << "close box";
        QTest::newRow("中止, 閉じる") << "stop";
    }
    void leavingTheFingerprintDialogFails()
    {
        QFETCH(QString, way);
        frmLogin login;
        login.show();
        frmFpLogin *dialog = frmFpLogin::Instance();
        Operator leave([dialog, way] {
            if (!dialog->isVisible())
                return false;
            if (way == QLatin1String("Esc")) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (way == QLatin1String("close box")) {
                dialog->close();
            } else {
                button(dialog, "cmdStopExit")->click();
                button(dialog, "cmdStopExit")->click();
            }
            return true;
        });
        QTest::mouseClick(button(&login, "cmdFpLogin"), Qt::LeftButton);
        QVERIFY(leave.done());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(info(&login), kFailure);
        QCOMPARE(infoColour(&login), QColor(255, 0, 0));
        QCOMPARE(buttonsEnabled(&login), kUsable);
        QVERIFY(login.isVisible());
    }

    // Shown as the start shows it (a modal loop of its own): Esc, the close
    // box, reject() and hide() leave it open; "終了" answered
    // Cancel does nothing; answered OK it closes with nobody logged in.
    void closedOnlyByLoginOrEnd()
    {
        QList<zq::MsgRequest> questions;
        zq::MsgResult answer = zq::MsgResult::Cancel;
        zq::setMsgHandler([&](const zq::MsgRequest &r) {
            questions << r;
            return answer;
        });
        QStringList stillOpen;
        Operator op([&] {
            frmLogin *login = openLogin();
            if (!login || !login->isVisible())
                return false;
            QTest::keyClick(login, Qt::Key_Escape);
            stillOpen << QStringLiteral("Esc:%1").arg(login->isVisible());
            login->windowHandle()->close(); // the window system's close request
            stillOpen << QStringLiteral("close box:%1").arg(login->isVisible());
            login->reject();
            login->hide();
            stillOpen << QStringLiteral("reject, hide:%1").arg(login->isVisible());
            button(login, "cmdExit")->click();
            stillOpen << QStringLiteral("終了, Cancel:%1").arg(login->isVisible());
            answer = zq::MsgResult::Ok;
            button(login, "cmdExit")->click();
            return true;
        });
        QVERIFY(!RunLogin(nullptr));
        QVERIFY(op.done());
        QCOMPARE(stillOpen, (QStringList{"Esc:1", "close box:1", "reject, hide:1", "終了, Cancel:1"}));
        QCOMPARE(questions.size(), 2);
        for (const zq::MsgRequest &q : questions) {
            QCOMPARE(q.text, kEndQuestion);
            QCOMPARE(q.buttons, zq::MsgButtons::OkCancel);
            QCOMPARE(q.icon, zq::MsgIcon::Question);
        }
        QVERIFY(!openLogin());
    }

    // With the set-up of the manager's start, Enter presses the button that
    // has the focus, as Space does: Tab goes from "指紋照合" to
    // "ICカード照合" to "終了", and Enter there asks the question.
    void enterPressesTheFocusedButton()
    {
        zq::ui::installJapaneseUi(*qApp);
        QList<zq::MsgRequest> questions;
        zq::MsgResult answer = zq::MsgResult::Cancel;
        zq::setMsgHandler([&](const zq::MsgRequest &r) {
            questions << r;
            return answer;
        });
        QStringList reached;
        bool stillOpen = false;
        Operator op([&] {
            frmLogin *login = openLogin();
            if (!login || !login->isVisible())
                return false;
            if (QApplication::activeWindow() != login) {
                login->activateWindow();
                return false;
            }
            button(login, "cmdFpLogin")->setFocus();
            reached << QApplication::focusWidget()->objectName();
            for (int i = 0; i < 2; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                reached << QApplication::focusWidget()->objectName();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            stillOpen = login->isVisible();
            answer = zq::MsgResult::Ok;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
            return true;
        });
        QVERIFY(!RunLogin(nullptr));
        QVERIFY(op.done());
        QCOMPARE(reached, (QStringList{"cmdFpLogin", "cmdICLogin", "cmdExit"}));
        QVERIFY(stillOpen);
        QCOMPARE(questions.size(), 2);
        for (const zq::MsgRequest &q : questions)
            QCOMPARE(q.text, kEndQuestion);
        QVERIFY(!openLogin());
    }

    // The whole start: the manager's main window (not shown) asks for the
    // login, the administrator's card is read, and about 3 s after the blue
    // text the start goes on with the start-up check. The main window stays
    // as it was, behind the login, all along.
    void startGoesOnAfterTheLogin()
    {
        QFile ini(fx->db.filePath(QStringLiteral("ZQM2.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[FILE]\r\nF_GATELOCK=GateLock.dat\r\nF_TEMPLATE=template.dat\r\n"
                  "[DATABASE]\r\nDRIVER=SQLITE\r\nPATH=velmqz.db\r\n");
        ini.close();
        zq::shell::ShellHooks &hooks = zq::shell::shellHooks();
        RegisterOperationHooks(hooks);
        QElapsedTimer clock;
        clock.start();
        qint64 successAt = -1;
        qint64 checkAt = -1;
        hooks.startupCheck = [&](QWidget *) { checkAt = clock.elapsed(); };
        auto resetHooks = qScopeGuard([&hooks] { hooks = zq::shell::ShellHooks(); });

        std::unique_ptr<mdifZQVM> main;
        bool clicked = false;
        bool mainShownDuringLogin = false;
        Operator op([&] {
            frmLogin *login = openLogin();
            if (!login)
                return false;
            mainShownDuringLogin |= main && main->isVisible();
            if (!clicked) {
                clicked = true;
                tell(QStringLiteral("card ") + kAdminCard);
                QMetaObject::invokeMethod(button(login, "cmdICLogin"), "click", Qt::QueuedConnection);
            } else if (successAt < 0 && info(login) == kSuccess) {
                successAt = clock.elapsed();
            }
            return false;
        });
        mdifZQVM::Options opt;
        opt.programFolder = fx->db.folder();
        opt.endProgram = [](int) {};
        opt.wait = [](int) {};
        main = std::make_unique<mdifZQVM>(qint16(2), opt);
        ZQ_TRY_VERIFY(main->isStarted());
        QVERIFY(successAt >= 0);
        QVERIFY(checkAt - successAt >= 2500);
        QVERIFY(!mainShownDuringLogin);
        QVERIFY(!openLogin());
        main.reset();
    }

    // "終了" in the real program (a style plugin of the test's own plays the
    // operator inside it): while the login is open the program holds its
    // single-instance lock and has started nothing; after OK it ends with
    // exit code 0, no service was ever started and the lock is free again.
    void endInTheRealProgram()
    {
        RealProgramAtLogin run;
        QVERIFY(run.startAtLogin());

        zq::SingleInstance probe(ManagerInstanceEvent(2), run.folder.path());
        QVERIFY(!probe.acquire() && probe.heldElsewhere());
        QVERIFY(!run.servicesStarted());

        QFile(run.go).open(QIODevice::WriteOnly);
        QVERIFY(run.manager.waitForFinished(zq::test::kStallMs));
        QCOMPARE(run.manager.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.manager.exitCode(), 0);
        QCOMPARE(run.noted(), (QStringList{"login shown", "pressed 終了", "question: " + kEndQuestion}));
        QVERIFY(!run.servicesStarted());
        QCOMPARE(run.folder.srvRow(1), run.logRow); // no status query posted either
        QCOMPARE(run.folder.srvRow(2), run.userRow);
        QVERIFY(probe.acquire());
    }

    // A signal while the login waits (the session ends, a script stops the
    // installation) ends the program as "終了" with OK does: exit code 0, no
    // service started, no status query posted, nothing asked.
    void signalAtTheLoginEndsTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalAtTheLoginEndsTheProgram()
    {
        QFETCH(int, signal);
        RealProgramAtLogin run;
        QVERIFY(run.startAtLogin());

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid_t(run.manager.processId()), signal), 0);
        // The end takes no time of its own here: a program still running
        // after this long holds the end.
        QVERIFY2(run.manager.waitForFinished(zq::test::kStallMs), "the login window held the end");
        qInfo("ended %lld ms after the signal", sinceSignal.elapsed());
        QCOMPARE(run.manager.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.manager.exitCode(), 0);
        QCOMPARE(run.noted(), QStringList{"login shown"});
        QVERIFY(!run.servicesStarted());
        QCOMPARE(run.folder.srvRow(1), run.logRow);
        QCOMPARE(run.folder.srvRow(2), run.userRow);
    }
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"
