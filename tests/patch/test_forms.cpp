// The patch tool's windows on the offscreen platform: finding the install
// folder at start, the folder picker, and whole update runs with their log.
#include "busyprocess.h"
#include "elffixture.h"
#include "patch/dirtree.h"
#include "patch/filereplace.h"
#include "patch/frmselfolder.h"
#include "patch/frmupdatefile.h"
#include "patch/frmzqmpatch.h"
#include "patch/guide.h"
#include "patch/patchstate.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/withoutcapabilities.h"
#include "tests/platform/windowwait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace zqpatch;
using namespace zqpatch::test;

namespace {

// The guide line while the folder in the box holds the manager's program, so that a run may start.
const QString kReady = QStringLiteral("宜しければ、【開始】ボタンを押して下さい。");
// The guide line while the folder in the box does not hold the program; the start button is
// disabled then.
const QString kChoose = QStringLiteral("インストール済みフォルダを指定して下さい。");
// The fixed time the tests' clock returns. It appears in the expected log lines as 2024/03/14
// 10:20:45.
const QDateTime kNow(QDate(2024, 3, 14), QTime(10, 20, 45));
// An earlier time for files on disk, so a kept modification time can be told from the time of the
// run.
const QDateTime kOld(QDate(2024, 1, 10), QTime(8, 0, 0));

// A tool folder with its PatchFile, an install folder, and a system data
// folder for the manager's menu entry.
struct Site
{
    // Must stay the first member: the paths below are initialised from it in declaration order.
    // The folder and everything in it are removed when the Site goes.
    QTemporaryDir root;
    QString tool = root.filePath("tool");
    QString patch = root.filePath("tool/PatchFile");
    QString install = root.filePath("ZQM2");
    QString data = root.filePath("xdg");
    PatchState state;

    Site()
    {
        QDir().mkpath(patch);
        QDir().mkpath(install);
        QDir().mkpath(data);
        writeFile(patch + "/Vers.dat", "Mifare,2.2.0.10\r\n", kOld);
        state.toolFolder = tool;
        // Only the path is set here. The folder is not created, so a test that wants the manager
        // found there has to make it and put the program in.
        state.defaultInstallDir = root.filePath("default/ZQM2");
        // One-millisecond waits keep whole update runs short. The pause test raises waitMs to 1000
        // before it builds its window.
        state.timings = {1, 1, 1};
        // The variable holds for the whole process, so the search for menu entries sees only this
        // site's folder; cleanup() removes it again after the test.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    }
    // The Exec text goes into the entry unchanged, so the caller decides about quotes, field codes
    // such as %f, and whether the path exists.
    bool writeEntry(const QString &exec) const
    {
        const QString dir = data + "/applications/Orvel Works";
        return QDir().mkpath(dir)
            && writeFile(dir + "/ZQ-VELM Manager 2 (Mifare).desktop",
                         "[Desktop Entry]\nType=Application\nName=ZQ-VELM Manager 2 (Mifare)\nExec=" + exec.toUtf8() + "\n");
    }
    QByteArray log() const { return readFile(install + "/Patch_Log.txt"); }
};

// Finds a control by type and object name at any depth below the widget. A wrong name aborts the
// whole test program with that name, instead of leaving a null pointer to crash on later.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

QColor textColour(QLabel *label) { return label->palette().color(QPalette::WindowText); }

// The log's fixed Japanese words are CP932, while its paths are in the file system's own encoding.
// Expected lines are therefore put together from both kinds of bytes.
QByteArray cp(const QString &s) { return zq::toCp932(s); }

// The pauses of a run, each from the progress step that precedes it (the bar
// grows, then the pause starts) to the tick of timWait that ends it.
class PauseClock : public QObject
{
public:
    // The bar and the timer must belong to a run that has not begun yet, otherwise its first steps
    // are missed and starts and ends no longer pair up.
    explicit PauseClock(QWidget *bar, QTimer *wait)
    {
        m_clock.start();
        bar->installEventFilter(this);
        connect(wait, &QTimer::timeout, this, [this] { m_ends << m_clock.nsecsElapsed(); });
    }
    QList<qint64> pausesNs() const
    {
        // The first start belongs to the first tick, the second to the second, and so on. A start
        // or tick without a partner at the end is left out, so the caller should check the number
        // of pauses too.
        QList<qint64> out;
        for (qsizetype i = 0; i < m_ends.size() && i < m_starts.size(); ++i)
            out << m_ends[i] - m_starts[i];
        return out;
    }

protected:
    // Only listens: returning false lets the bar handle each event as usual.
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Not the size the bar is first shown with: only the steps of the run.
        if (e->type() == QEvent::Resize && static_cast<QResizeEvent *>(e)->oldSize().isValid())
            m_starts << m_clock.nsecsElapsed();
        return false;
    }

private:
    QElapsedTimer m_clock;
    QList<qint64> m_starts, m_ends;
};

// Coarse timers round their time-outs to fractions of a whole second of the
// monotonic clock; a run that starts just after a whole second has that
// rounding fall on its pauses.
void waitForWholeSecond()
{
    // At 0.25 s past a whole second this sleeps for 0.75 s. The sleep may last slightly longer but
    // not shorter, so the caller continues just after the next whole second.
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000L - now.tv_nsec));
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each data row.
// Message boxes and the clock are replaced for that time, so a run neither waits for an operator
// nor depends on the real date. Each test builds its own Site, and the windows under test work on
// that Site's state by reference.
class TestForms : public QObject
{
    Q_OBJECT

    QList<zq::MsgRequest> m_messages;

private slots:
    void init()
    {
        m_messages.clear();
        // Answers every message box with OK at once and keeps the request, so a test can check its
        // text, icon and buttons, or that there was none.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r;
            return zq::MsgResult::Ok;
        });
        zq::setClockOverride([] { return kNow; });
    }
    // Runs after a failed check too. The handlers, the mount list and the variable are global to
    // the process, and what is left set would reach the next test.
    void cleanup()
    {
        zq::setMsgHandler({});
        zq::setClockOverride({});
        FrmSelFolder::setMountLister({});
        qunsetenv("XDG_DATA_DIRS");
    }

    void start_findsInstallFolder_data()
    {
        QTest::addColumn<QString>("exec");     // the menu entry's Exec; empty: no entry
        QTest::addColumn<bool>("atDefault");   // the manager sits in the default folder
        QTest::addColumn<QString>("expected"); // "install", "install/", "default" or ""

        // The quotes and the %f must not end up in the folder. What remains is the path up to and
        // including the last slash, hence "install/" with its slash.
        QTest::newRow("menu entry") << "\"%1/ZQM2_Mifare\" %f" << false << "install/";
        QTest::newRow("menu entry before default") << "%1/ZQM2_Mifare" << true << "install/";
        QTest::newRow("no entry, default folder") << "" << true << "default";
        // The entry is readable, but its folder holds no program, so the search has to go on to
        // the default folder.
        QTest::newRow("entry to another folder, default") << "/nowhere/ZQM2_Mifare" << true << "default";
        QTest::newRow("neither") << "" << false << "";
    }
    void start_findsInstallFolder()
    {
        QFETCH(QString, exec);
        QFETCH(bool, atDefault);
        QFETCH(QString, expected);
        Site site;
        // The program is there in every row, even in "neither": without a menu entry that leads to
        // it, the install folder must not be found.
        QVERIFY(writeFile(site.install + "/ZQM2_Mifare", "program"));
        // The temporary path is known only now, so a %1 in the row is filled in here. The %f is no
        // numbered placeholder and stays as it is.
        if (!exec.isEmpty())
            QVERIFY(site.writeEntry(exec.contains("%1") ? exec.arg(site.install) : exec));
        if (atDefault) {
            QVERIFY(QDir().mkpath(site.state.defaultInstallDir));
            QVERIFY(writeFile(site.state.defaultInstallDir + "/ZQM2_Mifare", "program"));
        }

        FrmZqmPatch w(site.state);
        QVERIFY(w.formLoad());
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("ZQ-VELM Manager 2 更新モジュール"));
        QCOMPARE(child<QLabel>(&w, "lblTitle")->text(),
                 QStringLiteral("ZQ-VELM Manager 2 更新モジュールのインストールを行います。\r\n"
                                "version 2.2.0.10 (Mifare)\r\n\r\nインストールフォルダーを確認して下さい。\r\n"));
        QCOMPARE(child<QGroupBox>(&w, "fraChangeDir")->title(), QStringLiteral("     ZQM2 インストール済みフォルダ"));
        QCOMPARE(child<QPushButton>(&w, "cmdSearch")->text(), QStringLiteral("参照"));
        QCOMPARE(child<QPushButton>(&w, "cmdOK")->text(), QStringLiteral("開始"));
        QCOMPARE(child<QPushButton>(&w, "cmdCancel")->text(), QStringLiteral("取消"));
        QVERIFY(!child<QLabel>(&w, "picIcon")->pixmap().isNull());

        // One flag settles all the controls below. With a folder found, the box for changing it is
        // unticked, its group is locked and the start button is enabled; with none found, each of
        // these is the other way round.
        const bool found = !expected.isEmpty();
        const QString folder = expected == "install/" ? site.install + "/"
                             : expected == "default"  ? site.state.defaultInstallDir
                                                      : QString();
        QCOMPARE(child<QLineEdit>(&w, "txtInstallDir")->text(), folder);
        // The shared state must agree with the text box, since the update run takes its folder
        // from the state.
        QCOMPARE(site.state.installDir, folder);
        QCOMPARE(child<QCheckBox>(&w, "chbChangeDir")->isChecked(), !found);
        QCOMPARE(child<QGroupBox>(&w, "fraChangeDir")->isEnabled(), !found);
        QCOMPARE(child<QPushButton>(&w, "cmdSearch")->isEnabled(), !found);
        QCOMPARE(child<QPushButton>(&w, "cmdOK")->isEnabled(), found);
        QCOMPARE(child<QLabel>(&w, "lblGuide")->text(), found ? kReady : kChoose);
        QCOMPARE(textColour(child<QLabel>(&w, "lblGuide")), QColor(0, 0, 255));
        QVERIFY(m_messages.isEmpty());
    }

    void start_refusesBadPatchData_data()
    {
        QTest::addColumn<QByteArray>("versDat");
        QTest::newRow("lower-case kind") << QByteArray("mifare,2.2.0.10\r\n");
        QTest::newRow("one field") << QByteArray("Mifare\r\n");
        // A null array stands for no file at all, which is different from an empty file.
        QTest::newRow("missing") << QByteArray();
    }
    void start_refusesBadPatchData()
    {
        QFETCH(QByteArray, versDat);
        Site site;
        // The Site has already written a valid Vers.dat, so it must go first, or the "missing" row
        // would load without an error.
        QFile::remove(site.patch + "/Vers.dat");
        if (!versDat.isNull())
            QVERIFY(writeFile(site.patch + "/Vers.dat", versDat));
        FrmZqmPatch w(site.state);
        // Loading reports failure to its caller after exactly one message; the window is never
        // shown here.
        QVERIFY(!w.formLoad());
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, QStringLiteral("パッチデータが正しく有りません。終了します。"));
        QCOMPARE(m_messages[0].icon, zq::MsgIcon::Critical);
        QCOMPARE(m_messages[0].buttons, zq::MsgButtons::Ok);
    }

    void folderBox_typingAndCheckBox()
    {
        Site site;
        QVERIFY(writeFile(site.install + "/ZQM2_Mifare", "program"));
        // Any entry of the right name would pass a plain existence test. This one makes sure that
        // a folder called ZQM2_Mifare does not count as the program.
        QVERIFY(QDir().mkpath(site.root.filePath("other/ZQM2_Mifare"))); // a folder, not the program
        FrmZqmPatch w(site.state);
        QVERIFY(w.formLoad());
        w.show();
        auto *box = child<QLineEdit>(&w, "txtInstallDir");
        auto *ok = child<QPushButton>(&w, "cmdOK");
        auto *check = child<QCheckBox>(&w, "chbChangeDir");
        // With neither a menu entry nor a default folder, the window starts with the box ticked
        // and open for typing.
        QVERIFY(check->isChecked() && box->isEnabled());

        QTest::keyClicks(box, site.install);
        QVERIFY(ok->isEnabled());
        QCOMPARE(child<QLabel>(&w, "lblGuide")->text(), kReady);
        // The path now ends in "ZQM" instead of "ZQM2", a folder that does not exist, so the start
        // button and the guide must change with a single key.
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(!ok->isEnabled());
        QCOMPARE(child<QLabel>(&w, "lblGuide")->text(), kChoose);
        box->setText(site.root.filePath("other"));
        QVERIFY(!ok->isEnabled());

        // Unticking locks the whole group along with the search button, and ticking again opens
        // both.
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(!check->isChecked());
        QVERIFY(!child<QGroupBox>(&w, "fraChangeDir")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "cmdSearch")->isEnabled());
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(child<QGroupBox>(&w, "fraChangeDir")->isEnabled());
        QVERIFY(child<QPushButton>(&w, "cmdSearch")->isEnabled());
    }

    void picker_choosesOnlyInstallFolders()
    {
        Site site;
        QVERIFY(writeFile(site.install + "/ZQM2_Mifare", "program"));
        QVERIFY(QDir().mkpath(site.install + "/wav"));
        // The main window is not used here, so the program name the picker looks for has to be set
        // by hand.
        site.state.programName = "ZQM2_Mifare";
        site.state.installDir = site.install + "/";
        // A fixed list keeps the test independent of what is mounted on the machine it runs on.
        FrmSelFolder::setMountLister([] { return QStringList{"/"}; });

        FrmSelFolder picker(site.state);
        QCOMPARE(picker.objectName(), QStringLiteral("frmSelFolder"));
        QCOMPARE(picker.windowTitle(), QStringLiteral("フォルダ選択"));
        auto *dir = child<DirTree>(&picker, "Dir1");
        auto *ok = child<QPushButton>(&picker, "cmdOK");
        QCOMPARE(ok->text(), QStringLiteral("確認"));
        QCOMPARE(child<QPushButton>(&picker, "Command1")->text(), QStringLiteral("取消"));
        QCOMPARE(child<QComboBox>(&picker, "Drive1")->currentText(), QStringLiteral("/"));
        // The state's folder had a trailing slash; the tree gives the path without one.
        QCOMPARE(dir->path(), site.install);
        QVERIFY(ok->isEnabled());

        // The operator opens the sub-folder wav, then goes back up.
        QTreeWidgetItem *current = dir->currentItem();
        // The child is looked up by its text, as the order of the tree's items is not something to
        // rely on.
        QTreeWidgetItem *wav = nullptr;
        for (int i = 0; i < current->childCount(); ++i) {
            if (current->child(i)->text(0) == "wav")
                wav = current->child(i);
        }
        QVERIFY(wav);
        dir->setCurrentItem(wav);
        QCOMPARE(dir->path(), site.install + "/wav");
        QVERIFY(!ok->isEnabled());
        // The parent folder contains the install folder but not the program itself, so the button
        // stays disabled there.
        dir->setCurrentItem(current->parent());
        QCOMPARE(dir->path(), site.root.path());
        QVERIFY(!ok->isEnabled());
        dir->setCurrentItem(current);
        QVERIFY(ok->isEnabled());

        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        // Accepting writes the tree's path into the state, which replaces the earlier value that
        // had a slash at its end.
        QCOMPARE(site.state.installDir, site.install);
    }

    void picker_driveError()
    {
        Site site;
        site.state.programName = "ZQM2_Mifare";
        site.state.installDir = site.install;
        // This path is never created, so the list offers a drive that cannot be opened.
        const QString gone = site.root.filePath("unplugged");
        FrmSelFolder::setMountLister([gone] { return QStringList{"/", gone}; });

        FrmSelFolder picker(site.state);
        auto *drives = child<QComboBox>(&picker, "Drive1");
        auto *dir = child<DirTree>(&picker, "Dir1");
        QVERIFY(!child<QPushButton>(&picker, "cmdOK")->isEnabled()); // no program there
        drives->setCurrentIndex(1);
        // Setting the index from code does not emit activated, which Qt sends only for a choice
        // made by the user; the test sends it itself.
        emit drives->activated(1);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, QStringLiteral("ドライブエラーです｡"));
        QCOMPARE(m_messages[0].buttons, zq::MsgButtons::Ok);
        // After the error the drive box goes back to the last drive that worked, and the tree
        // keeps its folder.
        QCOMPARE(drives->currentText(), QStringLiteral("/"));
        QCOMPARE(dir->path(), site.install);

        QTest::mouseClick(child<QPushButton>(&picker, "Command1"), Qt::LeftButton);
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        QCOMPARE(site.state.installDir, site.install);
    }

    // Cancelling the picker keeps the earlier folder and tests it again.
    void picker_cancelFromMainWindow()
    {
        Site site;
        QVERIFY(writeFile(site.install + "/ZQM2_Mifare", "program"));
        FrmSelFolder::setMountLister([] { return QStringList{"/"}; });
        FrmZqmPatch w(site.state);
        QVERIFY(w.formLoad());
        w.show();
        child<QLineEdit>(&w, "txtInstallDir")->setText(site.install);
        // The text in the box stays the same while the program vanishes. Only a fresh test of the
        // folder after the picker closes can disable the start button.
        QFile::remove(site.install + "/ZQM2_Mifare");
        bool seen = false;
        // The click below does not return while the modal picker is open. The timer is queued
        // beforehand and fires inside the picker's own event loop, where it presses the cancel
        // button.
        QTimer::singleShot(0, this, [&] {
            auto *picker = qobject_cast<FrmSelFolder *>(QApplication::activeModalWidget());
            seen = picker && picker->objectName() == "frmSelFolder";
            if (picker)
                child<QPushButton>(picker, "Command1")->click();
        });
        QTest::mouseClick(child<QPushButton>(&w, "cmdSearch"), Qt::LeftButton);
        // Without this check a click that opened no picker at all could go unnoticed.
        QVERIFY(seen);
        QCOMPARE(child<QLineEdit>(&w, "txtInstallDir")->text(), site.install);
        QVERIFY(!child<QPushButton>(&w, "cmdOK")->isEnabled());
        QCOMPARE(child<QLabel>(&w, "lblGuide")->text(), kChoose);
    }

    // One copied and one skipped file: the exact bytes of the patch log,
    // appended after what the log held already.
    void update_patchLogBytes()
    {
        Site site;
        site.state.programName = "ZQM2_Mifare";
        site.state.buildKind = "Mifare";
        site.state.version = "2.2.0.10";
        site.state.installDir = site.install;
        QVERIFY(writeFile(site.patch + "/Quillo_rdo.so", elfWithVersionNote({2, 0, 0, 9}), kNow));
        QVERIFY(writeFile(site.install + "/Quillo_rdo.so", elfWithVersionNote({2, 0, 0, 10}), kOld));
        QVERIFY(writeFile(site.install + "/Patch_Log.txt", "earlier\r\n"));

        FrmUpdateFile run(site.state);
        QCOMPARE(run.windowTitle(), QStringLiteral("ファイル更新"));
        QCOMPARE(child<QGroupBox>(&run, "fraProcessing")->title(), QStringLiteral("処理中"));
        run.exec();

        const QByteArray inst = QFile::encodeName(site.install);
        // The Japanese words are spelled out as bytes instead of going through cp(), so an error
        // in the conversion cannot hide in both the log and the expected text.
        const QByteArray expected =
            "earlier\r\n"
            "\r\n"
            "===> \x8D\x58\x90\x56\x8A\x4A\x8E\x6E 2024/03/14 10:20:45\r\n"
            "version 2.2.0.10 (Mifare)\r\n"
            "\x91\xCE\x8F\xDB\x83\x74\x83\x48\x83\x8B\x83\x5F " + inst + "\r\n"
            + inst + "/Quillo_rdo.so(\x8D\x58\x90\x56\x82\xB5\x82\xC8\x82\xA2) -> \x90\xAC\x8C\xF7"
                     "(\x8D\x58\x90\x56\x82\xC8\x82\xB5\x81\x6A\r\n"
            + inst + "/Vers.dat\x81\x69\x8D\x58\x90\x56\x81\x6A -> \x90\xAC\x8C\xF7\r\n"
            "<=== \x8D\x58\x90\x56\x8A\xAE\x97\xB9 2024/03/14 10:20:45\r\n";
        QCOMPARE(site.log(), expected);
        // A skipped file counts as handled, so the run as a whole still succeeds.
        QVERIFY(site.state.updateSucceeded);
        QCOMPARE(readFile(site.install + "/Vers.dat"), QByteArray("Mifare,2.2.0.10\r\n"));
        QCOMPARE(QFileInfo(site.install + "/Vers.dat").lastModified(), kOld); // the patch file's time
        // The installed library is still the one with 2.0.0.10.
        QCOMPARE(readFile(site.install + "/Quillo_rdo.so"), elfWithVersionNote({2, 0, 0, 10}));

        QCOMPARE(child<QLabel>(&run, "lblGuide")->text(), QStringLiteral("ファイル更新完了"));
        QCOMPARE(textColour(child<QLabel>(&run, "lblGuide")), QColor(0, 0, 255));
        QCOMPARE(child<QLabel>(&run, "lblDstFName")->text(), site.install + "/Vers.dat（更新）");
        // The bar as wide as its frame, and starting at the same corner, means that the progress
        // reached its end.
        QCOMPARE(child<QWidget>(&run, "shpProgressBar")->width(), child<QWidget>(&run, "shpProgress")->width());
        QCOMPARE(child<QWidget>(&run, "shpProgressBar")->geometry().topLeft(),
                 child<QWidget>(&run, "shpProgress")->geometry().topLeft());
        QCOMPARE(child<QTimer>(&run, "timWait")->interval(), 1);
        QVERIFY(m_messages.isEmpty());
    }

    // An install folder whose ZQM2.ini names a data folder: the patch log
    // lies there, with the installation's other written files.
    void update_logInTheDataFolder()
    {
        Site site;
        site.state.installDir = site.install;
        const QString data = site.root.filePath("data");
        QVERIFY(QDir().mkpath(data));
        QVERIFY(writeFile(site.install + "/ZQM2.ini", "[FILE]\r\nDATA_DIR=" + QFile::encodeName(data) + "\r\n"));
        {
            FrmUpdateFile run(site.state);
            run.exec();
        }
        QVERIFY(site.state.updateSucceeded);
        QVERIFY(!QFileInfo::exists(site.install + "/Patch_Log.txt"));
        QVERIFY(readFile(data + "/Patch_Log.txt").endsWith(" -> " + cp("成功") + "\r\n<=== " + cp("更新完了") + " 2024/03/14 10:20:45\r\n"));

        // The data folder is the operators' and the tool runs as the owner of
        // the programs: a link put in place of the log is not followed, and
        // nothing is updated without the log.
        const QString elsewhere = site.root.filePath("elsewhere.txt");
        QVERIFY(writeFile(elsewhere, "kept\r\n"));
        QVERIFY(QFile::remove(data + "/Patch_Log.txt"));
        // With Vers.dat gone from the install folder, its absence after the second run proves that
        // nothing was copied.
        QVERIFY(QFile::remove(site.install + "/Vers.dat"));
        QVERIFY(QFile::link(elsewhere, data + "/Patch_Log.txt"));
        {
            FrmUpdateFile run(site.state);
            run.exec();
        }
        // The first run left this flag true in the shared state, so the second run has to set it
        // back itself.
        QVERIFY(!site.state.updateSucceeded);
        QCOMPARE(readFile(elsewhere), QByteArray("kept\r\n"));
        QVERIFY(!QFileInfo::exists(site.install + "/Vers.dat"));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].text.startsWith(QStringLiteral("更新ログに書き込めません。")));
    }

    void update_emptyPatchFolder()
    {
        Site site;
        site.state.installDir = site.install;
        // Vers.dat is the only file the Site puts in the patch folder, so nothing is left to
        // install.
        QVERIFY(QFile::remove(site.patch + "/Vers.dat"));
        // The name starts with the tool's own prefix for temporary files. A new run must clear
        // such a file away even when it has nothing to copy.
        const QString leftover = site.install + "/" + kTemporaryPrefix + "k1lLed"; // of a killed run
        QVERIFY(writeFile(leftover, "half a file"));
        {
            FrmUpdateFile run(site.state);
            run.exec();
        }
        QVERIFY(site.state.updateSucceeded);
        QVERIFY(!QFileInfo::exists(leftover));
        // The end line follows the folder line directly: no file was logged in between, and an
        // empty patch still counts as a success.
        QVERIFY(site.log().endsWith(zq::toCp932(site.install) + "\r\n<=== " + cp("更新完了") + " 2024/03/14 10:20:45\r\n"));
    }

    // A run that cannot keep its log, or cannot read the whole patch folder,
    // stops before any file is touched; an unreadable folder never passes for
    // an empty one.
    void update_stopsBeforeTouchingFiles_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("log cannot be written") << "log";
        QTest::newRow("patch folder cannot be read") << "folder";
    }
    void update_stopsBeforeTouchingFiles()
    {
        QFETCH(QString, cause);
        Site site;
        site.state.installDir = site.install;
        QVERIFY(writeFile(site.patch + "/ZQM2_Mifare", "new"));
        // A folder in the place of the log cannot be opened for writing, whatever rights the user
        // has.
        if (cause == "log")
            QVERIFY(QDir().mkpath(site.install + "/Patch_Log.txt"));
        else
            QVERIFY(::chmod(QFile::encodeName(site.patch).constData(), 0300) == 0);
        {
            // Root may read any folder through these two capabilities, which would make the mode
            // bits meaningless. They are given up only inside this block.
            zqtest::WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
            QVERIFY(user.ok());
            FrmUpdateFile run(site.state);
            run.exec();
            QCOMPARE(child<QLabel>(&run, "lblGuide")->text(), QStringLiteral("エラー終了します。"));
        }
        // Gives the rights back whichever cause was tested, so that the temporary folder can be
        // listed and removed at the end.
        QVERIFY(::chmod(QFile::encodeName(site.patch).constData(), 0755) == 0);
        QVERIFY(!site.state.updateSucceeded);
        QVERIFY(!QFileInfo::exists(site.install + "/ZQM2_Mifare"));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].icon, zq::MsgIcon::Critical);
        // Only this row has a log to read; in the other one a folder stands in its place. The log
        // is opened before the patch folder is listed, so the failed listing is recorded in it.
        if (cause == "folder")
            QVERIFY(site.log().endsWith(QFile::encodeName(site.patch) + cp(" -> 失敗") + "\r\n<=== " + cp("更新失敗")
                                        + " 2024/03/14 10:20:45\r\n"));
    }

    // A file whose name is no valid UTF-8 (unpacked from a CP932 archive) is
    // installed under its exact bytes and logged with them.
    void update_nameFromCp932Archive()
    {
        Site site;
        site.state.installDir = site.install;
        const QByteArray name("\x83\x65\x83\x58\x83\x67.txt"); // テスト.txt in CP932
        // The file is made with the system call because these bytes are no valid UTF-8 and might
        // not survive the way through a QString and back.
        const int fd = ::open((QFile::encodeName(site.patch) + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0 && ::write(fd, "notes", 5) == 5);
        ::close(fd);

        FrmUpdateFile run(site.state);
        run.exec();
        QVERIFY(site.state.updateSucceeded);
        QFile installed;
        const int in = ::open((QFile::encodeName(site.install) + '/' + name).constData(), O_RDONLY);
        // QFile takes over the raw descriptor, and with AutoCloseHandle it also closes it.
        QVERIFY(in >= 0 && installed.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(installed.readAll(), QByteArray("notes"));
        QVERIFY(site.log().contains("\r\n" + QFile::encodeName(site.install) + '/' + name + cp("（更新） -> 成功") + "\r\n"));
    }

    // The pauses are there for the operator to read each line: never shorter
    // than a second, with the real one-second timer.
    void update_pausesLastAtLeastASecond()
    {
        Site site;
        site.state.installDir = site.install;
        // Must be set before the window is built, which gives the value to its timer.
        site.state.timings.waitMs = 1000;
        QVERIFY(writeFile(site.patch + "/a.txt", "a"));
        // Comes directly before the run, since the effect of the rounding depends on when the run
        // starts.
        waitForWholeSecond();
        FrmUpdateFile run(site.state);
        QCOMPARE(child<QTimer>(&run, "timWait")->interval(), 1000);
        // Attached after the window is built but before exec(), so it sees every step of the run.
        PauseClock clock(child<QWidget>(&run, "shpProgressBar"), child<QTimer>(&run, "timWait"));
        run.exec();
        QVERIFY(site.state.updateSucceeded);
        const QList<qint64> pauses = clock.pausesNs();
        QCOMPARE(pauses.size(), 3); // after the listing and after each of the two files
        // The limit is exact: a pause of 999.9 ms already fails, and the message then gives its
        // length.
        for (qint64 ns : pauses)
            QVERIFY2(ns >= 1000000000LL, qPrintable(QStringLiteral("a pause of %1 ms").arg(ns / 1e6)));
    }

    // The tool as the operator runs it: folder from the menu entry, 開始, done.
    void tool_updatesFolderFromMenuEntry()
    {
        Site site;
        // The installed file is plain text without a version note, and the tool must still replace
        // it with the patch's program.
        QVERIFY(writeFile(site.install + "/ZQM2_Mifare", "old program", kOld));
        QVERIFY(writeFile(site.patch + "/ZQM2_Mifare", elfWithVersionNote({2, 2, 0, 10}), kNow));
        QVERIFY(site.writeEntry(site.install + "/ZQM2_Mifare"));

        FrmZqmPatch w(site.state);
        QVERIFY(w.formLoad());
        w.show();
        QVERIFY(zq::test::windowExposed(&w));
        // The whole update runs within this click, so the results can be checked straight after
        // it.
        QTest::mouseClick(child<QPushButton>(&w, "cmdOK"), Qt::LeftButton);

        QCOMPARE(readFile(site.install + "/ZQM2_Mifare"), elfWithVersionNote({2, 2, 0, 10}));
        QCOMPARE(child<QLabel>(&w, "lblGuide")->text(), QStringLiteral("更新処理は完了しました。【終了】ボタンを押して下さい。"));
        QCOMPARE(textColour(child<QLabel>(&w, "lblGuide")), QColor(0, 0, 255));
        // After a success the cancel button turns into one that ends the tool, and the start
        // button is disabled, so the same patch is not started twice.
        QCOMPARE(child<QPushButton>(&w, "cmdCancel")->text(), QStringLiteral("終了"));
        QVERIFY(!child<QPushButton>(&w, "cmdOK")->isEnabled());
        // The folder came with the entry's trailing "/", as the shortcut gave it.
        QVERIFY(site.log().contains(cp("対象フォルダ ") + QFile::encodeName(site.install) + "/\r\n"));
        // The folder already ends in a slash and the tool adds another before the file name, which
        // gives the double slash in the log.
        QVERIFY(site.log().contains(QFile::encodeName(site.install) + "//ZQM2_Mifare" + cp("（更新） -> 成功")));

        QTest::mouseClick(child<QPushButton>(&w, "cmdCancel"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // A first file that a running program holds: the copy fails with its
    // message, nothing after it is touched, and 開始 may be pressed again.
    void tool_firstFileInUse()
    {
        Site site;
        QVERIFY(writeFile(site.install + "/ZQM2_Mifare", "old program", kOld));
        // This name comes before Vers.dat and ZQM2_Mifare in the run, so a failure here must leave
        // both of those untouched.
        QVERIFY(writeFile(site.patch + "/LogpumpMF1", elfWithVersionNote({2, 2, 0, 10}), kNow));
        QVERIFY(writeFile(site.patch + "/ZQM2_Mifare", elfWithVersionNote({2, 2, 0, 10}), kNow));
        // Its destructor stops the process as well, so a check that fails and leaves the test
        // early does not leave the program running.
        BusyProcess busy;
        // For the Executable kind the fixture argument is not used: the file put there is a copy
        // of /bin/sleep.
        QVERIFY(busy.start(BusyProcess::Executable, site.install + "/LogpumpMF1", QStringLiteral(ZQ_FIXTURE_LIB)));
        // The bytes of the running copy are kept to show later that the failed update did not
        // change them.
        const QByteArray running = readFile(site.install + "/LogpumpMF1");
        site.state.defaultInstallDir = site.install;

        FrmZqmPatch w(site.state);
        QVERIFY(w.formLoad());
        w.show();
        QCOMPARE(child<QLineEdit>(&w, "txtInstallDir")->text(), site.install);
        QTest::mouseClick(child<QPushButton>(&w, "cmdOK"), Qt::LeftButton);

        QCOMPARE(m_messages.size(), 1);
        // The message ends with the full path of the file that failed, so the operator can tell
        // which program to close.
        QCOMPARE(m_messages[0].text, QStringLiteral("ファイルの更新に失敗しました。\r\n更新処理は中止します。\r\n\r\n"
                                                    "ZQ-VELM Managerが起動している場合には終了し、再実行して下さい。\r\n\r\n")
                                         + site.install + "/LogpumpMF1");
        QCOMPARE(m_messages[0].icon, zq::MsgIcon::Critical);
        QCOMPARE(m_messages[0].buttons, zq::MsgButtons::Ok);

        const QByteArray inst = QFile::encodeName(site.install);
        QVERIFY(site.log().endsWith(inst + "/LogpumpMF1" + cp("（更新） -> 失敗") + "\r\n<=== " + cp("更新失敗")
                                    + " 2024/03/14 10:20:45\r\n"));
        // The run stopped at the first file, so the later program does not even appear in the log.
        QVERIFY(!site.log().contains("ZQM2_Mifare"));
        QCOMPARE(readFile(site.install + "/LogpumpMF1"), running);
        QCOMPARE(readFile(site.install + "/ZQM2_Mifare"), QByteArray("old program"));
        QVERIFY(!QFileInfo::exists(site.install + "/Vers.dat"));
        // The three are LogpumpMF1, ZQM2_Mifare and Patch_Log.txt. Hidden files are counted as
        // well, so a temporary file left behind by the failed copy would show.
        QCOMPARE(QDir(site.install).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary file

        QCOMPARE(child<QLabel>(&w, "lblGuide")->text(), QStringLiteral("更新処理に失敗しました。"));
        QCOMPARE(textColour(child<QLabel>(&w, "lblGuide")), QColor(255, 0, 0));
        // After a failure the button keeps its cancel text, unlike after a success, and the start
        // button stays usable for another try.
        QCOMPARE(child<QPushButton>(&w, "cmdCancel")->text(), QStringLiteral("取消"));
        QVERIFY(child<QPushButton>(&w, "cmdOK")->isEnabled());

        // Once the program has ended, the same patch goes through.
        busy.stop();
        // Removes the first run's error, so the check below speaks for the second run alone.
        m_messages.clear();
        QTest::mouseClick(child<QPushButton>(&w, "cmdOK"), Qt::LeftButton);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(readFile(site.install + "/LogpumpMF1"), elfWithVersionNote({2, 2, 0, 10}));
        QCOMPARE(readFile(site.install + "/ZQM2_Mifare"), elfWithVersionNote({2, 2, 0, 10}));
        QCOMPARE(child<QPushButton>(&w, "cmdCancel")->text(), QStringLiteral("終了"));
    }
};

// Makes a main() that creates the application object and runs the test class. The moc file
// included after it is needed because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestForms)
#include "test_forms.moc"
